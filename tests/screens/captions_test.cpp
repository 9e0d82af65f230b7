// Every caption on the three screens is whole: the designed widths were
// measured with another platform's fonts. The suite runs this once more at
// twice the scale (QT_SCALE_FACTOR=2).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <string>
#include <vector>

#include "screens/append/form2.h"
#include "screens/select_db/form1.h"
#include "screens/splash/splash.h"
#include "screens_test_support.h"

namespace {

// The width a caption needs, from the style's measures rather than the
// widget's own size hint.
int neededWidth(QWidget* w, const QString& text) {
    const int textWidth = w->fontMetrics().horizontalAdvance(text);
    QStyle* style = w->style();
    if (qobject_cast<QCheckBox*>(w))
        return textWidth + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    if (qobject_cast<QRadioButton*>(w))
        return textWidth + style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    if (qobject_cast<QPushButton*>(w)) return textWidth + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
    if (auto* box = qobject_cast<QGroupBox*>(w)) return box->fontMetrics().horizontalAdvance(box->title());
    return textWidth;
}

// "control: needs N, has M" for each caption wider than its control.
std::vector<std::string> cutCaptions(QWidget* screen) {
    std::vector<std::string> cut;
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
        if (text.isEmpty()) continue;
        const int needed = neededWidth(w, text);
        if (needed > w->width())
            cut.push_back(text.toStdString() + ": needs " + std::to_string(needed) + ", has " +
                          std::to_string(w->width()));
    }
    return cut;
}

}  // namespace

TEST(CaptionsTest, EveryCaptionFitsItsControl) {
    testsupport::World world;
    screens::Form1 form1{world.services};
    form1.Start();
    form1.PushButton2_Click();
    for (QWidget* screen :
         {static_cast<QWidget*>(&form1), static_cast<QWidget*>(&form1.form2()), static_cast<QWidget*>(&form1.splash())})
        EXPECT_EQ(cutCaptions(screen), std::vector<std::string>()) << screen->metaObject()->className();
}
