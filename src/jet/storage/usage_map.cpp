/*
 * Reads and edits the usage maps stored in data-page rows. readUsageMap parses a row into a
 * UsageMap, pages() expands it into page numbers, and UsageMapEditor keeps one parsed map and
 * writes each change back through the pager. An inline map is a start page plus a bitmap held in
 * the row itself. A reference map is a row of 4-byte pointers to bitmap pages, each covering a
 * fixed slice of page numbers counted from 0. Inline edits rewrite the whole row at its unchanged
 * length; reference edits rewrite one bitmap page, and also the row when a bitmap page is added.
 * The editor reads the row once, in its constructor, and later works from that copy.
 */
#include "jet/storage/usage_map.h"

#include <algorithm>

#include "jet/storage/data_page.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/pager.h"

namespace jet {

// Resolves the slot through DataPage and returns a view into `page` itself, so the span is only
// valid while that page buffer lives.
ByteSpan rowBytes(const Format& f, const Bytes& page, std::uint8_t row) {
    DataPage dp(f, page);
    RowSlot s = dp.slot(row);
    if (s.deleted()) throw Error(ErrorCode::Corrupt, "a pointer leads to a deleted row");
    return ByteSpan(page).subspan(s.start, s.end - s.start);
}

// Byte 0 holds the kind, bytes 1-4 the start page, then the bitmap; for example, a 64-byte bitmap
// gives a 69-byte row covering 512 pages.
Bytes inlineMapRow(std::uint32_t startPage, ByteSpan bitmap) {
    Bytes row(5 + bitmap.size());
    row[0] = kUsageMapInline;
    put32(row, 1, startPage);
    std::copy(bitmap.begin(), bitmap.end(), row.begin() + 5);
    return row;
}

UsageMap readUsageMap(Pager& pager, std::uint32_t packed) {
    UsageMap m;
    m.location = RowId::fromPacked(packed);
    PageRef page = pager.read(m.location.page);
    // The page type is checked before its slot table is read, so a pointer into an index or bitmap
    // page fails as Corrupt rather than being parsed as rows.
    if ((*page)[0] != kPageData)
        throw Error(ErrorCode::Corrupt, "a usage map pointer leads to a page that is not a data page");
    ByteSpan row = rowBytes(pager.format(), *page, m.location.row);
    m.kind = u8(row, 0);
    if (m.kind == kUsageMapInline) {
        m.startPage = u32(row, 1);
        m.bitmap.assign(row.begin() + 5, row.end());
    } else if (m.kind == kUsageMapReference) {
        // Pointers are read in whole 4-byte steps from offset 1, trailing bytes too short for a
        // pointer are ignored, and zero pointers are kept as "none yet".
        for (std::size_t off = 1; off + 4 <= row.size(); off += 4) m.bitmapPages.push_back(u32(row, off));
    } else {
        throw Error(ErrorCode::Corrupt, "a usage map has an unknown kind");
    }
    return m;
}

std::vector<std::uint32_t> UsageMap::pages(Pager& pager) const {
    std::vector<std::uint32_t> out;
    if (kind == kUsageMapInline) {
        // Bytes and bits are walked in rising order, so the result comes out sorted: bit 3 of byte
        // 2 is page startPage + 19.
        for (std::size_t i = 0; i < bitmap.size(); ++i)
            for (int bit = 0; bit < 8; ++bit)
                if (bitmap[i] & (1u << bit)) out.push_back(startPage + static_cast<std::uint32_t>(i * 8 + bit));
        return out;
    }
    // Bitmap page j covers pages from j * pagesPerBitmap up to the next multiple; with 4096-byte
    // pages that is 4092 * 8 = 32736 pages each, so page 40000 is bit 7264 of bitmap page 1.
    const std::size_t pagesPerBitmap = (pager.pageSize() - kUsageMapPageHeader) * 8;
    for (std::size_t j = 0; j < bitmapPages.size(); ++j) {
        // A bitmap whose range starts past the end of the file can only be
        // damage, and honouring it lets a few bytes claim millions of pages.
        if (bitmapPages[j] == 0 || j * pagesPerBitmap >= pager.stagedPageCount()) continue;
        PageRef bp = pager.read(bitmapPages[j]);
        if ((*bp)[0] != kPageUsageMap)
            throw Error(ErrorCode::Corrupt, "a usage map refers to a page that is not a bitmap page");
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

namespace jet {

namespace {

// Rounds down to a multiple of 8 so a window starts on a byte boundary: 13 becomes 8.
std::uint32_t floorToByte(std::uint32_t page) { return page / 8 * 8; }

// Replaces the bytes of one row in a page copy; usage map rows never change length.
Bytes withRow(const Format& f, const Bytes& page, std::uint8_t rowNumber, const Bytes& row) {
    DataPage dp(f, page);
    RowSlot s = dp.slot(rowNumber);
    // The copy below overwrites the row byte for byte and leaves the slot table alone, so a length
    // mismatch must stop it first.
    if (s.deleted() || s.end - s.start != row.size())
        throw Error(ErrorCode::Corrupt, "a usage map row changed its size");
    Bytes out = page;
    std::copy(row.begin(), row.end(), out.begin() + static_cast<std::ptrdiff_t>(s.start));
    return out;
}

}  // namespace

// Keeps the row's length, because every later rewrite of the row, inline or reference, must match
// it for withRow to accept it.
UsageMapEditor::UsageMapEditor(Pager& pager, PageAllocator& allocator, std::uint32_t packedPointer, bool global)
    : pager_(pager), allocator_(allocator), global_(global), map_(readUsageMap(pager, packedPointer)) {
    PageRef page = pager_.read(map_.location.page);
    rowLength_ = rowBytes(pager_.format(), *page, map_.location.row).size();
}

std::size_t UsageMapEditor::pagesPerBitmap() const { return (pager_.pageSize() - kUsageMapPageHeader) * 8; }

bool UsageMapEditor::contains(std::uint32_t page) const {
    if (map_.kind == kUsageMapInline) {
        // Pages before the window or at or past its end are reported unmarked; the unsigned
        // subtraction runs only once page >= startPage holds.
        if (page < map_.startPage || page - map_.startPage >= inlineCapacity()) return false;
        std::size_t bit = page - map_.startPage;
        return (map_.bitmap[bit / 8] & (1u << (bit % 8))) != 0;
    }
    // A reference map finds the bitmap page by division; a missing or zero pointer means unmarked,
    // and no page is read then.
    std::size_t j = page / pagesPerBitmap();
    if (j >= map_.bitmapPages.size() || map_.bitmapPages[j] == 0) return false;
    PageRef bp = pager_.read(map_.bitmapPages[j]);
    std::size_t bit = page - j * pagesPerBitmap();
    return ((*bp)[kUsageMapPageHeader + bit / 8] & (1u << (bit % 8))) != 0;
}

// The search starts at the byte that holds `from`: a large file's map would
// otherwise be read from its start for every page taken.
std::uint32_t UsageMapEditor::firstPageBelow(std::uint32_t limit, std::uint32_t from) const {
    if (map_.kind == kUsageMapInline) {
        // Byte index of `from` inside the window: with startPage 8 and from 21 it is byte 1, so
        // pages 8-15 are never looked at.
        const std::size_t first = from > map_.startPage ? (from - map_.startPage) / 8 : 0;
        for (std::size_t i = first; i < map_.bitmap.size(); ++i) {
            if (!map_.bitmap[i]) continue;
            for (int b = 0; b < 8; ++b) {
                std::uint32_t page = map_.startPage + static_cast<std::uint32_t>(i * 8 + b);
                // Pages rise with each bit, so the first one at or past `limit` ends the whole
                // search; 0 is the not-found answer.
                if (page >= limit) return 0;
                if (page >= from && (map_.bitmap[i] & (1u << b))) return page;
            }
        }
        return 0;
    }
    const std::size_t perBitmap = pagesPerBitmap();
    for (std::size_t j = from / perBitmap; j < map_.bitmapPages.size(); ++j) {
        std::uint32_t mp = map_.bitmapPages[j];
        // A bitmap page whose own number is at or past the limit, or whose type byte is not a
        // bitmap page, is skipped rather than treated as damage.
        if (mp == 0 || mp >= limit) continue;
        PageRef bp = pager_.read(mp);
        if ((*bp)[0] != kPageUsageMap) continue;
        // Only the bitmap page that holds `from` starts partway, at the byte holding it; later
        // ones start right after their header.
        const std::size_t first = j == from / perBitmap ? (from % perBitmap) / 8 : 0;
        for (std::size_t i = kUsageMapPageHeader + first; i < bp->size(); ++i) {
            std::uint8_t byte = (*bp)[i];
            if (!byte) continue;
            for (int b = 0; b < 8; ++b) {
                auto page = static_cast<std::uint32_t>(j * perBitmap + (i - kUsageMapPageHeader) * 8 + b);
                if (page >= limit) return 0;
                if (page >= from && (byte & (1u << b))) return page;
            }
        }
    }
    return 0;
}

void UsageMapEditor::add(std::uint32_t page) { set(page, true); }
void UsageMapEditor::remove(std::uint32_t page) { set(page, false); }

void UsageMapEditor::storeRow(const Bytes& row) {
    PageRef page = pager_.read(map_.location.page);
    pager_.write(map_.location.page, withRow(pager_.format(), *page, map_.location.row, row));
}

void UsageMapEditor::set(std::uint32_t page, bool on) {
    if (map_.kind == kUsageMapReference) {
        setReference(page, on);
        return;
    }
    bool inWindow = page >= map_.startPage && page - map_.startPage < inlineCapacity();
    if (inWindow) {
        setInline(page, on);
        return;
    }
    // Outside its window a map marks nothing, so clearing is already done.
    // The global map only ever clears: new pages are never marked free.
    if (!on || global_) return;
    // The new window must cover every marked page and the new one: with pages {1000, 1005}, page
    // 1300 and 512 window bits, start is 1000 and 1300 - 1000 < 512, so the window moves; page
    // 2000 would promote the map instead.
    std::vector<std::uint32_t> pages = map_.pages(pager_);
    std::uint32_t first = pages.empty() ? page : std::min(page, pages.front());
    std::uint32_t last = pages.empty() ? page : std::max(page, pages.back());
    std::uint32_t start = floorToByte(first);
    if (last - start < inlineCapacity()) {
        // moveWindow changes only the in-memory map. setInline then writes the row, and it always
        // does, because the new page was outside the old window and so its bit is still clear.
        moveWindow(start);
        setInline(page, true);
    } else {
        promoteToReference();
        setReference(page, true);
    }
}

void UsageMapEditor::setInline(std::uint32_t page, bool on) {
    std::size_t bit = page - map_.startPage;
    std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit % 8));
    std::uint8_t& byte = map_.bitmap[bit / 8];
    std::uint8_t updated = on ? (byte | mask) : (byte & ~mask);
    // An unchanged bit skips the row write entirely.
    if (updated == byte) return;
    byte = updated;
    storeRow(inlineMapRow(map_.startPage, map_.bitmap));
}

void UsageMapEditor::moveWindow(std::uint32_t newStart) {
    // Pages are gathered before the bitmap is cleared; set() has checked that they all lie within
    // newStart plus the capacity, so no bit index runs past the bitmap.
    std::vector<std::uint32_t> pages = map_.pages(pager_);
    std::fill(map_.bitmap.begin(), map_.bitmap.end(), 0);
    map_.startPage = newStart;
    for (std::uint32_t p : pages) {
        std::size_t bit = p - newStart;
        map_.bitmap[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
}

void UsageMapEditor::promoteToReference() {
    std::vector<std::uint32_t> pages = map_.pages(pager_);
    // The row keeps its length; whole pointers fill it, any rest stays zero.
    rowLength_ = 5 + map_.bitmap.size();
    map_.kind = kUsageMapReference;
    map_.bitmap.clear();
    // With a 64-byte bitmap the row is 69 bytes, which gives (69 - 1) / 4 = 17 pointer slots and
    // no bytes left over.
    map_.bitmapPages.assign((rowLength_ - 1) / 4, 0);
    Bytes row(rowLength_, 0);
    row[0] = kUsageMapReference;
    // The emptied row is stored before the pages are re-added, so each setReference below that
    // allocates a bitmap page rewrites a row already of the reference kind.
    storeRow(row);
    for (std::uint32_t p : pages) setReference(p, true);
}

void UsageMapEditor::setReference(std::uint32_t page, bool on) {
    std::size_t j = page / pagesPerBitmap();
    // A page past the last pointer slot cannot be marked, and clearing it needs nothing because it
    // was never marked.
    if (j >= map_.bitmapPages.size()) {
        if (!on) return;
        throw Error(ErrorCode::Unsupported, "the database has grown past the pages its usage maps can record");
    }
    std::uint32_t mp = map_.bitmapPages[j];
    // Access leaves unusable pointers in the global map's spare slots.
    if (global_ && mp >= pager_.pageCount()) mp = 0;
    Bytes bitmapPage;
    bool created = false;
    // Clearing a page that has no bitmap page needs nothing. Setting one allocates a zeroed bitmap
    // page and rewrites the whole pointer row to record it.
    if (mp == 0) {
        if (!on) return;
        mp = allocator_.allocate();
        created = true;
        bitmapPage.assign(pager_.pageSize(), 0);
        bitmapPage[0] = kPageUsageMap;
        bitmapPage[1] = 0x01;
        map_.bitmapPages[j] = mp;
        Bytes row(rowLength_, 0);
        row[0] = kUsageMapReference;
        for (std::size_t k = 0; k < map_.bitmapPages.size(); ++k) put32(row, 1 + k * 4, map_.bitmapPages[k]);
        storeRow(row);
    } else {
        PageRef bp = pager_.read(mp);
        if ((*bp)[0] != kPageUsageMap)
            throw Error(ErrorCode::Corrupt, "a usage map refers to a page that is not a bitmap page");
        bitmapPage = *bp;
    }
    std::size_t bit = page - j * pagesPerBitmap();
    std::uint8_t mask = static_cast<std::uint8_t>(1u << (bit % 8));
    std::uint8_t& byte = bitmapPage[kUsageMapPageHeader + bit / 8];
    std::uint8_t updated = on ? (byte | mask) : (byte & ~mask);
    // On an existing bitmap page, an unchanged bit skips the page write.
    if (updated == byte && !created) return;
    byte = updated;
    pager_.write(mp, std::move(bitmapPage));
}

}  // namespace jet
