#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "app/skin.h"
#include "app/window_helpers.h"
#include "support/fixtures.h"

namespace {

using Call = app::SkinFramework::Call;
using Kind = app::SkinFramework::CallKind;

class SkinTest : public ::testing::Test {
protected:
    SkinTest() {
        frame = new QGroupBox("frame", &form);
        label = new QLabel("label", frame);
        text = new QLineEdit(frame);
        for (QWidget* w : std::initializer_list<QWidget*>{&form, frame, label}) app::setBackColor(w, app::designWhite());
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
    EXPECT_TRUE(skin.calls().empty());
    EXPECT_EQ(app::backColor(frame), app::designWhite());

    QDir(folder()).mkpath("x/o.cjs");  // a folder of that name is no skin file
    app::ApplySkin(&form, skin, folder());
    EXPECT_TRUE(skin.calls().empty());
}

TEST_F(SkinTest, TheSkinFileGivesButtonFaceColoursAndTheSixCallsInOrder) {
    writeSkin("QGroupBox { color: rgb(1, 2, 3); }");
    app::ApplySkin(&form, skin, folder());

    EXPECT_EQ(app::backColor(&form), app::buttonFaceColor());
    EXPECT_EQ(app::backColor(frame), app::buttonFaceColor());
    EXPECT_EQ(app::backColor(label), app::buttonFaceColor());
    const QString path = folder() + "/x/o.cjs";
    const std::vector<Call> expected{{2, Kind::Method, {path, QString()}},
                                     {1, Kind::PropertyGet, {}},
                                     {1, Kind::PropertyPut, {qint32(1)}},
                                     {5, Kind::PropertyPut, {true}},
                                     {10, Kind::PropertyPut, {true}},
                                     {3, Kind::Method, {QVariant::fromValue(static_cast<qint32>(form.winId()))}}};
    EXPECT_EQ(skin.calls(), expected);
    EXPECT_EQ(form.styleSheet(), "QGroupBox { color: rgb(1, 2, 3); }");
}

TEST_F(SkinTest, TheOptionBitsAlreadySetAreKept) {
    skin.setApplyOptions(6);
    writeSkin("");
    app::ApplySkin(&form, skin, folder());
    EXPECT_EQ(skin.calls()[3], (Call{1, Kind::PropertyPut, {qint32(7)}}));

    app::SkinFramework already;
    already.setApplyOptions(1);
    app::ApplySkin(&form, already, folder());
    EXPECT_EQ(already.calls()[3], (Call{1, Kind::PropertyPut, {qint32(1)}}));
}

TEST_F(SkinTest, WindowsOpenedLaterTakeTheSkin) {
    writeSkin("QWidget { color: rgb(9, 9, 9); }");
    app::ApplySkin(&form, skin, folder());
    QWidget later;
    later.show();
    EXPECT_EQ(later.styleSheet(), "QWidget { color: rgb(9, 9, 9); }");
    QMessageBox box;
    box.show();
    EXPECT_EQ(box.styleSheet(), "QWidget { color: rgb(9, 9, 9); }");
}

}  // namespace
