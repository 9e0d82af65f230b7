// Calculated columns in whole files: rows appended through the engine get
// the values Access computed for the same inputs, stored so that our
// reader, mdbtools and the integrity check read them back.
#include <gtest/gtest.h>

#include "jet/check/integrity_check.h"
#include "jet/database.h"
#include "jet/schema/value_convert.h"
#include "jet/table/calculated.h"
#include "jet/table/row_codec.h"
#include "jet/table/table.h"
#include "support/fixtures.h"
#include "support/jet_errors.h"
#include "support/mdbtools.h"
#include "support/programs.h"

using namespace jet;

namespace {

// Appends every row of the table to itself, auto-numbers and calculated
// columns unassigned, the other columns copied; returns the rows before.
std::vector<std::vector<Value>> appendToItself(const std::string& path, const std::string& table) {
    Database db(path, "", Pager::Mode::ReadWrite);
    auto t = db.openTable(table);
    std::vector<std::vector<Value>> before;
    for (RowId id : t->rowIds()) before.push_back(t->readRow(id));
    TableWriter& writer = db.writer(*t);
    for (const auto& original : before) {
        std::vector<Value> row(original.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            const ColumnDef& c = writer.def().columns[i];
            if (!c.isCalculated() && !c.isAutoNumber()) row[i] = convertForColumn(db.format(), c, original[i]);
        }
        writer.insert(std::move(row));
    }
    db.pager().commit();
    return before;
}

void expectCopiesComputedAlike(const std::string& file, const std::string& table) {
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture(file));
    std::vector<std::vector<Value>> before = appendToItself(path, table);
    ASSERT_FALSE(before.empty());

    Database db(path, "");
    auto t = db.openTable(table);
    std::vector<RowId> ids = t->rowIds();
    ASSERT_EQ(ids.size(), 2 * before.size());
    std::size_t calculated = 0;
    for (std::size_t r = 0; r < before.size(); ++r) {
        std::vector<Value> copy = t->readRow(ids[before.size() + r]);
        for (std::size_t i = 0; i < copy.size(); ++i) {
            const ColumnDef& c = t->def().columns[i];
            if (!c.isCalculated()) continue;
            ++calculated;
            EXPECT_EQ(textOf(copy[i]), textOf(before[r][i]))
                << file << " row " << r << " column " << c.name << " (" << c.expression << ")";
            EXPECT_TRUE(copy[i] == before[r][i]) << file << " row " << r << " column " << c.name;
        }
    }
    EXPECT_GT(calculated, 0u);

    CheckReport report = checkDatabase(db);
    for (const auto& p : report.problems) ADD_FAILURE() << file << ": " << p;
    testsupport::Output check = testsupport::run({VELLAMOND_CLI_PATH, "check", path});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("the database is sound"), std::string::npos) << check.out;

    ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    std::vector<testsupport::json::Value> theirs = testsupport::mdbJsonRows(path, table);
    EXPECT_EQ(theirs.size(), ids.size());
}

}  // namespace

// Text concatenation, Len, Currency division, a Boolean comparison, a Memo,
// Decimal and Single results and chained calculated columns.
TEST(Calc, RowsAppendedToTheCalculatedFieldTableGetTheValuesAccessStored) {
    REQUIRE_FIXTURES();
    expectCopiesComputedAlike("jet/V2010/calcFieldTestV2010.accdb", "Table1");
}

// A calculated date copied from a Date/Time field, Null for a Null source.
TEST(Calc, ACalculatedDateIsStoredAsAccessStoresIt) {
    REQUIRE_FIXTURES();
    expectCopiesComputedAlike("jet/V2019/extDateTestV2019.accdb", "Table1");
}

