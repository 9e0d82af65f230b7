// The numbered statements of a reporting handler: each step carries its
// number; a step that fails is reported under that number and the handler
// goes on with the next step, so no failure ever leaves the handler.
#pragma once

#include <QString>
#include <functional>

#include "app/message_boxes.h"

namespace app {

class NumberedStatements {
public:
    // `errorSource` names the handler in the report, e.g.
    // "in Vellamond11/7/2013.Form1.PushButton2_Click ".
    NumberedStatements(MessageBoxes& boxes, QString errorSource);

    // Runs one statement; false when it failed and was reported.
    bool step(int number, const std::function<void()>& statement);

    // The test of a conditional. A test that fails is reported and counts as
    // holding, so the then-branch runs next.
    bool test(int number, const std::function<bool()>& condition);

private:
    MessageBoxes& boxes_;
    QString errorSource_;
};

}  // namespace app
