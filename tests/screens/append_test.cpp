// "Start Appending" on copies of sample databases, driven through the real
// screens: what is copied where, what the bar and the pointer show, which
// messages and reports the user sees, and what the user can do meanwhile.
#include <gtest/gtest.h>

#include <QScreen>
#include <filesystem>

#include "append_test_support.h"

namespace {

using testsupport::column;
using testsupport::fileDigest;
using testsupport::mdbJsonRows;
using testsupport::RowWatch;
using testsupport::soundFile;
using testsupport::tableRows;
using Strings = std::vector<std::string>;

constexpr char kIndexMdb[] = "jet/V2003/indexTestV2003.mdb";
constexpr char kIndexAccdb[] = "jet/V2007/indexTestV2007.accdb";
constexpr char kPasswordMdb[] = "extra/V2003_with-password.mdb";
constexpr char kPassword[] = "password";

constexpr char kNoSelection[] = "Please select a table and field from each database.";
constexpr char kFieldCountsDiffer[] = "Tables do not have same number of fields (columns).";
constexpr char kNoRecords[] = "No records in table.";
constexpr char kDone[] = "Done.";

using AppendEdgeCases = testsupport::AppendScreens;

TEST_F(AppendEdgeCases, WithoutASelectionInEitherListOnlyTheMessageShows) {
    // Files that do not exist: any connection opened would be reported.
    name("/nonexistent/one.mdb", "", "/nonexistent/two.mdb", "");
    shown.clear();
    form2().List1->addItem("Table2");
    form2().List2->addItem("Table3");
    form2().setMousePointer(app::kCustomPointer);

    for (int unselected : {1, 2, 0}) {
        form2().List1->setListIndex(unselected == 1 || unselected == 0 ? -1 : 0);
        form2().List2->setListIndex(unselected == 2 || unselected == 0 ? -1 : 0);
        shown.clear();
        startAppending();
        EXPECT_EQ(shown, Strings{kNoSelection}) << "list without a selection: " << unselected;
        EXPECT_EQ(world.messages.shown.back().caption, "Vellamond");
        EXPECT_EQ(world.messages.shown.back().icon, app::MessageIcon::None);
        EXPECT_EQ(pointerAtMessage.back(), app::kCustomPointer);
        EXPECT_EQ(form2().MousePointer(), app::kCustomPointer);
    }
}

TEST_F(AppendEdgeCases, DifferentFieldCountsWriteNothing) {
    REQUIRE_FIXTURES();
    const std::string one = copy(kIndexMdb, "one.mdb");
    const std::string two = copy(kIndexAccdb, "two.accdb");
    name(one, "", two, "");
    pick("Table1", "Table3");  // five fields and two
    form2().ProgressBar1->setValue(42);
    const std::string before = fileDigest(one);

    startAppending();
    // No report: both databases were opened before the counts were compared.
    EXPECT_EQ(shown, Strings{kFieldCountsDiffer});
    EXPECT_EQ(pointerAtMessage, std::vector<int>{app::kHourglass});
    EXPECT_EQ(form2().MousePointer(), app::kDefaultPointer);
    EXPECT_EQ(form2().ProgressBar1->value(), 42);
    EXPECT_EQ(fileDigest(one), before);
}

TEST_F(AppendEdgeCases, AnEmptySourceAddsNoRow) {
    REQUIRE_FIXTURES();
    const std::string one = copy(kIndexMdb, "one.mdb");
    const std::string two = copy("jet/V2003/testV2003.mdb", "two.mdb");
    name(one, "", two, "");
    pick("Table2", "Table3");  // Table3 of the second file has no rows
    form2().ProgressBar1->setValue(42);
    const std::string before = fileDigest(one);

    startAppending();
    EXPECT_EQ(shown, Strings{kNoRecords});
    EXPECT_EQ(form2().ProgressBar1->value(), 42);
    EXPECT_EQ(form2().MousePointer(), app::kDefaultPointer);
    EXPECT_EQ(fileDigest(one), before);
}

TEST(AppendProgress, RisesWithEveryRowToFullOnTheLastAndIsFullWithoutARowTotal) {
    for (const std::int32_t rows : {1, 3, 7, 1500, 65537}) {
        double before = 0;
        for (std::int32_t row = 1; row <= rows; ++row) {
            const double now = screens::AppendProgress(row, rows);
            ASSERT_GT(now, before) << "row " << row << " of " << rows;
            before = now;
        }
        EXPECT_EQ(before, 100.0) << rows << " rows";
    }
    for (const std::int32_t noTotal : {0, -1}) EXPECT_EQ(screens::AppendProgress(1, noTotal), 100.0);
}

// What the user sees of the bar is what the screen holds of it: after every
// row that must be the picture of the current value, though the bar paints
// at most once per pixel of its width, and then only what changed; a bar
// given another width draws at its new scale from then on.
TEST(AppendProgress, TheBarShowsTheCurrentValueAfterEveryRow) {
    app::ProgressBar bar(nullptr);
    bar.resize(600, 27);
    bar.show();
    QCoreApplication::processEvents();
    int paints = 0;
    testsupport::OnEvent watch(&bar, QEvent::Paint, [&] { ++paints; });
    const auto shown = [&] {
        return bar.screen()->grabWindow(bar.winId()).toImage().copy(bar.rect()).convertToFormat(QImage::Format_RGB32);
    };
    const auto looks = [&bar](double value) {
        app::ProgressBar drawn(nullptr);
        drawn.resize(bar.size());
        drawn.setValue(value);
        return drawn.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto run = [&](int rows) {
        for (int row = 1; row <= rows; ++row) {
            bar.setValue(screens::AppendProgress(row, rows));
            QCoreApplication::processEvents();
            ASSERT_EQ(shown(), looks(bar.value())) << "row " << row << " of " << rows << ", " << bar.width() << " wide";
        }
    };

    run(1500);
    EXPECT_LE(paints, 600);
    bar.setValue(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), looks(0));
    bar.resize(250, 27);
    QCoreApplication::processEvents();
    run(700);
}

using AppendCopies = testsupport::AppendScreens;

TEST_F(AppendCopies, FourRowsFromAnAccdbIntoAnMdbMoveTheBarThenSayDone) {
    REQUIRE_FIXTURES();
    const std::string one = copy(kIndexMdb, "one.mdb");
    const std::string two = copy(kIndexAccdb, "two.accdb");
    name(one, "", two, "");
    pick("Table2", "Table3");
    ASSERT_TRUE(form2().Option1->isChecked());
    RowWatch rows(form2());

    startAppending();
    EXPECT_EQ(rows.bars, (std::vector<double>{25, 50, 75, 100}));
    EXPECT_EQ(rows.pointers, std::vector<int>(4, app::kHourglass));
    EXPECT_EQ(shown, Strings{kDone});
    EXPECT_EQ(barAtMessage, std::vector<double>{0});
    EXPECT_EQ(form2().MousePointer(), app::kDefaultPointer);

    const auto target = tableRows(one, "Table2");
    EXPECT_EQ(column(target, 0), (Strings{"0", "1", "2", "10", "11", "12", "13"}));
    EXPECT_EQ(column(target, 1), (Strings{"foo0", "foo1", "foo2", "bar10", "bar11", "bar12", "bar13"}));
    const auto json = mdbJsonRows(one, "Table2");
    ASSERT_EQ(json.size(), 7u);
    EXPECT_EQ(json[6].find("data")->text, "bar13");
    EXPECT_TRUE(soundFile(one));
    EXPECT_EQ(tableRows(two, "Table3").size(), 4u);
}

TEST_F(AppendCopies, Option2AppendsTheFirstListsTableFromAnMdbIntoAnAccdb) {
    REQUIRE_FIXTURES();
    const std::string one = copy(kIndexMdb, "one.mdb");
    const std::string two = copy(kIndexAccdb, "two.accdb");
    name(one, "", two, "");
    pick("Table2", "Table3");
    form2().Option2->setChecked(true);
    RowWatch rows(form2());

    startAppending();
    // Three rows: the bar is the unrounded share of each.
    EXPECT_EQ(rows.bars, (std::vector<double>{1.0 / 3.0 * 100.0, 2.0 / 3.0 * 100.0, 100}));
    EXPECT_EQ(shown, Strings{kDone});
    EXPECT_EQ(column(tableRows(two, "Table3"), 0), (Strings{"10", "11", "12", "13", "0", "1", "2"}));
    EXPECT_EQ(mdbJsonRows(two, "Table3").size(), 7u);
    EXPECT_TRUE(soundFile(two));
    EXPECT_EQ(tableRows(one, "Table2").size(), 3u);
}

TEST_F(AppendCopies, FieldsGoByPositionWhateverTheirNames) {
    REQUIRE_FIXTURES();
    const std::string one = copy("jet/V2003/queryTestV2003.mdb", "one.mdb");
    const std::string two = copy("jet/V2003/testIndexPropertiesV2003.mdb", "two.mdb");
    name(one, "", two, "");
    pick("Table1", "TableIgnoreNulls2");  // col1..col3 (texts) and row, data1 (texts), data2 (a number)

    startAppending();
    EXPECT_EQ(shown, Strings{kDone});
    const auto source = tableRows(two, "TableIgnoreNulls2");
    EXPECT_EQ(tableRows(one, "Table1"), source);
    const auto json = mdbJsonRows(one, "Table1");
    ASSERT_EQ(json.size(), 11u);
    EXPECT_EQ(json[0].find("col1")->text, "row0");
    EXPECT_EQ(json[0].find("col2")->text, "stuff");
    EXPECT_EQ(json[0].find("col3")->text, "13");
    EXPECT_TRUE(soundFile(one));
}

TEST_F(AppendCopies, OneFileNamedTwiceAppendsTheSecondListsTableToTheFirsts) {
    REQUIRE_FIXTURES();
    const std::string file = copy(kIndexAccdb, "same.accdb");
    name(file, "", file, "");
    ASSERT_FALSE(form2().Option1->isEnabled());
    pick("Table2", "Table3");

    startAppending();
    EXPECT_EQ(shown, Strings{kDone});
    EXPECT_EQ(column(tableRows(file, "Table2"), 0), (Strings{"0", "1", "2", "10", "11", "12", "13"}));
    EXPECT_EQ(tableRows(file, "Table3").size(), 4u);
    EXPECT_TRUE(soundFile(file));
}

TEST_F(AppendCopies, ATableAppendedToItselfEndsWithTwiceItsRows) {
    REQUIRE_FIXTURES();
    const std::string file = copy("jet/V2007/delTestV2007.accdb", "same.accdb");
    name(file, "", file, "");
    pick("Table", "Table");
    RowWatch rows(form2());

    startAppending();
    // The rows added are not visited again.
    EXPECT_EQ(rows.bars, (std::vector<double>{50, 100}));
    EXPECT_EQ(shown, Strings{kDone});
    EXPECT_EQ(tableRows(file, "Table"), (std::vector<Strings>{{"z", "y"}, {"v", "u"}, {"z", "y"}, {"v", "u"}}));
    EXPECT_EQ(mdbJsonRows(file, "Table").size(), 4u);
    EXPECT_TRUE(soundFile(file));
}

TEST_F(AppendCopies, PasswordProtectedDatabasesOnEitherSide) {
    REQUIRE_FIXTURES();
    // The protected file receives the rows.
    const std::string locked = copy(kPasswordMdb, "locked.mdb");
    const std::string plain = copy(kIndexAccdb, "plain.accdb");
    name(locked, kPassword, plain, "");
    pick("Table1", "Table3");
    startAppending();
    EXPECT_EQ(shown, Strings{kDone});
    EXPECT_EQ(column(tableRows(locked, "Table1", kPassword), 1),
              (Strings{"One", "Two", "Three", "bar10", "bar11", "bar12", "bar13"}));
    EXPECT_TRUE(soundFile(locked, kPassword));

    // The protected file gives them.
    shown.clear();
    const std::string locked2 = copy(kPasswordMdb, "locked2.mdb");
    const std::string plain2 = copy(kIndexAccdb, "plain2.accdb");
    name(plain2, "", locked2, kPassword);
    pick("Table3", "Table1");
    startAppending();
    EXPECT_EQ(shown, Strings{kDone});
    EXPECT_EQ(column(tableRows(plain2, "Table3"), 0), (Strings{"10", "11", "12", "13", "1", "2", "3"}));
    EXPECT_EQ(mdbJsonRows(plain2, "Table3").size(), 7u);
    EXPECT_TRUE(soundFile(plain2));
}

class AppendFailures : public testsupport::AppendScreens {
protected:
    // The lists as "Next >" filled them with the right passwords; then a
    // wrong password typed, whose own "Next >" cannot list that file and
    // leaves the lists as they were.
    void nameThenMistype(const std::string& file1, const std::string& password1, const std::string& file2,
                         const std::string& password2, const std::string& typed1, const std::string& typed2) {
        name(file1, password1, file2, password2);
        name(file1, typed1, file2, typed2);
        ASSERT_EQ(messages().size(), 1u) << "the listing tells of the wrong password";
        shown.clear();
    }
};

TEST_F(AppendFailures, DuplicateKeysCostOneReportPerRefusedRowAndTheOthersLand) {
    REQUIRE_FIXTURES();
    const std::string one = copy(kIndexMdb, "one.mdb");
    const std::string locked = copy(kPasswordMdb, "locked.mdb");
    name(one, "", locked, kPassword);
    pick("Table2", "Table1");  // ids 0 to 2 receive ids 1 to 3

    startAppending();
    EXPECT_EQ(reported(), (std::vector<int>{180, 180}));
    EXPECT_NE(shown[0].find("duplicate"), std::string::npos) << shown[0];
    EXPECT_EQ(shown.back(), kDone);
    EXPECT_EQ(form2().MousePointer(), app::kDefaultPointer);
    EXPECT_EQ(tableRows(one, "Table2"),
              (std::vector<Strings>{{"0", "foo0"}, {"1", "foo1"}, {"2", "foo2"}, {"3", "Three"}}));
    EXPECT_EQ(mdbJsonRows(one, "Table2").size(), 4u);
    EXPECT_TRUE(soundFile(one));
}

// What a box reports is on disk while it is up: an independent reader of
// the file finds every row stored before the box, "Done." included.
TEST_F(AppendFailures, EveryRowStoredBeforeABoxIsInTheFileWhileTheBoxIsUp) {
    REQUIRE_FIXTURES();
    const std::string one = copy(kIndexMdb, "one.mdb");
    const std::string locked = copy(kPasswordMdb, "locked.mdb");
    name(one, "", locked, kPassword);
    pick("Table2", "Table1");  // ids 0 to 2 receive ids 1 to 3: two refused, one stored
    std::vector<std::size_t> rowsWhileUp;
    auto summarize = world.messages.onShow;
    world.messages.onShow = [&](const testsupport::ShownMessage& m) {
        summarize(m);
        rowsWhileUp.push_back(mdbJsonRows(one, "Table2").size());
    };

    startAppending();
    EXPECT_EQ(reported(), (std::vector<int>{180, 180}));
    EXPECT_EQ(rowsWhileUp, (std::vector<std::size_t>{3, 3, 4}));
}

TEST_F(AppendFailures, AValueAFieldCannotHoldCostsOneReportAndTheRestOfTheRowIsStored) {
    REQUIRE_FIXTURES();
    const std::string one = copy("jet/V2003/testUnicodeCompV2003.mdb", "one.mdb");
    const std::string two = copy("jet/V2003/testIndexPropertiesV2003.mdb", "two.mdb");
    name(one, "", two, "");
    pick("Table", "TableIgnoreNulls1");  // ID (a number, auto-numbered), Unicode and row, data (texts)

    startAppending();
    EXPECT_EQ(reported(), std::vector<int>(10, 176));
    EXPECT_EQ(shown.back(), kDone);
    const auto target = tableRows(one, "Table");
    ASSERT_EQ(target.size(), 18u);
    const auto data = column(tableRows(two, "TableIgnoreNulls1"), 1);
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(target[8 + k][0], std::to_string(9 + k)) << "a new number for row " << k;
        EXPECT_EQ(target[8 + k][1], data[k]);
    }
    EXPECT_EQ(mdbJsonRows(one, "Table").size(), 18u);
    EXPECT_TRUE(soundFile(one));
}

