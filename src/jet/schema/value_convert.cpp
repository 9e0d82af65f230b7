/*
 * Converts a Value into what a column stores, throwing Error(Conversion) when it cannot.
 * convertForColumn maps null, keeps complex child records and ordinary values apart, then
 * dispatches on the column's raw type to one converter per type. Exact numeric targets go through
 * numericOf, which turns any number, date or numeric text into a sign-and-magnitude Decimal with a
 * 128-bit magnitude, and through rescale, which rounds half to even. Floating targets go through
 * numericAsDouble instead. textOf renders any value as text, both for Text and Memo columns and
 * for error messages; parseGuidText reads the braced or bare GUID form.
 */
#include "jet/schema/value_convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "jet/core/calendar.h"
#include "jet/core/literal.h"
#include "jet/core/text_codec.h"

namespace jet {

namespace {

// A 128-bit magnitude holds the 64-bit high and low halves of a Decimal. It also holds any
// 38-digit number, since 10^38 is below 2^128.
__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 I128;

[[noreturn]] void refuse(const ColumnDef& c, const std::string& why) {
    throw Error(ErrorCode::Conversion, "the field \"" + c.name + "\" cannot hold " + why);
}

// Text longer than 40 bytes is cut to 37 bytes plus "...", keeping messages short.
std::string describe(const Value& v) {
    std::string t = textOf(v);
    if (t.size() > 40) t = t.substr(0, 37) + "...";
    return "the value \"" + t + "\"";
}

U128 magnitude(const Decimal& d) { return (static_cast<U128>(d.high) << 64) | d.low; }

// A zero magnitude is never marked negative, so makeDecimal(true, 0, 2) yields plain zero.
Decimal makeDecimal(bool negative, U128 mag, std::uint8_t scale) {
    Decimal d;
    d.negative = negative && mag != 0;
    d.scale = scale;
    d.high = static_cast<std::uint64_t>(mag >> 64);
    d.low = static_cast<std::uint64_t>(mag);
    return d;
}

U128 pow10(int n) {
    U128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// The do-while gives 0 one digit rather than none.
int digitCount(U128 v) {
    int n = 0;
    do {
        ++n;
        v /= 10;
    } while (v > 0);
    return n;
}

// Rounds half to even when dropping digits, as Access does.
bool rescale(const Decimal& in, int scale, Decimal& out) {
    U128 mag = magnitude(in);
    if (scale >= in.scale) {
        int up = scale - in.scale;
        if (up > 38 || (mag != 0 && digitCount(mag) + up > 38)) return false;
        out = makeDecimal(in.negative, mag * pow10(up), static_cast<std::uint8_t>(scale));
        return true;
    }
    U128 div = pow10(in.scale - scale);
    U128 q = mag / div, r = mag % div;
    U128 half = div / 2;
    if (r > half || (r == half && (div % 2 == 0) && (q % 2 == 1))) ++q;
    out = makeDecimal(in.negative, q, static_cast<std::uint8_t>(scale));
    return true;
}

// Whole number from a decimal with rounding; false when it does not fit int64.
bool decimalToInt(const Decimal& d, std::int64_t& out) {
    Decimal r;
    if (!rescale(d, 0, r)) return false;
    U128 m = magnitude(r);
    // A negative value may reach one past int64's maximum, so -9223372036854775808 fits.
    if (m > static_cast<U128>(std::numeric_limits<std::int64_t>::max()) + (d.negative ? 1 : 0)) return false;
    // The negation is done in 128 bits so that the most negative int64 never overflows.
    out = d.negative ? static_cast<std::int64_t>(-static_cast<I128>(m)) : static_cast<std::int64_t>(m);
    return true;
}

double decimalToDouble(const Decimal& d) {
    // Approximate: the whole magnitude becomes a double before dividing by 10^scale, so magnitudes
    // above 2^53 lose low digits.
    double v = static_cast<double>(magnitude(d)) / std::pow(10.0, d.scale);
    return d.negative ? -v : v;
}

bool doubleToDecimal(double v, Decimal& out) {
    if (!std::isfinite(v)) return false;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return false;
    return readDecimal(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), Dialect::Field, out);
}

Decimal intToDecimal(std::int64_t v) {
    bool neg = v < 0;
    // Negated in 128 bits so that the most negative int64 has a magnitude.
    U128 mag = neg ? static_cast<U128>(-(static_cast<I128>(v))) : static_cast<U128>(v);
    return makeDecimal(neg, mag, 0);
}

Decimal currencyToDecimal(Currency c) {
    // A Currency is a whole count of ten-thousandths, so 12.3456 is magnitude 123456 at scale 4.
    Decimal d = intToDecimal(c.tenThousandths);
    d.scale = 4;
    return d;
}

// A value that is a decimal exactly: Yes/No, whole numbers, currency and
// decimals.
std::optional<Decimal> exactDecimalOf(const Value& v) {
    // Yes becomes -1 and No becomes 0, so a Yes written to a number field reads -1.
    if (v.is<bool>()) return intToDecimal(v.as<bool>() ? -1 : 0);
    if (v.is<std::uint8_t>()) return intToDecimal(v.as<std::uint8_t>());
    if (v.is<std::int16_t>()) return intToDecimal(v.as<std::int16_t>());
    if (v.is<std::int32_t>()) return intToDecimal(v.as<std::int32_t>());
    if (v.is<std::int64_t>()) return intToDecimal(v.as<std::int64_t>());
    if (v.is<Currency>()) return currencyToDecimal(v.as<Currency>());
    if (v.is<Decimal>()) return v.as<Decimal>();
    return std::nullopt;
}

// Any numeric value as an exact decimal, when it has one.
bool numericOf(const Value& v, Decimal& out) {
    if (std::optional<Decimal> exact = exactDecimalOf(v)) {
        out = *exact;
        return true;
    }
    if (v.is<float>()) return doubleToDecimal(v.as<float>(), out);
    if (v.is<double>()) return doubleToDecimal(v.as<double>(), out);
    // A date converts as its day count, time of day included as the fraction.
    if (v.is<DateTime>()) return doubleToDecimal(v.as<DateTime>().days, out);
    if (v.is<std::string>()) return readDecimal(v.as<std::string>(), Dialect::Field, out);
    return false;
}

// Floating values and text keep their own precision; the rest go through
// their exact decimal.
bool numericAsDouble(const Value& v, double& out) {
    // Text returns early through readDouble and never reaches numericOf. Floats and dates are
    // taken directly, without a decimal round trip. Bytes and GUIDs fail in numericOf.
    std::optional<double> direct;
    if (v.is<float>()) direct = v.as<float>();
    else if (v.is<double>()) direct = v.as<double>();
    else if (v.is<DateTime>()) direct = v.as<DateTime>().days;
    else if (v.is<std::string>()) return readDouble(v.as<std::string>(), out);
    if (direct) {
        out = *direct;
        return true;
    }
    Decimal d;
    if (!numericOf(v, d)) return false;
    out = decimalToDouble(d);
    return true;
}

template <typename T>
Value wholeNumber(const ColumnDef& c, const Value& v) {
    Decimal d;
    std::int64_t n = 0;
    if (!numericOf(v, d) || !decimalToInt(d, n)) refuse(c, describe(v) + " as a whole number");
    if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        refuse(c, describe(v) + ": it is out of the field's range");
    return Value(static_cast<T>(n));
}

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Text is first read as a truth word. Failing that, any value read as a nonzero number is Yes.
Value toYesNo(const ColumnDef& c, const Value& v) {
    if (v.is<bool>()) return v;
    if (v.is<std::string>()) {
        if (std::optional<bool> truth = readTruth(v.as<std::string>(), Dialect::Field)) return Value(*truth);
    }
    double d = 0;
    if (!numericAsDouble(v, d)) refuse(c, describe(v) + " as Yes/No");
    return Value(d != 0);
}

// Rounding to four places is half to even: 1.23455 is magnitude 123455 at scale 5, giving q 12345
// and r 5, so q becomes 12346. The bound is int64's maximum for both signs.
Value toCurrency(const ColumnDef& c, const Value& v) {
    if (v.is<Currency>()) return v;
    Decimal d, r;
    if (!numericOf(v, d) || !rescale(d, 4, r)) refuse(c, describe(v) + " as a currency amount");
    U128 m = magnitude(r);
    if (m > static_cast<U128>(std::numeric_limits<std::int64_t>::max()))
        refuse(c, describe(v) + ": it is out of the currency range");
    auto n = static_cast<std::int64_t>(m);
    return Value(Currency{r.negative ? -n : n});
}

double floatingNumber(const ColumnDef& c, const Value& v) {
    double d = 0;
    if (!numericAsDouble(v, d)) refuse(c, describe(v) + " as a number");
    return d;
}

// Infinities pass through; finite values beyond float's range are refused, and the rest round to
// the nearest float.
Value toSingle(const ColumnDef& c, const Value& v) {
    double d = floatingNumber(c, v);
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        refuse(c, describe(v) + ": it is out of the field's range");
    return Value(static_cast<float>(d));
}

// An ExtDateTime is split into a civil date and a time. Its hundred-nanosecond part is divided by
// 10000 into milliseconds, so finer digits are dropped.
Value toDateTime(const ColumnDef& c, const Value& v) {
    if (v.is<DateTime>()) return v;
    if (v.is<ExtDateTime>()) {
        const ExtDateTime& e = v.as<ExtDateTime>();
        CivilDate d = civilFromDays(e.days + kDaysFromCivilEpochToYearOne);
        if (d.year < 100) refuse(c, describe(v) + ": Date/Time begins in the year 100");
        CivilDateTime cd{d.year,
                         d.month,
                         d.day,
                         static_cast<int>(e.seconds / 3600),
                         static_cast<int>((e.seconds / 60) % 60),
                         static_cast<int>(e.seconds % 60),
                         static_cast<int>(e.hundredNanos / 10000)};
        return Value(DateTime{oleDateFromCivil(cd)});
    }
    DateTime dt;
    if (v.is<std::string>() && readDateTime(v.as<std::string>(), Dialect::Field, dt.days)) return Value(dt);
    // A number is taken as days since 1899-12-30; text that is no date is
    // refused rather than read as a number of days.
    double d = 0;
    // Bytes and GUIDs are refused before any numeric reading. Numbers must be finite and lie in
    // [-657434, 2958466); a day count at or above the upper bound is refused.
    if (v.is<std::string>() || v.is<Bytes>() || v.is<Guid>() || !numericAsDouble(v, d) || !std::isfinite(d) ||
        d < -657434.0 || d >= 2958466.0)
        refuse(c, describe(v) + " as a date");
    return Value(DateTime{d});
}

// Numbers are not accepted here: only an ExtDateTime, a DateTime or date text. Milliseconds times
// 10000 give hundred-nanosecond units, so 250 ms becomes 2,500,000.
Value toExtDateTime(const ColumnDef& c, const Value& v) {
    if (v.is<ExtDateTime>()) return v;
    DateTime dt;
    if (v.is<DateTime>()) dt = v.as<DateTime>();
    else if (!(v.is<std::string>() && readDateTime(v.as<std::string>(), Dialect::Field, dt.days)))
        refuse(c, describe(v) + " as a date");
    CivilDateTime cd = civilFromOleDate(dt.days);
    ExtDateTime e;
    e.days = daysFromCivil(cd.year, cd.month, cd.day) - kDaysFromCivilEpochToYearOne;
    e.seconds = cd.hour * 3600 + cd.minute * 60 + cd.second;
    e.hundredNanos = static_cast<std::int64_t>(cd.millisecond) * 10000;
    return Value(e);
}

// Bytes are copied as stored order only when there are exactly as many as a GUID holds; any other
// length is refused unless it is GUID text.
Value toGuid(const ColumnDef& c, const Value& v) {
    if (v.is<Guid>()) return v;
    Guid g;
    if (v.is<Bytes>() && v.as<Bytes>().size() == g.bytes.size()) {
        std::copy(v.as<Bytes>().begin(), v.as<Bytes>().end(), g.bytes.begin());
        return Value(g);
    }
    if (v.is<std::string>() && parseGuidText(v.as<std::string>(), g)) return Value(g);
    refuse(c, describe(v) + " as a GUID");
}

Value toDecimal(const ColumnDef& c, const Value& v) {
    Decimal d, r;
    if (!numericOf(v, d) || !rescale(d, c.scale, r)) refuse(c, describe(v) + " as a decimal number");
    if (digitCount(magnitude(r)) > std::max<int>(c.precision, 1) && magnitude(r) != 0)
        refuse(c, describe(v) + ": it has more digits than the field's precision of " + std::to_string(c.precision));
    return Value(r);
}

// Measuring or encoding the text checks that it is UTF-8.
Value toText(const Format& f, const ColumnDef& c, std::string t) {
    if (c.type() == DataType::Text) {
        std::size_t units = f.jet3 ? encodeCodePage(t, c.codePage).size() : utf16Length(t);
        std::size_t limit = f.jet3 ? c.length : c.length / 2u;
        if (units > limit)
            refuse(c, "text of " + std::to_string(units) + " characters: its size is " + std::to_string(limit));
        // A fixed-length text column always holds its full size, filled
        // with blanks, and reads back with them.
        if (c.isFixed()) t.append(limit - units, ' ');
    } else if (f.jet3) {
        encodeCodePage(t, c.codePage);  // refuses characters the code page lacks
    } else {
        requireUtf8(t);
    }
    return Value(std::move(t));
}

// Only Bytes or a GUID's stored bytes are accepted. The length limit applies to Binary columns;
// OLE columns take any size here.
Value toBinary(const ColumnDef& c, const Value& v) {
    Bytes b;
    if (v.is<Bytes>()) b = v.as<Bytes>();
    else if (v.is<Guid>()) b.assign(v.as<Guid>().bytes.begin(), v.as<Guid>().bytes.end());
    else refuse(c, describe(v) + " as binary data");
    if (c.type() == DataType::Binary && b.size() > c.length)
        refuse(c, std::to_string(b.size()) + " bytes: its size is " + std::to_string(c.length));
    return Value(b);
}

}  // namespace

bool parseGuidText(const std::string& text, Guid& out) {
    std::string t = trimBlanks(text);
    // Braces are stripped only when both are present on a 38-character text; what remains must be
    // exactly 36 characters.
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36) return false;
    // The text shows the first three groups most significant byte first;
    // they are stored little-endian.
    static const std::size_t kStoredAt[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    Guid g;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < t.size();) {
        // Dashes must sit at positions 8, 13, 18 and 23. Between them, hex digits come in whole
        // pairs, so t[i + 1] stays inside the 36 characters.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i++] != '-') return false;
            continue;
        }
        int high = hexValue(t[i]), low = hexValue(t[i + 1]);
        if (high < 0 || low < 0) return false;
        // kStoredAt gives, for the n-th hex pair read, the byte position it is stored at.
        g.bytes[kStoredAt[byte++]] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    out = g;
    return true;
}

