// Adding rows at the engine level: what lands in the file, what the other
// readers make of it, and what happens when a write is interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "jet/check/integrity_check.h"
#include "jet/database.h"
#include "jet/index/index_key.h"
#include "jet/index/index_reader.h"
#include "jet/schema/value_convert.h"
#include "jet/storage/journal.h"
#include "jet/storage/page_allocator.h"
#include "jet/storage/usage_map.h"
#include "jet/table/table_writer.h"
#include "support/file_edits.h"
#include "support/fixtures.h"
#include "support/jet_errors.h"
#include "support/mdbtools.h"
#include "support/programs.h"

using namespace jet;

namespace {

// Converts each given value to its column's stored type. The result always has one slot per
// column: a shorter input leaves the remaining columns as default Values, and values beyond the
// last column are dropped. A value that cannot be converted throws.
std::vector<Value> convertRow(Database& db, const TableDef& def, const std::vector<Value>& in) {
    std::vector<Value> out(def.columns.size());
    for (std::size_t i = 0; i < in.size() && i < out.size(); ++i)
        out[i] = convertForColumn(db.format(), def.columns[i], in[i]);
    return out;
}

// Opens the file again and runs the integrity check, reporting each problem as a separate failure,
// so a sound file adds none.
void expectSound(const std::string& path, const std::string& password = "") {
    Database db(path, password);
    CheckReport r = checkDatabase(db);
    for (const auto& p : r.problems) ADD_FAILURE() << path << ": " << p;
}

// The texts the independent reader sees in one column, in row order; "" where
// it sees none.
std::vector<std::string> exportedColumn(const std::string& file, const std::string& table, const std::string& column) {
    std::vector<std::string> values;
    for (const testsupport::json::Value& row : testsupport::mdbJsonRows(file, table))
        values.push_back(row.find(column) ? row.find(column)->text : "");
    return values;
}

}  // namespace

TEST(Writer, LongValuesGoInlineOnOnePageOrChainedAndReadBackEverywhere) {
    REQUIRE_FIXTURES();
    ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    // Memo columns in each generation: a short value, one that needs its own
    // page and one that spans several pages.
    for (const char* f : {"jet/V1997/test2V1997.mdb", "jet/V2003/test2V2003.mdb", "jet/V2010/test2V2010.accdb"}) {
        testsupport::TempDir dir;
        std::string path = dir.copy(testsupport::fixture(f));
        // Three lengths: 5 bytes; 3002 bytes, where é takes two UTF-8 bytes after the 3000; and
        // 20003 bytes.
        std::vector<std::string> memos = {"short", std::string(3000, 'm') + "\xc3\xa9",
                                          std::string(20000, 'x') + "end"};
        Bytes ole(30000);
        // Each byte is i * 7 cut to 8 bits, so neighbouring bytes differ and the pattern repeats
        // every 256 bytes across all 30000.
        for (std::size_t i = 0; i < ole.size(); ++i) ole[i] = static_cast<std::uint8_t>(i * 7);
        {
            Database db(path, "", Pager::Mode::ReadWrite);
            auto table = db.openTable("MSP_PROJECTS");
            // Each new row starts as a copy of the first existing row, so every column the test
            // leaves alone holds a value the table already accepts.
            std::vector<Value> original = table->readRow(table->rowIds().front());
            TableWriter& writer = db.writer(*table);
            const TableDef& d = writer.def();
            for (std::size_t k = 0; k < memos.size(); ++k) {
                std::vector<Value> row = original;
                // Each copy gets its own PROJ_ID (100, 101, 102) and name.
                row[*d.findColumn("PROJ_ID")] = Value(static_cast<std::int32_t>(100 + k));
                row[*d.findColumn("PROJ_NAME")] = Value("copy " + std::to_string(k));
                row[*d.findColumn("PROJ_PROP_TITLE")] = Value(memos[k]);
                row[*d.findColumn("RESERVED_BINARY_DATA")] = Value(ole);
                writer.insert(convertRow(db, d, row));
            }
        }
        expectSound(path);
        Database db(path, "");
        auto table = db.openTable("MSP_PROJECTS");
        std::vector<RowId> ids = table->rowIds();
        // The one original row plus the three inserted.
        ASSERT_EQ(ids.size(), 4u) << f;
        for (std::size_t k = 0; k < memos.size(); ++k) {
            // ids[k + 1] skips the original row; the inserted rows follow it in rowIds order.
            std::vector<Value> row = table->readRow(ids[k + 1]);
            EXPECT_EQ(row[*table->def().findColumn("PROJ_PROP_TITLE")], Value(memos[k])) << f;
            EXPECT_EQ(row[*table->def().findColumn("RESERVED_BINARY_DATA")], Value(ole)) << f;
        }
        // The titles as mdbtools reads them; index k + 1 again skips the original row.
        std::vector<std::string> titles = exportedColumn(path, "MSP_PROJECTS", "PROJ_PROP_TITLE");
        ASSERT_EQ(titles.size(), 4u) << f;
        for (std::size_t k = 0; k < memos.size(); ++k) EXPECT_EQ(titles[k + 1], memos[k]) << f;
    }
}

