/*
 * Sets one pointer on a window and every child widget, keeps a one-time record of the children's
 * own cursors for the default value to restore, and loads .cur files with their hot spot.
 */
#include "app/mouse_pointer.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>

namespace app {

ScreenPointer::ScreenPointer(QWidget* screen) : screen_(screen) {}

void ScreenPointer::set(int value) {
    value_ = value;
    apply();
}

void ScreenPointer::setIcon(std::optional<QCursor> icon) {
    icon_ = std::move(icon);
    apply();
}

void ScreenPointer::moveOver(int value) {
    // With 11 set, moveOver(99) does nothing; with 0 set, it sets 99; a repeated value skips the
    // walk over every child.
    if (value_ != kHourglass && value_ != value) set(value);
}

void ScreenPointer::apply() {
    const QList<QWidget*> controls = screen_->findChildren<QWidget*>();
    // Recorded on the first apply, before it sets anything, since afterwards every child reports
    // the cursor set here.
    if (!ownCursorsKnown_) {
        for (QWidget* control : controls)
            if (control->testAttribute(Qt::WA_SetCursor)) ownCursors_.insert(control, control->cursor());
        ownCursorsKnown_ = true;
    }
    if (value_ == kDefaultPointer) {
        screen_->unsetCursor();
        for (QWidget* control : controls) {
            auto own = ownCursors_.constFind(control);
            if (own != ownCursors_.constEnd())
                control->setCursor(*own);
            else
                control->unsetCursor();
        }
        return;
    }
    // Every value besides 0 and 11 shows the custom picture, or the arrow when there is none.
    const QCursor cursor = value_ == kHourglass ? QCursor(Qt::WaitCursor) : icon_.value_or(QCursor(Qt::ArrowCursor));
    screen_->setCursor(cursor);
    for (QWidget* control : controls) control->setCursor(cursor);
}

std::optional<QCursor> LoadCursorFile(const QString& path) {
    QImageReader reader(path, "cur");
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // The hot spot stands in the file's first directory entry, where icons
    // keep their planes and bit count.
    int hotX = 0;
    int hotY = 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(14);
        if (head.size() == 14) {
            // Little-endian words at bytes 10 and 12; a file that cannot be opened or is shorter
            // than 14 bytes leaves the hot spot at 0, 0.
            auto word = [&](int at) { return int(uchar(head[at])) | int(uchar(head[at + 1])) << 8; };
            hotX = word(10);
            hotY = word(12);
        }
    }
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

}  // namespace app
