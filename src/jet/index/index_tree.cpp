#include "jet/index/index_tree.h"

#include <algorithm>
#include <optional>

#include "jet/index/index_reader.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/usage_map.h"

namespace jet {

namespace {

using L = IndexPageLayout;

// Deeper than any index Access can build; past it the tree loops.
constexpr std::size_t kMaxDepth = 32;
// Empty pages passed over when looking for a neighbouring entry.
constexpr int kMaxEmptyNeighbours = 64;

[[noreturn]] void corrupt(const std::string& what) { throw Error(ErrorCode::Corrupt, "an index is damaged: " + what); }

std::size_t childCount(const PackedIndexPage& p) { return p.size() + (p.tailPage != 0 ? 1 : 0); }

std::uint32_t childAt(const PackedIndexPage& p, std::size_t slot) {
    return slot < p.size() ? p.child(slot) : p.tailPage;
}

// The child of a node where (key, row) belongs: the first whose last entry
// does not come before it; past every stored entry, the tail child, or
// without one the last child, whose last entry the new one will become.
std::size_t childSlot(const PackedIndexPage& p, ByteSpan key, RowId row, std::uint32_t number) {
    if (childCount(p) == 0) corrupt("node page " + std::to_string(number) + " has no children");
    std::size_t slot = p.lowerBound(key, row);
    if (slot == p.size() && p.tailPage == 0) slot = p.size() - 1;
    return slot;
}

// Index order of two entries: key bytes unsigned, a shorter key first when
// it starts the other, then the row.
std::strong_ordering order(ByteSpan aKey, RowId aRow, ByteSpan bKey, RowId bRow) {
    auto c = std::lexicographical_compare_three_way(aKey.begin(), aKey.end(), bKey.begin(), bKey.end());
    return c != 0 ? c : aRow <=> bRow;
}

// A node with several children keeps the last one in its tail pointer; its
// stored entry is no longer needed, as the node's parent describes the
// node's last entry.
void moveLastChildToTail(PackedIndexPage& p) {
    if (p.leaf || p.tailPage != 0 || p.size() < 2) return;
    p.tailPage = p.child(p.size() - 1);
    p.erase(p.size() - 1, p.size());
}

std::size_t entriesSize(const PackedIndexPage& p, std::size_t from, std::size_t to) {
    return p.keyBytes(from, to) + (to - from) * (L::kRowPointerSize + (p.leaf ? 0 : L::kChildPointerSize));
}

// An entry as a neighbour of the place where a new one goes.
struct EntryView {
    ByteSpan key;
    RowId row;
};

bool sameKey(ByteSpan a, ByteSpan b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

}  // namespace

// One level of the way down: the page and the child (on a node, where
// entries.size() stands for the tail) or the position (on the leaf).
struct IndexTree::Step {
    std::uint32_t page = 0;
    std::size_t slot = 0;
    bool leftmost = false;   // first page of its level
    bool rightmost = false;  // last page of its level
};

// The steps of one operation on the tree. Reading goes through page();
// a change goes through one of the logged edits (insertEntry, replaceEntry,
// edit, newPage), so that a savepoint can undo it.
class IndexTree::Session {
public:
    explicit Session(IndexTree& tree)
        : tree_(tree),
          pager_(tree.pager_),
          allocator_(tree.allocator_),
          table_(tree.table_),
          index_(tree.index_),
          format_(tree.pager_.format()) {}
    // A changed page takes the memory it now takes.
    ~Session() {
        for (std::uint32_t number : changed_) {
            auto it = tree_.cache_.find(number);
            if (it != tree_.cache_.end()) tree_.recharge(it->second);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    PackedIndexPage& page(std::uint32_t number) { return tree_.cached(number).page; }

    // A page copied whole under this savepoint is put back whole: what
    // changes it afterwards needs no record of its own.
    bool logs(std::uint32_t number) const { return tree_.undo_.open() && !tree_.snapshotted_.count(number); }

    void insertEntry(std::uint32_t number, std::size_t slot, ByteSpan key, RowId row) {
        CachedPage& c = tree_.cached(number);
        if (logs(number)) tree_.undo_.record(Undo{Undo::Kind::Inserted, number, slot, {}, {}, c.dirty});
        c.page.insert(slot, key, row);
        tree_.markDirty(number, c);
        changed_.push_back(number);
    }

    void replaceEntry(std::uint32_t number, std::size_t slot, ByteSpan key, RowId row) {
        CachedPage& c = tree_.cached(number);
        if (logs(number))
            tree_.undo_.record(Undo{Undo::Kind::Replaced, number, slot, c.page.entry(slot), {}, c.dirty});
        c.page.replace(slot, key, row);
        tree_.markDirty(number, c);
        changed_.push_back(number);
    }

    // The page, to be changed in any way: under a savepoint it is copied
    // whole the first time. Splits, which are rare, change pages this way.
    PackedIndexPage& edit(std::uint32_t number) {
        CachedPage& c = tree_.cached(number);
        if (tree_.undo_.open() && tree_.snapshotted_.insert(number).second)
            tree_.undo_.record(Undo{Undo::Kind::Snapshot, number, 0, {}, c.page, c.dirty});
        tree_.markDirty(number, c);
        changed_.push_back(number);
        return c.page;
    }

    std::uint32_t newPage(bool leaf) {
        std::uint32_t number = allocator_.allocate();
        if (!usage_) usage_.emplace(pager_, allocator_, index_.usageMapPointer);
        usage_->add(number);
        CachedPage& c = tree_.cache_[number];
        c = CachedPage{};
        c.page.leaf = leaf;
        c.page.tdefPage = table_.page;
        c.lastUse = pager_.budget().tick();
        changed_.push_back(number);
        if (tree_.undo_.open()) {
            tree_.undo_.record(Undo{Undo::Kind::Created, number, 0, {}, {}, false});
            tree_.snapshotted_.insert(number);
        }
        tree_.markDirty(number, c);
        return number;
    }

    // The way from the root down to the leaf where (key, row) belongs.
    // The path is the tree's own buffer, kept between operations so that a
    // descent allocates nothing.
    std::vector<Step>& descend(ByteSpan key, RowId row) {
        std::vector<Step>& path = tree_.path_;
        path.clear();
        std::uint32_t n = index_.rootPage;
        bool leftmost = true, rightmost = true;
        while (true) {
            if (path.size() > kMaxDepth) corrupt("its pages form a loop");
            PackedIndexPage& p = page(n);
            if (p.leaf) {
                path.push_back(Step{n, p.lowerBound(key, row), leftmost, rightmost});
                return path;
            }
            const std::size_t slot = childSlot(p, key, row, n);
            leftmost = leftmost && slot == 0;
            rightmost = rightmost && slot + 1 == childCount(p);
            path.push_back(Step{n, slot, leftmost, rightmost});
            n = childAt(p, slot);
        }
    }

    // The last entry of the leaves from `prev` backwards, passing over
    // empty ones.
    std::optional<EntryView> lastBefore(std::uint32_t prev) {
        for (int i = 0; prev != 0 && i < kMaxEmptyNeighbours; ++i) {
            PackedIndexPage& p = page(prev);
            if (!p.empty()) return EntryView{p.key(p.size() - 1), p.row(p.size() - 1)};
            prev = p.prevPage;
        }
        return std::nullopt;
    }

    // The first entry of the leaves from `next` onwards.
    std::optional<EntryView> firstAfter(std::uint32_t next) {
        for (int i = 0; next != 0 && i < kMaxEmptyNeighbours; ++i) {
            PackedIndexPage& p = page(next);
            if (!p.empty()) return EntryView{p.key(0), p.row(0)};
            next = p.nextPage;
        }
        return std::nullopt;
    }

    // After the last entry of the child at path[level] changed to (key,
    // row), the entries that stand for it above are brought up to date.
    // Returns the highest level changed.
    std::size_t updateParents(std::vector<Step>& path, std::size_t level, ByteSpan key, RowId row) {
        std::size_t top = level;
        for (std::size_t i = level; i-- > 0;) {
            PackedIndexPage& p = page(path[i].page);
            std::size_t slot = path[i].slot;
            if (slot < p.size()) {
                replaceEntry(path[i].page, slot, key, row);
                top = i;
                // Only the node's own last entry is described further up.
                if (slot + 1 != p.size() || p.tailPage != 0) break;
            }
        }
        return top;
    }

    // Splits the pages along the path that no longer fit, from the leaf up
    // to `top`, the highest level changed so far; a split changes the level
    // above it. `changedAt` is where the leaf changed; a node changed where
    // it gained an entry for a split child or had an entry brought up to date.
    void splitOverfull(std::vector<Step>& path, std::size_t changedAt, std::size_t top) {
        for (std::size_t level = path.size(); level-- > top;) {
            bool fits = fitsOnPage(format_, page(path[level].page));
            if (level == 0) {
                if (!fits) splitRoot(path[0], changedAt);
                return;
            }
            if (fits) {
                changedAt = path[level - 1].slot;
                continue;
            }
            changedAt = splitChild(path, level, changedAt);
            top = std::min(top, level - 1);
        }
    }

private:
    // Where to cut a full page: entries [0, m) leave, [m, n) stay. Pages
    // filled in key order are cut next to the new entry so that they stay
    // full; others in the middle of their bytes.
    std::size_t cutPoint(const PackedIndexPage& p, std::size_t changedAt, const Step& step) {
        std::size_t n = p.size();
        if (n < 2) throw Error(ErrorCode::Unsupported, "an index entry is too long for an index page");
        std::size_t m = 0;
        if (step.rightmost && changedAt + 1 >= n) m = n - 1;
        else if (step.leftmost && changedAt == 0) m = 1;
        if (m == 0 || !halvesFit(p, m)) {
            std::size_t total = entriesSize(p, 0, n);
            m = 1;
            while (m < n - 1 && 2 * entriesSize(p, 0, m) < total) ++m;
            if (!halvesFit(p, m))
                throw Error(ErrorCode::Unsupported, "index entries are too long to share an index page");
        }
        return m;
    }

    // As lowerPart and upperPart would lay the halves out, without making
    // them: a node half without a tail gives its last entry to the tail.
    bool halvesFit(const PackedIndexPage& p, std::size_t m) {
        const std::size_t n = p.size();
        const std::size_t lowerEnd = !p.leaf && m >= 2 ? m - 1 : m;
        const std::size_t upperEnd = !p.leaf && p.tailPage == 0 && n - m >= 2 ? n - 1 : n;
        return rangeFitsOnPage(format_, p, 0, lowerEnd) && rangeFitsOnPage(format_, p, m, upperEnd);
    }

    PackedIndexPage lowerPart(const PackedIndexPage& p, std::size_t m) {
        PackedIndexPage part;
        part.leaf = p.leaf;
        part.tdefPage = table_.page;
        part.append(p, 0, m);
        moveLastChildToTail(part);
        return part;
    }

    // Entries [m, n) with the page's links.
    PackedIndexPage upperPart(const PackedIndexPage& p, std::size_t m) {
        PackedIndexPage part;
        static_cast<IndexPageLinks&>(part) = p;
        part.append(p, m, p.size());
        moveLastChildToTail(part);
        return part;
    }

    // Node pages are chained only among the children of one parent, so the
    // two children on either side of a cut between parents are unchained.
    // Leaves stay chained from the first to the last.
    void unchainAcrossCut(std::uint32_t lastLeft, std::uint32_t firstRight) {
        if (page(lastLeft).leaf) return;
        edit(lastLeft).nextPage = 0;
        edit(firstRight).prevPage = 0;
    }

    // Moves the lower part of the page at path[level] to a new page before
    // it and adds an entry for that page to the parent. Returns where the
    // entry went in the parent.
    std::size_t splitChild(std::vector<Step>& path, std::size_t level, std::size_t changedAt) {
        std::uint32_t n = path[level].page;
        std::size_t m = cutPoint(page(n), changedAt, path[level]);
        std::uint32_t fresh = newPage(page(n).leaf);
        PackedIndexPage& old = edit(n);
        IndexEntry last = old.entry(m - 1);

        PackedIndexPage& left = page(fresh);
        left = lowerPart(old, m);
        old = upperPart(old, m);
        left.prevPage = old.prevPage;
        left.nextPage = n;
        if (old.prevPage != 0) edit(old.prevPage).nextPage = fresh;
        old.prevPage = fresh;
        if (!old.leaf) unchainAcrossCut(last.child, childAt(old, 0));

        Step& up = path[level - 1];
        PackedIndexPage& parent = edit(up.page);
        std::size_t at = up.slot;
        parent.insert(at, last.key, last.row, fresh);
        up.slot = at + 1;
        moveLastChildToTail(parent);
        return at;
    }

    // The root keeps its page number: its entries move to two new pages,
    // and it becomes a node above them.
    void splitRoot(const Step& step, std::size_t changedAt) {
        std::uint32_t rootNumber = step.page;
        std::size_t m = cutPoint(page(rootNumber), changedAt, step);
        bool leaf = page(rootNumber).leaf;
        std::uint32_t leftNumber = newPage(leaf);
        std::uint32_t rightNumber = newPage(leaf);
        PackedIndexPage& root = edit(rootNumber);
        IndexEntry last = root.entry(m - 1);

        PackedIndexPage& left = page(leftNumber);
        left = lowerPart(root, m);
        PackedIndexPage& right = page(rightNumber);
        right = upperPart(root, m);
        right.prevPage = leftNumber;
        right.nextPage = 0;
        left.nextPage = rightNumber;
        if (!leaf) unchainAcrossCut(last.child, childAt(right, 0));

        PackedIndexPage node;
        node.leaf = false;
        node.tdefPage = root.tdefPage;
        node.insert(0, last.key, last.row, leftNumber);
        node.tailPage = rightNumber;
        root = std::move(node);
    }

    IndexTree& tree_;
    Pager& pager_;
    PageAllocator& allocator_;
    const TableDef& table_;
    RealIndex& index_;
    const Format& format_;
    std::optional<UsageMapEditor> usage_;
    std::vector<std::uint32_t> changed_;
};

IndexTree::IndexTree(Pager& pager, PageAllocator& allocator, const TableDef& table, RealIndex& index)
    : pager_(pager), allocator_(allocator), table_(table), index_(index), epoch_(pager.lockEpoch()) {
    pager_.join(*this);
    pager_.budget().join(*this);
}

IndexTree::~IndexTree() {
    try {
        if (dirtyCount_ > 0 && pager_.writing()) stage();
    } catch (const Error&) {
        // The group cannot be whole without these pages; it is dropped.
        pager_.rollback();
    }
    pager_.budget().leave(*this);
    pager_.leave(*this);
}

void IndexTree::checkKeyFits(const Format& format, std::size_t keySize) {
    // Two entries, each with its child pointer, must fit on a node page.
    if (2 * (keySize + L::kRowPointerSize + L::kChildPointerSize) > L::capacity(format))
        throw Error(ErrorCode::Unsupported,
                    "an index key of " + std::to_string(keySize) + " bytes is too long for an index page");
}

void IndexTree::clearCache() {
    cache_.clear();
    dirtyCount_ = 0;
    bytes_ = 0;
}

void IndexTree::checkEpoch() {
    if (pager_.lockEpoch() == epoch_) return;
    clearCache();
    epoch_ = pager_.lockEpoch();
}

IndexTree::CachedPage& IndexTree::cached(std::uint32_t number) {
    auto it = cache_.find(number);
    if (it == cache_.end()) return keep(number, readIndexPage(number));
    it->second.lastUse = pager_.budget().tick();
    return it->second;
}

ByteSpan IndexTree::readIndexPage(std::uint32_t number) {
    if (number == 0 || number >= pager_.stagedPageCount()) corrupt("a pointer leads outside the file");
    ByteSpan raw = pager_.readTransient(number);
    if (!isIndexPage(raw)) corrupt("page " + std::to_string(number) + " is not an index page");
    return raw;
}

IndexTree::CachedPage& IndexTree::keep(std::uint32_t number, ByteSpan raw) {
    CachedPage& c = cache_.emplace(number, CachedPage{decodePackedIndexPage(pager_.format(), raw), false, 0, 0})
                        .first->second;
    recharge(c);
    c.lastUse = pager_.budget().tick();
    return c;
}

void IndexTree::recharge(CachedPage& c) {
    const std::size_t now = c.page.memory();
    bytes_ = bytes_ - c.charged + now;
    c.charged = now;
}

void IndexTree::drop(std::unordered_map<std::uint32_t, CachedPage>::iterator it) {
    markClean(it->first, it->second);
    bytes_ -= it->second.charged;
    cache_.erase(it);
}

void IndexTree::markDirty(std::uint32_t number, CachedPage& c) {
    if (c.dirty) return;
    c.dirty = true;
    ++dirtyCount_;
    pager_.hold(number, *this);
}

void IndexTree::markClean(std::uint32_t number, CachedPage& c) {
    if (!c.dirty) return;
    c.dirty = false;
    --dirtyCount_;
    pager_.unhold(number);
}

void IndexTree::savepoint() {
    undo_.begin();
    snapshotted_.clear();
}

void IndexTree::releaseSavepoint() {
    undo_.release();
    snapshotted_.clear();
}

void IndexTree::rollbackToSavepoint() {
    undo_.rollback([&](Undo& u) {
        auto it = cache_.find(u.page);
        if (it == cache_.end()) return;
        CachedPage& c = it->second;
        switch (u.kind) {
            case Undo::Kind::Inserted: c.page.erase(u.slot, u.slot + 1); break;
            case Undo::Kind::Replaced: c.page.replace(u.slot, u.entry.key, u.entry.row); break;
            case Undo::Kind::Snapshot: c.page = std::move(u.snapshot); break;
            case Undo::Kind::Created: drop(it); return;
        }
        recharge(c);
        if (u.wasDirty) markDirty(u.page, c);
        else markClean(u.page, c);
    });
    snapshotted_.clear();
}

// Each page staged may push the budget over, and the decoded copy of a page
// the pager now holds is the first to go: so memory is relieved page by
// page, and the pages are found again each time.
void IndexTree::stage() {
    std::vector<std::uint32_t> dirty;
    for (const auto& [number, c] : cache_)
        if (c.dirty) dirty.push_back(number);
    for (std::uint32_t number : dirty) {
        auto it = cache_.find(number);
        if (it == cache_.end() || !it->second.dirty) continue;
        pager_.write(number, encodeIndexPage(pager_.format(), it->second.page), it->second.lastUse);
        markClean(number, it->second);
        pager_.relieveMemory();
    }
}

Bytes IndexTree::heldPage(std::uint32_t number) { return encodeIndexPage(pager_.format(), cache_.at(number).page); }

void IndexTree::forget() {
    clearCache();
    undo_.release();
    snapshotted_.clear();
}

void IndexTree::listUses(MemoryBudget::Kind kind, std::vector<MemoryBudget::Use>& out) const {
    if (undo_.open()) return;
    for (const auto& [number, c] : cache_)
        if (kind == MemoryBudget::Kind::Any || !c.dirty) out.push_back(MemoryBudget::Use{c.lastUse, c.charged});
}

// Only outside a savepoint, whose log refers to the pages. A changed page
// goes into the group with the time it was last used, so that the pager
// puts it into the file in the same round.
void IndexTree::releaseBefore(std::uint64_t cut, MemoryBudget::Kind kind) {
    if (undo_.open()) return;
    for (auto it = cache_.begin(); it != cache_.end();) {
        auto next = std::next(it);
        CachedPage& c = it->second;
        if (c.lastUse < cut && (kind == MemoryBudget::Kind::Any || !c.dirty)) {
            if (c.dirty && pager_.writing())
                pager_.write(it->first, encodeIndexPage(pager_.format(), c.page), c.lastUse);
            drop(it);
        }
        it = next;
    }
}

bool IndexTree::containsKey(ByteSpan key) {
    checkEpoch();
    if (!cache_.count(index_.rootPage) && !hasIndexPages(pager_, index_.rootPage)) return false;
    Session s(*this);
    Step leafStep = s.descend(key, RowId{0, 0}).back();
    PackedIndexPage& leaf = s.page(leafStep.page);
    if (leafStep.slot < leaf.size()) return sameKey(leaf.key(leafStep.slot), key);
    std::optional<EntryView> found = s.firstAfter(leaf.nextPage);
    return found && sameKey(found->key, key);
}

void IndexTree::insertInOrder(std::span<const NewIndexEntry> entries) {
    for (std::size_t i = 0; i < entries.size();) {
        const std::size_t merged = undo_.open() ? 0 : mergeIntoStoredLeaf(entries.subspan(i));
        if (merged > 0) {
            i += merged;
            continue;
        }
        insert(entries[i].key, entries[i].row);
        ++i;
    }
}

// The leaf where (key, row) belongs, read into leafPage_, when the tree does
// not hold it decoded; the nodes on the way are decoded and kept, as a
// descent keeps them.
std::optional<std::uint32_t> IndexTree::storedLeafFor(ByteSpan key, RowId row) {
    if (!cache_.count(index_.rootPage) && !hasIndexPages(pager_, index_.rootPage)) return std::nullopt;
    std::uint32_t n = index_.rootPage;
    for (std::size_t depth = 0; depth <= kMaxDepth; ++depth) {
        auto it = cache_.find(n);
        CachedPage* node = nullptr;
        if (it != cache_.end()) {
            node = &it->second;
            node->lastUse = pager_.budget().tick();
        } else {
            ByteSpan raw = readIndexPage(n);
            if (raw[IndexPageLayout::kTypeOffset] == kPageIndexLeaf) {
                leafPage_.assign(raw.begin(), raw.end());
                return n;
            }
            node = &keep(n, raw);
        }
        if (node->page.leaf) return std::nullopt;
        n = childAt(node->page, childSlot(node->page, key, row, n));
    }
    corrupt("its pages form a loop");
}

// Entries that fall between the first and the last entry of a leaf stored
// without a shared prefix, and fit there, are merged into it as it lies:
// the page is neither decoded nor split, and no node changes. Returns how
// many of the leading entries went in; none when the first cannot.
std::size_t IndexTree::mergeIntoStoredLeaf(std::span<const NewIndexEntry> entries) {
    checkEpoch();
    pager_.relieveMemory();
    const NewIndexEntry& first = entries.front();
    const std::optional<std::uint32_t> leaf = storedLeafFor(first.key, first.row);
    if (!leaf || !readStoredLeaf(pager_.format(), leafPage_, storedLeaf_)) return 0;
    const std::vector<StoredLeaf::Entry>& old = storedLeaf_.entries;
    if (old.size() < 2 || order(first.key, first.row, old.front().key, old.front().row) <= 0) return 0;
    std::size_t bytes = 0;
    for (const StoredLeaf::Entry& e : old) bytes += e.key.size() + L::kRowPointerSize;
    std::size_t count = 0;
    for (; count < entries.size(); ++count) {
        const NewIndexEntry& e = entries[count];
        if (order(e.key, e.row, old.back().key, old.back().row) >= 0) break;
        bytes += e.key.size() + L::kRowPointerSize;
    }
    if (count == 0 || bytes > IndexPageWriter::room(pager_.format())) return 0;

    IndexPageWriter out(pager_.format(), storedLeaf_.links, 0);
    std::size_t fresh = 0, at = 0;
    ByteSpan previous;
    for (std::size_t k = 0; k < count; ++k) {
        const NewIndexEntry& e = entries[k];
        for (; order(old[at].key, old[at].row, e.key, e.row) < 0; ++at) {
            out.add(old[at].key, old[at].row);
            previous = old[at].key;
        }
        if (old[at].row == e.row && sameKey(old[at].key, e.key))
            throw Error(ErrorCode::Usage,
                        "the row " + std::to_string(e.row.page) + ":" + std::to_string(e.row.row) +
                            " is already in the index");
        // A key no entry had before: the entries then on either side are
        // the one put in last and the next old one.
        if (!sameKey(previous, e.key) && !sameKey(old[at].key, e.key)) ++fresh;
        out.add(e.key, e.row);
        previous = e.key;
    }
    for (; at < old.size(); ++at) out.add(old[at].key, old[at].row);
    pager_.write(*leaf, out.finish());
    index_.rowCount += static_cast<std::uint32_t>(fresh);
    return count;
}

IndexTree::InsertResult IndexTree::insert(ByteSpan key, RowId row) {
    checkKeyFits(pager_.format(), key.size());
    checkEpoch();
    pager_.relieveMemory();
    Session s(*this);
    InsertResult result;
    if (!cache_.count(index_.rootPage) && !hasIndexPages(pager_, index_.rootPage)) {
        std::uint32_t root = s.newPage(true);
        s.page(root).insert(0, key, row);
        index_.rootPage = root;
        ++index_.rowCount;
        result.newKey = true;
        result.rootChanged = true;
        return result;
    }

    std::vector<Step>& path = s.descend(key, row);
    Step& at = path.back();
    PackedIndexPage& leaf = s.page(at.page);
    std::optional<EntryView> before, after;
    if (at.slot > 0) before = EntryView{leaf.key(at.slot - 1), leaf.row(at.slot - 1)};
    else before = s.lastBefore(leaf.prevPage);
    if (at.slot < leaf.size()) after = EntryView{leaf.key(at.slot), leaf.row(at.slot)};
    else after = s.firstAfter(leaf.nextPage);
    if (after && after->row == row && sameKey(after->key, key))
        throw Error(ErrorCode::Usage,
                    "the row " + std::to_string(row.page) + ":" + std::to_string(row.row) + " is already in the index");
    result.newKey = !(before && sameKey(before->key, key)) && !(after && sameKey(after->key, key));

    const std::size_t leafLevel = path.size() - 1;
    s.insertEntry(at.page, at.slot, key, row);
    std::size_t top = leafLevel;
    if (at.slot + 1 == s.page(at.page).size()) top = s.updateParents(path, leafLevel, key, row);
    s.splitOverfull(path, at.slot, top);
    if (result.newKey) ++index_.rowCount;
    return result;
}

}  // namespace jet
