// vellamond-cli against mdbtools, an independent reader, over every sample
// database: the same tables, the same rows, the same values. Where mdbtools
// is known to read something wrongly the difference is named in
// knownDifferences() with its reason, and our reading is checked against the
// documented content of the file instead. Files mdbtools cannot open at all
// are checked against their documented content in encryptedContent().
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/core/text_codec.h"
#include "support/fixture_manifest.h"
#include "support/fixtures.h"
#include "support/json.h"
#include "support/mdbtools.h"

namespace {

namespace fs = std::filesystem;
namespace json = testsupport::json;
using json::Value;
using Rows = std::vector<Value>;
using testsupport::agree;
using testsupport::FileFacts;
using testsupport::mdbtoolsInstalled;
using testsupport::Output;
using testsupport::Rule;
using testsupport::ruleFor;
using testsupport::run;
using testsupport::sameValue;
using testsupport::show;
using testsupport::TableFacts;

// ---------------------------------------------------------------------------
// Small helpers

std::vector<std::string> lines(const std::string& text) {
    // Empty lines are dropped, so a trailing newline or blank separator in a program's output
    // never becomes an empty table name.
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

// Takes its argument by value and returns the sorted copy, so callers can compare listings whose
// order the programs do not promise.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// ---------------------------------------------------------------------------
// What the fixtures hold

std::string manifestProblem;

// Read while the tests are registered; a missing folder gives no files, and
// FixtureSet.EveryDatabaseIsCovered then says why.
std::vector<FileFacts> fixtureFiles() {
    // An empty path means no fixtures folder was found; the test list is then empty rather than
    // failing at registration.
    fs::path dir = testsupport::fixturesDir();
    if (dir.empty()) return {};
    try {
        return testsupport::readFixtureFiles(dir);
    } catch (const std::exception& e) {
        // The manifest error is kept rather than thrown, because throwing here would abort test
        // registration; FixtureSet.EveryDatabaseIsCovered reports it instead.
        manifestProblem = e.what();
        return {};
    }
}

const std::vector<FileFacts>& allFiles() {
    // Built once on first call, so every use (registration, coverage and known-difference checks)
    // sees the same list, and manifestProblem is set at most once.
    static const std::vector<FileFacts> files = fixtureFiles();
    return files;
}

// ---------------------------------------------------------------------------
// Reading values

std::string utf8(char32_t cp) { return jet::codePointsToUtf8(std::u32string(1, cp)); }

// A missing column and a JSON null both give the empty string, so callers cannot tell them apart
// through this helper.
std::string text(const Value& row, const std::string& column) {
    const Value* v = row.find(column);
    return v && !v->isNull() ? v->text : std::string();
}

// Keeps the order in which the members were written, which the design-order checks depend on.
std::vector<std::string> keys(const Value& row) {
    std::vector<std::string> out;
    for (const auto& [k, v] : row.members) out.push_back(k);
    return out;
}

// Known differences: what mdbtools reads wrongly, and how we check ourselves

enum class Aspect { Value, RowOrder, KeyOrder };

using Check = std::function<void(const Rows& ours, const Rows& theirs, const std::string& column)>;

// One entry per file, table and column that mdbtools misreads; DumpsTheSameRows skips the plain
// comparison for Value entries and runs check instead.
struct KnownDifference {
    std::string file;  // path in the fixtures folder, or a folder prefix ending in '/'
    std::string table;
    std::string column;  // empty for differences about the table as a whole
    Aspect aspect;
    std::string reason;  // what mdbtools does wrong
    Check check;         // how our reading is checked instead

    bool appliesTo(const std::string& path, const std::string& tableName) const {
        // A file ending in '/' matches every path starting with it, so "jet/V2007/" covers every
        // file in that folder; any other file must equal the path exactly.
        bool fileMatches = file.back() == '/' ? path.rfind(file, 0) == 0 : path == file;
        return fileMatches && table == tableName;
    }
};

// The column of every row equals the same column of `expected`, JSON lines
// written from the documented content.
Check documented(std::string expected) {
    // The expected text is captured by value, so the lambda stays valid after the caller's string
    // is gone.
    return [expected](const Rows& ours, const Rows&, const std::string& column) {
        Rows want = json::parseLines(expected);
        // Rows are compared by position, so our dump must give the documented rows in the
        // documented order as well as the documented values.
        ASSERT_EQ(ours.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_TRUE(sameValue(ours[i].find(column), want[i].find(column)))
                << "row " << i << " column " << column << ": ours " << show(ours[i].find(column)) << ", documented "
                << show(want[i].find(column));
    };
}

// Documented by the fixture's upstream tests for calculated columns.
constexpr char kCalcFieldTable1[] = R"(
{"LastFirst":"Wayne, Bruce","LastFirstLen":12,"MonthlySalary":"83333.3333","IsRich":true,"AllNames":"Wayne, Bruce=Wayne, Bruce","WeeklySalary":"19230.7692307692","SalaryTest":"1000000.0000","BoolTest":true,"DecimalTest":"50.325000","FloatTest":2583.2092,"BigNumTest":"56505085819.424791296572280180"}
{"LastFirst":"Simpson, Bart","LastFirstLen":13,"MonthlySalary":"-0.0833","IsRich":false,"AllNames":"Simpson, Bart=Simpson, Bart","WeeklySalary":"-0.0192307692307692","SalaryTest":"-1.0000","BoolTest":true,"DecimalTest":"-36.222200","FloatTest":0.0035889593,"BigNumTest":"-0.0784734499180612994241100748"}
{"LastFirst":"Doe, John","LastFirstLen":9,"MonthlySalary":"0.0000","IsRich":false,"AllNames":"Doe, John=Doe, John","WeeklySalary":"0","SalaryTest":"0.0000","BoolTest":true,"DecimalTest":"0.012300","FloatTest":0,"BigNumTest":"0.00000000"}
{"LastFirst":"User, Test","LastFirstLen":10,"MonthlySalary":"8.3333","IsRich":false,"AllNames":"User, Test=User, Test","WeeklySalary":"1.92307692307692","SalaryTest":"100.0000","BoolTest":true,"DecimalTest":"102030405060.654321","FloatTest":1.27413e-10,"BigNumTest":"0.0000002787019289824216980830"}
)";

// The dates the fixture's upstream tests expect, proleptic Gregorian.
constexpr char kOldDatesTable1[] = R"(
{"DateField":"1582-10-15T00:00:00"}
{"DateField":"1582-10-14T00:00:00"}
{"DateField":"1492-01-10T00:00:00"}
{"DateField":"1392-01-10T00:00:00"}
)";

// The raw bytes the fixture's upstream tests expect.
constexpr char kUnsupportedFieldsTest[] = R"(
{"UnknownVar":"fffe736f6d6564617461","UnknownFix":"37000000"}
{"UnknownVar":"fffe6f746865722064617461","UnknownFix":"f3ffffff"}
{"UnknownVar":null,"UnknownFix":"02000000"}
)";

