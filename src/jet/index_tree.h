// Adding entries to one physical index, inside the pager's current write
// group (the caller opens and commits it).
//
// The tree keeps the shape Access gives it: leaf pages chained from first to
// last; node pages holding, for each child but the last, the child's last
// entry and page number, with the last child in the tail pointer (so that
// appending to the end of the index touches no node entry); node pages
// chained only among the children of one parent. A full page is split by
// moving its lower part to a new page placed before it, so that the
// entries of the parent that describe the old page stay valid. The root
// page keeps its number: when it fills, its content moves to two new pages
// below it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "jet/bytes.h"
#include "jet/index_page.h"
#include "jet/table_def.h"

namespace jet {

class Pager;
class PageAllocator;

class IndexTree {
public:
    // `index` is the table definition's own record of the index: insert()
    // updates its root page and unique-entry count there, and the caller
    // writes the definition back (writeTableDef) in the same group.
    //
    // The tree keeps the pages it decoded for the next call, checking with
    // the pager that they have not changed since, so one tree object kept
    // for a run of inserts saves decoding the same pages again. After an
    // exception the caller rolls the write group back.
    IndexTree(Pager& pager, PageAllocator& allocator, const TableDef& table, RealIndex& index);

    // Whether an entry with exactly these key bytes exists, for any row.
    bool containsKey(ByteSpan key);

    struct InsertResult {
        bool newKey = false;       // no entry had these key bytes before
        bool rootChanged = false;  // index.rootPage now names a new page
    };

    // Adds the entry in order. When its key bytes were not in the index yet,
    // the unique-entry count (which Access never lowers) goes up by one.
    // An index without pages of its own gets a new root leaf. New pages are
    // recorded in the index's usage map. Throws Error(Usage) when the row
    // is already in the index, Error(Unsupported) for a key too long to
    // share a page with another.
    InsertResult insert(const Bytes& key, RowId row);

private:
    class Session;
    struct CachedPage {
        std::shared_ptr<const Bytes> source;  // the pager's page it was decoded from
        IndexPage page;
    };

    Pager& pager_;
    PageAllocator& allocator_;
    const TableDef& table_;
    RealIndex& index_;
    std::map<std::uint32_t, CachedPage> cache_;
};

}  // namespace jet
