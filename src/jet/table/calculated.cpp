/*
 * Prepares a table's calculated columns once, when it is opened, and computes them for each row.
 * The constructor parses each expression and maps its field references to column positions. It
 * then orders the columns so that each one comes after the calculated columns it reads. Faults are
 * not thrown there: the first one is kept in problem_. compute refuses any value a caller gave,
 * evaluates in that order and converts each result through calculatedResult. encodeCalculatedValue
 * turns a result into stored bytes inside the wrapper made by wrap.
 */
#include "jet/table/calculated.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>

#include "jet/core/text_codec.h"
#include "jet/core/type_capabilities.h"
#include "jet/table/row_codec.h"
#include "jet/table/row_encoder.h"

namespace jet {

namespace {

using expr::EValue;
using expr::ExprError;
using expr::VType;

// Lowers ASCII letters byte by byte, so field references match column names without regard to
// case. Two column names that differ only in case map to one key, and the later column wins.
std::string lowerName(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// The buffer starts zero-filled, so the bytes the data does not cover stay zero. An empty input
// gives kExtraBytes bytes with a length of 0, which is how a Null number or date is stored.
Bytes wrap(const Bytes& data) {
    Bytes out(data.size() + CalculatedLayout::kExtraBytes, 0);
    put32(out, CalculatedLayout::kDataLengthOffset, static_cast<std::uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), out.begin() + CalculatedLayout::kDataOffset);
    return out;
}

}  // namespace

std::string calculatedFieldMessage(const std::string& column) {
    return "Field '" + column + "' is based on an expression and cannot be edited";
}

CalculatedColumns::CalculatedColumns(const TableDef& def) {
    // Both vectors are indexed by column position; a column that is not calculated keeps an empty
    // entry.
    expressions_.resize(def.columns.size());
    references_.resize(def.columns.size());
    std::map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < def.columns.size(); ++i) byName[lowerName(def.columns[i].name)] = i;
    std::vector<std::vector<std::size_t>> deps(def.columns.size());
    std::vector<std::size_t> calculated;
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        if (!c.isCalculated()) continue;
        calculated.push_back(i);
        // Only the first fault found is kept, so problem() reports the earliest column in design
        // order.
        auto fail = [&](const std::string& why) {
            if (problem_.empty()) problem_ = "its calculated column \"" + c.name + "\" " + why;
        };
        if (c.expression.empty()) {
            fail("has no expression");
            continue;
        }
        if (c.isFixed() || !capabilitiesOf(c.type()).calculatedResult) {
            fail("has a result type (" + dataTypeName(c.rawType) + ") this program cannot store");
            continue;
        }
        try {
            expressions_[i] = expr::Expression::parse(c.expression);
        } catch (const ExprError& e) {
            fail("has an expression this program cannot read (" + c.expression + "): " + e.what());
            continue;
        }
        const expr::Expression& ex = expressions_[i];
        if (!ex.unknownFunctions().empty()) {
            std::string names;
            for (const auto& f : ex.unknownFunctions()) names += (names.empty() ? "" : ", ") + f;
            fail("uses the function" + std::string(ex.unknownFunctions().size() > 1 ? "s " : " ") + names +
                 ", which this program cannot compute (" + c.expression + ")");
            continue;
        }
        // Stops at the first missing field. That column's dependencies are then left partial, but
        // problem_ is already set.
        for (const std::string& f : ex.fields()) {
            auto it = byName.find(lowerName(f));
            if (it == byName.end()) {
                fail("refers to a field that does not exist, [" + f + "] (" + c.expression + ")");
                break;
            }
            deps[i].push_back(it->second);
            references_[i].push_back(it->second);
        }
    }
    // Dependencies first; a cycle cannot be computed at all.
    std::vector<int> state(def.columns.size(), 0);
    // state 0 means not visited, 1 means on the current path and 2 means done. Columns that are
    // not calculated return true and never enter order_. Meeting a column in state 1 means a
    // cycle. For example, with A = [B]+1 and B = [A], visit(A) marks A, visits B, and B reaches A
    // again while A is still marked 1, so the walk returns false. order_ is filled after a
    // column's dependencies, so they come first.
    std::function<bool(std::size_t)> visit = [&](std::size_t i) {
        if (state[i] == 2 || !def.columns[i].isCalculated()) return true;
        if (state[i] == 1) return false;
        state[i] = 1;
        for (std::size_t d : deps[i])
            if (!visit(d)) return false;
        state[i] = 2;
        order_.push_back(i);
        return true;
    };
    // The message names the column whose walk met the cycle. It is set only when no earlier fault
    // was recorded.
    for (std::size_t i : calculated)
        if (!visit(i) && problem_.empty())
            problem_ = "its calculated column \"" + def.columns[i].name +
                       "\" depends on itself through its expression (" + def.columns[i].expression + ")";
}

