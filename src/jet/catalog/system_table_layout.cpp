#include "jet/catalog/system_table_layout.h"

#include <algorithm>

#include "jet/schema/table_def.h"
#include "jet/storage/data_page.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/pager.h"
#include "jet/storage/usage_map.h"
#include "jet/table/table_structure.h"

namespace jet {

namespace {

// Access gives the Decimal columns of its own tables the widest precision.
constexpr std::uint8_t kSystemDecimalPrecision = 18;

bool isFixed(const SystemColumn& c) { return (c.flags & column_flags::kFixedLength) != 0; }
bool isBoolean(const SystemColumn& c) { return c.type == static_cast<std::uint8_t>(DataType::Boolean); }

// Variable columns take offset-table slots in column-number order; a fixed
// one records how many variable columns come before it.
std::uint16_t varIndex(const SystemTable& t, const SystemColumn& c) {
    return static_cast<std::uint16_t>(std::count_if(
        t.columns.begin(), t.columns.end(), [&](const SystemColumn& o) { return !isFixed(o) && o.number < c.number; }));
}

// Fixed columns follow each other in column-number order; a Yes/No lives
// in the null mask and takes no room.
std::uint16_t fixedOffset(const SystemTable& t, const SystemColumn& c) {
    if (!isFixed(c) || isBoolean(c)) return 0;
    std::uint16_t offset = 0;
    for (const SystemColumn& o : t.columns)
        if (isFixed(o) && !isBoolean(o) && o.number < c.number) offset = static_cast<std::uint16_t>(offset + o.length);
    return offset;
}

// Access stamps the database's sort order on every column of its own
// tables, and leaves the repeated column number out.
ColumnLayout columnLayout(const SystemTable& t, const SystemColumn& c, SortOrder order) {
    ColumnLayout l;
    l.name = c.name;
    l.type = c.type;
    l.number = c.number;
    l.varIndex = varIndex(t, c);
    l.fixedOffset = fixedOffset(t, c);
    l.length = c.length;
    l.flags = c.flags;
    l.extFlags = c.extFlags;
    if (c.type == static_cast<std::uint8_t>(DataType::Numeric)) l.precision = kSystemDecimalPrecision;
    l.sortOrder = order;
    l.repeatsNumber = false;
    return l;
}

const SystemIndex& indexNumbered(const SystemTable& t, std::uint32_t number) {
    for (const SystemIndex& i : t.indexes)
        if (i.number == number) return i;
    throw Error(ErrorCode::Usage, std::string("the indexes of ") + t.name + " are not numbered from 0");
}

// Each named index has its own tree, of the same number; the trees are
// stored by number, the named indexes in the order given.
void addIndexes(const SystemTable& t, TableLayout& l) {
    for (std::uint32_t n = 0; n < t.indexes.size(); ++n) {
        const SystemIndex& i = indexNumbered(t, n);
        RealIndexLayout real;
        real.flags = i.flags;
        for (std::uint16_t column : i.columns) real.keys.push_back({column, true});
        l.realIndexes.push_back(std::move(real));
    }
    for (const SystemIndex& i : t.indexes)
        l.logicalIndexes.push_back({i.name, i.number, i.number, i.primary ? kIndexTypePrimary : std::uint8_t{0}});
}

}  // namespace

TableLayout systemTableLayout(const SystemTable& t, SortOrder order) {
    TableLayout l;
    l.tableType = t.tableType;
    for (const SystemColumn& c : t.columns) l.columns.push_back(columnLayout(t, c, order));
    addIndexes(t, l);
    return l;
}

void writeSystemTables(Pager& pager, const std::vector<SystemTable>& tables,
                       const std::vector<std::uint32_t>& definitions) {
    for (std::uint32_t page : definitions)
        if (pager.appendPage() != page)
            throw Error(ErrorCode::Corrupt, "the new file does not end where the system tables' definitions start");
    PageAllocator allocator(pager);
    UsageMapRows maps(pager, allocator);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        TableLayout layout = systemTableLayout(tables[i], pager.header().sortOrder);
        writeTableStructure(pager, allocator, maps, layout, definitions.at(i));
    }
}

Bytes globalUsageMapPage(const Format& f, std::uint32_t pageCount) {
    Bytes page = newDataPage(f, kGlobalUsageMapPage);
    // The global map marks free pages.
    Bytes free(f.usageMapInlineBytes, 0);
    for (std::size_t p = pageCount; p < free.size() * 8; ++p) free[p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
    appendRowToPage(f, page, inlineMapRow(0, free));
    return page;
}

}  // namespace jet
