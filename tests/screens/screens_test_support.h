// Helpers of the screens' tests: pictures and files in the application
// folder, the settings store, and mouse moves as the window system sends them.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <vector>

#include "support/gui_fakes.h"

namespace testsupport {

inline void writePicture(const QString& path, int width, int height) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 80, 120));
    image.save(path, "PNG");
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}

inline void moveMouseOver(QWidget* widget) {
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// The first `count` widgets that the Tab key visits, from `start` on.
inline std::vector<QWidget*> tabOrder(QWidget* start, std::size_t count) {
    std::vector<QWidget*> order;
    for (QWidget* w = start; order.size() < count; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
        if (w->nextInFocusChain() == start) break;
    }
    return order;
}

// Counts how often a window is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* window) { window->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        return false;
    }
};

inline QString fixtureQ(const std::string& relative) { return QString::fromStdString(fixture(relative)); }

}  // namespace testsupport
