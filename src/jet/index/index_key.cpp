/*
 * Builds the sortable key bytes of a row for one physical index, so that comparing keys byte by
 * byte gives index order. encodeKey first asks keyProblem whether every column can be keyed. It
 * then appends each index column's part through appendColumnKey, which writes the start flag and
 * hands non-null, non-Yes/No values to appendValue. appendValue picks an encoder by column type;
 * each encoder writes big-endian bytes arranged to sort unsigned and inverts its own bytes for a
 * descending column. isNullKey and rowHasEntry use the same column lookups to decide whether a
 * row's key is null and whether it gets an entry.
 */
#include "jet/index/index_key.h"

#include <algorithm>
#include <cstring>

#include "jet/core/type_capabilities.h"
#include "jet/index/text_key.h"

namespace jet {

namespace {

// Yes/No keys: one byte after the flag, true sorting first ascending.
constexpr std::uint8_t kAscendingTrue = 0x00;
constexpr std::uint8_t kAscendingFalse = 0xFF;

constexpr std::uint8_t kSignBit = 0x80;

// Decimal keys: a sign byte and the magnitude as 16 big-endian bytes.
constexpr std::size_t kDecimalMagnitudeBytes = 16;
// Both branches of appendDecimal write one of these into the sign byte after the magnitude is laid
// down.
constexpr std::uint8_t kDecimalPositiveSign = 0xFF;
constexpr std::uint8_t kDecimalNegativeSign = 0x00;

// Binary and GUID keys are cut into segments of eight bytes, each followed
// by a length byte; the length of a segment with more data after it is
// nine.
constexpr std::size_t kBinarySegment = 8;
// Nine is above any real segment length (one to eight), so a longer value sorts after a shorter
// one that shares its first segments.
constexpr std::uint8_t kMoreSegments = 9;

// Extended dates index their 42-character stored text in blocks of eight,
// each followed by a tab, then the last two characters and a fixed trailer.
constexpr std::size_t kExtDateDayDigits = 19;
constexpr std::size_t kExtDateSecondDigits = 12;
constexpr std::size_t kExtDateFractionDigits = 7;
constexpr std::uint8_t kExtDateSuffix[] = {':', '7', 0x00};
// Five blocks of eight cover 40 of the 42 text bytes (19 day digits, the colon, 12 second digits,
// 7 fraction digits and the 3-byte suffix); the last two follow the fifth block's tab.
constexpr std::size_t kExtDateBlocks = 5;
constexpr std::uint8_t kExtDateBlockEnd = 0x09;
constexpr std::uint8_t kExtDateTrailer[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};

// Flips bytes [from, to) of b, so that for a descending column a larger value gives smaller bytes.
void invert(Bytes& b, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) b[i] = static_cast<std::uint8_t>(~b[i]);
}

// Writes the low `size` bytes of v, most significant first, so that unsigned byte order matches
// numeric order.
void appendBigEndian(Bytes& out, std::uint64_t v, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * (size - 1 - i))));
}

template <typename T>
const T& valueAs(const Value& v, const ColumnDef& c) {
    // Checks the type the Value holds against the one the column's type expects before as<T>() is
    // called.
    if (!v.is<T>())
        throw Error(ErrorCode::Conversion,
                    "the value for the index column " + c.name + " is not a " + dataTypeName(c.rawType) + " value");
    return v.as<T>();
}

// Two's-complement integers sort as unsigned once the sign bit is flipped.
void appendInteger(Bytes& out, std::int64_t v, std::size_t size, bool ascending) {
    std::size_t at = out.size();
    appendBigEndian(out, static_cast<std::uint64_t>(v), size);
    // Worked: a 16-bit -1 is 0xFFFF and becomes 0x7FFF, while 0 becomes 0x8000, so -1 sorts first.
    // For a descending column the whole field is then inverted; the flag before it is not.
    out[at] ^= kSignBit;
    if (!ascending) invert(out, at, out.size());
}

