// The indexes Access wrote in the sample databases, checked against keys
// the engine builds from each table's rows: every entry, in order, with its
// key bytes and row pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "index_support.h"
#include "jet/index/index_key.h"
#include "jet/index/index_reader.h"
#include "support/fixtures.h"

namespace {

using indextest::describe;

// Tallies what the sample indexes exercised, so the end of the test can fail when the samples stop
// covering a sort order, key type or tree shape.
struct Coverage {
    int indexes = 0;
    int entries = 0;
    std::map<std::string, int> textIndexesBySortOrder;
    std::map<std::uint8_t, int> columnsByType;
    int descendingColumns = 0;
    int multiColumn = 0;
    int multiLevel = 0;
};

// Compares the entries the engine derives from the table's rows with those read from the stored
// tree, then checks the tree's structure against the table's definition page.
void compareIndex(jet::Pager& pager, const jet::Table& table, std::size_t number, Coverage& cov) {
    const jet::RealIndex& index = table.def().realIndexes[number];
    SCOPED_TRACE("table " + table.name() + ", index " + std::to_string(number));
    std::vector<jet::IndexEntry> expected = indextest::expectedEntries(pager, table, index);
    std::vector<jet::IndexEntry> actual = jet::readIndexEntries(pager, index.rootPage);
    EXPECT_EQ(actual.size(), expected.size());
    // Stops at the first differing entry so that a shifted list yields one failure, and stays
    // within the shorter list when the counts differ.
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (!(actual[i] == expected[i])) {
            ADD_FAILURE() << "entry " << i << " is " << describe(actual[i]) << ", expected " << describe(expected[i]);
            break;
        }
    }
    std::vector<std::string> problems = indextest::structureProblems(pager, index.rootPage, table.def().page);
    // The streamed message is only evaluated when the expectation fails, so front() is reached
    // only when there is at least one problem.
    EXPECT_TRUE(problems.empty()) << problems.front();

    ++cov.indexes;
    cov.entries += static_cast<int>(actual.size());
    if (index.columns.size() > 1) ++cov.multiColumn;
    // Counts an index as multi-level only when it has index pages and its root is a node page
    // rather than a leaf.
    if (jet::hasIndexPages(pager, index.rootPage) && pager.read(index.rootPage)->at(0) == jet::kPageIndexNode)
        ++cov.multiLevel;
    for (const jet::IndexColumn& ic : index.columns) {
        const jet::ColumnDef& c = table.def().columns[ic.column];
        ++cov.columnsByType[c.rawType];
        if (!ic.ascending) ++cov.descendingColumns;
        // A text index with no entries does not count towards its sort order's tally.
        if (c.isTextual() && !actual.empty()) ++cov.textIndexesBySortOrder[jet::sortOrderName(c.sortOrder)];
    }
}

TEST(IndexFixtures, EveryIndexHoldsTheKeysOfItsRows) {
    REQUIRE_FIXTURES();
    Coverage cov;
    for (const indextest::SampleFile& file : indextest::sampleFiles()) {
        SCOPED_TRACE(file.relative);
        jet::Database db(testsupport::fixture(file.relative), file.password);
        for (const jet::CatalogEntry& entry : db.catalog().entries()) {
            // Only local tables are opened; other catalog entries are skipped.
            if (!entry.isLocalTable()) continue;
            std::unique_ptr<jet::Table> table = db.openTable(entry);
            for (std::size_t i = 0; i < table->def().realIndexes.size(); ++i) {
                const jet::RealIndex& index = table->def().realIndexes[i];
                // Indexes the engine cannot key are skipped, but only after checking that the
                // cause is a column of unknown type; the failure message carries the engine's
                // stated problem.
                if (!jet::canEncodeKeys(table->def(), index)) {
                    // Only a column of a type the engine does not know may
                    // stop it from keying an index.
                    EXPECT_TRUE(std::any_of(
                        index.columns.begin(), index.columns.end(),
                        [&](const jet::IndexColumn& ic) { return !table->def().columns[ic.column].isKnownType(); }))
                        << table->name() << ": " << *jet::keyProblem(table->def(), index);
                    continue;
                }
                compareIndex(db.pager(), *table, i, cov);
            }
        }
    }
    // The samples must have exercised what this test is meant to cover.
    EXPECT_GT(cov.textIndexesBySortOrder["General (Access 97)"], 20);
    EXPECT_GT(cov.textIndexesBySortOrder["General legacy"], 10);
    EXPECT_GT(cov.textIndexesBySortOrder["General"], 10);
    EXPECT_GT(cov.descendingColumns, 15);
    EXPECT_GT(cov.multiColumn, 5);
    EXPECT_GT(cov.multiLevel, 5);
    // Each of these types must be the type of at least one column in a keyable index, named in the
    // failure message.
    for (jet::DataType t : {jet::DataType::Boolean, jet::DataType::Byte, jet::DataType::Integer, jet::DataType::Long,
                            jet::DataType::Currency, jet::DataType::Single, jet::DataType::Double,
                            jet::DataType::DateTime, jet::DataType::Binary, jet::DataType::Text, jet::DataType::Guid,
                            jet::DataType::Complex, jet::DataType::ExtDateTime})
        EXPECT_GT(cov.columnsByType[static_cast<std::uint8_t>(t)], 0)
            << jet::dataTypeName(static_cast<std::uint8_t>(t));
}

}  // namespace