// As MANIFEST.md and the file's public test describe it.
constexpr char kBigIntTable[] = R"(
{"Numeric":42}
)";

// DateExtStr holds each row's DateExt as Access printed it: "M/D/YYYY", or
// "M/D/YYYY h:mm:ss.fffffff AM" when there is a time.
void extendedDatesMatchTheirText(const Rows& ours, const Rows&, const std::string& column) {
    // Groups are month, day, year, hour, minute, second, seven fraction digits and AM/PM; the
    // whole time part is optional.
    static const std::regex printed(R"((\d+)/(\d+)/(\d+)(?: (\d+):(\d\d):(\d\d)\.(\d{7}) (AM|PM))?)");
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const Value& row = ours[i];
        const Value* shown = row.find("DateExtStr");
        // A row whose printed text is null must have a null DateExt too.
        if (!shown || shown->isNull()) {
            EXPECT_TRUE(sameValue(row.find(column), nullptr)) << "row " << i;
            continue;
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_match(shown->text, m, printed)) << shown->text;
        // Converts 12-hour time to 24-hour: "12:05:00.0000000 AM" gives 12 % 12 + 0 = 0,
        // "1:30:00.0000000 PM" gives 1 + 12 = 13, and "12:00:00.0000000 PM" gives 0 + 12 = 12.
        int hour = m[4].matched ? std::stoi(m[4]) % 12 + (m[8] == "PM" ? 12 : 0) : 0;
        char buf[64];
        // Rebuilt in ISO order from the captured year (group 3), month (1) and day (2); missing
        // time fields become zero.
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", std::stoi(m[3]), std::stoi(m[1]),
                      std::stoi(m[2]), hour, m[5].matched ? std::stoi(m[5]) : 0, m[6].matched ? std::stoi(m[6]) : 0);
        std::string want = buf;
        std::string fraction = m[7].matched ? m[7].str() : "";
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        if (!fraction.empty()) want += "." + fraction;
        EXPECT_EQ(text(row, column), want) << "row " << i << ", shown by Access as " << shown->text;
    }
}

