// Creating tables: that the definition matches what Access wrote for the
// same design, that the new table takes rows other readers read, and that a
// refused design leaves the file as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "jet/catalog/properties.h"
#include "jet/check/integrity_check.h"
#include "jet/core/text_codec.h"
#include "jet/create/table_creator.h"
#include "jet/database.h"
#include "jet/schema/value_convert.h"
#include "support/file_edits.h"
#include "support/fixtures.h"
#include "support/jet_errors.h"
#include "support/mdbtools.h"
#include "support/programs.h"

using namespace jet;

namespace {

// The design Access was given for a table, as far as its definition and
// properties tell it; the indexes in the order they were made.
TableDesign designOf(const Table& table, const std::string& name) {
    // The design is rebuilt from the stored definition alone, so any column or index property that
    // the definition does not record cannot reach the copy and would show up as a mismatch in
    // expectSameDefinition.
    const TableDef& def = table.def();
    TableDesign d;
    d.name = name;
    for (const ColumnDef& c : def.columns) {
        ColumnDesign cd;
        cd.name = c.name;
        cd.type = c.type();
        // Text lengths are stored in bytes but given in the design as characters, so the stored
        // length is halved; a stored length of 100 becomes a design length of 50. Every other type
        // passes its stored length through unchanged.
        cd.length = c.type() == DataType::Text ? static_cast<std::uint16_t>(c.length / 2) : c.length;
        cd.precision = c.precision;
        cd.scale = c.scale;
        cd.autoNumber = c.isAutoNumber();
        cd.hyperlink = c.isHyperlink();
        cd.required = c.required;
        cd.allowZeroLength = c.allowZeroLength;
        cd.compressedUnicode = c.isCompressedUnicode();
        d.columns.push_back(cd);
    }
    // The list is copied and sorted by index number so that the copy makes its indexes in the same
    // order and hands out the same numbers; the definition's own list order is not relied on.
    std::vector<LogicalIndex> logicals = def.indexes;
    std::sort(logicals.begin(), logicals.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    for (const LogicalIndex& li : logicals) {
        const RealIndex& ri = def.realIndexes[li.realIndex];
        // Unique is set only for non-primary indexes, because the primary flag already carries
        // uniqueness for a primary key; ignore-nulls is taken from the shared index tree, not from
        // the named index.
        IndexDesign x{li.name, {}, li.isPrimary(), ri.unique() && !li.isPrimary(), ri.ignoreNulls()};
        // Key columns are stored by column number but named in the design, so each number is
        // looked up in the column list; ascending carries the sort direction of each key.
        for (const IndexColumn& ic : ri.columns) x.keys.push_back({def.columns[ic.column].name, ic.ascending});
        d.indexes.push_back(x);
    }
    return d;
}

// Access's definition is the expected side of every check. SCOPED_TRACE tags each failure with the
// file and table being compared.
void expectSameDefinition(const TableDef& access, const TableDef& ours, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(ours.tableType, access.tableType);
    EXPECT_EQ(ours.maxColumns, access.maxColumns);
    EXPECT_EQ(ours.varColumnCount, access.varColumnCount);
    EXPECT_EQ(ours.pages.size(), access.pages.size());
    // The size checks are ASSERTs so that the loops below, which index both lists by Access's
    // count, never read past the end of ours.
    ASSERT_EQ(ours.columns.size(), access.columns.size());
    for (std::size_t i = 0; i < access.columns.size(); ++i) {
        const ColumnDef &a = access.columns[i], &o = ours.columns[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(o.name, a.name);
        EXPECT_EQ(o.declaredType, a.declaredType);
        EXPECT_EQ(o.number, a.number);
        EXPECT_EQ(o.varIndex, a.varIndex);
        // Access leaves stale bytes in a variable column's fixed offset.
        if (a.isFixed()) {
            EXPECT_EQ(o.fixedOffset, a.fixedOffset);
        }
        EXPECT_EQ(o.length, a.length);
        EXPECT_EQ(o.flags, a.flags);
        EXPECT_EQ(o.extFlags, a.extFlags);
        EXPECT_EQ(o.precision, a.precision);
        EXPECT_EQ(o.scale, a.scale);
        EXPECT_EQ(o.sortOrder, a.sortOrder);
    }
    ASSERT_EQ(ours.realIndexes.size(), access.realIndexes.size());
    for (std::size_t k = 0; k < access.realIndexes.size(); ++k) {
        const RealIndex &a = access.realIndexes[k], &o = ours.realIndexes[k];
        // Only the flags and key columns of each index tree are compared; its pages are not.
        EXPECT_EQ(o.flags, a.flags) << "index tree " << k;
        ASSERT_EQ(o.columns.size(), a.columns.size());
        for (std::size_t c = 0; c < a.columns.size(); ++c) {
            EXPECT_EQ(o.columns[c].column, a.columns[c].column);
            EXPECT_EQ(o.columns[c].ascending, a.columns[c].ascending);
        }
    }
    ASSERT_EQ(ours.indexes.size(), access.indexes.size());
    for (std::size_t k = 0; k < access.indexes.size(); ++k) {
        const LogicalIndex &a = access.indexes[k], &o = ours.indexes[k];
        EXPECT_EQ(o.name, a.name);
        EXPECT_EQ(o.number, a.number);
        EXPECT_EQ(o.realIndex, a.realIndex);
        EXPECT_EQ(o.type, a.type);
        EXPECT_EQ(o.relIndex, a.relIndex);
        EXPECT_EQ(o.cascadeUpdates, a.cascadeUpdates);
    }
    // Usage maps are matched only by the column each one serves, not by their pages or contents.
    ASSERT_EQ(ours.columnUsageMaps.size(), access.columnUsageMaps.size());
    for (std::size_t k = 0; k < access.columnUsageMaps.size(); ++k)
        EXPECT_EQ(ours.columnUsageMaps[k].columnNumber, access.columnUsageMaps[k].columnNumber);
}

}  // namespace

// For each case, a copy of the fixture is edited so the fixture itself stays untouched. Access's
// table is then rebuilt under a new name in the same file, and the two definitions are compared.
TEST(TableCreator, WritesTheDefinitionAccessWroteForTheSameDesign) {
    REQUIRE_FIXTURES();
    struct Case {
        const char* file;
        const char* table;
    };
    const Case cases[] = {
        {"jet/V2003/testV2003.mdb", "Table1"},                                 // every basic fixed type, two indexes
        {"jet/V2003/testV2003.mdb", "Table3"},                                 // Long auto-number
        {"jet/V2003/testV2003.mdb", "Table4"},                                 // GUID auto-number
        {"jet/V2003/testV2003.mdb", "Table2"},                                 // 89 fields: a definition over two pages
        {"jet/V2003/testIndexPropertiesV2003.mdb", "TableIgnoreNulls1"},       // ignore nulls
        {"jet/V2003/testIndexPropertiesV2003.mdb", "TableIgnoreNulls2_temp"},  // a two-field key
        {"jet/V2003/compIndexTestV2003.mdb", "Table1"},                        // a descending key
        {"jet/V2003/fixedNumericTestV2003.mdb", "test"},                       // Decimal
        {"jet/V2010/fixedNumericTestV2010.accdb", "test"},
        {"jet/V2007/testV2007.accdb", "Table1"},
        {"jet/V2010/testV2010.accdb", "Table1"},
        {"jet/V2010/test2V2010.accdb", "MSP_PROJECTS"},  // memo and OLE fields with their usage maps
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        std::string path = dir.copy(testsupport::fixture(c.file));
        Database db(path, "", Pager::Mode::ReadWrite);
        std::unique_ptr<Table> access = db.openTable(c.table);
        // A new name is needed because both tables sit in the same catalog, and a taken name is
        // refused.
        createTable(db, designOf(*access, "Copy of " + access->name()));
        std::unique_ptr<Table> ours = db.openTable("Copy of " + access->name());
        expectSameDefinition(access->def(), ours->def(), std::string(c.file) + " " + c.table);
    }
}

// Every type and index kind the design can express, the ACE-only types on
// ACE; two named indexes on the same keys share one index tree.
TableDesign everyKind(bool ace) {
    // Only the name and type are set; every other property keeps its ColumnDesign default unless
    // it is set below.
    auto column = [](const std::string& name, DataType type) {
        ColumnDesign c;
        c.name = name;
        c.type = type;
        return c;
    };
    TableDesign d;
    d.name = "Every Kind";
    d.columns = {
        column("Id", DataType::Long),       column("Flag", DataType::Boolean),    column("Small", DataType::Byte),
        column("Count", DataType::Integer), column("Amount", DataType::Currency), column("Ratio", DataType::Single),
        column("Big", DataType::Double),    column("When", DataType::DateTime),   column("Name", DataType::Text),
        column("Notes", DataType::Memo),    column("Blob", DataType::OLE),        column("Key", DataType::Guid),
        column("Price", DataType::Numeric)};
    // The settings below pick columns by position: 0 is Id, 3 is Count, 8 is Name, 9 is Notes, 11
    // is Key and 12 is Price.
    d.columns[0].autoNumber = true;
    d.columns[8].length = 40;
    d.columns[8].required = true;
    d.columns[9].allowZeroLength = true;
    d.columns[9].hyperlink = true;
    d.columns[11].autoNumber = true;
    d.columns[12].precision = 10;
    d.columns[12].scale = 2;
    // The default value is given as text; the test below finds it again as the "DefaultValue"
    // property of Count.
    d.columns[3].defaultValue = "7";
    // The two ACE-only columns land at positions 13 and 14, matching the fourteenth and fifteenth
    // texts of the first test row.
    if (ace)
        d.columns.insert(d.columns.end(), {column("Huge", DataType::BigInt), column("Stamp", DataType::ExtDateTime)});
    // ByNameWhen and ByNameWhenAgain have the same keys, directions and flags. The four named
    // indexes therefore need only three index trees, which the test checks.
    d.indexes = {{"PrimaryKey", {{"Id"}}, true},
                 {"ByNameWhen", {{"Name"}, {"When", false}}, false, true},
                 {"ByNameWhenAgain", {{"Name"}, {"When", false}}, false, true},
                 {"ByRatio", {{"Ratio"}}, false, false, true}};
    return d;
}

// Texts are matched to columns by position. An empty text, or a column past the end of the texts,
// stays null, and every other text is converted to the column's own type.
std::vector<Value> rowOf(Database& db, const TableDef& def, const std::vector<std::string>& texts) {
    std::vector<Value> row(def.columns.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!texts[i].empty()) row[i] = convertForColumn(db.format(), def.columns[i], Value(texts[i]));
    return row;
}

// Each template gets a new table and two rows, which are committed and then read back after
// reopening. The file must also pass the integrity check, carry the expected catalog entry,
// permissions and properties, and be read by mdbtools.
TEST(TableCreator, NewTablesTakeRowsThatEveryReaderReads) {
    REQUIRE_FIXTURES();
    // mdbtools must be installed, or the outside-reader checks at the end could not run.
    ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    for (const char* file : {"jet/templates/emptyJet4.mdb", "jet/templates/empty2007.accdb"}) {
        SCOPED_TRACE(file);
        testsupport::TempDir dir;
        std::string path = dir.copy(testsupport::fixture(file));
        const bool ace = std::string(file).ends_with(".accdb");
        std::vector<std::vector<Value>> written;
        {
            Database db(path, "", Pager::Mode::ReadWrite);
            createTable(db, everyKind(ace));
            // The table is opened by a lower-case name although it was created as "Every Kind", so
            // the lookup is expected to ignore case.
            std::unique_ptr<Table> table = db.openTable("every kind");
            const TableDef& def = table->def();
            // Four named indexes give three trees, because two of them share keys.
            EXPECT_EQ(def.realIndexes.size(), 3u);
            TableWriter& writer = db.writer(*table);
            // The first row has fifteen texts, one per ACE column. Id and Key are empty because
            // both are auto-numbers, and Blob is empty because it is filled below.
            const std::vector<std::vector<std::string>> rows = {
                {"", "true", "200", "-3", "12.3456", "0.5", "1e300", "2024-02-29 13:45:00", "Åsa",
                 std::string(3000, 'm'), "", "", "-12345678.91", "9000000000000", "2024-02-29 13:45:00.1234567"},
                {"", "false", "0", "", "", "", "", "", "Bo", "", "", "", "", "", ""},
            };
            for (const auto& texts : rows) {
                // The texts are cut to the table's column count; on the .mdb template that is 13,
                // so the Big Integer and Date/Time Extended texts are dropped.
                std::vector<std::string> cut(texts.begin(),
                                             texts.begin() + static_cast<std::ptrdiff_t>(def.columns.size()));
                std::vector<Value> row = rowOf(db, def, cut);
                // Only the first row gets a 5000-byte OLE value, so the second row's Blob stays
                // null.
                if (written.empty()) row[10] = Value(Bytes(5000, 0xAB));
                // Each row is read back right after insert through the returned row id, and that
                // read-back becomes the expected value after reopening.
                written.push_back(table->readRow(writer.insert(row)));
                for (std::size_t i = 0; i < row.size(); ++i) {
                    // Null inputs are skipped because the auto-number columns come back filled, so
                    // the written and read rows differ there.
                    if (row[i].isNull()) continue;
                    EXPECT_EQ(written.back()[i], row[i]) << def.columns[i].name;
                }
            }
            // The column rules reached the properties: Name is required and takes no "".
            std::vector<Value> blank(def.columns.size());
            // An all-null row is refused because Name is required.
            EXPECT_THROW(writer.insert(blank), Error);
            blank[8] = Value(std::string());
            // A zero-length Name is refused too, since only Notes was given allowZeroLength.
            EXPECT_THROW(writer.insert(blank), Error);
            // The commit happens before the read-write database leaves scope; the checks below
            // reopen the file read-only and see only what was committed.
            db.pager().commit();
        }
        Database db(path, "");
        std::unique_ptr<Table> table = db.openTable("Every Kind");
        std::vector<RowId> ids = table->rowIds();
        ASSERT_EQ(ids.size(), written.size());
        for (std::size_t r = 0; r < ids.size(); ++r) EXPECT_EQ(table->readRow(ids[r]), written[r]) << "row " << r;
        // The second row's Id is 2, because the auto-number gave the first row 1.
        EXPECT_EQ(written[1][0], Value(std::int32_t{2}));
        EXPECT_TRUE(written[1][11].is<Guid>());
        EXPECT_TRUE(table->def().columns[9].isHyperlink());
        // Each problem the integrity check reports becomes its own failure, so every problem is
        // listed, not just the first.
        CheckReport report = checkDatabase(db);
        for (const std::string& p : report.problems) ADD_FAILURE() << p;

        const CatalogEntry* entry = db.catalog().findTable("Every Kind");
        ASSERT_NE(entry, nullptr);
        // The catalog entry must point at the table's definition page, carry no flags and a
        // creation time, and share the database object's owner.
        EXPECT_EQ(entry->tdefPage(), table->def().page);
        EXPECT_EQ(entry->flags, 0u);
        EXPECT_TRUE(entry->created.has_value());
        EXPECT_EQ(entry->owner, db.catalog().databaseObject()->owner);
        // At least one MSysACEs row must name the new table's id as its ObjectId, so the table has
        // permission entries.
        std::unique_ptr<Table> aces = db.openTable("MSysACEs");
        std::size_t accessEntries = 0;
        for (RowId id : aces->rowIds())
            accessEntries += aces->readRow(id)[*aces->def().findColumn("ObjectId")] == Value(entry->id) ? 1 : 0;
        EXPECT_GT(accessEntries, 0u);
        // The properties blob is parsed the same way Access's blobs are, and Count's DefaultValue
        // must decode to "7".
        PropertyMaps props = parseProperties(db.format(), 0, entry->properties);
        ASSERT_NE(props.find("Count", "DefaultValue"), nullptr);
        EXPECT_EQ(decodeStoredText(props.find("Count", "DefaultValue")->data), "7");

        // mdb-schema must exit cleanly and list the table by its bracketed name.
        testsupport::Output schema = testsupport::run({"mdb-schema", path});
        EXPECT_EQ(schema.status, 0) << schema.err;
        EXPECT_NE(schema.out.find("[Every Kind]"), std::string::npos) << schema.out;
        // mdbtools must read both rows: the non-ASCII name, the auto-numbered Id of 2 and the full
        // 3000-character memo.
        std::vector<testsupport::json::Value> theirs = testsupport::mdbJsonRows(path, "Every Kind");
        ASSERT_EQ(theirs.size(), 2u);
        EXPECT_EQ(theirs[0].find("Name")->text, "Åsa");
        EXPECT_EQ(theirs[1].find("Id")->text, "2");
        EXPECT_EQ(theirs[0].find("Notes")->text, std::string(3000, 'm'));
    }
}

// Every properties blob in the two fixtures is parsed, encoded again and parsed again, and must
// give the same maps. The count check makes sure more than three blobs were actually tried.
TEST(TableCreator, EncodesPropertiesAsTheyAreRead) {
    REQUIRE_FIXTURES();
    for (const char* file : {"jet/V2003/testV2003.mdb", "jet/V2010/testV2010.accdb"}) {
        Database db(testsupport::fixture(file), "");
        std::size_t blobs = 0;
        for (const CatalogEntry& e : db.catalog().entries()) {
            if (e.properties.empty()) continue;
            PropertyMaps access = parseProperties(db.format(), 0, e.properties);
            EXPECT_EQ(parseProperties(db.format(), 0, encodeProperties(db.format(), access)), access)
                << file << " " << e.name;
            ++blobs;
        }
        EXPECT_GT(blobs, 3u) << file;
    }
}

// The file's bytes are saved first, so that after every refusal, including one caused by running
// out of room, the file can be shown to be unchanged.
TEST(TableCreator, RefusesBadDesignsWithoutWritingAnything) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/templates/emptyJet4.mdb"));
    const Bytes before = testsupport::readFile(path);
    // Only the name and length are set; the length cases below show that text lengths from 1 to
    // 255 are expected to be accepted.
    auto text = [](const std::string& name, std::uint16_t length = 50) {
        ColumnDesign c;
        c.name = name;
        c.length = length;
        return c;
    };
    auto withType = [&](DataType type) {
        ColumnDesign c = text("Value");
        c.type = type;
        return c;
    };
    struct Case {
        const char* what;
        TableDesign design;
        ErrorCode code;
    };
    // Designs that break a rule fail with Usage. Types the file's format cannot hold fail with
    // Unsupported. Name clashes are expected to ignore case, as "Name"/"NAME" and "msysobjects"
    // show.
    const Case cases[] = {
        {"no name", {"", {text("A")}, {}, {}}, ErrorCode::Usage},
        {"no fields", {"T", {}, {}, {}}, ErrorCode::Usage},
        {"a field without a name", {"T", {text("")}, {}, {}}, ErrorCode::Usage},
        {"a field name with a dot", {"T", {text("A.B")}, {}, {}}, ErrorCode::Usage},
        {"two fields of one name", {"T", {text("Name"), text("NAME")}, {}, {}}, ErrorCode::Usage},
        {"a name taken", {"msysobjects", {text("A")}, {}, {}}, ErrorCode::Usage},
        {"text of no length", {"T", {text("A", 0)}, {}, {}}, ErrorCode::Usage},
        {"text too long", {"T", {text("A", 256)}, {}, {}}, ErrorCode::Usage},
        {"an index on a missing field", {"T", {text("A")}, {{"I", {{"B"}}}}, {}}, ErrorCode::Usage},
        {"an index on a memo", {"T", {withType(DataType::Memo)}, {{"I", {{"Value"}}}}, {}}, ErrorCode::Usage},
        {"two primary keys",
         {"T", {text("A"), text("B")}, {{"P1", {{"A"}}, true}, {"P2", {{"B"}}, true}}, {}},
         ErrorCode::Usage},
        {"too many fields", {"T", std::vector<ColumnDesign>(256, text("A")), {}, {}}, ErrorCode::Usage},
        {"too many indexes", {"T", {text("A")}, std::vector<IndexDesign>(33, {"I", {{"A"}}}), {}}, ErrorCode::Usage},
        {"a Big Integer in a .mdb", {"T", {withType(DataType::BigInt)}, {}, {}}, ErrorCode::Unsupported},
        {"a Date/Time Extended in a .mdb", {"T", {withType(DataType::ExtDateTime)}, {}, {}}, ErrorCode::Unsupported},
        {"a multi-value field", {"T", {withType(DataType::Complex)}, {}, {}}, ErrorCode::Unsupported},
    };
    {
        Database db(path, "", Pager::Mode::ReadWrite);
        // All cases run against one open database, so any leftover from one refusal could change
        // the outcome of the next.
        for (const Case& c : cases)
            EXPECT_TRUE(testsupport::throwsJetError([&] { createTable(db, c.design); }, c.code)) << c.what;
        // A table that runs out of room half-way is not left half-made.
        TableDesign wide{"Wide", {text("A")}, {}, {}};
        // The thirty indexes all key on A. The direction alternates with each index, and
        // uniqueness follows the pattern on for k = 0, 1, off for k = 2, 3, and so on.
        for (int k = 0; k < 30; ++k)
            wide.indexes.push_back({"I" + std::to_string(k), {{"A", k % 2 == 0}}, false, k % 4 < 2});
        // The pager limit is set to the file's starting size, so any write that grows the file
        // fails with Full part-way through creating the table.
        db.pager().setSizeLimit(before.size());
        EXPECT_TRUE(testsupport::throwsJetError([&] { createTable(db, wide); }, ErrorCode::Full));
        // After the failure, the catalog must hold no entry for the half-made table.
        EXPECT_EQ(db.catalog().findTable("Wide"), nullptr);
    }
    // This comparison runs after the database has left scope, so it sees everything that reached
    // the file.
    EXPECT_EQ(testsupport::readFile(path), before);

    // A Jet 3 file is refused with Unsupported even for the simplest design, a single text column.
    std::string jet3 = dir.copy(testsupport::fixture("jet/V1997/testV1997.mdb"));
    Database old(jet3, "", Pager::Mode::ReadWrite);
    const TableDesign oneText{"T", {text("A")}, {}, {}};
    EXPECT_TRUE(testsupport::throwsJetError([&] { createTable(old, oneText); }, ErrorCode::Unsupported)) << "in Jet 3";
}
