// Rows a table must refuse, on copies of the sample databases of each
// format (Jet 3, Jet 4, ACE) and of encrypted ones: a duplicate primary key,
// a duplicate in a two-column unique index, an empty required field or key
// field, a relationship without its parent row, a text longer than its field
// and a value its field cannot hold. The refusal names the reason (and the
// field, for a value refused when it is set), the file stays byte for byte
// as it was with no journal left behind, the next good row still goes in,
// and the same row refused again beside it in one write group leaves no
// trace either, for our reader, for the structural check and for mdbtools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "jet/check/integrity_check.h"
#include "jet/database.h"
#include "jet/schema/value_convert.h"
#include "jet/storage/pager.h"
#include "support/append_support.h"
#include "support/fixtures.h"
#include "support/json.h"
#include "support/mdbtools.h"

namespace {

namespace json = testsupport::json;
using testsupport::Row;

struct Assignment {
    std::string field;
    jet::Value value;
};

struct Target {
    std::string fixture;
    std::string password;
    std::string table;
    bool mdbtoolsReadable = true;
};

// A row the table refuses at Update, and a good row added after it.
struct RefusedRow {
    std::string rule;
    std::vector<Assignment> row;
    std::vector<std::string> reasons;  // what the refusal must say
    std::vector<Assignment> next;
};

// A value refused as it is set, in a row whose other fields are good; the
// field keeps the good value it had, and the row then goes in.
struct RefusedValue {
    std::string rule;
    std::vector<Assignment> row;
    Assignment refused;
    std::vector<std::string> reasons;
};

std::string selectAll(const std::string& table) { return "SELECT * FROM `" + table + "`"; }

void assign(db::Recordset& rs, const std::vector<Assignment>& fields) {
    for (const Assignment& a : fields) rs.Fields().Item(a.field).Value(a.value);
}

void expectReasons(const std::string& message, const std::vector<std::string>& reasons) {
    for (const auto& r : reasons)
        EXPECT_NE(message.find(r), std::string::npos) << "[" << r << "] is not in: " << message;
}

// After one row went in: the table holds its rows from before and then that
// row, converted for its fields, for our reader and for mdbtools, and the
// file is sound.
void expectOneRowAdded(const Target& t, const std::string& file, const std::vector<Row>& before,
                       const std::vector<json::Value>& mdbtoolsBefore, const std::vector<Assignment>& added) {
    jet::Database database(file, t.password);
    const jet::TableDef def = database.openTable(t.table)->def();
    std::vector<Row> after = testsupport::readTableRows(file, t.password, t.table);
    ASSERT_EQ(after.size(), before.size() + 1);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "row " << i << " changed";
    std::vector<json::Value> mdbtoolsAfter;
    if (t.mdbtoolsReadable) {
        mdbtoolsAfter = testsupport::mdbJsonRows(file, t.table);
        ASSERT_EQ(mdbtoolsAfter.size(), mdbtoolsBefore.size() + 1) << "rows mdbtools reads";
    }
    for (const Assignment& a : added) {
        const jet::ColumnDef& c = def.columns[*def.findColumn(a.field)];
        jet::Value stored = jet::convertForColumn(database.format(), c, a.value);
        EXPECT_EQ(after.back()[*def.findColumn(a.field)], stored) << a.field;
        if (!t.mdbtoolsReadable) continue;
        json::Value ours = json::parse(cli::jsonValue(stored));
        std::string why;
        EXPECT_TRUE(testsupport::agree(testsupport::ruleFor(c), &ours, mdbtoolsAfter.back().find(c.name), why))
            << a.field << " for mdbtools: " << why;
    }
    jet::CheckReport report = jet::checkDatabase(database);
    for (const auto& p : report.problems) ADD_FAILURE() << "check: " << p;
}

class Refusals : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::fixturesDir().empty()) GTEST_SKIP() << "sample databases not found; test not run";
        ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    }

    struct Copy {
        std::string file;
        std::vector<Row> rows;
        std::vector<json::Value> mdbtoolsRows;
    };

    // The copy's table open for appending, with a row begun and assigned.
    struct Appending {
        Appending(const std::string& file, const Target& t, const std::vector<Assignment>& row) {
            connection.openFile(file, t.password, true);
            rs.Open(selectAll(t.table), connection, db::kOpenKeyset, db::kLockOptimistic);
            rs.AddNew();
            assign(rs, row);
        }
        db::Connection connection;
        db::Recordset rs;
    };

    Copy copyOf(const Target& t) {
        Copy c;
        c.file = temp_.copy(testsupport::fixture(t.fixture), "copy-" + std::to_string(++copies_) +
                                                                 std::filesystem::path(t.fixture).extension().string());
        c.rows = testsupport::readTableRows(c.file, t.password, t.table);
        if (t.mdbtoolsReadable) c.mdbtoolsRows = testsupport::mdbJsonRows(c.file, t.table);
        return c;
    }

    // `refuse` must throw a db::Error of `number` that gives every reason,
    // and leave the file as it was with no journal behind.
    template <class Refuse>
    void expectRefused(const std::string& file, std::int32_t number, const std::vector<std::string>& reasons,
                       Refuse refuse) {
        const std::string digest = testsupport::fileDigest(file);
        try {
            refuse();
            ADD_FAILURE() << "the table took it";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.number(), number) << e.description();
            expectReasons(e.description(), reasons);
        }
        EXPECT_EQ(testsupport::fileDigest(file), digest) << "the refusal changed the file";
        EXPECT_FALSE(std::filesystem::exists(jet::Pager::journalPath(file))) << "a journal was left behind";
    }

    void check(const Target& t, const RefusedRow& r) {
        SCOPED_TRACE(r.rule + " in " + t.fixture + " " + t.table);
        Copy copy = copyOf(t);
        {
            Appending appending(copy.file, t, r.row);
            db::Recordset& rs = appending.rs;
            expectRefused(copy.file, db::error_number::kIntegrity, r.reasons, [&] { rs.Update(); });
            rs.AddNew();
            assign(rs, r.next);
            rs.Update();
            // Refused again in the middle of the group that holds the good
            // row: it leaves no trace there either.
            rs.AddNew();
            assign(rs, r.row);
            EXPECT_THROW(rs.Update(), db::Error);
        }
        expectOneRowAdded(t, copy.file, copy.rows, copy.mdbtoolsRows, r.next);
    }

    // The refusal also names the field.
    void check(const Target& t, const RefusedValue& r) {
        SCOPED_TRACE(r.rule + " in " + t.fixture + " " + t.table);
        Copy copy = copyOf(t);
        {
            Appending appending(copy.file, t, r.row);
            std::vector<std::string> reasons = r.reasons;
            reasons.push_back("\"" + r.refused.field + "\"");
            expectRefused(copy.file, db::error_number::kConversion, reasons,
                          [&] { appending.rs.Fields().Item(r.refused.field).Value(r.refused.value); });
            appending.rs.Update();
        }
        expectOneRowAdded(t, copy.file, copy.rows, copy.mdbtoolsRows, r.row);
    }

    // indexTest*: Table1(id, otherfk1, otherfk2, data, otherfk3) refers to
    // Table2 through otherfk1 and to Table3 through otherfk2; Table2 holds
    // ids 0 to 2, Table3 ids 10 to 13.
    void checkIndexTest(const std::string& fixture) {
        const Target table1{fixture, "", "Table1"}, table2{fixture, "", "Table2"};
        check(table2, RefusedRow{"a duplicate primary key",
                                 {{"id", 1}, {"data", "again"}},
                                 {"duplicate", "\"PrimaryKey\""},
                                 {{"id", 20}, {"data", "twenty"}}});
        check(table2, RefusedRow{"an empty key field",
                                 {{"data", "no key"}},
                                 {"\"id\"", "requires a value", "\"PrimaryKey\""},
                                 {{"id", 21}, {"data", "twenty-one"}}});
        check(table1, RefusedRow{"a relationship without its parent row",
                                 {{"id", 10}, {"otherfk1", 99}, {"otherfk2", 10}, {"data", "orphan"}, {"otherfk3", 0}},
                                 {"related row", "\"Table2\"", "\"Table2Table1\""},
                                 {{"id", 11}, {"otherfk1", 2}, {"otherfk2", 13}, {"data", "child"}, {"otherfk3", 0}}});
        check(table2, RefusedValue{"a text longer than its field",
                                   {{"id", 22}, {"data", "short"}},
                                   {"data", std::string(51, 'x')},
                                   {"51 characters", "50"}});
        check(table2,
              RefusedValue{
                  "text that is no number", {{"id", 23}, {"data", "x"}}, {"id", "abc"}, {"\"abc\"", "whole number"}});
    }

    testsupport::TempDir temp_;
    int copies_ = 0;
};