std::string textOf(const Value& v) {
    struct V {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::uint8_t x) const { return std::to_string(x); }
        std::string operator()(std::int16_t x) const { return std::to_string(x); }
        std::string operator()(std::int32_t x) const { return std::to_string(x); }
        std::string operator()(std::int64_t x) const { return std::to_string(x); }
        std::string operator()(const Currency& c) const {
            // Trailing zeros are dropped, and then a trailing point if one is left.
            std::string s = formatCurrency(c);
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
            return s;
        }
        std::string operator()(float f) const { return formatSingle(f); }
        std::string operator()(double d) const { return formatDouble(d); }
        std::string operator()(const DateTime& d) const {
            // Position 10 becomes a blank. A 19-character result whose time is exactly midnight is
            // cut to the date alone.
            std::string s = formatDateTime(d);
            s[10] = ' ';
            if (s.compare(11, 8, "00:00:00") == 0 && s.size() == 19) s.resize(10);
            return s;
        }
        std::string operator()(const ExtDateTime& d) const {
            std::string s = formatExtDateTime(d);
            s[10] = ' ';
            return s;
        }
        std::string operator()(const std::string& s) const { return s; }
        // Each byte becomes two lowercase hex digits, high nibble first.
        std::string operator()(const Bytes& b) const {
            static const char digits[] = "0123456789abcdef";
            std::string out;
            for (auto x : b) {
                out += digits[x >> 4];
                out += digits[x & 0xF];
            }
            return out;
        }
        std::string operator()(const Guid& g) const { return formatGuid(g); }
        std::string operator()(const Decimal& d) const { return formatDecimal(d); }
        std::string operator()(const ComplexValue& c) const { return std::to_string(c.id()); }
    };
    return std::visit(V{}, v.storage());
}

