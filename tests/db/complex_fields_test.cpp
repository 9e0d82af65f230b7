// Attachment, multi-value and version-history fields through the data
// layer: a row copied field by field brings its child records along, a
// field left empty gets an empty complex value of its own, a value of
// another kind is refused at the field, and a refused row leaves nothing
// in the hidden tables. Every file written is checked whole afterwards and
// read by mdbtools.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "jet/check/integrity_check.h"
#include "jet/database.h"
#include "jet/table/complex_column.h"
#include "support/fixtures.h"
#include "support/mdbtools.h"

namespace {

// Names used by every test. The key column holds text, since appendTable reads it as a string.
constexpr char kTable[] = "Table1";
constexpr char kKey[] = "id";
constexpr char kAttachments[] = "attach-data";
constexpr char kMultiValue[] = "multi-value-data";
// The version-history field's name, used as it stands in the samples.
constexpr char kVersions[] = "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880";

using Row = std::vector<db::Variant>;

// A connection and a keyset recordset over all of Table1. The members are declared in this order
// so the connection is built before the recordset and destroyed after it.
struct Opened {
    db::Connection connection;
    db::Recordset rs;
    explicit Opened(const std::string& path, bool writable = false) {
        connection.openFile(path, "", writable);
        rs.Open("SELECT * FROM `" + std::string(kTable) + "`", connection, db::kOpenKeyset, db::kLockOptimistic);
    }
};

// Reads every row, in recordset order, through a read-only open. Complex fields come back as
// ComplexValue holding a shared pointer to their records.
std::vector<Row> readAll(const std::string& path) {
    Opened o(path);
    std::vector<Row> rows;
    for (; !o.rs.Eof(); o.rs.MoveNext()) {
        Row row;
        for (std::int32_t i = 0; i < o.rs.Fields().Count(); ++i) row.push_back(o.rs.Fields().Item(i).Value());
        rows.push_back(std::move(row));
    }
    return rows;
}

// Finds a field's position by name in a fresh read-only open. An unknown name records a failure
// and returns 0, so the test goes on with the first column instead of crashing.
std::size_t fieldIndex(const std::string& path, const std::string& name) {
    Opened o(path);
    for (std::int32_t i = 0; i < o.rs.Fields().Count(); ++i)
        if (o.rs.Fields().Item(i).Name() == name) return static_cast<std::size_t>(i);
    ADD_FAILURE() << "no field " << name;
    return 0;
}

// Returns a complex value's child records. For any other kind it records a failure and returns a
// static empty set so comparisons can continue. The reference is only good while the Variant it
// came from is alive.
const jet::ComplexRecords& records(const db::Variant& v) {
    EXPECT_TRUE(v.is<jet::ComplexValue>()) << "a complex field read as " << db::toText(v);
    static const jet::ComplexRecords none;
    return v.is<jet::ComplexValue>() ? *v.as<jet::ComplexValue>().records : none;
}

// Every row of the source's Table1 added to the target's under a new key,
// each other field assigned from the original; returns what each
// assignment reported.
std::vector<std::string> appendTable(const std::string& source, const std::string& target) {
    std::vector<std::string> problems;
    // The target is opened writable first; when source and target are one path, the file is open
    // twice.
    Opened o(target, true);
    Opened from(source);
    // The loop runs over the n rows counted before any addition, so in a one-file run the rows
    // added here are never copied again.
    const std::int32_t n = from.rs.RecordCount();
    for (std::int32_t r = 0; r < n; ++r, from.rs.MoveNext()) {
        o.rs.AddNew();
        for (std::int32_t i = 0; i < from.rs.Fields().Count(); ++i) {
            db::Variant v = from.rs.Fields().Item(i).Value();
            // Appending "-copy" gives each new row a key its original does not hold.
            if (from.rs.Fields().Item(i).Name() == kKey) v = v.as<std::string>() + "-copy";
            try {
                o.rs.Fields().Item(i).Value(v);
            } catch (const db::Error& e) {
                // Refusals are collected rather than thrown on, and the row's Update still runs.
                problems.push_back(e.description());
            }
        }
        o.rs.Update();
    }
    o.rs.Close();
    return problems;
}

std::string hiddenTable(const std::string& path, const std::string& field) {
    jet::Database database(path, "");
    auto table = database.openTable(kTable);
    // Resolves the hidden flat table that holds the field's child records. findColumn's result is
    // dereferenced unchecked, so the field must exist.
    return jet::resolveComplexColumn(database, table->def().columns[*table->def().findColumn(field)]).flatTableName;
}

std::size_t childRows(const std::string& path, const std::string& field) {
    jet::Database database(path, "");
    // Counts the hidden table's rows through the engine, for comparison with mdbtools and with the
    // count before a write.
    return database.openTable(hiddenTable(path, field))->rowIds().size();
}

void expectSoundAndReadable(const std::string& path, std::size_t rows) {
    jet::Database database(path, "");
    jet::CheckReport report = jet::checkDatabase(database);
    // The streamed message is only evaluated on failure, so front() is never taken on an empty
    // list.
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    // mdbtools must read the table and see every row.
    EXPECT_EQ(testsupport::mdbJsonRows(path, kTable).size(), rows);
}

// A source file and a target file, the same file when they are equal.
class ComplexFields : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(ComplexFields, ACopiedRowBringsEveryChildRecord) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    const auto& [sourceSample, targetSample] = GetParam();
    const std::string path = dir.copy(testsupport::fixture(targetSample), "target.accdb");
    // Equal samples mean one copy serves as both source and target.
    const std::string source =
        sourceSample == targetSample ? path : dir.copy(testsupport::fixture(sourceSample), "source.accdb");
    const std::vector<Row> before = readAll(source);
    // The target's row count is taken before appending, so the copies start at index targetRows in
    // `after`.
    const std::size_t targetRows = readAll(path).size();
    // A plain copy of every field must have no assignment refused.
    EXPECT_TRUE(appendTable(source, path).empty());

