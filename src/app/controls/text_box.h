// The screens' text box: raises got-focus and mouse-move events, white.
#pragma once

#include <QLineEdit>

namespace app {

class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent);

    // Shows "*" for each character and takes no input-method composition,
    // so nothing of a password is shown or kept by an input method.
    void makePasswordBox();

signals:
    void gotFocus();
    void mouseMoved();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace app
