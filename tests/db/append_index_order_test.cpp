// Rows added through the data layer take their places in representative
// indexes of the samples: primary and unique keys, a two-column key, text
// keys and descending keys, in Jet 3, Jet 4 and ACE files. The index is
// read back page by page and its entries must follow the order of their
// rows' values, compared here without the engine's key encoding: numbers by
// value, these plain texts without regard to case, empty values first in an
// ascending column and last in a descending one, equal keys by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/recordset.h"
#include "jet/database.h"
#include "jet/index/index_reader.h"
#include "support/fixtures.h"

namespace {

struct Assignment {
    std::string field;
    jet::Value value;
};

struct IndexCase {
    std::string fixture;
    std::string table;
    std::string index;
    std::vector<std::vector<Assignment>> rows;  // each lands before, between or after the keys held
};

int compare(const jet::Value& a, const jet::Value& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : a.isNull() ? -1 : 1;
    if (a.is<std::string>() && b.is<std::string>()) {
        auto lower = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        std::string x = lower(a.as<std::string>()), y = lower(b.as<std::string>());
        return x < y ? -1 : x > y ? 1 : 0;
    }
    auto number = [](const jet::Value& v) -> double {
        if (v.is<std::int32_t>()) return v.as<std::int32_t>();
        if (v.is<std::int16_t>()) return v.as<std::int16_t>();
        return v.as<double>();
    };
    double x = number(a), y = number(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

std::string describe(const jet::Value& v) {
    if (v.isNull()) return "null";
    if (v.is<std::string>()) return "\"" + v.as<std::string>() + "\"";
    if (v.is<std::int32_t>()) return std::to_string(v.as<std::int32_t>());
    return "?";
}

void expectInKeyOrder(const IndexCase& c) {
    SCOPED_TRACE(c.fixture + " " + c.table + " index " + c.index);
    testsupport::TempDir temp;
    const std::string file = temp.copy(testsupport::fixture(c.fixture));
    std::set<jet::RowId> added;
    {
        db::Connection connection;
        connection.openFile(file, "", true);
        db::Recordset rs;
        rs.Open("SELECT * FROM `" + c.table + "`", connection, db::kOpenKeyset, db::kLockOptimistic);
        for (const auto& row : c.rows) {
            rs.AddNew();
            for (const Assignment& a : row) rs.Fields().Item(a.field).Value(a.value);
            rs.Update();
        }
    }
    jet::Database database(file, "");
    auto table = database.openTable(c.table);
    const jet::TableDef& def = table->def();
    std::vector<jet::RowId> ids = table->rowIds();
    ASSERT_GE(ids.size(), c.rows.size());
    added.insert(ids.end() - static_cast<std::ptrdiff_t>(c.rows.size()), ids.end());

    auto logical = std::find_if(def.indexes.begin(), def.indexes.end(),
                                [&](const jet::LogicalIndex& li) { return li.name == c.index; });
    ASSERT_NE(logical, def.indexes.end());
    const jet::RealIndex& ri = def.realIndexes[logical->realIndex];
    std::vector<jet::IndexEntry> entries = jet::readIndexEntries(database.pager(), ri.rootPage);
    ASSERT_EQ(entries.size(), ids.size()) << "one entry per row";

    std::vector<std::vector<jet::Value>> keys;
    std::size_t newSeen = 0;
    for (const jet::IndexEntry& e : entries) {
        std::vector<jet::Value> row = table->readRow(e.row);
        std::vector<jet::Value> key;
        for (const jet::IndexColumn& ic : ri.columns) key.push_back(row[ic.column]);
        keys.push_back(std::move(key));
        newSeen += added.count(e.row);
    }
    EXPECT_EQ(newSeen, c.rows.size()) << "entries of the new rows";
    for (std::size_t i = 1; i < entries.size(); ++i) {
        int order = 0;
        for (std::size_t k = 0; k < ri.columns.size() && order == 0; ++k) {
            order = compare(keys[i - 1][k], keys[i][k]);
            if (!ri.columns[k].ascending) order = -order;
        }
        bool inOrder = order < 0 || (order == 0 && entries[i - 1].row < entries[i].row);
        std::string shown;
        for (const auto& v : keys[i]) shown += describe(v) + " ";
        EXPECT_TRUE(inOrder) << "entry " << i << " (" << shown << (added.count(entries[i].row) ? "new" : "held")
                             << ") is out of order";
    }
}

class AppendedIndexEntries : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::fixturesDir().empty()) GTEST_SKIP() << "sample databases not found; test not run";
    }
};

