#include "app/controls/progress_bar.h"

#include <QPainter>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cmath>

#include "app/window_helpers.h"

namespace app {

namespace {

// Steps of the drawn bar: fine enough that every pixel of any bar width
// shows the value's fraction.
constexpr int kSteps = 10000;

}  // namespace

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) { setBackColor(this, designWhite()); }

void ProgressBar::setValue(double value) {
    value_ = value;
    update();
}

void ProgressBar::paintEvent(QPaintEvent*) {
    const double shown = std::isnan(value_) ? 0.0 : std::clamp(value_, 0.0, 100.0);
    QStyleOptionProgressBar option;
    option.initFrom(this);
    option.minimum = 0;
    option.maximum = kSteps;
    option.progress = static_cast<int>(std::lround(shown / 100.0 * kSteps));
    option.textVisible = false;
    option.state |= QStyle::State_Horizontal;
    QPainter painter(this);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

}  // namespace app
