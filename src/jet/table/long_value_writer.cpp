/*
 * Writes Memo and OLE values for new rows and returns the descriptor to keep in the row. store
 * picks the inline, single-row or chained form from the value's size and the room left in the row.
 * placeRow finds a page for each long-value row: the page remembered in lastPage_ for that column,
 * else, for a column with usage maps, the last owned page listed as free, else a newly allocated
 * page. A remembered page that cannot take the row is sealed and replaced in lastPage_. Because
 * lastPage_ outlives each call, forgetPages must be called after a rollback discards the pages it
 * names.
 */
#include "jet/table/long_value_writer.h"

#include <algorithm>
#include <optional>

#include "jet/storage/data_page.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/pager.h"
#include "jet/storage/usage_map.h"
#include "jet/table/long_value.h"

namespace jet {

namespace {

// This is the largest length that fits the 30 bits the descriptor leaves below its two type bits.
constexpr std::uint32_t kMaxLongValueLength = 0x3FFFFFFF;

}  // namespace

// Searches the table's column usage maps by column number, returning nullptr when the column has
// none.
const ColumnUsageMaps* LongValueWriter::mapsFor(const ColumnDef& c) const {
    for (const auto& m : table_.columnUsageMaps)
        if (m.columnNumber == c.number) return &m;
    return nullptr;
}

RowId LongValueWriter::placeRow(const ColumnDef& c, const Bytes& row) {
    const Format& f = pager_.format();
    const ColumnUsageMaps* maps = mapsFor(c);
    // Page 0 and pages at or past stagedPageCount are rejected before any read. Otherwise the page
    // must be a long-value data page with room for row.size() more bytes.
    auto usable = [&](std::uint32_t p) {
        if (p == 0 || p >= pager_.stagedPageCount()) return false;
        PageRef page = pager_.read(p);
        return (*page)[0] == kPageData && DataPage(f, *page).isLongValuePage() && rowFits(f, *page, row.size());
    };
    // Columns without usage maps all share slot 0 of lastPage_, and with it one current page.
    // Columns with maps are keyed by their own number.
    const std::uint16_t key = maps ? c.number : 0;
    auto remembered = lastPage_.find(key);
    std::uint32_t target = 0;
    if (maps) {
        // The maps are read only when a page changes hands, not for every value.
        std::optional<UsageMapEditor> free;
        auto freePages = [&]() -> UsageMapEditor& {
            if (!free) free.emplace(pager_, allocator_, maps->freePages);
            return *free;
        };
        std::uint32_t candidate = 0;
        if (remembered != lastPage_.end()) {
            candidate = remembered->second;
        } else {
            // Like Access, only the last page with free space is tried.
            std::vector<std::uint32_t> owned = readUsageMap(pager_, maps->ownedPages).pages(pager_);
            for (auto it = owned.rbegin(); it != owned.rend() && !candidate; ++it)
                if (freePages().contains(*it)) candidate = *it;
        }
        // A candidate that cannot take the row is taken out of the free map if listed there, and
        // then sealed. The target then stays 0, so a new page is allocated below.
        if (candidate && usable(candidate)) target = candidate;
        else if (candidate && freePages().contains(candidate)) freePages().remove(candidate);
        // Values only ever go onto the column's last page.
        if (candidate && target != candidate) pager_.seal(candidate);
        // The new page goes into both the owned map and the free map, since it still has room
        // after this row.
        if (target == 0) {
            target = allocator_.allocate();
            pager_.write(target, newLongValuePage(f));
            UsageMapEditor(pager_, allocator_, maps->ownedPages).add(target);
            freePages().add(target);
        }
    } else {
        // Without maps, only the remembered page is tried. usable(0) is false, so the first value
        // for these columns always allocates a page.
        target = remembered != lastPage_.end() ? remembered->second : 0;
        if (!usable(target)) {
            if (target) pager_.seal(target);
            target = allocator_.allocate();
            pager_.write(target, newLongValuePage(f));
        }
    }
    lastPage_[key] = target;
    Bytes page = *pager_.read(target);
    // The page is copied, the row appended, and the page written back. The returned row number,
    // together with the page, makes the RowId.
    std::uint8_t rowNumber = appendRowToPage(f, page, row);
    pager_.write(target, std::move(page));
    return RowId{target, rowNumber};
}

Bytes LongValueWriter::store(const ColumnDef& c, const Bytes& data, std::size_t roomInRow) {
    using L = LongValueLayout;
    const Format& f = pager_.format();
    // The size is checked before the cast below, so the stored length can never be truncated to 32
    // bits.
    if (data.size() > kMaxLongValueLength)
        throw Error(ErrorCode::Constraint, "the value of \"" + c.name + "\" is larger than a long value can be",
                    c.name);
    const auto length = static_cast<std::uint32_t>(data.size());
    Bytes d(L::kDescriptorSize, 0);

    // Inline storage needs both the format's inline limit and room in the row for the descriptor
    // plus the data. For example, 20 bytes with roomInRow 40 gives a 32-byte inline descriptor,
    // while roomInRow 30 sends the value to a page. The pointer word is left zero.
    if (data.size() <= f.maxInlineLongValue && L::kDescriptorSize + data.size() <= roomInRow) {
        put32(d, L::kLengthOffset, length | L::kInline);
        d.insert(d.end(), data.begin(), data.end());
        return d;
    }
    // A single row holds the data alone, with no pointer prefix.
    if (data.size() <= f.maxLongValueRowSize) {
        RowId id = placeRow(c, data);
        put32(d, L::kLengthOffset, length | L::kSingleRow);
        put32(d, L::kPointerOffset, id.packed());
        return d;
    }
    // A chain is written back to front so that each row can point at the
    // row that follows it.
    const std::size_t chunk = f.maxLongValueRowSize - L::kChainPointerSize;
    // Ceiling division. For example, a maxLongValueRowSize of 4000 gives chunks of 3996 bytes, and
    // a 10000-byte value then takes three rows of 3996, 3996 and 2008 bytes.
    std::size_t chunks = (data.size() + chunk - 1) / chunk;
    // The last chunk is written first, with a next pointer of 0.
    std::uint32_t next = 0;
    for (std::size_t k = chunks; k-- > 0;) {
        std::size_t from = k * chunk;
        std::size_t len = std::min(chunk, data.size() - from);
        Bytes row(L::kChainPointerSize, 0);
        put32(row, 0, next);
        row.insert(row.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
                   data.begin() + static_cast<std::ptrdiff_t>(from + len));
        // Once the loop ends, next holds the first row's id, which goes into the descriptor.
        next = placeRow(c, row).packed();
    }
    put32(d, L::kLengthOffset, length | L::kChained);
    put32(d, L::kPointerOffset, next);
    return d;
}

}  // namespace jet
