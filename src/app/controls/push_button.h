// The screens' push button: click and mouse-move events, Arial 11.25 pt
// bold, white face; neither Enter nor Escape presses it.
#pragma once

#include <QPushButton>

namespace app {

class PushButton : public QPushButton {
    Q_OBJECT
public:
    PushButton(const QString& caption, QWidget* parent);

signals:
    void mouseMoved();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace app