// Table2 of indexTest holds ids 0 to 2 under its primary key.
TEST_F(AppendedIndexEntries, PrimaryKeys) {
    for (const char* f :
         {"jet/V1997/indexTestV1997.mdb", "jet/V2003/indexTestV2003.mdb", "jet/V2010/indexTestV2010.accdb"})
        expectInKeyOrder(
            {f, "Table2", "PrimaryKey", {{{"id", 1000}, {"data", "last"}}, {{"id", -1}, {"data", "first"}}}});
}

// TableUnique1_temp: a text primary key over "row0" to "row9" and a unique
// text index holding "another row", "lots of stuff", "more", "some",
// "still more rows", "stuff" and nulls.
TEST_F(AppendedIndexEntries, UniqueAndTextKeys) {
    for (const char* f : {"jet/V2003/testIndexPropertiesV2003.mdb", "jet/V2010/testIndexPropertiesV2010.accdb"})
        for (const char* index : {"PrimaryKey", "DataIndex"})
            expectInKeyOrder({f,
                              "TableUnique1_temp",
                              index,
                              {{{"row", "row55"}, {"data", "middle"}},
                               {{"row", "a1"}, {"data", "aardvark"}},
                               {{"row", "zz"}, {"data", jet::Value()}},
                               {{"row", "ROW45"}, {"data", "Zebra"}}}});
}

// TableUnique2_temp: unique over data1 (text) then data2 (whole number),
// holding ("more", null), ("some", 0), ("stuff", 13) among others.
TEST_F(AppendedIndexEntries, TwoColumnKeys) {
    for (const char* f : {"jet/V2003/testIndexPropertiesV2003.mdb", "jet/V2010/testIndexPropertiesV2010.accdb"})
        expectInKeyOrder({f,
                          "TableUnique2_temp",
                          "DataIndex",
                          {{{"row", "row31"}, {"data1", "more"}, {"data2", 5}},
                           {{"row", "row32"}, {"data1", "some"}, {"data2", -1}},
                           {{"row", "row33"}, {"data1", "zebra"}, {"data2", 0}},
                           {{"row", "row34"}, {"data1", "stuff"}, {"data2", 12}}}});
}

// compIndexTest's Table1 is indexed on CD_AGENTE descending, 512 rows from
// 19 upwards with gaps; Table2_desc of testIndexCodes on a whole number
// descending, with a null.
TEST_F(AppendedIndexEntries, DescendingKeys) {
    for (const char* f :
         {"jet/V1997/compIndexTestV1997.mdb", "jet/V2003/compIndexTestV2003.mdb", "jet/V2010/compIndexTestV2010.accdb"})
        expectInKeyOrder({f,
                          "Table1",
                          "CD_AGENTE",
                          {{{"CD_AGENTE", 44}, {"RS_AGENTE", "new"}},
                           {{"CD_AGENTE", 19}, {"RS_AGENTE", "equal"}},
                           {{"CD_AGENTE", 100000}, {"RS_AGENTE", "first"}},
                           {{"CD_AGENTE", -5}, {"RS_AGENTE", "last"}}}});
    expectInKeyOrder({"jet/V1997/testIndexCodesV1997.mdb",
                      "Table2_desc",
                      "DataIndex",
                      {{{"name", "new1"}, {"data", 1}},
                       {{"name", "new2"}, {"data", jet::Value()}},
                       {{"name", "new3"}, {"data", -24}}}});
}

}  // namespace
