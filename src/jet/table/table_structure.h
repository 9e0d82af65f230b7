// Writing a table's structure into the pager's open write group: its usage
// maps, one empty index tree per index and its definition pages. The tables
// a user creates and the system tables of a new database both go through
// here, so that there is one builder of each of these pages.
#pragma once

#include <cstdint>

#include "jet/core/bytes.h"
#include "jet/schema/table_def_writer.h"

namespace jet {

class Pager;
class PageAllocator;

// Rows of empty inline usage maps, packed onto as few new data pages as
// hold them; the tables laid out in one group may share those pages.
class UsageMapRows {
public:
    UsageMapRows(Pager& pager, PageAllocator& allocator) : pager_(pager), allocator_(allocator) {}

    // A new empty map, as a packed row pointer.
    std::uint32_t addEmpty();

private:
    Pager& pager_;
    PageAllocator& allocator_;
    std::uint32_t page_ = 0;
};

// Gives the table its usage maps in the order Access lays them out (owned
// pages, free pages, two per long-value column, one per index tree) and
// each index tree an empty leaf root page that its map marks, sets those
// pointers in `layout`, and writes the definition at `definitionPage`,
// chained onto newly allocated pages when it needs more than one. Nothing
// is committed.
void writeTableStructure(Pager& pager, PageAllocator& allocator, UsageMapRows& maps, TableLayout& layout,
                         std::uint32_t definitionPage);

}  // namespace jet
