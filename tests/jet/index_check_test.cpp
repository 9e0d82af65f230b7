// The check of a whole file reports a damaged index in the same words
// whether the index is in order or not: its leaves are walked as a stream
// and matched against the sorted entries of the rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/create/database_creator.h"
#include "jet/create/table_creator.h"
#include "jet/database.h"
#include "jet/index/index_page.h"
#include "jet/table/table_writer.h"
#include "support/file_edits.h"
#include "support/fixtures.h"

namespace {

// The dropped-entry case below expects "holds 2999 entries for 3000 rows", so changing this count
// changes the expected messages.
constexpr int kRows = 3000;  // enough for a node page over many leaves

// A new database with a table T whose index ByName spans many leaf pages.
std::string makeTable(const testsupport::TempDir& dir) {
    // Builds a fresh file whose table T has a Long column N and a 40-character text column Name
    // indexed as ByName, then fills it row by row.
    const std::string path = (dir.path() / "made.accdb").string();
    jet::createDatabase(path, {});
    jet::Database database(path, "", jet::Pager::Mode::ReadWrite);
    jet::ColumnDesign number, name;
    number.name = "N";
    number.type = jet::DataType::Long;
    name.name = "Name";
    name.length = 40;
    jet::createTable(database, {"T", {number, name}, {{"ByName", {{"Name"}}}}, {}});
    auto table = database.openTable("T");
    for (int i = 0; i < kRows; ++i) {
        char text[32];
        // Zero-padding to five digits keeps text order equal to numeric order, so "name 00000" is
        // the smallest key and the first leaf begins with the first rows.
        std::snprintf(text, sizeof text, "name %05d", i);
        database.writer(*table).insert({jet::Value(std::int32_t{i}), jet::Value(std::string(text))});
    }
    return path;
}

struct Tree {
    std::uint32_t root = 0;
    std::uint32_t firstLeaf = 0;
};

Tree treeOf(const std::string& path) {
    jet::Database database(path, "");
    const jet::TableDef def = database.openTable("T")->def();
    // The first real index is taken as ByName; its root must be a node page, so the child of its
    // first entry is the leftmost leaf.
    Tree tree{def.realIndexes.at(0).rootPage, 0};
    jet::IndexPage root = jet::decodeIndexPage(database.format(), *database.pager().read(tree.root));
    EXPECT_FALSE(root.leaf);
    tree.firstLeaf = root.entries.at(0).child;
    return tree;
}

// Rewrites one index page in the raw file bytes: decode it, let the caller edit the decoded form,
// re-encode it and write the whole file back, so the checker reads the damage from disk.
void editPage(const std::string& path, std::uint32_t page, const std::function<void(jet::IndexPage&)>& edit) {
    const jet::Format* format = nullptr;
    {
        jet::Database database(path, "");
        format = &database.format();
    }
    jet::Bytes file = testsupport::readFile(path);
    // Pages sit back to back, so with 4096-byte pages page 3 starts at byte 12288.
    const std::size_t at = page * format->pageSize;
    const jet::ByteSpan stored = jet::ByteSpan(file).subspan(at, format->pageSize);
    jet::IndexPage decoded = jet::decodeIndexPage(*format, stored);
    edit(decoded);
    const jet::Bytes encoded = jet::encodeIndexPage(*format, decoded);
    std::copy(encoded.begin(), encoded.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    testsupport::writeFile(path, file);
}

std::vector<std::string> problems(const std::string& path) {
    jet::Database database(path, "");
    return jet::checkDatabase(database).problems;
}

TEST(CheckIndexes, ReportsEntriesOutOfOrderMissingUnmatchedAndATreeThatLoops) {
    testsupport::TempDir dir;
    const std::string made = makeTable(dir);
    // The undamaged file must check clean, so each later message comes only from its own edit.
    ASSERT_TRUE(problems(made).empty());
    const Tree tree = treeOf(made);
    const std::string index = "table \"T\": index \"ByName\" ";
    const auto damaged = [&](const std::string& name, std::uint32_t page,
                             const std::function<void(jet::IndexPage&)>& edit) {
        const std::string copy = dir.copy(made, name + ".accdb");
        editPage(copy, page, edit);
        return problems(copy);
    };
    using Problems = std::vector<std::string>;

    EXPECT_EQ(damaged("swapped", tree.firstLeaf, [](jet::IndexPage& p) { std::swap(p.entries[0], p.entries[1]); }),
              (Problems{index + "is out of order at entry 1"}));
    EXPECT_EQ(damaged("dropped", tree.firstLeaf, [](jet::IndexPage& p) { p.entries.erase(p.entries.begin()); }),
              (Problems{index + "holds 2999 entries for 3000 rows", index + "lacks the entries of 1 rows"}));
    // Pointing the last entry of the first leaf at row 250 keeps the entry count at 3000, so only
    // the missing and unmatched messages appear, with no count mismatch.
    EXPECT_EQ(damaged("moved", tree.firstLeaf, [](jet::IndexPage& p) { p.entries.back().row.row = 250; }),
              (Problems{index + "lacks the entries of 1 rows", index + "holds 1 entries that match no row"}));
    // Aiming the root's second child at the first leaf makes the walk reach that leaf twice; the
    // check then reports only the loop, not entry mismatches.
    EXPECT_EQ(damaged("looped", tree.root, [&](jet::IndexPage& p) { p.entries[1].child = tree.firstLeaf; }),
              (Problems{"table \"T\": the pages of an index form a loop"}));
}

}  // namespace
