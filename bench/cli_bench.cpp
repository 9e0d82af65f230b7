// Runs `vellamond-cli append FILE Source FILE Target`, the whole
// command-line companion appending the 100,000-row "Source" table of a
// benchmark database to its empty "Target" table, then `vellamond-cli
// copy-table FILE Source NEW` into a new .accdb and a new .mdb beside FILE;
// then `dump` and `export` of Source side by side, and `import` of the
// exported CSV into the empty Target of a copy of FILE made before the
// append. Prints the wall time, rows per second and the child's peak
// resident memory of each.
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

// A run that appends nothing, timed for the rows of the table it read.
bool reportRead(const bench::ChildRun& child, const std::string& what, const std::string& name,
                const std::string& format, long long rows) {
    if (child.status != 0) {
        std::fprintf(stderr, "cli_bench: vellamond-cli %s failed (exit status %d)\n", what.c_str(), child.status);
        return false;
    }
    const double peak = bench::kibToMiB(child.peakKib);
    std::printf("vellamond-cli %s: %lld rows in %.2f s: %.0f rows/s, peak resident memory %.1f MiB\n", what.c_str(),
                rows, child.seconds, rows / child.seconds, peak);
    bench::printResult(name, format, rows, child.seconds, peak);
    return true;
}

// `pristine` is a copy of the file whose Target is still empty.
bool exportAndImport(const std::string& file, const std::string& pristine) {
    const std::string csv = file + ".export.csv";
    const std::string format = bench::formatOf(file);
    const bench::ChildRun dumped = bench::runChild(VELLAMOND_CLI_PATH, {"dump", file, "Source"}, false);
    const bench::ChildRun exported = runCli({"export", file, "Source", "--output", csv});
    const bench::ChildRun imported = runCli({"import", pristine, "Target", csv});
    long long added = 0, rows = 0;
    const std::size_t at = imported.output.find("appended ");
    const bool counted = at != std::string::npos &&
                         std::sscanf(imported.output.c_str() + at, "appended %lld of %lld rows", &added, &rows) == 2;
    bool ok = report(imported, "import of the exported CSV", "import-csv", format);
    if (counted) {
        ok = reportRead(dumped, "dump", "dump", format, rows) && ok;
        ok = reportRead(exported, "export to CSV", "export-csv", format, rows) && ok;
    }
    std::filesystem::remove(csv);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cli_bench FILE\n");
        return 2;
    }
    const std::string file = argv[1];
    const std::string pristine = file + ".import." + bench::formatOf(file);
    std::filesystem::copy_file(file, pristine, std::filesystem::copy_options::overwrite_existing);
    const bool appended =
        report(runCli({"append", file, "Source", file, "Target"}), "append", "cli", bench::formatOf(file));
    const bool copied = copyIntoNewFiles(file);
    const bool moved = exportAndImport(file, pristine);
    std::filesystem::remove(pristine);
    return appended && copied && moved ? 0 : 1;
}
