// Encoding a row in the layout of its table: column count, fixed area,
// variable area, the offset table (Jet 3 with its jump table) and the null
// mask. Long values are stored by a LongValueStore before the row is built.
#pragma once

#include <functional>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/core/value.h"
#include "jet/schema/table_def.h"

namespace jet {

// Turns a Memo or OLE value into the descriptor kept in the row; given the
// room the row still has, it may keep short values inline.
using LongValueStore = std::function<Bytes(const ColumnDef& column, const Bytes& data, std::size_t roomInRow)>;

// `values` holds one converted value per column (design order). Throws
// Error(Constraint) when the row exceeds the format's row size.
Bytes encodeRow(const Format& format, const TableDef& table, const std::vector<Value>& values,
                const LongValueStore& store);

// The stored bytes of a value of a fixed-length column, into `out`, which
// holds the column's length.
void putFixedValue(MutableByteSpan out, const ColumnDef& column, const Value& v);
// The stored bytes of a text value (compressed where the column allows; a
// fixed-length column takes the value padded to its size by convertForColumn).
Bytes encodeTextValue(const Format& format, const ColumnDef& column, const std::string& text);

}  // namespace jet
