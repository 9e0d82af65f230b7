/*
 * Checks that connection-string parsing matches keywords in any letter case and with spaces around
 * the equals sign, and that it throws db::Error on an unclosed quote, on text after a closing
 * quote, or on a keyword with no value.
 */
#include <gtest/gtest.h>

#include "db/connection_string.h"
#include "db/error.h"

TEST(ConnectionStrings, ParserReadsKeywordsInAnyCaseAndRejectsBrokenQuoting) {
    db::ConnectionSettings s = db::parseConnectionString(
        "provider = Microsoft.ACE.OLEDB.12.0 ; DATA SOURCE=/x/y.accdb;Persist Security Info=False;"
        "jet oledb:database password=abc;");
    EXPECT_EQ(s.provider, db::kAceProvider);
    EXPECT_EQ(s.dataSource, "/x/y.accdb");
    EXPECT_EQ(s.password, "abc");

    EXPECT_THROW(db::parseConnectionString("Data Source=\"/x/y.mdb"), db::Error);
    EXPECT_THROW(db::parseConnectionString("Data Source=\"/x\"y.mdb"), db::Error);
    EXPECT_THROW(db::parseConnectionString("Data Source"), db::Error);
}
