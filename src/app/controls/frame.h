// The screens' frame: a captioned group that raises mouse-move events.
#pragma once

#include <QGroupBox>

namespace app {

class Frame : public QGroupBox {
    Q_OBJECT
public:
    Frame(const QString& caption, QWidget* parent);

signals:
    void mouseMoved();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace app