// testIndexProperties*: TableUnique2_temp(row, data1, data2) with a unique
// index over data1 and data2 that holds ("stuff", 13).
RefusedRow duplicateInTwoColumns() {
    return {"a duplicate in a two-column unique index",
            {{"row", "row20"}, {"data1", "stuff"}, {"data2", 13}},
            {"duplicate", "\"DataIndex\""},
            {{"row", "row21"}, {"data1", "stuff"}, {"data2", 14}}};
}

// fixedTextTest*: users, every field required; c_flag_ is fixed-length text.
RefusedRow requiredFieldLeftEmpty() {
    std::vector<Assignment> row = {{"i_user_id", 3},         {"c_user_pwd", "pw"}, {"c_user_session", "-1"},
                                   {"c_user_name", "Guest"}, {"i_user_flags", 1},  {"i_user_type", 0},
                                   {"i_user_merch", 0},      {"c_flag_", "Y"},     {"d_stamp_", "2020-02-29 13:45:00"}};
    std::vector<Assignment> next = row;
    next.push_back({"c_user_login", "guest"});
    return {"a required field left empty", row, {"\"c_user_login\"", "requires a value"}, next};
}

TEST_F(Refusals, Jet3LeavesTheFileAsItWas) { checkIndexTest("jet/V1997/indexTestV1997.mdb"); }

