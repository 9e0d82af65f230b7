// The check follows complex columns to their hidden tables: a child record
// that belongs to no row and a complex counter behind the ids stored are
// problems; the samples show neither.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "jet/check/integrity_check.h"
#include "jet/database.h"
#include "jet/table/complex_column.h"
#include "support/fixtures.h"

namespace {

constexpr char kSample[] = "jet/V2010/complexDataTestV2010.accdb";
constexpr char kColumn[] = "multi-value-data";

bool mentions(const jet::CheckReport& report, const std::string& what) {
    for (const std::string& p : report.problems)
        if (p.find(kColumn) != std::string::npos && p.find(what) != std::string::npos) return true;
    return false;
}

jet::CheckReport check(const std::string& path) {
    jet::Database database(path, "");
    return jet::checkDatabase(database);
}

TEST(CheckComplexColumns, FindsRecordsOfNoRowAndACounterBehindItsIds) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    const std::string orphaned = dir.copy(testsupport::fixture(kSample), "orphaned.accdb");
    const std::string behind = dir.copy(testsupport::fixture(kSample), "behind.accdb");
    EXPECT_TRUE(check(orphaned).problems.empty());

    std::uint32_t tdefPage = 0;
    {
        jet::Database database(orphaned, "", jet::Pager::Mode::ReadWrite);
        auto table = database.openTable("Table1");
        tdefPage = table->def().page;
        jet::ComplexColumn hidden =
            jet::resolveComplexColumn(database, table->def().columns[*table->def().findColumn(kColumn)]);
        auto flat = database.openTable(hidden.flatTableName);
        std::vector<jet::Value> child(flat->def().columns.size());
        child[hidden.foreignKey] = jet::Value(std::int32_t{999});
        child[hidden.fields.front()] = jet::Value("stray");
        database.writer(*flat).insert(child);
    }
    EXPECT_TRUE(mentions(check(orphaned), "belong to no row"));

    {
        // The table's complex counter set back to 1, below the ids its rows hold.
        jet::Database database(behind, "");
        std::fstream file(behind, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(tdefPage) * database.format().pageSize +
                   static_cast<std::streamoff>(database.format().tdef.header.complexAutoNumber.value()));
        const char one[4] = {1, 0, 0, 0};
        file.write(one, sizeof one);
    }
    EXPECT_TRUE(mentions(check(behind), "outside the table's complex counter"));
}

}  // namespace