// Calculated fields take no value: each one assigned by position costs a
// report, and the table computes it from the rest of the row.
TEST_F(AppendFailures, ACalculatedFieldCostsAReportPerRowAndTheTableComputesIt) {
    REQUIRE_FIXTURES();
    const std::string one = copy("jet/V2010/calcFieldTestV2010.accdb", "one.accdb");
    const std::string two = copy("jet/V2010/calcFieldTestV2010.accdb", "two.accdb");
    // The source gains rows 5 to 8, copies of rows 1 to 4 under new ids.
    const testsupport::Output grown =
        testsupport::run({VELLAMOND_CLI_PATH, "append", two, "Table1", two, "Table1", "--new-ids"});
    ASSERT_EQ(grown.status, 0) << grown.err;
    name(one, "", two, "");
    pick("Table1", "Table1");  // 17 fields, 11 of them calculated

    startAppending();
    std::vector<int> expected;
    for (int row = 0; row < 8; ++row) {
        expected.insert(expected.end(), 11, 176);
        if (row < 4) expected.push_back(180);  // ids 1 to 4 are the target's already
    }
    EXPECT_EQ(reported(), expected);
    EXPECT_EQ(shown.back(), kDone);
    auto target = tableRows(one, "Table1");
    ASSERT_EQ(target.size(), 8u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(target[4 + k][0], std::to_string(5 + k));
        target[4 + k][0] = target[k][0];
        EXPECT_EQ(target[4 + k], target[k]) << "row " << 5 + k << " as Access computed row " << 1 + k;
    }
    EXPECT_EQ(mdbJsonRows(one, "Table1").size(), 8u);
    EXPECT_TRUE(soundFile(one));
}

