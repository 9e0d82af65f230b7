// The default of a column: the value Access gives a new row that leaves the
// column out. Access keeps it as the text of an expression ("0", "No",
// "\"n/a\"", "=Date()"), worked out anew for every row.
#pragma once

#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/expr/expression.h"
#include "jet/schema/table_def.h"
#include "jet/storage/format.h"

namespace jet {

class ColumnDefault {
public:
    // Reads the column's DefaultValue, which must not be empty. Throws
    // Error(Unsupported) naming the column when this program cannot compute it.
    explicit ColumnDefault(const ColumnDef& column);

    // The default for a new row, in the column's type where it is one an
    // expression can give, else as text for the column's own conversion.
    // Throws Error(Conversion) naming the column when the result does not fit.
    Value value(const Format& format) const;

private:
    ColumnDef column_;
    expr::Expression expression_;
    std::vector<bool> words_;  // the truth of each Yes/No word it names
};

}  // namespace jet
