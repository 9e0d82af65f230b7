/*
 * Finds the sample databases folder and gives a test a private temporary folder into which
 * fixtures are copied writable, so edits land on copies, not on the samples.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

namespace fs = std::filesystem;

namespace testsupport {

fs::path fixturesDir() {
    // The environment variable wins only when it names an existing folder; otherwise the built-in
    // path is tried.
    if (const char* env = std::getenv("VELLAMOND_FIXTURES")) {
        if (fs::is_directory(env)) return fs::path(env);
    }
    fs::path p(VELLAMOND_FIXTURES_DIR);
    if (fs::is_directory(p)) return p;
    return {};
}

std::string fixture(const std::string& relative) {
    fs::path dir = fixturesDir();
    // Returns an empty string, not a path, when there is no fixtures folder.
    if (dir.empty()) return {};
    return (dir / relative).string();
}

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p =
            fs::temp_directory_path() / ("vellamond-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        // create_directory returns false for a name that already exists, so a clash just draws a
        // new random number; after 100 clashes the constructor throws.
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(path_, ec);
}

std::string TempDir::copy(const std::string& source, const std::string& name) const {
    // An empty name keeps the source's file name.
    fs::path target = path_ / (name.empty() ? fs::path(source).filename() : fs::path(name));
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    return target.string();
}

}  // namespace testsupport
