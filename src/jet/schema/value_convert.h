// Converting a value to what a column stores, the way a user expects:
// whole numbers between integer types when they fit, text to numbers and
// dates when it parses, numbers and dates to text. A value the column
// cannot hold is refused with Error(Conversion) naming the column.
#pragma once

#include "jet/core/value.h"
#include "jet/schema/table_def.h"
#include "jet/storage/format.h"

namespace jet {

// The value in the column's own representation: bool, uint8_t, int16_t,
// int32_t, int64_t, Currency, float, double, DateTime, ExtDateTime,
// std::string (Text, Memo), Bytes (Binary, OLE), Guid, Decimal; or null.
// A complex column takes only null or a ComplexValue, unchanged here
// (complexForColumn fits its records to the column's hidden table), and
// no other column takes a ComplexValue.
Value convertForColumn(const Format& format, const ColumnDef& column, Value input);

// Text forms used when numbers and dates become text.
std::string textOf(const Value& v);

// GUIDs: 32 hex digits grouped 8-4-4-4-12, in braces or not; false for
// any other text. Numbers and dates are read by literal.h.
bool parseGuidText(const std::string& text, Guid& out);

}  // namespace jet
