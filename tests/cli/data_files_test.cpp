// vellamond-cli export and import: every fixture table whose types CSV
// carries comes back value for value through a CSV file; quoting, the
// types --create chooses, a rejects file mended and imported again, and
// data that cannot be read refused before anything is written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/copied_design.h"
#include "db/new_objects.h"
#include "support/append_support.h"
#include "support/fixture_manifest.h"
#include "support/fixtures.h"
#include "support/programs.h"

namespace {

using testsupport::cli;
using testsupport::cliWithPassword;
using testsupport::FileFacts;
using testsupport::Output;
using testsupport::TableFacts;

// Writes in binary mode so "\r\n" reaches the file untranslated. It returns the path as a string
// so the call can go straight into an argument list.
std::string write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Reads the whole file in binary mode, so CR bytes survive for byte-exact comparison with the
// expected CSV.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary and OLE values go out as hex, which a binary field does not take
// back as text; complex, calculated and unknown columns have no CSV form.
bool csvCarries(const TableFacts& table) {
    // rfind with position 0 is a prefix test: a table is skipped if it is calculated or if any
    // column type starts with Unknown_, Binary or OLE.
    return !table.calculated && std::none_of(table.types.begin(), table.types.end(), [](const std::string& type) {
        return type.rfind("Unknown_", 0) == 0 || type.rfind("Binary", 0) == 0 || type.rfind("OLE", 0) == 0;
    });
}

// An empty table of the source table's design in `target`.
void createEmptyCopy(const std::string& source, const std::string& password, const std::string& table,
                     const std::string& target) {
    db::Connection from, to;
    from.openFile(source, password, false);
    to.openFile(target, "", true);
    // The design is read from the source and converted to the target's format via formatOf,
    // keeping the table's name. The target table starts empty, so the import is the only thing
    // that fills it.
    db::createTable(to, db::copiedTableDesign(from, table, table, db::formatOf(to)).design);
}

class CsvRoundTrip : public ::testing::TestWithParam<FileFacts> {};

TEST_P(CsvRoundTrip, ExportThenImportIntoAnEmptyCopyDumpsTheSame) {
    const FileFacts& facts = GetParam();
    const std::string source = testsupport::fixture(facts.path);
    testsupport::TempDir dir;
    // The target's format follows the fixture's extension, so every type the source holds has a
    // place in the copy.
    const std::string target = (dir.path() / (facts.path.ends_with(".accdb") ? "copy.accdb" : "copy.mdb")).string();
    ASSERT_EQ(cli({"create", target}).status, 0);
    for (const TableFacts& table : facts.tables) {
        if (table.name.rfind("MSys", 0) == 0 || !csvCarries(table)) continue;
        SCOPED_TRACE(table.name);
        // One CSV path serves every table in turn, since each table is exported and then imported
        // before the next.
        const std::string csv = (dir.path() / "rows.csv").string();
        const Output exported =
            cliWithPassword({"export", source, table.name, "--output", csv}, "--password", facts.password);
        ASSERT_EQ(exported.status, 0) << exported.err;
        createEmptyCopy(source, facts.password, table.name, target);
        const Output imported = cli({"import", target, table.name, csv});
        ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
        // The source is read with its password, while the copy, made by create, has none.
        EXPECT_EQ(cli({"dump", target, table.name}).out,
                  cliWithPassword({"dump", source, table.name}, "--password", facts.password).out);
    }
    const Output check = cli({"check", target});
    EXPECT_EQ(check.status, 0) << check.out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CsvRoundTrip, ::testing::ValuesIn(testsupport::fixtureFilesIfAny()),
                         [](const auto& info) { return testsupport::testNameOf(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CsvRoundTrip);

// Length 50, and allowZeroLength is set so that an empty Label can be stored, which the quoting
// test relies on.
jet::ColumnDesign column(std::string name, jet::DataType type) {
    jet::ColumnDesign c;
    c.name = std::move(name);
    c.type = type;
    c.length = 50;
    c.allowZeroLength = true;
    return c;
}

// A new database with tables of (ID Long, Body Memo, Label Text) whose ID
// is the primary key.
class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = (dir_.path() / "data.accdb").string();
        ASSERT_EQ(cli({"create", file_}).status, 0);
    }
    // ID carries a single-key primary index, so a repeated ID is refused as a row. The rejects and
    // atomic tests depend on this.
    void addTable(const std::string& name) {
        jet::IndexDesign key;
        key.name = "PrimaryKey";
        key.keys = {{"ID", true}};
        key.primary = true;
        db::Connection connection;
        connection.openFile(file_, "", true);
        db::createTable(connection, {name,
                                     {column("ID", jet::DataType::Long), column("Body", jet::DataType::Memo),
                                      column("Label", jet::DataType::Text)},
                                     {key},
                                     {}});
    }
    // Test data files live in the test's temporary directory; data returns the path for use as a
    // command argument.
    std::string data(const std::string& name, const std::string& text) const { return write(dir_.path() / name, text); }
    std::string dump(const std::string& table) { return cli({"dump", file_, table}).out; }
    // The import is refused up front, naming `why`, and the file is as it was.
    void expectRefused(std::vector<std::string> args, const std::string& why) {
        const std::string digest = testsupport::fileDigest(file_);
        const Output o = cli(std::move(args));
        EXPECT_EQ(o.status, 2) << o.out << o.err;
        EXPECT_NE(o.err.find(why), std::string::npos) << o.err;
        EXPECT_EQ(testsupport::fileDigest(file_), digest);
    }

    testsupport::TempDir dir_;
    std::string file_;
};

TEST_F(DataFiles, ExportQuotesCommasQuotesAndLineEndsAndTellsEmptyTextFromNull) {
    addTable("Notes");
    addTable("Again");
    const std::string lines = data("notes.jsonl",
                                   "{\"ID\":1,\"Body\":\"a, b\",\"Label\":\"say \\\"hi\\\"\"}\n"
                                   "{\"Label\":\"\",\"ID\":2,\"Body\":\"one\\r\\ntwo\"}\n"
                                   "{\"ID\":3,\"Body\":null,\"Label\":\" spaced \"}\n");
    ASSERT_EQ(cli({"import", file_, "Notes", lines}).status, 0);
    const std::string csv = (dir_.path() / "notes.csv").string();
    ASSERT_EQ(cli({"export", file_, "Notes", "--output", csv}).status, 0);
    // Lines end in CRLF. A value holding a comma, a quote or a line break is quoted, with inner
    // quotes doubled. An empty Label is written as "" while a null Body is written as nothing, and
    // the spaces of " spaced " are kept without quotes.
    EXPECT_EQ(read(csv),
              "ID,Body,Label\r\n"
              "1,\"a, b\",\"say \"\"hi\"\"\"\r\n"
              "2,\"one\r\ntwo\",\"\"\r\n"
              "3,, spaced \r\n");
    const Output imported = cli({"import", file_, "Again", csv});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Importing the CSV back gives the same dump, so the file keeps empty text apart from null.
    EXPECT_EQ(dump("Again"), dump("Notes"));
    EXPECT_EQ(cli({"export", file_, "Notes", "--format", "jsonl"}).out, dump("Notes"));
}

TEST_F(DataFiles, AOneColumnFileKeepsTheNullRowsItsBlankLinesHold) {
    // A header, then four rows: "first", a blank line, "third", a blank line. With only one
    // column, each blank line is a null row, and the export must reproduce the text byte for byte.
    const std::string text = "Note\r\nfirst\r\n\r\nthird\r\n\r\n";
    ASSERT_EQ(cli({"import", file_, "Notes", data("notes.csv", text), "--create"}).status, 0);
    EXPECT_EQ(cli({"export", file_, "Notes"}).out, text);
}

TEST_F(DataFiles, CreateChoosesEachColumnsTypeFromItsValues) {
    const std::string longText(300, 'x');
    const std::string csv = data("kinds.csv",
                                 "Flag,Count,Price,Ratio,Day,Short,Long,Nothing\n"
                                 "true,1,12.50,1.5,2024-03-01,ab," +
                                     longText +
                                     ",\n"
                                     "FALSE,-7,3.00,2,2024-03-02T10:00:00,abcd,x,\n");
    const Output created = cli({"import", file_, "Kinds", csv, "--create"});
    ASSERT_EQ(created.status, 0) << created.err;
    // Worked choice: true/FALSE give Yes/No, 1/-7 give Long, 12.50/3.00 (two decimals) give
    // Currency, and 1.5/2 give Double. Date and date-time values give Date/Time. The longest Short
    // value, "abcd", sets Text(4), the 300-character value forces Memo, and an all-empty column
    // becomes Text(255) holding nulls.
    EXPECT_EQ(cli({"schema", file_, "Kinds"}).out,
              "column\tFlag\tYes/No\t-\n"
              "column\tCount\tLong\t-\n"
              "column\tPrice\tCurrency\t-\n"
              "column\tRatio\tDouble\t-\n"
              "column\tDay\tDate/Time\t-\n"
              "column\tShort\tText(4)\t-\n"
              "column\tLong\tMemo\t-\n"
              "column\tNothing\tText(255)\t-\n");
    EXPECT_EQ(cli({"dump", file_, "Kinds"}).out,
              "{\"Flag\":true,\"Count\":1,\"Price\":\"12.5000\",\"Ratio\":1.5,\"Day\":\"2024-03-01T00:00:00\","
              "\"Short\":\"ab\",\"Long\":\"" +
                  longText +
                  "\",\"Nothing\":null}\n"
                  "{\"Flag\":false,\"Count\":-7,\"Price\":\"3.0000\",\"Ratio\":2,\"Day\":\"2024-03-02T10:00:00\","
                  "\"Short\":\"abcd\",\"Long\":\"x\",\"Nothing\":null}\n");
    // A second --create for an existing table is refused with the table's name, and the file is
    // left unchanged.
    expectRefused({"import", file_, "Kinds", csv, "--create"}, "Kinds");
}

TEST_F(DataFiles, AMendedRejectsFileImportsAsJsonLines) {
    addTable("People");
    // The third data line repeats ID 1 and is refused, so 2 of 3 rows go in with status 1. The
    // rejects file then holds one JSON object, whose "row" of 2 counts data rows from 1.
    const std::string csv = data("people.csv", "ID,Body,Label\n1,first,a\n1,clash,b\n2,second,c\n");
    const std::string rejects = (dir_.path() / "rejects.txt").string();
    const Output first = cli({"import", file_, "People", csv, "--rejects", rejects});
    EXPECT_EQ(first.status, 1) << first.err;
    EXPECT_NE(first.out.find("appended 2 of 3 rows"), std::string::npos) << first.out;
    nlohmann::json line = nlohmann::json::parse(read(rejects));
    EXPECT_EQ(line["row"], 2);
    // The ID is mended as the string "3", and the jsonl import still stores it as the number 3.
    line["values"]["ID"] = "3";
    write(rejects, line.dump() + "\n");
    const Output mended = cli({"import", file_, "People", rejects, "--format", "jsonl"});
    ASSERT_EQ(mended.status, 0) << mended.err;
    EXPECT_NE(dump("People").find("{\"ID\":3,\"Body\":\"clash\",\"Label\":\"b\"}"), std::string::npos);
}

TEST_F(DataFiles, DataThatCannotBeReadIsRefusedNamingItsLineBeforeAnyRowGoesIn) {
    addTable("T");
    expectRefused({"import", file_, "T", data("quote.csv", "ID,Body,Label\n1,a,b\n2,a\"b,c\n")}, "line 3");
    expectRefused({"import", file_, "T", data("open.csv", "ID,Body,Label\n1,a,b\n2,\"open,c\n3,d,e\n")}, "line 3");
    expectRefused({"import", file_, "T", data("short.csv", "ID,Body,Label\n1,a,b\n\n2,a\n")},
                  "line 4: 2 fields where the header names 3");
    // JSON Lines input is refused for a cut-off object, an array instead of an object, and an
    // object as a field value, each naming its line.
    expectRefused({"import", file_, "T", data("cut.jsonl", "{\"ID\":1}\n{\"ID\":2,\n")}, "line 2: not JSON");
    expectRefused({"import", file_, "T", data("list.jsonl", "{\"ID\":1}\n[1,2]\n")}, "line 2: not a JSON object");
    expectRefused({"import", file_, "T", data("nested.jsonl", "{\"ID\":{\"a\":1}}\n")}, "line 1: the value of \"ID\"");
    // A refused row keeps every row out of an atomic import.
    expectRefused({"import", file_, "T", data("clash.csv", "ID,Body,Label\n1,a,b\n1,c,d\n"), "--atomic"},
                  "nothing was stored");
    EXPECT_EQ(dump("T"), "");
}

}  // namespace
