/*
 * Decodes stored rows into Values. parseRowLayout reads a row's column count, its null mask at the
 * end, and its table of variable-length offsets. RowDecoder uses that layout to slice out each
 * column's bytes and convert them by type. Fixed columns sit at their offset after the column
 * count, variable columns lie between consecutive offsets, bit columns are read straight from the
 * null mask, and Memo and OLE bytes are fetched through readLongValue. Jet 3 rows, with one-byte
 * offsets and a jump table, take their own path.
 */
#include "jet/table/row_codec.h"

#include <algorithm>

#include "jet/core/calendar.h"
#include "jet/core/text_codec.h"
#include "jet/storage/pager.h"
#include "jet/table/long_value.h"

namespace jet {

namespace {

constexpr std::size_t kJumpSegment = 256;
constexpr std::size_t kExtDateDayDigits = 19;
constexpr std::size_t kExtDateSecondDigits = 12;
constexpr std::size_t kExtDateFractionDigits = 7;
// One sign byte followed by four 32-bit words.
constexpr std::size_t kDecimalSize = 17;
constexpr std::uint8_t kDecimalNegative = 0x80;

// Bits are counted from the least significant bit of each byte, so bit 10 is byte 1 under mask
// 0x04.
bool bitSet(ByteSpan mask, std::size_t bit) { return (mask[bit / 8] & (1u << (bit % 8))) != 0; }

// Nineteen digits, the most a field has, still fit an unsigned 64-bit value.
std::uint64_t asciiDigits(ByteSpan b, std::size_t off, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t c = u8(b, off + i);
        if (c < '0' || c > '9')
            throw Error(ErrorCode::Corrupt, "an extended date holds a character that is not a digit");
        v = v * 10 + (c - '0');
    }
    return v;
}

// Jet 3 keeps one-byte offsets; rows longer than 255 bytes add a jump table
// listing the first variable column of each further 256-byte segment.
std::vector<std::size_t> jet3VarOffsets(ByteSpan row, std::size_t nullMaskSize) {
    std::size_t rowEnd = row.size() - 1;
    if (row.size() < nullMaskSize + 2) throw Error(ErrorCode::Corrupt, "a row is too short for its null mask");
    std::size_t varCount = u8(row, rowEnd - nullMaskSize);
    // There is one jump entry per full 256-byte segment past the first; for example, a 600-byte
    // row has 599/256 = 2.
    std::size_t jumps = (row.size() - 1) / kJumpSegment;
    if (rowEnd < nullMaskSize + jumps + 1) throw Error(ErrorCode::Corrupt, "a row's jump table is damaged");
    std::size_t colOffset = rowEnd - nullMaskSize - jumps - 1;
    if (colOffset < varCount) throw Error(ErrorCode::Corrupt, "a row's offset table is damaged");
    // The last jump entry may be a filler that no offset needs.
    if ((colOffset - varCount) / kJumpSegment < jumps) --jumps;
    std::vector<std::size_t> out(varCount + 1);
    std::size_t used = 0;
    for (std::size_t i = 0; i <= varCount; ++i) {
        while (used < jumps && i == u8(row, rowEnd - nullMaskSize - used - 1)) ++used;
        out[i] = u8(row, colOffset - i) + used * kJumpSegment;
    }
    return out;
}

}  // namespace

RowLayout parseRowLayout(const Format& f, ByteSpan row, bool hasVarColumns) {
    RowLayout l;
    if (row.size() < f.rowColumnCountSize) throw Error(ErrorCode::Corrupt, "a row is empty");
    l.columnCount = f.rowColumnCountSize == 1 ? u8(row, 0) : u16(row, 0);
    l.nullMaskSize = (l.columnCount + 7) / 8;
    // The column count is read from the row's start and the null mask from its end. A row without
    // variable columns gets one offset: the start of the null mask.
    if (row.size() < l.nullMaskSize + f.rowColumnCountSize)
        throw Error(ErrorCode::Corrupt, "a row is too short for its null mask");
    if (!hasVarColumns) {
        l.varOffsets.assign(1, row.size() - l.nullMaskSize);
    } else if (f.jet3) {
        l.varOffsets = jet3VarOffsets(row, l.nullMaskSize);
    } else {
        // In later formats a 2-byte variable count sits just before the null mask, with varCount+1
        // two-byte offsets stored backward from it. The last of these offsets ends the final
        // value.
        std::size_t countPos = row.size() - l.nullMaskSize - 2;
        std::size_t varCount = u16(row, countPos);
        if (countPos < 2 * (varCount + 1)) throw Error(ErrorCode::Corrupt, "a row's offset table is damaged");
        l.varOffsets.resize(varCount + 1);
        for (std::size_t i = 0; i <= varCount; ++i) l.varOffsets[i] = u16(row, countPos - 2 * (i + 1));
    }
    return l;
}

