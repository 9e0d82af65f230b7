// Usage maps: bitmaps of page numbers, kept either inside a row ("inline",
// a start page and a bitmap) or as a list of whole bitmap pages
// ("reference"). Tables use them for the pages they own and the pages with
// free space; page 1 of the file holds the map of the whole database.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/storage/data_page.h"

namespace jet {

class Pager;

constexpr std::uint8_t kUsageMapInline = 0x00;
constexpr std::uint8_t kUsageMapReference = 0x01;
// Bitmap pages begin with a 4-byte header.
constexpr std::size_t kUsageMapPageHeader = 4;

struct UsageMap {
    RowId location;  // the row that holds the map
    std::uint8_t kind = kUsageMapInline;
    std::uint32_t startPage = 0;             // inline maps only
    Bytes bitmap;                            // inline maps only
    std::vector<std::uint32_t> bitmapPages;  // reference maps only: 0 = none yet

    // Every page the map marks, in ascending order.
    std::vector<std::uint32_t> pages(Pager& pager) const;
};

// The row of an inline map: its kind, the page its bitmap starts at, then
// one bit per page.
Bytes inlineMapRow(std::uint32_t startPage, ByteSpan bitmap);

// Reads the map stored in the row named by the packed pointer.
UsageMap readUsageMap(Pager& pager, std::uint32_t packedPointer);

class PageAllocator;

// Changes a usage map inside the pager's current write group. An inline map
// whose window cannot take a page moves its window, or becomes a reference
// map when the pages no longer fit one window. The global map, whose pages
// are free where a bit is set, treats everything outside its window as free.
class UsageMapEditor {
public:
    UsageMapEditor(Pager& pager, PageAllocator& allocator, std::uint32_t packedPointer, bool global = false);

    bool contains(std::uint32_t page) const;
    void add(std::uint32_t page);
    void remove(std::uint32_t page);
    // The lowest page from `from` on that the map marks inside the file, if any.
    std::uint32_t firstPageBelow(std::uint32_t limit, std::uint32_t from = 0) const;

private:
    void set(std::uint32_t page, bool on);
    void storeRow(const Bytes& row);
    void setInline(std::uint32_t page, bool on);
    void setReference(std::uint32_t page, bool on);
    void moveWindow(std::uint32_t newStart);
    void promoteToReference();
    std::size_t inlineCapacity() const { return map_.bitmap.size() * 8; }
    std::size_t pagesPerBitmap() const;

    Pager& pager_;
    PageAllocator& allocator_;
    bool global_;
    UsageMap map_;
    std::size_t rowLength_ = 0;
};

// The bytes of one row, following no overflow pointer. Throws Error(Corrupt)
// for a deleted or missing row.
ByteSpan rowBytes(const Format& f, const Bytes& page, std::uint8_t row);

}  // namespace jet
