// Index pages: leaf pages (one entry per row: key and row pointer) and node
// pages (one entry per child page but the last: the child's last entry and
// the child's page number; the last child sits in the tail pointer).
// Entries are packed back to back after a bitmap that marks where each one
// ends; the entries of a page may share a leading run of bytes that is
// stored once, in the first entry. Pages of one level are chained by
// previous/next pointers.
#pragma once

#include <compare>
#include <cstdint>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/schema/table_def.h"
#include "jet/storage/format.h"

namespace jet {

// On-disk layout of an index page beyond the offsets kept in Format.
struct IndexPageLayout {
    static constexpr std::size_t kTypeOffset = 0;
    static constexpr std::size_t kMarkerOffset = 1;  // 0x01 on every page
    static constexpr std::uint8_t kMarker = 0x01;
    static constexpr std::size_t kFreeSpaceOffset = 2;
    static constexpr std::size_t kTdefPageOffset = 4;
    // Row pointers inside entries: 3-byte big-endian page, then the row.
    static constexpr std::size_t kRowPointerSize = 4;
    // Node entries end with the child's 4-byte big-endian page number.
    static constexpr std::size_t kChildPointerSize = 4;
    // Access sets the byte just before the entry bitmap on node pages.
    static constexpr std::uint8_t kNodePageFlag = 0x01;

    // The shared-prefix length takes the bytes between its offset and the
    // node flag: one in Jet 3, two later.
    static std::size_t prefixLengthSize(const Format& f) {
        return f.indexEntryMaskOffset - 1 - f.indexPrefixLengthOffset;
    }
    static std::size_t nodeFlagOffset(const Format& f) { return f.indexEntryMaskOffset - 1; }
    // Bytes available to entries.
    static std::size_t capacity(const Format& f) { return f.pageSize - f.indexFirstEntryOffset; }
};

struct IndexEntry {
    Bytes key;                // the key bytes, start flags included
    RowId row;                // the row, or on node pages the child's last row
    std::uint32_t child = 0;  // node pages only: the page this entry stands for

    // Index order: the key bytes, then the row pointer.
    std::strong_ordering operator<=>(const IndexEntry& other) const;
    bool operator==(const IndexEntry& other) const { return (*this <=> other) == 0; }
};

// An entry to add to an index: its key bytes where they lie, and its row.
struct NewIndexEntry {
    ByteSpan key;
    RowId row;
};

struct IndexPageLinks {
    bool leaf = true;
    std::uint32_t tdefPage = 0;
    std::uint32_t prevPage = 0;
    std::uint32_t nextPage = 0;
    std::uint32_t tailPage = 0;  // node pages: the last child, which has no entry
};

// A page with its entries as values, for readers.
struct IndexPage : IndexPageLinks {
    std::vector<IndexEntry> entries;
};

// A page as the writer keeps it in memory: the keys packed in one buffer,
// so that a page costs about its stored size, copies in two moves and
// decodes and encodes without a heap block per entry.
class PackedIndexPage : public IndexPageLinks {
public:
    std::size_t size() const { return refs_.size(); }
    bool empty() const { return refs_.empty(); }
    ByteSpan key(std::size_t i) const { return ByteSpan(arena_).subspan(refs_[i].offset, refs_[i].length); }
    RowId row(std::size_t i) const { return RowId::fromPacked(refs_[i].row); }
    std::uint32_t child(std::size_t i) const { return refs_[i].child; }
    IndexEntry entry(std::size_t i) const;
    // The bytes of every key, and of the keys [from, to).
    std::size_t keyBytes() const { return keyBytes_; }
    // The memory the page takes.
    std::size_t memory() const { return sizeof(*this) + arena_.capacity() + refs_.capacity() * sizeof(Ref); }
    std::size_t keyBytes(std::size_t from, std::size_t to) const;

    // The first position whose entry does not come before (key, row).
    std::size_t lowerBound(ByteSpan key, RowId row) const;
    // Index order of entry i against (key, row).
    std::strong_ordering compare(std::size_t i, ByteSpan key, RowId row) const;

    void insert(std::size_t at, ByteSpan key, RowId row, std::uint32_t child = 0);
    // A new key and row for entry i; its child stays.
    void replace(std::size_t i, ByteSpan key, RowId row);
    void erase(std::size_t from, std::size_t to);
    // Entries [from, to) of `other` appended.
    void append(const PackedIndexPage& other, std::size_t from, std::size_t to);
    // Room for keys of this many bytes in all, and this many entries.
    void reserve(std::size_t keyBytes, std::size_t entries);

private:
    struct Ref {
        std::uint64_t head;  // the key's first eight bytes, big-endian, zero-filled
        std::uint32_t row;   // page << 8 | row, as row pointers pack it
        std::uint32_t child;
        std::uint16_t offset;
        std::uint16_t length;
    };
    std::uint16_t store(ByteSpan key);
    std::strong_ordering compare(const Ref& ref, ByteSpan key, std::uint64_t head, RowId row) const;

    Bytes arena_;  // keys in any order, with the bytes of replaced ones
    std::vector<Ref> refs_;
    std::size_t keyBytes_ = 0;
};

bool isIndexPage(ByteSpan page);

// Throw Error(Corrupt) when the page is not an index page or its entries
// do not decode.
PackedIndexPage decodePackedIndexPage(const Format& f, ByteSpan page);
IndexPage decodeIndexPage(const Format& f, ByteSpan page);

// Whether the entries fit on one page, sharing their common prefix if they
// must.
bool fitsOnPage(const Format& f, const PackedIndexPage& page);
// Whether the entries [from, to) of the page would fit on a page of their own.
bool rangeFitsOnPage(const Format& f, const PackedIndexPage& page, std::size_t from, std::size_t to);
bool fitsOnPage(const Format& f, const IndexPage& page);

// A leaf page read where it lies, for a writer that merges new entries into
// it without decoding it: its links, and its entries as parts of the page.
struct StoredLeaf {
    struct Entry {
        ByteSpan key;
        RowId row;
    };
    IndexPageLinks links;
    std::vector<Entry> entries;
};

// Reads a leaf page whose entries share no prefix into `out`, and says
// whether it was one. Throws Error(Corrupt) as decoding does.
bool readStoredLeaf(const Format& f, ByteSpan page, StoredLeaf& out);

// Lays out a page entry by entry, in order: the page header from `links`,
// then each entry without the `prefix` bytes the first one holds for all.
class IndexPageWriter {
public:
    IndexPageWriter(const Format& f, const IndexPageLinks& links, std::size_t prefix);
    // Throws Error(Usage) when the entry does not fit.
    void add(ByteSpan key, RowId row, std::uint32_t child = 0);
    Bytes finish();
    // The bytes entries may take on a page.
    static std::size_t room(const Format& f);

private:
    const Format& f_;
    Bytes page_;
    bool leaf_;
    std::size_t prefix_;
    std::size_t pos_ = 0;
    std::size_t count_ = 0;
};

// The page as Access lays it out: entries share a prefix only when they
// would not fit otherwise, and the free-space field counts the bytes after
// the last entry. Throw Error(Usage) when the entries do not fit.
Bytes encodeIndexPage(const Format& f, const PackedIndexPage& page);
Bytes encodeIndexPage(const Format& f, const IndexPage& page);

}  // namespace jet
