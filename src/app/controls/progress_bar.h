// The screens' progress bar: range 0 to 100, keeping the exact value given.
#pragma once

#include <QWidget>

namespace app {

class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent);

    double value() const { return value_; }
    // Kept as given; the bar draws it within 0 to 100, and is drawn anew
    // only when that moves its filled part by a pixel.
    void setValue(double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int steps() const;
    int filledSteps(double value) const;
    QRect stretchBetween(int fromSteps, int toSteps) const;

    double value_ = 0;
    // The scale and the filled part of the picture on the screen, or of the
    // one a pending repaint will draw. The scale is taken again at every
    // paint: a new size or pixel ratio repaints the whole bar.
    int steps_ = 1;
    int shownSteps_ = 0;
};

}  // namespace app
