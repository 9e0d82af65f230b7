/*
 * Reads, edits and writes index pages. decodePackedIndexPage walks the entry mask to split the
 * entry area into entries and restores the shared prefix on all but the first. It loads them into
 * a PackedIndexPage: one arena of key bytes plus a record per entry holding the key's first eight
 * bytes for fast comparison. lowerBound, insert, replace and erase work on that form, and store
 * repacks the arena when dead bytes pile up. fitsOnPage and rangeFitsOnPage measure entries as
 * stored, and encodeIndexPage writes them through IndexPageWriter.
 */
#include "jet/index/index_page.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace jet {

namespace {

// The bits set in a byte, without the library call that counting them
// takes on processors of the baseline instruction set.
constexpr std::array<std::uint8_t, 256> kBitsSet = [] {
    std::array<std::uint8_t, 256> t{};
    // Each count is the low bit plus the count of the byte shifted right, which the loop has
    // already filled: 6 takes 0 + t[3] = 0 + (1 + t[1]) = 2.
    for (unsigned b = 1; b < 256; ++b) t[b] = static_cast<std::uint8_t>((b & 1) + t[b >> 1]);
    return t;
}();

std::size_t bitsSet(std::uint8_t b) { return kBitsSet[b]; }

// Calls `end(offset)` with where each entry ends, from the first entry.
// Only the bytes of the mask that mark an entry's end are looked into; most
// are empty.
template <class End>
void forEachEntryEnd(ByteSpan mask, End end) {
    for (std::size_t i = 0; i < mask.size(); ++i)
        for (unsigned bits = mask[i]; bits != 0; bits &= bits - 1) {
            const std::size_t bit = i * 8 + static_cast<std::size_t>(std::countr_zero(bits));
            // A set bit 0 would mark an entry ending where the first one starts, and is not
            // reported.
            if (bit != 0) end(bit);
        }
}

using L = IndexPageLayout;

[[noreturn]] void corrupt(const std::string& what) {
    throw Error(ErrorCode::Corrupt, "an index page is damaged: " + what);
}

// Leaf entries end with a row pointer only; node entries also carry a child page pointer after it.
std::size_t trailerSize(bool leaf) { return L::kRowPointerSize + (leaf ? 0 : L::kChildPointerSize); }

std::uint32_t bigEndian(ByteSpan b, std::size_t off, std::size_t size) {
    requireRange(b, off, size);
    std::uint32_t v = 0;
    // Reads `size` bytes most significant first; row pointers use it for their page number.
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | b[off + i];
    return v;
}

void putBigEndian(std::uint8_t* out, std::uint32_t v, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * (size - 1 - i)));
}

// The largest prefix the format's prefix-length field can hold: 255 for one byte, 65535 for two.
std::size_t maxPrefix(const Format& f) { return (std::size_t{1} << (8 * L::prefixLengthSize(f))) - 1; }

// The prefix a page needs: none when the entries fit without one, else the
// leading key bytes every entry shares. Entries are sorted, so those of the
// first and the last entry are shared by all in between. The prefix stays
// within the keys, never reaching into the row pointers.
std::size_t prefixFor(const Format& f, const PackedIndexPage& p) {
    // A single entry has nothing to share with, and entries that already fit are stored whole.
    if (p.keyBytes() + p.size() * trailerSize(p.leaf) <= L::capacity(f) || p.size() < 2) return 0;
    ByteSpan a = p.key(0), b = p.key(p.size() - 1);
    auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // mismatch stops at the first differing byte of the first and last key: "abcx" and "abzz"
    // share 2, capped at what the field can hold.
    return std::min(static_cast<std::size_t>(diff.first - a.begin()), maxPrefix(f));
}

std::size_t storedSize(const Format& f, const PackedIndexPage& p) {
    if (p.empty()) return 0;
    // The first entry is stored whole and every other one drops the prefix: three 10-byte keys
    // sharing 4 bytes take 30 - 4 × 2 = 22 key bytes plus their trailers.
    return p.keyBytes() + p.size() * trailerSize(p.leaf) - prefixFor(f, p) * (p.size() - 1);
}

PackedIndexPage pack(const IndexPage& page) {
    PackedIndexPage p;
    // Copies only the links part through the base class; the entries follow one by one.
    static_cast<IndexPageLinks&>(p) = page;
    for (const IndexEntry& e : page.entries) p.insert(p.size(), e.key, e.row, e.child);
    return p;
}

