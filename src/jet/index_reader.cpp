#include "jet/index_reader.h"

#include <set>

#include "jet/pager.h"

namespace jet {

namespace {

// Deeper than any index Access can build; past it the tree loops.
constexpr int kMaxDepth = 32;

void collect(Pager& pager, std::uint32_t pageNumber, int depth, std::set<std::uint32_t>& seen,
             std::vector<IndexEntry>& out) {
    if (depth > kMaxDepth || !seen.insert(pageNumber).second)
        throw Error(ErrorCode::Corrupt, "the pages of an index form a loop");
    PageRef page = pager.read(pageNumber);
    IndexPage p = decodeIndexPage(pager.format(), *page);
    if (p.leaf) {
        out.insert(out.end(), p.entries.begin(), p.entries.end());
        return;
    }
    for (const IndexEntry& e : p.entries) collect(pager, e.child, depth + 1, seen, out);
    if (p.tailPage != 0) collect(pager, p.tailPage, depth + 1, seen, out);
}

}  // namespace

bool hasIndexPages(Pager& pager, std::uint32_t rootPage) {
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
