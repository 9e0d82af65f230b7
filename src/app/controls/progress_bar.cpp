#include "app/controls/progress_bar.h"

#include <QPainter>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cmath>

#include "app/window_helpers.h"

namespace app {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) { setBackColor(this, designWhite()); }

// One step per device pixel of the bar's width: every pixel shows the
// value's fraction, and a value that moves no pixel needs no repaint. The
// append sets the value once per row, and drawing the bar for every row of
// a large table would cost more than copying the rows.
int ProgressBar::steps() const { return std::max(1, static_cast<int>(std::lround(width() * devicePixelRatioF()))); }

// At the scale of the last paint: the value is set once per row, and asking
// the window for its pixel ratio every time costs more than the rest of it.
int ProgressBar::filledSteps(double value) const {
    const double shown = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0);
    return static_cast<int>(std::lround(shown / 100.0 * steps_));
}

void ProgressBar::setValue(double value) {
    value_ = value;
    const int filled = filledSteps(value);
    if (filled == shownSteps_) return;
    update(stretchBetween(shownSteps_, filled));
    shownSteps_ = filled;
}

// Only the stretch between the old and the new end of the filled part
// changes, with the few pixels the style rounds that end with.
QRect ProgressBar::stretchBetween(int fromSteps, int toSteps) const {
    constexpr int kEndPixels = 8;
    const double pixelsPerStep = width() / static_cast<double>(steps_);
    const int from = static_cast<int>(std::min(fromSteps, toSteps) * pixelsPerStep) - kEndPixels;
    const int to = static_cast<int>(std::ceil(std::max(fromSteps, toSteps) * pixelsPerStep)) + kEndPixels;
    return QRect(from, 0, to - from, height());
}

void ProgressBar::paintEvent(QPaintEvent*) {
    steps_ = steps();
    shownSteps_ = filledSteps(value_);
    QStyleOptionProgressBar option;
    option.initFrom(this);
    option.minimum = 0;
    option.maximum = steps_;
    option.progress = shownSteps_;
    option.textVisible = false;
    option.state |= QStyle::State_Horizontal;
    QPainter painter(this);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

}  // namespace app
