/*
 * Tests db::ListTables. It returns no list for an absent or unopenable file, an empty list for a
 * database without user tables, and otherwise the user table names in schema order. A path that
 * exists but cannot be opened sends one message to the sink, while a missing path reports nothing.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/table_catalog.h"
#include "support/fixtures.h"

namespace {

// Records each text passed to the sink. The lambda captures this, so the Messages must outlive
// every call made through it.
struct Messages {
    std::vector<std::string> shown;
    db::MessageSink sink() {
        return [this](const std::string& text) { shown.push_back(text); };
    }
};

}  // namespace

TEST(ListTables, MissingFilesGiveNoListAndNoMessage) {
    Messages m;
    EXPECT_FALSE(db::ListTables("", "", m.sink()));
    EXPECT_FALSE(db::ListTables("/no/such/file.mdb", "", m.sink()));
    EXPECT_TRUE(m.shown.empty());
}

TEST(ListTables, UnopenableFilesShowTheDescriptionAndNumber) {
    testsupport::TempDir dir;
    std::string text = (dir.path() / "notes.accdb").string();
    std::ofstream(text) << "not a database";
    // A file that is not a database and a directory both fail to open. Each gives one message
    // ending in a negative error number in parentheses.
    for (const std::string& path : {text, dir.path().string()}) {
        Messages m;
        EXPECT_FALSE(db::ListTables(path, "", m.sink()));
        ASSERT_EQ(m.shown.size(), 1u);
        const std::string& msg = m.shown[0];
        EXPECT_NE(msg.find(" (Error Number = -"), std::string::npos) << msg;
        EXPECT_EQ(msg.back(), ')');
    }
}

TEST(ListTables, ListsOnlyUserTablesInSchemaOrder) {
    REQUIRE_FIXTURES();
    Messages m;
    auto names = db::ListTables(testsupport::fixture("jet/V2003/queryTestV2003.mdb"), "", m.sink());
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"Table1", "Table2", "Table3"}));

    auto none = db::ListTables(testsupport::fixture("jet/templates/empty2007.accdb"), "", m.sink());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty()) << "an empty list is not the same as no list";
    EXPECT_TRUE(m.shown.empty());
}

TEST(ListTables, OpensProtectedDatabasesWithTheirOwnPassword) {
    REQUIRE_FIXTURES();
    Messages m;
    auto listed = db::ListTables(testsupport::fixture("extra/V2003_with-password.mdb"), "password", m.sink());
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, std::vector<std::string>{"Table1"});

    // A missing password on the protected file and a wrong one on the encrypted file each fail
    // with a message mentioning the password. The right password then opens the encrypted file.
    EXPECT_FALSE(db::ListTables(testsupport::fixture("extra/V2003_with-password.mdb"), "", m.sink()));
    EXPECT_FALSE(db::ListTables(testsupport::fixture("crypt/db2013-enc.accdb"), "4321", m.sink()));
    ASSERT_EQ(m.shown.size(), 2u);
    for (const auto& msg : m.shown) EXPECT_NE(msg.find("password"), std::string::npos) << msg;
    EXPECT_TRUE(db::ListTables(testsupport::fixture("crypt/db2013-enc.accdb"), "1234", m.sink()));
}
