#include "cli/passwords.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "cli/commands.h"
#include "jet/core/error.h"
#include "jet/database.h"

namespace cli {

namespace {

// Opens the file without a password only to learn whether it needs one.
// Any other failure is left for the command's own open to report.
bool needsPassword(const std::string& databaseFile) {
    try {
        jet::Database probe(databaseFile, "");
        return false;
    } catch (const jet::Error& e) {
        return e.code() == jet::ErrorCode::WrongPassword;
    } catch (const std::exception&) {
        return false;
    }
}

void dropLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

// The terminal's settings while echo is off, put back however the prompt
// ends: by its answer, or by an interrupt that would otherwise leave the
// user typing blind.
termios savedTerminal;

void restoreTerminalAndStop(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) return;
        active_ = true;
        previousInterrupt_ = std::signal(SIGINT, restoreTerminalAndStop);
        previousTerminate_ = std::signal(SIGTERM, restoreTerminalAndStop);
    }
    ~EchoOff() {
        if (!active_) return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        std::signal(SIGINT, previousInterrupt_);
        std::signal(SIGTERM, previousTerminate_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool active_ = false;
    void (*previousInterrupt_)(int) = SIG_DFL;
    void (*previousTerminate_)(int) = SIG_DFL;
};

// Echo goes off before the prompt shows, so that nothing typed after it
// appears.
std::optional<std::string> askOnTerminal(const std::string& databaseFile) {
    std::string line;
    bool answered = false;
    {
        EchoOff quiet;
        std::cerr << "Password for " << databaseFile << ": " << std::flush;
        answered = static_cast<bool>(std::getline(std::cin, line));
    }
    // The user's Enter was not echoed either.
    std::cerr << "\n";
    if (!answered) return std::nullopt;
    dropLineEnd(line);
    return line;
}

}  // namespace

std::string readPasswordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw NothingDone("cannot read the password file \"" + path + "\": " + std::strerror(errno));
    std::string line;
    std::getline(in, line);
    if (in.bad()) throw NothingDone("cannot read the password file \"" + path + "\"");
    dropLineEnd(line);
    return line;
}

std::string resolvePassword(const std::string& databaseFile, const PasswordGiven& given, const PasswordPrompt& prompt) {
    if (given.text) return *given.text;
    if (given.file) return readPasswordFile(*given.file);
    if (!prompt || !needsPassword(databaseFile)) return {};
    return prompt(databaseFile).value_or(std::string());
}

PasswordPrompt terminalPrompt() {
    if (!::isatty(STDIN_FILENO)) return nullptr;
    return askOnTerminal;
}

}  // namespace cli
