// Every table definition of the sample databases, system tables included,
// read, encoded again by the writer and read back: the reader and the
// writer must place every block and every field alike.
//
// The writer writes Jet 4 and ACE definitions only, so the Access 97 files
// are read but not written. What it has no way to say is left out of the
// comparison: foreign-key references and their cascade flags, and the ids
// of complex columns, whose bytes it fills with a sort order. It derives the
// column limit and the variable-column count from the columns of a new
// table, where Access keeps counting deleted columns, and its counters
// start at 0: the test puts the two counts back in the encoded bytes and the
// counters through putCounters, then compares them too.
#include <gtest/gtest.h>

#include <tuple>

#include "jet/database.h"
#include "jet/schema/table_def_writer.h"
#include "support/fixture_manifest.h"
#include "support/fixtures.h"

using namespace jet;

namespace {

TableLayout layoutOf(const TableDef& d) {
    TableLayout l;
    l.tableType = d.tableType;
    for (const ColumnDef& c : d.columns) {
        ColumnLayout e;
        e.name = c.name;
        e.type = c.declaredType;
        e.number = c.number;
        e.varIndex = c.varIndex;
        e.fixedOffset = c.fixedOffset;
        e.length = c.length;
        e.flags = c.flags;
        e.extFlags = c.extFlags;
        e.precision = c.precision;
        e.scale = c.scale;
        e.sortOrder = c.sortOrder;
        l.columns.push_back(e);
    }
    for (const RealIndex& r : d.realIndexes) {
        RealIndexLayout e{{}, r.flags, r.usageMapPointer, r.rootPage};
        for (const IndexColumn& k : r.columns) e.keys.push_back({d.columns[k.column].number, k.ascending});
        l.realIndexes.push_back(e);
    }
    for (const LogicalIndex& li : d.indexes) l.logicalIndexes.push_back({li.name, li.number, li.realIndex, li.type});
    l.longValueMaps = d.columnUsageMaps;
    l.ownedPages = d.ownedPagesPointer;
    l.freePages = d.freePagesPointer;
    return l;
}

// The definition as the writer encodes it, its column counts and counters
// put back.
TableDef writtenAgain(const Format& f, std::uint16_t codePage, const TableDef& d) {
    Bytes encoded = encodeTableDef(f, layoutOf(d));
    put16(encoded, f.tdef.header.maxColumns, d.maxColumns);
    put16(encoded, f.tdef.header.varColumns, d.varColumnCount);
    TableDef again = decodeTableDef(f, codePage, d.page, std::move(encoded));
    again.rowCount = d.rowCount;
    again.autoNumber = d.autoNumber;
    again.complexAutoNumber = d.complexAutoNumber;
    for (std::size_t k = 0; k < d.realIndexes.size() && k < again.realIndexes.size(); ++k)
        again.realIndexes[k].rowCount = d.realIndexes[k].rowCount;
    putCounters(f, again);
    return decodeTableDef(f, codePage, d.page, again.buffer);
}

void expectSame(const TableDef& a, const TableDef& b) {
    EXPECT_EQ(std::tuple(a.rowCount, a.autoNumber, a.complexAutoNumber, a.tableType, a.maxColumns, a.varColumnCount),
              std::tuple(b.rowCount, b.autoNumber, b.complexAutoNumber, b.tableType, b.maxColumns, b.varColumnCount));
    EXPECT_EQ(std::pair(a.ownedPagesPointer, a.freePagesPointer), std::pair(b.ownedPagesPointer, b.freePagesPointer));
    ASSERT_EQ(a.columns.size(), b.columns.size());
    for (std::size_t i = 0; i < a.columns.size(); ++i) {
        const ColumnDef &x = a.columns[i], &y = b.columns[i];
        SCOPED_TRACE(x.name);
        EXPECT_EQ(std::tuple(x.name, x.rawType, x.number, x.varIndex, x.fixedOffset, x.length, x.flags, x.extFlags),
                  std::tuple(y.name, y.rawType, y.number, y.varIndex, y.fixedOffset, y.length, y.flags, y.extFlags));
        EXPECT_EQ(std::tuple(x.precision, x.scale, x.sortOrder), std::tuple(y.precision, y.scale, y.sortOrder));
        EXPECT_EQ(x.definitionOffset, y.definitionOffset);
    }
    ASSERT_EQ(a.realIndexes.size(), b.realIndexes.size());
    for (std::size_t k = 0; k < a.realIndexes.size(); ++k) {
        const RealIndex &x = a.realIndexes[k], &y = b.realIndexes[k];
        EXPECT_EQ(std::tuple(x.flags, x.usageMapPointer, x.rootPage, x.rowCount),
                  std::tuple(y.flags, y.usageMapPointer, y.rootPage, y.rowCount));
        EXPECT_EQ(std::tuple(x.rowCountOffset, x.rootPageOffset), std::tuple(y.rowCountOffset, y.rootPageOffset));
        ASSERT_EQ(x.columns.size(), y.columns.size());
        for (std::size_t c = 0; c < x.columns.size(); ++c)
            EXPECT_EQ(std::pair(x.columns[c].column, x.columns[c].ascending),
                      std::pair(y.columns[c].column, y.columns[c].ascending));
    }
    ASSERT_EQ(a.indexes.size(), b.indexes.size());
    for (std::size_t k = 0; k < a.indexes.size(); ++k) {
        const LogicalIndex &x = a.indexes[k], &y = b.indexes[k];
        EXPECT_EQ(std::tuple(x.name, x.number, x.realIndex, x.type), std::tuple(y.name, y.number, y.realIndex, y.type));
    }
    ASSERT_EQ(a.columnUsageMaps.size(), b.columnUsageMaps.size());
    for (std::size_t k = 0; k < a.columnUsageMaps.size(); ++k) {
        const ColumnUsageMaps &x = a.columnUsageMaps[k], &y = b.columnUsageMaps[k];
        EXPECT_EQ(std::tuple(x.columnNumber, x.ownedPages, x.freePages),
                  std::tuple(y.columnNumber, y.ownedPages, y.freePages));
    }
}

}  // namespace

TEST(TableDefRoundTrip, EveryFixtureDefinitionReadsTheSameOnceWrittenAgain) {
    REQUIRE_FIXTURES();
    std::size_t written = 0;
    for (const testsupport::FileFacts& file : testsupport::readFixtureFiles(testsupport::fixturesDir())) {
        SCOPED_TRACE(file.path);
        Database db(testsupport::fixture(file.path), file.password);
        const Format& f = db.format();
        const std::uint16_t codePage = db.pager().header().codePage;
        for (const CatalogEntry& e : db.catalog().entries()) {
            if (!e.isLocalTable()) continue;
            SCOPED_TRACE(e.name);
            const TableDef d = readTableDef(db.pager(), e.tdefPage());
            if (f.jet3) {
                EXPECT_THROW(encodeTableDef(f, layoutOf(d)), Error);
                continue;
            }
            try {
                expectSame(d, writtenAgain(f, codePage, d));
            } catch (const Error& error) {
                ADD_FAILURE() << "written again, it reads as: " << error.what();
            }
            ++written;
        }
    }
    // The Jet 4 and ACE files hold over 1,400 tables between them.
    EXPECT_GE(written, 1400u);
}