// IEEE numbers: positive ones sort once the sign bit is set, negative ones
// once every bit is inverted.
void appendFloating(Bytes& out, std::uint64_t bits, std::size_t size, bool ascending) {
    std::size_t at = out.size();
    appendBigEndian(out, bits, size);
    bool negative = (out[at] & kSignBit) != 0;
    if (!negative) out[at] ^= kSignBit;
    // negative == ascending selects what to invert: negatives when ascending, non-negatives when
    // descending. Worked: 1.0 (0x3FF0…) gets the sign bit and reads 0xBFF0…, while -1.0 (0xBFF0…)
    // inverts to 0x400F…, so -1.0 sorts first ascending. Descending, 1.0 inverts to 0x400F… and
    // -1.0 keeps 0xBFF0…, putting 1.0 first.
    if (negative == ascending) invert(out, at, out.size());
}

void appendDecimal(Bytes& out, const Format& f, const ColumnDef& c, const Decimal& d, bool ascending) {
    // The key holds only the sign and the unscaled magnitude, not the scale, so a decimal of
    // another scale is refused rather than keyed.
    if (d.scale != c.scale)
        throw Error(ErrorCode::Conversion, "the decimal for the index column " + c.name + " has scale " +
                                               std::to_string(d.scale) + " instead of the column's " +
                                               std::to_string(c.scale));
    std::size_t at = out.size();
    // A placeholder only: both branches below overwrite this sign byte.
    out.push_back(d.negative ? kSignBit : 0);
    appendBigEndian(out, d.high, kDecimalMagnitudeBytes / 2);
    appendBigEndian(out, d.low, kDecimalMagnitudeBytes / 2);
    if (f.version <= Version::Jet4) {
        // Jet 3 and Jet 4 set the sign byte after inverting, so their
        // descending indexes put negative numbers before positive ones;
        // the keys must keep that order in those files.
        if (d.negative == ascending) invert(out, at, out.size());
        // Worked: a negative value ascending has its magnitude inverted and gets 0x00; a positive
        // one descending also has it inverted but gets 0xFF. So in a descending index the
        // negatives, starting 0x00, still come first.
        out[at] = d.negative ? kDecimalNegativeSign : kDecimalPositiveSign;
    } else {
        // Here the sign byte starts at 0xFF and is inverted along with the magnitude, so a
        // negative ascending value or a positive descending one begins with 0x00.
        out[at] = kDecimalPositiveSign;
        if (d.negative == ascending) invert(out, at, out.size());
    }
}

void appendBinary(Bytes& out, ByteSpan data, bool ascending) {
    std::size_t pos = 0;
    // Worked for 10 bytes: one full segment of eight followed by 9, then the last two bytes padded
    // with six zeros and the length 2, eighteen bytes in all. Exactly eight bytes make a single
    // segment ending in 8, and empty data writes nothing.
    while (data.size() - pos > kBinarySegment) {
        std::size_t at = out.size();
        out.insert(out.end(), data.begin() + pos, data.begin() + pos + kBinarySegment);
        // The length byte of a full segment stays as it is when descending.
        if (!ascending) invert(out, at, out.size());
        out.push_back(kMoreSegments);
        pos += kBinarySegment;
    }
    std::size_t rest = data.size() - pos;
    if (rest == 0) return;
    std::size_t at = out.size();
    out.insert(out.end(), data.begin() + pos, data.end());
    out.insert(out.end(), kBinarySegment - rest, 0);
    out.push_back(static_cast<std::uint8_t>(rest));
    // The padding zeros and the final length byte are inverted along with the data when
    // descending.
    if (!ascending) invert(out, at, out.size());
}

// The key uses the GUID's text order: its first three groups big-endian.
void appendGuid(Bytes& out, const Guid& g, bool ascending) {
    Bytes b(g.bytes.begin(), g.bytes.end());
    // Reverses the first four bytes, then the next two, then the next two, so that byte order
    // follows the GUID's text order; the last eight stay as they are. The 16 bytes then make two
    // eight-byte segments.
    std::reverse(b.begin(), b.begin() + 4);
    std::reverse(b.begin() + 4, b.begin() + 6);
    std::reverse(b.begin() + 6, b.begin() + 8);
    appendBinary(out, b, ascending);
}

