// Data pages: a header, a table of row offsets growing down from the top and
// the rows themselves packed from the end of the page towards the table.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include "jet/core/bytes.h"
#include "jet/storage/format.h"

namespace jet {

// The bytes of long-value pages carry this marker where data pages keep
// their table's definition page.
constexpr std::uint8_t kLongValueMarker[4] = {'L', 'V', 'A', 'L'};

// Points at a row: the page number and the row's slot on that page.
struct RowId {
    std::uint32_t page = 0;
    std::uint8_t row = 0;
    bool operator==(const RowId&) const = default;
    auto operator<=>(const RowId&) const = default;
    // The packed four-byte form used inside rows: row in the low byte.
    static RowId fromPacked(std::uint32_t v) { return RowId{v >> 8, static_cast<std::uint8_t>(v & 0xFF)}; }
    std::uint32_t packed() const { return (page << 8) | row; }
};

struct RowSlot {
    std::uint16_t raw = 0;  // offset with its flag bits
    std::size_t start = 0;
    std::size_t end = 0;  // one past the last byte
    bool valid = false;   // the bounds lie inside the page
    bool deleted() const { return (raw & kRowDeletedFlag) != 0; }
    bool overflow() const { return (raw & kRowOverflowFlag) != 0; }
};

class DataPage {
public:
    DataPage(const Format& f, ByteSpan page) : f_(f), page_(page) {}

    std::uint8_t type() const { return page_[0]; }
    std::uint32_t tdefPage() const { return u32(page_, f_.dataTdefOffset); }
    bool isLongValuePage() const;
    std::uint16_t freeSpace() const { return u16(page_, f_.dataFreeSpaceOffset); }
    std::size_t rowCount() const { return u16(page_, f_.dataNumRowsOffset); }
    // Bounds of row `i`; throws Error(Corrupt) when they make no sense.
    RowSlot slot(std::size_t i) const;

private:
    const Format& f_;
    ByteSpan page_;
};

// An empty data page of the table whose definition starts at `tdefPage`.
Bytes newDataPage(const Format& f, std::uint32_t tdefPage);
// An empty page for long values.
Bytes newLongValuePage(const Format& f);
// True when a row of `size` bytes fits on the page with its offset slot.
bool rowFits(const Format& f, const Bytes& page, std::size_t size);
// Stores the row as the page's next row and returns its row number. The
// caller checks rowFits first.
std::uint8_t appendRowToPage(const Format& f, Bytes& page, const Bytes& row);

}  // namespace jet
