/*
 * Runs external programs for the tests. run spawns one with posix_spawnp, its standard input on
 * /dev/null, collects standard output and error through two pipes, waits for it and returns both
 * texts with the exit status. cli and cliWithPassword put the built command-line tool's path
 * first, and onPath searches PATH for a runnable file.
 */
#include "support/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

// Both streams are read together so that neither pipe can fill up and stall
// the program.
Output run(const std::vector<std::string>& args) {
    Output r;
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps these pipe ends out of other programs the process starts; the dup2 copies in
    // the child do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        throw std::runtime_error("cannot make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // Nothing to read: a program that would ask on a terminal must not wait
    // on the one the tests were started from.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0]; the child gets this process's environment.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write ends, or reading would never see end of file after the child
    // exits.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        // Nothing started, so only err is filled in and there is no child to wait for.
        r.err = "cannot start " + args[0] + ": " + std::strerror(rc);
        return r;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int openStreams = 2;
    char buf[1 << 16];
    while (openStreams > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // revents is also set on hang-up, where read returns 0 and the stream is closed; an
            // EINTR read is tried again on the next poll.
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openStreams;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A program ended by a signal reports 128 plus the signal number, as shells do: SIGKILL gives
    // 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

Output cli(std::vector<std::string> args) {
    args.insert(args.begin(), VELLAMOND_CLI_PATH);
    return run(args);
}

Output cliWithPassword(std::vector<std::string> args, const std::string& option, const std::string& password) {
    // An empty password adds neither the option nor a value.
    if (!password.empty()) args.insert(args.end(), {option, password});
    return cli(std::move(args));
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace testsupport
