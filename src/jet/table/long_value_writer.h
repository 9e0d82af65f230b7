// Storing long values (Memo, OLE) for new rows: inline in the row when
// short and there is room, else as one row on a long-value page, else as a
// chain of rows over several pages. Pages are taken from the column's own
// usage maps, which record every long-value page of that column.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "jet/core/bytes.h"
#include "jet/schema/table_def.h"

namespace jet {

class Pager;
class PageAllocator;

class LongValueWriter {
public:
    LongValueWriter(Pager& pager, PageAllocator& allocator, const TableDef& table)
        : pager_(pager), allocator_(allocator), table_(table) {}

    // The descriptor to keep in the row. Pages go into the current write group.
    Bytes store(const ColumnDef& column, const Bytes& data, std::size_t roomInRow);

    // Forgets the pages remembered from earlier rows, after a rollback.
    void forgetPages() { lastPage_.clear(); }

private:
    // A row on a long-value page with room for `size` bytes.
    RowId placeRow(const ColumnDef& column, const Bytes& row);
    const ColumnUsageMaps* mapsFor(const ColumnDef& column) const;

    Pager& pager_;
    PageAllocator& allocator_;
    const TableDef& table_;
    // The page that took each column's last value (0 for columns without
    // usage maps), so that finding room does not mean reading the column's
    // whole map for every row.
    std::map<std::uint16_t, std::uint32_t> lastPage_;
};

}  // namespace jet
