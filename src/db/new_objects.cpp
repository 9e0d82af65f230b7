#include "db/new_objects.h"

#include <algorithm>
#include <cctype>

#include "db/connection.h"
#include "db/error.h"
#include "jet/database.h"
#include "jet/database_creator.h"
#include "jet/table_creator.h"

namespace db {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return lower(a) == lower(b); });
}

}  // namespace

jet::Version FormatForFileName(const std::string& path) {
    if (endsWithNoCase(path, ".mdb")) return jet::Version::Jet4;
    if (endsWithNoCase(path, ".accdb")) return jet::Version::Ace12;
    throw Error("The name of a new database must end in .mdb (Access 2000-2003) or .accdb (Access 2007 and later): \"" +
                    path + "\".",
                error_number::kArgument);
}

void CreateDatabase(const std::string& path, const std::string& password) {
    jet::DatabaseOptions options;
    options.version = FormatForFileName(path);
    options.password = password;
    try {
        jet::createDatabase(path, options);
    } catch (const jet::Error& e) {
        throw fromEngine(e);
    }
}

jet::Version FormatOf(const Connection& connection) { return connection.database().format().version; }

void CreateTable(Connection& connection, const jet::TableDesign& design) {
    jet::Database& database = connection.database();
    if (!connection.state()->writable)
        throw Error("Cannot create a table: the database is open read-only.", error_number::kNotSupported);
    try {
        jet::createTable(database, design);
    } catch (const jet::Error& e) {
        throw fromEngine(e);
    }
}

}  // namespace db
