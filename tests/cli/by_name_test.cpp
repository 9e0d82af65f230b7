// Appends by name: fields meet their namesakes whatever the order, a target
// field left out gets its default, and a job that cannot fill a required
// field or compute a default is refused before anything is written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "db/connection.h"
#include "db/new_objects.h"
#include "support/append_support.h"
#include "support/fixtures.h"
#include "support/mdbtools.h"
#include "support/programs.h"

namespace {

using testsupport::cli;
using testsupport::Output;

// Runs the dump command and parses each stdout line as its own JSON object, so the vector holds
// one object per row in the order dump prints them. A line that is not JSON makes parse throw.
std::vector<nlohmann::json> dumped(const std::string& file, const std::string& table) {
    std::vector<nlohmann::json> rows;
    std::istringstream in(cli({"dump", file, table}).out);
    for (std::string line; std::getline(in, line);) rows.push_back(nlohmann::json::parse(line));
    return rows;
}

// Every column gets a length of 60 whatever its type. Only the tests that check a default pass
// one, and it is stored as the expression text, for example "=3+4".
jet::ColumnDesign column(std::string name, jet::DataType type, std::string defaultValue = {}) {
    jet::ColumnDesign c;
    c.name = std::move(name);
    c.type = type;
    c.length = 60;
    c.defaultValue = std::move(defaultValue);
    return c;
}

class ByName : public ::testing::Test {
protected:
    // Each test works on its own copy of the sample database, which serves as both the source and
    // the target of the append.
    void SetUp() override { file_ = dir_.copy(VELLAMOND_SAMPLE_DATABASE, "target.mdb"); }
    void addTable(const std::string& name, std::vector<jet::ColumnDesign> columns) {
        db::Connection connection;
        connection.openFile(file_, "", true);
        // The design lists no indexes, so only column rules such as required and default apply to
        // the appended rows.
        db::createTable(connection, {name, std::move(columns), {}, {}});
    }
    Output appendCustomersTo(const std::string& table) {
        // Appends the Customers table of the same file into `table`, matching fields by name
        // rather than by position.
        return cli({"append", file_, "Customers", file_, table, "--by-name"});
    }
    // The job is refused up front with `why`, and the file is as it was.
    void expectRefused(const std::string& table, const std::string& why) {
        // The digest is taken before the run, so an equal digest afterwards shows the refused job
        // changed no byte of the file.
        const std::string digest = testsupport::fileDigest(file_);
        const Output o = appendCustomersTo(table);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(why), std::string::npos) << o.err;
        EXPECT_EQ(testsupport::fileDigest(file_), digest);
    }

    testsupport::TempDir dir_;
    std::string file_;
};

}  // namespace

TEST_F(ByName, FieldsMeetTheirNamesakesAndTheRestGetTheirDefaults) {
    using jet::DataType;
    // The names differ from Customers' only in case ("notes"/"Notes", "CITY"/"City",
    // "companyname"/"CompanyName"), so matching must ignore case. The defaults cover a quoted
    // text, an expression, a Yes/No word and a function call, and Spare has no default at all.
    addTable("Reordered",
             {column("notes", DataType::Memo), column("CITY", DataType::Text), column("Active", DataType::Boolean),
              column("companyname", DataType::Text), column("Label", DataType::Text, "\"none\""),
              column("Shelf", DataType::Long, "=3+4"), column("Checked", DataType::Boolean, "Yes"),
              column("Added", DataType::DateTime, "Date()"), column("Spare", DataType::Text)});
    const Output o = appendCustomersTo("Reordered");
    ASSERT_EQ(o.status, 0) << o.err;
    // Source fields with no namesake in the target are reported as not copied, listed in source
    // order.
    EXPECT_NE(o.err.find("not copied: ID, ContactName, Country, Phone, CreditLimit, CustomerSince"), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("given their defaults: Label, Shelf, Checked, Added, Spare"), std::string::npos) << o.err;

    // Rows are compared by position, so the append must keep the source's row order.
    const auto source = dumped(file_, "Customers"), target = dumped(file_, "Reordered");
    ASSERT_EQ(target.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        EXPECT_EQ(target[i]["notes"], source[i]["Notes"]);
        EXPECT_EQ(target[i]["CITY"], source[i]["City"]);
        EXPECT_EQ(target[i]["Active"], source[i]["Active"]);
        EXPECT_EQ(target[i]["companyname"], source[i]["CompanyName"]);
        EXPECT_EQ(target[i]["Label"], "none");
        // The default "=3+4" is evaluated, giving 7, and "Yes" gives true. Date() is only checked
        // to be non-null, since its value depends on the clock.
        EXPECT_EQ(target[i]["Shelf"], 7);
        EXPECT_EQ(target[i]["Checked"], true);
        EXPECT_FALSE(target[i]["Added"].is_null());
        EXPECT_TRUE(target[i]["Spare"].is_null());
    }
    EXPECT_EQ(cli({"check", file_}).status, 0);
    // This asserts that mdbtools is installed rather than skipping the test, so the external
    // reader always gets to see the new rows.
    ASSERT_TRUE(testsupport::mdbtoolsInstalled());
    EXPECT_EQ(testsupport::mdbJson(file_, "Reordered").status, 0);
}

TEST_F(ByName, AJobThatCannotFillTheTargetIsRefusedUpFront) {
    jet::ColumnDesign must = column("Must", jet::DataType::Text);
    must.required = true;
    addTable("NoNamesake", {column("Elsewhere", jet::DataType::Text)});
    addTable("RequiredLeftOut", {column("City", jet::DataType::Text), must});
    addTable("UnknownDefault", {column("City", jet::DataType::Text), column("Code", jet::DataType::Text, "NoSuch()")});
    // Three separate ways to fail: no field names in common at all, a required target field with
    // no namesake, and a default that calls the unknown function NoSuch.
    expectRefused("NoNamesake", "no field of the source has the name of a field of the target");
    expectRefused("RequiredLeftOut", "the required field \"Must\" has no field of that name in the source");
    expectRefused("UnknownDefault", "the default of the field \"Code\" (NoSuch()) uses NoSuch");
}