// Writes v as exactly `digits` zero-padded decimal characters, filling from the right: 42 with
// five digits gives "00042".
void appendDigits(Bytes& out, std::int64_t v, std::size_t digits) {
    std::size_t at = out.size();
    out.insert(out.end(), digits, '0');
    for (std::size_t i = 0; i < digits; ++i, v /= 10)
        out[at + digits - 1 - i] = static_cast<std::uint8_t>('0' + v % 10);
}

void appendExtDate(Bytes& out, const ColumnDef& c, const ExtDateTime& e, bool ascending) {
    // A negative part would give non-digit characters through v % 10, so such a date is refused.
    if (e.days < 0 || e.seconds < 0 || e.hundredNanos < 0)
        throw Error(ErrorCode::Conversion, "the extended date for the index column " + c.name + " is out of range");
    Bytes text;
    appendDigits(text, e.days, kExtDateDayDigits);
    text.push_back(':');
    appendDigits(text, e.seconds, kExtDateSecondDigits);
    appendDigits(text, e.hundredNanos, kExtDateFractionDigits);
    text.insert(text.end(), std::begin(kExtDateSuffix), std::end(kExtDateSuffix));
    // The 42 text bytes are inverted before being cut into blocks, so the tab after each block
    // stays as it is; the trailer is inverted separately below.
    if (!ascending) invert(text, 0, text.size());
    std::size_t pos = 0;
    // The part after the flag is 5 × (8 + 1) + 2 + 7 = 54 bytes.
    for (std::size_t i = 0; i < kExtDateBlocks; ++i, pos += kBinarySegment) {
        out.insert(out.end(), text.begin() + pos, text.begin() + pos + kBinarySegment);
        out.push_back(kExtDateBlockEnd);
    }
    out.insert(out.end(), text.begin() + pos, text.end());
    std::size_t at = out.size();
    out.insert(out.end(), std::begin(kExtDateTrailer), std::end(kExtDateTrailer));
    if (!ascending) invert(out, at, out.size());
}

template <typename T>
std::uint64_t bitsOf(T v) {
    // A 32-bit integer for float and a 64-bit one for double, so that memcpy copies exactly the
    // value's bits.
    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t> bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

void appendValue(Bytes& out, const Format& f, const ColumnDef& c, const Value& v, bool ascending) {
    switch (c.type()) {
        case DataType::Byte: {
            std::uint8_t b = valueAs<std::uint8_t>(v, c);
            // A Byte is unsigned, so its single byte already sorts; descending just inverts it.
            out.push_back(ascending ? b : static_cast<std::uint8_t>(~b));
            return;
        }
        case DataType::Integer: return appendInteger(out, valueAs<std::int16_t>(v, c), 2, ascending);
        case DataType::Long:
        // Complex columns key their 32-bit integer exactly like Long.
        case DataType::Complex: return appendInteger(out, valueAs<std::int32_t>(v, c), 4, ascending);
        case DataType::BigInt: return appendInteger(out, valueAs<std::int64_t>(v, c), 8, ascending);
        case DataType::Currency: return appendInteger(out, valueAs<Currency>(v, c).tenThousandths, 8, ascending);
        case DataType::Single: return appendFloating(out, bitsOf(valueAs<float>(v, c)), 4, ascending);
        case DataType::Double: return appendFloating(out, bitsOf(valueAs<double>(v, c)), 8, ascending);
        // A DateTime keys as the double in its days field, so it orders like any Double.
        case DataType::DateTime: return appendFloating(out, bitsOf(valueAs<DateTime>(v, c).days), 8, ascending);
        case DataType::Numeric: return appendDecimal(out, f, c, valueAs<Decimal>(v, c), ascending);
        case DataType::Guid: return appendGuid(out, valueAs<Guid>(v, c), ascending);
        case DataType::Binary: return appendBinary(out, valueAs<Bytes>(v, c), ascending);
        case DataType::Text:
        case DataType::Memo: return appendTextKey(out, valueAs<std::string>(v, c), c.sortOrder, ascending);
        case DataType::ExtDateTime: return appendExtDate(out, c, valueAs<ExtDateTime>(v, c), ascending);
        default:
            throw Error(ErrorCode::Unsupported,
                        "the column " + c.name + " of type " + dataTypeName(c.rawType) + " cannot be in an index key");
    }
}

// A column number outside the table's columns means the stored index definition is damaged, hence
// Corrupt rather than Usage.
const ColumnDef& keyColumn(const TableDef& t, const IndexColumn& ic) {
    if (ic.column >= t.columns.size())
        throw Error(ErrorCode::Corrupt, "an index names a column the table does not have");
    return t.columns[ic.column];
}

const Value& keyValue(const std::vector<Value>& row, const IndexColumn& ic) {
    // A row shorter than its table is the caller's mistake, reported as Usage.
    if (ic.column >= row.size()) throw Error(ErrorCode::Usage, "a row has fewer values than its table has columns");
    return row[ic.column];
}

}  // namespace