// The stored bytes are those Access wrote for the same values, the
// header's zero bytes and padding included.
TEST(Calc, TheWrappedBytesAreThoseAccessWrote) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2010/calcFieldTestV2010.accdb"));
    std::size_t n = appendToItself(path, "Table1").size();
    Database db(path, "");
    auto t = db.openTable("Table1");
    std::vector<RowId> ids = t->rowIds();
    RowDecoder decoder(db.pager(), t->def());
    Pager::ReadView view(db.pager());
    for (std::size_t r = 0; r < n; ++r) {
        PageRef h1, h2;
        ByteSpan a = locateRow(db.pager(), ids[r], h1);
        ByteSpan b = locateRow(db.pager(), ids[n + r], h2);
        RowLayout la = parseRowLayout(db.format(), a, true), lb = parseRowLayout(db.format(), b, true);
        for (std::size_t i = 0; i < t->def().columns.size(); ++i) {
            const ColumnDef& c = t->def().columns[i];
            // The Memo's descriptor points at different rows; Access wrote
            // no total length into DecimalTest's copied values, which every
            // reader takes as the whole value.
            if (!c.isCalculated() || c.isLongValue() || c.name == "DecimalTest") continue;
            bool na = false, nb = false;
            ByteSpan x = decoder.columnBytes(a, la, i, na), y = decoder.columnBytes(b, lb, i, nb);
            EXPECT_EQ(na, nb);
            EXPECT_EQ(Bytes(x.begin(), x.end()), Bytes(y.begin(), y.end())) << "row " << r << " column " << c.name;
        }
    }
}

// A row whose expression fails is refused whole, naming the column, the
// expression and the reason; the rows around it go in.
TEST(Calc, ARowWhoseExpressionFailsIsRefusedAndLeavesNothingBehind) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2010/calcFieldTestV2010.accdb"));
    {
        Database db(path, "", Pager::Mode::ReadWrite);
        auto t = db.openTable("Table1");
        TableWriter& writer = db.writer(*t);
        const TableDef& d = writer.def();
        auto row = [&](const std::string& first, const std::string& last) {
            std::vector<Value> r(d.columns.size());
            r[*d.findColumn("FirstName")] = Value(first);
            r[*d.findColumn("LastName")] = Value(last);
            r[*d.findColumn("Salary")] = Value(Currency{120000});
            r[*d.findColumn("Popularity")] =
                convertForColumn(db.format(), d.columns[*d.findColumn("Popularity")], Value("2"));
            return r;
        };
        writer.insert(row("Ada", "Lovelace"));
        // "LastName, FirstName" is longer than the 243 characters LastFirst holds.
        EXPECT_TRUE(testsupport::throwsJetError(
            [&] { writer.insert(row(std::string(200, 'a'), std::string(200, 'b'))); }, ErrorCode::Conversion,
            {"\"LastFirst\" ([LastName] & \", \" & [FirstName])", "402 characters"}));
        // Popularity 0 makes FloatTest divide by zero.
        std::vector<Value> zero = row("Zero", "Division");
        zero[*d.findColumn("Popularity")] =
            convertForColumn(db.format(), d.columns[*d.findColumn("Popularity")], Value("0"));
        EXPECT_TRUE(testsupport::throwsJetError([&] { writer.insert(zero); }, std::nullopt, {"Division by zero"}));
        writer.insert(row("Grace", "Hopper"));
        // A value given for a calculated column is refused with Access's words.
        std::vector<Value> given = row("Given", "Value");
        given[*d.findColumn("IsRich")] = Value(true);
        try {
            writer.insert(given);
            ADD_FAILURE() << "a given value for a calculated column was taken";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Field 'IsRich' is based on an expression and cannot be edited");
        }
    }
    Database db(path, "");
    auto t = db.openTable("Table1");
    std::vector<RowId> ids = t->rowIds();
    ASSERT_EQ(ids.size(), 6u);
    const TableDef& d = t->def();
    std::vector<Value> ada = t->readRow(ids[4]), grace = t->readRow(ids[5]);
    EXPECT_EQ(ada[*d.findColumn("LastFirst")], Value(std::string("Lovelace, Ada")));
    EXPECT_EQ(ada[*d.findColumn("LastFirstLen")], Value(std::int32_t{13}));
    EXPECT_EQ(ada[*d.findColumn("MonthlySalary")], Value(Currency{10000}));
    EXPECT_EQ(ada[*d.findColumn("IsRich")], Value(false));
    EXPECT_EQ(grace[*d.findColumn("AllNames")], Value(std::string("Hopper, Grace=Hopper, Grace")));
    EXPECT_EQ(grace[*d.findColumn("ID")], Value(std::int32_t{6}));
    CheckReport report = checkDatabase(db);
    for (const auto& p : report.problems) ADD_FAILURE() << p;
}
