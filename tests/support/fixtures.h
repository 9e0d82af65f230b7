// Locating the sample databases and making writable copies of them.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The fixtures folder, or an empty path when it is absent.
std::filesystem::path fixturesDir();

// Full path of a fixture given relative to the fixtures folder. Skips the
// running test with a plain message when the fixtures are absent.
std::string fixture(const std::string& relative);

// A fresh temporary folder removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Copies a file into the folder, writable, and returns the copy's path.
    std::string copy(const std::string& source, const std::string& name = {}) const;

private:
    std::filesystem::path path_;
};

}  // namespace testsupport

// Skips the current test when the fixtures folder is missing; the
// fixtures_present test then fails the run, unless it opted out.
#define REQUIRE_FIXTURES()                                                                    \
    do {                                                                                      \
        if (testsupport::fixturesDir().empty())                                               \
            GTEST_SKIP() << "sample databases not found; test not run";                      \
    } while (0)
