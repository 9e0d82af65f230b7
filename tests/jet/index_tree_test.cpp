// Inserting into index trees on copies of the sample databases: order and
// completeness after many splits, the shape of the tree, the counters kept
// in the table definition, and other readers still reading the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <set>

#include "index_support.h"
#include "jet/core/text_codec.h"
#include "jet/index/index_key.h"
#include "jet/index/index_reader.h"
#include "jet/index/index_tree.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/pager.h"
#include "jet/storage/usage_map.h"
#include "support/append_support.h"
#include "support/fixtures.h"
#include "support/jet_errors.h"

namespace {

using jet::Value;

struct Sample {
    const char* file;
    const char* table;
    const char* column;  // a text column with an index of its own
};

// Empty tables with a text index, one per format generation and sort order.
const Sample kTextSamples[] = {
    {"jet/V1997/testV1997.mdb", "Table2", "column10"},
    {"jet/V2003/bigIndexTestV2003.mdb", "Table1", "col1"},
    {"jet/V2010/bigIndexTestV2010.accdb", "Table1", "col1"},
};

// Finds the index whose only column is `column`. Composite indexes that merely include the column
// are skipped, and a logic_error is thrown if no match exists.
std::size_t indexOn(const jet::TableDef& t, const std::string& column) {
    std::size_t c = *t.findColumn(column);
    for (std::size_t i = 0; i < t.realIndexes.size(); ++i)
        if (t.realIndexes[i].columns.size() == 1 && t.realIndexes[i].columns[0].column == c) return i;
    throw std::logic_error("no index on " + column);
}

// A copy's table open for writing, with what a tree of one of its indexes
// needs: the index of its own on `column`, or the first.
struct WritableIndex {
    // The members are initialised in declaration order, and these initialisers depend on it: pager
    // comes from db, and number and index read def. index refers into this copy of the definition,
    // so changes the tree makes to the root or counters reach the file only through
    // writeTableDef(def). An empty column selects index 0.
    WritableIndex(const std::string& path, const std::string& table, const std::string& column = "")
        : db(path, "", jet::Pager::Mode::ReadWrite),
          pager(db.pager()),
          def(db.openTable(table)->def()),
          number(column.empty() ? 0 : indexOn(def, column)),
          index(def.realIndexes[number]),
          allocator(pager) {}
    // The key of `v` in the index, whose first column holds it.
    jet::Bytes keyOf(const Value& v) const {
        jet::Bytes key;
        // Only the first column's key is encoded, so for a composite index this is a prefix of a
        // full key.
        jet::appendColumnKey(key, pager.format(), def.columns[index.columns[0].column], v, index.columns[0].ascending);
        return key;
    }
    // Each call builds a fresh tree over the same pager, allocator and definition.
    jet::IndexTree tree() { return jet::IndexTree(pager, allocator, def, index); }

