/*
 * Turns a bar-separated filter into Qt name filters. It also opens Qt's file dialog once pending
 * rows have been saved.
 */
#include "app/common_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <optional>
#include <stdexcept>

#include "app/message_boxes.h"

namespace app {

QStringList nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // "Databases|*.mdb|All|*.*|" splits into five parts and gives "Databases (*.mdb)" and "All
        // (*.*)". The trailing empty part has no partner, and an empty pair such as "||" is
        // skipped.
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
        result << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    }
    return result;
}

void CommonDialog::showOpen() {
    // Pending rows are saved before the modal dialog opens; a failure stops it from opening.
    if (std::optional<QString> failure = SavePendingRows()) throw std::runtime_error(failure->toStdString());
    open();
}

void QtCommonDialog::open() {
    QFileDialog dialog;
    dialog.setWindowTitle(dialogTitle);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The descriptions already name their extensions; Qt would append the
    // pattern a second time.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = nameFilters(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
    // Cancelling leaves fileName unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    fileName = QDir::toNativeSeparators(dialog.selectedFiles().first());
}

}  // namespace app
