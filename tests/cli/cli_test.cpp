// The command-line companion as scripts use it: what it prints, on which
// stream, and its exit status.
#include <gtest/gtest.h>

#include <fstream>

#include "jet/schema/table_def.h"
#include "support/file_edits.h"
#include "support/fixtures.h"
#include "support/programs.h"

using testsupport::cli;
using testsupport::Output;

namespace {

// Counts '\n' characters, so a message without a final newline counts as zero lines, and "one
// line" means exactly one newline.
std::size_t lines(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST(Cli, SchemaListsColumnsInDesignOrderAndEveryIndex) {
    REQUIRE_FIXTURES();
    // Each schema line has four tab-separated fields: kind, name, type and flags, with "-" for no
    // flags. Columns come first in design order, then the indexes.
    Output s = cli({"schema", testsupport::fixture("jet/V2003/indexTestV2003.mdb"), "table1"});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out,
              "column\tid\tLong\t-\n"
              "column\totherfk1\tLong\t-\n"
              "column\totherfk2\tLong\t-\n"
              "column\tdata\tText(50)\t-\n"
              "column\totherfk3\tLong\t-\n"
              "index\tid\tid ASC\t-\n"
              "index\tPrimaryKey\tid ASC\tprimary,unique,required\n"
              "index\tTable2Table1\totherfk1 ASC\tforeign-key(Table2)\n"
              "index\tTable3Table1\totherfk2 ASC\tforeign-key(Table3)\n");

    Output flags = cli({"schema", testsupport::fixture("jet/V2010/testV2010.accdb"), "Table4"});
    ASSERT_EQ(flags.status, 0) << flags.err;
    // A GUID column whose auto-number bit is set is reported with the auto-number-guid flag.
    EXPECT_NE(flags.out.find("column\tdata\tGUID\tauto-number-guid\n"), std::string::npos) << flags.out;

    Output calc = cli({"schema", testsupport::fixture("jet/V2010/calcFieldTestV2010.accdb"), "Table1"});
    EXPECT_NE(calc.out.find("column\tID\tLong\tauto-number\n"), std::string::npos) << calc.out;
    EXPECT_NE(calc.out.find("column\tLastFirst\tText(243)\tcalculated\n"), std::string::npos) << calc.out;

    Output complex = cli({"schema", testsupport::fixture("jet/V2010/complexDataTestV2010.accdb"), "Table1"});
    EXPECT_NE(complex.out.find("column\tattach-data\tComplex\tcomplex\n"), std::string::npos) << complex.out;

    // Access 97 sets the GUID auto-number bit on ordinary columns as well.
    testsupport::TempDir dir;
    // The Access 97 copy gets the kAutoGuid bit ORed into the flags byte of every column A to I.
    // The schema must then show no "auto-number" anywhere, so in this format the bit is ignored.
    std::string jet3 = dir.copy(testsupport::fixture("jet/V1997/testV1997.mdb"));
    for (const char* column : {"A", "B", "C", "D", "E", "F", "G", "H", "I"})
        testsupport::editColumnDefinition(jet3, "Table1", column, [](const jet::Format& f, jet::MutableByteSpan b) {
            b[f.tdef.column.flags] |= jet::column_flags::kAutoGuid;
        });
    Output ordinary = cli({"schema", jet3, "Table1"});
    ASSERT_EQ(ordinary.status, 0) << ordinary.err;
    EXPECT_EQ(ordinary.out.find("auto-number"), std::string::npos) << ordinary.out;
}

// A failure before anything was done is one line on stderr and status 2.
TEST(Cli, FailuresToOpenAreOneLineOnStandardErrorWithStatusTwo) {
    REQUIRE_FIXTURES();
    std::string protectedFile = testsupport::fixture("extra/V2003_with-password.mdb");
    // Three password failures: no password given, a wrong password, and an encrypted .accdb. Each
    // must print nothing on stdout and one stderr line that mentions the password.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"tables", protectedFile},
             {"dump", protectedFile, "Table1", "--password", "nope"},
             {"schema", testsupport::fixture("crypt/db2013-enc.accdb"), "Customers"}}) {
        Output o = cli(args);
        EXPECT_EQ(o.status, 2) << args[0];
        EXPECT_TRUE(o.out.empty());
        EXPECT_EQ(lines(o.err), 1u) << o.err;
        EXPECT_NE(o.err.find("password"), std::string::npos) << o.err;
    }
    Output missingTable = cli({"dump", testsupport::fixture("jet/V2003/testV2003.mdb"), "NoSuchTable"});
    EXPECT_EQ(missingTable.status, 2);
    EXPECT_NE(missingTable.err.find("NoSuchTable"), std::string::npos);
    Output missingFile = cli({"tables", "/no/such/file.mdb"});
    EXPECT_EQ(missingFile.status, 2);
    EXPECT_NE(missingFile.err.find("does not exist"), std::string::npos);
    EXPECT_EQ(cli({"frobnicate"}).status, 2);
    // rfind with position 0 checks a prefix: the usage text must begin stdout, and help exits with
    // status 0, not 2.
    for (const char* help : {"--help", "-h"}) {
        Output usage = cli({help});
        EXPECT_EQ(usage.status, 0);
        EXPECT_EQ(usage.out.rfind("usage: vellamond-cli", 0), 0u) << usage.out;
    }
    // dump with no table name is a usage error.
    EXPECT_EQ(cli({"dump", "x.mdb"}).status, 2);
    Output version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vellamond-cli ", 0), 0u) << version.out;

    // The right password succeeds on the same file, so the earlier failures were about the
    // password and not about the file.
    Output good = cli({"dump", protectedFile, "Table1", "--password", "password"});
    EXPECT_EQ(good.status, 0) << good.err;
}

