/*
 * Shows messages, chooses the open dialog's starting folder and opens Qt's file dialog. The
 * message box and the file dialog both first commit pending database writes. A failed commit is
 * reported before the message, or is thrown in place of opening the dialog.
 */
#include "app/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <stdexcept>

#include "db/connection.h"
#include "db/error.h"

namespace app {

// A db::Error becomes its description as the failure; any other exception passes through to the
// caller.
std::optional<QString> SavePendingRows() {
    try {
        db::CommitPendingWrites();
        return std::nullopt;
    } catch (const db::Error& e) {
        return QString::fromStdString(e.description());
    }
}

void MessageBoxes::show(const QString& text, const QString& caption, MessageIcon icon) {
    // A save failure is shown first, under the application title with the warning sign, and then
    // the message itself is still shown.
    if (std::optional<QString> failure = SavePendingRows())
        display(*failure, kApplicationTitle, MessageIcon::Exclamation);
    display(text, caption, icon);
}

void QtMessageBoxes::display(const QString& text, const QString& caption, MessageIcon icon) {
    // Only the exclamation gets an icon, as a warning; every other icon value shows none.
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, caption,
                    displayText(text), QMessageBox::Ok);
    // Plain text stops Qt from reading markup in messages, so angle brackets show as typed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString displayText(const QString& text) {
    QString shown = text;
    // Pairs are replaced before lone carriage returns, so "a\r\nb" becomes "a\nb" rather than two
    // line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString startFolder(const QString& named) {
    const QFileInfo file(named);
    // An existing file's folder comes first. An empty name or a missing file falls back to the
    // documents folder, and then to home.
    if (!named.isEmpty() && file.isFile()) return file.absolutePath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QStringList nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    // Same pairing as the file-dialog filters: "A|*.a|" gives "A (*.a)" alone.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
        result << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    }
    return result;
}

void CommonDialog::showOpen() {
    // Pending rows are saved before the modal dialog opens; a failure is thrown and no dialog is
    // shown.
    if (std::optional<QString> failure = SavePendingRows()) throw std::runtime_error(failure->toStdString());
    open();
}

void QtCommonDialog::open() {
    QFileDialog dialog;
    dialog.setWindowTitle(dialogTitle);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // An empty starting folder leaves Qt's own choice of folder.
    if (!initialFolder.isEmpty()) dialog.setDirectory(initialFolder);
    // The descriptions already name their extensions; Qt would append the
    // pattern a second time.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = nameFilters(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The first chosen file is stored with the platform's native separators; cancelling leaves
    // fileName as it was.
    fileName = QDir::toNativeSeparators(dialog.selectedFiles().first());
}

}  // namespace app
