// The index entries a table's rows give during a write group, kept until
// they go into their tree together, in index order. Rows with keys in random
// order land all over an index; put in one at a time, each would decode and
// encode the page it lands on, and every page they changed would be held or
// rewritten for a few entries each. Put in together and in order, each page
// is visited once for all the entries it takes.
//
// A unique index still refuses a duplicate at the row that brings it: the
// batch answers whether it holds a key, beside the tree.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/index/index_page.h"
#include "jet/schema/table_def.h"

namespace jet {

class IndexBatch {
public:
    // A unique index's batch keeps its keys for containsKey() to find at once.
    explicit IndexBatch(bool unique) : unique_(unique) {}

    void add(ByteSpan key, RowId row);
    bool containsKey(ByteSpan key) const;
    bool empty() const { return entries_.empty(); }
    std::size_t memory() const;

    // Savepoints: the entries added since mark() are dropped by truncate().
    std::size_t mark() const { return entries_.size(); }
    void truncate(std::size_t mark);
    void clear();

    // Calls use() once with every entry in index order (key bytes, then
    // row), then empties the batch. The entries are sorted where they lie,
    // so that they take little more memory than the budget counts for them.
    template <class Use>
    void drain(Use use) {
        sortEntries();
        std::vector<NewIndexEntry> ordered;
        ordered.reserve(entries_.size());
        for (const Entry& e : entries_) ordered.push_back(NewIndexEntry{keyOf(e), RowId::fromPacked(e.row)});
        use(std::span<const NewIndexEntry>(ordered));
        clear();
    }

private:
    struct Entry {
        std::uint64_t head;  // the key's first eight bytes, big-endian, zero-filled, for a quick order
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t row;  // packed
    };
    ByteSpan keyOf(const Entry& e) const { return ByteSpan(arena_).subspan(e.offset, e.length); }
    void sortEntries();
    void index(std::uint32_t entry);
    void reindex();

    bool unique_;
    Bytes arena_;
    std::vector<Entry> entries_;
    // Unique indexes only: a hash table of the entries by key, open
    // addressing, each slot an entry's position plus one, 0 when empty.
    std::vector<std::uint32_t> slots_;
};

}  // namespace jet
