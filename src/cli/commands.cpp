#include "cli/commands.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "cli/csv_writer.h"
#include "cli/data_rows.h"
#include "cli/json_writer.h"
#include "cli/rejects.h"
#include "cli/schema_printer.h"
#include "db/connection.h"
#include "db/copied_design.h"
#include "db/copy_rows.h"
#include "db/error.h"
#include "db/new_objects.h"
#include "db/recordset.h"
#include "db/run_recording.h"
#include "db/table_catalog.h"
#include "db/whole_write.h"
#include "jet/check/integrity_check.h"
#include "jet/database.h"

namespace cli {

namespace {

// Errors keep their description; the number is of no use on a terminal.
std::runtime_error failure(const db::Error& e) { return std::runtime_error(e.description()); }

void requireFile(const std::string& file) {
    if (!db::FileExists(file)) throw NothingDone(db::missingFileMessage(file));
}

// Runs `work`, turning a failure of the data layer into the one-line
// message for stderr.
template <typename Work>
decltype(auto) throughDataLayer(Work&& work) {
    try {
        return db::throughEngine(std::forward<Work>(work));
    } catch (const db::Error& e) {
        throw failure(e);
    }
}

// Runs `work`, which opens or checks what the command needs before it
// changes anything: its failure means nothing was done.
template <typename Work>
decltype(auto) beforeAnyWork(Work&& work) {
    try {
        return throughDataLayer(std::forward<Work>(work));
    } catch (const std::runtime_error& e) {
        throw NothingDone(e.what());
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

void openReadOnly(db::Connection& connection, const TableAt& at) { connection.openFile(at.file, at.password, false); }

void openReadWrite(db::Connection& connection, const TableAt& at) { connection.openFile(at.file, at.password, true); }

// Creates the job's target table on the open target; returns the names of
// the foreign-key indexes left behind.
std::vector<std::string> createCopiedTable(const AppendJob& job, db::Connection& source, db::Connection& target) {
    return beforeAnyWork([&] {
        db::CopiedDesign copied =
            db::copiedTableDesign(source, job.source.table, job.target.table, db::formatOf(target));
        db::createTable(target, copied.design);
        return copied.foreignKeysLeft;
    });
}

// Tells the terminal how far the append has come, once per percent.
class ProgressLine {
public:
    ProgressLine(std::ostream* progress, std::int32_t total) : progress_(progress), total_(total) {}
    void show(std::int64_t row) {
        if (!progress_) return;
        int percent = total_ > 0 ? static_cast<int>(row * 100 / total_) : 100;
        if (percent == lastPercent_) return;
        *progress_ << "\rappending row " << row << " of " << total_ << " (" << percent << "%)" << std::flush;
        lastPercent_ = percent;
    }
    void clear() {
        if (progress_) *progress_ << "\r\033[K" << std::flush;
    }

private:
    std::ostream* progress_;
    std::int32_t total_;
    int lastPercent_ = -1;
};

std::vector<std::string> fieldNames(db::Recordset& rs) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < rs.Fields().Count(); ++i) names.push_back(rs.Fields().Item(i).Name());
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

db::CopyListener reportingListener(std::ostream& errors, ProgressLine& progress) {
    db::CopyListener listener;
    listener.fieldsUnmatched = [&errors](const std::vector<std::string>& sourceOnly,
                                         const std::vector<std::string>& targetOnly) {
        if (!sourceOnly.empty())
            errors << "source fields no target field is named as, not copied: " << joined(sourceOnly) << '\n';
        if (!targetOnly.empty())
            errors << "target fields no source field is named as, given their defaults: " << joined(targetOnly) << '\n';
    };
    listener.rowStarted = [&progress](std::int64_t row) { progress.show(row); };
    listener.fieldRefused = [&errors](std::int64_t row, std::int32_t field, const db::Error& e) {
        errors << "row " << row << ": field " << (field + 1) << " left empty: " << e.description() << '\n';
    };
    listener.rowRefused = [&errors](std::int64_t row, const db::Error& e) {
        errors << "row " << row << ": refused: " << e.description() << '\n';
    };
    return listener;
}

// Puts the rows added so far into the file; returns why that failed,
// empty when it did not.
std::string saveRows(std::ostream& errors) {
    try {
        db::CommitPendingWrites();
        return "";
    } catch (const db::Error& e) {
        errors << "the last rows could not be saved: " << e.description() << '\n';
        return e.description();
    }
}

// The summary line on `out` and what went wrong on `errors`; returns the
// exit status. `added` counts the rows that reached the file.
int report(const db::CopyOutcome& copied, const std::string& stopped, std::int64_t added, std::int32_t total,
           std::ostream& out, std::ostream& errors) {
    const std::int64_t refused = copied.refusedRows, fieldProblems = copied.refusedFields;
    if (!stopped.empty()) errors << "the append stopped at row " << copied.rows << ": " << stopped << '\n';
    out << "appended " << added << " of " << (stopped.empty() ? copied.rows : total) << " rows";
    if (refused) out << "; " << refused << " refused";
    if (fieldProblems) out << "; " << fieldProblems << " fields could not be copied";
    out << '\n';
    if (refused || fieldProblems)
        errors << "not every row went in: " << refused << " refused, " << fieldProblems << " fields not copied\n";
    return refused || fieldProblems || !stopped.empty() ? 1 : 0;
}

// Puts the kept rows on the disk; returns whether that failed, saying why
// on `errors`.
bool keepRejects(RejectsFile* rejects, std::ostream& errors) {
    if (!rejects) return false;
    try {
        rejects->finish();
        return false;
    } catch (const std::exception& e) {
        errors << e.what() << '\n';
        return true;
    }
}

// How a run ended: why it stopped early (empty when it did not), the rows
// it stored, and whether it stored none by design.
struct Ending {
    std::string stopped;
    std::int64_t added = 0;
    bool nothingDone = false;
};

Ending endInGroups(const db::CopyOutcome& copied, db::Recordset& to, std::int32_t before, std::ostream& errors) {
    // Rows are counted once they are in the file: a failed save takes the
    // rows it held out of the recordset.
    const std::string saveFailure = saveRows(errors);
    return {copied.stopped ? copied.stopped->description() : saveFailure, to.RecordCount() - before};
}

// A dry run counts the rows a real run would have stored, and stores none.
// An atomic run stores every row, or none when one was refused or the file
// failed.
Ending endWhole(const AppendJob& job, db::WholeWrite& whole, const db::CopyOutcome& copied, db::Recordset& to,
                std::int32_t before, std::ostream& errors) {
    Ending end{copied.stopped ? copied.stopped->description() : "", to.RecordCount() - before};
    if (job.dryRun) {
        throughDataLayer([&] { whole.discard(); });
        return end;
    }
    if (copied.refusedRows > 0 || copied.stopped) {
        throughDataLayer([&] { whole.discard(); });
        errors << "nothing was stored: with --atomic, a refused row keeps every row out\n";
        return {end.stopped, 0, true};
    }
    try {
        whole.commit();
    } catch (const db::Error& e) {
        errors << "the rows could not be saved: " << e.description() << '\n';
        return {e.description(), 0, true};
    }
    return end;
}

// Keeps the run's undo record, unless the run stored nothing by design; a
// record that could not be kept costs the undo only.
void sealRecording(db::RunRecording* recording, const AppendJob& job, const Ending& end, std::ostream& errors) {
    if (!recording || job.dryRun || end.nothingDone) return;
    const std::string failure = throughDataLayer([&] { return recording->seal(); });
    if (!failure.empty()) errors << "note: the rows cannot be taken back with undo: " << failure << '\n';
}

// The undo record of a run on `target`, from here on; none when the job
// asks for none.
std::unique_ptr<db::RunRecording> beginRecording(const AppendJob& job, db::Connection& target) {
    if (!job.recordUndo) return nullptr;
    return beforeAnyWork([&] { return std::make_unique<db::RunRecording>(target); });
}

// Opens the recordset whose rows go into the target.
using SourceOpener = std::function<void(db::Recordset&)>;

SourceOpener tableOf(const AppendJob& job, db::Connection& source) {
    return [&job, &source](db::Recordset& from) { from.openTable(job.source.table, source); };
}

// Appends the rows `openSource` gives to the target table of the open
// connection.
int appendOn(const AppendJob& job, const SourceOpener& openSource, db::Connection& target, std::ostream& out,
             std::ostream& errors, std::ostream* progress, RejectsFile* rejects = nullptr,
             db::RunRecording* recording = nullptr) {
    db::Recordset from, to;
    std::optional<db::WholeWrite> whole;
    beforeAnyWork([&] {
        openSource(from);
        to.openTable(job.target.table, target);
        if (job.dryRun || job.atomic) whole.emplace(target);
    });
    const std::int32_t total = from.RecordCount();
    const std::int32_t before = to.RecordCount();
    ProgressLine line(progress, total);
    db::CopyOptions options;
    options.newIds = job.newIds;
    options.byName = job.byName;
    db::CopyListener listener = reportingListener(errors, line);
    if (rejects)
        listener.refusedRowValues = [rejects, names = fieldNames(from)](std::int64_t row, const db::Error& why,
                                                                        const std::vector<db::Variant>& values) {
            rejects->add(row, why, names, values);
        };
    // The copy reports every failure of a row in its outcome: what it
    // throws, it throws before the first row.
    const db::CopyOutcome copied = beforeAnyWork([&] { return db::copyRows(from, to, options, listener); });
    line.clear();
    const Ending end =
        whole ? endWhole(job, *whole, copied, to, before, errors) : endInGroups(copied, to, before, errors);
    sealRecording(recording, job, end, errors);
    const bool rejectsLost = keepRejects(rejects, errors);
    const int status = report(copied, end.stopped, end.added, total, out, errors);
    if (end.nothingDone) return 2;
    return rejectsLost ? 1 : status;
}

}  // namespace

int createDatabase(const std::string& file, const std::string& password, std::ostream& out) {
    beforeAnyWork([&] { db::createDatabase(file, password); });
    out << "created " << file << '\n';
    return 0;
}

int copyTable(const AppendJob& job, std::ostream& out, std::ostream& errors, std::ostream* progress) {
    requireFile(job.source.file);
    requireFile(job.target.file);
    db::Connection source, target;
    beforeAnyWork([&] {
        openReadOnly(source, job.source);
        openReadWrite(target, job.target);
    });
    for (const std::string& index : createCopiedTable(job, source, target))
        out << "note: the foreign-key index " << index << " is not copied; relationships stay in the source\n";
    out << "created the table " << job.target.table << '\n';
    return appendOn(job, tableOf(job, source), target, out, errors, progress);
}

int appendRows(const AppendJob& job, std::ostream& out, std::ostream& errors, std::ostream* progress) {
    std::optional<RejectsFile> rejects;
    if (!job.rejectsFile.empty()) rejects.emplace(job.rejectsFile, job.replaceRejects);
    requireFile(job.source.file);
    requireFile(job.target.file);
    // Rows held back from the file cannot be read by a second connection
    // to it: a job held whole reads its source through its target's.
    const bool oneConnection = (job.dryRun || job.atomic) && sameFile(job.source.file, job.target.file);
    db::Connection target, source;
    beforeAnyWork([&] {
        if (oneConnection) {
            openReadWrite(target, {job.target.file, job.target.table,
                                   job.target.password.empty() ? job.source.password : job.target.password});
        } else {
            openReadWrite(target, job.target);
            openReadOnly(source, job.source);
        }
    });
    auto recording = beginRecording(job, target);
    return appendOn(job, tableOf(job, oneConnection ? target : source), target, out, errors, progress,
                    rejects ? &*rejects : nullptr, recording.get());
}

int undoLastRun(const std::string& file, const std::string& password, std::ostream& out) {
    requireFile(file);
    auto undo = beforeAnyWork([&] { return std::make_unique<db::LastRunUndo>(file, password); });
    if (const std::string why = undo->refusal(); !why.empty()) throw NothingDone(why);
    throughDataLayer([&] { undo->apply(); });
    out << "took back the last append or import to " << file << '\n';
    return 0;
}

namespace {

// The fields an export writes: CSV has no place for child records.
std::vector<std::int32_t> exportedFields(db::Recordset& rs, DataFormat format, std::ostream& errors) {
    std::vector<std::int32_t> fields;
    for (std::int32_t i = 0; i < rs.Fields().Count(); ++i) {
        const db::Field f = rs.Fields().Item(i);
        if (format == DataFormat::Csv && f.IsComplex())
            errors << "note: the field " << f.Name() << " is left out: its child records do not fit in CSV\n";
        else fields.push_back(i);
    }
    return fields;
}

void writeRows(db::Recordset& rs, const std::vector<std::int32_t>& fields, DataFormat format, std::ostream& out) {
    std::vector<std::string> names;
    for (std::int32_t i : fields) names.push_back(rs.Fields().Item(i).Name());
    if (format == DataFormat::Csv) out << csvHeader(names);
    std::vector<db::Variant> values(fields.size());
    while (!rs.Eof()) {
        for (std::size_t k = 0; k < fields.size(); ++k) values[k] = rs.Fields().Item(fields[k]).Value();
        if (format == DataFormat::Csv) out << csvLine(values);
        else out << jsonRow(names, values) << '\n';
        rs.MoveNext();
    }
    out.flush();
}

void createImportedTable(const ImportJob& job, const DataSurvey& survey, db::Connection& target, std::ostream& out) {
    jet::TableDesign design;
    design.name = job.rows.target.table;
    design.columns = survey.columns;
    beforeAnyWork([&] { db::createTable(target, design); });
    out << "created the table " << design.name << '\n';
}

}  // namespace

int exportTable(const ExportJob& job, std::ostream& out, std::ostream& errors) {
    requireFile(job.table.file);
    db::Connection connection;
    db::Recordset rs;
    beforeAnyWork([&] {
        openReadOnly(connection, job.table);
        rs.openTable(job.table.table, connection);
    });
    std::ofstream file;
    if (!job.output.empty()) {
        file.open(job.output, std::ios::binary | std::ios::trunc);
        if (!file) throw NothingDone("the output file \"" + job.output + "\" cannot be written");
    }
    std::ostream& to = job.output.empty() ? out : file;
    throughDataLayer([&] { writeRows(rs, exportedFields(rs, job.format, errors), job.format, to); });
    if (!to)
        throw std::runtime_error("the rows could not all be written" +
                                 (job.output.empty() ? std::string() : " to \"" + job.output + "\""));
    return 0;
}

int importRows(const ImportJob& job, std::ostream& out, std::ostream& errors, std::ostream* progress) {
    std::optional<RejectsFile> rejects;
    if (!job.rows.rejectsFile.empty()) rejects.emplace(job.rows.rejectsFile, job.rows.replaceRejects);
    requireFile(job.rows.target.file);
    if (!db::FileExists(job.dataFile)) throw NothingDone("the data file \"" + job.dataFile + "\" does not exist");
    const DataSurvey survey = beforeAnyWork([&] { return surveyDataFile(job.dataFile, job.format, job.create); });
    db::Connection target;
    beforeAnyWork([&] { openReadWrite(target, job.rows.target); });
    // Recorded from before the table is made, so that undo takes it back too.
    auto recording = beginRecording(job.rows, target);
    if (job.create) createImportedTable(job, survey, target, out);
    const SourceOpener data = [&](db::Recordset& from) { from.openRows(std::make_unique<DataRows>(survey), target); };
    return appendOn(job.rows, data, target, out, errors, progress, rejects ? &*rejects : nullptr, recording.get());
}

int checkDatabase(const std::string& file, const std::string& password, std::ostream& out) {
    requireFile(file);
    auto database = beforeAnyWork([&] { return std::make_unique<jet::Database>(file, password); });
    return throughDataLayer([&] {
        jet::CheckReport report = jet::checkDatabase(*database);
        for (const auto& n : report.notes) out << "note: " << n << '\n';
        for (const auto& p : report.problems) out << "problem: " << p << '\n';
        out << (report.problems.empty() ? "the database is sound"
                                        : std::to_string(report.problems.size()) + " problems found")
            << '\n';
        return report.problems.empty() ? 0 : 1;
    });
}

int listTables(const std::string& file, const std::string& password, std::ostream& out) {
    requireFile(file);
    std::string message;
    auto names = db::ListTables(file, password, [&](const std::string& text) { message = text; });
    if (!names) throw NothingDone(message);
    for (const auto& n : *names) out << n << '\n';
    return 0;
}

int printSchema(const std::string& file, const std::string& table, const std::string& password, std::ostream& out) {
    requireFile(file);
    auto database = beforeAnyWork([&] { return std::make_unique<jet::Database>(file, password); });
    auto t = beforeAnyWork([&] { return database->openTable(table); });
    return throughDataLayer([&] {
        out << describeTable(*database, *t);
        return 0;
    });
}

int dumpTable(const std::string& file, const std::string& table, const std::string& password, std::ostream& out) {
    requireFile(file);
    db::Connection connection;
    db::Recordset rs;
    beforeAnyWork([&] {
        openReadOnly(connection, {file, table, password});
        rs.openTable(table, connection);
    });
    return throughDataLayer([&] {
        std::vector<std::int32_t> every(static_cast<std::size_t>(rs.Fields().Count()));
        std::iota(every.begin(), every.end(), 0);
        writeRows(rs, every, DataFormat::JsonLines, out);
        return 0;
    });
}

}  // namespace cli
