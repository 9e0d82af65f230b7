/*
 * Reads index trees page by page through the Pager. readIndexEntries walks the whole tree
 * depth-first, visiting each node's children in entry order and its tail last, and appends the
 * leaf entries. findRows goes down one path with firstLeafFor and then follows the leaves' next
 * pointers. Both treat a revisited page or an excessive depth as a loop.
 */
#include "jet/index_reader.h"

#include <algorithm>
#include <compare>
#include <set>

#include "jet/pager.h"

namespace jet {

namespace {

// Deeper than any index Access can build; past it the tree loops.
constexpr int kMaxDepth = 32;

void collect(Pager& pager, std::uint32_t pageNumber, int depth, std::set<std::uint32_t>& seen,
             std::vector<IndexEntry>& out) {
    // The seen set is shared across the whole walk, so a page reached twice, even from two
    // different parents, counts as a loop.
    if (depth > kMaxDepth || !seen.insert(pageNumber).second)
        throw Error(ErrorCode::Corrupt, "the pages of an index form a loop");
    PageRef page = pager.read(pageNumber);
    IndexPage p = decodeIndexPage(pager.format(), *page);
    if (p.leaf) {
        out.insert(out.end(), p.entries.begin(), p.entries.end());
        return;
    }
    for (const IndexEntry& e : p.entries) collect(pager, e.child, depth + 1, seen, out);
    // A zero tail pointer means the node has no tail child.
    if (p.tailPage != 0) collect(pager, p.tailPage, depth + 1, seen, out);
}

std::strong_ordering compareKeys(ByteSpan a, ByteSpan b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

// The leaf where entries with `key` begin: in each node, the first child
// whose last entry does not come before the key, else the tail child.
std::uint32_t firstLeafFor(Pager& pager, std::uint32_t pageNumber, ByteSpan key, IndexPage& leaf) {
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        leaf = decodeIndexPage(pager.format(), *pager.read(pageNumber));
        if (leaf.leaf) return pageNumber;
        std::uint32_t next = leaf.tailPage;
        for (const IndexEntry& e : leaf.entries)
            if (compareKeys(e.key, key) >= 0) {
                next = e.child;
                break;
            }
        // A node with no matching entry and no tail yields 0, which findRows treats as no match.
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
    // The seen set stops a leaf chain that loops back on itself.
    while (number != 0 && seen.insert(number).second) {
        for (const IndexEntry& e : page.entries) {
            auto order = compareKeys(e.key, key);
            // Leaf entries are sorted, so the first greater key ends the search.
            if (order > 0) return out;
            if (order == 0) out.push_back(e.row);
        }
        number = page.nextPage;
        if (number != 0) page = decodeIndexPage(pager.format(), *pager.read(number));
    }
    return out;
}

bool hasIndexPages(Pager& pager, std::uint32_t rootPage) {
    // Page numbers at or past the staged count lie outside the file, so they are taken as no index
    // rather than read.
    if (rootPage == 0 || rootPage >= pager.stagedPageCount()) return false;
    return isIndexPage(*pager.read(rootPage));
}

std::vector<IndexEntry> readIndexEntries(Pager& pager, std::uint32_t rootPage) {
    std::vector<IndexEntry> out;
    if (!hasIndexPages(pager, rootPage)) return out;
    std::set<std::uint32_t> seen;
    collect(pager, rootPage, 0, seen, out);
    return out;
}

}  // namespace jet
