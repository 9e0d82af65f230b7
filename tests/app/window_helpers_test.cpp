/*
 * Tests the window helpers. They centre a form on the primary screen and give a form's controls
 * classic colours. They open the home page on a chance draw, warn when the database engine is
 * missing, and turn a common-dialog filter string into Qt name filters. Fakes record the pages
 * opened and the messages shown, so the tests can check both without a real browser or dialog.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>

#include "app/controls/push_button.h"
#include "app/services.h"
#include "app/window_helpers.h"
#include "support/gui_fakes.h"

namespace {

TEST(WindowHelpersTest, CenterFormCentresByOuterSizeWithoutClamping) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget small;
    small.setFixedSize(200, 100);
    app::CenterForm(&small);
    // The position is half the difference between the screen size and the widget's size, in
    // integer division.
    EXPECT_EQ(small.pos(), QPoint((screen.width() - 200) / 2, (screen.height() - 100) / 2));

    QWidget large;
    large.setFixedSize(screen.width() + 40, screen.height() + 20);
    app::CenterForm(&large);
    // A widget 40 by 20 larger than the screen lands at -20, -10: the position may go off screen
    // and is not clamped.
    EXPECT_EQ(large.pos(), QPoint(-20, -10));
}

TEST(WindowHelpersTest, ClassicColoursLeaveTextListsAndButtonsAlone) {
    QWidget form;
    auto* frame = new QGroupBox("f", &form);
    auto* label = new QLabel("l", frame);
    auto* option = new QRadioButton("o", frame);
    auto* check = new QCheckBox("c", &form);
    auto* text = new QLineEdit(frame);
    auto* list = new QListWidget(&form);
    auto* button = new app::PushButton("b", &form);
    // Every control starts on design white so that the ones ApplyClassicColors changes can be told
    // apart.
    for (QWidget* w : std::initializer_list<QWidget*>{&form, frame, label, option, check, text, list, button})
        app::setBackColor(w, app::designWhite());

    app::ApplyClassicColors(&form);

    for (QWidget* w : std::initializer_list<QWidget*>{&form, frame, label, option, check})
        EXPECT_EQ(app::backColor(w), app::buttonFaceColor()) << w->metaObject()->className();
    // Line edits, lists and push buttons keep their own colour, while the form, frames, labels,
    // radio buttons and check boxes take button face.
    for (QWidget* w : std::initializer_list<QWidget*>{text, list, button})
        EXPECT_EQ(app::backColor(w), app::designWhite()) << w->metaObject()->className();
}

TEST(HomePageTest, OnlyTheSeventhOfAHundredDrawsOpensThePage) {
    testsupport::RecordingHomePage opener;
    std::vector<int> opening;
    for (int n = 1; n <= 100; ++n) {
        const std::size_t before = opener.opened.size();
        // Draw n is (n - 1) / 100 + 0.005, giving 0.005, 0.015 and so on up to 0.995. Only draw 7,
        // which is 0.065, opens the page.
        app::MaybeShowHomePage(opener, "https://kestrilon.example/", (n - 1) / 100.0 + 0.005);
        if (opener.opened.size() > before) opening.push_back(n);
    }
    EXPECT_EQ(opening, std::vector<int>{7});
    EXPECT_EQ(opener.opened.front(), "https://kestrilon.example/");

    // With an empty address, the draw that opened the page before opens nothing.
    app::MaybeShowHomePage(opener, QString(), 0.065);
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST(AccessCheckTest, WarnsOnlyWhenTheEngineIsMissingOrTheProbeFails) {
    testsupport::RecordingMessageBoxes boxes;
    // The built-in engine check reports the engine present, so no warning is shown.
    app::CheckAccessInstalled(boxes, app::BuiltInEngineAvailable);
    EXPECT_TRUE(boxes.shown.empty());

    app::CheckAccessInstalled(boxes, [] { return false; });
    // A probe that throws is treated like a missing engine and gives the same warning.
    app::CheckAccessInstalled(boxes, []() -> bool { throw std::runtime_error("no probe"); });
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const auto& shown : boxes.shown) {
        EXPECT_EQ(shown.text,
                  "Access is not installed on this computer. You need to have it installed to use this "
                  "software.");
        EXPECT_EQ(shown.caption, "Vellamond");
        EXPECT_EQ(shown.icon, app::MessageIcon::None);
    }
}

TEST(CommonDialogTest, FilterPairsBecomeNameFiltersInOrder) {
    // The string alternates description and pattern, separated by '|' and ending in '|'. Each pair
    // becomes "description (pattern)" in order, and the empty piece after the last '|' adds no
    // filter.
    EXPECT_EQ(app::nameFilters("All Microsoft Databases (*.mdb,*.accdb)|*.*db|Microsoft Database (*.mdb)|*.mdb|"
                               "Microsoft 2007 Database (*.accdb)|*.accdb|"),
              (QStringList{"All Microsoft Databases (*.mdb,*.accdb) (*.*db)", "Microsoft Database (*.mdb) (*.mdb)",
                           "Microsoft 2007 Database (*.accdb) (*.accdb)"}));
}

}  // namespace
