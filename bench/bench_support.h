// What the benchmarks share: appending one table to another through the data
// layer, peak resident memory, and the RESULT line bench/run.sh collects
// into its table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/storage/file_io.h"

namespace bench {

// No row limit: every row of the source.
constexpr std::int64_t kAllRows = -1;

struct AppendRun {
    std::int64_t rows = 0;     // rows offered to the target
    std::int64_t refused = 0;  // of those, rows refused or taken with a field left empty
    double seconds = 0;        // opening both tables, copying the rows, closing
};

// Appends the rows of table `source` to table `target` of the same file as
// the program does: two read/write connections, one recordset on each, and
// the data layer's row copy. Stops after `limit` rows unless it is kAllRows.
// The first few refusals are printed.
AppendRun appendTable(const std::string& file, const std::string& source, const std::string& target,
                      std::int64_t limit);

// The row limit given on a command line, or kAllRows when absent.
std::int64_t rowLimit(int argc, char** argv, int position);

// A child process run to its end.
struct ChildRun {
    int status = -1;     // its exit status; -1 when it could not run or was killed
    std::string output;  // what it wrote to standard output, when kept
    double seconds = 0;  // from the fork until it was reaped
    long peakKib = 0;    // its peak resident memory
};

// Runs `program` with `args`, its standard output kept in the result when
// `keepOutput`, else thrown away; standard error stays with the terminal.
ChildRun runChild(const std::string& program, std::vector<std::string> args, bool keepOutput);

// Peak resident memory of this process so far.
double peakResidentMiB();
// Peak resident memory since the last resetPeakResident(), for figures of
// one step of a longer run.
double peakResidentSinceResetMiB();
void resetPeakResident();

// Bytes this process read and wrote through system calls so far
// (/proc/self/io: rchar, wchar).
struct ProcessIo {
    std::uint64_t read = 0;
    std::uint64_t written = 0;
};
ProcessIo processIo();

// The real system calls, counting flushes; with `flushing` off, a flush
// returns at once, so that a run shows what the disk's flushes cost.
class FlushCountingIo : public jet::FileIo {
public:
    int sync(int fd) override;
    std::uint64_t flushes = 0;
    bool flushing = true;
};

// ru_maxrss, which Linux counts in KiB, in MiB.
double kibToMiB(long kib);

// "mdb" or "accdb": the file's extension, which names its format in the table.
std::string formatOf(const std::string& file);

// The line bench/run.sh reads:
//   RESULT name=NAME format=FORMAT rows=N seconds=S rows_per_s=R peak_mib=M
// `extra` is appended as it stands: more key=value fields.
void printResult(const std::string& name, const std::string& format, std::int64_t rows, double seconds, double peakMiB,
                 const std::string& extra = "");

}  // namespace bench