    jet::Database db;
    jet::Pager& pager;
    jet::TableDef def;
    const std::size_t number;
    jet::RealIndex& index;
    jet::PageAllocator allocator;
};

std::string randomText(std::mt19937& rng, std::size_t length) {
    // Contains no line break, so exported text gains exactly one line per row built from it.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -'";
    // sizeof counts the terminating NUL, so the last letter is at index sizeof - 2.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    // Every string starts with "k", so it is never empty, and a length of 0 or 1 gives just "k".
    std::string s = "k";
    while (s.size() < length) s += kLetters[pick(rng)];
    return s;
}

// Follows the leftmost path and counts the root as level 1. A node's leftmost child is its first
// entry's child, or the tail when it has no entries.
int depth(jet::Pager& pager, std::uint32_t root) {
    int levels = 1;
    jet::IndexPage p = jet::decodeIndexPage(pager.format(), *pager.read(root));
    while (!p.leaf) {
        ++levels;
        std::uint32_t child = p.entries.empty() ? p.tailPage : p.entries.front().child;
        p = jet::decodeIndexPage(pager.format(), *pager.read(child));
    }
    return levels;
}

enum class Order { Random, Ascending, Descending };

// Checks the index as a reader sees it after the file is opened again.
void expectIndexHolds(const std::string& path, const std::string& table, std::size_t number,
                      std::vector<jet::IndexEntry> expected, std::uint32_t expectedCount) {
    // The file is opened again with the default mode, so what is checked is what a fresh reader
    // sees after the writer is gone.
    jet::Database db(path, "");
    jet::TableDef def = db.openTable(table)->def();
    const jet::RealIndex& index = def.realIndexes[number];
    // The inserts came in random or reversed order, so expected is sorted to match the order of
    // the index.
    std::sort(expected.begin(), expected.end());
    std::vector<jet::IndexEntry> actual = jet::readIndexEntries(db.pager(), index.rootPage);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(indextest::describe(actual[i]), indextest::describe(expected[i])) << "entry " << i;
    std::vector<std::string> problems = indextest::structureProblems(db.pager(), index.rootPage, def.page);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    // The index count rises once per distinct key, not once per entry.
    EXPECT_EQ(index.rowCount, expectedCount);
    // Two thousand long keys must push the tree to at least three levels, which exercises node
    // splits as well as leaf splits.
    EXPECT_GE(depth(db.pager(), index.rootPage), 3);
    // A lookup by key finds exactly the rows that hold it, repeated keys
    // across leaves included, and nothing for a key between two others.
    for (std::size_t i = 0; i < expected.size(); i += 89) {
        std::vector<jet::RowId> rows;
        for (const jet::IndexEntry& e : expected)
            if (e.key == expected[i].key) rows.push_back(e.row);
        EXPECT_EQ(jet::findRows(db.pager(), index.rootPage, expected[i].key), rows) << "entry " << i;
        jet::Bytes between = expected[i].key;
        // Appending a zero byte gives the smallest key above this one. For example, {0x61} becomes
        // {0x61, 0x00}, which is below {0x62}, so a lookup must find nothing. When the next key
        // equals this one, the test below is false and the check is skipped.
        between.push_back(0);
        if (i + 1 < expected.size() && between < expected[i + 1].key) {
            EXPECT_TRUE(jet::findRows(db.pager(), index.rootPage, between).empty()) << "entry " << i;
        }
    }

    // Every tree page, including those added by splits, must be recorded in the index's own usage
    // map.
    std::vector<std::uint32_t> owned = jet::readUsageMap(db.pager(), index.usageMapPointer).pages(db.pager());
    for (std::uint32_t p : indextest::treePages(db.pager(), index.rootPage))
        EXPECT_TRUE(std::binary_search(owned.begin(), owned.end(), p))
            << "page " << p << " missing from the index's map";
}

TEST(IndexTree, InsertsInAnyOrderBuildASoundDeepTree) {
    REQUIRE_FIXTURES();
    for (const Sample& sample : kTextSamples) {
        for (Order order : {Order::Random, Order::Ascending, Order::Descending}) {
            SCOPED_TRACE(std::string(sample.file) + " order " + std::to_string(static_cast<int>(order)));
            testsupport::TempDir dir;
            std::string path = dir.copy(testsupport::fixture(sample.file));
            // Each order gets its own seed, so the three runs use different values.
            std::mt19937 rng(42 + static_cast<int>(order));

            std::vector<jet::IndexEntry> expected;
            std::size_t number;
            std::uint32_t count;
            {
                WritableIndex w(path, sample.table, sample.column);
                jet::Pager& pager = w.pager;
                number = w.number;
                std::size_t length = pager.format().jet3 ? 45 : 180;

                // Every seventh value repeats an earlier one: same key, other row.
                std::vector<std::string> values;
                for (int i = 0; i < 2000; ++i)
                    values.push_back(i % 7 == 6 ? values[values.size() / 2] : randomText(rng, length));
                std::set<jet::Bytes> keys;
                std::vector<std::pair<jet::Bytes, jet::RowId>> inserts;
                for (std::size_t i = 0; i < values.size(); ++i) {
                    jet::Bytes key = w.keyOf(Value(values[i]));
                    keys.insert(key);
                    // These row ids are invented: 100 slots per page from page 200000 on. Each
                    // (key, row) pair is distinct even when the key repeats.
                    inserts.emplace_back(key, jet::RowId{200000 + static_cast<std::uint32_t>(i / 100),
                                                         static_cast<std::uint8_t>(i % 100)});
                }
                // Pairs sort by key and then by row.
                if (order != Order::Random) std::sort(inserts.begin(), inserts.end());
                if (order == Order::Descending) std::reverse(inserts.begin(), inserts.end());
                // Only distinct keys raise the count, so it grows by keys.size(), not by 2000.
                count = w.index.rowCount + static_cast<std::uint32_t>(keys.size());

                // One tree object across several write groups, as a writer
                // keeps it for a run of rows.
                pager.setSynchronous(false);
                jet::IndexTree tree = w.tree();
                for (std::size_t i = 0; i < inserts.size(); ++i) {
                    // Groups of 500 inserts. Each group writes the definition before committing,
                    // so 2000 inserts make four commits through the same tree object.
                    if (i % 500 == 0) pager.begin();
                    tree.insert(inserts[i].first, inserts[i].second);
                    expected.push_back(jet::IndexEntry{inserts[i].first, inserts[i].second, 0});
                    if (i % 500 == 499 || i + 1 == inserts.size()) {
                        jet::writeTableDef(pager, w.def);
                        pager.commit();
                    }
                }
                // Lookups see every key, and only those.
                for (std::size_t i = 0; i < inserts.size(); i += 97) EXPECT_TRUE(tree.containsKey(inserts[i].first));
                // Every inserted text starts with "k", so a key made from "absent" cannot be
                // present.
                EXPECT_FALSE(tree.containsKey(w.keyOf(Value(std::string("absent")))));
            }
            // The writer's scope has closed, so the database is gone before the file is read
            // again.
            expectIndexHolds(path, sample.table, number, expected, count);
        }
    }
}

// Free bytes on each leaf, in chain order.
std::vector<std::size_t> leafFreeSpace(jet::Pager& pager, std::uint32_t root) {
    jet::IndexPage p = jet::decodeIndexPage(pager.format(), *pager.read(root));
    std::uint32_t n = root;
    while (!p.leaf) {
        n = p.entries.empty() ? p.tailPage : p.entries.front().child;
        p = jet::decodeIndexPage(pager.format(), *pager.read(n));
    }
    std::vector<std::size_t> free;
    while (true) {
        // The free-byte count is read straight from the raw page at the layout's offset, not from
        // the decoded page.
        free.push_back(jet::u16(*pager.read(n), jet::IndexPageLayout::kFreeSpaceOffset));
        // A next link of 0 ends the chain.
        if (p.nextPage == 0) return free;
        n = p.nextPage;
        p = jet::decodeIndexPage(pager.format(), *pager.read(n));
    }
}

TEST(IndexTree, PagesFilledInKeyOrderStayFull) {
    REQUIRE_FIXTURES();
    for (bool ascending : {true, false}) {
        testsupport::TempDir dir;
        std::string path = dir.copy(testsupport::fixture("jet/V2003/indexCursorTestV2003.mdb"));
        WritableIndex w(path, "test", "id");
        jet::IndexTree tree = w.tree();
        w.pager.begin();
        // Descending runs insert 0, -1, -2, and so on, so each key arrives below all the keys
        // before it.
        for (std::int32_t i = 0; i < 20000; ++i)
            tree.insert(w.keyOf(Value(ascending ? i : -i)),
                        jet::RowId{300000 + static_cast<std::uint32_t>(i / 100), static_cast<std::uint8_t>(i % 100)});
        w.pager.commit();
        // Each leaf was cut where the next key arrived, so it kept all the
        // entries it could hold (nine bytes each, fewer sharing a prefix);
        // only the leaf still filling at the growing end has room.
        std::vector<std::size_t> free = leafFreeSpace(w.pager, w.index.rootPage);
        ASSERT_GT(free.size(), 20u);
        // The leaf still being filled is the last one in ascending order and the first one in
        // descending order.
        if (ascending) free.pop_back();
        else free.erase(free.begin());
        // Fewer than nine free bytes means the leaf cannot take even one more full entry.
        for (std::size_t f : free) EXPECT_LT(f, 9u);
    }
}

// A table to append rows to and how to make the rows.
struct AppendCase {
    const char* file;
    const char* table;
    std::size_t rows;
    std::function<void(std::vector<Value>& row, const jet::TableDef& t, std::size_t i, std::mt19937& rng)> fill;
};

void set(std::vector<Value>& row, const jet::TableDef& t, const char* column, Value v) {
    // The column must exist in the definition.
    row[*t.findColumn(column)] = std::move(v);
}

std::string numbered(const char* prefix, std::size_t i) {
    char buf[16];
    // Zero padding makes text order follow numeric order up to 99999. For example, numbered("id",
    // 42) gives "id00042".
    std::snprintf(buf, sizeof buf, "%05zu", i);
    return prefix + std::string(buf);
}

// Latin-1 text the Jet 3 code page can hold: printable ASCII and U+00A0..U+00FF.
std::string latin1Text(std::mt19937& rng, std::size_t length) {
    // 95 printable ASCII values followed by 96 values that are shifted up to 0xA0..0xFF. For
    // example, 0x7F maps to 0xA0 and 0xDE maps to 0xFF.
    std::uniform_int_distribution<int> pick(0x20, 0x7E + 0x60);
    std::u32string cps;
    for (std::size_t i = 0; i < length; ++i) {
        int c = pick(rng);
        cps.push_back(static_cast<char32_t>(c <= 0x7E ? c : c - 0x7F + 0xA0));
    }
    return jet::codePointsToUtf8(cps);
}

const AppendCase kAppendCases[] = {
    {"jet/V1997/testV1997.mdb", "Table2", 900,
     [](std::vector<Value>& r, const jet::TableDef& t, std::size_t i, std::mt19937& rng) {
         set(r, t, "column1", numbered("id", i) + randomText(rng, 30));
         set(r, t, "column10", randomText(rng, 40));
         // Every fifth row leaves this column at its default value.
         if (i % 5) set(r, t, "column14", randomText(rng, 1 + i % 45));
         set(r, t, "column75", std::string(i % 3 ? "same" : "other"));
     }},
    {"jet/V1997/testIndexCodesV1997.mdb", "Table1", 600,
     [](std::vector<Value>& r, const jet::TableDef& t, std::size_t i, std::mt19937& rng) {
         set(r, t, "name", numbered("n", i) + latin1Text(rng, 40));
         set(r, t, "data", latin1Text(rng, 1 + i % 90));
     }},
    {"jet/V2003/bigIndexTestV2003.mdb", "Table1", 1200,
     [](std::vector<Value>& r, const jet::TableDef& t, std::size_t, std::mt19937& rng) {
         set(r, t, "col1", randomText(rng, 200));
         set(r, t, "col2", randomText(rng, 20));
     }},
    {"jet/V2010/bigIndexTestV2010.accdb", "Table1", 1200,
     [](std::vector<Value>& r, const jet::TableDef& t, std::size_t, std::mt19937& rng) {
         set(r, t, "col1", randomText(rng, 200));
         set(r, t, "col2", randomText(rng, 20));
     }},
    {"jet/V2010/testEmoticonsV2010.accdb", "data", 700,
     [](std::vector<Value>& r, const jet::TableDef& t, std::size_t i, std::mt19937& rng) {
         // i % 4 and (i / 4) % 4 choose two entries, so the pairs of sequences vary from row to
         // row.
         static const char* kEmoji[] = {"\xF0\x9F\x98\x80", "\xF0\x9F\x8E\x89", "\xE2\x9C\x8C", "\xF0\x9F\x91\x8D"};
         set(r, t, "key", static_cast<std::int32_t>(1000000 + i));
         set(r, t, "data", randomText(rng, 10) + kEmoji[i % 4] + randomText(rng, 5) + kEmoji[(i / 4) % 4]);
     }},
    {"jet/V2007/testIndexPropertiesV2007.accdb", "TableIgnoreNulls2", 800,
     [](std::vector<Value>& r, const jet::TableDef& t, std::size_t i, std::mt19937& rng) {
         set(r, t, "row", numbered("r", i));
         // Rows where i % 4 is 0 leave data1 unset, and rows where i % 3 is 0 leave data2 unset,
         // so some rows lack one or both values.
         if (i % 4) set(r, t, "data1", randomText(rng, 30));
         if (i % 3) set(r, t, "data2", static_cast<std::int32_t>(rng() % 50));
     }},
};

TEST(IndexTree, AppendedRowsAreIndexedAndOtherReadersStillReadTheFile) {
    REQUIRE_FIXTURES();
    for (const AppendCase& c : kAppendCases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        testsupport::TempDir dir;
        std::string path = dir.copy(testsupport::fixture(c.file));
        std::size_t before = 0;
        {
            jet::Database db(path, "", jet::Pager::Mode::ReadWrite);
            std::unique_ptr<jet::Table> table = db.openTable(c.table);
            before = table->rowIds().size();
            jet::TableDef def = table->def();
            // A fixed seed makes the rows the same on every run.
            std::mt19937 rng(7);
            std::vector<std::vector<Value>> rows;
            for (std::size_t i = 0; i < c.rows; ++i) {
                // Each row starts with one default Value per column, and fill sets only the
                // columns it names.
                rows.emplace_back(def.columns.size());
                c.fill(rows.back(), def, i, rng);
            }
            // The writing database closes at the end of this block, before the file is opened
            // again below.
            indextest::appendRows(db.pager(), def, rows);
        }
        jet::Database db(path, "");
        std::unique_ptr<jet::Table> table = db.openTable(c.table);
        ASSERT_EQ(table->rowIds().size(), before + c.rows);
        for (const jet::RealIndex& index : table->def().realIndexes) {
            // Expected entries are rebuilt from every row, so the entries that existed before must
            // also survive the splits.
            std::vector<jet::IndexEntry> expected = indextest::expectedEntries(db.pager(), *table, index);
            std::vector<jet::IndexEntry> actual = jet::readIndexEntries(db.pager(), index.rootPage);
            EXPECT_EQ(actual, expected);
            std::vector<std::string> problems =
                indextest::structureProblems(db.pager(), index.rootPage, table->def().page);
            EXPECT_TRUE(problems.empty()) << problems.front();
        }

        // Without the external tools, the checks for this case end here and the next case begins.
        if (!indextest::haveTool("mdb-export")) continue;
        // Exported text may hold line breaks of its own, so the export is
        // measured against that of the untouched sample.
        auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
        // Single quotes keep paths and table names with spaces together as single shell words.
        std::string quoted = "'" + path + "' '" + c.table + "'";
        indextest::ToolRun exported = indextest::runTool("mdb-export " + quoted + " 2>/dev/null");
        indextest::ToolRun original =
            indextest::runTool("mdb-export '" + testsupport::fixture(c.file) + "' '" + c.table + "' 2>/dev/null");
        EXPECT_TRUE(exported.ok);
        // The untouched sample's export absorbs the header and any line breaks in its old text.
        // The new rows contain none, so each one adds exactly one line.
        EXPECT_EQ(lines(exported.output), lines(original.output) + static_cast<std::ptrdiff_t>(c.rows));
        indextest::ToolRun json = indextest::runTool("mdb-json " + quoted + " 2>/dev/null");
        EXPECT_TRUE(json.ok);
        // The JSON export is expected to give exactly one line per row.
        EXPECT_EQ(lines(json.output), static_cast<std::ptrdiff_t>(before + c.rows));
        indextest::ToolRun counted = indextest::runTool("mdb-count " + quoted + " 2>/dev/null");
        EXPECT_EQ(counted.output, std::to_string(table->def().rowCount) + "\n");
        EXPECT_TRUE(indextest::runTool("mdb-schema --indexes '" + path + "' >/dev/null 2>&1").ok);
    }
}

TEST(IndexTree, ATreeKeptAcrossWriteGroupsForgetsWhatWasRolledBack) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2003/compIndexTestV2003.mdb"));
    WritableIndex w(path, "Table1");
    jet::Pager& pager = w.pager;
    jet::RealIndex& index = w.index;
    jet::IndexTree tree = w.tree();
    auto keyOf = [&](std::int32_t v) { return w.keyOf(Value(v)); };
    std::vector<jet::IndexEntry> before = jet::readIndexEntries(pager, index.rootPage);
    // Rollback discards the pages but not this in-memory definition, so a copy is kept to restore
    // the root and counters.
    const jet::RealIndex saved = index;

