// Listing the user tables of a database file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace db {

class Connection;

// Shows a message to the user (a box with an OK button).
using MessageSink = std::function<void(const std::string& text)>;

// True when the path names an existing file or folder.
bool FileExists(const std::string& path);

// What every front end says when the file it was given is not there.
std::string missingFileMessage(const std::string& path);

// The names of the user tables of the connection's file, in the order the
// tables schema lists them. Throws db::Error.
std::vector<std::string> tableNames(Connection& connection);

// The names of the user tables of `file`, in the order the tables schema
// lists them, opening the file with `password`. A missing file gives no
// list and no message; a file that cannot be listed gives no list after
// `show` has been told "<description> (Error Number = <number>)".
std::optional<std::vector<std::string>> ListTables(const std::string& file, const std::string& password,
                                                   const MessageSink& show);

}  // namespace db
