/*
 * Creates database files and tables for the data layer. A new file's format is chosen from the
 * suffix of its name, and each engine call runs inside throughEngine so its failures reach callers
 * as db::Error.
 */
#include "db/new_objects.h"

#include <algorithm>
#include <cctype>

#include "db/connection.h"
#include "db/error.h"
#include "jet/create/database_creator.h"
#include "jet/create/table_creator.h"
#include "jet/database.h"

namespace db {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Compares the tail of text with suffix one character at a time, ignoring case: "Sales.MDB" ends
// with ".mdb", while "mdb" is shorter than ".mdb" and fails at once.
bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return lower(a) == lower(b); });
}

}  // namespace

jet::Version formatForFileName(const std::string& path) {
    if (endsWithNoCase(path, ".mdb")) return jet::Version::Jet4;
    if (endsWithNoCase(path, ".accdb")) return jet::Version::Ace12;
    throw Error("The name of a new database must end in .mdb (Access 2000-2003) or .accdb (Access 2007 and later): \"" +
                    path + "\".",
                error_number::kArgument);
}

void createDatabase(const std::string& path, const std::string& password) {
    jet::DatabaseOptions options;
    // The name is checked before the engine is called, so a bad suffix throws kArgument before
    // anything is written.
    options.version = formatForFileName(path);
    options.password = password;
    throughEngine([&] { jet::createDatabase(path, options); });
}

jet::Version formatOf(const Connection& connection) { return engineDatabase(connection).format().version; }

void createTable(Connection& connection, const jet::TableDesign& design) {
    jet::Database& database = engineDatabase(connection);
    // A read-only connection is refused here with kNotSupported, before the engine is asked to
    // write.
    if (connection.Mode() != kModeReadWrite)
        throw Error("Cannot create a table: the database is open read-only.", error_number::kNotSupported);
    throughEngine([&] { jet::createTable(database, design); });
}

}  // namespace db