TEST_F(AppendFailures, AWrongPasswordForTheTargetReportsEveryStepThatNeedsIt) {
    REQUIRE_FIXTURES();
    const std::string locked = copy(kPasswordMdb, "locked.mdb");
    const std::string two = copy(kIndexAccdb, "two.accdb");
    nameThenMistype(locked, kPassword, two, "", "wrong", "");
    pick("Table1", "Table2");
    const std::string before = fileDigest(locked);

    startAppending();
    std::vector<int> expected = {124, 128, 140, 146};
    for (int row = 0; row < 3; ++row) expected.insert(expected.end(), {172, 176, 176, 180});
    EXPECT_EQ(reported(), expected);
    EXPECT_NE(shown[0].find("password"), std::string::npos) << shown[0];
    EXPECT_EQ(messages(), Strings{kDone});
    EXPECT_EQ(form2().MousePointer(), app::kDefaultPointer);
    EXPECT_EQ(fileDigest(locked), before);
}

TEST_F(AppendFailures, AWrongPasswordForTheSourceEndsTheRowsAfterOneReport) {
    REQUIRE_FIXTURES();
    const std::string one = copy(kIndexMdb, "one.mdb");
    const std::string locked = copy(kPasswordMdb, "locked.mdb");
    nameThenMistype(one, "", locked, kPassword, "", "wrong");
    pick("Table2", "Table1");
    const std::string before = fileDigest(one);

    startAppending();
    // The failed end test (166) is reported once and ends the row loop.
    EXPECT_EQ(reported(), (std::vector<int>{126, 130, 140, 144, 152, 160, 164, 166}));
    EXPECT_EQ(messages(), Strings{kDone});
    EXPECT_EQ(form2().MousePointer(), app::kDefaultPointer);
    EXPECT_EQ(fileDigest(one), before);
}

