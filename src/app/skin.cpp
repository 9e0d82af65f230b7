/*
 * Records every operation in calls_ as its number, kind and arguments before acting on the sheet.
 * The option bits decide whether skin() applies the sheet, and applyWindow styles one window, then
 * may install an application-wide filter that styles windows as they are shown.
 */
#include "app/skin.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <stdexcept>

#include "app/window_helpers.h"

namespace app {

void SkinFramework::loadSkin(const QString& path, const QString& iniFileName) {
    // The call is recorded even when the file then fails to open, and a failure leaves the
    // previous sheet in place.
    calls_.push_back({2, CallKind::Method, {path, iniFileName}});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("The skin file cannot be read: " + path.toStdString());
    sheet_ = QString::fromUtf8(file.readAll());
}

qint32 SkinFramework::applyOptions() {
    calls_.push_back({1, CallKind::PropertyGet, {}});
    return options_;
}

void SkinFramework::setApplyOptions(qint32 options) {
    calls_.push_back({1, CallKind::PropertyPut, {options}});
    options_ = options;
}

void SkinFramework::setSkinNewWindows(bool on) {
    calls_.push_back({5, CallKind::PropertyPut, {on}});
    skinNewWindows_ = on;
}

void SkinFramework::setSkinDialogs(bool on) {
    calls_.push_back({10, CallKind::PropertyPut, {on}});
    skinDialogs_ = on;
}

void SkinFramework::applyWindow(QWidget* window) {
    calls_.push_back({3, CallKind::Method, {QVariant::fromValue(static_cast<qint32>(window->winId()))}});
    skin(window);
    // watching_ stops a second install; once installed, the filter stays for the run.
    if ((skinNewWindows_ || skinDialogs_) && !watching_) {
        qApp->installEventFilter(this);
        watching_ = true;
    }
}

void SkinFramework::skin(QWidget* window) const {
    // Without the kApplyToWindow bit nothing is styled, here or from the filter.
    if (options_ & kApplyToWindow) window->setStyleSheet(sheet_);
}

bool SkinFramework::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        const bool dialog = qobject_cast<QDialog*>(window) != nullptr;
        // A window with its own sheet, including one styled before, is left as it is; returning
        // false lets every event go on.
        if (window->isWindow() && window->styleSheet().isEmpty() && (dialog ? skinDialogs_ : skinNewWindows_))
            skin(window);
    }
    return false;
}

void ApplySkin(QWidget* form, SkinFramework& skin, const QString& applicationFolder) {
    const QString path = sideFile(applicationFolder, kSkinFile);
    const QFileInfo where(path);
    // A directory search for ordinary files: no folders, no hidden or
    // special files, and the name exactly as given.
    if (QDir(where.path()).entryList({where.fileName()}, QDir::Files | QDir::CaseSensitive).isEmpty()) return;
    ApplyClassicColors(form);
    skin.loadSkin(path, QString());
    const qint32 options = skin.applyOptions();
    // OR keeps bits already set: options 4 become 5.
    skin.setApplyOptions(options | SkinFramework::kApplyToWindow);
    skin.setSkinNewWindows(true);
    skin.setSkinDialogs(true);
    skin.applyWindow(form);
}

}  // namespace app
