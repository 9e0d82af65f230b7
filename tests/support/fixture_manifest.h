// What the fixtures hold, as manifest.json lists it, and the extra databases
// that MANIFEST.md alone describes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

struct TableFacts {
    std::string name;
    std::optional<std::size_t> rows;
    std::vector<std::string> columns;  // as mdbtools lists them: by column number
    std::vector<std::string> types;    // mdbtools' names for the column types
    bool calculated = false;           // some column's values come from an expression
};

struct FileFacts {
    std::string path;  // relative to the fixtures folder
    std::string password;
    bool mdbtoolsReadable = false;
    std::vector<TableFacts> tables;
};

// Names the file in test names and failure messages.
void PrintTo(const FileFacts& f, std::ostream* os);

// The file's path as a test name: every character but letters and digits
// becomes '_'.
std::string testNameOf(const FileFacts& f);

// Every database of the fixtures folder `dir`. Throws std::runtime_error
// when manifest.json cannot be read.
std::vector<FileFacts> readFixtureFiles(const std::filesystem::path& dir);

// Every database of the fixtures folder, or none where there is no such
// folder: the parameters of the tests that walk every fixture.
std::vector<FileFacts> fixtureFilesIfAny();

}  // namespace testsupport
