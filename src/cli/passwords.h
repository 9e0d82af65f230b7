// Where a database file's password comes from. A password given as
// `--password PW` stands in the process's arguments, which every user of
// the machine can read; `--password-file PATH` keeps it in a file the user
// protects, and a file that needs a password none was given for asks for
// it on the terminal, without echo.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace cli {

// What the command line said about one file's password.
struct PasswordGiven {
    std::optional<std::string> text;  // --password PW
    std::optional<std::string> file;  // --password-file PATH
};

// Asks the user for the password of `databaseFile`; nullopt when the
// answer ends before a line does.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& databaseFile)>;

// The password to open `databaseFile` with: the one given, or the first
// line of the password file, or, when neither was given and the file turns
// out to need one, what `prompt` answers (no prompt: none, and the open
// reports the missing password as it always has).
std::string resolvePassword(const std::string& databaseFile, const PasswordGiven& given, const PasswordPrompt& prompt);

// The first line of `path`, without its line end. Throws NothingDone
// when the file cannot be read.
std::string readPasswordFile(const std::string& path);

// Asks on the terminal when standard input is one; null otherwise, so that
// a script is never left waiting.
PasswordPrompt terminalPrompt();

}  // namespace cli
