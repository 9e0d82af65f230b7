/*
 * Runs db::Connection and db::Recordset against fixture databases. It covers opening under either
 * provider name, the error numbers and messages for bad files, passwords and providers, the object
 * types in the tables schema, and walking rows and fields. Helpers gather the tables schema into a
 * name-to-type map and capture the error that an Open throws. Several tests also check that a
 * closed connection refuses work and invalidates the recordsets it produced.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "support/fixtures.h"

namespace {

std::string jetString(const std::string& file, const std::string& password = "") {
    return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";JET OLEDB:Database Password=" + password;
}

std::string aceString(const std::string& file, const std::string& password = "") {
    return "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + file + ";JET OLEDB:Database Password=" + password;
}

// Walks the whole tables schema into a map from table name to type; a later row with the same name
// would overwrite an earlier one.
std::map<std::string, std::string> schemaTypes(db::Connection& c) {
    std::map<std::string, std::string> out;
    auto rs = c.OpenSchema(db::kSchemaTables);
    while (!rs->Eof()) {
        out[db::toText(rs->Fields().Item("TABLE_NAME").Value())] = db::toText(rs->Fields().Item("table_type").Value());
        rs->MoveNext();
    }
    return out;
}

// Returns the db::Error thrown by Open. If the string opens, it records a non-fatal failure and
// returns an error numbered 0, so number checks such as EXPECT_LT(..., 0) fail as well.
db::Error openError(const std::string& connectionString) {
    db::Connection c;
    try {
        c.Open(connectionString);
    } catch (const db::Error& e) {
        return e;
    }
    ADD_FAILURE() << "opened: " << connectionString;
    return db::Error("", 0);
}

}  // namespace

TEST(Connection, EitherProviderOpensEveryFormat) {
    REQUIRE_FIXTURES();
    for (const char* f : {"jet/V1997/testV1997.mdb", "jet/V2003/testV2003.mdb", "jet/V2010/testV2010.accdb",
                          "jet/V2019/extDateTestV2019.accdb"}) {
        for (const auto& cs : {jetString(testsupport::fixture(f)), aceString(testsupport::fixture(f))}) {
            db::Connection c;
            c.Open(cs);
            EXPECT_TRUE(c.IsOpen()) << cs;
            c.Close();
            EXPECT_FALSE(c.IsOpen());
        }
    }
}

TEST(Connection, RefusesBadFilesPasswordsAndProvidersWithNegativeNumbers) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string text = (dir.path() / "notes.mdb").string();
    std::ofstream(text) << "these are not the pages of a database, just some words that fill a file\n";

    db::Error missing = openError(jetString((dir.path() / "absent.mdb").string()));
    EXPECT_LT(missing.number(), 0);
    EXPECT_NE(missing.description().find("does not exist"), std::string::npos);

    db::Error notDb = openError(jetString(text));
    EXPECT_LT(notDb.number(), 0);
    EXPECT_NE(notDb.description().find("not an Access database"), std::string::npos);

    EXPECT_LT(openError(jetString(dir.path().string())).number(), 0);

    std::string protectedFile = testsupport::fixture("extra/V2003_with-password.mdb");
    // Empty, capitalised and wrong passwords are all refused with kAuthentication, while the
    // lowercase "password" below opens, so the comparison is case-sensitive.
    for (const std::string& pw : {std::string(), std::string("Password"), std::string("wrong")}) {
        db::Error e = openError(jetString(protectedFile, pw));
        EXPECT_EQ(e.number(), db::error_number::kAuthentication) << pw;
        EXPECT_NE(e.description().find("password"), std::string::npos) << e.description();
    }
    db::Connection good;
    good.Open(jetString(protectedFile, "password"));
    EXPECT_TRUE(good.IsOpen());

    // An unsupported provider name yields kProviderNotFound rather than an authentication error,
    // even though no password is given.
    db::Error provider = openError("Provider=SQLOLEDB;Data Source=" + protectedFile);
    EXPECT_EQ(provider.number(), db::error_number::kProviderNotFound);
}

// Programs open a file by its name and password and a table by its name,
// with the refusals the texts get.
TEST(Connection, AFileOpensByNameAndPasswordAndATableByName) {
    REQUIRE_FIXTURES();
    const std::string protectedFile = testsupport::fixture("extra/V2003_with-password.mdb");
    db::Connection c;
    try {
        // The third argument chooses write access, and true gives kModeReadWrite below. A refused
        // open leaves the connection closed, so the later open with the right password can
        // succeed.
        c.openFile(protectedFile, "wrong", false);
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.number(), db::error_number::kAuthentication);
    }
    EXPECT_THROW(c.openFile("", "", false), db::Error);
    c.openFile(protectedFile, "password", true);
    EXPECT_EQ(c.Mode(), db::kModeReadWrite);
    EXPECT_THROW(c.openFile(protectedFile, "password", true), db::Error);

    db::Recordset rs;
    rs.openTable("Table1", c);
    EXPECT_TRUE(rs.IsOpen());
    db::Recordset missing;
    try {
        missing.openTable("NoSuchTable", c);
        ADD_FAILURE() << "opened a missing table";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.number(), db::error_number::kNoSuchTable);
    }
}

// The tables schema types ordinary, system and Access-internal tables and select queries, and
// leaves action and union queries out; linked tables report LINK.
TEST(Connection, TablesSchemaTypesEachKindOfObjectAsTheProvidersDo) {
    REQUIRE_FIXTURES();
    db::Connection c;
    c.Open(jetString(testsupport::fixture("jet/V2003/queryTestV2003.mdb")));
    auto types = schemaTypes(c);
    EXPECT_EQ(types["Table1"], "TABLE");
    EXPECT_EQ(types["MSysObjects"], "SYSTEM TABLE");
    EXPECT_EQ(types["MSysNavPaneGroups"], "ACCESS TABLE");
    EXPECT_EQ(types["SelectQuery"], "VIEW");
    EXPECT_EQ(types.count("AppendQuery"), 0u) << "action queries are not tables";
    EXPECT_EQ(types.count("UnionQuery"), 0u);

    db::Connection linker;
    linker.Open(aceString(testsupport::fixture("jet/V2007/linkerTestV2007.accdb")));
    auto linked = schemaTypes(linker);
    EXPECT_EQ(linked["Table1"], "TABLE");
    EXPECT_EQ(linked["Table2"], "LINK");

    db::Connection odbc;
    odbc.Open(aceString(testsupport::fixture("jet/V2007/odbcLinkerTestV2007.accdb")));
    auto odbcTypes = schemaTypes(odbc);
    // In the ODBC linker fixture the hidden local table still reports TABLE, while the ODBC-linked
    // one must report something else.
    EXPECT_EQ(odbcTypes["Lokal"], "TABLE") << "hidden user tables are still user tables";
    EXPECT_NE(odbcTypes["Ordrar"], "TABLE");
}

TEST(Recordset, WalksEveryRowWithFieldsInDesignOrder) {
    REQUIRE_FIXTURES();
    db::Connection c;
    c.Open(jetString(testsupport::fixture("jet/V2003/testV2003.mdb")));
    db::Recordset rs;
    // The name is written `table1` in lower case, yet it reaches the same table that other tests
    // open as `Table1`.
    rs.Open("SELECT * FROM `table1`", c, db::kOpenKeyset, db::kLockOptimistic);
    ASSERT_EQ(rs.Fields().Count(), 9);
    EXPECT_EQ(rs.Fields().Item(0).Name(), "A");
    EXPECT_EQ(rs.Fields().Item(8).Name(), "I");
    EXPECT_EQ(rs.RecordCount(), 2);
    std::vector<std::string> firstColumn;
    while (!rs.Eof()) {
        firstColumn.push_back(db::toText(rs.Fields().Item(0).Value()));
        // Field names resolve regardless of case: a lookup by "e" must give the same value as the
        // fifth field by index.
        EXPECT_EQ(db::toText(rs.Fields().Item("e").Value()), db::toText(rs.Fields().Item(4).Value()));
        rs.MoveNext();
    }
    EXPECT_EQ(firstColumn, (std::vector<std::string>{"abcdefg", "a"}));
    // Once Eof is reached, moving further and reading a value both throw; index 9 is one past the
    // nine fields, and unknown names throw too.
    EXPECT_THROW(rs.MoveNext(), db::Error);
    EXPECT_THROW(rs.Fields().Item(0).Value(), db::Error);
    EXPECT_THROW(rs.Fields().Item(9), db::Error);
    EXPECT_THROW(rs.Fields().Item("nope"), db::Error);

    // Execute accepts bracket quoting as well as backticks; Table2 has 89 columns and no rows, so
    // the recordset starts at Eof.
    auto counted = c.Execute("SELECT * FROM [Table2]");
    EXPECT_EQ(counted->Fields().Count(), 89);
    EXPECT_TRUE(counted->Eof());
}

TEST(Recordset, MissingTablesAndBrokenNamesFailClearly) {
    REQUIRE_FIXTURES();
    db::Connection c;
    c.Open(jetString(testsupport::fixture("jet/V2003/queryTestV2003.mdb")));
    try {
        c.Execute("SELECT * FROM `NoSuchTable`");
        ADD_FAILURE();
    } catch (const db::Error& e) {
        EXPECT_EQ(e.number(), db::error_number::kNoSuchTable);
        EXPECT_NE(e.description().find("NoSuchTable"), std::string::npos);
    }
    EXPECT_THROW(c.Execute("SELECT * FROM `Table`1`"), db::Error);
    // SelectQuery is listed as a VIEW in the schema, yet reading it through Execute throws.
    EXPECT_THROW(c.Execute("SELECT * FROM `SelectQuery`"), db::Error) << "only tables are read";

    c.Close();
    EXPECT_THROW(c.Execute("SELECT * FROM `Table1`"), db::Error);
    EXPECT_THROW(c.OpenSchema(db::kSchemaTables), db::Error);
}

TEST(Recordset, ClosingTheConnectionClosesItsRecordsets) {
    REQUIRE_FIXTURES();
    db::Connection c;
    c.Open(jetString(testsupport::fixture("jet/V2003/testV2003.mdb")));
    auto rs = c.Execute("SELECT * FROM `Table1`");
    // Closing the connection makes even a call as simple as Eof on its earlier recordset throw.
    c.Close();
    EXPECT_THROW(rs->Eof(), db::Error);
}