// The file's column properties give DateNormalCalc the expression [DateNormal].
void calculatedDateEqualsItsSource(const Rows& ours, const Rows&, const std::string& column) {
    // Compares our own two columns; mdbtools' rows are not used because its reading of the
    // calculated column is wrong.
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_TRUE(sameValue(ours[i].find(column), ours[i].find("DateNormal")))
            << "row " << i << ": " << show(ours[i].find(column)) << " against " << show(ours[i].find("DateNormal"));
}

// Each row was entered with the same moment in both date columns; the plain
// Date/Time keeps whole seconds here.
void plainDateEqualsExtendedDate(const Rows& ours, const Rows&, const std::string& column) {
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const Value& row = ours[i];
        // Missing or null DateExt gives "", whose find('.') is npos, so the substring is the whole
        // string.
        std::string extended = text(row, "DateExt");
        // Cuts at the first '.', so "2020-01-02T03:04:05.123" must equal a DateNormal of
        // "2020-01-02T03:04:05"; a value without a fraction must match exactly.
        EXPECT_EQ(text(row, column), extended.substr(0, extended.find('.'))) << "row " << i;
    }
}

// Each row's key is the code point of the character between the two "a"s.
void emojiMatchTheirKeys(const Rows& ours, const Rows&, const std::string& column) {
    // The fixture holds 80 rows; a different count fails before any per-row check.
    ASSERT_EQ(ours.size(), 80u);
    for (const Value& row : ours) {
        // The key column is read as decimal text and used as the code point, so a non-numeric key
        // makes stoul throw and fails the test.
        auto cp = static_cast<char32_t>(std::stoul(text(row, "key")));
        EXPECT_GE(cp, 0x10000u) << "the fixture's characters all lie outside the Basic Multilingual Plane";
        EXPECT_EQ(text(row, column), "a" + utf8(cp) + "a") << "key " << static_cast<std::uint32_t>(cp);
    }
}

// Row "rowN" holds the character of byte N between letters. The five bytes
// code page 1252 leaves unassigned hold the control characters of the same
// number; mdbtools prints '?' for them. Every other row must still agree.
void unassignedCodePageBytesReadAsControls(const Rows& ours, const Rows& theirs, const std::string& column) {
    // mdbtools' rows are found by the name column rather than by position, so the check holds
    // whatever order either program reads.
    std::map<std::string, const Value*> theirsByName;
    for (const Value& row : theirs) theirsByName[text(row, "name")] = &row;
    int seen = 0;
    for (const Value& row : ours) {
        std::string name = text(row, "name");
        std::string data = text(row, column);
        // A row of ours with no mdbtools row of the same name ends the whole check.
        ASSERT_TRUE(theirsByName.count(name)) << name;
        const Value* their = theirsByName[name]->find(column);
        std::optional<char32_t> control;
        // If a row held more than one of these characters the last one found wins; the name check
        // below then decides whether it is the right row.
        for (char32_t c : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
            if (data.find(utf8(c)) != std::string::npos) control = c;
        if (control) {
            ++seen;
            // Code point 0x81 must sit in "row129", 0x8D in "row141", and so on, since each row is
            // named after its byte in decimal.
            EXPECT_EQ(name, "row" + std::to_string(*control));
            std::string shown = data;
            // Each of these code points takes two bytes in UTF-8, so replacing two bytes swaps
            // exactly that character for the '?' mdbtools prints.
            shown.replace(shown.find(utf8(*control)), 2, "?");
            EXPECT_EQ(their ? their->text : "", shown) << name;
        } else {
            std::string why;
            // Rows without one of the five characters get the ordinary comparison, so this check
            // does not hide any other difference in the column.
            EXPECT_TRUE(agree(Rule::Plain, row.find(column), their, why))
                << name << ": " << why << ": ours " << show(row.find(column)) << ", mdbtools " << show(their);
        }
    }
    // Each table checked must contain all five unassigned bytes, one row apiece.
    EXPECT_EQ(seen, 5);
}

// mdbtools gives up on negative date serials (and on those past 1e6) and
// prints 1900-01-00; it must agree on every other date, and ours must lie
// before 1899-12-30 wherever it gave up.
void datesBeforeTheEpochOnly(const Rows& ours, const Rows& theirs, const std::string& column) {
    // Rows are paired by position here, unlike the unassigned-byte check.
    ASSERT_EQ(ours.size(), theirs.size());
    int early = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const Value* mine = ours[i].find(column);
        const Value* their = theirs[i].find(column);
        // Only a value starting with mdbtools' "1900-01-00" marker is excused; every other row
        // must agree under the date rule.
        if (their && their->text.rfind("1900-01-00", 0) == 0) {
            ++early;
            // Plain string comparison is enough for four-digit-year ISO text, e.g.
            // "1392-01-10T00:00:00" sorts before "1899-12-30".
            EXPECT_LT(text(ours[i], column), "1899-12-30") << "row " << i;
        } else {
            std::string why;
            EXPECT_TRUE(agree(Rule::DateTime, mine, their, why))
                << "row " << i << ": " << why << ": ours " << show(mine) << ", mdbtools " << show(their);
        }
    }
    // If no row carried the marker, the entry explains nothing.
    EXPECT_GT(early, 0) << "no date before 1899-12-30 left to explain the difference";
}

