// Helpers shared by the index tests: the entries an index should hold
// according to its table's rows, a structural check of a whole index tree,
// and the list of sample databases.
#pragma once

#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/index/index_page.h"

namespace indextest {

// A sample database and the password that opens it.
struct SampleFile {
    std::string relative;  // below the fixtures folder
    std::string password;
};

// Every sample database the engine opens, the encrypted ones included.
std::vector<SampleFile> sampleFiles();

// The entries the index should hold: one per row that belongs in it, the
// key encoded from the row's values, in index order.
std::vector<jet::IndexEntry> expectedEntries(jet::Pager& pager, const jet::Table& table, const jet::RealIndex& index);

// Everything wrong with the tree under `rootPage`: pages that do not decode,
// entries out of order, node entries that do not match the last entry of
// their child, tail pointers, and previous/next links that do not chain the
// pages of a level in order. Empty when the tree is sound.
std::vector<std::string> structureProblems(jet::Pager& pager, std::uint32_t rootPage, std::uint32_t tdefPage);

// Every page of the tree under `rootPage`.
std::vector<std::uint32_t> treePages(jet::Pager& pager, std::uint32_t rootPage);

// Appends rows the way a writer would, for end-to-end checks, in one write
// group: rows go on new data pages owned by the table, every index of the
// table gets its entries, and the definition's counters are written back.
// The values must be in their columns' own representation; long values are
// not supported.
void appendRows(jet::Pager& pager, jet::TableDef& table, const std::vector<std::vector<jet::Value>>& rows);

// Standard output of a shell command, and whether it exited cleanly.
struct ToolRun {
    std::string output;
    bool ok = false;
};
ToolRun runTool(const std::string& command);
bool haveTool(const std::string& name);

std::string hex(const jet::Bytes& b);
std::string describe(const jet::IndexEntry& e);

}  // namespace indextest
