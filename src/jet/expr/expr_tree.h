// Internal to the expression evaluator: the tree the parser builds and the
// evaluator walks, and the evaluated arguments a function receives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jet/expr/expr_value.h"

namespace jet::expr {

enum class Kind { Literal, Field, Unary, Binary, Call, IsNull, Between, In, Like };

// Outside detail: Expression (expression.h) holds the root of the tree.
struct Node {
    Kind kind = Kind::Literal;
    std::string op;  // operator (lower case) or function name (lower case)
    EValue value;    // literal
    std::string name;
    bool negated = false;  // Is Not Null, Not Between, Not In, Not Like
    std::size_t slot = 0;  // a field's place in Expression::fields()
    std::vector<std::shared_ptr<const Node>> args;
};

namespace detail {

using NodeP = std::shared_ptr<const Node>;
using Args = std::vector<EValue>;

}  // namespace detail

}  // namespace jet::expr