TEST(Writer, Jet3RowsLongerThanAJumpSegmentReadBackInMdbtools) {
    REQUIRE_FIXTURES();
    ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V1997/testV1997.mdb"));
    std::vector<std::string> texts;
    {
        Database db(path, "", Pager::Mode::ReadWrite);
        auto table = db.openTable("Table2");  // 89 Text(50) columns
        TableWriter& writer = db.writer(*table);
        for (int r = 0; r < 6; ++r) {
            std::vector<Value> row(writer.def().columns.size());
            // Rows from a few bytes to well past 1,024 bytes, so that the
            // offsets need one, several and no jump table entries.
            for (std::size_t c = 0; c < row.size(); ++c)
                if (c % (r + 1) == 0) row[c] = Value(std::string(10 + r * 5, static_cast<char>('a' + (c + r) % 26)));
            // Column 0 is then overwritten, so every row has a distinct key.
            row[0] = Value("key" + std::to_string(r));
            writer.insert(convertRow(db, writer.def(), row));
            // row[88] is the last column, column89, and is recorded as given, with "" for null. It
            // is filled for r = 0, 1 and 3 (88 % (r + 1) == 0) and null for r = 2, 4 and 5.
            texts.push_back(row[88].isNull() ? "" : row[88].as<std::string>());
        }
    }
    expectSound(path);
    std::vector<std::string> last = exportedColumn(path, "Table2", "column89");
    // mdbtools must see the same last column in every row, nulls included, which needs every
    // offset of the row to be right.
    EXPECT_EQ(last, texts);
}

TEST(Writer, Jet3TextIndexesTakeLettersCodedAsPairsAndNul) {
    REQUIRE_FIXTURES();
    ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V1997/testIndexCodesV1997.mdb"));
    // Letters coded as two before an accented one, and a primary key that
    // differs from another only by U+0000.
    const std::string nul("Lock\0", 5);
    // "Lock" and nul swap places between the second and third rows, so each column holds two keys
    // that differ only by the trailing U+0000.
    const std::vector<std::vector<Value>> rows = {
        {"Plutzer Lebensmittelgro\xC3\x9Fm\xC3\xA4rkte AG", "S\xC3\xBC\xC3\x9F \xC3\xA6 \xC5\x92 \xC3\xA0"},
        {"Lock", nul},
        {nul, "Lock"}};
    // Both tables take the same three rows.
    const std::vector<std::string> tables = {"Table1", "Table1_desc"};  // primary key ascending, descending
    {
        Database db(path, "", Pager::Mode::ReadWrite);
        for (const std::string& t : tables) {
            auto table = db.openTable(t);
            TableWriter& writer = db.writer(*table);
            for (const auto& row : rows) writer.insert(convertRow(db, writer.def(), row));
        }
    }
    expectSound(path);
    // mdbtools ends a text at U+0000.
    auto beforeNul = [](const Value& v) { return v.as<std::string>().substr(0, v.as<std::string>().find('\0')); };
    Database db(path, "");
    for (const std::string& t : tables) {
        auto table = db.openTable(t);
        std::vector<RowId> ids = table->rowIds();
        std::vector<testsupport::json::Value> exported = testsupport::mdbJsonRows(path, t);
        ASSERT_EQ(exported.size(), ids.size()) << t;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The inserted rows are the last three in row order.
            std::size_t at = ids.size() - rows.size() + i;
            // This program's reader must return each text whole, the trailing U+0000 included.
            EXPECT_EQ(table->readRow(ids[at]), rows[i]) << t << " row " << i;
            const testsupport::json::Value& r = exported[at];
            ASSERT_TRUE(r.find("name") && r.find("data")) << t;
            EXPECT_EQ(r.find("name")->text, beforeNul(rows[i][0])) << t << " row " << i;
            EXPECT_EQ(r.find("data")->text, beforeNul(rows[i][1])) << t << " row " << i;
        }
    }
}

