// Appends the 100,000-row "Source" table of a benchmark database to its
// empty "Target" table through the data layer, one row at a time as the
// program does, and prints rows per second and peak resident memory. The
// time counts opening both tables as well as copying the rows, as the
// program's own run does.
//
//   append_bench FILE.mdb|FILE.accdb [ROWS]
//
// ROWS stops after that many rows, for profiling and quick runs.
//
// The file is changed in place: run it on a fresh copy.
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "db/error.h"
#include "jet/storage/memory_budget.h"

int main(int argc, char** argv) {
    jet::keepFreedMemoryForReuse();
    if (argc < 2) {
        std::fprintf(stderr, "usage: append_bench FILE [ROWS]\n");
        return 2;
    }
    const std::string file = argv[1];
    try {
        const bench::AppendRun run = bench::appendTable(file, "Source", "Target", bench::rowLimit(argc, argv, 2));
        const double peak = bench::peakResidentMiB();
        std::printf("%s: %lld rows in %.2f s: %.0f rows/s, %lld refused, peak resident memory %.1f MiB\n", file.c_str(),
                    static_cast<long long>(run.rows - run.refused), run.seconds, run.rows / run.seconds,
                    static_cast<long long>(run.refused), peak);
        bench::printResult("engine", bench::formatOf(file), run.rows, run.seconds, peak);
        return run.refused ? 1 : 0;
    } catch (const db::Error& e) {
        std::fprintf(stderr, "append_bench: %s\n", e.description().c_str());
        return 1;
    }
}