    const std::vector<Row> after = readAll(path);
    ASSERT_EQ(after.size(), targetRows + before.size());
    std::size_t childRecords = 0;
    std::set<std::int32_t> ids;
    for (const char* field : {kAttachments, kMultiValue, kVersions}) {
        SCOPED_TRACE(field);
        const std::size_t f = fieldIndex(path, field);
        for (std::size_t r = 0; r < before.size(); ++r) {
            const jet::ComplexRecords& original = records(before[r][f]);
            const jet::ComplexRecords& copy = records(after[targetRows + r][f]);
            EXPECT_EQ(copy.kind, original.kind);
            EXPECT_EQ(copy.fields, original.fields);
            EXPECT_EQ(copy.records, original.records) << "row " << r;
            childRecords += copy.records.size();
            // The ids of all three fields go into one set. Fields of one row with different ids,
            // or two rows sharing an id, would change the count checked below.
            ids.insert(copy.id);
            EXPECT_GT(copy.id, 0);
        }
        // mdbtools must see as many child rows as the engine does.
        EXPECT_EQ(testsupport::mdbJsonRows(path, hiddenTable(path, field)).size(), childRows(path, field));
    }
    // One new complex id per row, shared by its complex fields.
    EXPECT_EQ(ids.size(), before.size());
    EXPECT_GT(childRecords, 0u);
    expectSoundAndReadable(path, after.size());
}

// Each sample copied into itself, and the 2007 sample copied into the 2010 one.
constexpr char kAccess2007[] = "jet/V2007/complexDataTestV2007.accdb";
constexpr char kAccess2010[] = "jet/V2010/complexDataTestV2010.accdb";
INSTANTIATE_TEST_SUITE_P(Samples, ComplexFields,
                         ::testing::Values(std::pair{kAccess2007, kAccess2007}, std::pair{kAccess2010, kAccess2010},
                                           std::pair{kAccess2007, kAccess2010}));

