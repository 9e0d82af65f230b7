// Decoding of table rows: the column count, the fixed-length area, the
// variable-length area with its offset table (and Jet 3 jump table), and
// the null mask at the end, which also carries Yes/No values.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/core/bytes.h"
#include "jet/core/value.h"
#include "jet/schema/table_def.h"

namespace jet {

class Pager;

// Where each stored column of one row lies.
struct RowLayout {
    std::size_t columnCount = 0;  // columns the row was written with
    std::size_t nullMaskSize = 0;
    std::vector<std::size_t> varOffsets;  // varCount + 1 entries, the last is the end of data
    bool columnPresent(const ByteSpan& row, std::uint16_t number) const;
};

// `hasVarColumns` is false for tables without variable-length columns,
// whose rows carry no offset table at all.
RowLayout parseRowLayout(const Format& f, ByteSpan row, bool hasVarColumns);

class RowDecoder {
public:
    RowDecoder(Pager& pager, const TableDef& table);

    // Every column, in design order.
    std::vector<Value> decode(ByteSpan row) const;
    Value decodeColumn(ByteSpan row, const RowLayout& layout, std::size_t column) const;

    // The raw bytes of a column, without long values resolved; empty for
    // null and for Yes/No columns. `isNull` tells them apart.
    ByteSpan columnBytes(ByteSpan row, const RowLayout& layout, std::size_t column, bool& isNull) const;

private:
    Value decodeBytes(const ColumnDef& c, ByteSpan data) const;

    Pager& pager_;
    const TableDef& table_;
    const Format& format_;
};

// Decoding of a single value from its stored bytes, shared with the index
// reader and the writer's round-trip checks.
Value decodeFixedValue(const ColumnDef& c, ByteSpan data);
Decimal decodeDecimal(ByteSpan data, std::uint8_t scale);
ExtDateTime decodeExtDateTime(ByteSpan data);

// Calculated columns wrap their value in a small header.
struct CalculatedLayout {
    static constexpr std::size_t kDataLengthOffset = 16;
    static constexpr std::size_t kDataOffset = 20;
    static constexpr std::size_t kExtraBytes = 23;
};
ByteSpan unwrapCalculated(ByteSpan data);
Decimal decodeCalculatedDecimal(ByteSpan data);

}  // namespace jet
