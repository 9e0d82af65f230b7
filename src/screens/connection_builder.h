// Connection strings for the two databases the user names on the first
// screen: file name and password of database #1 and of database #2.
#pragma once

#include <string>

namespace screens {

// The texts of the four entry boxes at the moment of the call.
struct DatabaseEntries {
    std::string file1;      // Text1
    std::string password1;  // Text2
    std::string file2;      // Text3
    std::string password2;  // Text4
};

constexpr char kAcePrefix[] = "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=";
constexpr char kJetPrefix[] = "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=";
constexpr char kPasswordClause[] = ";JET OLEDB:Database Password=";

// The ACE provider for names whose last five characters are "accdb" in any
// case, the Jet provider for every other name.
bool usesAceProvider(const std::string& file);

// For `file` and `password`; an empty `file` means database #1 as entered.
std::string BuildConnectionString1(const DatabaseEntries& entries, const std::string& file,
                                   const std::string& password);
// Database #2 as entered.
std::string BuildConnectionString2(const DatabaseEntries& entries);

}  // namespace screens
