/*
 * Builds the Application Error report text and shows it in a warning box whose caption is
 * kApplicationErrorCaption.
 */
#include "app/error_report.h"

#include "app/build_settings.h"

namespace app {

QString ApplicationErrorText(const QString& errorSource, const QString& description, int statementNumber) {
    return description + QStringLiteral("\r\n") + errorSource + QStringLiteral("at line ") +
           QString::number(statementNumber) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + SupportAddress();
}

void ShowApplicationError(MessageBoxes& boxes, const QString& errorSource, const QString& description,
                          int statementNumber) {
    boxes.show(ApplicationErrorText(errorSource, description, statementNumber), kApplicationErrorCaption,
               MessageIcon::Exclamation);
}

}  // namespace app
