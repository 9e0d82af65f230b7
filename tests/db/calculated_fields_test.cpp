// A calculated field refuses a value at its assignment, as Access does, and
// the rest of the row still goes in with the field computed.
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "jet/database.h"
#include "support/fixtures.h"

TEST(CalcFields, AssigningACalculatedFieldIsRefusedAndTheRowStillGoesIn) {
    REQUIRE_FIXTURES();
    testsupport::TempDir temp;
    const std::string file = temp.copy(testsupport::fixture("jet/V2010/calcFieldTestV2010.accdb"));
    std::vector<std::string> refused;
    {
        db::Connection connection;
        // The third argument opens the copy writable.
        connection.openFile(file, "", true);
        db::Recordset rs;
        rs.Open("SELECT * FROM `Table1`", connection, db::kOpenKeyset, db::kLockOptimistic);
        // The first row's values are read before AddNew and used as the values to copy.
        std::vector<jet::Value> first;
        for (std::int32_t j = 0; j < rs.Fields().Count(); ++j) first.push_back(rs.Fields().Item(j).Value());
        rs.AddNew();
        // Every field but the auto-number, the way the program copies rows.
        for (std::int32_t j = 1; j < rs.Fields().Count(); ++j) {
            try {
                // Each refused assignment throws a db::Error marked as a row refusal. The loop
                // records it and goes on assigning the remaining fields.
                rs.Fields().Item(j).Value(first[static_cast<std::size_t>(j)]);
            } catch (const db::Error& e) {
                EXPECT_TRUE(e.rowRefusal());
                refused.push_back(e.description());
            }
        }
        // Update must still store the row despite the refused assignments.
        rs.Update();
        rs.Close();
    }
    // Eleven assignments are expected to be refused; the first one names LastFirst.
    ASSERT_EQ(refused.size(), 11u);
    EXPECT_EQ(refused[0], "Field 'LastFirst' is based on an expression and cannot be edited.");

    jet::Database database(file, "");
    auto table = database.openTable("Table1");
    std::vector<jet::RowId> ids = table->rowIds();
    // The table holds five rows, and the added one comes last in rowIds.
    ASSERT_EQ(ids.size(), 5u);
    std::vector<jet::Value> added = table->readRow(ids.back());
    std::vector<jet::Value> original = table->readRow(ids.front());
    const jet::TableDef& def = table->def();
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        // For calculated columns only, the new row's values must equal the first row's, because
        // every stored field was copied from it.
        if (!def.columns[i].isCalculated()) continue;
        EXPECT_TRUE(added[i] == original[i]) << def.columns[i].name;
    }
}
