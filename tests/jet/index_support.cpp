/*
 * Supplies what the index tests check against: the sample databases to open, the entries an index
 * should hold according to its table's rows, the pages of a tree, rows appended through the
 * engine's own writers, and a structural audit of a tree. structureProblems drives a Checker that
 * walks the tree depth-first from the root. The walk records each decoded page in a map and groups
 * leaves by depth, and the later checks read from that map, so the full visit must finish before
 * checkLeafChain runs. runTool, haveTool, hex and describe turn shell output and entries into text
 * for assertions.
 */
#include "index_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "jet/index/index_key.h"
#include "jet/index/index_reader.h"
#include "jet/index/index_tree.h"
#include "jet/storage/data_page.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/pager.h"
#include "jet/storage/usage_map.h"
#include "jet/table/row_encoder.h"
#include "support/fixtures.h"

namespace indextest {

namespace fs = std::filesystem;

std::vector<SampleFile> sampleFiles() {
    std::vector<SampleFile> out;
    fs::path dir = testsupport::fixturesDir();
    // With no fixtures folder the list is empty, and the encrypted files are left out as well.
    if (dir.empty()) return out;
    // The walk covers only the jet folder. The encrypted files sit under crypt, so they are
    // appended by hand below together with their passwords.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "jet")) {
        std::string ext = entry.path().extension().string();
        if (ext == ".mdb" || ext == ".accdb") out.push_back({fs::relative(entry.path(), dir).string(), ""});
    }
    // Directory iteration order is unspecified, so sorting by relative path gives every run the
    // same order.
    std::sort(out.begin(), out.end(), [](const SampleFile& a, const SampleFile& b) { return a.relative < b.relative; });
    const SampleFile encrypted[] = {
        {"crypt/db-enc.mdb", ""},
        {"crypt/db97-enc.mdb", ""},
        {"crypt/db2007-oldenc.accdb", "Test123"},
        {"crypt/db2007-enc.accdb", "Test123"},
        {"crypt/db-nonstandard.accdb", "password"},
        {"crypt/db2013-enc.accdb", "1234"},
    };
    // These are appended after the sort, so they stay at the end in the order they are listed.
    out.insert(out.end(), std::begin(encrypted), std::end(encrypted));
    return out;
}

std::vector<jet::IndexEntry> expectedEntries(jet::Pager& pager, const jet::Table& table, const jet::RealIndex& index) {
    std::vector<jet::IndexEntry> out;
    for (jet::RowId id : table.rowIds()) {
        std::vector<jet::Value> row = table.readRow(id);
        // Rows that rowHasEntry rejects get no entry, so the result can be shorter than the table.
        if (!jet::rowHasEntry(table.def(), index, row)) continue;
        out.push_back(jet::IndexEntry{jet::encodeKey(pager.format(), table.def(), index, row), id, 0});
    }
    // Sorting puts the entries in index order, so they can be compared element by element with
    // what the reader returns from the leaves.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::uint32_t> treePages(jet::Pager& pager, std::uint32_t rootPage) {
    std::vector<std::uint32_t> out;
    // A root that is not an index page gives an empty list.
    if (!jet::hasIndexPages(pager, rootPage)) return out;
    // This is a depth-first walk with an explicit stack. The order of visits does not matter
    // because the result is sorted at the end.
    std::vector<std::uint32_t> pending = {rootPage};
    while (!pending.empty()) {
        std::uint32_t n = pending.back();
        pending.pop_back();
        out.push_back(n);
        jet::IndexPage p = jet::decodeIndexPage(pager.format(), *pager.read(n));
        if (p.leaf) continue;
        // A node's children are the child pages of its entries plus the tail page. A tail of 0
        // means there is none.
        for (const jet::IndexEntry& e : p.entries) pending.push_back(e.child);
        if (p.tailPage != 0) pending.push_back(p.tailPage);
    }
    // The list is sorted so that callers can use binary search against another sorted page list.
    std::sort(out.begin(), out.end());
    return out;
}