// Moved rows keep their place: the i-th row's values all name row i.
void overflowRowsKeepTheirPlace(const Rows& ours, const Rows&, const std::string&) {
    // Both overflow fixtures hold seven rows.
    ASSERT_EQ(ours.size(), 7u);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // Row index 0 must carry only values beginning "row1col", index 1 "row2col", and so on;
        // null values are skipped.
        std::string prefix = "row" + std::to_string(i + 1) + "col";
        for (const auto& [k, v] : ours[i].members)
            if (!v.isNull()) {
                EXPECT_EQ(v.text.rfind(prefix, 0), 0u) << "row " << i << " column " << k << ": " << v.text;
            }
    }
}

// Rows were added in the order of their auto-numbers, named after them.
void rowsInEntryOrder(const Rows& ours, const Rows&, const std::string&) {
    // The first row must have ID "1" and Field1 "row1", so any reordering of stored rows fails on
    // the first displaced row.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(text(ours[i], "ID"), std::to_string(i + 1));
        EXPECT_EQ(text(ours[i], "Field1"), "row" + std::to_string(i + 1));
    }
}

// The design lists ErrorRecid before ErrorTable, though their column
// numbers run the other way.
void compactErrorColumnsInDesignOrder(const Rows& ours, const Rows&, const std::string&) {
    // Every row must carry these four keys in exactly this order, which is the order
    // DumpsTheSameRows would otherwise compare against the manifest columns.
    for (const Value& row : ours)
        EXPECT_EQ(keys(row), (std::vector<std::string>{"ErrorCode", "ErrorDescription", "ErrorRecid", "ErrorTable"}));
}

