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

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/table_def.h"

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
    static std::size_t prefixLengthSize(const Format& f) { return f.indexEntryMaskOffset - 1 - f.indexPrefixLengthOffset; }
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

struct IndexPage {
    bool leaf = true;
    std::uint32_t tdefPage = 0;
    std::uint32_t prevPage = 0;
    std::uint32_t nextPage = 0;
    std::uint32_t tailPage = 0;  // node pages: the last child, which has no entry
    std::vector<IndexEntry> entries;
};

bool isIndexPage(ByteSpan page);

// Throws Error(Corrupt) when the page is not an index page or its entries
// do not decode.
IndexPage decodeIndexPage(const Format& f, ByteSpan page);

// Whether the entries fit on one page, sharing their common prefix if they
// must.
bool fitsOnPage(const Format& f, const IndexPage& page);

// The page as Access lays it out: entries share a prefix only when they
// would not fit otherwise, and the free-space field counts the bytes after
// the last entry. Throws Error(Usage) when the entries do not fit.
Bytes encodeIndexPage(const Format& f, const IndexPage& page);

}  // namespace jet
