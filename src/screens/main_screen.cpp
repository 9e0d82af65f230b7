/*
 * Closing either screen accepts the close and ends the program at once, and a mouse move over the
 * bare form sets the default pointer before Qt's own handling.
 */
#include "screens/main_screen.h"

#include <QCloseEvent>

namespace screens {

MainScreen::MainScreen(app::Services& services) : services_(services), pointer_(this) {}

void MainScreen::Form_Unload() { services_.programEnd.endNow(); }

void MainScreen::Form_MouseMove() { pointer_.moveOver(app::kDefaultPointer); }

void MainScreen::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}

void MainScreen::mouseMoveEvent(QMouseEvent* event) {
    Form_MouseMove();
    QWidget::mouseMoveEvent(event);
}

}  // namespace screens