const std::vector<KnownDifference>& knownDifferences() {
    // Built once by an immediately invoked lambda; differencesFor hands out pointers into this
    // list, which stay valid because it never changes.
    static const std::vector<KnownDifference> list = [] {
        std::vector<KnownDifference> l;
        const std::string calculated =
            "calculated column: mdbtools decodes the stored value without its result header (blank, garbled or wrong)";
        for (const char* c : {"LastFirst", "LastFirstLen", "MonthlySalary", "IsRich", "AllNames", "WeeklySalary",
                              "SalaryTest", "BoolTest", "DecimalTest", "FloatTest", "BigNumTest"})
            l.push_back({"jet/V2010/calcFieldTestV2010.accdb", "Table1", c, Aspect::Value, calculated,
                         documented(kCalcFieldTable1)});
        // One reason string shared by every entry caused by mdbtools' handling of pre-1899-12-30
        // dates.
        const std::string preEpoch = "mdbtools prints every date before 1899-12-30 as 1900-01-00";
        l.push_back({"jet/V2007/oldDatesV2007.accdb", "Table1", "DateField", Aspect::Value, preEpoch,
                     documented(kOldDatesTable1)});
        // The index-code fixture's ascending and descending copies get the same date check.
        for (const char* t : {"Table6", "Table6_desc"})
            l.push_back(
                {"jet/V1997/testIndexCodesV1997.mdb", t, "data", Aspect::Value, preEpoch, datesBeforeTheEpochOnly});
        l.push_back({"jet/V2019/extDateTestV2019.accdb", "Table1", "DateExt", Aspect::Value,
                     "Date/Time Extended (type 0x14) is unknown to mdbtools 1.0, which prints nothing",
                     extendedDatesMatchTheirText});
        l.push_back({"jet/V2019/extDateTestV2019.accdb", "Table1", "DateNormal", Aspect::Value, preEpoch,
                     plainDateEqualsExtendedDate});
        l.push_back({"jet/V2019/extDateTestV2019.accdb", "Table1", "DateNormalCalc", Aspect::Value,
                     "calculated column: mdbtools prints 1899-12-30 for every row", calculatedDateEqualsItsSource});
        for (const char* c : {"UnknownVar", "UnknownFix"})
            l.push_back({"jet/V2007/unsupportedFieldsTestV2007.accdb", "Test", c, Aspect::Value,
                         "column types 0x46 and 0x47 are unknown to mdbtools, which prints nothing",
                         documented(kUnsupportedFieldsTest)});
        l.push_back({"jet/V2010/testEmoticonsV2010.accdb", "data", "data", Aspect::Value,
                     "mdbtools prints each character outside the Basic Multilingual Plane as two question marks",
                     emojiMatchTheirKeys});
        l.push_back({"extra/V2016_bigint.accdb", "Table", "Numeric", Aspect::Value,
                     "Large Number (type 0x13) is unknown to mdbtools 1.0, which prints nothing",
                     documented(kBigIntTable)});
        for (const char* t : {"Table1", "Table1_desc", "Table14", "Table14_desc"})
            l.push_back(
                {"jet/V1997/testIndexCodesV1997.mdb", t, "data", Aspect::Value,
                 "mdbtools prints '?' for the bytes code page 1252 leaves unassigned, which Windows reads as the "
                 "control characters of the same number",
                 unassignedCodePageBytesReadAsControls});
        // Row-order entries carry an empty column, so they neither skip any column nor name one
        // that KnownDifferencesNameRealColumns must find.
        const std::string moved =
            "mdbtools returns a row that was moved to another page where its body now lies, not at its own row slot";
        for (const char* f : {"jet/V2000/overflowTestV2000.mdb", "jet/V2003/overflowTestV2003.mdb"})
            l.push_back({f, "Table1", "", Aspect::RowOrder, moved, overflowRowsKeepTheirPlace});
        l.push_back({"jet/V2019/extDateTestV2019.accdb", "Table1", "", Aspect::RowOrder, moved, rowsInEntryOrder});
        // A folder prefix: every V2007 file with an MSysCompactError table compares its keys as
        // sets only.
        l.push_back({"jet/V2007/", "MSysCompactError", "", Aspect::KeyOrder,
                     "mdbtools orders columns by their number rather than by the design",
                     compactErrorColumnsInDesignOrder});
        return l;
    }();
    return list;
}

// Several entries can apply to one table, e.g. three columns and one row-order entry for
// extDateTestV2019's Table1.
std::vector<const KnownDifference*> differencesFor(const std::string& path, const std::string& table) {
    std::vector<const KnownDifference*> out;
    for (const auto& d : knownDifferences())
        if (d.appliesTo(path, table)) out.push_back(&d);
    return out;
}

bool hasAspect(const std::vector<const KnownDifference*>& ds, Aspect a) {
    return std::any_of(ds.begin(), ds.end(), [a](const KnownDifference* d) { return d->aspect == a; });
}

// ---------------------------------------------------------------------------
// Files mdbtools cannot open, and what their upstream tests say they hold

struct DocumentedTable {
    // check receives our dumped rows; a fatal assertion in it ends only that table's check.
    std::string name;
    std::function<void(const Rows&)> check;
};

struct EncryptedContent {
    std::string path;
    std::vector<DocumentedTable> tables;
};

// Checks row count, each row's key order and each documented value, so extra or missing columns
// fail as well as wrong values.
std::function<void(const Rows&)> exactly(std::string expected) {
    return [expected](const Rows& rows) {
        Rows want = json::parseLines(expected);
        ASSERT_EQ(rows.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(keys(rows[i]), keys(want[i])) << "row " << i;
            for (const auto& [k, v] : want[i].members)
                EXPECT_TRUE(sameValue(rows[i].find(k), &v)) << "row " << i << " " << k << ": " << show(rows[i].find(k));
        }
    };
}

