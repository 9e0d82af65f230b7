// What the two main screens share: their pointer, the pointer handler of the
// form itself, and that closing either of them ends the program.
#pragma once

#include <QWidget>

#include "app/appearance.h"
#include "app/services.h"

namespace screens {

class MainScreen : public QWidget {
    Q_OBJECT
public:
    int MousePointer() const { return pointer_.value(); }
    void setMousePointer(int value) { pointer_.set(value); }

public slots:
    void Form_Unload();
    void Form_MouseMove();

protected:
    explicit MainScreen(app::Services& services);

    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    app::Services& services_;
    app::ScreenPointer pointer_;
};

}  // namespace screens
