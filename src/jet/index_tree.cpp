#include "jet/index_tree.h"

#include <algorithm>
#include <optional>

#include "jet/index_reader.h"
#include "jet/page_allocator.h"
#include "jet/usage_map.h"

namespace jet {

namespace {

using L = IndexPageLayout;

// Deeper than any index Access can build; past it the tree loops.
constexpr std::size_t kMaxDepth = 32;
// Empty pages passed over when looking for a neighbouring entry.
constexpr int kMaxEmptyNeighbours = 64;
// What the decoded pages of one tree may take by default; past it, the tree
// lets go of a quarter of them.
constexpr std::size_t kDefaultCacheBytes = 12u << 20;

[[noreturn]] void corrupt(const std::string& what) { throw Error(ErrorCode::Corrupt, "an index is damaged: " + what); }

// One level of the way down: the page and the child (on a node, where
// entries.size() stands for the tail) or the position (on the leaf).
struct Step {
    std::uint32_t page = 0;
    std::size_t slot = 0;
    bool leftmost = false;   // first page of its level
    bool rightmost = false;  // last page of its level
};

std::size_t childCount(const PackedIndexPage& p) { return p.size() + (p.tailPage != 0 ? 1 : 0); }

std::uint32_t childAt(const PackedIndexPage& p, std::size_t slot) {
    return slot < p.size() ? p.child(slot) : p.tailPage;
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

    PackedIndexPage& page(std::uint32_t number) { return tree_.cached(number).page; }

    // A page copied whole under this savepoint is put back whole: what
    // changes it afterwards needs no record of its own.
    bool logs(std::uint32_t number) const { return tree_.inSavepoint_ && !tree_.snapshotted_.count(number); }

    void insertEntry(std::uint32_t number, std::size_t slot, ByteSpan key, RowId row) {
        CachedPage& c = tree_.cached(number);
        if (logs(number)) tree_.undo_.push_back(Undo{Undo::Kind::Inserted, number, slot, {}, {}, c.dirty});
        c.page.insert(slot, key, row);
        tree_.markDirty(number, c);
    }

    void replaceEntry(std::uint32_t number, std::size_t slot, ByteSpan key, RowId row) {
        CachedPage& c = tree_.cached(number);
        if (logs(number))
            tree_.undo_.push_back(Undo{Undo::Kind::Replaced, number, slot, c.page.entry(slot), {}, c.dirty});
        c.page.replace(slot, key, row);
        tree_.markDirty(number, c);
    }

    // The page, to be changed in any way: under a savepoint it is copied
    // whole the first time. Splits, which are rare, change pages this way.
    PackedIndexPage& edit(std::uint32_t number) {
        CachedPage& c = tree_.cached(number);
        if (tree_.inSavepoint_ && tree_.snapshotted_.insert(number).second)
            tree_.undo_.push_back(Undo{Undo::Kind::Snapshot, number, 0, {}, c.page, c.dirty});
        tree_.markDirty(number, c);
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
        c.lastUse = ++tree_.tick_;
        if (tree_.inSavepoint_) {
            tree_.undo_.push_back(Undo{Undo::Kind::Created, number, 0, {}, {}, false});
            tree_.snapshotted_.insert(number);
        }
        tree_.markDirty(number, c);
        return number;
    }

    // The way from the root down to the leaf where (key, row) belongs.
    std::vector<Step> descend(ByteSpan key, RowId row) {
        std::vector<Step> path;
        std::uint32_t n = index_.rootPage;
        bool leftmost = true, rightmost = true;
        while (true) {
            if (path.size() > kMaxDepth) corrupt("its pages form a loop");
            PackedIndexPage& p = page(n);
            std::size_t slot = p.lowerBound(key, row);
            if (p.leaf) {
                path.push_back(Step{n, slot, leftmost, rightmost});
                return path;
            }
            if (childCount(p) == 0) corrupt("node page " + std::to_string(n) + " has no children");
            // Past every stored entry: the tail child, or without one the
            // last child, whose last entry the new one will become.
            if (slot == p.size() && p.tailPage == 0) slot = p.size() - 1;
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

    bool halvesFit(const PackedIndexPage& p, std::size_t m) {
        return fitsOnPage(format_, lowerPart(p, m)) && fitsOnPage(format_, upperPart(p, m));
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
};

IndexTree::IndexTree(Pager& pager, PageAllocator& allocator, const TableDef& table, RealIndex& index,
                     std::size_t cacheBytes)
    : pager_(pager),
      allocator_(allocator),
      table_(table),
      index_(index),
      epoch_(pager.lockEpoch()),
      cacheBytes_(cacheBytes ? cacheBytes : kDefaultCacheBytes) {
    pager_.join(*this);
}

IndexTree::~IndexTree() {
    try {
        if (dirtyCount_ > 0 && pager_.writing()) stage();
    } catch (const Error&) {
        // The group cannot be whole without these pages; it is dropped.
        pager_.rollback();
    }
    pager_.leave(*this);
}

void IndexTree::checkEpoch() {
    if (pager_.lockEpoch() == epoch_) return;
    cache_.clear();
    dirtyCount_ = 0;
    epoch_ = pager_.lockEpoch();
}

IndexTree::CachedPage& IndexTree::cached(std::uint32_t number) {
    auto it = cache_.find(number);
    if (it == cache_.end()) {
        if (number == 0 || number >= pager_.stagedPageCount()) corrupt("a pointer leads outside the file");
        PageRef raw = pager_.read(number);
        if (!isIndexPage(*raw)) corrupt("page " + std::to_string(number) + " is not an index page");
        it = cache_.emplace(number, CachedPage{decodePackedIndexPage(pager_.format(), *raw), false, 0}).first;
    }
    it->second.lastUse = ++tick_;
    return it->second;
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
    inSavepoint_ = true;
    undo_.clear();
    snapshotted_.clear();
}

void IndexTree::releaseSavepoint() {
    inSavepoint_ = false;
    undo_.clear();
    snapshotted_.clear();
    trim();
}

void IndexTree::rollbackToSavepoint() {
    for (auto u = undo_.rbegin(); u != undo_.rend(); ++u) {
        auto it = cache_.find(u->page);
        if (it == cache_.end()) continue;
        CachedPage& c = it->second;
        switch (u->kind) {
            case Undo::Kind::Inserted: c.page.erase(u->slot, u->slot + 1); break;
            case Undo::Kind::Replaced: c.page.replace(u->slot, u->entry.key, u->entry.row); break;
            case Undo::Kind::Snapshot: c.page = std::move(u->snapshot); break;
            case Undo::Kind::Created:
                markClean(u->page, c);
                cache_.erase(it);
                continue;
        }
        if (u->wasDirty) markDirty(u->page, c);
        else markClean(u->page, c);
    }
    inSavepoint_ = false;
    undo_.clear();
    snapshotted_.clear();
}

void IndexTree::stage() {
    for (auto& [number, c] : cache_) {
        if (!c.dirty) continue;
        pager_.write(number, encodeIndexPage(pager_.format(), c.page));
        markClean(number, c);
    }
}

Bytes IndexTree::heldPage(std::uint32_t number) { return encodeIndexPage(pager_.format(), cache_.at(number).page); }

void IndexTree::forget() {
    cache_.clear();
    dirtyCount_ = 0;
    inSavepoint_ = false;
    undo_.clear();
    snapshotted_.clear();
}

// Lets go of the pages used longest ago, writing the changed ones into the
// group first; only between rows, when no savepoint log refers to them.
void IndexTree::trim() {
    // The pages' sizes are added up only when their number passes what the
    // budget allowed at the last count.
    if (cache_.size() <= pageLimit_) return;
    std::size_t bytes = 0;
    for (const auto& [number, c] : cache_) bytes += c.page.memory();
    if (bytes <= cacheBytes_) {
        pageLimit_ = cache_.size() * cacheBytes_ / std::max<std::size_t>(bytes, 1);
        return;
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byAge;
    byAge.reserve(cache_.size());
    for (const auto& [number, c] : cache_) byAge.emplace_back(c.lastUse, number);
    const std::size_t keep = cache_.size() * cacheBytes_ / bytes * 3 / 4;
    const std::size_t drop = cache_.size() - keep;
    std::nth_element(byAge.begin(), byAge.begin() + static_cast<std::ptrdiff_t>(drop), byAge.end());
    for (std::size_t i = 0; i < drop; ++i) {
        auto it = cache_.find(byAge[i].second);
        if (it->second.dirty) {
            pager_.write(it->first, encodeIndexPage(pager_.format(), it->second.page));
            markClean(it->first, it->second);
        }
        cache_.erase(it);
    }
    pageLimit_ = keep * 4 / 3;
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

IndexTree::InsertResult IndexTree::insert(const Bytes& key, RowId row) {
    // Two entries, each with its child pointer, must fit on a node page.
    if (2 * (key.size() + L::kRowPointerSize + L::kChildPointerSize) > L::capacity(pager_.format()))
        throw Error(ErrorCode::Unsupported,
                    "an index key of " + std::to_string(key.size()) + " bytes is too long for an index page");
    checkEpoch();
    if (!inSavepoint_) trim();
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

    std::vector<Step> path = s.descend(key, row);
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
