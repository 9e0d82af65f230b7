/*
 * Compares an index with the entries its table's rows call for by merging two sorted streams.
 * HeldEntries turns a walk of the index into SortedEntry values keyed by key and rowNumber, counts
 * them and notes where the order first breaks. difference counts the entries found on only one
 * side. compareIndex tries one pass against the walk. If that pass finds the index out of order,
 * it copies the index into a second sorter and merges again. repeatsMarkedKey scans one sorter's
 * sorted output.
 */
#include "jet/check/index_check.h"

#include <algorithm>

#include "jet/index/index_reader.h"

namespace jet {

namespace {

// The entries of an index as a stream in the sorter's terms, counted, with
// the first place where the order breaks.
class HeldEntries {
public:
    HeldEntries(Pager& pager, std::uint32_t rootPage) : walk_(pager, rootPage) {}

    const SortedEntry* next() {
        const IndexEntry* e = walk_.next();
        if (!e) return nullptr;
        current_ = SortedEntry{e->key, rowNumber(e->row)};
        // Using >= 0 flags an entry equal to the one before as well as a smaller one; the position
        // is zero-based, so (a,1),(a,1) records 1. Only the first break is kept.
        if (count_ > 0 && !outOfOrderAt_ && compareEntries(SortedEntry{previousKey_, previousNumber_}, current_) >= 0)
            outOfOrderAt_ = count_;
        // The previous key is kept as owned bytes for the next call's comparison.
        previousKey_.assign(e->key.begin(), e->key.end());
        previousNumber_ = current_.number;
        ++count_;
        return &current_;
    }

    std::uint64_t count() const { return count_; }
    std::optional<std::uint64_t> outOfOrderAt() const { return outOfOrderAt_; }

private:
    IndexWalk walk_;
    SortedEntry current_;
    Bytes previousKey_;
    std::uint64_t previousNumber_ = 0;
    std::uint64_t count_ = 0;
    std::optional<std::uint64_t> outOfOrderAt_;
};

struct Difference {
    std::uint64_t onlyLeft = 0;
    std::uint64_t onlyRight = 0;
};

// How two sorted streams differ, each entry counted as often as it occurs;
// both are read to their ends.
template <typename Left, typename Right>
Difference difference(Left& left, Right& right) {
    Difference d;
    const SortedEntry* l = left.next();
    const SortedEntry* r = right.next();
    while (l || r) {
        // Once one stream is exhausted, every remaining entry of the other counts on its own side:
        // left (a,1),(b,2) against right (b,2) gives onlyLeft 1.
        const auto order = !r   ? std::strong_ordering::less
                           : !l ? std::strong_ordering::greater
                                : compareEntries(*l, *r);
        if (order < 0) {
            ++d.onlyLeft;
            l = left.next();
        } else if (order > 0) {
            ++d.onlyRight;
            r = right.next();
        } else {
            // A match consumes one entry from each side, so duplicates are counted one by one: two
            // (a,1) on the left and one on the right leave onlyLeft 1.
            l = left.next();
            r = right.next();
        }
    }
    return d;
}

Difference differenceFromSortedIndex(Pager& pager, std::uint32_t rootPage, ExternalSorter& expected,
                                     std::size_t memoryBytes) {
    ExternalSorter sorted(memoryBytes);
    // The index is walked again from its root, and `expected` is read a second time.
    IndexWalk walk(pager, rootPage);
    while (const IndexEntry* e = walk.next()) sorted.add(e->key, rowNumber(e->row));
    ExternalSorter::Reader rows = expected.read();
    ExternalSorter::Reader held = sorted.read();
    return difference(rows, held);
}

}  // namespace

// The page goes above the low eight bits and the row into them: page 3, row 5 gives 3 << 8 | 5 =
// 773.
std::uint64_t rowNumber(RowId row) { return (static_cast<std::uint64_t>(row.page) << 8) | row.row; }

IndexComparison compareIndex(Pager& pager, std::uint32_t rootPage, ExternalSorter& expected, std::size_t memoryBytes) {
    IndexComparison c;
    c.expected = expected.size();
    HeldEntries held(pager, rootPage);
    ExternalSorter::Reader rows = expected.read();
    // The merge runs before the order is known, because only the finished walk reveals a break.
    Difference d = difference(rows, held);
    c.held = held.count();
    c.outOfOrderAt = held.outOfOrderAt();
    // Matching in one pass holds only for an index in order.
    if (c.outOfOrderAt) d = differenceFromSortedIndex(pager, rootPage, expected, memoryBytes);
    c.missing = d.onlyLeft;
    c.extra = d.onlyRight;
    return c;
}

bool repeatsMarkedKey(ExternalSorter& entries, std::uint8_t mark) {
    ExternalSorter::Reader reader = entries.read();
    // The entries of one key sit together, marked or not.
    Bytes lastMarked;
    bool anyMarked = false;
    while (const SortedEntry* e = reader.next()) {
        if (e->mark != mark) continue;
        // Unmarked entries between two marked ones do not reset lastMarked: marked k, unmarked k,
        // marked k still returns true.
        if (anyMarked && std::ranges::equal(e->key, lastMarked)) return true;
        lastMarked.assign(e->key.begin(), e->key.end());
        anyMarked = true;
    }
    return false;
}

}  // namespace jet
