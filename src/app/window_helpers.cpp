/*
 * Shared screen helpers for twips, colours, centring, fixed windows, side-file paths and caption
 * fitting. Colours go through setBackColor. FitCaptions first widens captioned controls into free
 * space to their right and only then shrinks their font.
 */
#include "app/window_helpers.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace app {

int pixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

int twips(int pixels) { return pixels * kTwipsPerPixel; }

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

QColor designWhite() { return QColor(255, 255, 255); }

QColor buttonFaceColor() { return QGuiApplication::palette().color(QPalette::Button); }

QColor backColor(const QWidget* widget) { return widget->palette().color(QPalette::Window); }

void setBackColor(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    // Buttons, check boxes and option buttons fill their background with
    // the button colour, not the window colour.
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    // Child widgets paint no background unless auto-fill is on, so the palette alone would not
    // show.
    widget->setAutoFillBackground(true);
}

void CenterForm(QWidget* form) {
    // frameGeometry includes the title bar and border, and the screen's x and y are added. Screen
    // width 1920 and outer width 801 give a left of 559.5, rounded to 560.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = form->frameGeometry().size();
    const double left = (screen.width() - outer.width()) / 2.0;
    const double top = (screen.height() - outer.height()) / 2.0;
    form->move(screen.x() + static_cast<int>(std::lround(left)), screen.y() + static_cast<int>(std::lround(top)));
}

void ApplyClassicColors(QWidget* form) {
    const QColor face = buttonFaceColor();
    setBackColor(form, face);
    // findChildren searches every level, so controls inside frames are recoloured too.
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) || qobject_cast<QGroupBox*>(child) ||
            qobject_cast<QLabel*>(child))
            setBackColor(child, face);
    }
}

namespace {

// No caption is made smaller than this to fit.
constexpr double kSmallestPoints = 6.0;

// How wide `w` may grow: to the next control to its right at its height, or
// to its container's edge.
int roomToTheRight(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    const QRect own = w->geometry();
    int limit = parent->width();
    for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = sibling->geometry();
        // A sibling counts only if it starts past this control's right edge and overlaps it
        // vertically. A control at 10..109 in a parent 400 wide, with a sibling at left 150 on its
        // row, gets room 140.
        if (sibling != w && g.left() > own.right() && g.top() <= own.bottom() && g.bottom() >= own.top())
            limit = std::min(limit, g.left());
    }
    return limit - own.left();
}

void fitCaption(QWidget* w) {
    if (w->sizeHint().width() <= w->width()) return;
    w->resize(std::min(w->sizeHint().width(), roomToTheRight(w)), w->height());
    QFont font = w->font();
    // Half-point steps stop at 6 points, fitted or not. A font sized in pixels reports -1 points
    // and is never shrunk.
    while (w->sizeHint().width() > w->width() && font.pointSizeF() > kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        w->setFont(font);
    }
}

bool hasCaption(const QWidget* w) {
    // Labels with no text are skipped; check boxes and option buttons count whatever their text.
    if (const auto* label = qobject_cast<const QLabel*>(w)) return !label->text().isEmpty();
    return qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

}  // namespace

void FitCaptions(QWidget* form) {
    for (QWidget* w : form->findChildren<QWidget*>())
        if (hasCaption(w) && !w->isWindow()) fitCaption(w);
}

void MakeFixedWindow(QWidget* form, int widthTwips, int heightTwips) {
    // setWindowFlags hides a widget already shown, so this comes before the first show.
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // 6000 twips give 400 pixels of client area.
    form->setFixedSize(pixels(widthTwips), pixels(heightTwips));
    form->setMouseTracking(true);
    setBackColor(form, designWhite());
}

QString sideFile(const QString& folder, const QString& relativePath) {
    // Only the relative part's separators are converted.
    return folder + QDir::separator() + QDir::toNativeSeparators(relativePath);
}

void KeepMouseMovesToEachControl(QWidget* form) {
    for (QWidget* child : form->findChildren<QWidget*>()) child->setAttribute(Qt::WA_NoMousePropagation);
}

}  // namespace app
