/*
 * Tests the connection-string builders on the database selection screen: which provider each file
 * gets, which file and password each builder takes, and whether awkward values survive
 * `db::parseConnectionString`. Each case builds a `DatabaseEntries` from four strings, in the
 * order file 1, password 1, file 2, password 2, and compares the builder's output with a fixed
 * string or with what the parser reads back.
 */
#include <gtest/gtest.h>

#include "db/connection_string.h"
#include "screens/connection_builder.h"

using screens::BuildConnectionString1;
using screens::BuildConnectionString2;
using screens::DatabaseEntries;

// A Jet string is expected to begin "PROVIDER=" and an ACE string "Provider=". That spelling
// follows the provider, not the builder: at 291 `BuildConnectionString1` also gives "Provider="
// for an .accdb file.
TEST(ConnectionStrings, ProviderFollowsTheLastFiveCharactersOfEachFile) {
    DatabaseEntries e{"/data/one.mdb", "", "/data/two.ACCDB", "pw"};
    EXPECT_EQ(BuildConnectionString1(e, "", ""),
              "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/data/one.mdb;JET OLEDB:Database Password=");
    EXPECT_EQ(BuildConnectionString2(e),
              "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/data/two.ACCDB;JET OLEDB:Database Password=pw");

    // The suffix check ignores case and needs no dot: "accdb" alone counts. A trailing space, a
    // further extension, "ccdb" (only four characters) and the empty string do not count.
    for (const char* ace : {"x.Accdb", "accdb", "plainaccdb"}) EXPECT_TRUE(screens::usesAceProvider(ace)) << ace;
    for (const char* notAce : {"x.accdb ", "x.accdb.bak", "x.accde", "ccdb", ""})
        EXPECT_FALSE(screens::usesAceProvider(notAce)) << notAce;
}

// The second and third arguments of `BuildConnectionString1` are a file and its password. The file
// decides between its own password and entry #1's.
TEST(ConnectionStrings, FileParameterOverridesBothEntriesAndItsPasswordStandsAlone) {
    DatabaseEntries e{"/data/one.mdb", "secret", "/data/two.mdb", "other"};
    // An empty file falls back to database #1 with its own password, whatever is passed.
    EXPECT_EQ(BuildConnectionString1(e, "", "ignored"),
              "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/data/one.mdb;JET OLEDB:Database Password=secret");
    // A named file with an empty password gets an empty clause, whatever Text2 holds.
    EXPECT_EQ(BuildConnectionString1(e, "/data/x.accdb", ""),
              "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/data/x.accdb;JET OLEDB:Database Password=");
}

TEST(ConnectionStrings, PlainValuesStayByteForByteAndAwkwardOnesAreQuoted) {
    DatabaseEntries plain{"/my files/a=b.mdb", "p w=x", "", ""};
    EXPECT_EQ(BuildConnectionString1(plain, "", ""),
              "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/my files/a=b.mdb;JET OLEDB:Database Password=p w=x");

    // 5 files times 6 passwords gives 30 round trips, the empty password among them. Each must
    // parse back to the same data source and password, with the Jet provider.
    for (const std::string& file :
         {std::string("/tmp/a;b.mdb"), std::string(" /tmp/lead.mdb"), std::string("/tmp/q\"uote.mdb"),
          std::string("/tmp/trail.mdb "), std::string("'single.mdb")}) {
        for (const std::string& pw : {std::string("semi;colon"), std::string(" lead"), std::string("trail "),
                                      std::string("say \"hi\""), std::string("plain"), std::string()}) {
            DatabaseEntries e{file, pw, "", ""};
            db::ConnectionSettings s = db::parseConnectionString(BuildConnectionString1(e, "", ""));
            EXPECT_EQ(s.dataSource, file) << file;
            EXPECT_EQ(s.password, pw) << pw;
            EXPECT_EQ(s.provider, db::kJetProvider);
        }
    }
}
