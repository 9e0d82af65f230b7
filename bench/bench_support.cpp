/*
 * Gives the benchmarks their shared tools. appendTable opens two read/write connections on one
 * file, with a recordset on each, and hands them to the data layer's row copy, which reports
 * refusals through listener callbacks; the clock runs from before the opening until after the
 * closing. runChild forks and execs a program, drains its standard output through a pipe and then
 * reaps it with wait4, which also gives the child's peak memory. Memory and I/O figures come from
 * getrusage and /proc/self. printResult writes the RESULT line.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "db/connection.h"
#include "db/copy_rows.h"
#include "db/error.h"
#include "db/recordset.h"

namespace bench {

namespace {

// Enough refusals to see what goes wrong without flooding the terminal.
constexpr std::int64_t kRefusalsShown = 3;

// Every refusal is counted, printed or not, so only the first kRefusalsShown print: the fourth
// call raises shown to 4 and prints nothing.
void showRefusal(std::int64_t row, const db::Error& e, std::int64_t& shown) {
    if (++shown <= kRefusalsShown)
        std::fprintf(stderr, "row %lld: %s\n", static_cast<long long>(row), e.description().c_str());
}

// The program's row copy; a row with a field left empty counts as refused.
void copyRows(db::Recordset& from, db::Recordset& to, std::int64_t limit, AppendRun& run) {
    db::CopyOptions options;
    if (limit != kAllRows) options.rowLimit = limit;
    std::int64_t shown = 0;
    std::int64_t lastFieldRow = 0, rowsWithFieldsLeft = 0;
    db::CopyListener listener;
    listener.rowRefused = [&](std::int64_t row, const db::Error& e) { showRefusal(row, e, shown); };
    listener.fieldRefused = [&](std::int64_t row, std::int32_t, const db::Error& e) {
        // One row can lose several fields, and it is counted once only while its refusals arrive
        // one after another: refusals on rows 7, 7, 9 count 2.
        if (row != lastFieldRow) ++rowsWithFieldsLeft;
        lastFieldRow = row;
        showRefusal(row, e, shown);
    };
    const db::CopyOutcome outcome = db::copyRows(from, to, options, listener);
    run.rows = outcome.rows;
    // Whole rows refused, plus one for a copy that stopped, plus rows taken with a field left
    // empty: 2 + 1 + 3 gives 6.
    run.refused = outcome.refusedRows + (outcome.stopped ? 1 : 0) + rowsWithFieldsLeft;
}

}  // namespace

AppendRun appendTable(const std::string& file, const std::string& source, const std::string& target,
                      std::int64_t limit) {
    AppendRun run;
    const auto start = std::chrono::steady_clock::now();
    db::Connection targetConnection, sourceConnection;
    targetConnection.openFile(file, "", true);
    sourceConnection.openFile(file, "", true);
    db::Recordset from, to;
    from.openTable(source, sourceConnection);
    to.openTable(target, targetConnection);
    copyRows(from, to, limit, run);
    // Closing puts into the file whatever the engine still holds of the
    // rows, so the time counts it.
    to.Close();
    // Each recordset is closed before its connection.
    from.Close();
    targetConnection.Close();
    sourceConnection.Close();
    // Measured after the closes, so flushing the file on close is part of the time.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

std::int64_t rowLimit(int argc, char** argv, int position) {
    // std::atoll reads a non-numeric argument as 0, which is passed on as a limit rather than
    // kAllRows.
    return argc > position ? std::atoll(argv[position]) : kAllRows;
}

ChildRun runChild(const std::string& program, std::vector<std::string> args, bool keepOutput) {
    ChildRun child;
    int out[2];
    // With no pipe, no process is started and status stays -1.
    if (::pipe(out) != 0) return child;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int target = keepOutput ? out[1] : ::open("/dev/null", O_WRONLY);
        ::dup2(target, STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // args is taken by value so that data() gives the non-const char* that execv wants.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        // Reached only when execv fails, and 127 marks that to the parent.
        std::perror(program.c_str());
        ::_exit(127);
    }
    ::close(out[1]);
    // With the parent's write end closed, read returns 0 once the child exits. Draining before
    // wait4 keeps a child that writes more than the pipe holds from blocking forever.
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) child.output.append(buffer, static_cast<size_t>(got));
    ::close(out[0]);
    struct rusage usage {};
    int status = 0;
    // A failed fork (pid -1) skips the wait, leaving status -1. A child killed by a signal also
    // gives -1.
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        child.peakKib = usage.ru_maxrss;
    }
    child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return child;
}

double peakResidentMiB() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return kibToMiB(ru.ru_maxrss);
}

// 204800 KiB gives 200.0 MiB.
double kibToMiB(long kib) { return kib / 1024.0; }

double peakResidentSinceResetMiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return peakResidentMiB();
    char line[256];
    long kib = -1;
    while (kib < 0 && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) != 1) kib = -1;
    std::fclose(status);
    return kib < 0 ? peakResidentMiB() : kibToMiB(kib);
}

// Writing 5 to clear_refs sets the peak back to what is resident now.
void resetPeakResident() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

ProcessIo processIo() {
    ProcessIo io;
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return io;
    char line[128];
    unsigned long long value = 0;
    while (std::fgets(line, sizeof line, f)) {
        // Counters missing from the file stay 0.
        if (std::sscanf(line, "rchar: %llu", &value) == 1) io.read = value;
        if (std::sscanf(line, "wchar: %llu", &value) == 1) io.written = value;
    }
    std::fclose(f);
    return io;
}

int FlushCountingIo::sync(int fd) {
    ++flushes;
    // Flushes are counted even when skipped.
    return flushing ? jet::FileIo::sync(fd) : 0;
}

std::string formatOf(const std::string& file) {
    const std::string extension = std::filesystem::path(file).extension().string();
    // extension() keeps the dot, which substr(1) drops: "a.accdb" gives "accdb", and no extension
    // gives "?".
    return extension.empty() ? "?" : extension.substr(1);
}

void printResult(const std::string& name, const std::string& format, std::int64_t rows, double seconds, double peakMiB,
                 const std::string& extra) {
    // A zero time prints a rate of 0 instead of dividing by zero.
    std::printf("RESULT name=%s format=%s rows=%lld seconds=%.3f rows_per_s=%.0f peak_mib=%.1f%s%s\n", name.c_str(),
                format.c_str(), static_cast<long long>(rows), seconds, seconds > 0 ? rows / seconds : 0.0, peakMiB,
                extra.empty() ? "" : " ", extra.c_str());
    // std::_Exit, which gui_bench ends with, does not flush stdio buffers.
    std::fflush(stdout);
}

}  // namespace bench