void appendRows(jet::Pager& pager, jet::TableDef& table, const std::vector<std::vector<jet::Value>>& rows) {
    const jet::Format& f = pager.format();
    jet::PageAllocator allocator(pager);
    // Encoding calls this only when a value must be stored out of line; throwing stops the append
    // before that row is written.
    auto noLongValues = [](const jet::ColumnDef&, const jet::Bytes&, std::size_t) -> jet::Bytes {
        throw std::logic_error("the test rows hold no long values");
    };
    // Everything below happens in a single write group, and the commit at the end makes it
    // visible.
    pager.begin();
    // trees[i] works on realIndexes[i], so the two vectors must stay in step.
    std::vector<std::unique_ptr<jet::IndexTree>> trees;
    for (jet::RealIndex& index : table.realIndexes)
        trees.push_back(std::make_unique<jet::IndexTree>(pager, allocator, table, index));
    std::uint32_t pageNumber = 0;
    jet::Bytes page;
    for (const std::vector<jet::Value>& row : rows) {
        jet::Bytes encoded = jet::encodeRow(f, table, row, noLongValues);
        // A pageNumber of 0 means no page has been opened yet, so the first row always allocates
        // one. After that, a new page is taken only when the encoded row does not fit on the
        // current one.
        if (pageNumber == 0 || !jet::rowFits(f, page, encoded.size())) {
            pageNumber = allocator.allocate();
            page = jet::newDataPage(f, table.page);
            // Every new data page is added to the table's owned-pages usage map, so readers find
            // its rows.
            jet::UsageMapEditor(pager, allocator, table.ownedPagesPointer).add(pageNumber);
        }
        // appendRowToPage returns the row's slot on the page, and together with the page number it
        // identifies the row in every index.
        jet::RowId id{pageNumber, jet::appendRowToPage(f, page, encoded)};
        // The page is written after each row, so the pager holds every row even when the next row
        // moves on to a fresh page.
        pager.write(pageNumber, page);
        ++table.rowCount;
        for (std::size_t i = 0; i < table.realIndexes.size(); ++i) {
            const jet::RealIndex& index = table.realIndexes[i];
            // The key is encoded exactly as expectedEntries encodes it, so a read-back comparison
            // matches byte for byte.
            if (jet::rowHasEntry(table, index, row)) trees[i]->insert(jet::encodeKey(f, table, index, row), id);
        }
    }
    // Inserts can move an index root or raise its counters, and rowCount has grown, so the
    // definition is written back before the commit.
    jet::writeTableDef(pager, table);
    pager.commit();
}

ToolRun runTool(const std::string& command) {
    ToolRun run;
    // popen in "r" mode captures only standard output. Standard error passes through unless the
    // command redirects it.
    FILE* pipe = ::popen(command.c_str(), "r");
    // If the process cannot be started, the result has empty output and ok stays false.
    if (!pipe) return run;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
    // pclose returns the wait status, which is zero only when the command exited with status 0.
    run.ok = ::pclose(pipe) == 0;
    return run;
}

// command -v exits with 0 only when the name resolves. Its output is thrown away.
bool haveTool(const std::string& name) { return runTool("command -v " + name + " >/dev/null 2>&1").ok; }

