/*
 * Turns a column's stored default into a value. The constructor parses the default once as an
 * expression. It refuses unknown functions and any field reference other than the four truth
 * words, and records each word's truth value in the order of fields(). value() evaluates the
 * expression, answering each field reference with its recorded truth. It converts the result
 * through calculatedResult where the column type allows a calculated result, and otherwise gives
 * it as text. Faults in reading throw Error(Unsupported); faults in computing throw
 * Error(Conversion).
 */
#include "jet/table/column_default.h"

#include <map>

#include "jet/core/error.h"
#include "jet/core/literal.h"
#include "jet/core/type_capabilities.h"
#include "jet/expr/expr_errors.h"
#include "jet/table/calculated.h"

namespace jet {

namespace {

// The words Access takes for truth values in a default; True and False
// are the expression language's own.
const std::map<std::string, bool>& truthWords() {
    static const std::map<std::string, bool> words = {{"yes", true}, {"on", true}, {"no", false}, {"off", false}};
    return words;
}

// Access lets a default start with "=", as a control's source does.
std::string expressionText(const std::string& stored) {
    // Skips leading spaces and tabs and then a single "=". A blank default gives an empty string.
    std::size_t start = stored.find_first_not_of(" \t");
    if (start != std::string::npos && stored[start] == '=') ++start;
    return start == std::string::npos ? std::string() : stored.substr(start);
}

std::string describe(const ColumnDef& c) {
    return "the default of the field \"" + c.name + "\" (" + c.defaultValue + ")";
}

expr::Expression parsed(const ColumnDef& c) {
    try {
        return expr::Expression::parse(expressionText(c.defaultValue));
    } catch (const expr::ExprError& e) {
        throw Error(ErrorCode::Unsupported, describe(c) + " cannot be read: " + e.what(), c.name);
    }
}

}  // namespace

ColumnDefault::ColumnDefault(const ColumnDef& column) : column_(column), expression_(parsed(column)) {
    if (!expression_.unknownFunctions().empty())
        throw Error(ErrorCode::Unsupported,
                    describe(column_) + " uses " + expression_.unknownFunctions().front() +
                        ", which this program cannot compute",
                    column_.name);
    for (const std::string& name : expression_.fields()) {
        // The match ignores case, so [YES] and [Off] are taken as well. words_ stays parallel to
        // fields().
        auto word = truthWords().find(lowerAscii(name));
        if (word == truthWords().end())
            throw Error(ErrorCode::Unsupported, describe(column_) + " refers to [" + name + "], which a default cannot",
                        column_.name);
        words_.push_back(word->second);
    }
}

Value ColumnDefault::value(const Format& format) const {
    try {
        const expr::EValue result =
            expression_.evaluate([this](std::size_t i) { return expr::EValue::boolean(words_.at(i)); });
        if (capabilitiesOf(column_.type()).calculatedResult) return calculatedResult(format, column_, result);
        // Columns whose type allows no calculated result get the result as text, or Null.
        return result.isNull() ? Value() : Value(expr::toText(result));
    } catch (const expr::ExprError& e) {
        throw Error(ErrorCode::Conversion, describe(column_) + " cannot be computed for this row: " + e.what(),
                    column_.name);
    }
}

}  // namespace jet
