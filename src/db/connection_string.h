// OLE DB connection strings: "keyword=value" pairs separated by semicolons.
// A value may be enclosed in double quotes (a quote inside doubled), which
// lets file names and passwords hold semicolons, quotes and outer blanks.
#pragma once

#include <optional>
#include <string>

namespace db {

constexpr char kAceProvider[] = "Microsoft.ACE.OLEDB.12.0";
constexpr char kJetProvider[] = "Microsoft.Jet.OLEDB.4.0";

struct ConnectionSettings {
    std::string provider;
    std::string dataSource;
    std::string password;
};

// Throws db::Error for a string that cannot be parsed.
ConnectionSettings parseConnectionString(const std::string& text);

// The form of a value inside a connection string: unchanged, unless it
// holds a semicolon or a double quote or begins or ends with a blank, in
// which case it is quoted.
std::string quoteConnectionValue(const std::string& value);

}  // namespace db
