#include "screens/connection_builder.h"

#include <cctype>

#include "db/connection_string.h"

namespace screens {

namespace {

std::string build(const std::string& file, const std::string& password) {
    return std::string(usesAceProvider(file) ? kAcePrefix : kJetPrefix) + db::quoteConnectionValue(file) +
           kPasswordClause + db::quoteConnectionValue(password);
}

}  // namespace

// Comparing the last five bytes is the same as comparing the last five
// characters: bytes of "accdb" can only be single-byte UTF-8 characters.
bool usesAceProvider(const std::string& file) {
    static const std::string kExtension = "accdb";
    if (file.size() < kExtension.size()) return false;
    std::string tail = file.substr(file.size() - kExtension.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == kExtension;
}

std::string BuildConnectionString1(const DatabaseEntries& entries, const std::string& file,
                                   const std::string& password) {
    if (file.empty()) return build(entries.file1, entries.password1);
    return build(file, password);
}

std::string BuildConnectionString2(const DatabaseEntries& entries) { return build(entries.file2, entries.password2); }

}  // namespace screens
