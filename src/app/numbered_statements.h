// The numbered statements of a reporting handler and the "Application Error"
// box in which they report a failed statement.
#pragma once

#include <QString>

#include "app/dialogs.h"

namespace app {

constexpr char kApplicationErrorCaption[] = "Application Error";

// The report: the description, the handler's error source with the number of
// the failed statement, and the request to mail a screenshot to support.
QString ApplicationErrorText(const QString& errorSource, const QString& description, int statementNumber);

void ShowApplicationError(MessageBoxes& boxes, const QString& errorSource, const QString& description,
                          int statementNumber);

// Each step carries its number; a step that fails is reported under that
// number and the handler goes on with the next step, so no failure ever
// leaves the handler.
class NumberedStatements {
public:
    // `errorSource` names the handler in the report, e.g.
    // "in Vellamond11/7/2013.Form1.PushButton2_Click ".
    NumberedStatements(MessageBoxes& boxes, QString errorSource);

    // Runs one statement; false when it failed and was reported. A template,
    // so that the row loop's statements cost no function object each.
    template <class Statement>
    bool step(int number, Statement&& statement) {
        try {
            statement();
            return true;
        } catch (...) {
            reportCurrentFailure(number);
            return false;
        }
    }

    // The test of a conditional. A test that fails is reported and counts as
    // holding, so the then-branch runs next.
    template <class Condition>
    bool test(int number, Condition&& condition) {
        bool holds = true;
        step(number, [&] { holds = condition(); });
        return holds;
    }

private:
    // Reports the failure being handled under the statement's number.
    void reportCurrentFailure(int number);

    MessageBoxes& boxes_;
    QString errorSource_;
};

}  // namespace app
