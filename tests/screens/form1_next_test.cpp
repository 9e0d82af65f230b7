// "Next >": the table lists, the captions and the direction options.
#include <gtest/gtest.h>

#include <QTest>
#include <stdexcept>

#include "db/error.h"
#include "screens/append/form2.h"
#include "screens/select_db/form1.h"
#include "screens_test_support.h"

namespace {

using testsupport::fixtureQ;

// Gathers the text of every row in display order so a whole list can be compared with one
// `QStringList`; an empty list gives an empty `QStringList`.
QStringList entriesOf(const app::ListBox* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names;
}

// Each test gets a fresh `World` of fakes and a `Form1` that is already started, so the selection
// screen is up before any file names are typed.
class Form1NextTest : public ::testing::Test {
protected:
    Form1NextTest() { form.Start(); }
    // Fills the first and second file boxes and clicks "Next >" as a user would; the password
    // boxes `Text2` and `Text4` keep whatever the test set earlier.
    void next(const QString& file1, const QString& file2) {
        form.Text1->setText(file1);
        form.Text3->setText(file2);
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
    }
    // Must stay declared before `form`: members are built in declaration order, so
    // `world.services` has to exist when `form` is constructed from it.
    testsupport::World world;
    screens::Form1 form{world.services};
};

// Two empty names count as the same file, so both frames get the "(same file)" captions and both
// direction options are disabled, yet `Option1` stays checked; empty names list nothing and raise
// no message.
TEST_F(Form1NextTest, BothBoxesEmptyShowTheSameFileCaptions) {
    next("", "");
    screens::Form2& tables = form.form2();
    EXPECT_TRUE(tables.isVisible());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(tables.List1->count(), 0);
    EXPECT_EQ(tables.Frame1->title(), "Access Database #1 (same file)");
    EXPECT_EQ(tables.Frame2->title(), "Access Database #2 (same file)");
    EXPECT_FALSE(tables.Option1->isEnabled());
    EXPECT_FALSE(tables.Option2->isEnabled());
    EXPECT_TRUE(tables.Option1->isChecked());
    EXPECT_TRUE(world.messages.shown.empty());
}

// The names are compared with case: "/data/a.mdb" and "/DATA/A.MDB" are taken as two files, so the
// plain captions appear and both options are enabled.
TEST_F(Form1NextTest, NamesDifferingOnlyInCaseAreDifferentFiles) {
    next("/data/a.mdb", "/DATA/A.MDB");
    screens::Form2& tables = form.form2();
    EXPECT_EQ(tables.Frame1->title(), "Access Database #1");
    EXPECT_EQ(tables.Frame2->title(), "Access Database #2");
    EXPECT_TRUE(tables.Option1->isEnabled());
    EXPECT_TRUE(tables.Option2->isEnabled());
}

// The chosen direction outlives a trip back: `PushButton5` returns to `Form1` with its boxes
// unchanged, and a second "Next >" on one file disables `Option2` but leaves it checked.
TEST_F(Form1NextTest, SwitchingBackAndNextAgainKeepsTheChosenDirection) {
    next("/data/a.mdb", "/data/b.mdb");
    screens::Form2& tables = form.form2();
    tables.Option2->setChecked(true);
    QTest::mouseClick(tables.PushButton5, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(tables.isVisible());
    EXPECT_EQ(form.Text1->text(), "/data/a.mdb");

    next("/data/a.mdb", "/data/a.mdb");
    EXPECT_TRUE(tables.isVisible());
    EXPECT_FALSE(tables.Option2->isEnabled());
    EXPECT_TRUE(tables.Option2->isChecked());
    EXPECT_TRUE(world.messages.shown.empty());
}

// Both lists hold the same names in sorted order, and by default the first list selects index 0
// while the second selects index 1, so the two selections differ.
TEST_F(Form1NextTest, ListsAreSortedWithTheFirstAndSecondEntrySelected) {
    REQUIRE_FIXTURES();
    const QString file = fixtureQ("jet/V2007/testPromotionV2007.accdb");
    next(file, file);
    screens::Form2& tables = form.form2();
    EXPECT_EQ(entriesOf(tables.List1), (QStringList{"jobDB1", "MSysCompactError"}));
    EXPECT_EQ(entriesOf(tables.List2), (QStringList{"jobDB1", "MSysCompactError"}));
    EXPECT_EQ(tables.List1->listIndex(), 0);
    EXPECT_EQ(tables.List2->listIndex(), 1);
}

// With a single table the second list has no second entry to select, so its `listIndex` stays -1
// while the first list still selects index 0.
TEST_F(Form1NextTest, OneTableIsSelectedInTheFirstListOnly) {
    REQUIRE_FIXTURES();
    const QString file = fixtureQ("crypt/db-enc.mdb");
    next(file, file);
    EXPECT_EQ(form.form2().List1->listIndex(), 0);
    EXPECT_EQ(form.form2().List2->count(), 1);
    EXPECT_EQ(form.form2().List2->listIndex(), -1);
}

// `Text2` is used with the first file and `Text4` with the second; a wrong pairing would fail to
// open one of them and show a message.
TEST_F(Form1NextTest, EachDatabaseIsListedWithItsOwnPassword) {
    REQUIRE_FIXTURES();
    form.Text2->setText("password");
    form.Text4->setText("Test123");
    next(fixtureQ("extra/V2003_with-password.mdb"), fixtureQ("crypt/db2007-oldenc.accdb"));
    EXPECT_EQ(entriesOf(form.form2().List1), QStringList{"Table1"});
    EXPECT_EQ(entriesOf(form.form2().List2), QStringList{"Table1"});
    EXPECT_TRUE(world.messages.shown.empty());
}

TEST_F(Form1NextTest, AFileThatCannotBeListedIsReportedInItsOwnBoxAndTheOtherStillFills) {
    REQUIRE_FIXTURES();
    // A file of 8192 identical bytes cannot be listed; only the first list should be empty, and
    // the error is reported with no icon and a negative error number in parentheses at the end.
    testsupport::writeFile(world.folder() + "/damaged.mdb", QByteArray(8192, '\x5a'));
    next(world.folder() + "/damaged.mdb", fixtureQ("jet/V2003/testV2003.mdb"));

    ASSERT_EQ(world.messages.shown.size(), 1u);
    EXPECT_EQ(world.messages.shown[0].caption, "Vellamond");
    EXPECT_EQ(world.messages.shown[0].icon, app::MessageIcon::None);
    EXPECT_TRUE(world.messages.shown[0].text.contains(" (Error Number = -"));
    EXPECT_TRUE(world.messages.shown[0].text.endsWith(")"));
    EXPECT_EQ(form.form2().List1->count(), 0);
    EXPECT_EQ(entriesOf(form.form2().List2), (QStringList{"Table1", "Table2", "Table3", "Table4"}));
    EXPECT_TRUE(form.form2().isVisible());
}

// A first "Next >" fills both lists with four names. The second "Next >" refills `List1` with
// three names, while the missing second file leaves `List2` with its former four and shows no
// message.
TEST_F(Form1NextTest, AMissingSecondFileKeepsTheFormerListSilently) {
    REQUIRE_FIXTURES();
    const QString file = fixtureQ("jet/V2003/testV2003.mdb");
    next(file, file);
    form.form2().PushButton5_Click();
    next(fixtureQ("jet/V2000/indexTestV2000.mdb"), "/gone/second.mdb");
    EXPECT_EQ(form.form2().List1->count(), 3);
    EXPECT_EQ(form.form2().List2->count(), 4);
    EXPECT_TRUE(world.messages.shown.empty());
}

TEST_F(Form1NextTest, FailuresOfTheFillRoutinesAreReportedInOrderAndTheScreenStillShows) {
    int listings = 0;
    // The stub throws on every call and numbers its message, so the order of the two fill calls
    // can be read from the messages.
    world.services.listTables = [&](const std::string&, const std::string&,
                                    const db::MessageSink&) -> std::optional<std::vector<std::string>> {
        ++listings;
        throw db::Error("Listing " + std::to_string(listings) + " failed", -2147467259);
    };
    next("/data/a.mdb", "/data/b.mdb");

    ASSERT_EQ(world.messages.shown.size(), 2u);
    EXPECT_TRUE(world.messages.shown[0].text.startsWith(
        "Listing 1 failed\r\nin Vellamond11/7/2013.Form1.PushButton2_Click at line 100\r\r"));
    EXPECT_TRUE(world.messages.shown[1].text.startsWith(
        "Listing 2 failed\r\nin Vellamond11/7/2013.Form1.PushButton2_Click at line 102\r\r"));
    EXPECT_TRUE(form.form2().isVisible());
    EXPECT_EQ(form.form2().Frame1->title(), "Access Database #1");
}

TEST_F(Form1NextTest, MoreNamesThanAListCanCountIsAnOverflow) {
    world.services.listTables = [](const std::string&, const std::string&, const db::MessageSink&) {
        return std::optional<std::vector<std::string>>(std::vector<std::string>(32768, "T"));
    };
    next("/data/a.mdb", "/data/b.mdb");
    ASSERT_EQ(world.messages.shown.size(), 2u);
    EXPECT_TRUE(world.messages.shown[0].text.startsWith("Overflow\r\n"));
    EXPECT_TRUE(world.messages.shown[0].text.contains("at line 100\r"));
    EXPECT_EQ(form.form2().List1->count(), 0);
}

}  // namespace
