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

bool NumberedStatements::step(int number, const std::function<void()>& statement) {
    try {
        statement();
        return true;
    } catch (...) {
        ShowApplicationError(boxes_, errorSource_, describeCurrentException(), number);
        return false;
    }
}

bool NumberedStatements::test(int number, const std::function<bool()>& condition) {
    bool holds = true;
    step(number, [&] { holds = condition(); });
    return holds;
}

}  // namespace app
