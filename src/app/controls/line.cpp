#include "app/controls/line.h"

#include <QPainter>
#include <algorithm>

#include "app/window_helpers.h"

namespace app {

// Mouse events pass through the line to the controls beneath it.
Line::Line(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void Line::setPoints(int x1, int y1, int x2, int y2) {
    points_ = QLine(x1, y1, x2, y2);
    // Keeps the twips and sizes the widget to the pixel box around both end points.
    const QPoint a(pixels(x1), pixels(y1));
    const QPoint b(pixels(x2), pixels(y2));
    // A rectangle built from two corners includes both of them, so a horizontal line still gets a
    // height of one pixel.
    setGeometry(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                      QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))));
    update();
}

void Line::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    // The painter works in the widget's own coordinates, so the parent-relative pixel ends are
    // shifted by the widget's top-left corner.
    const QPoint origin = geometry().topLeft();
    painter.drawLine(QPoint(pixels(points_.x1()), pixels(points_.y1())) - origin,
                     QPoint(pixels(points_.x2()), pixels(points_.y2())) - origin);
}

}  // namespace app
