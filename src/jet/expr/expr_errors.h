// Internal to the expression evaluator: the wording of the errors its parts
// throw, kept in one place so that the same failure reads the same anywhere.
#pragma once

#include <string>

#include "jet/expr/expr_value.h"

namespace jet::expr::detail {

[[noreturn]] inline void syntax(const std::string& why) { throw ExprError("the expression cannot be read: " + why); }
[[noreturn]] inline void unsure(const std::string& what) {
    throw ExprError(what + ", which this program does not compute exactly as Access would");
}
[[noreturn]] inline void badCall(const std::string& fn) {
    throw ExprError("Invalid procedure call or argument to " + fn);
}
[[noreturn]] inline void overflow() { throw ExprError("Overflow"); }
[[noreturn]] inline void mismatch(const std::string& what) { throw ExprError("Type mismatch: " + what); }

}  // namespace jet::expr::detail
