// Internal to the evaluator's values: what expr_value.cpp and expr_decimal.cpp
// share, the Decimal's limit and helpers.
#pragma once

#include <string>

#include "jet/expr/expr_value.h"

namespace jet::expr::detail {

inline constexpr U128 kDecLimit = static_cast<U128>(1) << 96;

U128 pow10u(int n);
// Drops trailing zeros of the fraction, keeping at least `floor` decimals.
Dec stripZeros(Dec d, int floor);

}  // namespace jet::expr::detail
