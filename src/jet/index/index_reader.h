// Reading an index tree in key order.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/index/index_page.h"

namespace jet {

class Pager;

// Whether the root pointer of an index leads to an index page. An index
// can also point at no page (0) or, as some empty tables do, at a page of
// another kind; such an index holds no entries.
bool hasIndexPages(Pager& pager, std::uint32_t rootPage);

// The leaf entries under `rootPage` one at a time, in index order: the tree
// is walked from the root, each node's children in entry order and its tail
// child last, holding one decoded page per level.
class IndexWalk {
public:
    IndexWalk(Pager& pager, std::uint32_t rootPage);

    // The next entry, valid until the following call; nullptr after the
    // last. Throws Error(Corrupt) for a loop or a child that is not an index
    // page.
    const IndexEntry* next();

private:
    struct Level {
        IndexPage page;
        std::size_t at = 0;  // the next entry of a leaf, the next child of a node
    };

    void enter(std::uint32_t pageNumber);

    Pager& pager_;
    std::vector<Level> path_;
    std::vector<bool> seen_;  // by page number
};

// Every leaf entry under `rootPage`, as IndexWalk hands them out.
std::vector<IndexEntry> readIndexEntries(Pager& pager, std::uint32_t rootPage);

// The rows whose key is exactly `key`, in index order: one path down the
// tree, then along the leaves while they hold that key.
std::vector<RowId> findRows(Pager& pager, std::uint32_t rootPage, ByteSpan key);

}  // namespace jet
