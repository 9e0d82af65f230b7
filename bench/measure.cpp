// Runs one command with its output thrown away and prints its wall time
// and peak resident memory, with the RESULT line bench/run.sh puts in its
// table, so that the script needs no time program of its own. ROWS is what
// the command goes through, for the rate.
//
//   measure NAME FORMAT ROWS PROGRAM [ARGUMENTS...]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: measure NAME FORMAT ROWS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const std::string name = argv[1];
    const std::int64_t rows = std::atoll(argv[3]);
    const bench::ChildRun run = bench::runChild(argv[4], std::vector<std::string>(argv + 5, argv + argc), false);
    if (run.status != 0) {
        std::fprintf(stderr, "measure: %s failed (exit status %d)\n", argv[4], run.status);
        return 1;
    }
    const double peak = bench::kibToMiB(run.peakKib);
    std::printf("%s: %lld rows in %.2f s, peak resident memory %.1f MiB\n", name.c_str(), static_cast<long long>(rows),
                run.seconds, peak);
    bench::printResult(name, argv[2], rows, run.seconds, peak);
    return 0;
}