TEST(Writer, Jet3TextColumnsThatNameNoCodePageUseTheFilesBothWays) {
    REQUIRE_FIXTURES();
    ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V1997/testV1997.mdb"));
    // The header is set to code page 1251 and column b's own code-page field to 0, so the column
    // names none and the file's code page has to be used both for writing and for reading.
    testsupport::setHeaderCodePage(path, 1251);
    testsupport::editColumnDefinition(
        path, "Table3", "b", [](const Format& f, MutableByteSpan b) { put16(b, f.tdef.column.codePage.value(), 0); });
    // Text that code page 1252 cannot hold.
    const std::vector<std::string> texts = {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                                            "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xE2\x84\x96 5"};
    {
        Database db(path, "", Pager::Mode::ReadWrite);
        auto table = db.openTable("Table3");
        TableWriter& writer = db.writer(*table);
        // The first column is left null; b takes the text.
        for (const std::string& t : texts) writer.insert(convertRow(db, writer.def(), {Value(), Value(t)}));
    }
    expectSound(path);
    Database db(path, "");
    auto table = db.openTable("Table3");
    std::vector<std::string> read;
    // Index 1 is column b.
    for (RowId id : table->rowIds()) read.push_back(table->readRow(id)[1].as<std::string>());
    EXPECT_EQ(read, texts);
    // mdbtools reads Jet 3 text in the header's code page too.
    std::vector<std::string> exported;
    for (const auto& row : testsupport::mdbJsonRows(path, "Table3"))
        exported.push_back(row.find("b") ? row.find("b")->text : "");
    EXPECT_EQ(exported, texts);
}

TEST(Writer, AutoNumbersCountOnAndMovePastAssignedValues) {
    REQUIRE_FIXTURES();
    for (const char* f : {"jet/V1997/testV1997.mdb", "jet/V2003/testV2003.mdb", "jet/V2010/testV2010.accdb"}) {
        testsupport::TempDir dir;
        std::string path = dir.copy(testsupport::fixture(f));
        {
            Database db(path, "", Pager::Mode::ReadWrite);
            auto longTable = db.openTable("Table3");  // a: Long auto-number, primary key
            TableWriter& numbers = db.writer(*longTable);
            // A null first value asks for the next auto-number.
            numbers.insert({Value(), Value("one")});
            numbers.insert({Value(), Value("two")});
            // An assigned 40 above the counter moves it, so the next null gets 41; the assigned 10
            // below it leaves the counter alone, so the next gets 42. The expected list 1, 2, 40,
            // 41, 10, 42 and the row count of 6 show that Table3 starts empty.
            numbers.insert({Value(std::int32_t{40}), Value("assigned")});
            numbers.insert({Value(), Value("after")});
            numbers.insert({Value(std::int32_t{10}), Value("lower")});
            numbers.insert({Value(), Value("still after")});

            auto guidTable = db.openTable("Table4");  // data: GUID auto-number, primary key
            TableWriter& guids = db.writer(*guidTable);
            // The text goes in the first column and the GUID column, index 1, is left null for the
            // writer to fill.
            for (int i = 0; i < 20; ++i) guids.insert({Value("g" + std::to_string(i)), Value()});
        }
        expectSound(path);
        Database db(path, "");
        auto longTable = db.openTable("Table3");
        std::vector<std::int32_t> ids;
        for (RowId id : longTable->rowIds()) ids.push_back(longTable->readRow(id)[0].as<std::int32_t>());
        EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 40, 41, 10, 42})) << f;
        EXPECT_EQ(longTable->def().autoNumber, 42u) << f;
        EXPECT_EQ(longTable->def().rowCount, 6u) << f;

        auto guidTable = db.openTable("Table4");
        std::set<std::string> seen;
        for (RowId id : guidTable->rowIds()) {
            std::string g = formatGuid(guidTable->readRow(id)[1].as<Guid>());
            // In "{xxxxxxxx-xxxx-xxxx-...}" index 15 is the first character of the third group,
            // the version digit, which is 4 for a random GUID.
            EXPECT_EQ(g[15], '4') << "a random GUID: " << g;
            seen.insert(g);
        }
        // All 20 GUIDs are distinct.
        EXPECT_EQ(seen.size(), 20u) << f;
    }
}

