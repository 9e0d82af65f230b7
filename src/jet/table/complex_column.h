// Attachment, multi-value and version-history columns. A row stores only a
// complex id in such a column; the child records live in a hidden "flat"
// table of the column, one row per record, whose foreign-key column holds
// that id. MSysComplexColumns ties each column (by its ComplexID) to the
// flat table and to a type table whose columns are the record's fields;
// the shape of the type table tells what the column holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/schema/table_def.h"

namespace jet {

class Tables;
class Pager;

struct ComplexColumn {
    ComplexKind kind = ComplexKind::Unknown;
    std::string flatTableName;
    // As read when the column was resolved: its columns hold; its counters
    // and index roots change as rows are added and are read afresh.
    TableDef flatDef;
    std::size_t foreignKey = 0;           // flat column holding the parent row's complex id
    std::size_t childId = 0;              // the flat table's own auto-number
    std::vector<std::size_t> fields;      // flat columns of the record's fields
    std::vector<ComplexField> fieldInfo;  // their names and types, in the same order
};

// Finds the hidden tables of `column`. Throws Error(Corrupt) when they are
// missing or not of the shape a complex column needs.
ComplexColumn resolveComplexColumn(Tables& tables, const ColumnDef& column);

// The records behind `id`, found through the flat table's index on its
// foreign key.
ComplexValue readComplexValue(Pager& pager, const ComplexColumn& column, std::int32_t id);

// `input` as the complex field `parent` (whose hidden tables are `target`)
// stores it: null stays null; the records of a value of the same kind are
// laid out as the target's fields, each converted for its column. Anything
// else is refused with Error(Conversion) naming the field.
Value complexForColumn(const Format& format, const ColumnDef& parent, const ComplexColumn& target, const Value& input);

}  // namespace jet