TEST(ComplexFieldsLeftEmpty, TakeEmptyValuesOfTheirOwnAndReportNothing) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    const std::string path = dir.copy(testsupport::fixture("jet/V2010/complexDataTestV2010.accdb"));
    const std::size_t rowsBefore = readAll(path).size();
    {
        Opened o(path, true);
        for (const char* key : {"empty-1", "empty-2"}) {
            o.rs.AddNew();
            // Only the key and a null multi-value are set; the attachment field is never assigned.
            o.rs.Fields().Item(kKey).Value(key);
            o.rs.Fields().Item(kMultiValue).Value(db::Variant());
            o.rs.Update();
        }
        o.rs.Close();
    }
    const std::vector<Row> after = readAll(path);
    ASSERT_EQ(after.size(), rowsBefore + 2);
    const std::size_t f = fieldIndex(path, kAttachments);
    // The unassigned attachment field still reads as a complex value, with no records.
    const jet::ComplexRecords& first = records(after[rowsBefore][f]);
    const jet::ComplexRecords& second = records(after[rowsBefore + 1][f]);
    EXPECT_TRUE(first.records.empty());
    EXPECT_TRUE(second.records.empty());
    EXPECT_NE(first.id, second.id) << "the unique index on the field needs an id per row";
    expectSoundAndReadable(path, after.size());
}

TEST(ComplexFieldsRefused, OtherValuesAtTheFieldAndWholeRowsLeaveNoChildren) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    const std::string path = dir.copy(testsupport::fixture("jet/V2010/complexDataTestV2010.accdb"));
    const std::vector<Row> before = readAll(path);
    const std::size_t attachments = fieldIndex(path, kAttachments), multiValue = fieldIndex(path, kMultiValue);
    const std::size_t childrenBefore = childRows(path, kAttachments);
    // The second row holds two attachments; they are reused below to make a duplicate name.
    ASSERT_EQ(records(before[1][attachments]).records.size(), 2u);
    {
        Opened o(path, true);
        o.rs.AddNew();
        o.rs.Fields().Item(kKey).Value("mixed");
        // An integer and a multi-value field's value must both be refused at the attachment field,
        // each as a row refusal naming the field.
        for (const db::Variant& wrong : {db::Variant(std::int32_t{3}), before[2][multiValue]}) {
            try {
                o.rs.Fields().Item(kAttachments).Value(wrong);
                ADD_FAILURE() << "an attachment field took " << db::toText(wrong);
            } catch (const db::Error& e) {
                EXPECT_NE(e.description().find(kAttachments), std::string::npos) << e.description();
                EXPECT_TRUE(e.rowRefusal());
            }
        }
        // The row still goes in with only its key, which accounts for the single extra row counted
        // at the end.
        o.rs.Update();
        // Two attachments of one name: the second breaks the hidden table's
        // unique index after the row and the first attachment were staged.
        jet::ComplexRecords twice = records(before[1][attachments]);
        // The position of the FileName field among the child fields; if there is none, it equals
        // the size and the assertion below stops the test.
        const std::size_t name =
            static_cast<std::size_t>(std::find_if(twice.fields.begin(), twice.fields.end(),
                                                  [](const jet::ComplexField& f) { return f.name == "FileName"; }) -
                                     twice.fields.begin());
        ASSERT_LT(name, twice.fields.size());
        // Giving the second attachment the first one's file name makes the pair break the hidden
        // table's unique index.
        twice.records[1][name] = twice.records[0][name];
        o.rs.AddNew();
        o.rs.Fields().Item(kKey).Value("twice");
        o.rs.Fields().Item(kAttachments).Value(jet::ComplexValue{std::make_shared<jet::ComplexRecords>(twice)});
        try {
            // Update must throw, naming the field and "duplicate". The row must not be stored, and
            // no attachment staged for it may stay behind.
            o.rs.Update();
            ADD_FAILURE() << "two attachments of one name went in";
        } catch (const db::Error& e) {
            EXPECT_NE(e.description().find(kAttachments), std::string::npos) << e.description();
            EXPECT_NE(e.description().find("duplicate"), std::string::npos) << e.description();
        }
        o.rs.Close();
    }
    const std::vector<Row> after = readAll(path);
    ASSERT_EQ(after.size(), before.size() + 1);
    // The last stored row is the "mixed" one, and it has no attachments.
    EXPECT_TRUE(records(after.back()[attachments]).records.empty());
    EXPECT_EQ(childRows(path, kAttachments), childrenBefore) << "the refused row left attachments behind";
    expectSoundAndReadable(path, after.size());
}

}  // namespace