TEST(Writer, FreePagesOfTheFileAreReusedAndMarkedUsed) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2003/testV2003.mdb"));
    std::uint32_t pagesBefore = 0, reused = 0;
    {
        Database db(path, "", Pager::Mode::ReadWrite);
        pagesBefore = db.pager().pageCount();
        // The global usage map, read from its fixed row, lists the pages of the file that are
        // free.
        UsageMap global = readUsageMap(db.pager(), RowId{kGlobalUsageMapPage, kGlobalUsageMapRow}.packed());
        std::vector<std::uint32_t> free = global.pages(db.pager());
        ASSERT_FALSE(free.empty());
        // A guard on the sample: the first free page must lie inside the file, or reuse could not
        // be told apart from appending.
        ASSERT_LT(free.front(), pagesBefore) << "the sample file has free pages inside it";
        auto table = db.openTable("Table3");
        TableWriter& writer = db.writer(*table);
        RowId id = writer.insert({Value(), Value("x")});
        reused = id.page;
        // The row goes onto the first free page rather than onto a new one.
        EXPECT_EQ(reused, free.front());
    }
    Database db(path, "");
    EXPECT_EQ(db.pager().pageCount(), pagesBefore) << "no page was added to the file";
    UsageMap global = readUsageMap(db.pager(), RowId{kGlobalUsageMapPage, kGlobalUsageMapRow}.packed());
    std::vector<std::uint32_t> free = global.pages(db.pager());
    // After reopening, the global map must no longer list that page.
    EXPECT_EQ(std::count(free.begin(), free.end(), reused), 0) << "the reused page is no longer free";
    expectSound(path);
}

TEST(Writer, UsageMapsOutgrowTheirInlineWindow) {
    REQUIRE_FIXTURES();
    ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    // Rows of 89 text columns fill a page each, so a few hundred rows need
    // more data pages than one inline map can name.
    struct Case {
        const char* file;
        std::size_t rows;
        std::size_t textLength;
    };
    // Rows carry 89 texts of 20 characters (1780 bytes) in the Jet 3 file and of 40 (3560 bytes)
    // in the Jet 4 file.
    for (const Case& c : {Case{"jet/V1997/testV1997.mdb", 1100, 20}, Case{"jet/V2003/testV2003.mdb", 600, 40}}) {
        testsupport::TempDir dir;
        std::string path = dir.copy(testsupport::fixture(c.file));
        {
            Database db(path, "", Pager::Mode::ReadWrite);
            auto table = db.openTable("Table2");
            // Before the inserts the table's owned-pages map is inline; after them it must be a
            // reference map.
            ASSERT_EQ(readUsageMap(db.pager(), table->def().ownedPagesPointer).kind, kUsageMapInline);
            TableWriter& writer = db.writer(*table);
            for (std::size_t r = 0; r < c.rows; ++r) {
                std::vector<Value> row(writer.def().columns.size());
                for (std::size_t k = 0; k < row.size(); ++k)
                    row[k] = Value(std::string(c.textLength, static_cast<char>('a' + (r + k) % 26)));
                row[0] = Value("row " + std::to_string(r));
                // These rows go in without convertRow; each value is a text for a text column.
                writer.insert(row);
            }
            EXPECT_EQ(readUsageMap(db.pager(), table->def().ownedPagesPointer).kind, kUsageMapReference) << c.file;
        }
        expectSound(path);
        // mdb-count prints the number of rows followed by a newline.
        auto count = testsupport::run({"mdb-count", path, "Table2"});
        EXPECT_EQ(count.out, std::to_string(c.rows) + "\n") << c.file;
        auto json = testsupport::mdbJson(path, "Table2");
        // mdb-json prints one line per row, so the newline count is the row count.
        EXPECT_EQ(static_cast<std::size_t>(std::count(json.out.begin(), json.out.end(), '\n')), c.rows) << c.file;
    }
}