    pager.begin();
    for (std::int32_t v = 0; v < 1500; ++v)
        tree.insert(keyOf(100000 + v), jet::RowId{4000, static_cast<std::uint8_t>(v % 200)});
    pager.rollback();
    index = saved;

    pager.begin();
    // The same tree object must now work from the rolled-back file instead of the pages it wrote
    // before.
    tree.insert(keyOf(200000), jet::RowId{4001, 1});
    jet::writeTableDef(pager, w.def);
    pager.commit();
    std::vector<jet::IndexEntry> after = jet::readIndexEntries(pager, index.rootPage);
    // The expected result is the original entries plus the one committed insert.
    before.push_back(jet::IndexEntry{keyOf(200000), jet::RowId{4001, 1}, 0});
    std::sort(before.begin(), before.end());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(indextest::structureProblems(pager, index.rootPage, w.def.page).empty());
}

// A row undone inside a group takes back every change it made to a tree,
// splits and new pages included: the file comes out byte for byte as if the
// row had never been tried.
TEST(IndexTree, ASavepointTakesBackEveryChangeOfTheTree) {
    REQUIRE_FIXTURES();
    const Sample& sample = kTextSamples[2];
    testsupport::TempDir dir;
    // Builds a copy either with or without an undone burst of inserts, then compares the resulting
    // files.
    auto run = [&](const std::string& name, bool tryAndUndo) {
        std::string path = dir.copy(testsupport::fixture(sample.file), name);
        WritableIndex w(path, sample.table, sample.column);
        jet::Pager& pager = w.pager;
        jet::RealIndex& index = w.index;
        jet::IndexTree tree = w.tree();
        std::mt19937 rng(7);
        auto insert = [&](int count, std::uint32_t page) {
            for (int i = 0; i < count; ++i)
                tree.insert(w.keyOf(Value(randomText(rng, 120))),
                            jet::RowId{page + static_cast<std::uint32_t>(i / 100), static_cast<std::uint8_t>(i % 100)});
        };
        pager.begin();
        insert(300, 100000);
        if (tryAndUndo) {
            const jet::RealIndex saved = index;
            pager.savepoint();
            insert(800, 200000);
            pager.rollbackToSavepoint();
            // The savepoint restores pages only, so the definition is reset by hand, as at the
            // rollback above.
            index = saved;
        }
        std::mt19937 again(11);
        // A fresh generator seeded with 11 makes the final 300 keys the same in both runs, even
        // though the undone burst used up values from the first generator.
        std::swap(rng, again);
        insert(300, 300000);
        jet::writeTableDef(pager, w.def);
        pager.commit();
        return path;
    };
    std::string undone = run("undone.accdb", true);
    std::string plain = run("plain.accdb", false);
    // Equal digests mean the undone inserts left no trace anywhere in the file.
    EXPECT_EQ(testsupport::fileDigest(undone), testsupport::fileDigest(plain));
}

