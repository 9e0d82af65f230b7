/*
 * Sets the pointer shown over a screen and its controls, reads cursor files with their hot spot,
 * and applies a style-sheet skin. ScreenPointer keeps one pointer value, and each set or setIcon
 * applies it again to the screen and all of its child widgets. SkinFramework needs its sheet read
 * before applyWindow skins a window. When new windows or dialogs are to be skinned, it then
 * watches the whole application's show events. ApplySkin runs that sequence only when the skin
 * file exists.
 */
#include "app/appearance.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>
#include <stdexcept>

#include "app/window_helpers.h"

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
    // Skipping an equal value saves another walk over all the children. For example, with the
    // hourglass (11) set, moveOver(99) does nothing; with the default (0), it sets the hand.
    if (value_ != kHourglass && value_ != value) set(value);
}

void ScreenPointer::apply() {
    const QList<QWidget*> controls = screen_->findChildren<QWidget*>();
    // Each control's own pointer is recorded once, at the first apply, before this class
    // overwrites any of them. Controls created later have no record, so the default unsets their
    // pointer.
    if (!ownCursorsKnown_) {
        for (QWidget* control : controls)
            if (control->testAttribute(Qt::WA_SetCursor)) ownCursors_.insert(control, control->cursor());
        ownCursorsKnown_ = true;
    }
    // The default gives the screen back its inherited pointer and gives each recorded control its
    // own pointer again.
    if (value_ == kDefaultPointer) {
        screen_->unsetCursor();
        for (QWidget* control : controls) {
            auto own = ownCursors_.constFind(control);
            if (own != ownCursors_.constEnd()) control->setCursor(*own);
            else control->unsetCursor();
        }
        return;
    }
    // Any value other than the default and the hourglass, such as 99, shows the icon, or the arrow
    // when no icon is set.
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
    // Both stay 0 when the file is shorter than 14 bytes or cannot be opened.
    int hotY = 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(14);
        if (head.size() == 14) {
            // Reads the 16-bit little-endian value at the given offset; bytes 0x05 0x00 give 5.
            auto word = [&](int at) { return int(uchar(head[at])) | int(uchar(head[at + 1])) << 8; };
            hotX = word(10);
            hotY = word(12);
        }
    }
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

void SkinFramework::loadSkin(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("The skin file cannot be read: " + path.toStdString());
    sheet_ = QString::fromUtf8(file.readAll());
}

qint32 SkinFramework::applyOptions() const { return options_; }

void SkinFramework::setApplyOptions(qint32 options) { options_ = options; }

void SkinFramework::setSkinNewWindows(bool on) { skinNewWindows_ = on; }

void SkinFramework::setSkinDialogs(bool on) { skinDialogs_ = on; }

void SkinFramework::applyWindow(QWidget* window) {
    skin(window);
    // The filter is installed on the application once, however many windows are skinned, so each
    // show event passes through it only once.
    if ((skinNewWindows_ || skinDialogs_) && !watching_) {
        qApp->installEventFilter(this);
        watching_ = true;
    }
}

void SkinFramework::skin(QWidget* window) const {
    // Without the apply-to-window bit, neither this window nor any window the filter sees takes
    // the sheet.
    if (options_ & kApplyToWindow) window->setStyleSheet(sheet_);
}

bool SkinFramework::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        const bool dialog = qobject_cast<QDialog*>(window) != nullptr;
        // A window that already has a sheet is skipped, so a skinned window is not styled again
        // each time it is shown. Dialogs and other windows follow separate switches.
        if (window->isWindow() && window->styleSheet().isEmpty() && (dialog ? skinDialogs_ : skinNewWindows_))
            skin(window);
    }
    // Returns false so the show event still reaches its window.
    return false;
}

void ApplySkin(QWidget* form, SkinFramework& skin, const QString& applicationFolder) {
    const QString path = sideFile(applicationFolder, kSkinFile);
    const QFileInfo where(path);
    // A directory search for ordinary files: no folders, no hidden or
    // special files, and the name exactly as given.
    if (QDir(where.path()).entryList({where.fileName()}, QDir::Files | QDir::CaseSensitive).isEmpty()) return;
    // The colours go on before the sheet, so that the sheet's rules take precedence where they
    // overlap.
    ApplyClassicColors(form);
    skin.loadSkin(path);
    const qint32 options = skin.applyOptions();
    // Adds the apply-to-window bit and keeps any option bits that were already set.
    skin.setApplyOptions(options | SkinFramework::kApplyToWindow);
    skin.setSkinNewWindows(true);
    skin.setSkinDialogs(true);
    skin.applyWindow(form);
}

}  // namespace app
