// The row copy behind append and copy-table: what it reports and what
// reaches the target when rows or fields are refused, computed fields and
// new auto-numbers.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "db/connection.h"
#include "db/copy_rows.h"
#include "db/new_objects.h"
#include "db/recordset.h"
#include "support/fixtures.h"

namespace {

// Design for a two-column table: ID, an auto-numbered Long that is the primary key, and Word,
// whose length is the given number of characters. The key is what makes a copied ID that already
// exists a refused row.
jet::TableDesign idWordTable(const std::string& name, std::uint16_t wordLength) {
    jet::TableDesign d;
    d.name = name;
    d.columns.resize(2);
    d.columns[0].name = "ID";
    d.columns[0].type = jet::DataType::Long;
    d.columns[0].autoNumber = true;
    d.columns[1].name = "Word";
    d.columns[1].length = wordLength;
    jet::IndexDesign key;
    key.name = "PrimaryKey";
    key.keys = {{"ID"}};
    key.primary = true;
    d.indexes = {key};
    return d;
}

void openTable(db::Recordset& rs, db::Connection& connection, const std::string& table) {
    rs.Open("SELECT * FROM `" + table + "`", connection, db::kOpenKeyset, db::kLockOptimistic);
}

void openReadWrite(db::Connection& connection, const std::string& file) { connection.openFile(file, "", true); }

// Collects the first column, the ID, of every row in table order, read as 32-bit integers.
std::vector<std::int32_t> ids(db::Connection& connection, const std::string& table) {
    db::Recordset rs;
    openTable(rs, connection, table);
    std::vector<std::int32_t> out;
    for (; !rs.Eof(); rs.MoveNext()) out.push_back(rs.Fields().Item(0).Value().as<std::int32_t>());
    return out;
}

// Source rows 1 "ab", 2 "abcdef", 3 "cd"; the target holds row 1 already
// and its words take three characters.
struct WordTables {
    testsupport::TempDir temp;
    std::string file = (temp.path() / "words.accdb").string();
    db::Connection connection;
    db::Recordset from, to;

    // Source gets IDs 1 to 3 and Target ID 1 from the auto-number, since fill sets only Word.
    // `from` is closed and reopened afterwards so that copyRows receives a freshly opened Source.
    WordTables() {
        db::createDatabase(file, "");
        openReadWrite(connection, file);
        fill(from, "Source", 50, {"ab", "abcdef", "cd"});
        fill(to, "Target", 3, {"old"});
        from.Close();
        openTable(from, connection, "Source");
    }

    void fill(db::Recordset& rs, const std::string& table, std::uint16_t length,
              const std::vector<std::string>& words) {
        db::createTable(connection, idWordTable(table, length));
        openTable(rs, connection, table);
        for (const std::string& w : words) {
            rs.AddNew();
            rs.Fields().Item(1).Value(db::Variant(w));
            rs.Update();
        }
    }
};

struct Heard {
    std::vector<std::int64_t> started;
    std::vector<std::tuple<std::int64_t, std::int32_t, bool>> fields;  // row, field, refusal of the row only
    std::vector<std::tuple<std::int64_t, bool>> rows;
    // Fills only the middle three slots of db::CopyListener, recording each row start, each
    // refused field with its rowRefusal flag, and each refused row; the first and last slots stay
    // null.
    db::CopyListener listener() {
        return {
            nullptr, [this](std::int64_t r) { started.push_back(r); },
            [this](std::int64_t r, std::int32_t f, const db::Error& e) { fields.emplace_back(r, f, e.rowRefusal()); },
            [this](std::int64_t r, const db::Error& e) { rows.emplace_back(r, e.rowRefusal()); }, nullptr};
    }
};

}  // namespace

// Traced: row 1 is refused whole because Target already holds ID 1. Row 2's six-letter word is too
// long for three characters, so only field 1 is refused and the row still goes in. Row 3 copies as
// is, and rows counts all three, refused ones included.
TEST(CopyRows, RefusedFieldsAreLeftEmptyAndRefusedRowsAreReportedWhileTheRestGoesIn) {
    WordTables t;
    Heard heard;
    const db::CopyOutcome outcome = db::copyRows(t.from, t.to, {}, heard.listener());
    EXPECT_EQ(heard.started, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(heard.rows, (std::vector<std::tuple<std::int64_t, bool>>{{1, true}}));  // ID 1 is taken
    EXPECT_EQ(heard.fields, (std::vector<std::tuple<std::int64_t, std::int32_t, bool>>{{2, 1, true}}));
    EXPECT_EQ(outcome.rows, 3);
    EXPECT_EQ(outcome.refusedRows, 1);
    EXPECT_EQ(outcome.refusedFields, 1);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(ids(t.connection, "Target"), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(CopyRows, NewIdsLeaveTheAutoNumbersToTheTargetAndALimitStopsEarly) {
    WordTables t;
    Heard heard;
    // With newIds the target numbers copied rows itself, so no ID clashes and no row is refused;
    // rowLimit 2 copies Source rows 1 and 2, which get IDs 2 and 3 after the existing 1.
    const db::CopyOutcome outcome = db::copyRows(t.from, t.to, {.newIds = true, .rowLimit = 2}, heard.listener());
    EXPECT_TRUE(heard.rows.empty());
    EXPECT_EQ(outcome.rows, 2);
    EXPECT_EQ(ids(t.connection, "Target"), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(CopyRows, ComputedFieldsAreLeftToTheTableAndTablesOfOtherWidthsAreRefused) {
    REQUIRE_FIXTURES();
    testsupport::TempDir temp;
    const std::string file = temp.copy(testsupport::fixture("jet/V2010/calcFieldTestV2010.accdb"));
    db::Connection connection;
    openReadWrite(connection, file);
    db::Recordset from, to;
    openTable(from, connection, "Table1");
    openTable(to, connection, "Table1");
    Heard heard;
    // Copying Table1 into itself with new IDs: computed fields are left for the table to fill and
    // raise no refusal, and its four rows double the count to eight.
    const db::CopyOutcome outcome = db::copyRows(from, to, {.newIds = true}, heard.listener());
    EXPECT_TRUE(heard.fields.empty());
    EXPECT_TRUE(heard.rows.empty());
    EXPECT_EQ(outcome.rows, 4);
    EXPECT_EQ(to.RecordCount(), 8);

    db::Recordset words;
    db::createTable(connection, idWordTable("Words", 10));
    openTable(words, connection, "Words");
    from.Close();
    openTable(from, connection, "Table1");
    // Words has only ID and Word, a different shape from Table1, so the whole copy throws and
    // Words stays empty.
    EXPECT_THROW(db::copyRows(from, words, {}, heard.listener()), db::Error);
    EXPECT_EQ(words.RecordCount(), 0);
}
