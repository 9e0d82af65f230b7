// The commands of vellamond-cli. Each writes its result to `out` and
// returns the exit status: 0 when all went well, 1 when some rows were
// refused or the work failed partway. Failures are thrown as exceptions
// whose text is the one-line message for stderr.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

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

// Takes back the last append to `file`, as long as nothing changed the file
// since (see db/run_recording.h); a refusal leaves the file as it is and
// is thrown as NothingDone.
int undoLastRun(const std::string& file, const std::string& password, std::ostream& out);

// Checks the structure of every table; lists the problems on `out`.
int checkDatabase(const std::string& file, const std::string& password, std::ostream& out);

}  // namespace cli
