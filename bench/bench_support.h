// What the benchmarks share: appending one table to another through the data
// layer, peak resident memory, and the RESULT line bench/run.sh collects
// into its table.
#pragma once

#include <cstdint>
#include <string>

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

// Peak resident memory of this process so far.
double peakResidentMiB();

// ru_maxrss, which Linux counts in KiB, in MiB.
double kibToMiB(long kib);

// "mdb" or "accdb": the file's extension, which names its format in the table.
std::string formatOf(const std::string& file);

// The line bench/run.sh reads:
//   RESULT name=NAME format=FORMAT rows=N seconds=S rows_per_s=R peak_mib=M
void printResult(const std::string& name, const std::string& format, std::int64_t rows, double seconds, double peakMiB);

}  // namespace bench