TEST(IndexTree, AnIndexWithoutPagesGetsANewRoot) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2007/indexCursorTestV2007.accdb"));
    std::uint32_t newRoot = 0;
    {
        WritableIndex w(path, "test");
        const jet::Bytes key = w.keyOf(Value(std::int32_t{5}));
        // A root that points at the table definition holds no entries.
        w.index.rootPage = w.def.page;
        EXPECT_FALSE(w.tree().containsKey(key));
        w.pager.begin();
        // The first insert must allocate a root page, report that the root changed, and count the
        // key as new.
        jet::IndexTree::InsertResult r = w.tree().insert(key, jet::RowId{9, 1});
        EXPECT_TRUE(r.rootChanged);
        EXPECT_TRUE(r.newKey);
        EXPECT_NE(w.index.rootPage, w.def.page);
        newRoot = w.index.rootPage;
        // The new root reaches the file only through the definition.
        jet::writeTableDef(w.pager, w.def);
        w.pager.commit();
    }
    jet::Database db(path, "");
    const auto table = db.openTable("test");
    const jet::RealIndex& index = table->def().realIndexes[0];
    EXPECT_EQ(index.rootPage, newRoot);
    ASSERT_EQ(jet::readIndexEntries(db.pager(), index.rootPage).size(), 1u);
    EXPECT_EQ(jet::readIndexEntries(db.pager(), index.rootPage)[0].row, (jet::RowId{9, 1}));
}

