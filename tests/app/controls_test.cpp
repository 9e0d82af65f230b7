/*
 * Tests the application's controls: progress bar clamping, password boxes, sorted list boxes, the
 * shipped hand cursor and the rules of the screen pointer.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <filesystem>

#include "app/appearance.h"
#include "app/controls/list_box.h"
#include "app/controls/progress_bar.h"
#include "app/controls/text_box.h"
#include "support/fixtures.h"

namespace {

// The cursor is found relative to this source file, so the test does not depend on the folder it
// is run from.
const QString kShippedCursor =
    QString::fromStdString((std::filesystem::path(__FILE__).parent_path() / "../../resources/HAND-M.CUR").string());

TEST(ControlsTest, TheProgressBarDrawsValuesOutsideItsRangeAtTheNearestEnd) {
    const auto looks = [](double value) {
        app::ProgressBar bar(nullptr);
        bar.resize(200, 20);
        bar.setValue(value);
        return bar.grab().toImage();
    };
    EXPECT_EQ(looks(250.0), looks(100.0));
    EXPECT_EQ(looks(-5.0), looks(0.0));
    // NaN draws the same as 0, like any other value below the range.
    EXPECT_EQ(looks(std::nan("")), looks(0.0));
    EXPECT_NE(looks(50.0), looks(0.0));
    EXPECT_NE(looks(50.0), looks(100.0));
}

TEST(ControlsTest, PasswordBoxesEchoStarsAndTakeNoInputMethod) {
    app::TextBox box(nullptr);
    box.makePasswordBox();
    box.setText("secret");
    EXPECT_EQ(box.echoMode(), QLineEdit::Password);
    EXPECT_EQ(box.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &box), '*');
    EXPECT_FALSE(box.testAttribute(Qt::WA_InputMethodEnabled));
}

TEST(ControlsTest, ListBoxesKeepAlphabeticalOrderAndStartWithoutSelection) {
    app::ListBox list(nullptr);
    // The expected order is case-insensitive, with "Customers" before "customers" where the two
    // tie; the list starts with no selection, so listIndex is -1.
    for (const char* name : {"Orders", "customers", "MSysCompactError", "Customers", "jobDB1"}) list.addItem(name);
    QStringList shown;
    for (int i = 0; i < list.count(); ++i) shown << list.item(i)->text();
    EXPECT_EQ(shown, (QStringList{"Customers", "customers", "jobDB1", "MSysCompactError", "Orders"}));
    EXPECT_EQ(list.listIndex(), -1);
    list.setListIndex(2);
    EXPECT_EQ(list.listIndex(), 2);
    EXPECT_EQ(list.listCount(), 5);
}

TEST(MousePointerTest, TheShippedHandLoadsWithItsHotSpot) {
    const std::optional<QCursor> hand = app::LoadCursorFile(kShippedCursor);
    ASSERT_TRUE(hand.has_value());
    EXPECT_EQ(hand->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(hand->hotSpot(), QPoint(7, 0));

    // A file with the right name but no cursor inside gives an empty optional and not a broken
    // cursor.
    testsupport::TempDir dir;
    const QString garbage = QString::fromStdString((dir.path() / "HAND-M.CUR").string());
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a cursor at all");
    file.close();
    EXPECT_FALSE(app::LoadCursorFile(garbage).has_value());
}

TEST(MousePointerTest, TheHourglassStaysAndTheDefaultGivesControlsTheirOwnPointer) {
    QWidget form;
    app::TextBox text(&form);
    app::ScreenPointer pointer(&form);
    pointer.setIcon(app::LoadCursorFile(kShippedCursor));

    // Over a button the pointer value is 99, and with the loaded picture the form shows a bitmap
    // cursor.
    pointer.moveOver(app::kCustomPointer);
    EXPECT_EQ(pointer.value(), 99);
    EXPECT_EQ(form.cursor().shape(), Qt::BitmapCursor);

    // Once the hourglass is set, neither moveOver call changes it; the value stays 11, and even
    // the child text box shows the wait cursor.
    pointer.set(app::kHourglass);
    pointer.moveOver(app::kDefaultPointer);
    pointer.moveOver(app::kCustomPointer);
    EXPECT_EQ(pointer.value(), 11);
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(text.cursor().shape(), Qt::WaitCursor);

    // Setting the default pointer gives the form the arrow and lets the text box show its own
    // I-beam again.
    pointer.set(app::kDefaultPointer);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(text.cursor().shape(), Qt::IBeamCursor);
}

// When setIcon was never called, the custom pointer falls back to the arrow.
TEST(MousePointerTest, WithoutAPictureTheCustomPointerIsTheArrow) {
    QWidget form;
    app::ScreenPointer pointer(&form);
    pointer.set(app::kCustomPointer);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
