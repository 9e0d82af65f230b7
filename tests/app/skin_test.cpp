/*
 * Tests app::ApplySkin, which looks for the sheet file x/o.cjs under a folder. When that path is a
 * file, ApplySkin gives the form, its frames and its labels button-face colours and applies the
 * sheet so it draws every control and every window opened later. It also adds kApplyToWindow to
 * the framework's option bits. A missing file, or a folder in its place, leaves the colours, the
 * sheet and the bits as they were.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "app/appearance.h"
#include "app/window_helpers.h"
#include "support/fixtures.h"

namespace {

class SkinTest : public ::testing::Test {
protected:
    // The form, frame and label start on design white so that a change to button face shows; the
    // line edit keeps its default colour.
    SkinTest() {
        frame = new QGroupBox("frame", &form);
        label = new QLabel("label", frame);
        text = new QLineEdit(frame);
        for (QWidget* w : std::initializer_list<QWidget*>{&form, frame, label})
            app::setBackColor(w, app::designWhite());
    }
    QString folder() const { return QString::fromStdString(dir.path().string()); }
    void writeSkin(const QByteArray& sheet) {
        QDir(folder()).mkpath("x");
        QFile file(folder() + "/x/o.cjs");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sheet);
    }

    testsupport::TempDir dir;
    QWidget form;
    QGroupBox* frame;
    QLabel* label;
    QLineEdit* text;
    app::SkinFramework skin;
};

TEST_F(SkinTest, WithoutTheSkinFileNothingChanges) {
    app::ApplySkin(&form, skin, folder());
    QDir(folder()).mkpath("x/o.cjs");  // a folder of that name is no skin file
    app::ApplySkin(&form, skin, folder());

    EXPECT_EQ(skin.applyOptions(), 0);
    EXPECT_TRUE(form.styleSheet().isEmpty());
    EXPECT_EQ(app::backColor(frame), app::designWhite());
}

// What the user sees: every control on the form is drawn by the sheet, over
// the button-face colours the form and its frames and labels take first.
TEST_F(SkinTest, TheSkinReachesEveryControlOnTheFormOverButtonFaceColours) {
    writeSkin("QWidget { background-color: rgb(1, 2, 3); }");
    app::ApplySkin(&form, skin, folder());

    for (QWidget* w : std::initializer_list<QWidget*>{&form, frame, label})
        EXPECT_EQ(app::backColor(w), app::buttonFaceColor()) << w->metaObject()->className();
    form.show();
    for (QWidget* w : std::initializer_list<QWidget*>{frame, label, text}) {
        const QImage drawn = w->grab().toImage();
        // The painted pixel must be the sheet's colour, also for the line edit, whose background
        // colour was never set.
        EXPECT_EQ(drawn.pixelColor(drawn.width() - 4, drawn.height() / 2), QColor(1, 2, 3))
            << w->metaObject()->className();
    }
}

TEST_F(SkinTest, TheOptionBitsAlreadySetAreKept) {
    // An empty sheet still counts as a skin file, so the option bit is still added.
    writeSkin("");
    // Clear bits, a low bit and two other bits; each result must be the starting value OR'ed with
    // kApplyToWindow, so no bit that was already set is cleared.
    for (const qint32 before : {0, 1, 6}) {
        app::SkinFramework framework;
        framework.setApplyOptions(before);
        app::ApplySkin(&form, framework, folder());
        EXPECT_EQ(framework.applyOptions(), before | app::SkinFramework::kApplyToWindow) << before;
    }
}

TEST_F(SkinTest, WindowsOpenedLaterTakeTheSkin) {
    writeSkin("QWidget { color: rgb(9, 9, 9); }");
    app::ApplySkin(&form, skin, folder());
    QWidget later;
    later.show();
    // A plain window and a message box, both shown after ApplySkin, each carry the same sheet
    // text.
    EXPECT_EQ(later.styleSheet(), "QWidget { color: rgb(9, 9, 9); }");
    QMessageBox box;
    box.show();
    EXPECT_EQ(box.styleSheet(), "QWidget { color: rgb(9, 9, 9); }");
}

}  // namespace
