// The commands of vellamond-cli. Each writes its result to `out` and
// returns the exit status: 0 when all went well, 1 when some rows were
// refused or the work failed partway. Failures are thrown as exceptions
// whose text is the one-line message for stderr.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

#include "cli/data_reader.h"

namespace cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure before the command changed or wrote anything: a file, table or
// password file that cannot be opened, or a job refused up front. Like a
// usage error, it makes the exit status 2.
class NothingDone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int listTables(const std::string& file, const std::string& password, std::ostream& out);
int printSchema(const std::string& file, const std::string& table, const std::string& password, std::ostream& out);
int dumpTable(const std::string& file, const std::string& table, const std::string& password, std::ostream& out);

// A table of a database file, with the file's password (empty for none).
struct TableAt {
    std::string file, table, password;
};

struct AppendJob {
    TableAt source, target;
    // Leaves the target's auto-numbers to the target, as an append query
    // that leaves out the ID column does, so that keys cannot clash.
    bool newIds = false;
    // Matches fields by name rather than by position (copy_rows.h).
    bool byName = false;
    // Where the refused rows are kept (rejects.h); none when empty. A file
    // already there is replaced only with `replaceRejects`.
    std::string rejectsFile;
    bool replaceRejects = false;
    // Holds every row back to go into the file at the end: a dry run then
    // stores none, after printing what a real run would; an atomic run
    // stores all of them, or none when a row is refused (exit status 2).
    bool dryRun = false;
    bool atomic = false;
    // Keeps the undo record of the run beside the target (run_recording.h).
    bool recordUndo = true;
};

// Appends every row of the source table to the target table, by column
// position or by name; target fields the table computes are left to it.
// Fields that match no field by name are listed on `errors` first; refused
// rows and fields are reported there, one line each, followed by a summary;
// `progress` (may be null) gets a progress line.
int appendRows(const AppendJob& job, std::ostream& out, std::ostream& errors, std::ostream* progress);

// Creates a new, empty database whose format follows the file name: .mdb
// for Access 2000-2003, .accdb for Access 2007 and later. An existing file
// is refused and left as it is.
int createDatabase(const std::string& file, const std::string& password, std::ostream& out);

// Creates the job's target table in its target file with the design of the
// source table, then appends every row to it as appendRows does, the
// auto-numbers kept unless the job asks for new ones. A table of that name,
// or a column the target's format cannot hold, is refused before anything
// is written.
int copyTable(const AppendJob& job, std::ostream& out, std::ostream& errors, std::ostream* progress);

// Takes back the last append or import to `file`, as long as nothing changed the file
// since (see db/run_recording.h); a refusal leaves the file as it is and
// is thrown as NothingDone.
int undoLastRun(const std::string& file, const std::string& password, std::ostream& out);

struct ExportJob {
    TableAt table;
    DataFormat format = DataFormat::Csv;
    // The file written; `out` when empty.
    std::string output;
};

// Writes every row of the table as CSV (csv_writer.h says how each type is
// written) or as the JSON lines dump prints. CSV leaves out complex fields,
// naming them on `errors`.
int exportTable(const ExportJob& job, std::ostream& out, std::ostream& errors);

struct ImportJob {
    std::string dataFile;
    DataFormat format = DataFormat::Csv;
    // Makes the target table first, a type for each column chosen from its
    // values (column_guess.h); a table of that name is refused.
    bool create = false;
    // The target table and what to do with the rows, as for append; its
    // source is the data file.
    AppendJob rows;
};

// Appends the rows of a data file to a table as appendRows appends a
// table's. The whole file is read once before any row goes in: a line that
// cannot be read refuses the job, naming the line.
int importRows(const ImportJob& job, std::ostream& out, std::ostream& errors, std::ostream* progress);

// Checks the structure of every table; lists the problems on `out`.
int checkDatabase(const std::string& file, const std::string& password, std::ostream& out);

}  // namespace cli
