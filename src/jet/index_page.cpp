/*
 * Converts index pages between their on-disk bytes and IndexPage values. Decoding reads the header
 * pointers, then walks the entry bitmap, whose set bits mark where each entry ends in the entry
 * area. It rebuilds every later entry by putting the first entry's shared prefix back in front.
 * Encoding does the reverse: it checks that the entries fit, chooses a prefix only when they would
 * not fit whole, and writes the first entry whole and the rest without the prefix. The
 * anonymous-namespace size helpers serve both fitsOnPage and encodeIndexPage, so the two agree on
 * what a page takes.
 */
#include "jet/index_page.h"

#include <algorithm>

namespace jet {

namespace {

using L = IndexPageLayout;

[[noreturn]] void corrupt(const std::string& what) {
    throw Error(ErrorCode::Corrupt, "an index page is damaged: " + what);
}

// A leaf entry ends with the 4-byte row pointer; a node entry adds the 4-byte child page after it,
// so trailers are 4 or 8 bytes.
std::size_t trailerSize(bool leaf) { return L::kRowPointerSize + (leaf ? 0 : L::kChildPointerSize); }

std::size_t entrySize(const IndexEntry& e, bool leaf) { return e.key.size() + trailerSize(leaf); }

// Reads `size` bytes most significant first: 00 01 02 gives 0x000102, which is 258.
std::uint32_t bigEndian(ByteSpan b, std::size_t off, std::size_t size) {
    requireRange(b, off, size);
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | b[off + i];
    return v;
}

void putBigEndian(Bytes& out, std::uint32_t v, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * (size - 1 - i))));
}

// The key is whatever precedes the trailer, so it may be empty; the row pointer is a 3-byte page
// and then a 1-byte row, and node entries end with the child page.
IndexEntry decodeEntry(ByteSpan bytes, bool leaf) {
    std::size_t trailer = trailerSize(leaf);
    if (bytes.size() < trailer) corrupt("an entry is shorter than its pointers");
    std::size_t keyEnd = bytes.size() - trailer;
    IndexEntry e;
    e.key.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keyEnd));
    e.row.page = bigEndian(bytes, keyEnd, L::kRowPointerSize - 1);
    e.row.row = bytes[keyEnd + L::kRowPointerSize - 1];
    if (!leaf) e.child = bigEndian(bytes, keyEnd + L::kRowPointerSize, L::kChildPointerSize);
    return e;
}

Bytes entryBytes(const IndexEntry& e, bool leaf) {
    Bytes out(e.key);
    putBigEndian(out, e.row.page, L::kRowPointerSize - 1);
    out.push_back(e.row.row);
    if (!leaf) putBigEndian(out, e.child, L::kChildPointerSize);
    return out;
}

std::size_t uncompressedSize(const IndexPage& p) {
    std::size_t total = 0;
    for (const IndexEntry& e : p.entries) total += entrySize(e, p.leaf);
    return total;
}

// The leading key bytes every entry shares. Entries are sorted, so those
// of the first and the last entry are shared by all in between. The prefix
// stays within the keys, never reaching into the row pointers.
std::size_t commonPrefix(const IndexPage& p) {
    // With one entry or none, nothing is shared, so no prefix is used.
    if (p.entries.size() < 2) return 0;
    const Bytes& a = p.entries.front().key;
    const Bytes& b = p.entries.back().key;
    auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(diff.first - a.begin());
}

// A 1-byte length field caps the prefix at 255, a 2-byte field at 65535.
std::size_t maxPrefix(const Format& f) { return (std::size_t{1} << (8 * L::prefixLengthSize(f))) - 1; }

// The prefix a page needs: none when the entries fit without one.
std::size_t prefixFor(const Format& f, const IndexPage& p) {
    if (uncompressedSize(p) <= L::capacity(f)) return 0;
    return std::min(commonPrefix(p), maxPrefix(f));
}

std::size_t storedSize(const Format& f, const IndexPage& p) {
    std::size_t prefix = prefixFor(f, p);
    std::size_t total = uncompressedSize(p);
    // The first entry keeps its prefix and each later one drops it: three 20-byte entries sharing
    // 10 bytes take 60 - 2*10 = 40 bytes.
    return p.entries.empty() ? 0 : total - prefix * (p.entries.size() - 1);
}

}  // namespace

std::strong_ordering IndexEntry::operator<=>(const IndexEntry& other) const {
    // Bytes compare unsigned, a shorter key first when it starts the other.
    auto c = std::lexicographical_compare_three_way(key.begin(), key.end(), other.key.begin(), other.key.end());
    if (c != 0) return c;
    // Equal keys fall back to the row pointer, so entries of different rows with the same key
    // still have a strict order.
    return row <=> other.row;
}

