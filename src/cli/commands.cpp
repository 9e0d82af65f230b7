#include "cli/commands.h"

#include "cli/json_writer.h"
#include "cli/schema_printer.h"
#include "db/connection.h"
#include "db/connection_builder.h"
#include "db/error.h"
#include "db/recordset.h"
#include "db/table_catalog.h"
#include "jet/database.h"

namespace cli {

namespace {

// Errors keep their description; the number is of no use on a terminal.
std::runtime_error failure(const db::Error& e) { return std::runtime_error(e.description()); }

void requireFile(const std::string& file) {
    if (!db::FileExists(file)) throw std::runtime_error("the database file \"" + file + "\" does not exist");
}

}  // namespace

std::string selectAllQuery(const std::string& table) {
    if (table.find('`') == std::string::npos) return "SELECT * FROM `" + table + "`";
    if (table.find(']') == std::string::npos) return "SELECT * FROM [" + table + "]";
    throw std::runtime_error("the table name \"" + table + "\" holds both ` and ] and cannot be queried");
}

int listTables(const std::string& file, const std::string& password, std::ostream& out) {
    requireFile(file);
    std::string message;
    auto names = db::ListTables(file, password, [&](const std::string& text) { message = text; });
    if (!names) throw std::runtime_error(message);
    for (const auto& n : *names) out << n << '\n';
    return 0;
}

int printSchema(const std::string& file, const std::string& table, const std::string& password, std::ostream& out) {
    requireFile(file);
    try {
        jet::Database database(file, password);
        auto t = database.openTable(table);
        out << describeTable(database, *t);
        return 0;
    } catch (const jet::Error& e) {
        throw failure(db::fromEngine(e));
    }
}

int dumpTable(const std::string& file, const std::string& table, const std::string& password, std::ostream& out) {
    requireFile(file);
    try {
        db::Connection connection;
        connection.Open(db::BuildConnectionString1(db::DatabaseEntries{}, file, password));
        db::Recordset rs;
        rs.Open(selectAllQuery(table), connection, db::kOpenKeyset, db::kLockOptimistic);
        const std::int32_t n = rs.Fields().Count();
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < n; ++i) names.push_back(rs.Fields().Item(i).Name());
        std::vector<db::Variant> values(static_cast<std::size_t>(n));
        while (!rs.Eof()) {
            for (std::int32_t i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = rs.Fields().Item(i).Value();
            out << jsonRow(names, values) << '\n';
            rs.MoveNext();
        }
        out.flush();
        return 0;
    } catch (const db::Error& e) {
        throw failure(e);
    }
}

}  // namespace cli