TEST_F(AppendFailures, WithOption2TheOpensAreNumbered132And134) {
    REQUIRE_FIXTURES();
    const std::string locked = copy(kPasswordMdb, "locked.mdb");
    const std::string two = copy(kIndexAccdb, "two.accdb");
    nameThenMistype(locked, kPassword, two, "", "wrong", "");
    pick("Table1", "Table3");
    form2().Option2->setChecked(true);

    startAppending();
    // Database #1 is the source here, opened second.
    EXPECT_EQ(reported(), (std::vector<int>{134, 136, 140, 148, 152, 160, 164, 166}));
    EXPECT_EQ(messages(), Strings{kDone});
    EXPECT_EQ(tableRows(two, "Table3").size(), 4u);
}

TEST_F(AppendFailures, ABackquoteInATableNameFailsTheQueriesAndNeverLoops) {
    REQUIRE_FIXTURES();
    const std::string one = copy(kIndexMdb, "one.mdb");
    const std::string two = copy(kIndexAccdb, "two.accdb");
    name(one, "", two, "");
    form2().List2->addItem("Table`3");
    pick("Table2", "Table`3");

    startAppending();
    EXPECT_EQ(reported(), (std::vector<int>{130, 140, 144, 152, 160, 164, 166}));
    EXPECT_EQ(messages(), Strings{kDone});
    EXPECT_EQ(tableRows(one, "Table2").size(), 3u);
}

// What the user can do while "Start Appending" runs: the row loop processes
// events once per row, and no control is disabled.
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
        EXPECT_EQ(mdbJsonRows(one, "Table").size(), c.rows);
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
