// Calculated columns: their expressions, parsed once per table, computed on
// every insert in dependency order and stored in the column's result type,
// wrapped in the header Access puts around calculated values.
#pragma once

#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/expr/expression.h"
#include "jet/schema/table_def.h"
#include "jet/storage/format.h"

namespace jet {

// The refusal of a value given for a calculated column, in Access's words.
std::string calculatedFieldMessage(const std::string& column);

class CalculatedColumns {
public:
    explicit CalculatedColumns(const TableDef& def);

    // Why the table's calculated columns cannot be computed (an expression
    // that cannot be read, an unknown function, a missing field, a cycle,
    // a result type that cannot be stored), or an empty text.
    const std::string& problem() const { return problem_; }
    bool empty() const { return order_.empty(); }

    // Fills each calculated column of `values` (one per column, design
    // order). A value the caller gave for one is refused with
    // Error(Constraint); an expression that fails for this row with
    // Error(Conversion) naming the column, the expression and the reason.
    void compute(const Format& format, const TableDef& def, std::vector<Value>& values) const;

private:
    std::vector<std::size_t> order_;                    // column positions, dependencies first
    std::vector<expr::Expression> expressions_;         // by column position (empty for others)
    std::vector<std::vector<std::size_t>> references_;  // column positions of each one's fields()
    std::string problem_;
};

// The value computed for a calculated column, converted to its result type.
// Throws expr::ExprError when the result cannot be stored in that type.
Value calculatedResult(const Format& format, const ColumnDef& column, const expr::EValue& result);

// The stored bytes of a calculated value: the header, the value in its
// result type, three bytes of padding. Text is compressed where it can be;
// a Memo's bytes (which go into a long value) are not.
// A Null result of a number or date is stored as a header around no bytes,
// as Access stores it; a Null text, Memo or Yes/No is left out of the row.
Bytes encodeCalculatedValue(const ColumnDef& column, const Value& v);
bool storesCalculatedNull(const ColumnDef& column);

}  // namespace jet
