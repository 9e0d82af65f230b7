#include "jet/storage/data_page.h"

#include <algorithm>

namespace jet {

bool DataPage::isLongValuePage() const {
    ByteSpan marker = sub(page_, f_.dataTdefOffset, 4);
    return std::equal(marker.begin(), marker.end(), std::begin(kLongValueMarker));
}

RowSlot DataPage::slot(std::size_t i) const {
    std::size_t count = rowCount();
    if (i >= count) throw Error(ErrorCode::Corrupt, "a row pointer names a row that its page does not hold");
    std::size_t tableEnd = f_.dataRowTableOffset + count * 2;
    if (tableEnd > page_.size()) throw Error(ErrorCode::Corrupt, "a data page claims more rows than it can hold");
    RowSlot s;
    s.raw = u16(page_, f_.dataRowTableOffset + i * 2);
    s.start = s.raw & kRowOffsetMask;
    // A row ends where the row before it begins; the first runs to the page end.
    s.end = i == 0 ? page_.size() : (u16(page_, f_.dataRowTableOffset + (i - 1) * 2) & kRowOffsetMask);
    s.valid = s.start >= tableEnd && s.end <= page_.size() && s.start <= s.end;
    // Deleted rows are skipped by every reader, so only live rows must make sense.
    if (!s.valid && !s.deleted()) throw Error(ErrorCode::Corrupt, "a row on a data page has impossible bounds");
    return s;
}

namespace {

constexpr std::uint8_t kPageFlagByte = 0x01;  // always 1 on pages Access writes

}  // namespace

Bytes newDataPage(const Format& f, std::uint32_t tdefPage) {
    Bytes page(f.pageSize, 0);
    page[0] = kPageData;
    page[1] = kPageFlagByte;
    put16(page, f.dataFreeSpaceOffset, static_cast<std::uint16_t>(f.pageSize - f.dataRowTableOffset));
    put32(page, f.dataTdefOffset, tdefPage);
    return page;
}

Bytes newLongValuePage(const Format& f) {
    Bytes page = newDataPage(f, 0);
    std::copy(std::begin(kLongValueMarker), std::end(kLongValueMarker),
              page.begin() + static_cast<std::ptrdiff_t>(f.dataTdefOffset));
    return page;
}

bool rowFits(const Format& f, const Bytes& page, std::size_t size) {
    DataPage dp(f, page);
    return dp.rowCount() < f.maxRowsPerPage && size + 2 <= dp.freeSpace();
}

std::uint8_t appendRowToPage(const Format& f, Bytes& page, const Bytes& row) {
    DataPage dp(f, page);
    std::size_t count = dp.rowCount();
    if (!rowFits(f, page, row.size())) throw Error(ErrorCode::Usage, "a row was placed on a page without room for it");
    // Rows grow down from the end of the page; the newest ends where the
    // previous one (deleted or not) begins.
    std::size_t end = count == 0 ? page.size() : (u16(page, f.dataRowTableOffset + (count - 1) * 2) & kRowOffsetMask);
    std::size_t start = end - row.size();
    if (start < f.dataRowTableOffset + (count + 1) * 2)
        throw Error(ErrorCode::Corrupt, "a data page's free space count is wrong");
    std::copy(row.begin(), row.end(), page.begin() + static_cast<std::ptrdiff_t>(start));
    put16(page, f.dataRowTableOffset + count * 2, static_cast<std::uint16_t>(start));
    put16(page, f.dataNumRowsOffset, static_cast<std::uint16_t>(count + 1));
    put16(page, f.dataFreeSpaceOffset, static_cast<std::uint16_t>(dp.freeSpace() - row.size() - 2));
    return static_cast<std::uint8_t>(count);
}

}  // namespace jet