// A set bit means the column has a value. Numbers at or past the row's own column count read as
// absent, and therefore as null.
bool RowLayout::columnPresent(const ByteSpan& row, std::uint16_t number) const {
    if (number >= columnCount) return false;
    return bitSet(row.subspan(row.size() - nullMaskSize), number);
}

Decimal decodeDecimal(ByteSpan data, std::uint8_t scale) {
    if (data.size() < kDecimalSize) throw Error(ErrorCode::Corrupt, "a decimal value is truncated");
    Decimal d;
    d.negative = (data[0] & kDecimalNegative) != 0;
    // The scale comes from the column definition, not from the stored bytes.
    d.scale = scale;
    // Four little-endian 32-bit words, the most significant first.
    d.high = (static_cast<std::uint64_t>(u32(data, 1)) << 32) | u32(data, 5);
    d.low = (static_cast<std::uint64_t>(u32(data, 9)) << 32) | u32(data, 13);
    return d;
}

ExtDateTime decodeExtDateTime(ByteSpan data) {
    // Access keeps extended dates between 0001-01-01 and 9999-12-31.
    static const auto lastDay = static_cast<std::uint64_t>(daysFromCivil(9999, 12, 31) - kDaysFromCivilEpochToYearOne);
    // The digits are laid out as 19 for the day count at 0..18, one byte at 19 that is never read,
    // 12 for the seconds at 20..31, and 7 for hundreds of nanoseconds at 32..38. Only the day
    // count and the seconds are range-checked.
    std::uint64_t days = asciiDigits(data, 0, kExtDateDayDigits);
    if (days > lastDay) throw Error(ErrorCode::Corrupt, "an extended date lies past the year 9999");
    ExtDateTime e;
    e.days = static_cast<std::int64_t>(days);
    e.seconds = static_cast<std::int64_t>(asciiDigits(data, kExtDateDayDigits + 1, kExtDateSecondDigits));
    e.hundredNanos = static_cast<std::int64_t>(
        asciiDigits(data, kExtDateDayDigits + 1 + kExtDateSecondDigits, kExtDateFractionDigits));
    if (e.seconds >= 86400) throw Error(ErrorCode::Corrupt, "an extended date has more seconds than a day");
    return e;
}

// A calculated decimal: total length, scale, sign, then the magnitude as
// little-endian words from the most significant, a 4-byte word first when
// the length is not a whole number of 8-byte words.
Decimal decodeCalculatedDecimal(ByteSpan data) {
    // Example: a total of 14 gives n = 12, which is not a multiple of 8, so a 4-byte word is read
    // first and then one 8-byte word shifted in below it. A total field of 0 stands for the whole
    // span.
    __extension__ typedef unsigned __int128 U128;
    std::size_t total = u16(data, 0);
    if (total == 0) total = data.size();
    if (total < 2) throw Error(ErrorCode::Corrupt, "a calculated decimal is truncated");
    std::size_t n = std::min<std::size_t>((total - 2) / 4 * 4, 16);
    ByteSpan mag = sub(data, 4, n);
    U128 v = 0;
    std::size_t pos = 0;
    if (n % 8 != 0) {
        v = u32(mag, 0);
        pos = 4;
    }
    for (; pos < n; pos += 8) v = (v << 64) | u64(mag, pos);
    Decimal d;
    d.negative = u8(data, 3) != 0;
    d.scale = u8(data, 2);
    d.high = static_cast<std::uint64_t>(v >> 64);
    d.low = static_cast<std::uint64_t>(v);
    return d;
}

// Data shorter than the header is returned unchanged. The stated length is clamped to the bytes
// actually present.
ByteSpan unwrapCalculated(ByteSpan data) {
    if (data.size() < CalculatedLayout::kDataOffset) return data;
    std::size_t len = u32(data, CalculatedLayout::kDataLengthOffset);
    std::size_t avail = data.size() - CalculatedLayout::kDataOffset;
    return data.subspan(CalculatedLayout::kDataOffset, std::min(len, avail));
}

