// Internal to the expression evaluator: the parser, which builds the tree of
// Nodes (expr_tree.h) from the lexer's tokens with VBA's precedence.
#pragma once

#include <string>
#include <vector>

#include "jet/expr/expr_lexer.h"
#include "jet/expr/expr_tree.h"

namespace jet::expr::detail {

struct ParsedTree {
    NodeP root;
    // Each once, as first written; a Field node's slot is its place in fields.
    std::vector<std::string> fields;
    std::vector<std::string> functions;
};

// Throws ExprError when the tokens are not an expression.
ParsedTree parseTokens(std::vector<Token> tokens);

}  // namespace jet::expr::detail
