/*
 * Reads an index tree in two ways. findRows goes down one path with firstLeafFor, then follows the
 * leaves' next pointers, collecting the rows of equal keys until a greater key appears. IndexWalk
 * visits the whole tree depth first, keeping a stack of decoded pages with a cursor for each. It
 * marks the pages it has entered so that a loop throws instead of running forever. Both call
 * hasIndexPages first, so a missing or foreign root yields nothing.
 */
#include "jet/index/index_reader.h"

#include <algorithm>
#include <compare>
#include <set>

#include "jet/storage/pager.h"

namespace jet {

namespace {

// Deeper than any index Access can build; past it the tree loops.
constexpr int kMaxDepth = 32;

// A key that starts the other sorts first: {1} comes before {1, 0}.
std::strong_ordering compareKeys(ByteSpan a, ByteSpan b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

// The leaf where entries with `key` begin: in each node, the first child
// whose last entry does not come before the key, else the tail child.
std::uint32_t firstLeafFor(Pager& pager, std::uint32_t pageNumber, ByteSpan key, IndexPage& leaf) {
    // At most kMaxDepth + 1 pages are read before a loop is assumed.
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        leaf = decodeIndexPage(pager.format(), *pager.read(pageNumber));
        if (leaf.leaf) return pageNumber;
        std::uint32_t next = leaf.tailPage;
        for (const IndexEntry& e : leaf.entries)
            if (compareKeys(e.key, key) >= 0) {
                next = e.child;
                break;
            }
        // A node with no fitting entry and no tail gives 0, and findRows then returns no rows.
        if (next == 0) return 0;
        pageNumber = next;
    }
    throw Error(ErrorCode::Corrupt, "the pages of an index form a loop");
}

}  // namespace

std::vector<RowId> findRows(Pager& pager, std::uint32_t rootPage, ByteSpan key) {
    std::vector<RowId> out;
    if (!hasIndexPages(pager, rootPage)) return out;
    IndexPage page;
    std::uint32_t number = firstLeafFor(pager, rootPage, key, page);
    std::set<std::uint32_t> seen;
    // A leaf already visited ends the scan quietly instead of throwing.
    while (number != 0 && seen.insert(number).second) {
        for (const IndexEntry& e : page.entries) {
            auto order = compareKeys(e.key, key);
            // Leaves are in key order, so the first greater key ends the search.
            if (order > 0) return out;
            if (order == 0) out.push_back(e.row);
        }
        number = page.nextPage;
        if (number != 0) page = decodeIndexPage(pager.format(), *pager.read(number));
    }
    return out;
}

bool hasIndexPages(Pager& pager, std::uint32_t rootPage) {
    // A root at or past the staged page count counts as no index.
    if (rootPage == 0 || rootPage >= pager.stagedPageCount()) return false;
    return isIndexPage(*pager.read(rootPage));
}

IndexWalk::IndexWalk(Pager& pager, std::uint32_t rootPage) : pager_(pager) {
    if (!hasIndexPages(pager, rootPage)) return;
    seen_.resize(pager.stagedPageCount());
    enter(rootPage);
}

const IndexEntry* IndexWalk::next() {
    while (!path_.empty()) {
        Level& top = path_.back();
        const std::size_t entries = top.page.entries.size();
        if (top.page.leaf && top.at < entries) return &top.page.entries[top.at++];
        if (!top.page.leaf && top.at < entries) {
            enter(top.page.entries[top.at++].child);
        } else if (!top.page.leaf && top.at == entries && top.page.tailPage != 0) {
            // Moving past entries.size() lets the tail be entered only once; the next visit pops
            // this level.
            ++top.at;
            enter(top.page.tailPage);
        } else {
            path_.pop_back();
        }
    }
    return nullptr;
}

// A page past the end of the file is never seen: reading it fails.
void IndexWalk::enter(std::uint32_t pageNumber) {
    const bool seen = pageNumber < seen_.size() && seen_[pageNumber];
    if (path_.size() > static_cast<std::size_t>(kMaxDepth) || seen)
        throw Error(ErrorCode::Corrupt, "the pages of an index form a loop");
    if (pageNumber < seen_.size()) seen_[pageNumber] = true;
    path_.push_back(Level{decodeIndexPage(pager_.format(), *pager_.read(pageNumber))});
}

std::vector<IndexEntry> readIndexEntries(Pager& pager, std::uint32_t rootPage) {
    std::vector<IndexEntry> out;
    IndexWalk walk(pager, rootPage);
    while (const IndexEntry* e = walk.next()) out.push_back(*e);
    return out;
}

}  // namespace jet
