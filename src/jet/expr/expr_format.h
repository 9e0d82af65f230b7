// Internal to the expression evaluator: the Format function's number and
// date patterns, and the parts of a date, which the date functions share.
#pragma once

#include <string>

#include "jet/expr/expr_tree.h"

namespace jet::expr::detail {

struct Civil {
    int y, m, d, h, mi, s;
};

// Refuses a date with fractions of a second.
Civil civil(double days);
// Weekday of a date, 1 = Sunday.
int weekdayOf(double days);

extern const char* const kMonths[12];
extern const char* const kDays[7];

// Format(value[, pattern[, first day[, first week]]]).
EValue formatFn(const Args& a);

}  // namespace jet::expr::detail
