// Usage maps: bitmaps of page numbers, kept either inside a row ("inline",
// a start page and a bitmap) or as a list of whole bitmap pages
// ("reference"). Tables use them for the pages they own and the pages with
// free space; page 1 of the file holds the map of the whole database.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/bytes.h"
#include "jet/table_def.h"

namespace jet {

class Pager;

constexpr std::uint8_t kUsageMapInline = 0x00;
constexpr std::uint8_t kUsageMapReference = 0x01;
// Bitmap pages begin with a 4-byte header.
constexpr std::size_t kUsageMapPageHeader = 4;

struct UsageMap {
    RowId location;  // the row that holds the map
    std::uint8_t kind = kUsageMapInline;
    std::uint32_t startPage = 0;                 // inline maps only
    Bytes bitmap;                                // inline maps only
    std::vector<std::uint32_t> bitmapPages;      // reference maps only: 0 = none yet

    // Every page the map marks, in ascending order.
    std::vector<std::uint32_t> pages(Pager& pager) const;
};

// Reads the map stored in the row named by the packed pointer.
UsageMap readUsageMap(Pager& pager, std::uint32_t packedPointer);

// The bytes of one row, following no overflow pointer. Throws Error(Corrupt)
// for a deleted or missing row.
ByteSpan rowBytes(const Format& f, const Bytes& page, std::uint8_t row);

}  // namespace jet