TEST(Writer, TextIndexesInAnUnknownSortOrderRefuseWrites) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2003/testV2003.mdb"));
    // Give the indexed text column a sort order the engine has no keys for:
    // French, locale 1036.
    testsupport::editColumnDefinition(path, "Table1", "B", [](const Format& f, MutableByteSpan b) {
        // Written low byte first, 0x0C then 0x04 reads back as 0x040C, which is 1036.
        b[f.tdef.column.sortOrder] = 0x0C;
        b[f.tdef.column.sortOrder + 1] = 0x04;
    });
    Database db(path, "", Pager::Mode::ReadWrite);
    auto table = db.openTable("Table1");
    // The file bytes are taken before the writer is asked for, so the refusal must leave the file
    // unchanged byte for byte.
    const Bytes before = testsupport::readFile(path);
    // The refusal must come when the writer is created, carry ErrorCode::Unsupported and name the
    // sort order.
    EXPECT_TRUE(testsupport::throwsJetError([&] { (void)db.writer(*table); }, ErrorCode::Unsupported, {"sort order"}));
    EXPECT_EQ(testsupport::readFile(path), before);
}

TEST(Writer, TablesOfAnUnknownColumnTypeRefuseNamingIt) {
    REQUIRE_FIXTURES();
    // The file is opened without ReadWrite; the refusal is expected when the writer is asked for,
    // before any row.
    Database db(testsupport::fixture("jet/V2007/unsupportedFieldsTestV2007.accdb"), "");
    auto table = db.openTable("Test");
    EXPECT_TRUE(testsupport::throwsJetError([&] { (void)db.writer(*table); }, ErrorCode::Unsupported,
                                            {"of a type this program cannot write"}));
}