TEST(Cli, AppendReportsEveryRefusedRowAndASummary) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string file = dir.copy(testsupport::fixture("jet/V2010/indexTestV2010.accdb"));
    // Table3's ids 10-13 are new to Table2; appending Table2 to itself repeats every key.
    // A writer's memory is set in whole megabytes, for the commands that write.
    for (const char* wrong : {"0", "2.5", "lots"})
        EXPECT_EQ(cli({"append", file, "Table3", file, "Table2", "--memory", wrong}).status, 2) << wrong;
    EXPECT_EQ(cli({"dump", file, "Table2", "--memory", "8"}).status, 2);
    Output ok = cli({"append", file, "Table3", file, "Table2", "--memory", "1"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // Status 0 with an empty stderr and a summary on stdout when every row goes in.
    EXPECT_EQ(ok.out, "appended 4 of 4 rows\n");
    EXPECT_TRUE(ok.err.empty()) << ok.err;

    Output dup = cli({"append", file, "Table2", file, "Table2"});
    // Status 1 means the job ran but refused rows. Stderr holds the seven "row N: refused:" lines,
    // numbered from 1, plus one further line, giving 8.
    EXPECT_EQ(dup.status, 1);
    EXPECT_EQ(dup.out, "appended 0 of 7 rows; 7 refused\n");
    EXPECT_EQ(lines(dup.err), 8u) << dup.err;
    EXPECT_EQ(dup.err.rfind("row 1: refused: ", 0), 0u) << dup.err;
    EXPECT_NE(dup.err.find("row 7: refused: "), std::string::npos);

    Output mismatch = cli({"append", file, "Table1", file, "Table2"});
    // Without --by-name the fields are matched by position, so unequal field counts are refused up
    // front with status 2.
    EXPECT_EQ(mismatch.status, 2);
    EXPECT_NE(mismatch.err.find("same number of fields"), std::string::npos) << mismatch.err;

    // After a batch of refused rows, the file must still pass check.
    Output check = cli({"check", file});
    EXPECT_EQ(check.status, 0) << check.out;
}

TEST(Cli, NewIdsLetTheTargetNumberTheRowsItTakes) {
    REQUIRE_FIXTURES();
    testsupport::TempDir dir;
    std::string file = dir.copy(testsupport::fixture("jet/V1997/testIndexCodesV1997.mdb"));
    // Table11's key is its auto-number: copied as they are, every id repeats.
    Output same = cli({"append", file, "Table11", file, "Table11"});
    EXPECT_EQ(same.out, "appended 0 of 52 rows; 52 refused\n");
    // With --new-ids the target numbers the rows itself, so all 52 go in where copying the ids
    // refused all 52.
    Output fresh = cli({"append", file, "Table11", file, "Table11", "--new-ids"});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.out, "appended 52 of 52 rows\n");
    EXPECT_EQ(cli({"check", file}).status, 0);
    // --new-ids is refused with status 2 on a command that does not append.
    EXPECT_EQ(cli({"tables", file, "--new-ids"}).status, 2);
}
