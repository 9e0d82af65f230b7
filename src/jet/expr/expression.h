// The expressions of Access calculated columns: a lexer, a parser to a
// tree and an evaluator over one row's values, with VBA's operators,
// precedence, Null rules and type coercion (expr_value.h). A function the
// evaluator does not know is found when the expression is parsed
// (unknownFunctions), so that a table can be refused before any row.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/expr/expr_value.h"

namespace jet::expr {

struct Node;

class Expression {
public:
    // Throws ExprError when the text is not an expression.
    static Expression parse(const std::string& text);

    const std::string& text() const { return text_; }
    // Field names referenced, each once, as written (without brackets).
    const std::vector<std::string>& fields() const { return fields_; }
    // Functions called that the evaluator does not know, each once.
    const std::vector<std::string>& unknownFunctions() const { return unknown_; }

    // The value of a referenced field, by its place in fields(); throws
    // ExprError when it has none.
    using Lookup = std::function<EValue(std::size_t field)>;
    // Throws ExprError when the expression fails for these values.
    EValue evaluate(const Lookup& lookup) const;

private:
    std::string text_;
    std::shared_ptr<const Node> root_;
    std::vector<std::string> fields_;
    std::vector<std::string> unknown_;
};

// Whether the evaluator implements the function (case-insensitive).
bool knownFunction(const std::string& name);

// An engine value as the evaluator sees it; throws ExprError for values
// expressions cannot use (binary data, GUIDs, extended dates, big integers).
EValue fromValue(const Value& v);

}  // namespace jet::expr
