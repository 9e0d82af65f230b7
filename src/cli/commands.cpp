#include "cli/commands.h"

#include <vector>

#include "cli/json_writer.h"
#include "cli/schema_printer.h"
#include "db/connection.h"
#include "db/connection_builder.h"
#include "db/copied_design.h"
#include "db/error.h"
#include "db/new_objects.h"
#include "db/recordset.h"
#include "db/table_catalog.h"
#include "jet/database.h"
#include "jet/integrity_check.h"

namespace cli {

namespace {

// Errors keep their description; the number is of no use on a terminal.
std::runtime_error failure(const db::Error& e) { return std::runtime_error(e.description()); }

void requireFile(const std::string& file) {
    if (!db::FileExists(file)) throw std::runtime_error("the database file \"" + file + "\" does not exist");
}

// The target positions that take the source's values: a computed field
// takes none, and with `newIds` the target numbers its rows itself.
std::vector<std::int32_t> copiedFields(db::Recordset& target, bool newIds) {
    std::vector<std::int32_t> out;
    for (std::int32_t j = 0; j < target.Fields().Count(); ++j) {
        db::Field f = target.Fields().Item(j);
        if (!f.IsCalculated() && !(newIds && f.IsAutoIncrement())) out.push_back(j);
    }
    return out;
}

std::string connectionString(const std::string& file, const std::string& password) {
    return db::BuildConnectionString1(db::DatabaseEntries{}, file, password);
}

// Returns the names of the foreign-key indexes left behind.
std::vector<std::string> createCopiedTable(const AppendJob& job) {
    try {
        db::Connection source, target;
        source.Open(connectionString(job.sourceFile, job.sourcePassword));
        target.Mode(db::kModeReadWrite);
        target.Open(connectionString(job.targetFile, job.targetPassword));
        db::CopiedDesign copied = db::copiedTableDesign(source, job.sourceTable, job.targetTable, db::formatOf(target));
        db::createTable(target, copied.design);
        target.Close();
        return copied.foreignKeysLeft;
    } catch (const db::Error& e) {
        throw failure(e);
    }
}

}  // namespace

int createDatabase(const std::string& file, const std::string& password, std::ostream& out) {
    try {
        db::createDatabase(file, password);
    } catch (const db::Error& e) {
        throw failure(e);
    }
    out << "created " << file << '\n';
    return 0;
}

int copyTable(const AppendJob& job, std::ostream& out, std::ostream& errors, std::ostream* progress) {
    requireFile(job.sourceFile);
    requireFile(job.targetFile);
    for (const std::string& index : createCopiedTable(job))
        out << "note: the foreign-key index " << index << " is not copied; relationships stay in the source\n";
    out << "created the table " << job.targetTable << '\n';
    return appendRows(job, out, errors, progress);
}

int appendRows(const AppendJob& job, std::ostream& out, std::ostream& errors, std::ostream* progress) {
    requireFile(job.sourceFile);
    requireFile(job.targetFile);
    db::Connection target, source;
    db::Recordset from, to;
    try {
        target.Mode(db::kModeReadWrite);
        target.Open(connectionString(job.targetFile, job.targetPassword));
        source.Open(connectionString(job.sourceFile, job.sourcePassword));
        from.Open(selectAllQuery(job.sourceTable), source, db::kOpenKeyset, db::kLockOptimistic);
        to.Open(selectAllQuery(job.targetTable), target, db::kOpenKeyset, db::kLockOptimistic);
    } catch (const db::Error& e) {
        throw failure(e);
    }
    const std::int32_t fields = from.Fields().Count();
    if (fields != to.Fields().Count())
        throw std::runtime_error("the tables do not have the same number of fields (" + std::to_string(fields) + " and " +
                                 std::to_string(to.Fields().Count()) + ")");
    const std::vector<std::int32_t> copied = copiedFields(to, job.newIds);
    const std::int32_t total = from.RecordCount();
    const std::int32_t before = to.RecordCount();
    std::int64_t refused = 0, fieldProblems = 0, row = 0;
    std::string stopped;
    int lastPercent = -1;
    while (!from.Eof() && stopped.empty()) {
        ++row;
        if (progress) {
            int percent = total > 0 ? static_cast<int>(row * 100 / total) : 100;
            if (percent != lastPercent) {
                *progress << "\rappending row " << row << " of " << total << " (" << percent << "%)" << std::flush;
                lastPercent = percent;
            }
        }
        try {
            to.AddNew();
            for (std::int32_t j : copied) {
                try {
                    to.Fields().Item(j).Value(from.Fields().Item(j).Value());
                } catch (const db::Error& e) {
                    ++fieldProblems;
                    errors << "row " << row << ": field " << (j + 1) << " left empty: " << e.description() << '\n';
                }
            }
            to.Update();
        } catch (const db::Error& e) {
            // A failure of the file rather than of the row (the file in use,
            // a failed write) would refuse every row after it: the run stops.
            if (!e.rowRefusal()) stopped = e.description();
            else ++refused;
            errors << "row " << row << ": refused: " << e.description() << '\n';
        }
        from.MoveNext();
    }
    if (progress) *progress << "\r\033[K" << std::flush;
    // Rows are counted once they are in the file: a failed save takes the
    // rows it held out of the recordset.
    try {
        db::CommitPendingWrites();
    } catch (const db::Error& e) {
        if (stopped.empty()) stopped = e.description();
        errors << "the last rows could not be saved: " << e.description() << '\n';
    }
    const std::int64_t added = to.RecordCount() - before;
    if (!stopped.empty()) errors << "the append stopped at row " << row << ": " << stopped << '\n';
    out << "appended " << added << " of " << (stopped.empty() ? row : total) << " rows";
    if (refused) out << "; " << refused << " refused";
    if (fieldProblems) out << "; " << fieldProblems << " fields could not be copied";
    out << '\n';
    if (refused || fieldProblems)
        errors << "not every row went in: " << refused << " refused, " << fieldProblems << " fields not copied\n";
    return refused || fieldProblems || !stopped.empty() ? 1 : 0;
}

int checkDatabase(const std::string& file, const std::string& password, std::ostream& out) {
    requireFile(file);
    try {
        jet::Database database(file, password);
        jet::CheckReport report = jet::checkDatabase(database);
        for (const auto& n : report.notes) out << "note: " << n << '\n';
        for (const auto& p : report.problems) out << "problem: " << p << '\n';
        out << (report.problems.empty() ? "the database is sound" : std::to_string(report.problems.size()) + " problems found") << '\n';
        return report.problems.empty() ? 0 : 1;
    } catch (const jet::Error& e) {
        throw failure(db::fromEngine(e));
    }
}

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
