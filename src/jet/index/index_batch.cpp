#include "jet/index/index_batch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string_view>

namespace jet {

namespace {

std::uint64_t headOf(ByteSpan key) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head = head << 8 | (i < key.size() ? key[i] : 0);
    return head;
}

std::size_t hashOf(ByteSpan key) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

bool sameBytes(ByteSpan a, ByteSpan b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

}  // namespace

void IndexBatch::add(ByteSpan key, RowId row) {
    entries_.push_back(Entry{headOf(key), static_cast<std::uint32_t>(arena_.size()),
                             static_cast<std::uint32_t>(key.size()), row.packed()});
    arena_.insert(arena_.end(), key.begin(), key.end());
    if (unique_) index(static_cast<std::uint32_t>(entries_.size() - 1));
}

// Kept at most half full, so that a search meets an empty slot soon.
void IndexBatch::index(std::uint32_t entry) {
    if (2 * entries_.size() > slots_.size()) {
        reindex();
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hashOf(keyOf(entries_[entry])) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = entry + 1;
}

void IndexBatch::reindex() {
    slots_.assign(std::bit_ceil(std::max<std::size_t>(64, 4 * entries_.size())), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t e = 0; e < entries_.size(); ++e) {
        std::size_t at = hashOf(keyOf(entries_[e])) & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = e + 1;
    }
}

// Only unique indexes are asked at every row; another index is asked only
// to follow a relationship, which Access makes to unique indexes.
bool IndexBatch::containsKey(ByteSpan key) const {
    if (!unique_)
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return sameBytes(keyOf(e), key); });
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hashOf(key) & mask; slots_[at] != 0; at = (at + 1) & mask)
        if (sameBytes(keyOf(entries_[slots_[at] - 1]), key)) return true;
    return false;
}

std::size_t IndexBatch::memory() const {
    return arena_.capacity() + entries_.capacity() * sizeof(Entry) + slots_.capacity() * sizeof(std::uint32_t);
}

// A row is taken back rarely, and whole: the table is built again.
void IndexBatch::truncate(std::size_t mark) {
    if (mark >= entries_.size()) return;
    arena_.resize(entries_[mark].offset);
    entries_.resize(mark);
    if (unique_) reindex();
}

// Emptied batches give their memory back to the writer's budget.
void IndexBatch::clear() {
    arena_ = Bytes();
    entries_ = std::vector<Entry>();
    slots_ = std::vector<std::uint32_t>();
}

void IndexBatch::sortEntries() {
    const std::uint8_t* bytes = arena_.data();
    std::sort(entries_.begin(), entries_.end(), [bytes](const Entry& a, const Entry& b) {
        if (a.head != b.head) return a.head < b.head;
        const int c = std::memcmp(bytes + a.offset, bytes + b.offset, std::min(a.length, b.length));
        if (c != 0) return c < 0;
        if (a.length != b.length) return a.length < b.length;
        return a.row < b.row;
    });
}

}  // namespace jet
