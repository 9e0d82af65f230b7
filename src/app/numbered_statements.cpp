/*
 * Builds and shows the Application Error report, and lets NumberedStatements report whatever
 * exception its step caught, under the statement's number and the handler's error source.
 */
#include "app/numbered_statements.h"

#include <exception>

#include "app/services.h"
#include "db/error.h"

namespace app {

namespace {

// The description of the failure being handled: the data layer's own text,
// or what the failing operation said.
QString describeCurrentException() {
    // Rethrows the exception being handled to sort it by type; it is called only from
    // reportCurrentFailure, which step invokes inside its catch, since a bare throw with none
    // active ends the program.
    try {
        throw;
    } catch (const db::Error& e) {
        return QString::fromStdString(e.description());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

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

NumberedStatements::NumberedStatements(MessageBoxes& boxes, QString errorSource)
    : boxes_(boxes), errorSource_(std::move(errorSource)) {}

void NumberedStatements::reportCurrentFailure(int number) {
    // The report box waits for the user, and saves pending rows first, before step returns false.
    ShowApplicationError(boxes_, errorSource_, describeCurrentException(), number);
}

}  // namespace app
