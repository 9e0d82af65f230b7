// A straight line drawn over its parent, one pixel wide, in the window-text
// colour; its end points are in twips and the parent clips it.
#pragma once

#include <QWidget>

namespace app {

class Line : public QWidget {
    Q_OBJECT
public:
    explicit Line(QWidget* parent);

    void setPoints(int x1, int y1, int x2, int y2);
    QLine twipsPoints() const { return points_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLine points_;
};

}  // namespace app
