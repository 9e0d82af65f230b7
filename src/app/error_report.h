// The "Application Error" box of the handlers that do the program's work.
#pragma once

#include <QString>

#include "app/message_boxes.h"

namespace app {

constexpr char kApplicationErrorCaption[] = "Application Error";

// The report: the description, the handler's error source with the number of
// the failed statement, and the request to mail a screenshot to support.
QString ApplicationErrorText(const QString& errorSource, const QString& description, int statementNumber);

void ShowApplicationError(MessageBoxes& boxes, const QString& errorSource, const QString& description,
                          int statementNumber);

}  // namespace app
