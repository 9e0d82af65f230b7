// Runs `vellamond-cli append FILE Source FILE Target`, the whole
// command-line companion appending the 100,000-row "Source" table of a
// benchmark database to its empty "Target" table, then `vellamond-cli
// copy-table FILE Source NEW` into a new .accdb and a new .mdb beside FILE;
// then `dump` and `export` of Source side by side, and `import` of the
// exported CSV into the empty Target of a copy of FILE made before the
// append. Prints the wall time, rows per second and the child's peak
// resident memory of each. First, on copies of FILE, the append with
// --by-name, --rejects and its undo record against the bare append
// (--no-undo), in turns.
//
//   cli_bench FILE.mdb|FILE.accdb
//
// The commands have no row limit: they always take the whole table.
//
// The file is changed in place: run it on a fresh copy.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace {

// Runs vellamond-cli with standard output captured.
bench::ChildRun runCli(std::vector<std::string> args) {
    return bench::runChild(VELLAMOND_CLI_PATH, std::move(args), true);
}

// What an append said it did: "appended ADDED of ROWS rows", ROWS counting
// the refused rows too. None when it failed or said nothing of the kind.
struct Appended {
    long long added = 0, rows = 0;
};

std::optional<Appended> appendedBy(const bench::ChildRun& child) {
    Appended a;
    const std::size_t at = child.output.find("appended ");
    if (child.status != 0 || at == std::string::npos ||
        std::sscanf(child.output.c_str() + at, "appended %lld of %lld rows", &a.added, &a.rows) != 2)
        return std::nullopt;
    return a;
}

// Prints one run of `rows` rows, `shown` of them named in the line.
void printRun(const bench::ChildRun& child, const std::string& what, const std::string& name, const std::string& format,
              long long shown, long long rows) {
    const double peak = bench::kibToMiB(child.peakKib);
    std::printf("vellamond-cli %s: %lld rows in %.2f s: %.0f rows/s, peak resident memory %.1f MiB\n", what.c_str(),
                shown, child.seconds, rows / child.seconds, peak);
    bench::printResult(name, format, rows, child.seconds, peak);
}

bool failed(const bench::ChildRun& child, const std::string& what) {
    std::fprintf(stderr, "cli_bench: vellamond-cli %s failed (exit status %d)\n", what.c_str(), child.status);
    return false;
}

// Reports one append; false when it failed or did not say how many rows it
// appended.
bool report(const bench::ChildRun& child, const std::string& what, const std::string& name, const std::string& format) {
    std::fputs(child.output.c_str(), stdout);
    const std::optional<Appended> a = appendedBy(child);
    if (!a) return failed(child, what);
    printRun(child, what, name, format, a->added, a->rows);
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
    if (child.status != 0) return failed(child, what);
    printRun(child, what, name, format, rows, rows);
    return true;
}

// `pristine` is a copy of the file whose Target is still empty.
bool exportAndImport(const std::string& file, const std::string& pristine) {
    const std::string csv = file + ".export.csv";
    const std::string format = bench::formatOf(file);
    const bench::ChildRun dumped = bench::runChild(VELLAMOND_CLI_PATH, {"dump", file, "Source"}, false);
    const bench::ChildRun exported = runCli({"export", file, "Source", "--output", csv});
    const bench::ChildRun imported = runCli({"import", pristine, "Target", csv});
    bool ok = report(imported, "import of the exported CSV", "import-csv", format);
    if (const std::optional<Appended> counted = appendedBy(imported)) {
        ok = reportRead(dumped, "dump", "dump", format, counted->rows) && ok;
        ok = reportRead(exported, "export to CSV", "export-csv", format, counted->rows) && ok;
    }
    std::filesystem::remove(csv);
    return ok;
}

// A copy of `pristine` on the disk already, as a user's file would be.
std::string freshCopy(const std::string& pristine, const std::string& name) {
    std::filesystem::copy_file(pristine, name, std::filesystem::copy_options::overwrite_existing);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return name;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The append with all a job may add while no row is refused (fields matched
// by name, refused rows kept, the undo record) against the bare append, in
// rounds that take the two in turn on fresh copies; the medians.
bool wholeJobCost(const std::string& pristine) {
    constexpr int kRounds = 3;
    const std::string format = bench::formatOf(pristine);
    std::vector<double> bare, whole;
    long long rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool full : {false, true}) {
            const std::string copy = freshCopy(pristine, pristine + ".job." + format);
            std::vector<std::string> args = {"append", copy, "Source", copy, "Target"};
            if (full) args.insert(args.end(), {"--by-name", "--rejects", copy + ".rejects"});
            else args.push_back("--no-undo");
            const bench::ChildRun run = runCli(args);
            const std::optional<Appended> appended = appendedBy(run);
            if (!appended) return failed(run, full ? "append of the whole job" : "bare append");
            rows = appended->rows;
            (full ? whole : bare).push_back(run.seconds);
            for (const std::string& left : {copy, copy + ".rejects", copy + ".vellamond-undo"})
                std::filesystem::remove(left);
        }
    }
    bench::printResult("cli-bare", format, rows, median(bare), 0);
    bench::printResult("cli-whole-job", format, rows, median(whole), 0);
    std::printf(
        "append with --by-name, --rejects and the undo record: %.2f of the bare append's rate "
        "(medians of %d rounds)\n",
        median(bare) / median(whole), kRounds);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cli_bench FILE\n");
        return 2;
    }
    const std::string file = argv[1];
    const std::string pristine = freshCopy(file, file + ".import." + bench::formatOf(file));
    const bool costed = wholeJobCost(pristine);
    const bool appended =
        report(runCli({"append", file, "Source", file, "Target"}), "append", "cli", bench::formatOf(file));
    const bool copied = copyIntoNewFiles(file);
    const bool moved = exportAndImport(file, pristine);
    std::filesystem::remove(pristine);
    return appended && copied && moved && costed ? 0 : 1;
}
