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
//
// The tree keeps the pages it decoded, and while the pager's lock epoch
// stays the same they are the truth: no one else writes this index. Pages
// it changes stay decoded and held back from the group (GroupMember) until
// the group commits, so a page that many rows change is encoded once. Under
// a savepoint every change is logged, so that a refused row is undone
// exactly. The decoded pages live under the writer's memory budget
// (memory_budget.h): outside a savepoint, when the budget is passed, the
// tree lets go of the pages used longest ago, writing those it changed into
// the group first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/core/undo_log.h"
#include "jet/index/index_page.h"
#include "jet/schema/table_def.h"
#include "jet/storage/pager.h"

namespace jet {

class PageAllocator;

class IndexTree : public GroupMember, private MemoryBudget::User {
public:
    // `index` is the table definition's own record of the index: insert()
    // updates its root page and unique-entry count there, and the caller
    // writes the definition back (writeTableDef) in the same group and
    // restores them when it undoes a row.
    IndexTree(Pager& pager, PageAllocator& allocator, const TableDef& table, RealIndex& index);
    // Changes still held back go into the open group.
    ~IndexTree() override;
    IndexTree(const IndexTree&) = delete;
    IndexTree& operator=(const IndexTree&) = delete;

    // Throws Error(Unsupported) for a key too long to share a page with
    // another.
    static void checkKeyFits(const Format& format, std::size_t keySize);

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
    // share a page with another. After any other exception the caller rolls
    // back to its savepoint or drops the group.
    InsertResult insert(ByteSpan key, RowId row);

    // Adds entries given in index order, as insert() would one after the
    // other. Outside a savepoint, a run of them that falls inside a leaf the
    // tree does not hold decoded is merged into the page as it lies, which
    // spares decoding and encoding a page for a few new entries each.
    void insertInOrder(std::span<const NewIndexEntry> entries);

    void stage() override;
    Bytes heldPage(std::uint32_t page) override;
    std::size_t heldPageCount() const override { return dirtyCount_; }
    void forget() override;
    void savepoint() override;
    void releaseSavepoint() override;
    void rollbackToSavepoint() override;

private:
    class Session;
    struct Step;
    struct CachedPage {
        PackedIndexPage page;
        bool dirty = false;
        std::uint64_t lastUse = 0;  // on the budget's clock
        std::size_t charged = 0;    // what it counts for in bytes_
    };
    // How to undo one change made under a savepoint.
    struct Undo {
        enum class Kind { Inserted, Replaced, Snapshot, Created } kind;
        std::uint32_t page = 0;
        std::size_t slot = 0;
        IndexEntry entry;          // Replaced: the entry as it was
        PackedIndexPage snapshot;  // Snapshot: the page as it was
        bool wasDirty = false;
    };

    std::size_t memoryUse() const override { return bytes_; }
    void listUses(MemoryBudget::Kind kind, std::vector<MemoryBudget::Use>& out) const override;
    void releaseBefore(std::uint64_t cut, MemoryBudget::Kind kind) override;

    CachedPage& cached(std::uint32_t number);
    ByteSpan readIndexPage(std::uint32_t number);
    CachedPage& keep(std::uint32_t number, ByteSpan raw);
    std::optional<std::uint32_t> storedLeafFor(ByteSpan key, RowId row);
    std::size_t mergeIntoStoredLeaf(std::span<const NewIndexEntry> entries);
    void recharge(CachedPage& c);
    void drop(std::unordered_map<std::uint32_t, CachedPage>::iterator it);
    void markDirty(std::uint32_t number, CachedPage& c);
    void markClean(std::uint32_t number, CachedPage& c);
    void checkEpoch();
    void clearCache();

    Pager& pager_;
    PageAllocator& allocator_;
    const TableDef& table_;
    RealIndex& index_;
    std::unordered_map<std::uint32_t, CachedPage> cache_;
    std::vector<Step> path_;  // a descent's steps, reused
    Bytes leafPage_;          // the stored leaf being merged into
    StoredLeaf storedLeaf_;
    std::size_t dirtyCount_ = 0;
    std::size_t bytes_ = 0;
    std::uint64_t epoch_ = 0;
    UndoLog<Undo> undo_;
    std::unordered_set<std::uint32_t> snapshotted_;
};

}  // namespace jet
