// The table selection screen: its layout, its load and the pointer rules of
// both main screens.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "app/appearance.h"
#include "app/window_helpers.h"
#include "screens/append/form2.h"
#include "screens/select_db/form1.h"
#include "screens_test_support.h"

namespace {

using testsupport::moveMouseOver;

// The cursor file is copied before `Start` so the custom pointer can load. `PushButton2_Click` is
// then called directly with empty boxes, which shows `Form2` with empty lists.
class Form2Test : public ::testing::Test {
protected:
    Form2Test() {
        QFile::copy(QString::fromStdString(
                        (std::filesystem::path(__FILE__).parent_path() / "../../resources/HAND-M.CUR").string()),
                    world.folder() + "/HAND-M.CUR");
        form1.Start();
        form1.PushButton2_Click();
    }
    testsupport::World world;
    screens::Form1 form1{world.services};
    // `Form2` is owned by `form1` and reached through it, so the reference is valid only while the
    // fixture lives.
    screens::Form2& form2() { return form1.form2(); }
};

// The window and its controls must keep their designed sizes, captions, colours and tab order; the
// progress bar starts at 0.
TEST_F(Form2Test, LoadedWithClassicColoursAndTheDesignedLayout) {
    EXPECT_EQ(form2().windowTitle(), "Vellamond");
    EXPECT_FALSE(form2().windowIcon().isNull());
    EXPECT_EQ(form2().size(), QSize(616, 268));
    EXPECT_EQ(form2().ProgressBar1->geometry(), QRect(8, 237, 600, 27));
    EXPECT_EQ(form2().PushButton2->text(), "Start Appending");
    EXPECT_EQ(form2().PushButton5->text(), "Switch Access Database");
    EXPECT_EQ(form2().Frame3->title(), "If Separate Access Files..");
    EXPECT_EQ(form2().ProgressBar1->value(), 0.0);
    for (QWidget* w : std::initializer_list<QWidget*>{&form2(), form2().Frame1, form2().Frame3, form2().Option1})
        EXPECT_EQ(app::backColor(w), app::buttonFaceColor());
    EXPECT_EQ(form2().List1->palette().color(QPalette::Base), app::designWhite());
    // Walks the focus chain from `List1` and keeps the first six widgets that accept Tab focus.
    EXPECT_EQ(testsupport::tabOrder(form2().List1, 6),
              (std::vector<QWidget*>{form2().List1, form2().List2, form2().Option1, form2().Option2,
                                     form2().PushButton2, form2().PushButton5}));
}

// Buttons and options set the custom pointer, while list viewports and frames restore the default.
// The moves over `List2` and then `Option1` show that the last control entered decides.
TEST_F(Form2Test, PointerFollowsTheButtonsAndTheHourglassStays) {
    moveMouseOver(form2().PushButton5);
    EXPECT_EQ(form2().MousePointer(), app::kCustomPointer);
    EXPECT_EQ(form2().cursor().shape(), Qt::BitmapCursor);
    moveMouseOver(form2().List2->viewport());
    moveMouseOver(form2().Option1);
    EXPECT_EQ(form2().MousePointer(), app::kCustomPointer);
    moveMouseOver(form2().List1->viewport());
    EXPECT_EQ(form2().MousePointer(), app::kDefaultPointer);
    moveMouseOver(form2().PushButton2);
    moveMouseOver(form2().Frame3);
    EXPECT_EQ(form2().MousePointer(), app::kDefaultPointer);

    // Once the hourglass is set, moving over any control leaves it in place, and child widgets
    // such as the `List2` viewport show the wait cursor.
    form2().setMousePointer(app::kHourglass);
    for (QWidget* w : std::initializer_list<QWidget*>{form2().PushButton2, form2().PushButton5, &form2(),
                                                      form2().Frame1, form2().Frame2, form2().List1->viewport()})
        moveMouseOver(w);
    EXPECT_EQ(form2().MousePointer(), app::kHourglass);
    EXPECT_EQ(form2().List2->viewport()->cursor().shape(), Qt::WaitCursor);
}

// `Form1` follows the same rules: buttons and `Label5` give the custom pointer, and text boxes
// give the default with their own I-beam.
TEST_F(Form2Test, PointerRulesOfTheDatabaseSelectionScreen) {
    moveMouseOver(form1.PushButton4);
    EXPECT_EQ(form1.MousePointer(), app::kCustomPointer);
    moveMouseOver(form1.Label5);
    EXPECT_EQ(form1.MousePointer(), app::kCustomPointer);
    moveMouseOver(form1.Text2);
    EXPECT_EQ(form1.MousePointer(), app::kDefaultPointer);
    EXPECT_EQ(form1.Text2->cursor().shape(), Qt::IBeamCursor);
    moveMouseOver(form1.PushButton1);
    moveMouseOver(&form1);
    EXPECT_EQ(form1.MousePointer(), app::kDefaultPointer);

    form1.setMousePointer(app::kHourglass);
    moveMouseOver(form1.PushButton1);
    moveMouseOver(form1.Frame2);
    EXPECT_EQ(form1.MousePointer(), app::kHourglass);
    EXPECT_EQ(form1.Text1->cursor().shape(), Qt::WaitCursor);
}

// Closing the tables screen also ends the program once.
TEST_F(Form2Test, ClosingTheTableScreenEndsTheProgram) {
    form2().close();
    EXPECT_EQ(world.programEnd.ends, 1);
}

}  // namespace