Value convertForColumn(const Format& f, const ColumnDef& c, Value v) {
    // Yes/No columns get No for null; every other column keeps null.
    if (v.isNull()) return c.isBoolean() ? Value(false) : Value();
    // Child records only move between complex fields; which of them fit is
    // for the writer to say, which knows the hidden tables.
    if (v.is<ComplexValue>() != c.isComplex()) {
        if (c.isComplex())
            refuse(c, describe(v) +
                          ": it takes only the value of another attachment, multi-value or version-history field");
        refuse(c, "the child records of a complex field");
    }
    switch (static_cast<DataType>(c.rawType)) {
        case DataType::Complex: return v;
        case DataType::Boolean: return toYesNo(c, v);
        case DataType::Byte: return wholeNumber<std::uint8_t>(c, v);
        case DataType::Integer: return wholeNumber<std::int16_t>(c, v);
        case DataType::Long: return wholeNumber<std::int32_t>(c, v);
        case DataType::BigInt: return wholeNumber<std::int64_t>(c, v);
        case DataType::Currency: return toCurrency(c, v);
        case DataType::Single: return toSingle(c, v);
        case DataType::Double: return Value(floatingNumber(c, v));
        case DataType::DateTime: return toDateTime(c, v);
        case DataType::ExtDateTime: return toExtDateTime(c, v);
        case DataType::Guid: return toGuid(c, v);
        case DataType::Numeric: return toDecimal(c, v);
        case DataType::Text:
        case DataType::Memo:
            if (v.is<Bytes>()) refuse(c, "binary data as text");
            // Strings are moved in as they are; other values go through textOf, so a Yes becomes
            // "True". Bytes are refused, not shown as hex.
            return toText(f, c, v.is<std::string>() ? std::move(v.as<std::string>()) : textOf(v));
        case DataType::Binary:
        case DataType::OLE: return toBinary(c, v);
        // Any raw type not listed is refused by name.
        default: refuse(c, "any value: its type (" + dataTypeName(c.rawType) + ") cannot be written");
    }
}

}  // namespace jet