Value decodeFixedValue(const ColumnDef& c, ByteSpan d) {
    switch (static_cast<DataType>(c.rawType)) {
        // An empty Boolean reads as false. A Complex column yields its 32-bit id, and any type
        // without a case yields its raw bytes.
        case DataType::Boolean: return Value(d.empty() ? false : d[0] != 0);
        case DataType::Byte: return Value(u8(d, 0));
        case DataType::Integer: return Value(i16(d, 0));
        case DataType::Long: return Value(i32(d, 0));
        case DataType::Complex: return Value(i32(d, 0));
        case DataType::Currency: return Value(Currency{i64(d, 0)});
        case DataType::Single: return Value(f32(d, 0));
        case DataType::Double: return Value(f64(d, 0));
        case DataType::DateTime: return Value(DateTime{f64(d, 0)});
        case DataType::BigInt: return Value(i64(d, 0));
        case DataType::Guid: {
            Guid g;
            ByteSpan s = sub(d, 0, 16);
            std::copy(s.begin(), s.end(), g.bytes.begin());
            return Value(g);
        }
        case DataType::Numeric: return Value(decodeDecimal(d, c.scale));
        case DataType::ExtDateTime: return Value(decodeExtDateTime(d));
        default: return Value(Bytes(d.begin(), d.end()));
    }
}

RowDecoder::RowDecoder(Pager& pager, const TableDef& table) : pager_(pager), table_(table), format_(pager.format()) {}

// isNull is an out-parameter. Mask-bit columns return an empty span, since their value is the
// null-mask bit itself. A fixed column lies at its fixedOffset past the column-count bytes.
ByteSpan RowDecoder::columnBytes(ByteSpan row, const RowLayout& l, std::size_t index, bool& isNull) const {
    const ColumnDef& c = table_.columns[index];
    isNull = !l.columnPresent(row, c.number);
    if (isNull || c.isMaskBit()) return {};
    if (c.isFixed()) return sub(row, format_.rowColumnCountSize + c.fixedOffset, c.length);
    // The value needs both offset varIndex and offset varIndex+1, so an offset table too short for
    // that reads as null.
    if (static_cast<std::size_t>(c.varIndex) + 1 >= l.varOffsets.size()) {
        isNull = true;  // added after this row was written
        return {};
    }
    std::size_t start = l.varOffsets[c.varIndex];
    std::size_t end = l.varOffsets[c.varIndex + 1];
    if (end < start) throw Error(ErrorCode::Corrupt, "a variable-length value has a negative length");
    return sub(row, start, end - start);
}

Value RowDecoder::decodeBytes(const ColumnDef& c, ByteSpan data) const {
    // Calculated values carry a small header; a long value has it inside
    // the stored bytes rather than around the descriptor.
    if (c.isCalculated() && c.type() != DataType::Memo) data = unwrapCalculated(data);
    auto text = [&](ByteSpan bytes) { return Value(decodeColumnText(format_.jet3, bytes, c.codePage)); };
    switch (static_cast<DataType>(c.rawType)) {
        case DataType::Text: return text(data);
        case DataType::Memo: {
            Bytes v = readLongValue(pager_, data);
            // For a calculated Memo the header sits inside the fetched long value, so it is
            // stripped only after readLongValue.
            return c.isCalculated() ? text(unwrapCalculated(v)) : text(v);
        }
        case DataType::OLE: return Value(readLongValue(pager_, data));
        case DataType::Binary: return Value(Bytes(data.begin(), data.end()));
        case DataType::Boolean: return Value(!data.empty() && data[0] != 0);
        default: break;
    }
    if (!c.isKnownType()) return Value(Bytes(data.begin(), data.end()));
    // An empty calculated value is null. A calculated Numeric uses the variable-length layout, not
    // the 17-byte one.
    if (c.isCalculated() && data.empty()) return Value();
    if (c.isCalculated() && c.type() == DataType::Numeric) return Value(decodeCalculatedDecimal(data));
    return decodeFixedValue(c, data);
}

Value RowDecoder::decodeColumn(ByteSpan row, const RowLayout& l, std::size_t index) const {
    const ColumnDef& c = table_.columns[index];
    // A mask-bit column is never null: a clear bit reads as false.
    if (c.isMaskBit()) return Value(l.columnPresent(row, c.number));
    bool isNull = false;
    ByteSpan data = columnBytes(row, l, index, isNull);
    if (isNull) return Value();
    return decodeBytes(c, data);
}

std::vector<Value> RowDecoder::decode(ByteSpan row) const {
    // The layout is parsed once per row, and values come out in the order of table_.columns.
    RowLayout l = parseRowLayout(format_, row, table_.varColumnCount > 0);
    std::vector<Value> out;
    out.reserve(table_.columns.size());
    for (std::size_t i = 0; i < table_.columns.size(); ++i) out.push_back(decodeColumn(row, l, i));
    return out;
}

}  // namespace jet
