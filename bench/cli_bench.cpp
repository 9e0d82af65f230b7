// Runs `vellamond-cli append FILE Source FILE Target`, the whole
// command-line companion appending the 100,000-row "Source" table of a
// benchmark database to its empty "Target" table, and prints its wall time,
// rows per second and the child's peak resident memory.
//
//   cli_bench FILE.mdb|FILE.accdb
//
// The command has no row limit: it always appends the whole table.
//
// The file is changed in place: run it on a fresh copy.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_support.h"

namespace {

struct Child {
    int status = -1;
    std::string output;  // what it wrote to standard output
    double seconds = 0;  // from the fork until it was reaped
    long peakKib = 0;
};

// Runs the command with standard output captured; standard error stays
// with the terminal, where the command shows its progress.
Child runAppend(const std::string& file) {
    Child child;
    int out[2];
    if (::pipe(out) != 0) return child;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(VELLAMOND_CLI_PATH, VELLAMOND_CLI_PATH, "append", file.c_str(), "Source", file.c_str(), "Target",
                static_cast<char*>(nullptr));
        std::perror(VELLAMOND_CLI_PATH);
        ::_exit(127);
    }
    ::close(out[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) child.output.append(buffer, static_cast<size_t>(got));
    ::close(out[0]);
    struct rusage usage {};
    int status = 0;
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        child.peakKib = usage.ru_maxrss;
    }
    child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return child;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cli_bench FILE\n");
        return 2;
    }
    const std::string file = argv[1];
    const Child child = runAppend(file);
    std::fputs(child.output.c_str(), stdout);
    // "appended ADDED of ROWS rows": ROWS counts the refused rows too.
    long long added = 0, rows = 0;
    if (child.status != 0 || std::sscanf(child.output.c_str(), "appended %lld of %lld rows", &added, &rows) != 2) {
        std::fprintf(stderr, "cli_bench: vellamond-cli append failed (exit status %d)\n", child.status);
        return 1;
    }
    const double peak = bench::kibToMiB(child.peakKib);
    std::printf("%s: vellamond-cli appended %lld rows in %.2f s: %.0f rows/s, peak resident memory %.1f MiB\n",
                file.c_str(), added, child.seconds, rows / child.seconds, peak);
    bench::printResult("cli", bench::formatOf(file), rows, child.seconds, peak);
    return 0;
}