TEST(Writer, ASecondWriterIsToldTheFileIsInUse) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2003/testV2003.mdb"));
    // Two Database objects on one file within one process.
    Database first(path, "", Pager::Mode::ReadWrite);
    Database second(path, "", Pager::Mode::ReadWrite);
    auto t1 = first.openTable("Table3");
    TableWriter& w1 = first.writer(*t1);
    // The first writer's insert goes through. The second writer is still handed out, and its own
    // insert is the step that must fail with InUse.
    w1.insert({Value(), Value("first")});
    auto t2 = second.openTable("Table3");
    TableWriter& w2 = second.writer(*t2);
    const std::vector<Value> secondRow{Value(), Value("second")};
    EXPECT_TRUE(testsupport::throwsJetError([&] { w2.insert(secondRow); }, ErrorCode::InUse, {"in use"}));
    // Another process is refused the same way.
    pid_t child = fork();
    if (child == 0) {
        try {
            Database other(path, "", Pager::Mode::ReadWrite);
            auto t = other.openTable("Table3");
            TableWriter& w = other.writer(*t);
            w.insert({Value(), Value("third")});
            _exit(0);
        } catch (const Error& e) {
            _exit(e.code() == ErrorCode::InUse ? 3 : 4);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

// A program that starts processes from other threads (as any Qt program
// may) lends a child every open file description between its fork and its
// start: a writer's lock must not outlive the writer there.
TEST(Writer, AClosedWritersLockDoesNotLingerInAForkedChild) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2003/testV2003.mdb"));
    pid_t child = -1;
    {
        Database first(path, "", Pager::Mode::ReadWrite);
        auto table = first.openTable("Table3");
        first.writer(*table).insert({Value(), Value("first")});
        // The row is committed before the fork, so the child inherits only file descriptors that
        // are already quiet.
        first.pager().commit();
        // The child only sleeps for 3 seconds, keeping its inherited descriptors open well after
        // `first` closes at the end of the scope.
        child = fork();
        if (child == 0) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            _exit(0);
        }
    }
    // While the child is still alive, a new writer on the same file must be able to insert.
    Database second(path, "", Pager::Mode::ReadWrite);
    auto table = second.openTable("Table3");
    EXPECT_NO_THROW(second.writer(*table).insert({Value(), Value("second")}));
    // The child is killed and reaped so that it outlives the test by no more than needed.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(Writer, AJournalLeftByAnInterruptedWriteIsUndoneAtTheNextOpen) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string path = dir.copy(testsupport::fixture("jet/V2010/testV2010.accdb"));
    const Bytes original = testsupport::readFile(path);
    // appended is the number of pages in the original file, which is the index of the first page
    // past its end.
    const std::size_t pageSize = 4096;
    const std::string newPage(pageSize, '\x5A');
    const std::uint32_t appended = static_cast<std::uint32_t>(original.size() / pageSize);
    // A group that overwrites pages 2, 5 and 7 and adds one page.
    auto writeJournal = [&] {
        JournalFile j(systemFileIo(), Pager::journalPath(path));
        j.open(0600, false);
        j.start(pageSize, original.size());
        j.beginSegment(4, original.size() + pageSize);
        const PageSums sum = pageSums(ByteSpan(reinterpret_cast<const std::uint8_t*>(newPage.data()), pageSize));
        for (std::uint32_t p : {2u, 5u, 7u}) j.add(p, sum, original.data() + p * pageSize);
        j.add(appended, sum, nullptr);
        j.endSegment(false);
    };
    // Opening with in | out keeps the file's length; only the given bytes change.
    auto writeAt = [&](std::size_t at, const char* data, std::size_t size) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(at));
        file.write(data, static_cast<std::streamsize>(size));
    };
    auto writePages = [&](std::initializer_list<std::uint32_t> pages) {
        for (std::uint32_t p : pages) writeAt(p * pageSize, newPage.data(), pageSize);
    };

    // Killed half way: page 2 and the new page written, 5 and 7 not yet.
    writeJournal();
    // The file is left half written: page 2 overwritten and the new page appended.
    writePages({2, appended});
    { Database db(path, ""); }
    // All bytes are back, the appended page removed, and the journal is gone.
    EXPECT_EQ(testsupport::readFile(path), original);
    EXPECT_FALSE(std::filesystem::exists(Pager::journalPath(path)));

    // A journal cut short means the file was not touched yet: it is dropped.
    writeJournal();
    // The last 5 bytes are cut off, so the segment is incomplete.
    std::filesystem::resize_file(Pager::journalPath(path), std::filesystem::file_size(Pager::journalPath(path)) - 5);
    { Database db(path, ""); }
    EXPECT_EQ(testsupport::readFile(path), original);
    EXPECT_FALSE(std::filesystem::exists(Pager::journalPath(path)));

    // Torn by a power cut: page 5 holds its new first sectors and its old
    // last ones. The originals go back.
    writeJournal();
    // Only the first 2048 bytes of page 5 are new.
    writeAt(5 * pageSize, newPage.data(), pageSize / 2);
    { Database db(path, ""); }
    EXPECT_EQ(testsupport::readFile(path), original);
    EXPECT_FALSE(std::filesystem::exists(Pager::journalPath(path)));

    // Another program wrote page 5 since: nothing is undone, and the
    // journal stays for whoever sorts it out.
    writeJournal();
    writePages({2});
    // These 15 bytes inside page 5 match neither its original nor its journaled contents, so
    // recovery throws, leaves the file as it is and keeps the journal.
    writeAt(5 * pageSize + 100, "another program", 15);
    const Bytes changed = testsupport::readFile(path);
    EXPECT_TRUE(testsupport::throwsJetError([&] { Database(path, ""); }, std::nullopt, {"changed by another program"}));
    EXPECT_EQ(testsupport::readFile(path), changed);
    EXPECT_TRUE(std::filesystem::exists(Pager::journalPath(path)));
    // The journal is removed and the fixture copied back over the same path, so the last case
    // starts from the original file.
    std::filesystem::remove(Pager::journalPath(path));
    ASSERT_EQ(dir.copy(testsupport::fixture("jet/V2010/testV2010.accdb")), path);

    // Killed after the whole group was written: it stays.
    writeJournal();
    // All four pages now hold their journaled contents, so the group counts as complete and is
    // kept. The file, now full of 0x5A filler pages, then fails to open, yet the journal is still
    // removed and no byte changes.
    writePages({2, 5, 7, appended});
    const Bytes whole = testsupport::readFile(path);
    EXPECT_THROW(Database(path, ""), Error) << "the pages of the test group are no database";
    EXPECT_EQ(testsupport::readFile(path), whole);
    EXPECT_FALSE(std::filesystem::exists(Pager::journalPath(path)));
}

