// Internal to the expression evaluator: the table of the functions it
// implements, each with its number of arguments and its handler.
#pragma once

#include <cstddef>
#include <string>

#include "jet/expr/expr_tree.h"

namespace jet::expr::detail {

// Arguments arrive evaluated; `fn` is the name in lower case, for messages
// and for handlers that serve a family of functions.
using Handler = EValue (*)(const std::string& fn, const Args& a);

struct FunctionDef {
    std::size_t minArgs;
    std::size_t maxArgs;
    Handler run;
};

// The function of that name (any case, a $ suffix ignored), or null.
const FunctionDef* findFunction(const std::string& name);

}  // namespace jet::expr::detail
