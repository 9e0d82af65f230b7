// Appends the 100,000-row "Source" table of the scale benchmark database to
// its "Log" table ten times over, a million rows into one table, through the
// data layer. Log has no primary key, so every pass adds all the rows again;
// its two indexes (Name, DateVal) take keys in random order. Prints for each
// pass its rows per second, its peak resident memory, the bytes the process
// read and wrote and the flushes it made: the rate should hold and the
// memory stay flat as the table grows. Then the last pass once more, on a
// copy of the file as it was before it, with flushes left out, so that the
// disk's share of the last pass shows.
//
//   scale_bench FILE.accdb [PASSES [ROWS]]
//
// PASSES defaults to ten; ROWS stops each pass after that many rows, for
// quick runs.
//
// The file is changed in place: run it on a fresh copy.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "db/error.h"
#include "jet/storage/memory_budget.h"

namespace {

constexpr int kPasses = 10;
constexpr double kMiB = 1 << 20;

struct Pass {
    bench::AppendRun run;
    double peakMiB = 0;
    double readMiB = 0, writtenMiB = 0;
    std::uint64_t flushes = 0;
};

Pass runPass(const std::string& file, std::int64_t limit, bench::FlushCountingIo& io) {
    Pass pass;
    const bench::ProcessIo before = bench::processIo();
    const std::uint64_t flushesBefore = io.flushes;
    bench::resetPeakResident();
    pass.run = bench::appendTable(file, "Source", "Log", limit);
    pass.peakMiB = bench::peakResidentSinceResetMiB();
    const bench::ProcessIo after = bench::processIo();
    pass.readMiB = static_cast<double>(after.read - before.read) / kMiB;
    pass.writtenMiB = static_cast<double>(after.written - before.written) / kMiB;
    pass.flushes = io.flushes - flushesBefore;
    return pass;
}

void report(const std::string& name, const std::string& label, const std::string& format, const Pass& p) {
    std::printf(
        "%s: %lld rows in %.2f s: %.0f rows/s; peak resident memory %.1f MiB; wrote %.0f MiB, read %.0f MiB, "
        "%llu flushes\n",
        label.c_str(), static_cast<long long>(p.run.rows), p.run.seconds, p.run.rows / p.run.seconds, p.peakMiB,
        p.writtenMiB, p.readMiB, static_cast<unsigned long long>(p.flushes));
    char extra[128];
    std::snprintf(extra, sizeof extra, "written_mib=%.0f read_mib=%.0f flushes=%llu", p.writtenMiB, p.readMiB,
                  static_cast<unsigned long long>(p.flushes));
    bench::printResult(name, format, p.run.rows, p.run.seconds, p.peakMiB, extra);
}

// The copy is flushed, as a user's file lies on the disk already.
void copyFlushed(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    jet::keepFreedMemoryForReuse();
    if (argc < 2) {
        std::fprintf(stderr, "usage: scale_bench FILE [PASSES [ROWS]]\n");
        return 2;
    }
    const std::string file = argv[1];
    const std::string format = bench::formatOf(file);
    const int passes = argc > 2 ? std::atoi(argv[2]) : kPasses;
    const std::int64_t limit = bench::rowLimit(argc, argv, 3);
    const std::string beforeLast = file + ".before-last-pass";
    bench::FlushCountingIo io;
    jet::setDefaultFileIo(&io);
    std::int64_t rows = 0, refused = 0;
    double seconds = 0;
    try {
        for (int pass = 1; pass <= passes; ++pass) {
            if (pass == passes && passes > 1) copyFlushed(file, beforeLast);
            const Pass p = runPass(file, limit, io);
            rows += p.run.rows;
            refused += p.run.refused;
            seconds += p.run.seconds;
            report("scale-pass-" + std::to_string(pass), "pass " + std::to_string(pass), format, p);
        }
        if (passes > 1) {
            io.flushing = false;
            const Pass p = runPass(beforeLast, limit, io);
            io.flushing = true;
            report("scale-no-flush-pass-" + std::to_string(passes),
                   "pass " + std::to_string(passes) + " again, flushes left out", format, p);
            std::filesystem::remove(beforeLast);
        }
    } catch (const db::Error& e) {
        std::fprintf(stderr, "scale_bench: %s\n", e.description().c_str());
        std::filesystem::remove(beforeLast);
        return 1;
    }
    if (refused) std::fprintf(stderr, "scale_bench: %lld rows refused\n", static_cast<long long>(refused));
    bench::printResult("scale", format, rows, seconds, bench::peakResidentMiB());
    return refused ? 1 : 0;
}