TEST(IndexTree, TheUniqueEntryCountRisesOnlyForNewKeys) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2010/indexCursorTestV2010.accdb"));
    WritableIndex w(path, "test");
    jet::Pager& pager = w.pager;
    jet::RealIndex& index = w.index;
    auto keyOf = [&](std::int32_t v) { return w.keyOf(Value(v)); };
    std::uint32_t start = index.rowCount;
    pager.begin();
    jet::IndexTree tree = w.tree();
    EXPECT_TRUE(tree.insert(keyOf(1), jet::RowId{50, 1}).newKey);
    // A repeated key with another row is stored, but it is not a new key.
    EXPECT_FALSE(tree.insert(keyOf(1), jet::RowId{50, 0}).newKey);
    EXPECT_FALSE(tree.insert(keyOf(1), jet::RowId{50, 2}).newKey);
    EXPECT_TRUE(tree.insert(keyOf(2), jet::RowId{50, 3}).newKey);
    // Only keys 1 and 2 were new, so the count rose by exactly two.
    EXPECT_EQ(index.rowCount, start + 2);
    EXPECT_TRUE(tree.containsKey(keyOf(1)));
    EXPECT_FALSE(tree.containsKey(keyOf(3)));

    // A row twice, and a key longer than half a page.
    const jet::RowId again{50, 2}, other{50, 9};
    // Inserting the same key and row a second time is rejected as a usage error.
    EXPECT_TRUE(testsupport::throwsJetError([&] { tree.insert(keyOf(1), again); }, jet::ErrorCode::Usage));
    EXPECT_TRUE(
        testsupport::throwsJetError([&] { tree.insert(jet::Bytes(3000, 0x7F), other); }, jet::ErrorCode::Unsupported));
    // Neither rejected insert changed the count.
    EXPECT_EQ(index.rowCount, start + 2);
    // Rolling back leaves the copy as it was before the group began.
    pager.rollback();
}

}  // namespace
