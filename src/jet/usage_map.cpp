/*
 * Reads a usage map out of the row a packed pointer names and expands it into page numbers.
 * readUsageMap parses the row that rowBytes finds. pages() walks the inline bitmap or, for a
 * reference map, reads each bitmap page through the pager.
 */
#include "jet/usage_map.h"

#include "jet/data_page.h"
#include "jet/pager.h"

namespace jet {

// A deleted slot is refused as Corrupt; otherwise the span runs from the slot's start offset to
// its end offset.
ByteSpan rowBytes(const Format& f, const Bytes& page, std::uint8_t row) {
    DataPage dp(f, page);
    RowSlot s = dp.slot(row);
    if (s.deleted()) throw Error(ErrorCode::Corrupt, "a pointer leads to a deleted row");
    return ByteSpan(page).subspan(s.start, s.end - s.start);
}

UsageMap readUsageMap(Pager& pager, std::uint32_t packed) {
    UsageMap m;
    m.location = RowId::fromPacked(packed);
    PageRef page = pager.read(m.location.page);
    if ((*page)[0] != kPageData) throw Error(ErrorCode::Corrupt, "a usage map pointer leads to a page that is not a data page");
    ByteSpan row = rowBytes(pager.format(), *page, m.location.row);
    m.kind = u8(row, 0);
    // Inline rows hold the kind in byte 0, the start page in bytes 1 to 4, and the bitmap in the
    // rest.
    if (m.kind == kUsageMapInline) {
        m.startPage = u32(row, 1);
        m.bitmap.assign(row.begin() + 5, row.end());
    } else if (m.kind == kUsageMapReference) {
        // Trailing bytes short of four are ignored.
        for (std::size_t off = 1; off + 4 <= row.size(); off += 4) m.bitmapPages.push_back(u32(row, off));
    } else {
        throw Error(ErrorCode::Corrupt, "a usage map has an unknown kind");
    }
    return m;
}

std::vector<std::uint32_t> UsageMap::pages(Pager& pager) const {
    std::vector<std::uint32_t> out;
    if (kind == kUsageMapInline) {
        // Bit b of byte i marks startPage + i*8 + b; with start 100 and byte 1 = 0x05, that gives
        // pages 108 and 110.
        for (std::size_t i = 0; i < bitmap.size(); ++i)
            for (int bit = 0; bit < 8; ++bit)
                if (bitmap[i] & (1u << bit)) out.push_back(startPage + static_cast<std::uint32_t>(i * 8 + bit));
        return out;
    }
    // Each bitmap page covers (pageSize - 4) * 8 pages counted from page 0. A 0 entry is skipped
    // but keeps its place, so with 4096-byte pages entry 1 starts at page 32736.
    const std::size_t pagesPerBitmap = (pager.pageSize() - kUsageMapPageHeader) * 8;
    for (std::size_t j = 0; j < bitmapPages.size(); ++j) {
        if (bitmapPages[j] == 0) continue;
        PageRef bp = pager.read(bitmapPages[j]);
        if ((*bp)[0] != kPageUsageMap) throw Error(ErrorCode::Corrupt, "a usage map refers to a page that is not a bitmap page");
        for (std::size_t i = kUsageMapPageHeader; i < bp->size(); ++i) {
            std::uint8_t byte = (*bp)[i];
            if (!byte) continue;
            for (int bit = 0; bit < 8; ++bit)
                if (byte & (1u << bit))
                    out.push_back(static_cast<std::uint32_t>(j * pagesPerBitmap + (i - kUsageMapPageHeader) * 8 + bit));
        }
    }
    return out;
}

}  // namespace jet