// The first eight bytes of a key as a number that orders as they do.
std::uint64_t keyHead(ByteSpan k) {
    std::uint64_t head = 0;
    // Short keys are zero-filled, so "ab" and "ab\0" get equal heads; equal heads therefore never
    // decide an order alone.
    for (std::size_t i = 0; i < 8; ++i) head = (head << 8) | (i < k.size() ? k[i] : 0);
    return head;
}

}  // namespace

std::strong_ordering IndexEntry::operator<=>(const IndexEntry& other) const {
    // Bytes compare unsigned, a shorter key first when it starts the other.
    auto c = std::lexicographical_compare_three_way(key.begin(), key.end(), other.key.begin(), other.key.end());
    if (c != 0) return c;
    // Equal keys order by row, which gives each entry one place.
    return row <=> other.row;
}

IndexEntry PackedIndexPage::entry(std::size_t i) const {
    ByteSpan k = key(i);
    return IndexEntry{Bytes(k.begin(), k.end()), row(i), child(i)};
}

std::size_t PackedIndexPage::keyBytes(std::size_t from, std::size_t to) const {
    std::size_t total = 0;
    for (std::size_t i = from; i < to; ++i) total += refs_[i].length;
    return total;
}

std::strong_ordering PackedIndexPage::compare(std::size_t i, ByteSpan k, RowId r) const {
    return compare(refs_[i], k, keyHead(k), r);
}

// Most keys differ in their first bytes, which the record holds: the search
// then needs no visit to the key itself.
std::strong_ordering PackedIndexPage::compare(const Ref& ref, ByteSpan k, std::uint64_t head, RowId r) const {
    // Different heads decide the order, since heads order as the first eight bytes do; equal heads
    // fall through to the full bytes.
    if (ref.head != head) return ref.head <=> head;
    // Bytes compare unsigned, a shorter key first when it starts the other.
    const std::size_t common = std::min<std::size_t>(ref.length, k.size());
    // memcmp is skipped for a zero common length, where an empty arena's data() need not be a
    // valid pointer.
    int c = common == 0 ? 0 : std::memcmp(arena_.data() + ref.offset, k.data(), common);
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    if (ref.length != k.size()) return ref.length <=> k.size();
    // Same key bytes: the row pointer breaks the tie, as in IndexEntry's order.
    return RowId::fromPacked(ref.row) <=> r;
}

