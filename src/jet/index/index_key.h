// The key of one row in one physical index: for each indexed column a start
// flag and the value's sortable bytes, in the column order of the index.
// Comparing two keys byte by byte (a shorter key first when one is the
// start of the other) gives the order of the index; a descending column
// stores its bytes inverted. The row pointer that follows the key inside an
// index entry is not part of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/core/value.h"
#include "jet/schema/table_def.h"
#include "jet/storage/format.h"

namespace jet {

// The first byte of each column's part of a key.
namespace key_flags {
constexpr std::uint8_t kAscending = 0x7F;
constexpr std::uint8_t kDescending = 0x80;
// A null value is its flag alone; it sorts first ascending, last descending.
constexpr std::uint8_t kAscendingNull = 0x00;
constexpr std::uint8_t kDescendingNull = 0xFF;
}  // namespace key_flags

// Why the engine cannot build keys for the index (a column type that cannot
// be indexed, a text column in a sort order it has no tables for), or
// nothing when it can. Lets a writer refuse a table's writes up front
// instead of failing half way through a row.
std::optional<std::string> keyProblem(const TableDef& table, const RealIndex& index);
inline bool canEncodeKeys(const TableDef& table, const RealIndex& index) { return !keyProblem(table, index); }

// Whether every key column of the row is null. Yes/No columns are never
// null: their null-mask bit is their value. A unique index takes any number
// of rows with an all-null key (the samples hold several in unique
// indexes); such keys are left out of uniqueness checks.
bool isNullKey(const TableDef& table, const RealIndex& index, const std::vector<Value>& row);

// Whether the row has an entry in the index at all: an index that ignores
// nulls leaves out the rows whose key columns are all null.
bool rowHasEntry(const TableDef& table, const RealIndex& index, const std::vector<Value>& row);

// The key bytes of `row` (every column's value, in design order, in the
// column's own representation as the row decoder returns it).
// Throws Error(Unsupported) with keyProblem's reason when the index cannot
// be keyed, and Error(Conversion) when a value is not of its column's type.
Bytes encodeKey(const Format& format, const TableDef& table, const RealIndex& index, const std::vector<Value>& row);

// One column's part of a key, start flag included.
void appendColumnKey(Bytes& out, const Format& format, const ColumnDef& column, const Value& value, bool ascending);

}  // namespace jet
