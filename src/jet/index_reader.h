// Reading a whole index tree in key order.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/index_page.h"

namespace jet {

class Pager;

// Whether the root pointer of an index leads to an index page. An index
// can also point at no page (0) or, as some empty tables do, at a page of
// another kind; such an index holds no entries.
bool hasIndexPages(Pager& pager, std::uint32_t rootPage);

// Every leaf entry under `rootPage`, in index order: the tree is walked
// from the root, each node's children in entry order and its tail child
// last. Throws Error(Corrupt) for a loop or a child that is not an index
// page.
std::vector<IndexEntry> readIndexEntries(Pager& pager, std::uint32_t rootPage);

// The rows whose key is exactly `key`, in index order: one path down the
// tree, then along the leaves while they hold that key.
std::vector<RowId> findRows(Pager& pager, std::uint32_t rootPage, ByteSpan key);

}  // namespace jet
