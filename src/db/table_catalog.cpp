/*
 * Lists the user tables of a database file. The tables schema rowset is walked, and only rows
 * whose TABLE_TYPE is the text "TABLE" are kept, so other entries are skipped. ListTables opens
 * and closes its own connection around that walk, and turns any failure into a message sent to the
 * sink and an empty result.
 */
#include "db/table_catalog.h"

#include <sys/stat.h>

#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"

namespace db {

namespace {

constexpr char kUserTableType[] = "TABLE";

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    // An empty path counts as missing, without calling stat.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string missingFileMessage(const std::string& path) {
    return "the database file \"" + path + "\" does not exist";
}

std::vector<std::string> tableNames(Connection& connection) {
    std::unique_ptr<Recordset> rs = connection.OpenSchema(kSchemaTables);
    std::vector<std::string> names;
    while (!rs->Eof()) {
        Variant type = rs->Fields().Item("TABLE_TYPE").Value();
        if (type.is<std::string>() && type.as<std::string>() == kUserTableType)
            names.push_back(toText(rs->Fields().Item("TABLE_NAME").Value()));
        rs->MoveNext();
    }
    rs->Close();
    return names;
}

std::optional<std::vector<std::string>> ListTables(const std::string& file, const std::string& password,
                                                   const MessageSink& show) {
    Connection connection;
    try {
        // A missing file returns nullopt without calling show, unlike the failures caught below.
        if (!FileExists(file)) return std::nullopt;
        connection.openFile(file, password, false);
        std::vector<std::string> names = tableNames(connection);
        connection.Close();
        return names;
    } catch (const Error& e) {
        show(e.description() + " (Error Number = " + std::to_string(e.number()) + ")");
        return std::nullopt;
    } catch (const std::exception& e) {
        show(std::string(e.what()) + " (Error Number = " + std::to_string(error_number::kGeneral) + ")");
        return std::nullopt;
    }
}

}  // namespace db
