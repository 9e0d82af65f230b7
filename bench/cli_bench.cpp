// Runs `vellamond-cli append FILE Source FILE Target`, the whole
// command-line companion appending the 100,000-row "Source" table of a
// benchmark database to its empty "Target" table, then `vellamond-cli
// copy-table FILE Source NEW` into a new .accdb and a new .mdb beside FILE;
// then `dump` and `export` of Source in turns, and `import` of the
// exported CSV into the empty Target of a copy of FILE made before the
// append. Prints the wall time, rows per second and the child's peak
// resident memory of each. First, on copies of FILE, the append with
// --by-name, --rejects and its undo record against the bare append
// (--no-undo), in turns. Runs compared with each other take turns for
// several rounds and each is given by its fastest round: load on a shared
// machine only ever adds time, and it comes and goes for seconds at once,
// so that even a median of a few rounds can fall on one side's slow ones.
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

// Rounds of the appends compared, each on a fresh copy of the file, and of
// the reads, which take half a second and need no copy: more of them make
// it likelier that each side meets the machine at its quietest.
constexpr int kAppendRounds = 5;
constexpr int kReadRounds = 11;

// The seconds of a side's fastest run, and the highest peak among them.
struct Timed {
    double seconds = 0;
    double peakMiB = 0;
};

Timed fastestOf(const std::vector<bench::ChildRun>& runs) {
    Timed t{runs.front().seconds, 0};
    for (const bench::ChildRun& r : runs) {
        t.seconds = std::min(t.seconds, r.seconds);
        t.peakMiB = std::max(t.peakMiB, bench::kibToMiB(r.peakKib));
    }
    return t;
}

// Runs `run(side)` for each of `sides` in turn, `rounds` rounds over; each
// side's fastest. None, the failure reported, when a run fails.
template <typename Run>
std::optional<std::vector<Timed>> inTurns(int rounds, std::size_t sides, Run run) {
    std::vector<std::vector<bench::ChildRun>> runs(sides);
    for (int round = 0; round < rounds; ++round)
        for (std::size_t side = 0; side < sides; ++side) {
            runs[side].push_back(run(side));
            if (runs[side].back().status != 0) {
                failed(runs[side].back(), "run " + std::to_string(side + 1) + " of a comparison");
                return std::nullopt;
            }
        }
    std::vector<Timed> fastest;
    for (const auto& r : runs) fastest.push_back(fastestOf(r));
    return fastest;
}

void printFastest(const Timed& t, const std::string& what, const std::string& name, const std::string& format,
                  long long rows) {
    std::printf("vellamond-cli %s: %lld rows in %.2f s: %.0f rows/s, peak resident memory %.1f MiB (fastest)\n",
                what.c_str(), rows, t.seconds, rows / t.seconds, t.peakMiB);
    bench::printResult(name, format, rows, t.seconds, t.peakMiB);
}

// `pristine` is a copy of the file whose Target is still empty. dump and
// export both write to a discarded standard output, so that only their own
// work is compared; the CSV for the import is written once more to a file.
bool exportAndImport(const std::string& file, const std::string& pristine) {
    const std::string csv = file + ".export.csv";
    const std::string format = bench::formatOf(file);
    const std::vector<std::vector<std::string>> reads = {{"dump", file, "Source"}, {"export", file, "Source"}};
    const std::optional<std::vector<Timed>> read = inTurns(kReadRounds, reads.size(), [&](std::size_t side) {
        return bench::runChild(VELLAMOND_CLI_PATH, reads[side], false);
    });
    const bench::ChildRun written = runCli({"export", file, "Source", "--output", csv});
    if (written.status != 0) return failed(written, "export --output");
    const bench::ChildRun imported = runCli({"import", pristine, "Target", csv});
    std::filesystem::remove(csv);
    const bool ok = report(imported, "import of the exported CSV", "import-csv", format);
    const std::optional<Appended> counted = appendedBy(imported);
    if (!read || !counted) return false;
    printFastest((*read)[0], "dump", "dump", format, counted->rows);
    printFastest((*read)[1], "export to CSV", "export-csv", format, counted->rows);
    std::printf("export to CSV: %.2f of dump's rate (fastest of %d rounds each)\n",
                (*read)[0].seconds / (*read)[1].seconds, kReadRounds);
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

// The append with all a job may add while no row is refused (fields matched
// by name, refused rows kept, the undo record) against the bare append,
// each on a fresh copy.
bool wholeJobCost(const std::string& pristine) {
    const std::string format = bench::formatOf(pristine);
    long long rows = 0;
    const std::optional<std::vector<Timed>> runs = inTurns(kAppendRounds, 2, [&](std::size_t side) {
        const bool full = side == 1;
        const std::string copy = freshCopy(pristine, pristine + ".job." + format);
        std::vector<std::string> args = {"append", copy, "Source", copy, "Target"};
        if (full) args.insert(args.end(), {"--by-name", "--rejects", copy + ".rejects"});
        else args.push_back("--no-undo");
        bench::ChildRun run = runCli(args);
        if (const std::optional<Appended> appended = appendedBy(run)) rows = appended->rows;
        else run.status = run.status == 0 ? -1 : run.status;
        for (const std::string& left : {copy, copy + ".rejects", copy + ".vellamond-undo"})
            std::filesystem::remove(left);
        return run;
    });
    if (!runs) return false;
    printFastest((*runs)[0], "append --no-undo", "cli-bare", format, rows);
    printFastest((*runs)[1], "append --by-name --rejects with the undo record", "cli-whole-job", format, rows);
    std::printf(
        "append with --by-name, --rejects and the undo record: %.2f of the bare append's rate "
        "(fastest of %d rounds each)\n",
        (*runs)[0].seconds / (*runs)[1].seconds, kAppendRounds);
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