const std::vector<EncryptedContent>& encryptedContent() {
    // Each entry names a file mdbtools cannot open and every table that vellamond-cli must list
    // for it; ListsTheSameTables compares the listed names with these.
    static const std::vector<EncryptedContent> list = {
        {"crypt/db2007-enc.accdb", {{"Table1", exactly(R"({"ID":1,"Field1":"foo"})")}}},
        {"crypt/db2007-oldenc.accdb", {{"Table1", exactly(R"({"ID":1,"Field1":"foo"})")}}},
        {"crypt/db2013-enc.accdb", {{"Customers", exactly(R"(
{"ID":1,"Field1":"Test"}
{"ID":2,"Field1":"Test2"}
{"ID":3,"Field1":"a"}
{"ID":4,"Field1":null}
{"ID":5,"Field1":"c"}
{"ID":6,"Field1":"d"}
{"ID":7,"Field1":"f"}
)")}}},
        // Only its ID column is documented.
        {"crypt/db-nonstandard.accdb",
         {{"Table_One",
           [](const Rows& rows) {
               // Only the first column's name and kind are pinned, because nothing else about this
               // table is documented.
               ASSERT_FALSE(rows.empty());
               for (const Value& row : rows) {
                   ASSERT_FALSE(row.members.empty());
                   EXPECT_EQ(row.members.front().first, "ID");
                   EXPECT_EQ(row.members.front().second.kind, Value::Kind::Number);
               }
           }}}},
    };
    return list;
}

// Returns null for a file with no entry, which both tests turn into a failure.
const EncryptedContent* encryptedContentFor(const std::string& path) {
    for (const auto& c : encryptedContent())
        if (c.path == path) return &c;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The tests

std::vector<std::string> withPassword(std::vector<std::string> args, const std::string& password) {
    // With no password the option is left out entirely rather than passed empty.
    if (!password.empty()) {
        args.push_back("--password");
        args.push_back(password);
    }
    return args;
}

class FixtureAgreement : public ::testing::TestWithParam<FileFacts> {
protected:
    std::string path() const { return testsupport::fixture(GetParam().path); }

    // The executable goes first so run receives a full argument vector, and the password option
    // goes after the subcommand's own arguments.
    Output cli(const std::vector<std::string>& args, const std::string& password) const {
        std::vector<std::string> full{VELLAMOND_CLI_PATH};
        full.insert(full.end(), args.begin(), args.end());
        return run(withPassword(full, password));
    }

    Output dump(const std::string& table) const { return cli({"dump", path(), table}, GetParam().password); }

    Output mdbJson(const std::string& table) const { return testsupport::mdbJson(path(), table); }

    // The rows a program wrote as JSON lines; a failed run or unreadable
    // output fails the test.
    static void readRows(const char* program, const Output& o, Rows& rows) {
        // ASSERT and FAIL here return only from readRows, so callers must test HasFatalFailure
        // before using rows.
        ASSERT_EQ(o.status, 0) << program << " failed: " << o.err;
        try {
            rows = json::parseLines(o.out);
        } catch (const std::exception& e) {
            FAIL() << program << " wrote something that is not JSON lines: " << e.what();
        }
        // Each line must be a JSON object, because the comparisons look columns up by member name.
        for (const Value& row : rows)
            ASSERT_EQ(row.kind, Value::Kind::Object) << program << " must write one object a line";
    }
};

TEST_P(FixtureAgreement, ListsTheSameTables) {
    REQUIRE_FIXTURES();
    const FileFacts& f = GetParam();
    // Our listing is always taken; how it is judged depends on whether mdbtools can read the file.
    Output ours = cli({"tables", path()}, f.password);
    ASSERT_EQ(ours.status, 0) << "vellamond-cli tables failed: " << ours.err;
    std::vector<std::string> listed = sorted(lines(ours.out));

    if (!f.mdbtoolsReadable) {
        const EncryptedContent* content = encryptedContentFor(f.path);
        ASSERT_TRUE(content) << "mdbtools cannot read this file and no documented content says what it holds";
        std::vector<std::string> documentedNames;
        for (const auto& t : content->tables) documentedNames.push_back(t.name);
        // For files mdbtools cannot open, the documented table names are the only reference.
        EXPECT_EQ(listed, sorted(documentedNames));
    } else {
        std::vector<std::string> inManifest;
        for (const auto& t : f.tables) inManifest.push_back(t.name);
        // The manifest's table list must match exactly, so a new table in a fixture needs a
        // manifest entry.
        EXPECT_EQ(listed, sorted(inManifest));

        // mdb-tables leaves out what the catalogue flags as system tables, as
        // the providers' tables schema does for "TABLE"; a table Access left
        // behind unflagged, such as MSysCompactError, is listed by both.
        ASSERT_TRUE(mdbtoolsInstalled());
        // The -1 flag is passed so mdb-tables writes its names in a form lines() can split one per
        // line.
        Output theirs = run({"mdb-tables", "-1", path()});
        ASSERT_EQ(theirs.status, 0) << "mdb-tables failed: " << theirs.err;
        EXPECT_EQ(listed, sorted(lines(theirs.out)));
    }

    // A password-protected file must refuse both no password and a wrong one, so a reader that
    // ignored the password would fail here.
    if (!f.password.empty()) {
        EXPECT_NE(cli({"tables", path()}, "").status, 0) << "opened without its password";
        EXPECT_NE(cli({"tables", path()}, "WrongPassword").status, 0) << "opened with a wrong password";
    }
}

TEST_P(FixtureAgreement, DumpsTheSameRows) {
    REQUIRE_FIXTURES();
    const FileFacts& f = GetParam();

    if (!f.mdbtoolsReadable) {
        const EncryptedContent* content = encryptedContentFor(f.path);
        ASSERT_TRUE(content) << "mdbtools cannot read this file and no documented content says what it holds";
        for (const auto& t : content->tables) {
            SCOPED_TRACE("table " + t.name);
            Rows rows;
            readRows("vellamond-cli dump", dump(t.name), rows);
            // A failed dump of one documented table skips its check but still lets the other
            // tables run.
            if (HasFatalFailure()) continue;
            t.check(rows);
        }
        return;
    }

    ASSERT_TRUE(mdbtoolsInstalled());
    for (const TableFacts& table : f.tables) {
        SCOPED_TRACE("table " + table.name);
        // Both programs spend most of their time starting; run them side by side.
        auto theirsRun = std::async(std::launch::async, [&] { return mdbJson(table.name); });
        Output oursRun = dump(table.name);
        Rows ours, theirs;
        readRows("vellamond-cli dump", oursRun, ours);
        readRows("mdb-json", theirsRun.get(), theirs);
        // Either dump failing ends the test, since the row comparisons below need both sides.
        if (HasFatalFailure()) return;

        // The manifest's row count is optional; when present our dump must match it as well as
        // mdbtools.
        if (table.rows) {
            EXPECT_EQ(ours.size(), *table.rows) << "rows stored in the table";
        }
        // Everything below pairs rows by index, which needs both sides to have the same length.
        ASSERT_EQ(ours.size(), theirs.size()) << "rows read by mdbtools";

        auto differences = differencesFor(f.path, table.name);
        std::set<std::string> skipped;
        for (const auto* d : differences)
            if (d->aspect == Aspect::Value) skipped.insert(d->column);

        if (!table.columns.empty()) {
            for (std::size_t i = 0; i < ours.size(); ++i) {
                std::vector<std::string> k = keys(ours[i]);
                // With a known key-order difference only the set of columns must match; otherwise
                // each row's keys must follow the manifest's design order.
                if (hasAspect(differences, Aspect::KeyOrder)) {
                    EXPECT_EQ(sorted(k), sorted(table.columns)) << "row " << i;
                } else {
                    EXPECT_EQ(k, table.columns) << "row " << i << ": columns in design order";
                }
            }
        }

        auto ruleOf = [&](const std::string& column) {
            // Types are matched to columns by position; a column not in the manifest, or one
            // beyond the end of the type list, is compared with the plain rule.
            for (std::size_t i = 0; i < table.columns.size() && i < table.types.size(); ++i)
                if (table.columns[i] == column) return ruleFor(table.types[i]);
            return Rule::Plain;
        };
        auto rowsAgree = [&](const Value& a, const Value& b, std::string& why) {
            // The union of both rows' columns is compared, so a column present on one side only
            // must still agree with the absent value on the other.
            std::set<std::string> columns;
            for (const auto& [k, v] : a.members) columns.insert(k);
            for (const auto& [k, v] : b.members) columns.insert(k);
            for (const std::string& c : columns) {
                // Known-bad columns are skipped here and judged by their own check after the
                // comparison.
                if (skipped.count(c)) continue;
                std::string reason;
                if (!agree(ruleOf(c), a.find(c), b.find(c), reason)) {
                    why = "column " + c + ": " + reason + ": ours " + show(a.find(c)) + ", mdbtools " + show(b.find(c));
                    return false;
                }
            }
            return true;
        };

        // Both read rows in storage order; a row that agrees only elsewhere
        // shows an order difference, one that agrees nowhere a value difference.
        std::vector<std::size_t> mismatched;
        std::vector<std::string> reasons(ours.size());
        // First pass pairs rows by position; only when some pair disagrees is the slower search
        // for the matching row run.
        for (std::size_t i = 0; i < ours.size(); ++i)
            if (!rowsAgree(ours[i], theirs[i], reasons[i])) mismatched.push_back(i);
        if (!mismatched.empty()) {
            // Greedy matching: each mdbtools row takes the first unused row of ours that agrees.
            // With ours [A, B] and theirs [B, A], both positional pairs fail, then theirs 0 takes
            // ours 1 and theirs 1 takes ours 0, leaving unmatched at 0: an order difference only.
            std::vector<bool> taken(ours.size(), false);
            int unmatched = 0;
            for (std::size_t j = 0; j < theirs.size(); ++j) {
                bool found = false;
                std::string why;
                for (std::size_t i = 0; i < ours.size() && !found; ++i)
                    if (!taken[i] && rowsAgree(ours[i], theirs[j], why)) found = taken[i] = true;
                // Only the first five unmatched rows are reported in detail; the count below
                // covers the rest.
                if (!found && ++unmatched <= 5) {
                    // why is recomputed against the row at the same index, since the search left
                    // it describing whichever row was tried last.
                    rowsAgree(ours[j], theirs[j], why);
                    ADD_FAILURE() << "mdbtools' row " << j << " matches none of ours; against our row " << j << ": "
                                  << why;
                }
            }
            // Rows that all agree somewhere but not in place fail unless a row-order difference is
            // listed for this table.
            if (unmatched == 0 && !hasAspect(differences, Aspect::RowOrder))
                ADD_FAILURE() << "the rows agree but come in another order, first at row " << mismatched.front() << ": "
                              << reasons[mismatched.front()];
            if (unmatched > 5) ADD_FAILURE() << unmatched << " rows of mdbtools match none of ours";
        }

        // Each known difference's own check runs after the comparison, whether or not any row
        // disagreed.
        for (const auto* d : differences) {
            SCOPED_TRACE(d->column.empty() ? "known difference: " + d->reason
                                           : "known difference in " + d->column + ": " + d->reason);
            d->check(ours, theirs, d->column);
        }
    }
}

// One instance per manifest file, named from the file's path so failures show which database they
// concern.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureAgreement, ::testing::ValuesIn(allFiles()),
                         [](const auto& info) { return testsupport::testNameOf(info.param); });
// Without the fixtures folder there are no files to run on; FixtureSet says so.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FixtureAgreement);

// Compares the manifest with the database files actually on disk, in both directions.
TEST(FixtureSet, EveryDatabaseIsCovered) {
    REQUIRE_FIXTURES();
    // A manifest that failed to load yields no files at all, so its error is shown first.
    ASSERT_TRUE(manifestProblem.empty()) << manifestProblem;
    std::set<std::string> covered;
    for (const auto& f : allFiles()) covered.insert(f.path);
    fs::path dir = testsupport::fixturesDir();
    std::size_t databases = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        // Only regular files ending in .mdb or .accdb count, with the extension matched exactly as
        // written.
        if (!entry.is_regular_file() || (ext != ".mdb" && ext != ".accdb")) continue;
        ++databases;
        // Forward slashes are used so the relative path has the same form as the manifest paths,
        // e.g. "jet/V2007/oldDatesV2007.accdb".
        std::string relative = fs::relative(entry.path(), dir).generic_string();
        EXPECT_TRUE(covered.count(relative)) << relative << " is in the fixtures folder but not checked";
    }
    // Equal counts also catch a manifest entry whose file is missing from the folder.
    EXPECT_EQ(databases, covered.size());
}

// Keeps knownDifferences in step with the fixtures: each entry must match some table, and its
// column, when one is named, must be among that table's manifest columns.
TEST(FixtureSet, KnownDifferencesNameRealColumns) {
    REQUIRE_FIXTURES();
    for (const auto& d : knownDifferences()) {
        bool found = false;
        for (const auto& f : allFiles()) {
            for (const auto& t : f.tables) {
                if (!d.appliesTo(f.path, t.name)) continue;
                // found stays true once any matching table qualifies; an entry without a column
                // qualifies through any table it applies to.
                found = found || d.column.empty() ||
                        std::find(t.columns.begin(), t.columns.end(), d.column) != t.columns.end();
                // An entry on a file mdbtools cannot open would never be used, since such files
                // take the documented-content path.
                EXPECT_TRUE(f.mdbtoolsReadable) << f.path << " is not compared with mdbtools at all";
            }
        }
        EXPECT_TRUE(found) << d.file << " " << d.table << " " << d.column << " names nothing in the fixtures";
    }
}

}  // namespace
