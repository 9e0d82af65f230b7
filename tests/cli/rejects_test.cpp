// The rows an append refuses, kept in a file of JSON lines to be mended:
// one line per refused row with the source row's values, no file when no
// row is refused, and an earlier file replaced only when asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/append_support.h"
#include "support/fixtures.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;
using testsupport::cli;
using testsupport::Output;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Rejects, EachRefusedRowIsKeptWithItsSourceValues) {
    testsupport::TempDir dir;
    const std::string file = dir.copy(VELLAMOND_SAMPLE_DATABASE);
    const fs::path rejects = dir.path() / "rejects.jsonl";
    const std::vector<std::string> job = {"append", file, "New Customers", file, "Customers", "--rejects", rejects};

    Output first = cli(job);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_FALSE(fs::exists(rejects)) << "a file was made with no row refused";

    // The second run repeats every key.
    Output second = cli(job);
    EXPECT_EQ(second.status, 1);
    const std::vector<std::string> kept = linesOf(contentOf(rejects));
    const std::vector<std::string> printed = linesOf(second.err);
    const std::vector<std::string> source = linesOf(cli({"dump", file, "New Customers"}).out);
    ASSERT_EQ(kept.size(), 40u);
    ASSERT_EQ(source.size(), 40u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::string row = std::to_string(i + 1);
        const std::string reason = printed[i].substr(printed[i].find("refused: ") + 9);
        EXPECT_EQ(kept[i], "{\"row\":" + row + ",\"field\":\"ID\",\"reason\":\"" +
                               std::regex_replace(reason, std::regex("\""), "\\\"") + "\",\"values\":" + source[i] +
                               "}");
    }

    const std::string digest = testsupport::fileDigest(file);
    Output refused = cli(job);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(testsupport::fileDigest(file), digest);
    EXPECT_EQ(linesOf(contentOf(rejects)).size(), 40u);

    // A forced run that refuses nothing leaves no earlier rows to import.
    std::vector<std::string> forced = job;
    forced.insert(forced.end(), {"--new-ids", "--force"});
    Output replaced = cli(forced);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_FALSE(fs::exists(rejects));
}
