/*
 * Checks that db::tableNameFromQuery accepts only SELECT * FROM one table name, either bare or
 * quoted with backticks or brackets, in any letter case and with any surrounding whitespace. Every
 * other query must throw a db::Error that carries kSyntax and text containing "Syntax error".
 */
#include <gtest/gtest.h>

#include "db/error.h"
#include "db/query.h"

TEST(Query, AcceptsTheSelectAllShapeWithEachQuoting) {
    EXPECT_EQ(db::tableNameFromQuery("SELECT * FROM `My Table`"), "My Table");
    EXPECT_EQ(db::tableNameFromQuery("select * from [Order Details];"), "Order Details");
    EXPECT_EQ(db::tableNameFromQuery("  Select *\nFrom\tTable1  "), "Table1");
    // Inside backticks, brackets are plain characters and come back unchanged.
    EXPECT_EQ(db::tableNameFromQuery("SELECT * FROM `a[b]`"), "a[b]");
}

TEST(Query, RejectsEverythingElseAsASyntaxError) {
    for (const char* q : {"SELECT * FROM `a`b`", "SELECT * FROM `unclosed", "SELECT * FROM [unclosed",
                          "SELECT a FROM t", "SELECT * FROM t WHERE 1=1", "DELETE FROM t", "SELECT * FROM",
                          "SELECT * FROM ``", "SELECTX * FROM t", "SELECT * FROMt", ""}) {
        try {
            db::tableNameFromQuery(q);
            ADD_FAILURE() << "accepted: " << q;
        } catch (const db::Error& e) {
            EXPECT_EQ(e.number(), db::error_number::kSyntax) << q;
            EXPECT_NE(e.description().find("Syntax error"), std::string::npos) << q;
        }
    }
}
