/*
 * A group box that reports every mouse move over it; mouse tracking makes moves arrive without a
 * held button.
 */
#include "app/controls/frame.h"

namespace app {

Frame::Frame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) { setMouseTracking(true); }

void Frame::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved();
    QGroupBox::mouseMoveEvent(event);
}

}  // namespace app
