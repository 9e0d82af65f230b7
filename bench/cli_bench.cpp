// Runs `vellamond-cli append FILE Source FILE Target`, the whole
// command-line companion appending the 100,000-row "Source" table of a
// benchmark database to its empty "Target" table, then `vellamond-cli
// copy-table FILE Source NEW` into a new .accdb and a new .mdb beside FILE,
// and prints the wall time, rows per second and the child's peak resident
// memory of each.
//
//   cli_bench FILE.mdb|FILE.accdb
//
// The commands have no row limit: they always take the whole table.
//
// The file is changed in place: run it on a fresh copy.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace {

// Runs vellamond-cli with standard output captured.
bench::ChildRun runCli(std::vector<std::string> args) {
    return bench::runChild(VELLAMOND_CLI_PATH, std::move(args), true);
}

// Reports one run; false when the command failed or did not say how many
// rows it appended ("appended ADDED of ROWS rows", ROWS counting the refused
// rows too).
bool report(const bench::ChildRun& child, const std::string& what, const std::string& name, const std::string& format) {
    std::fputs(child.output.c_str(), stdout);
    long long added = 0, rows = 0;
    const std::size_t at = child.output.find("appended ");
    if (child.status != 0 || at == std::string::npos ||
        std::sscanf(child.output.c_str() + at, "appended %lld of %lld rows", &added, &rows) != 2) {
        std::fprintf(stderr, "cli_bench: vellamond-cli %s failed (exit status %d)\n", what.c_str(), child.status);
        return false;
    }
    const double peak = bench::kibToMiB(child.peakKib);
    std::printf("vellamond-cli %s: %lld rows in %.2f s: %.0f rows/s, peak resident memory %.1f MiB\n", what.c_str(),
                added, child.seconds, rows / child.seconds, peak);
    bench::printResult(name, format, rows, child.seconds, peak);
    return true;
}

// copy-table of Source into a new, empty database of each format.
bool copyIntoNewFiles(const std::string& file) {
    bool ok = true;
    for (const std::string extension : {"accdb", "mdb"}) {
        const std::string target = file + ".copy." + extension;
        std::filesystem::remove(target);
        if (runCli({"create", target}).status != 0) {
            std::fprintf(stderr, "cli_bench: vellamond-cli create %s failed\n", target.c_str());
            ok = false;
            continue;
        }
        ok = report(runCli({"copy-table", file, "Source", target}), "copy-table into a new ." + extension,
                    "copy-" + extension, bench::formatOf(file)) &&
             ok;
        std::filesystem::remove(target);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cli_bench FILE\n");
        return 2;
    }
    const std::string file = argv[1];
    const bool appended =
        report(runCli({"append", file, "Source", file, "Target"}), "append", "cli", bench::formatOf(file));
    const bool copied = copyIntoNewFiles(file);
    return appended && copied ? 0 : 1;
}
