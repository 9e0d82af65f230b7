// The start-up sequence of the database selection screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "app/settings_store.h"
#include "screens/append/form2.h"
#include "screens/select_db/form1.h"
#include "screens/splash/splash.h"
#include "screens_test_support.h"

namespace {

using testsupport::fixtureQ;

// Holds only the `World`: each test builds its own `Form1` so it can first seed the settings store
// or replace services.
class Form1StartupTest : public ::testing::Test {
protected:
    testsupport::World world;
};

// With an empty store the four boxes stay empty. The screen is shown with its title and icon and
// with focus in `Text1`, and nothing is written back.
TEST_F(Form1StartupTest, FirstStartWithAnEmptyStore) {
    screens::Form1 form(world.services);
    form.Start();

    for (app::TextBox* box : {form.Text1, form.Text2, form.Text3, form.Text4}) EXPECT_EQ(box->text(), QString());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Vellamond");
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_EQ(form.focusWidget(), form.Text1);
    EXPECT_TRUE(world.messages.shown.empty());
    // The first file name is empty, so the second one is not even tested.
    EXPECT_EQ(world.existenceTests.back(), "");
    // Only two checks run, on the pointer file and on the empty `Text1`; the failure of the first
    // name stops the second from being checked.
    EXPECT_EQ(world.existenceTests.size(), 2u);  // the hand pointer file and Text1
    // Reading with the default "absent" returns that default, which proves `Start` wrote no
    // first-file entry.
    EXPECT_EQ(world.settings.read(app::kAccessMDBFile, "absent"), "absent");
}

// Stored values come back exactly as written, including leading and trailing spaces, ';' and '='.
TEST_F(Form1StartupTest, RestoresAllFourEntriesAsStored) {
    world.settings.write(app::kAccessMDBFile, "/gone/first.mdb");
    world.settings.write(app::kAccessPassword, " pass word ");
    world.settings.write(app::kAccessMDBFile2, "/gone/second.accdb");
    world.settings.write(app::kAccessPassword2, "p;=2");

    screens::Form1 form(world.services);
    form.Start();

    EXPECT_EQ(form.Text1->text(), "/gone/first.mdb");
    EXPECT_EQ(form.Text2->text(), " pass word ");
    EXPECT_EQ(form.Text3->text(), "/gone/second.accdb");
    EXPECT_EQ(form.Text4->text(), "p;=2");
    EXPECT_EQ(world.settings.read(app::kAccessPassword), " pass word ");
    EXPECT_TRUE(form.isVisible());
    // Missing files: no automatic "Next >", and the second name is not tested.
    EXPECT_EQ(std::count(world.existenceTests.begin(), world.existenceTests.end(), "/gone/second.accdb"), 0);
}

// When both remembered files exist, `Start` runs "Next >" by itself. The `onShow` hook records
// whether the tables screen had already replaced `Form1` when the warning appeared.
TEST_F(Form1StartupTest, MovesOnByItselfWhenBothRememberedFilesExist) {
    REQUIRE_FIXTURES();
    world.settings.write(app::kAccessMDBFile, fixtureQ("jet/V2003/testV2003.mdb"));
    world.settings.write(app::kAccessMDBFile2, fixtureQ("jet/V2000/indexTestV2000.mdb"));
    // Makes the availability check fail so that the warning is shown.
    world.services.accessEngineAvailable = [] { return false; };
    bool tablesShownBeforeWarning = false;
    screens::Form1 form(world.services);
    world.messages.onShow = [&](const testsupport::ShownMessage&) {
        tablesShownBeforeWarning = form.form2().isVisible() && !form.isVisible();
    };

    form.Start();

    EXPECT_FALSE(form.isVisible());
    ASSERT_TRUE(form.form2().isVisible());
    EXPECT_EQ(form.form2().List1->count(), 4);
    EXPECT_EQ(form.form2().List2->count(), 3);
    EXPECT_EQ(form.form2().Frame1->title(), "Access Database #1");
    // The presence check comes last, over the table selection screen.
    ASSERT_EQ(world.messages.shown.size(), 1u);
    EXPECT_TRUE(world.messages.shown[0].text.startsWith("Access is not installed"));
    EXPECT_TRUE(tablesShownBeforeWarning);
}

// The first file exists but the second does not, so the screen stays up; the last existence check
// is on the second name.
TEST_F(Form1StartupTest, StaysWhenOnlyTheFirstRememberedFileExists) {
    REQUIRE_FIXTURES();
    world.settings.write(app::kAccessMDBFile, fixtureQ("jet/V2003/testV2003.mdb"));
    world.settings.write(app::kAccessMDBFile2, "/gone/second.mdb");
    screens::Form1 form(world.services);
    form.Start();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(world.existenceTests.back(), "/gone/second.mdb");
}

// Checks that the configured home page is opened once, and that the splash is visible at 50 ms
// while `Form1` is still hidden. After `Start` the splash is gone. Hovering a button then gives
// pointer 99 with a bitmap cursor loaded from `HAND-M.CUR`.
TEST_F(Form1StartupTest, HomePageSplashAndHandPointer) {
    world.services.homePageAddress = "https://kestrilon.example/";
    world.services.draw = [] { return 0.0612; };
    testsupport::writePicture(world.folder() + "/Splash/picture.png", 30, 20);
    QFile::copy(
        QString::fromStdString((std::filesystem::path(__FILE__).parent_path() / "../../resources/HAND-M.CUR").string()),
        world.folder() + "/HAND-M.CUR");
    screens::Form1 form(world.services);
    bool splashShownWhileLoading = false;
    QTimer::singleShot(50, [&] { splashShownWhileLoading = form.splash().isVisible() && !form.isVisible(); });

    form.Start();

    EXPECT_EQ(world.homePage.opened, std::vector<QString>{"https://kestrilon.example/"});
    EXPECT_TRUE(splashShownWhileLoading);
    EXPECT_FALSE(form.splash().isVisible());
    testsupport::moveMouseOver(form.PushButton2);
    EXPECT_EQ(form.MousePointer(), 99);
    EXPECT_EQ(form.cursor().shape(), Qt::BitmapCursor);
}

// Closing the selection screen calls the program-end fake exactly once.
TEST_F(Form1StartupTest, ClosingTheScreenEndsTheProgram) {
    screens::Form1 form(world.services);
    form.Start();
    form.close();
    EXPECT_EQ(world.programEnd.ends, 1);
}

}  // namespace