TEST(Writer, AProcessKilledDuringAnAppendLeavesWholeRowsOnly) {
    REQUIRE_FIXTURES();
    ASSERT_TRUE(testsupport::onPath("mdb-json"));
    for (const char* f : {"jet/V2003/compIndexTestV2003.mdb", "jet/V2007/test2V2007.accdb"}) {
        testsupport::TempDir dir;
        std::string path = dir.copy(testsupport::fixture(f));
        // The V2007 fixture uses its MSysCompactError table and the V2003 one uses Table1.
        std::string table = std::string(f).find("test2") != std::string::npos ? "MSysCompactError" : "Table1";
        std::size_t sourceRows = 0;
        {
            Database db(path, "");
            sourceRows = db.openTable(table)->rowIds().size();
        }
        std::size_t rows = sourceRows;
        // Six runs, each killed after 3, 10, 17, 24, 31 and 38 ms.
        for (int attempt = 0; attempt < 6; ++attempt) {
            pid_t child = fork();
            if (child == 0) {
                // The command-line program appends the table to itself, which doubles the rows if
                // it finishes.
                execl(VELLAMOND_CLI_PATH, VELLAMOND_CLI_PATH, "append", path.c_str(), table.c_str(), path.c_str(),
                      table.c_str(), static_cast<char*>(nullptr));
                // Exit code 127 marks an exec that failed.
                _exit(127);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3 + attempt * 7));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            // The next open undoes whatever group the kill interrupted.
            Database db(path, "");
            std::size_t now = db.openTable(table)->rowIds().size();
            // Each run keeps whole groups only: the count is at least the previous count and at
            // most double it, and it becomes the baseline for the next run.
            EXPECT_GE(now, rows);
            EXPECT_LE(now, rows * 2);
            rows = now;
            CheckReport r = checkDatabase(db);
            for (const auto& p : r.problems) ADD_FAILURE() << f << " after kill " << attempt << ": " << p;
            // The open just above must have consumed any journal.
            EXPECT_FALSE(std::filesystem::exists(Pager::journalPath(path)));
        }
        auto json = testsupport::mdbJson(path, table);
        // mdb-json's line count must match the last count this program read.
        EXPECT_EQ(static_cast<std::size_t>(std::count(json.out.begin(), json.out.end(), '\n')), rows) << f;
    }
}

TEST(Writer, AWriterThatOpenedBeforeAnotherWroteBuildsOnTheOthersRows) {
    REQUIRE_FIXTURES();
    for (const char* f : {"jet/V1997/testV1997.mdb", "jet/V2010/testV2010.accdb"}) {
        testsupport::TempDir dir;
        std::string path = dir.copy(testsupport::fixture(f));
        Database late(path, "", Pager::Mode::ReadWrite);
        auto lateTable = late.openTable("Table3");
        TableWriter& lateWriter = late.writer(*lateTable);
        // The late writer reads every row before the other one writes, so its view of the table
        // predates those writes.
        for (RowId id : lateTable->rowIds()) (void)lateTable->readRow(id);
        {
            Database early(path, "", Pager::Mode::ReadWrite);
            auto t = early.openTable("Table3");
            TableWriter& w = early.writer(*t);
            // The early writer inserts 300 rows and closes at the end of the scope.
            for (int i = 0; i < 300; ++i) w.insert({Value(), Value("early " + std::to_string(i))});
        }
        // The late writer's rows must go after the early writer's, with auto-numbers carrying on
        // from theirs.
        for (int i = 0; i < 300; ++i) lateWriter.insert({Value(), Value("late " + std::to_string(i))});
        late.pager().commit();

        expectSound(path);
        Database db(path, "");
        auto table = db.openTable("Table3");
        std::vector<RowId> ids = table->rowIds();
        // 600 rows in all: the first is early 0 with 1 and the 301st is late 0 with 301, so the
        // late writer must have picked up the other's counter, and the table started empty.
        ASSERT_EQ(ids.size(), 600u) << f;
        EXPECT_EQ(table->readRow(ids[0]), (std::vector<Value>{Value(std::int32_t{1}), Value("early 0")})) << f;
        EXPECT_EQ(table->readRow(ids[300]), (std::vector<Value>{Value(std::int32_t{301}), Value("late 0")})) << f;
        EXPECT_EQ(table->def().rowCount, 600u) << f;
    }
}
