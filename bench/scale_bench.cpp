// Appends the 100,000-row "Source" table of the scale benchmark database to
// its "Log" table ten times over, a million rows into one table, through the
// data layer. Log has no primary key, so every pass adds all the rows again.
// Prints rows per second and peak resident memory after each pass: the rate
// should hold and the memory stay flat as the table grows.
//
//   scale_bench FILE.accdb [PASSES [ROWS]]
//
// PASSES defaults to ten; ROWS stops each pass after that many rows, for
// quick runs.
//
// The file is changed in place: run it on a fresh copy.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "db/error.h"

namespace {

constexpr int kPasses = 10;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scale_bench FILE [PASSES [ROWS]]\n");
        return 2;
    }
    const std::string file = argv[1];
    const std::string format = bench::formatOf(file);
    const int passes = argc > 2 ? std::atoi(argv[2]) : kPasses;
    const std::int64_t limit = bench::rowLimit(argc, argv, 3);
    std::int64_t rows = 0, refused = 0;
    double seconds = 0;
    try {
        for (int pass = 1; pass <= passes; ++pass) {
            const bench::AppendRun run = bench::appendTable(file, "Source", "Log", limit);
            rows += run.rows;
            refused += run.refused;
            seconds += run.seconds;
            const double peak = bench::peakResidentMiB();
            std::printf(
                "pass %d: %lld rows in %.2f s: %.0f rows/s, %lld appended so far; peak resident memory %.1f MiB\n",
                pass, static_cast<long long>(run.rows), run.seconds, run.rows / run.seconds,
                static_cast<long long>(rows - refused), peak);
            bench::printResult("scale-pass-" + std::to_string(pass), format, run.rows, run.seconds, peak);
        }
    } catch (const db::Error& e) {
        std::fprintf(stderr, "scale_bench: %s\n", e.description().c_str());
        return 1;
    }
    if (refused) std::fprintf(stderr, "scale_bench: %lld rows refused\n", static_cast<long long>(refused));
    bench::printResult("scale", format, rows, seconds, bench::peakResidentMiB());
    return refused ? 1 : 0;
}
