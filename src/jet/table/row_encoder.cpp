#include "jet/table/row_encoder.h"

#include <algorithm>

#include "jet/core/text_codec.h"
#include "jet/table/calculated.h"
#include "jet/table/long_value.h"

namespace jet {

namespace {

constexpr std::size_t kJumpSegment = 256;
constexpr std::size_t kExtDateSize = 42;
constexpr std::size_t kDecimalSize = 17;
constexpr std::uint8_t kJumpFiller = 0xFF;

void writeDigits(MutableByteSpan b, std::size_t at, std::int64_t v, std::size_t n) {
    for (std::size_t i = n; i-- > 0;) {
        b[at + i] = static_cast<std::uint8_t>('0' + v % 10);
        v /= 10;
    }
}

// Whether the text has at most `limit` characters; no text has more
// characters than bytes, so most need no count.
bool fewCharacters(const std::string& text, std::size_t limit) {
    return text.size() <= limit || codePointCount(text) <= limit;
}

struct Placed {
    const ColumnDef* column;
    std::size_t index;
};

// Jet 3: the offsets are single bytes; a jump table says where each further
// 256-byte segment starts. Its length depends on the row's total length,
// which depends on it, so it is settled by iterating.
void appendJet3Trailer(Bytes& row, const std::vector<std::size_t>& offsets, std::size_t varCount,
                       const Bytes& nullMask) {
    std::size_t dataEnd = row.size();
    std::size_t jumps = 0;
    for (;;) {
        std::size_t total = dataEnd + (varCount + 1) + jumps + 1 + nullMask.size();
        std::size_t needed = (total - 1) / kJumpSegment;
        if (needed == jumps) break;
        jumps = needed;
    }
    for (std::size_t i = varCount + 1; i-- > 0;) row.push_back(static_cast<std::uint8_t>(offsets[i] & 0xFF));
    std::vector<std::uint8_t> table(jumps, kJumpFiller);
    for (std::size_t j = 0; j < jumps; ++j) {
        std::size_t threshold = (j + 1) * kJumpSegment;
        for (std::size_t i = 0; i <= varCount; ++i)
            if (offsets[i] >= threshold) {
                table[j] = static_cast<std::uint8_t>(i);
                break;
            }
    }
    for (std::size_t j = jumps; j-- > 0;) row.push_back(table[j]);
    row.push_back(static_cast<std::uint8_t>(varCount));
    row.insert(row.end(), nullMask.begin(), nullMask.end());
}

void appendJet4Trailer(Bytes& row, const std::vector<std::size_t>& offsets, std::size_t varCount,
                       const Bytes& nullMask) {
    auto push16 = [&](std::size_t v) {
        row.push_back(static_cast<std::uint8_t>(v));
        row.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    for (std::size_t i = varCount + 1; i-- > 0;) push16(offsets[i]);
    push16(varCount);
    row.insert(row.end(), nullMask.begin(), nullMask.end());
}

void markPresent(Bytes& nullMask, std::uint16_t number) {
    nullMask[number / 8] |= static_cast<std::uint8_t>(1u << (number % 8));
}

// The column count, then the fixed area: Access expects room for every
// fixed column, null or not.
Bytes startRow(const Format& f, const TableDef& t, std::size_t columnCount) {
    std::size_t fixedEnd = 0;
    for (const ColumnDef& c : t.columns)
        if (c.isFixed() && !c.isBoolean()) fixedEnd = std::max<std::size_t>(fixedEnd, c.fixedOffset + c.length);
    Bytes row(f.rowColumnCountSize + fixedEnd, 0);
    row.reserve(f.maxRowSize + 16);
    if (f.rowColumnCountSize == 1) row[0] = static_cast<std::uint8_t>(columnCount);
    else put16(row, 0, static_cast<std::uint16_t>(columnCount));
    return row;
}

// Yes/No values live in the null mask alone; the other fixed values in
// their place in the fixed area.
void putFixedColumns(const Format& f, const TableDef& t, const std::vector<Value>& values, Bytes& row,
                     Bytes& nullMask) {
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnDef& c = t.columns[i];
        const Value& v = values[i];
        if (c.isMaskBit()) {
            if (v.is<bool>() && v.as<bool>()) markPresent(nullMask, c.number);
            continue;
        }
        if (!c.isFixed() || v.isNull()) continue;
        MutableByteSpan place = MutableByteSpan(row).subspan(f.rowColumnCountSize + c.fixedOffset, c.length);
        if (c.type() == DataType::Text) {
            Bytes data = encodeTextValue(f, c, v.as<std::string>());
            std::copy_n(data.begin(), std::min(data.size(), place.size()), place.begin());
        } else {
            putFixedValue(place, c, v);
        }
        markPresent(nullMask, c.number);
    }
}

// A memo's text is compressed only when it is short enough for Access to
// read it so.
Bytes encodeMemoValue(const Format& f, const ColumnDef& c, const std::string& text) {
    if (f.jet3) return encodeCodePage(text, c.codePage);
    return encodeStoredText(text, c.isCompressedUnicode() && fewCharacters(text, f.maxCompressedText));
}

// The bytes a Memo or OLE value keeps in its long value; a calculated Memo
// wraps its text inside it.
Bytes longValueBytes(const Format& f, const ColumnDef& c, const Value& v) {
    if (c.isCalculated()) return encodeCalculatedValue(c, v);
    if (c.type() == DataType::Memo) return encodeMemoValue(f, c, v.as<std::string>());
    return v.as<Bytes>();
}

// The stored bytes of a value of a variable-length column that is not a
// long value.
Bytes encodeVariableValue(const Format& f, const ColumnDef& c, const Value& v) {
    if (c.isCalculated()) return encodeCalculatedValue(c, v);
    if (c.type() == DataType::Text) return encodeTextValue(f, c, v.as<std::string>());
    if (c.type() == DataType::Binary) return v.as<Bytes>();
    // A variable-length Decimal (ACE declares some with a length of 9)
    // still stores its full 17 bytes, as Access writes it.
    Bytes data(c.type() == DataType::Numeric ? std::max<std::size_t>(c.length, kDecimalSize) : c.length, 0);
    putFixedValue(data, c, v);
    return data;
}

// The variable columns in the order of their offsets.
std::vector<Placed> variableColumns(const TableDef& t) {
    std::vector<Placed> vars;
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (!t.columns[i].isFixed() && !t.columns[i].isMaskBit()) vars.push_back({&t.columns[i], i});
    std::sort(vars.begin(), vars.end(),
              [](const Placed& a, const Placed& b) { return a.column->varIndex < b.column->varIndex; });
    return vars;
}

// Appends the variable values and returns where each starts, then where
// the last ends. A long value may stay in the row when there is room after
// the trailer and the descriptors of the long values still to come.
std::vector<std::size_t> putVariableColumns(const Format& f, const TableDef& t, const std::vector<Value>& values,
                                            const LongValueStore& store, Bytes& row, Bytes& nullMask) {
    const std::size_t varCount = t.varColumnCount;
    const std::vector<Placed> vars = variableColumns(t);
    const std::size_t trailer = (varCount + 1) * f.rowVarOffsetSize + f.rowVarOffsetSize + nullMask.size();
    std::size_t reserved = 0;
    for (const Placed& p : vars)
        if (p.column->isLongValue() && !values[p.index].isNull()) reserved += LongValueLayout::kDescriptorSize;

    std::vector<std::size_t> offsets(varCount + 1, 0);
    std::size_t next = 0;
    for (const Placed& p : vars) {
        const ColumnDef& c = *p.column;
        const Value& v = values[p.index];
        while (next <= c.varIndex) offsets[next++] = row.size();
        if (v.isNull() && !storesCalculatedNull(c)) continue;
        Bytes data;
        if (c.isLongValue()) {
            reserved -= LongValueLayout::kDescriptorSize;
            std::size_t used = row.size() + trailer + reserved;
            data = store(c, longValueBytes(f, c, v), f.maxRowSize > used ? f.maxRowSize - used : 0);
        } else {
            data = encodeVariableValue(f, c, v);
        }
        row.insert(row.end(), data.begin(), data.end());
        markPresent(nullMask, c.number);
    }
    while (next <= varCount) offsets[next++] = row.size();
    return offsets;
}

}  // namespace

void putFixedValue(MutableByteSpan b, const ColumnDef& c, const Value& v) {
    switch (static_cast<DataType>(c.rawType)) {
        case DataType::Byte: put8(b, 0, v.as<std::uint8_t>()); break;
        case DataType::Integer: put16(b, 0, static_cast<std::uint16_t>(v.as<std::int16_t>())); break;
        case DataType::Long:
        case DataType::Complex: put32(b, 0, static_cast<std::uint32_t>(v.as<std::int32_t>())); break;
        case DataType::BigInt: put64(b, 0, static_cast<std::uint64_t>(v.as<std::int64_t>())); break;
        case DataType::Currency: put64(b, 0, static_cast<std::uint64_t>(v.as<Currency>().tenThousandths)); break;
        case DataType::Single: putF32(b, 0, v.as<float>()); break;
        case DataType::Double: putF64(b, 0, v.as<double>()); break;
        case DataType::DateTime: putF64(b, 0, v.as<DateTime>().days); break;
        case DataType::Guid: {
            const auto& g = v.as<Guid>().bytes;
            if (b.size() < g.size()) throw Error(ErrorCode::Corrupt, "a GUID column is shorter than a GUID");
            std::copy(g.begin(), g.end(), b.begin());
            break;
        }
        case DataType::Numeric: {
            const Decimal& d = v.as<Decimal>();
            put8(b, 0, d.negative ? 0x80 : 0x00);
            // Four little-endian words, most significant first.
            put32(b, 1, static_cast<std::uint32_t>(d.high >> 32));
            put32(b, 5, static_cast<std::uint32_t>(d.high));
            put32(b, 9, static_cast<std::uint32_t>(d.low >> 32));
            put32(b, 13, static_cast<std::uint32_t>(d.low));
            break;
        }
        case DataType::ExtDateTime: {
            const ExtDateTime& e = v.as<ExtDateTime>();
            if (b.size() < kExtDateSize) throw Error(ErrorCode::Corrupt, "an extended date column is too short");
            writeDigits(b, 0, e.days, 19);
            b[19] = ':';
            writeDigits(b, 20, e.seconds, 12);
            writeDigits(b, 32, e.hundredNanos, 7);
            b[39] = ':';
            b[40] = '7';
            b[41] = 0;
            break;
        }
        default: throw Error(ErrorCode::Unsupported, "the column \"" + c.name + "\" has a type that cannot be written");
    }
}

Bytes encodeTextValue(const Format& f, const ColumnDef& c, const std::string& text) {
    if (f.jet3) return encodeCodePage(text, c.codePage);
    // Compression would make a fixed-length value shorter than its column.
    return encodeStoredText(text, c.isCompressedUnicode() && !c.isFixed());
}

Bytes encodeRow(const Format& f, const TableDef& t, const std::vector<Value>& values, const LongValueStore& store) {
    const std::size_t columnCount = std::max<std::size_t>(t.maxColumns, t.columns.size());
    Bytes nullMask((columnCount + 7) / 8, 0);
    Bytes row = startRow(f, t, columnCount);
    putFixedColumns(f, t, values, row, nullMask);
    if (t.varColumnCount == 0) {
        row.insert(row.end(), nullMask.begin(), nullMask.end());
    } else {
        std::vector<std::size_t> offsets = putVariableColumns(f, t, values, store, row, nullMask);
        if (f.jet3) appendJet3Trailer(row, offsets, t.varColumnCount, nullMask);
        else appendJet4Trailer(row, offsets, t.varColumnCount, nullMask);
    }
    if (row.size() > f.maxRowSize)
        throw Error(ErrorCode::Constraint, "the row is " + std::to_string(row.size()) +
                                               " bytes long, more than a row can hold (" +
                                               std::to_string(f.maxRowSize) + ")");
    return row;
}

}  // namespace jet