bool isIndexPage(ByteSpan page) {
    return !page.empty() && (page[L::kTypeOffset] == kPageIndexLeaf || page[L::kTypeOffset] == kPageIndexNode);
}

IndexPage decodeIndexPage(const Format& f, ByteSpan page) {
    // Every offset read below lies within one page, so a shorter span is rejected before any field
    // is read.
    if (page.size() < f.pageSize) corrupt("the page is truncated");
    if (!isIndexPage(page)) corrupt("the page is not an index page");
    IndexPage p;
    p.leaf = page[L::kTypeOffset] == kPageIndexLeaf;
    p.tdefPage = u32(page, L::kTdefPageOffset);
    p.prevPage = u32(page, f.indexPrevPageOffset);
    p.nextPage = u32(page, f.indexNextPageOffset);
    p.tailPage = u32(page, f.indexTailPageOffset);
    std::size_t prefixLength = L::prefixLengthSize(f) == 1 ? u8(page, f.indexPrefixLengthOffset)
                                                            : u16(page, f.indexPrefixLengthOffset);

    ByteSpan mask = sub(page, f.indexEntryMaskOffset, f.indexEntryMaskSize);
    ByteSpan data = page.subspan(f.indexFirstEntryOffset);
    Bytes prefix;
    std::size_t start = 0;
    // A set bit i means an entry ends i bytes into the entry area, so each entry runs from the
    // previous end to i. Bit 0 would mark an empty entry, so the scan starts at bit 1.
    for (std::size_t bit = 1; bit < mask.size() * 8; ++bit) {
        if ((mask[bit / 8] & (1u << (bit % 8))) == 0) continue;
        if (bit > data.size()) corrupt("an entry reaches past the end of the page");
        ByteSpan stored = data.subspan(start, bit - start);
        if (p.entries.empty()) {
            // Only the first entry is stored whole, and the shared prefix is taken from its
            // leading bytes.
            if (prefixLength > stored.size()) corrupt("the shared prefix is longer than the first entry");
            prefix.assign(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(prefixLength));
            p.entries.push_back(decodeEntry(stored, p.leaf));
        } else {
            // Later entries were stored without the prefix, so it is put back before they are
            // decoded.
            Bytes whole(prefix);
            whole.insert(whole.end(), stored.begin(), stored.end());
            p.entries.push_back(decodeEntry(whole, p.leaf));
        }
        start = bit;
    }
    return p;
}

bool fitsOnPage(const Format& f, const IndexPage& p) { return storedSize(f, p) <= L::capacity(f); }

Bytes encodeIndexPage(const Format& f, const IndexPage& p) {
    if (!fitsOnPage(f, p)) throw Error(ErrorCode::Usage, "index entries do not fit on one page");
    std::size_t prefix = prefixFor(f, p);

    Bytes page(f.pageSize, 0);
    page[L::kTypeOffset] = p.leaf ? kPageIndexLeaf : kPageIndexNode;
    page[L::kMarkerOffset] = L::kMarker;
    put32(page, L::kTdefPageOffset, p.tdefPage);
    put32(page, f.indexPrevPageOffset, p.prevPage);
    put32(page, f.indexNextPageOffset, p.nextPage);
    // Leaves have no tail child, so their tail pointer is written as zero.
    put32(page, f.indexTailPageOffset, p.leaf ? 0 : p.tailPage);
    // The cast keeps only the field's width; maxPrefix already limits the prefix to what that
    // width holds.
    if (L::prefixLengthSize(f) == 1) put8(page, f.indexPrefixLengthOffset, static_cast<std::uint8_t>(prefix));
    else put16(page, f.indexPrefixLengthOffset, static_cast<std::uint16_t>(prefix));
    if (!p.leaf) page[L::nodeFlagOffset(f)] = L::kNodePageFlag;

    std::size_t pos = 0;
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        Bytes bytes = entryBytes(p.entries[i], p.leaf);
        // Only entries after the first drop the shared prefix; with a zero prefix, every entry is
        // written whole.
        std::size_t skip = i == 0 ? 0 : prefix;
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end(),
                  page.begin() + static_cast<std::ptrdiff_t>(f.indexFirstEntryOffset + pos));
        pos += bytes.size() - skip;
        // pos is now where this entry ends in the entry area: an end at byte 20 sets bit 4 of mask
        // byte 2, which is how decodeIndexPage reads it.
        page[f.indexEntryMaskOffset + pos / 8] |= static_cast<std::uint8_t>(1u << (pos % 8));
    }
    // pos equals storedSize, which fitsOnPage kept within capacity, so the subtraction cannot go
    // below zero.
    put16(page, L::kFreeSpaceOffset, static_cast<std::uint16_t>(L::capacity(f) - pos));
    return page;
}

}  // namespace jet
