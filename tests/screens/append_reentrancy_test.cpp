// What the user can do while "Start Appending" runs: the row loop processes
// events once per row, and no control is disabled.
#include <gtest/gtest.h>

#include <filesystem>

#include "append_test_support.h"

namespace {

using testsupport::column;
using testsupport::RowWatch;
using testsupport::soundFile;
using testsupport::tableRows;
using Strings = std::vector<std::string>;

constexpr char kIndexMdb[] = "jet/V2003/indexTestV2003.mdb";
constexpr char kIndexAccdb[] = "jet/V2007/indexTestV2007.accdb";
constexpr char kDone[] = "Done.";

const Strings kAppended = {"0", "1", "2", "10", "11", "12", "13"};

class AppendWhileRunning : public testsupport::AppendScreens {
protected:
    // Table3 of an .accdb (4 rows) to be appended to Table2 of an .mdb.
    void prepare() {
        one = copy(kIndexMdb, "one.mdb");
        two = copy(kIndexAccdb, "two.accdb");
        name(one, "", two, "");
        pick("Table2", "Table3");
    }
    std::string one;
    std::string two;
};

TEST_F(AppendWhileRunning, SwitchingDatabasesHidesTheScreenAndTheRunGoesOn) {
    REQUIRE_FIXTURES();
    prepare();
    RowWatch rows(form2());
    rows.at(50, [&] { QTest::mouseClick(form2().PushButton5, Qt::LeftButton); });

    startAppending();
    EXPECT_FALSE(form2().isVisible());
    EXPECT_TRUE(form1.isVisible());
    EXPECT_EQ(rows.bars, (std::vector<double>{25, 50, 75, 100}));
    EXPECT_EQ(rows.pointers, std::vector<int>(4, app::kHourglass));
    EXPECT_EQ(shown, Strings{kDone});
    EXPECT_EQ(column(tableRows(one, "Table2"), 0), kAppended);
}

TEST_F(AppendWhileRunning, ClosingTheWindowEndsTheProgramBetweenTwoRows) {
    REQUIRE_FIXTURES();
    prepare();
    RowWatch rows(form2());
    std::string leftBehind;
    bool journal = true;
    // The program ends inside the close; the file as it is then is what the
    // user is left with.
    rows.at(75, [&] {
        form2().close();
        ASSERT_EQ(world.programEnd.ends, 1);
        journal = std::filesystem::exists(one + "-journal");
        leftBehind = files.copy(one, "left-behind.mdb");
    });

    startAppending();
    ASSERT_FALSE(leftBehind.empty());
    EXPECT_FALSE(journal);
    EXPECT_EQ(column(tableRows(leftBehind, "Table2"), 0), (Strings{"0", "1", "2", "10", "11"}));
    EXPECT_TRUE(soundFile(leftBehind));
}

TEST_F(AppendWhileRunning, ASecondClickRunsAWholeSecondRunBeforeTheFirstGoesOn) {
    REQUIRE_FIXTURES();
    prepare();
    const std::string three = copy(kIndexMdb, "three.mdb");
    RowWatch rows(form2());
    Strings shownBySecond;
    rows.at(50, [&] {
        form1.Text1->setText(QString::fromStdString(three));
        startAppending();
        shownBySecond = shown;
    });

    startAppending();
    EXPECT_EQ(shownBySecond, Strings{kDone});
    EXPECT_EQ(shown, (Strings{kDone, kDone}));
    EXPECT_EQ(rows.bars, (std::vector<double>{25, 50, 75, 100}));
    // The first run kept its own connections: its rows went where it began.
    EXPECT_EQ(column(tableRows(three, "Table2"), 0), kAppended);
    EXPECT_EQ(column(tableRows(one, "Table2"), 0), kAppended);
    EXPECT_TRUE(soundFile(one));
    EXPECT_TRUE(soundFile(three));
}

// A second run into the file the first appends to: before the first has
// stored a row, the second runs whole and the first then builds on its
// rows; once the first holds the file, the second's rows are refused as in
// use. Either way no row is written over. A table without keys takes every
// row.
TEST_F(AppendWhileRunning, ASecondRunIntoTheSameFileNeverWritesOverTheFirst) {
    REQUIRE_FIXTURES();
    struct Case {
        double when;
        std::vector<int> reports;
        std::size_t rows;
    };
    for (const Case& c : {Case{50.0, {}, 6}, Case{100.0, {180, 180}, 4}}) {
        SCOPED_TRACE(c.when == 50 ? "before the first run stored a row" : "after the first run stored a row");
        shown.clear();
        one = copy("jet/V2007/delTestV2007.accdb", "one.accdb");
        two = copy("jet/V2007/delTestV2007.accdb", "two.accdb");
        name(one, "", two, "");
        pick("Table", "Table");
        RowWatch rows(form2());
        rows.at(c.when, [&] { startAppending(); });

        startAppending();
        EXPECT_EQ(reported(), c.reports);
        if (!c.reports.empty()) {
            ASSERT_FALSE(shown.empty());
            EXPECT_NE(shown[0].find("in use"), std::string::npos) << shown[0];
        }
        EXPECT_EQ(messages(), (Strings{kDone, kDone}));
        EXPECT_EQ(tableRows(one, "Table").size(), c.rows);
        EXPECT_EQ(testsupport::mdbJsonRows(one, "Table").size(), c.rows);
        EXPECT_TRUE(soundFile(one));
        EXPECT_EQ(form2().MousePointer(), app::kDefaultPointer);
    }
}

TEST_F(AppendWhileRunning, ASecondRunMayWriteWhereTheFirstReads) {
    REQUIRE_FIXTURES();
    prepare();
    RowWatch rows(form2());
    // The second run appends Table2 of the first file (ids 0 to 2 and the 10
    // just stored) to Table3 of the second, which the first run reads.
    rows.at(50, [&] {
        form2().Option2->setChecked(true);
        startAppending();
    });

    startAppending();
    EXPECT_EQ(reported(), std::vector<int>{180});
    EXPECT_EQ(messages(), (Strings{kDone, kDone}));
    // The first run still walks the four rows it began with.
    EXPECT_EQ(rows.bars, (std::vector<double>{25, 50, 75, 100}));
    EXPECT_EQ(column(tableRows(one, "Table2"), 0), kAppended);
    EXPECT_EQ(column(tableRows(two, "Table3"), 0), (Strings{"10", "11", "12", "13", "0", "1", "2"}));
    EXPECT_TRUE(soundFile(one));
    EXPECT_TRUE(soundFile(two));
}

}  // namespace
