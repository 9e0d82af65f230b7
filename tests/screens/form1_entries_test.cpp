// Typing, browsing and the sample button on the database selection screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/settings_store.h"
#include "screens/append/form2.h"
#include "screens/select_db/form1.h"
#include "screens_test_support.h"

namespace {

// What another program would read from the store's file at this moment.
QString onDisk(const char* key) {
    // A separate QSettings object on the store's INI file shows what is on disk right now. The
    // default "absent" tells a missing key apart from an empty value.
    QSettings file(app::SettingsStore::fileName(), QSettings::IniFormat);
    return file.value(QString("Vellamond/") + key, "absent").toString();
}

class Form1EntriesTest : public ::testing::Test {
protected:
    // `world` is declared before `form` so that `world.services` exists when `form` is built,
    // since members are built in declaration order.
    Form1EntriesTest() { form.Start(); }
    testsupport::World world;
    screens::Form1 form{world.services};
};

// The slot reads the file at every textChanged. So "a", "ab", "abc" means each keystroke is
// already on disk when the signal reaches this slot. Clearing the box stores "", not a missing
// key.
TEST_F(Form1EntriesTest, EveryKeystrokeIsWrittenAtOnce) {
    QStringList written;
    QObject::connect(form.Text1, &QLineEdit::textChanged, [&] { written << onDisk(app::kAccessMDBFile); });
    QTest::keyClicks(form.Text1, "abc");
    EXPECT_EQ(written, (QStringList{"a", "ab", "abc"}));

    form.Text1->clear();
    EXPECT_EQ(onDisk(app::kAccessMDBFile), "");

    QTest::keyClicks(form.Text4, "pw");
    EXPECT_EQ(onDisk(app::kAccessPassword2), "pw");
    EXPECT_EQ(form.Text4->displayText(), "**");
}

// The fake dialog has no answer set, so this counts as a cancel. The flags, title and filter it
// was given are checked verbatim, and the earlier text stays both in the box and on disk.
TEST_F(Form1EntriesTest, CancellingTheBrowseDialogChangesNothing) {
    form.Text1->setText("/data/kept.mdb");
    QTest::mouseClick(form.PushButton1, Qt::LeftButton);

    EXPECT_EQ(world.dialog.opened, 1);
    EXPECT_EQ(world.dialog.seen.fileName, "");
    EXPECT_EQ(world.dialog.seen.flags, 2621441);
    EXPECT_EQ(world.dialog.seen.dialogTitle, "Select Access Database");
    EXPECT_EQ(world.dialog.seen.filter,
              "All Microsoft Databases (*.mdb,*.accdb)|*.*db|Microsoft Database (*.mdb)|*.mdb|"
              "Microsoft 2007 Database (*.accdb)|*.accdb|");
    EXPECT_EQ(form.Text1->text(), "/data/kept.mdb");
    EXPECT_EQ(onDisk(app::kAccessMDBFile), "/data/kept.mdb");
    EXPECT_TRUE(world.messages.shown.empty());
}

// Browsing for database #2 fills and stores only Text3. Text1 stays empty.
TEST_F(Form1EntriesTest, AChosenFileIsStoredBeforeNext) {
    world.dialog.answer = "/data/chosen.accdb";
    QTest::mouseClick(form.PushButton3, Qt::LeftButton);
    EXPECT_EQ(form.Text3->text(), "/data/chosen.accdb");
    EXPECT_EQ(onDisk(app::kAccessMDBFile2), "/data/chosen.accdb");
    EXPECT_EQ(form.Text1->text(), "");
}

// An existing named file starts the dialog in its folder. A file whose folder is gone falls back
// to home or Documents, either being accepted, but never the application folder.
TEST_F(Form1EntriesTest, TheDialogStartsBesideTheNamedFileOrAtHome) {
    QTemporaryDir folder;
    const QString named = folder.filePath("kept.mdb");
    QFile(named).open(QIODevice::WriteOnly);
    form.Text3->setText(named);
    QTest::mouseClick(form.PushButton3, Qt::LeftButton);
    EXPECT_EQ(world.dialog.seen.initialFolder, QFileInfo(folder.path()).absoluteFilePath());

    form.Text1->setText(folder.filePath("gone/missing.mdb"));
    QTest::mouseClick(form.PushButton1, Qt::LeftButton);
    const QString start = world.dialog.seen.initialFolder;
    EXPECT_TRUE(start == QDir::homePath() ||
                start == QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        << start.toStdString();
    EXPECT_NE(start, world.services.applicationFolder);
}

// The failing dialog produces a single "Application Error" report naming statement 108. Its
// prepared answer never reaches Text1.
TEST_F(Form1EntriesTest, AFailingDialogIsReportedAsStatement108AndTheHandlerGoesOn) {
    world.dialog.fail = true;
    world.dialog.answer = "/data/never.mdb";
    form.PushButton1_Click();
    ASSERT_EQ(world.messages.shown.size(), 1u);
    EXPECT_EQ(world.messages.shown[0].caption, "Application Error");
    EXPECT_TRUE(world.messages.shown[0].text.startsWith(
        "The dialog could not be opened\r\nin Vellamond11/7/2013.Form1.PushButton1_Click at line 108\r\r"));
    EXPECT_EQ(form.Text1->text(), "");
}

TEST_F(Form1EntriesTest, TheSampleButtonFillsBothFileBoxesOnly) {
    form.Text2->setText("pw1");
    QTest::mouseClick(form.PushButton4, Qt::LeftButton);
    const QString sample = world.folder() + "/Samples/sample.mdb";
    EXPECT_EQ(form.Text1->text(), sample);
    EXPECT_EQ(form.Text3->text(), sample);
    EXPECT_EQ(onDisk(app::kAccessMDBFile), sample);
    EXPECT_EQ(onDisk(app::kAccessMDBFile2), sample);
    EXPECT_EQ(form.Text2->text(), "pw1");
    EXPECT_TRUE(form.isVisible());  // "Next >" is not pressed
}

// The window must really be active before the box can take focus, which is why the test waits for
// it and uses a tab reason. Only then is the whole-text selection checked.
TEST_F(Form1EntriesTest, EnteringABoxSelectsItsWholeText) {
    form.Text3->setText("/data/some.mdb");
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Text3->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(form.Text3->selectedText(), "/data/some.mdb");
}

// Equal minimum and maximum sizes mean the window cannot be resized. `tabOrder` follows focus from
// Text1 through 8 widgets.
TEST_F(Form1EntriesTest, LayoutAndTabOrderAsDesigned) {
    EXPECT_EQ(form.size(), QSize(536, 235));
    EXPECT_EQ(form.Frame1->geometry(), QRect(8, 8, 520, 89));
    EXPECT_EQ(form.Text2->geometry(), QRect(152, 53, 351, 23));
    EXPECT_EQ(form.PushButton2->geometry(), QRect(272, 201, 256, 27));
    EXPECT_EQ(form.PushButton2->text(), "Next >");
    EXPECT_EQ(form.Frame2->title(), "Access Database #2 (Can be the same file as Database #1)");
    EXPECT_EQ(form.maximumSize(), form.minimumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(testsupport::tabOrder(form.Text1, 8),
              (std::vector<QWidget*>{form.Text1, form.PushButton1, form.Text2, form.Text3, form.PushButton3, form.Text4,
                                     form.PushButton2, form.PushButton4}));
}

}  // namespace