void CalculatedColumns::compute(const Format& format, const TableDef& def, std::vector<Value>& values) const {
    // Every calculated column is checked before any is computed, so a refused row leaves values
    // unchanged. values must hold one entry per column.
    for (std::size_t i : order_)
        if (!values[i].isNull())
            throw Error(ErrorCode::Constraint, calculatedFieldMessage(def.columns[i].name), def.columns[i].name);
    for (std::size_t i : order_) {
        const ColumnDef& c = def.columns[i];
        try {
            // Fields were found when the table was opened; computed ones come first.
            EValue r = expressions_[i].evaluate(
                [&](std::size_t field) { return expr::fromValue(values[references_[i][field]]); });
            values[i] = calculatedResult(format, c, r);
        } catch (const ExprError& e) {
            throw Error(ErrorCode::Conversion, "the calculated field \"" + c.name + "\" (" + c.expression +
                                                   ") cannot be computed for this row: " + e.what());
        }
    }
}

Value calculatedResult(const Format&, const ColumnDef& c, const EValue& r) {
    // A Null result stays Null for every type, including types refused below.
    if (r.isNull()) return Value();
    switch (c.type()) {
        case DataType::Boolean: return Value(expr::toBoolean(r));
        // Each whole-number type passes its own range to toWhole, for example 0 to 255 for Byte.
        case DataType::Byte: return Value(static_cast<std::uint8_t>(expr::toWhole(r, 0, 255)));
        case DataType::Integer: return Value(static_cast<std::int16_t>(expr::toWhole(r, -32768, 32767)));
        case DataType::Long:
            return Value(static_cast<std::int32_t>(
                expr::toWhole(r, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
        case DataType::Currency: return Value(Currency{expr::toCurrency(r)});
        case DataType::Single: {
            // A Decimal goes to single precision in one rounding; where going
            // through a double first would round otherwise, it is refused.
            double d = r.type == VType::Decimal ? 0 : expr::toDouble(r);
            float f = static_cast<float>(d);
            if (r.type == VType::Decimal) {
                std::string text = expr::decToString(r.dec);
                f = std::strtof(text.c_str(), nullptr);
                if (f != static_cast<float>(std::strtod(text.c_str(), nullptr)))
                    throw ExprError("the Decimal result lies where Single rounding is not certain");
            }
            // An infinite float is refused, and so is a non-Decimal double whose magnitude exceeds
            // the largest float.
            if (!std::isfinite(f) || (r.type != VType::Decimal && std::fabs(d) > std::numeric_limits<float>::max()))
                throw ExprError("Overflow");
            return Value(f);
        }
        case DataType::Double: return Value(expr::toDouble(r));
        case DataType::DateTime: return Value(DateTime{expr::toDate(r)});
        case DataType::Numeric: {
            expr::Dec d = expr::toDecimal(r);
            Decimal out;
            // The sign is kept only for a nonzero magnitude, so a negative zero is stored as
            // positive.
            out.negative = d.negative && d.mag != 0;
            out.scale = static_cast<std::uint8_t>(d.scale);
            // The magnitude is split into its upper and lower 64 bits.
            out.high = static_cast<std::uint64_t>(d.mag >> 64);
            out.low = static_cast<std::uint64_t>(d.mag);
            return Value(out);
        }
        case DataType::Text:
        case DataType::Memo: {
            std::string t = expr::toText(r);
            requireUtf8(t);
            if (c.type() == DataType::Text) {
                // The declared length less the wrapper's bytes, halved for two-byte UTF-16 units.
                // A length no larger than kExtraBytes allows no characters. A Memo has no such
                // limit.
                std::size_t limit =
                    (c.length > CalculatedLayout::kExtraBytes ? c.length - CalculatedLayout::kExtraBytes : 0) / 2;
                if (utf16Length(t) > limit)
                    throw ExprError("the result has " + std::to_string(utf16Length(t)) +
                                    " characters, more than the field's " + std::to_string(limit));
            }
            return Value(std::move(t));
        }
        default: break;
    }
    throw ExprError("the result type " + dataTypeName(c.rawType) + " cannot be stored");
}

bool storesCalculatedNull(const ColumnDef& c) {
    // False for any column that is not calculated.
    return c.isCalculated() && c.type() != DataType::Text && c.type() != DataType::Memo &&
           c.type() != DataType::Boolean;
}

Bytes encodeCalculatedValue(const ColumnDef& c, const Value& v) {
    Bytes data;
    if (v.isNull()) return wrap(data);
    switch (c.type()) {
        // Yes is stored as 0xFF and No as 0x00.
        case DataType::Boolean: data.assign(1, v.as<bool>() ? 0xFF : 0x00); break;
        // The second argument is true only for Text, so only Text may be compressed.
        case DataType::Text: data = encodeStoredText(v.as<std::string>(), true); break;
        case DataType::Memo: data = encodeStoredText(v.as<std::string>(), false); break;
        case DataType::Numeric: {
            // Total length, scale, sign, then the 96-bit magnitude: its high
            // 32 bits first, then the low 64, each little-endian.
            const Decimal& d = v.as<Decimal>();
            data.assign(16, 0);
            // The first two bytes hold 14.
            put16(data, 0, 14);
            data[2] = d.scale;
            data[3] = d.negative ? 0x80 : 0x00;
            put32(data, 4, static_cast<std::uint32_t>(d.high));
            put64(data, 8, d.low);
            break;
        }
        default:
            // Every other type is sized by fixedValueSize and written by putFixedValue.
            data.assign(fixedValueSize(c.type()), 0);
            putFixedValue(data, c, v);
            break;
    }
    return wrap(data);
}

}  // namespace jet
