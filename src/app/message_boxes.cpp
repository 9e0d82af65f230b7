/*
 * Shows modal OK boxes through Qt after putting pending data-layer rows into their files; a failed
 * save gets a warning box of its own first.
 */
#include "app/message_boxes.h"

#include <QMessageBox>

#include "db/connection.h"
#include "db/error.h"

namespace app {

std::optional<QString> SavePendingRows() {
    try {
        db::CommitPendingWrites();
        return std::nullopt;
    } catch (const db::Error& e) {
        return QString::fromStdString(e.description());
    }
}

void MessageBoxes::show(const QString& text, const QString& caption, MessageIcon icon) {
    // The save failure takes the program title and a warning icon, whatever caption the caller
    // passed.
    if (std::optional<QString> failure = SavePendingRows()) display(*failure, kApplicationTitle, MessageIcon::Exclamation);
    display(text, caption, icon);
}

void QtMessageBoxes::display(const QString& text, const QString& caption, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, caption,
                    displayText(text), QMessageBox::Ok);
    // Plain text, so markup-like characters in descriptions show as typed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString displayText(const QString& text) {
    QString shown = text;
    // Pairs go first, else each "\r\n" would become two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace app
