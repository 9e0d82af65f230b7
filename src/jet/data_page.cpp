#include "jet/data_page.h"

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

}  // namespace jet
