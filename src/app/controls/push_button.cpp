/*
 * A push button with the screens' bold Arial font and white face, reporting every mouse move.
 */
#include "app/controls/push_button.h"

#include <QGuiApplication>

#include "app/controls/fonts.h"
#include "app/window_helpers.h"

namespace app {

PushButton::PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setFont(arial(11.25, true));
    // With both off, Enter in a dialog does not press this button.
    setAutoDefault(false);
    setDefault(false);
    setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Button, designWhite());
    // Only the face colour changes; the text keeps the application palette's button-text colour.
    palette.setColor(QPalette::ButtonText, QGuiApplication::palette().color(QPalette::ButtonText));
    setPalette(palette);
}

void PushButton::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved();
    QPushButton::mouseMoveEvent(event);
}

}  // namespace app