std::string hex(const jet::Bytes& b) {
    std::string s;
    // The buffer holds two hex digits plus the terminator. For example, bytes {0x0A, 0xFF} give
    // "0aff".
    char buf[4];
    for (std::uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

std::string describe(const jet::IndexEntry& e) {
    // For example, key {0x7F} on row 3 of page 12 reads "7f @12:3".
    return hex(e.key) + " @" + std::to_string(e.row.page) + ":" + std::to_string(e.row.row);
}

namespace {

// Audits a tree in a single recursive pass and collects readable problem strings instead of
// stopping at the first one.
struct Checker {
    jet::Pager& pager;
    std::uint32_t tdefPage;
    std::vector<std::string> problems;
    // Catches a page reached from two parents, or a cycle, before it is decoded again.
    std::set<std::uint32_t> seen;
    // Keyed by depth, so more than one key means the leaves are not all at the same level.
    std::map<int, std::vector<std::uint32_t>> leavesByDepth;
    // Decoded pages are kept so that checkAfter and the link checks can look at a child without
    // reading it again.
    std::map<std::uint32_t, jet::IndexPage> pages;

    void problem(std::uint32_t page, const std::string& what) {
        problems.push_back("page " + std::to_string(page) + ": " + what);
    }

    // Visits a subtree and returns its last entry, if it has one.
    std::optional<jet::IndexEntry> visit(std::uint32_t number, int depth, bool root) {
        // insert reports false when the page number was already present.
        if (!seen.insert(number).second) {
            problem(number, "reached twice");
            return std::nullopt;
        }
        jet::IndexPage p;
        try {
            p = jet::decodeIndexPage(pager.format(), *pager.read(number));
        } catch (const jet::Error& e) {
            problem(number, e.what());
            return std::nullopt;
        }
        // The page is stored before its children are visited, so the parent's own entry is
        // available while its children are checked.
        pages[number] = p;
        if (p.tdefPage != tdefPage) problem(number, "names table definition " + std::to_string(p.tdefPage));
        // The test is strict, so two identical neighbouring entries are reported as well.
        for (std::size_t i = 1; i < p.entries.size(); ++i)
            if (!(p.entries[i - 1] < p.entries[i])) problem(number, "entries out of order at " + std::to_string(i));
        // Only the root may be empty, which is the case for an index with no entries yet.
        if (!root && p.entries.empty() && p.tailPage == 0) problem(number, "is empty");
        if (p.leaf) {
            if (p.tailPage != 0) problem(number, "is a leaf with a tail pointer");
            leavesByDepth[depth].push_back(number);
            if (p.entries.empty()) return std::nullopt;
            return p.entries.back();
        }
        if (p.tailPage == 0 && p.entries.size() > 1) problem(number, "has several children but no tail");
        if (p.tailPage != 0 && p.entries.empty()) problem(number, "has a tail as its only child");
        std::vector<std::uint32_t> children;
        std::optional<jet::IndexEntry> last;
        for (const jet::IndexEntry& e : p.entries) {
            // The child is visited first, so its page is in the map by the time checkAfter looks
            // up its first entry.
            std::optional<jet::IndexEntry> childLast = visit(e.child, depth + 1, false);
            children.push_back(e.child);
            // A node entry must equal the last entry of the subtree below it. A child with no last
            // entry fails this test too.
            if (!childLast || !(*childLast == e))
                problem(number, "entry for child " + std::to_string(e.child) + " is not the child's last entry");
            // This compares the last entry of the previous child with the first entry of this
            // child.
            checkAfter(number, last, e.child);
            last = childLast;
        }
        if (p.tailPage != 0) {
            children.push_back(p.tailPage);
            checkAfter(number, last, p.tailPage);
            // The tail is visited last, so its last entry becomes the last entry of the whole
            // subtree.
            last = visit(p.tailPage, depth + 1, false);
        }
        checkSiblingLinks(number, children);
        return last;
    }

    // The first entry of a child must come after the previous child's last.
    void checkAfter(std::uint32_t number, const std::optional<jet::IndexEntry>& previousLast, std::uint32_t child) {
        auto it = pages.find(child);
        // Nothing is compared for the first child, for a child that did not decode, or for an
        // empty child.
        if (!previousLast || it == pages.end() || it->second.entries.empty()) return;
        if (!(*previousLast < it->second.entries.front()))
            problem(number, "child " + std::to_string(child) + " starts before its left neighbour ends");
    }

    // Node pages are chained only among the children of one parent.
    void checkSiblingLinks(std::uint32_t parent, const std::vector<std::uint32_t>& children) {
        // Only node-level children are checked here, judged by whether the first child is a leaf.
        // Leaves are chained across the whole level, and checkLeafChain handles them.
        if (children.empty() || pages.count(children.front()) == 0 || pages[children.front()].leaf) return;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const jet::IndexPage& c = pages[children[i]];
            std::uint32_t prev = i == 0 ? 0 : children[i - 1];
            // The ends get 0. For example, children {5, 9, 12} expect 0/9 on page 5, 5/12 on page
            // 9 and 9/0 on page 12.
            std::uint32_t next = i + 1 == children.size() ? 0 : children[i + 1];
            if (c.prevPage != prev || c.nextPage != next)
                problem(children[i], "node links " + std::to_string(c.prevPage) + "/" + std::to_string(c.nextPage) +
                                         " under parent " + std::to_string(parent) + " should be " +
                                         std::to_string(prev) + "/" + std::to_string(next));
        }
    }

    void checkLeafChain() {
        if (leavesByDepth.size() > 1) problems.push_back("leaves at different depths");
        // Leaves were collected left to right during the visit, so this list is the order in which
        // the chain must link them.
        for (const auto& [depth, leaves] : leavesByDepth) {
            for (std::size_t i = 0; i < leaves.size(); ++i) {
                const jet::IndexPage& p = pages[leaves[i]];
                std::uint32_t prev = i == 0 ? 0 : leaves[i - 1];
                std::uint32_t next = i + 1 == leaves.size() ? 0 : leaves[i + 1];
                if (p.prevPage != prev || p.nextPage != next)
                    problem(leaves[i], "leaf links " + std::to_string(p.prevPage) + "/" + std::to_string(p.nextPage) +
                                           " should be " + std::to_string(prev) + "/" + std::to_string(next));
            }
        }
    }
};

}  // namespace

std::vector<std::string> structureProblems(jet::Pager& pager, std::uint32_t rootPage, std::uint32_t tdefPage) {
    Checker c{pager, tdefPage, {}, {}, {}, {}};
    // A tree with no index pages has nothing to check.
    if (!jet::hasIndexPages(pager, rootPage)) return {};
    // The root flag is the only thing that lets an empty page pass the emptiness check.
    c.visit(rootPage, 0, true);
    c.checkLeafChain();
    return c.problems;
}

}  // namespace indextest