std::optional<std::string> keyProblem(const TableDef& table, const RealIndex& index) {
    // Returns the first problem in index column order; an index with no columns has none.
    for (const IndexColumn& ic : index.columns) {
        const ColumnDef& c = keyColumn(table, ic);
        if (!capabilitiesOf(c.type()).indexKey)
            return "the index column " + c.name + " has the type " + dataTypeName(c.rawType) +
                   ", for which the engine cannot build index keys";
        // A calculated Yes/No can be Null, which a Yes/No key cannot say.
        if (c.isCalculated() && c.isBoolean())
            return "the index column " + c.name + " is a calculated Yes/No, whose keys the engine cannot build";
        if (c.isTextual() && !textKeysSupported(c.sortOrder))
            return "the index column " + c.name + " uses the sort order " + sortOrderName(c.sortOrder) +
                   ", for which the engine has no text key tables";
    }
    return std::nullopt;
}

bool isNullKey(const TableDef& table, const RealIndex& index, const std::vector<Value>& row) {
    // all_of is true for an index with no columns. Any Yes/No column makes the key non-null,
    // because such a column is never null.
    return std::all_of(index.columns.begin(), index.columns.end(), [&](const IndexColumn& ic) {
        return !keyColumn(table, ic).isBoolean() && keyValue(row, ic).isNull();
    });
}

bool rowHasEntry(const TableDef& table, const RealIndex& index, const std::vector<Value>& row) {
    // Only an index that ignores nulls leaves rows out; any other index gives every row an entry,
    // null key or not.
    return !(index.ignoreNulls() && isNullKey(table, index, row));
}

void appendColumnKey(Bytes& out, const Format& format, const ColumnDef& column, const Value& value, bool ascending) {
    if (column.isBoolean()) {
        // A Yes/No value is never null; a missing one reads as No.
        bool yes = value.is<bool>() && value.as<bool>();
        out.push_back(ascending ? key_flags::kAscending : key_flags::kDescending);
        // Worked: ascending, Yes gives 0x00 and No 0xFF, so Yes sorts first; descending, yes ==
        // ascending is false for Yes, giving 0xFF, and No gives 0x00.
        out.push_back(yes == ascending ? kAscendingTrue : kAscendingFalse);
        return;
    }
    // A null value writes only its flag, with no value bytes after it.
    if (value.isNull()) {
        out.push_back(ascending ? key_flags::kAscendingNull : key_flags::kDescendingNull);
        return;
    }
    out.push_back(ascending ? key_flags::kAscending : key_flags::kDescending);
    appendValue(out, format, column, value, ascending);
}

Bytes encodeKey(const Format& format, const TableDef& table, const RealIndex& index, const std::vector<Value>& row) {
    // keyProblem runs on every call, so an index that cannot be keyed fails before any byte is
    // built.
    if (auto problem = keyProblem(table, index)) throw Error(ErrorCode::Unsupported, *problem);
    Bytes key;
    key.reserve(64);
    for (const IndexColumn& ic : index.columns)
        appendColumnKey(key, format, keyColumn(table, ic), keyValue(row, ic), ic.ascending);
    return key;
}

}  // namespace jet
