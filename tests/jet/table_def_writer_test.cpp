// The definition encoder against the reader: a layout written through the
// structure writer reads back as it was given, over more than one page.
#include <gtest/gtest.h>

#include "jet/create/database_creator.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/pager.h"
#include "jet/storage/usage_map.h"
#include "jet/table/table_structure.h"
#include "support/fixtures.h"

using namespace jet;

namespace {

// Fixed, text, Decimal and memo columns in turn, with names long enough to
// take the definition past its first page; two trees, one with a descending
// key, under three named indexes.
TableLayout wideLayout() {
    // Columns cycle Long, Text, Numeric and Memo by n % 4, so the 80 columns give 20 of each kind;
    // n = 0 is Long, n = 1 Text, n = 2 Numeric, n = 3 Memo.
    TableLayout t;
    // fixedBytes is the running offset into the fixed area and variable the next variable slot;
    // each advances only for its own kind of column.
    std::uint16_t fixedBytes = 0, variable = 0;
    for (std::uint16_t n = 0; n < 80; ++n) {
        ColumnLayout c;
        c.name = "Field " + std::to_string(n) + " whose name is long enough";
        c.number = n;
        const DataType types[] = {DataType::Long, DataType::Text, DataType::Numeric, DataType::Memo};
        DataType type = types[n % 4];
        c.type = static_cast<std::uint8_t>(type);
        bool fixed = type == DataType::Long || type == DataType::Numeric;
        c.flags = column_flags::kUpdatable | (fixed ? column_flags::kFixedLength : 0);
        // Long takes 4 bytes and Numeric 17, both in the fixed area; Text declares 100 and Memo 0.
        c.length = type == DataType::Long ? 4 : type == DataType::Numeric ? 17 : type == DataType::Text ? 100 : 0;
        // A fixed column is handed the current counter without advancing it. Traced: n = 0 Long
        // gets 0, n = 1 Text gets 0 and moves the counter to 1, n = 2 Numeric gets 1, n = 3 Memo
        // gets 1 and moves it to 2.
        c.varIndex = fixed ? variable : variable++;
        // Traced: n = 0 Long sits at 0 and fixedBytes becomes 4, n = 2 Numeric sits at 4 and
        // fixedBytes becomes 21, n = 4 Long sits at 21.
        c.fixedOffset = fixed ? fixedBytes : 0;
        if (fixed) fixedBytes = static_cast<std::uint16_t>(fixedBytes + c.length);
        // Every column gets precision, scale and a sort order, but expectSame compares precision
        // and scale only on Numeric columns and the sort order only on textual ones.
        c.precision = 12;
        c.scale = 3;
        // The second member alternates 0 and 1 with n, so neighbouring columns differ in it.
        c.sortOrder = SortOrder{kGeneralSortOrderValue, static_cast<std::int8_t>(n % 2)};
        t.columns.push_back(c);
    }
    // Tree 0 keys column 0 ascending; tree 1 keys column 1 ascending, then column 2 descending.
    // Usage map and root page start at 0 here; expectSame compares the read definition against
    // this same layout after writeTableStructure has run on it.
    t.realIndexes = {{{{0, true}}, 0x89, 0, 0}, {{{1, true}, {2, false}}, 0x82, 0, 0}};
    // The numbers run 1, 0, 2 rather than in order, and two logical indexes share tree 1;
    // expectSame pairs them by position, so they must read back in the order given.
    t.logicalIndexes = {{"ByName", 1, 1, 0}, {"PrimaryKey", 0, 0, kIndexTypePrimary}, {"Again", 2, 1, 0}};
    return t;
}

void expectSame(Pager& pager, const TableLayout& l, const TableDef& d) {
    EXPECT_EQ(d.tableType, l.tableType);
    // Two pages, because the long column names push the definition past its first one.
    EXPECT_EQ(d.pages.size(), 2u);
    EXPECT_EQ(d.ownedPagesPointer, l.ownedPages);
    EXPECT_EQ(d.freePagesPointer, l.freePages);
    ASSERT_EQ(d.columns.size(), l.columns.size());
    for (std::size_t i = 0; i < l.columns.size(); ++i) {
        const ColumnDef& c = d.columns[i];
        const ColumnLayout& e = l.columns[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(std::tuple(c.rawType, c.number, c.varIndex, c.fixedOffset, c.length, c.flags),
                  std::tuple(e.type, e.number, e.varIndex, e.fixedOffset, e.length, e.flags));
        if (c.type() == DataType::Numeric) {
            EXPECT_EQ(std::pair(c.precision, c.scale), std::pair(e.precision, e.scale));
        }
        if (c.isTextual()) {
            EXPECT_EQ(c.sortOrder, e.sortOrder);
        }
    }
    ASSERT_EQ(d.realIndexes.size(), l.realIndexes.size());
    for (std::size_t k = 0; k < l.realIndexes.size(); ++k) {
        const RealIndex& r = d.realIndexes[k];
        const RealIndexLayout& e = l.realIndexes[k];
        EXPECT_EQ(std::tuple(r.flags, r.usageMapPointer, r.rootPage), std::tuple(e.flags, e.usageMap, e.rootPage));
        ASSERT_EQ(r.columns.size(), e.keys.size());
        for (std::size_t c = 0; c < e.keys.size(); ++c)
            EXPECT_EQ(std::pair(d.columns[r.columns[c].column].number, r.columns[c].ascending),
                      std::pair(e.keys[c].columnNumber, e.keys[c].ascending));
        // Each tree's usage map must name exactly one page: that tree's root.
        EXPECT_EQ(readUsageMap(pager, e.usageMap).pages(pager), std::vector<std::uint32_t>{e.rootPage});
    }
    ASSERT_EQ(d.indexes.size(), l.logicalIndexes.size());
    for (std::size_t k = 0; k < l.logicalIndexes.size(); ++k) {
        const LogicalIndex& li = d.indexes[k];
        const LogicalIndexLayout& e = l.logicalIndexes[k];
        // Every logical index is expected to read back with relIndex -1.
        EXPECT_EQ(std::tuple(li.name, li.number, li.realIndex, li.type, li.relIndex),
                  std::tuple(e.name, e.number, e.realIndex, e.type, -1));
    }
    // 20 is the number of Memo columns (n % 4 == 3). The loop below walks the layout's own
    // longValueMaps and compares them in order.
    ASSERT_EQ(d.columnUsageMaps.size(), 20u);
    for (std::size_t k = 0; k < l.longValueMaps.size(); ++k)
        EXPECT_EQ(
            std::tuple(d.columnUsageMaps[k].columnNumber, d.columnUsageMaps[k].ownedPages,
                       d.columnUsageMaps[k].freePages),
            std::tuple(l.longValueMaps[k].columnNumber, l.longValueMaps[k].ownedPages, l.longValueMaps[k].freePages));
}

}  // namespace

TEST(TableDefWriter, ALaidOutTableReadsBackAsGiven) {
    testsupport::TempDir dir;
    // Each writable generation gets a fresh file of its own in the temporary directory.
    for (Version v : {Version::Jet4, Version::Ace12}) {
        SCOPED_TRACE(versionName(v));
        std::string path = (dir.path() / (versionName(v) + ".db")).string();
        // No password, code page 1252.
        createDatabase(path, DatabaseOptions{v, "", kGeneral, 1252});
        Pager pager(path, "", Pager::Mode::ReadWrite);
        // The allocation and the structure write form one begin/commit group; the definition is
        // read after the commit through the same pager.
        pager.begin();
        PageAllocator allocator(pager);
        std::uint32_t page = allocator.allocate();
        TableLayout layout = wideLayout();
        UsageMapRows maps(pager, allocator);
        writeTableStructure(pager, allocator, maps, layout, page);
        pager.commit();
        expectSame(pager, layout, readTableDef(pager, page));
    }
}