std::size_t PackedIndexPage::lowerBound(ByteSpan k, RowId r) const {
    const std::uint64_t head = keyHead(k);
    // Keys that arrive in order (auto-numbers, dates) go after the last.
    if (refs_.empty() || compare(refs_.back(), k, head, r) < 0) return refs_.size();
    // The last record is known not to be less, so the search stays within [0, size - 1] and ends
    // at the first record not below (k, r).
    std::size_t lo = 0, hi = refs_.size() - 1;
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (compare(refs_[mid], k, head, r) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

std::uint16_t PackedIndexPage::store(ByteSpan k) {
    // Keys replaced or erased leave their bytes behind; once they are as
    // many as the live ones, the buffer is packed again.
    if (arena_.size() > 2 * keyBytes_ + 256) {
        Bytes packed;
        packed.reserve(keyBytes_ + k.size() + 256);
        // Copies each live key in record order and points its record at the new place; bytes that
        // no record refers to are left behind.
        for (Ref& r : refs_) {
            auto at = static_cast<std::uint16_t>(packed.size());
            packed.insert(packed.end(), arena_.begin() + r.offset, arena_.begin() + r.offset + r.length);
            r.offset = at;
        }
        arena_.swap(packed);
    }
    // A page's keys fit its 4 KB, replaced ones within twice that: offsets
    // stay far below 64 KB.
    if (arena_.size() + k.size() > UINT16_MAX) throw Error(ErrorCode::Corrupt, "an index page holds too many keys");
    const std::size_t at = arena_.size();
    arena_.resize(at + k.size());
    // memcpy is skipped for an empty key, whose data() may be null.
    if (!k.empty()) std::memcpy(arena_.data() + at, k.data(), k.size());
    return static_cast<std::uint16_t>(at);
}

void PackedIndexPage::insert(std::size_t at, ByteSpan k, RowId r, std::uint32_t c) {
    // A key's length is kept in 16 bits.
    if (k.size() > UINT16_MAX) throw Error(ErrorCode::Unsupported, "an index key is too long");
    std::uint16_t offset = store(k);
    // The head is taken once here, so most later comparisons need not read the arena.
    const Ref ref{keyHead(k), r.packed(), c, offset, static_cast<std::uint16_t>(k.size())};
    if (at == refs_.size()) refs_.push_back(ref);
    else refs_.insert(refs_.begin() + static_cast<std::ptrdiff_t>(at), ref);
    keyBytes_ += k.size();
}

void PackedIndexPage::replace(std::size_t i, ByteSpan k, RowId r) {
    if (k.size() > UINT16_MAX) throw Error(ErrorCode::Unsupported, "an index key is too long");
    // The old length leaves the live count before store(), so a repack there weighs the arena
    // against the keys that stay.
    keyBytes_ -= refs_[i].length;
    std::uint16_t offset = store(k);
    Ref& ref = refs_[i];
    ref.offset = offset;
    ref.length = static_cast<std::uint16_t>(k.size());
    ref.head = keyHead(k);
    ref.row = r.packed();
    keyBytes_ += k.size();
}

void PackedIndexPage::erase(std::size_t from, std::size_t to) {
    // The erased keys' bytes stay in the arena until a later store() repacks it.
    keyBytes_ -= keyBytes(from, to);
    refs_.erase(refs_.begin() + static_cast<std::ptrdiff_t>(from), refs_.begin() + static_cast<std::ptrdiff_t>(to));
}

void PackedIndexPage::append(const PackedIndexPage& other, std::size_t from, std::size_t to) {
    // Reserves room for the arriving keys and records at once, so the inserts below do not grow
    // the buffers step by step.
    reserve(keyBytes_ + other.keyBytes(from, to), size() + (to - from));
    // insert() copies each key into this page's own arena.
    for (std::size_t i = from; i < to; ++i) insert(size(), other.key(i), other.row(i), other.child(i));
}

void PackedIndexPage::reserve(std::size_t keyBytes, std::size_t entries) {
    arena_.reserve(keyBytes);
    refs_.reserve(entries);
}

bool isIndexPage(ByteSpan page) {
    // Only the type byte is checked: leaf or node.
    return !page.empty() && (page[L::kTypeOffset] == kPageIndexLeaf || page[L::kTypeOffset] == kPageIndexNode);
}

PackedIndexPage decodePackedIndexPage(const Format& f, ByteSpan page) {
    // The full page size is required before any header field is read.
    if (page.size() < f.pageSize) corrupt("the page is truncated");
    if (!isIndexPage(page)) corrupt("the page is not an index page");
    PackedIndexPage p;
    p.leaf = page[L::kTypeOffset] == kPageIndexLeaf;
    p.tdefPage = u32(page, L::kTdefPageOffset);
    p.prevPage = u32(page, f.indexPrevPageOffset);
    p.nextPage = u32(page, f.indexNextPageOffset);
    p.tailPage = u32(page, f.indexTailPageOffset);
    std::size_t prefixLength =
        L::prefixLengthSize(f) == 1 ? u8(page, f.indexPrefixLengthOffset) : u16(page, f.indexPrefixLengthOffset);
    const std::size_t trailer = trailerSize(p.leaf);
    ByteSpan mask = sub(page, f.indexEntryMaskOffset, f.indexEntryMaskSize);
    ByteSpan data = page.subspan(f.indexFirstEntryOffset);
    // Kept pages take what their keys need: the stored entries bound them,
    // with the shared prefix once for each.
    std::size_t entries = 0, used = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (!mask[i]) continue;
        // used ends up one past the highest set bit of the last nonzero mask byte, a bound on the
        // stored bytes: mask[2] = 0x10 gives 2 × 8 + 5 = 21.
        entries += bitsSet(mask[i]);
        used = i * 8 + static_cast<std::size_t>(std::bit_width(mask[i]));
    }
    // Every entry after the first gets the prefix back, so prefixLength × entries covers what the
    // arena will hold.
    p.reserve(used + prefixLength * entries, entries);
    // Entries after the first lack the shared prefix; only then is an
    // entry put together before it is read.
    Bytes whole;
    ByteSpan prefix;
    std::size_t start = 0;
    forEachEntryEnd(mask, [&](std::size_t bit) {
        // An end past the entry area means a damaged mask.
        if (bit > data.size()) corrupt("an entry reaches past the end of the page");
        ByteSpan entry = data.subspan(start, bit - start);
        if (p.empty()) {
            if (prefixLength > entry.size()) corrupt("the shared prefix is longer than the first entry");
            // The first entry is stored whole; its leading prefixLength bytes are what the others
            // share, and `prefix` views them in the page.
            prefix = entry.first(prefixLength);
        } else if (prefixLength > 0) {
            // Rebuilds the entry in `whole`, reused from entry to entry, before splitting it.
            whole.assign(prefix.begin(), prefix.end());
            whole.insert(whole.end(), entry.begin(), entry.end());
            entry = whole;
        }
        if (entry.size() < trailer) corrupt("an entry is shorter than its pointers");
        const std::size_t keyEnd = entry.size() - trailer;
        // The row pointer's last byte is the row within the page; the bytes before it hold the
        // page number, big-endian.
        RowId row{bigEndian(entry, keyEnd, L::kRowPointerSize - 1), entry[keyEnd + L::kRowPointerSize - 1]};
        // Only node entries carry a child page pointer after the row pointer; leaves get 0.
        std::uint32_t child = p.leaf ? 0 : bigEndian(entry, keyEnd + L::kRowPointerSize, L::kChildPointerSize);
        // insert() copies the key into the arena, so the next entry may overwrite `whole`.
        p.insert(p.size(), entry.first(keyEnd), row, child);
        // The next entry starts where this one ended.
        start = bit;
    });
    return p;
}

bool readStoredLeaf(const Format& f, ByteSpan page, StoredLeaf& out) {
    if (page.size() < f.pageSize) corrupt("the page is truncated");
    // Returns false without reading entries for a node page or, below, a leaf with a shared
    // prefix, which this reader does not handle.
    if (page[L::kTypeOffset] != kPageIndexLeaf) return false;
    const std::size_t prefixLength =
        L::prefixLengthSize(f) == 1 ? u8(page, f.indexPrefixLengthOffset) : u16(page, f.indexPrefixLengthOffset);
    if (prefixLength != 0) return false;
    out.links.leaf = true;
    out.links.tdefPage = u32(page, L::kTdefPageOffset);
    out.links.prevPage = u32(page, f.indexPrevPageOffset);
    out.links.nextPage = u32(page, f.indexNextPageOffset);
    // Leaves have no tail page, so 0 is set without reading the field.
    out.links.tailPage = 0;
    // Cleared first, so a reused StoredLeaf holds only this page's entries.
    out.entries.clear();
    ByteSpan data = page.subspan(f.indexFirstEntryOffset);
    std::size_t start = 0;
    forEachEntryEnd(sub(page, f.indexEntryMaskOffset, f.indexEntryMaskSize), [&](std::size_t bit) {
        if (bit > data.size()) corrupt("an entry reaches past the end of the page");
        ByteSpan entry = data.subspan(start, bit - start);
        if (entry.size() < L::kRowPointerSize) corrupt("an entry is shorter than its pointers");
        const std::size_t keyEnd = entry.size() - L::kRowPointerSize;
        out.entries.push_back(StoredLeaf::Entry{
            entry.first(keyEnd),
            RowId{bigEndian(entry, keyEnd, L::kRowPointerSize - 1), entry[keyEnd + L::kRowPointerSize - 1]}});
        start = bit;
    });
    return true;
}

IndexPage decodeIndexPage(const Format& f, ByteSpan page) {
    // Decodes into the packed form, then copies each key out into an IndexEntry of its own.
    PackedIndexPage packed = decodePackedIndexPage(f, page);
    IndexPage p;
    static_cast<IndexPageLinks&>(p) = packed;
    for (std::size_t i = 0; i < packed.size(); ++i) p.entries.push_back(packed.entry(i));
    return p;
}

// Measures with storedSize(), which makes the same prefix choice as encodeIndexPage.
bool fitsOnPage(const Format& f, const PackedIndexPage& p) { return storedSize(f, p) <= L::capacity(f); }

// As storedSize() would count the entries on a page of their own.
bool rangeFitsOnPage(const Format& f, const PackedIndexPage& p, std::size_t from, std::size_t to) {
    // An empty range always fits.
    if (from >= to) return true;
    const std::size_t count = to - from;
    const std::size_t bytes = p.keyBytes(from, to) + count * trailerSize(p.leaf);
    // Like prefixFor, a range that fits raw or has one entry uses no prefix and is compared
    // directly.
    if (bytes <= L::capacity(f) || count < 2) return bytes <= L::capacity(f);
    ByteSpan a = p.key(from), b = p.key(to - 1);
    const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const std::size_t prefix = std::min(static_cast<std::size_t>(diff.first - a.begin()), maxPrefix(f));
    // Worked: 100 entries sharing a 3-byte prefix save 3 × 99 = 297 bytes.
    return bytes - prefix * (count - 1) <= L::capacity(f);
}

// Packs a copy first, so both kinds of page are measured by one rule.
bool fitsOnPage(const Format& f, const IndexPage& p) { return fitsOnPage(f, pack(p)); }

IndexPageWriter::IndexPageWriter(const Format& f, const IndexPageLinks& links, std::size_t prefix)
    : f_(f), page_(f.pageSize, 0), leaf_(links.leaf), prefix_(prefix) {
    page_[L::kTypeOffset] = links.leaf ? kPageIndexLeaf : kPageIndexNode;
    page_[L::kMarkerOffset] = L::kMarker;
    put32(page_, L::kTdefPageOffset, links.tdefPage);
    put32(page_, f.indexPrevPageOffset, links.prevPage);
    put32(page_, f.indexNextPageOffset, links.nextPage);
    // Leaves store no tail page.
    put32(page_, f.indexTailPageOffset, links.leaf ? 0 : links.tailPage);
    if (L::prefixLengthSize(f) == 1) put8(page_, f.indexPrefixLengthOffset, static_cast<std::uint8_t>(prefix));
    else put16(page_, f.indexPrefixLengthOffset, static_cast<std::uint16_t>(prefix));
    // Node pages also carry a flag byte at a format-dependent offset.
    if (!links.leaf) page_[L::nodeFlagOffset(f)] = L::kNodePageFlag;
}

void IndexPageWriter::add(ByteSpan key, RowId row, std::uint32_t child) {
    // Every entry but the first drops its first prefix_ bytes, which the caller must have made the
    // bytes all entries share.
    ByteSpan k = key.subspan(count_ == 0 ? 0 : prefix_);
    const std::size_t size = k.size() + trailerSize(leaf_);
    // An entry that would pass the capacity is refused, leaving the page as it was.
    if (pos_ + size > L::capacity(f_)) throw Error(ErrorCode::Usage, "index entries do not fit on one page");
    std::uint8_t* out = page_.data() + f_.indexFirstEntryOffset + pos_;
    std::copy(k.begin(), k.end(), out);
    putBigEndian(out + k.size(), row.page, L::kRowPointerSize - 1);
    out[k.size() + L::kRowPointerSize - 1] = row.row;
    if (!leaf_) putBigEndian(out + k.size() + L::kRowPointerSize, child, L::kChildPointerSize);
    pos_ += size;
    // Sets the mask bit at the offset where this entry ends, counted from the first entry, as
    // forEachEntryEnd reads it back: an end at 37 sets bit 5 of mask byte 4.
    page_[f_.indexEntryMaskOffset + pos_ / 8] |= static_cast<std::uint8_t>(1u << (pos_ % 8));
    ++count_;
}

Bytes IndexPageWriter::finish() {
    // Records the unused room; the page is moved out, so the writer is not used again.
    put16(page_, L::kFreeSpaceOffset, static_cast<std::uint16_t>(L::capacity(f_) - pos_));
    return std::move(page_);
}

std::size_t IndexPageWriter::room(const Format& f) { return L::capacity(f); }

Bytes encodeIndexPage(const Format& f, const PackedIndexPage& p) {
    // The whole page is checked first, so the writer never throws after writing part of it.
    if (!fitsOnPage(f, p)) throw Error(ErrorCode::Usage, "index entries do not fit on one page");
    // prefixFor gives the same prefix that fitsOnPage counted.
    IndexPageWriter writer(f, p, prefixFor(f, p));
    for (std::size_t i = 0; i < p.size(); ++i) writer.add(p.key(i), p.row(i), p.child(i));
    return writer.finish();
}

// Packs the entries first, then encodes as above.
Bytes encodeIndexPage(const Format& f, const IndexPage& p) { return encodeIndexPage(f, pack(p)); }

}  // namespace jet
