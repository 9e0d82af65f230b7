#include "app/numbered_statements.h"

#include <exception>

#include "app/error_report.h"
#include "db/error.h"

namespace app {

namespace {

// The description of the failure being handled: the data layer's own text,
// or what the failing operation said.
QString describeCurrentException() {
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

NumberedStatements::NumberedStatements(MessageBoxes& boxes, QString errorSource)
    : boxes_(boxes), errorSource_(std::move(errorSource)) {}

void NumberedStatements::reportCurrentFailure(int number) {
    ShowApplicationError(boxes_, errorSource_, describeCurrentException(), number);
}

}  // namespace app
