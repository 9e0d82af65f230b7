// A database password kept off the command line: read from a file, or
// asked for on the terminal without echo, and asked only when needed.
#include "cli/passwords.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/fixtures.h"
#include "support/programs.h"

namespace {

// The fixture that needs a password; each test resolves or opens this file.
std::string protectedFile() { return testsupport::fixture("extra/V2003_with-password.mdb"); }

// Reads what the terminal shows until `until` appears or the program ends.
std::string readTerminal(int terminal, const std::string& until) {
    std::string shown;
    char buf[4096];
    // An empty `until` never matches, so reading goes on until the program ends or the terminal
    // stays silent.
    while (until.empty() || shown.find(until) == std::string::npos) {
        pollfd p{terminal, POLLIN, 0};
        // Waits up to 20 seconds for output. A timeout or a poll error ends the read with whatever
        // was shown so far, so a missing prompt fails an expectation instead of hanging the test.
        if (::poll(&p, 1, 20000) <= 0) break;
        const ssize_t n = ::read(terminal, buf, sizeof buf);
        // End of output or a read error ends the loop, as happens once the program has exited.
        if (n <= 0) break;
        shown.append(buf, static_cast<std::size_t>(n));
    }
    return shown;
}

}  // namespace

TEST(Passwords, ComeFromTheOptionOrTheFileAndAreAskedForOnlyWhenNeeded) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    const std::string passwordFile = (dir.path() / "pw").string();
    // The first line ends in "\r\n" and a second line follows. The expectation below takes only
    // "password", so only the first line counts and its carriage return is dropped.
    std::ofstream(passwordFile) << "password\r\nnot this line\n";
    int asked = 0;
    // The prompt counts its calls and always answers "typed", so `asked` shows whether
    // resolvePassword asked at all.
    cli::PasswordPrompt prompt = [&](const std::string&) -> std::optional<std::string> {
        ++asked;
        return "typed";
    };

    EXPECT_EQ(cli::resolvePassword(protectedFile(), {.text = "given", .file = std::nullopt}, prompt), "given");
    EXPECT_EQ(cli::resolvePassword(protectedFile(), {.text = std::nullopt, .file = passwordFile}, prompt), "password");
    // A database without a password resolves to an empty password without asking; after these
    // three calls `asked` must still be 0.
    EXPECT_EQ(cli::resolvePassword(testsupport::fixture("jet/V2003/testV2003.mdb"), {}, prompt), "");
    EXPECT_EQ(asked, 0);
    // Only a protected file with neither an option nor a file falls back to the prompt.
    EXPECT_EQ(cli::resolvePassword(protectedFile(), {}, prompt), "typed");
    EXPECT_EQ(asked, 1);
    // With no prompt function, the result is an empty password rather than an exception.
    EXPECT_EQ(cli::resolvePassword(protectedFile(), {}, nullptr), "");

    try {
        cli::resolvePassword(protectedFile(), {.text = std::nullopt, .file = (dir.path() / "missing").string()},
                             prompt);
        ADD_FAILURE() << "a missing password file was read";
    } catch (const std::runtime_error& e) {
        // The error for an unreadable password file must name its path.
        EXPECT_NE(std::string(e.what()).find("/missing"), std::string::npos) << e.what();
    }
}

TEST(Passwords, OptionsOfTheCommandLine) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    const std::string passwordFile = (dir.path() / "pw").string();
    std::ofstream(passwordFile) << "password\n";
    testsupport::Output fromFile =
        testsupport::run({VELLAMOND_CLI_PATH, "dump", protectedFile(), "Table1", "--password-file", passwordFile});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_FALSE(fromFile.out.empty());

    testsupport::Output both = testsupport::run(
        {VELLAMOND_CLI_PATH, "tables", protectedFile(), "--password", "password", "--password-file", passwordFile});
    // Status 2 with a message containing "not both" when both options are given.
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("not both"), std::string::npos) << both.err;

    // Without a terminal nothing is asked: the missing password is reported.
    testsupport::Output none = testsupport::run({VELLAMOND_CLI_PATH, "tables", protectedFile()});
    EXPECT_EQ(none.status, 2);
    // No prompt text may reach stderr when no terminal is attached.
    EXPECT_EQ(none.err.find("Password for"), std::string::npos) << none.err;
}

TEST(Passwords, AreAskedForOnATerminalWithoutEcho) {
    REQUIRE_FIXTURES();
    int terminal = -1;
    const std::string file = protectedFile();
    // forkpty gives the child a pseudo-terminal, so the program sees a terminal and asks for the
    // password.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    // The child runs the program; exit status 127 means exec itself failed.
    if (pid == 0) {
        ::execl(VELLAMOND_CLI_PATH, VELLAMOND_CLI_PATH, "tables", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string prompt = readTerminal(terminal, "Password for " + file + ": ");
    EXPECT_NE(prompt.find("Password for"), std::string::npos) << prompt;
    // Echo is off by the time the prompt shows.
    ASSERT_EQ(::write(terminal, "password\n", 9), 9);
    // The rest of the output is read until the program ends; it holds the table list printed after
    // the password was accepted.
    const std::string rest = readTerminal(terminal, "");
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << rest;
    EXPECT_NE(rest.find("Table1"), std::string::npos) << rest;
    // The typed text would show up in `rest` if the terminal had echoed it.
    EXPECT_EQ(rest.find("password"), std::string::npos) << "the password was echoed: " << rest;
}
