// vellamond-cli create and copy-table: every table of every sample database
// that the target format can hold comes across value for value, into new
// files of both formats, and what cannot be copied is refused before
// anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/append_support.h"
#include "support/fixture_manifest.h"
#include "support/fixtures.h"
#include "support/mdbtools.h"
#include "support/programs.h"

namespace {

using testsupport::cli;
using testsupport::cliWithPassword;
using testsupport::FileFacts;
using testsupport::Output;
using testsupport::TableFacts;

// What the manifest says about a table, independently of our reading of it:
// complex, calculated and unknown columns have no place in a table we
// create, Large Number (0x13) and Date/Time Extended (0x14) none in an .mdb.
bool targetCannotHold(const TableFacts& table, const std::string& extension) {
    const bool accdb = extension == ".accdb";
    return table.calculated || std::any_of(table.types.begin(), table.types.end(), [&](const std::string& type) {
               const bool aceOnly = type == "Unknown_0013" || type == "Unknown_0014";
               return type.rfind("Unknown_", 0) == 0 && !(aceOnly && accdb);
           });
}

// mdbtools prints '?' for the bytes code page 1252 leaves unassigned in
// these Access 97 tables, where Windows, we and the copy read the control
// characters of the same number.
bool mdbtoolsMisreadsSource(const std::string& path, const std::string& table) {
    return path == "jet/V1997/testIndexCodesV1997.mdb" &&
           (table == "Table1" || table == "Table1_desc" || table == "Table14" || table == "Table14_desc");
}

// mdb-json's lines, in their order of text: mdbtools returns a row moved to
// another page where its body lies, so the source's order may differ.
std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

void expectSameMdbJson(const std::string& source, const std::string& copy, const std::string& table) {
    const Output theirs = testsupport::mdbJson(source, table);
    const Output copied = testsupport::mdbJson(copy, table);
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(sortedLines(copied.out), sortedLines(theirs.out));
}

// The source's schema as the copy must show it: foreign-key indexes stay
// behind with their relationships.
std::string schemaWithoutForeignKeys(const std::string& schema) {
    std::string kept;
    std::istringstream in(schema);
    for (std::string line; std::getline(in, line);)
        if (line.find("foreign-key(") == std::string::npos) kept += line + "\n";
    return kept;
}

// The column rules the schema does not show, as mdb-prop reads them: the
// default values, and the columns that refuse "" (others take it).
std::map<std::string, std::string> columnRules(const std::string& file, const std::string& table) {
    const Output o = testsupport::run({"mdb-prop", file, table});
    EXPECT_EQ(o.status, 0) << o.err;
    std::map<std::string, std::string> rules;
    std::istringstream in(o.out);
    std::string column;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("name: ", 0) == 0) column = line.substr(6);
        if (line.rfind("\tDefaultValue: ", 0) == 0) rules[column + " DefaultValue"] = line.substr(15);
        if (line == "\tAllowZeroLength: no") rules[column + " AllowZeroLength"] = "no";
    }
    return rules;
}

// Access keeps its own records in MSys tables; no one copies them.
bool accessOwnTable(const TableFacts& table) { return table.name.rfind("MSys", 0) == 0; }

class CopyTable : public ::testing::TestWithParam<FileFacts> {};

TEST_P(CopyTable, EveryTableTheTargetCanHoldComesAcrossValueForValue) {
    const FileFacts& facts = GetParam();
    const std::string source = testsupport::fixture(facts.path);
    if (facts.mdbtoolsReadable) {
        ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    }
    for (const char* extension : {".mdb", ".accdb"}) {
        SCOPED_TRACE(std::string("into a new ") + extension);
        testsupport::TempDir dir;
        const std::string target = (dir.path() / (std::string("copy") + extension)).string();
        Output created = cli({"create", target});
        ASSERT_EQ(created.status, 0) << created.err;
        for (const TableFacts& table : facts.tables) {
            if (accessOwnTable(table)) continue;
            SCOPED_TRACE(table.name);
            Output copied =
                cliWithPassword({"copy-table", source, table.name, target}, "--src-password", facts.password);
            if (targetCannotHold(table, extension)) {
                EXPECT_EQ(copied.status, 2);
                // "cannot be copied" from the design of the copy, "cannot be created" from the engine
                EXPECT_NE(copied.err.find("cannot be c"), std::string::npos) << copied.err;
                continue;
            }
            ASSERT_EQ(copied.status, 0) << copied.out << copied.err;
            Output original = cliWithPassword({"dump", source, table.name}, "--password", facts.password);
            Output copy = cli({"dump", target, table.name});
            ASSERT_EQ(original.status, 0) << original.err;
            EXPECT_EQ(copy.out, original.out);
            Output sourceSchema = cliWithPassword({"schema", source, table.name}, "--password", facts.password);
            EXPECT_EQ(cli({"schema", target, table.name}).out, schemaWithoutForeignKeys(sourceSchema.out));
            if (facts.mdbtoolsReadable && !mdbtoolsMisreadsSource(facts.path, table.name))
                expectSameMdbJson(source, target, table.name);
            if (facts.mdbtoolsReadable) {
                EXPECT_EQ(columnRules(target, table.name), columnRules(source, table.name));
            }
        }
        Output check = cli({"check", target});
        EXPECT_EQ(check.status, 0) << check.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CopyTable, ::testing::ValuesIn(testsupport::fixtureFilesIfAny()),
                         [](const auto& info) { return testsupport::testNameOf(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CopyTable);

TEST(CopyTableRefusals, NothingIsWrittenWhenTheTableOrFileExistsOrATypeHasNoPlace) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    const std::string target = (dir.path() / "target.mdb").string();
    ASSERT_EQ(cli({"create", target}).status, 0);
    const std::string created = testsupport::fileDigest(target);
    EXPECT_EQ(cli({"create", target}).status, 2);
    EXPECT_EQ(cli({"create", (dir.path() / "target.txt").string()}).status, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "target.txt"));
    EXPECT_EQ(testsupport::fileDigest(target), created);

    // Each names the column that has no place in an Access 2000-2003 file.
    struct Refusal {
        std::string file, table, column;
    };
    for (const Refusal& r : std::vector<Refusal>{
             {"jet/V2019/extDateTestV2019.accdb", "Table1", "DateNormalCalc"},
             {"jet/V2010/calcFieldTestV2010.accdb", "Table1", "LastFirst"},
             {"jet/V2010/complexDataTestV2010.accdb", "Table1", "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880"},
             {"extra/V2016_bigint.accdb", "Table", "Numeric"}}) {
        Output o = cli({"copy-table", testsupport::fixture(r.file), r.table, target});
        EXPECT_EQ(o.status, 2) << r.file;
        EXPECT_NE(o.err.find("\"" + r.column + "\""), std::string::npos) << o.err;
    }
    EXPECT_EQ(testsupport::fileDigest(target), created);

    // Its relationships stay behind and say so; its name is then taken.
    const std::string source = testsupport::fixture("jet/V2003/indexTestV2003.mdb");
    Output first = cli({"copy-table", source, "table1", target, "Copy"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("foreign-key index Table2Table1 is not copied"), std::string::npos) << first.out;
    const std::string copied = testsupport::fileDigest(target);
    Output again = cli({"copy-table", source, "table1", target, "copy"});
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(again.out.empty()) << again.out;
    EXPECT_EQ(testsupport::fileDigest(target), copied);
}

}  // namespace