TEST_F(Refusals, Jet4LeavesTheFileAsItWas) {
    checkIndexTest("jet/V2003/indexTestV2003.mdb");
    check({"jet/V2003/testIndexPropertiesV2003.mdb", "", "TableUnique2_temp"}, duplicateInTwoColumns());
    check({"jet/V2000/fixedTextTestV2000.mdb", "", "users"}, requiredFieldLeftEmpty());
}

TEST_F(Refusals, AceLeavesTheFileAsItWas) {
    checkIndexTest("jet/V2010/indexTestV2010.accdb");
    check({"jet/V2007/testIndexPropertiesV2007.accdb", "", "TableUnique2_temp"}, duplicateInTwoColumns());
    check({"jet/V2010/fixedTextTestV2010.accdb", "", "users"}, requiredFieldLeftEmpty());
}

// Customers(ID auto-number, Field1 Text(255)) holds IDs 1 to 7; mdbtools
// cannot open the file.
TEST_F(Refusals, OfficeEncryptedAceLeavesTheFileAsItWas) {
    const Target customers{"crypt/db2013-enc.accdb", "1234", "Customers", false};
    check(customers, RefusedRow{"a duplicate primary key",
                                {{"ID", 1}, {"Field1", "again"}},
                                {"duplicate", "\"PrimaryKey\""},
                                {{"Field1", "numbered for me"}}});
    check(customers, RefusedValue{"a text longer than its field",
                                  {{"Field1", "short"}},
                                  {"Field1", std::string(256, 'x')},
                                  {"256 characters", "255"}});
    check(customers, RefusedValue{"text that is no number", {{"ID", 50}, {"Field1", "x"}}, {"ID", "abc"}, {"\"abc\""}});
}

// Table1(ID auto-number, col1 Text(50), col2 Long) holds IDs 1 and 2.
TEST_F(Refusals, RC4EncodedJetLeavesTheFileAsItWas) {
    for (const char* fixture : {"crypt/db-enc.mdb", "crypt/db97-enc.mdb"}) {
        const Target table1{fixture, "", "Table1"};
        check(table1, RefusedRow{"a duplicate primary key",
                                 {{"ID", 2}, {"col1", "again"}, {"col2", 1}},
                                 {"duplicate", "\"PrimaryKey\""},
                                 {{"col1", "numbered for me"}, {"col2", 3}}});
        check(table1, RefusedValue{"a text longer than its field",
                                   {{"col1", "short"}, {"col2", 4}},
                                   {"col1", std::string(51, 'x')},
                                   {"51 characters", "50"}});
        check(table1,
              RefusedValue{"text that is no number", {{"col1", "x"}, {"col2", 5}}, {"col2", "abc"}, {"\"abc\""}});
    }
}

}  // namespace
