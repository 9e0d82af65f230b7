/*
 * Models VBA's Variant arithmetic for the expression evaluator: EValue factories build typed
 * values and reject out-of-range ones, the to* functions convert between types, and the operators
 * combine values by VBA's result-type rules. An operator first reads String operands as Double
 * (numericOperand), picks its result type (arithType, intResultType), computes in that type and
 * builds the result through a factory, so range errors surface there as overflow. Currency is an
 * int64 of ten-thousandths and Decimal a sign, scale and 128-bit magnitude. Where Access's result
 * could differ by rounding or locale, as in near half-way cases, text beyond ASCII and exponent
 * forms, the code calls unsure instead of guessing.
 */
#include "jet/expr/expr_value.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "jet/core/calendar.h"
#include "jet/core/literal.h"
#include "jet/expr/expr_errors.h"
#include "jet/expr/expr_value_detail.h"

namespace jet::expr {

using detail::kDecLimit;
using detail::mismatch;
using detail::overflow;
using detail::pow10u;
using detail::stripZeros;
using detail::unsure;

namespace {

// Currency is held as a count of ten-thousandths in EValue::i, so 1.5 is 15000.
constexpr std::int64_t kCurrencyScale = 10000;
// Access's dates: 100-01-01 to 9999-12-31.
constexpr double kFirstDate = -657434.0;
// An exclusive end: date() accepts values below it, so any time of day on the last day fits.
constexpr double kLastDateEnd = 2958466.0;

bool isWholeInt(VType t) { return t == VType::Boolean || t == VType::Byte || t == VType::Integer || t == VType::Long; }

// Digits of |v| to `digits` significant figures, and its decimal exponent.
// A value this close to half a unit of the last digit kept may be rounded
// either way by conversions that do not work from the exact binary value.
void requireClearOfHalf(double v, int digits) {
    // A number whose shortest exact text has no more digits is nowhere near half.
    char shortest[64];
    // The shortest text that reads back to the same double; for 0.1 that is "1e-01", one
    // significant digit.
    auto r = std::to_chars(shortest, shortest + sizeof shortest, std::fabs(v), std::chars_format::scientific);
    int significant = 0;
    for (char* p = shortest; p < r.ptr && *p != 'e'; ++p)
        significant += std::isdigit(static_cast<unsigned char>(*p)) ? 1 : 0;
    // With no more digits than are kept, the value needs no rounding at all; a to_chars failure
    // falls through to the slower check.
    if (r.ec == std::errc() && significant <= digits) return;
    char buf[80];
    // Prints digits+9 significant figures; rest collects the nine after the first `digits`, so
    // 500000000 means exactly half. E.g. 0.1+0.2 at 15 digits prints
    // 3.00000000000000044408921e-01, and rest is "044408921", far from half.
    std::snprintf(buf, sizeof buf, "%.*e", digits + 8, std::fabs(v));
    std::string s = buf;
    std::string rest;
    for (std::size_t i = 0, n = 0; i < s.size() && s[i] != 'e'; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) continue;
        if (n++ >= static_cast<std::size_t>(digits)) rest += s[i];
    }
    long dropped = std::atol(rest.c_str());  // nine digits after those kept
    // A window of 1000000 in nine digits is a thousandth of a unit of the last kept digit on
    // either side of half.
    if (std::labs(dropped - 500000000L) < 1000000L)
        unsure("a number this close to half way between two " + std::to_string(digits) + "-digit values");
}

// Rounds |v| by printf to `digits` significant figures and splits the text into its digits,
// trailing zeros dropped, and the exponent: 1234.5 at 15 digits prints "1.23450000000000e+03",
// giving mant "12345" and exp10 3.
void sigDigits(double v, int digits, std::string& mant, int& exp10) {
    requireClearOfHalf(v, digits);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(v));
    std::string s = buf;
    std::size_t e = s.find('e');
    exp10 = std::atoi(s.c_str() + e + 1);
    mant.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (std::isdigit(static_cast<unsigned char>(s[i]))) mant += s[i];
    while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
}

// A double as a Decimal the way VarDecFromR8 makes it: 15 significant digits.
Dec decFromFloat(double v, int digits) {
    if (!std::isfinite(v)) overflow();
    if (v == 0) return Dec{};
    std::string mant;
    int e = 0;
    sigDigits(v, digits, mant, e);
    // The scale is the count of digits after the decimal point: "12345" with exponent 3 gives
    // scale 1, so mag 12345 stands for 1234.5.
    int scale = static_cast<int>(mant.size()) - 1 - e;
    if (scale > kMaxDecScale) unsure("a very small number as a Decimal");
    U128 mag = 0;
    for (char c : mant) mag = mag * 10 + static_cast<unsigned>(c - '0');
    // A negative scale means a whole number with trailing zeros: 1.5e20 gives mant "15" and scale
    // -19, and mag is multiplied up nineteen times; checking before each step keeps mag * 10 below
    // the limit.
    while (scale < 0) {
        if (mag >= kDecLimit / 10) overflow();
        mag *= 10;
        ++scale;
    }
    // Needed for scales already at or above zero, which skip the loop.
    if (mag >= kDecLimit) overflow();
    return Dec{v < 0, scale, mag};
}

// Below 2^53 with at most 22 decimals the magnitude and the power of ten are
// both exact doubles, and one division rounds correctly, as VarR8FromDec's
// division does; beyond that the ways of converting differ in the last bit.
double decToDouble(const Dec& d) {
    if (d.mag >= (static_cast<U128>(1) << 53) || d.scale > 22) unsure("a Decimal with this many digits as a Double");
    // E.g. mag 12345 with scale 2 gives 12345 / 100 = 123.45.
    double v = static_cast<double>(d.mag) / std::pow(10.0, d.scale);
    return d.negative ? -v : v;
}

Dec currencyDec(std::int64_t cy) {
    // The ten-thousandths count becomes the mantissa with four decimals: 15000 reads as 1.5000.
    Dec d = decFromInt(cy);
    d.scale = 4;
    return d;
}

// Rounds a decimal to a whole number half to even and checks its range.
std::int64_t decToWhole(const Dec& d, std::int64_t min, std::int64_t max) {
    // Half to even first, so 2.5 gives 2 and 3.5 gives 4; the int64 check comes before the cast so
    // the magnitude is kept whole for the range check.
    Dec r = decRoundEven(d, 0);
    if (r.mag > static_cast<U128>(std::numeric_limits<std::int64_t>::max())) overflow();
    auto v = static_cast<std::int64_t>(r.mag);
    if (r.negative) v = -v;
    if (v < min || v > max) overflow();
    return v;
}

// Rounds half to even; VBA's conversions to whole numbers do so.
double roundEven(double x) { return std::nearbyint(x); }

enum class Arith { Add, Sub, Mul };

// The result type of + - * by VBA's order of precision.
VType arithType(VType a, VType b, Arith op) {
    // Boolean ranks as Integer. Checks go from the highest rank down, so Integer + Date is Date,
    // Integer * Date is Double, Single + Long is Double and Byte + Byte stays Byte.
    auto norm = [](VType t) { return t == VType::Boolean ? VType::Integer : t; };
    a = norm(a);
    b = norm(b);
    auto either = [&](VType t) { return a == t || b == t; };
    if (either(VType::Decimal)) return VType::Decimal;
    if (op != Arith::Mul && either(VType::Date)) return VType::Date;
    if (either(VType::Date)) return VType::Double;
    if (op == Arith::Mul) {
        // For multiplication VBA ranks Currency below Double, and Single
        // with Currency or Long gives Double (VarMul).
        if (either(VType::Double)) return VType::Double;
        if (either(VType::Single))
            return either(VType::Long) || either(VType::Currency) ? VType::Double : VType::Single;
        if (either(VType::Currency)) return VType::Currency;
    } else {
        if (either(VType::Currency)) return VType::Currency;
        if (either(VType::Double)) return VType::Double;
    }
    if (either(VType::Single)) return either(VType::Long) ? VType::Double : VType::Single;
    if (either(VType::Long)) return VType::Long;
    if (either(VType::Integer)) return VType::Integer;
    return VType::Byte;
}

// The factories check the range, so an Integer sum beyond 32767 overflows instead of widening; any
// type other than Byte or Integer is built as Long.
EValue wholeOf(VType t, std::int64_t v) {
    switch (t) {
        case VType::Byte: return EValue::byte(v);
        case VType::Integer: return EValue::integer(v);
        default: return EValue::longInt(v);
    }
}

// Strings in arithmetic are read as Double, as VBA reads Variants.
EValue numericOperand(const EValue& v) {
    // Non-strings pass unchanged; "2.5" becomes Double 2.5, and text that is not a number is a
    // type mismatch.
    if (v.type != VType::String) return v;
    double d = 0;
    if (!readDouble(v.s, d)) mismatch("the text \"" + v.s + "\" is not a number");
    return EValue::dbl(d);
}

EValue arith(const EValue& a0, const EValue& b0, Arith op) {
    EValue a = numericOperand(a0), b = numericOperand(b0);
    VType t = arithType(a.type, b.type, op);
    bool dateMinusDate = op == Arith::Sub && a.type == VType::Date && b.type == VType::Date;
    switch (t) {
        case VType::Byte:
        case VType::Integer:
        case VType::Long: {
            // Operands here are at most 32-bit, so the int64 sum, difference or product cannot
            // overflow; wholeOf then checks the type's range, so Integer 200 * 200 = 40000
            // overflows.
            std::int64_t x = a.i, y = b.i;
            std::int64_t r = op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y;
            if (t == VType::Byte && (r < 0 || r > 255)) overflow();
            return wholeOf(t, r);
        }
        case VType::Single: {
            double r = op == Arith::Add   ? toDouble(a) + toDouble(b)
                       : op == Arith::Sub ? toDouble(a) - toDouble(b)
                                          : toDouble(a) * toDouble(b);
            // Computed in double, then single() rounds the result to float.
            return EValue::single(r);
        }
        case VType::Double: {
            double x = toDouble(a), y = toDouble(b);
            return EValue::dbl(op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y);
        }
        case VType::Date: {
            if (a.type == VType::Decimal || b.type == VType::Decimal || a.type == VType::Currency ||
                b.type == VType::Currency)
                unsure("date arithmetic with Currency or Decimal values");
            double x = toDouble(a), y = toDouble(b);
            double r = op == Arith::Add ? x + y : x - y;
            // Date minus Date is a count of days as Double, e.g. 45000.5 - 45000 = 0.5, and skips
            // the pre-epoch check.
            if (dateMinusDate) return EValue::dbl(r);
            // Before 1899-12-30 the time of day counts the other way; adding
            // across it is not certain to match.
            if (x < 0 || y < 0 || r < 0) unsure("date arithmetic before 1899-12-30");
            return EValue::date(r);
        }
        case VType::Currency: {
            I128 x = toCurrency(a), y = toCurrency(b);
            I128 r = 0;
            if (op == Arith::Mul) {
                // Both operands carry four decimals, so the product carries eight; dividing by
                // 10000 brings it back to four, rounding a remainder above half away from zero.
                // E.g. 1.0001 * 1.0001 is 10001 * 10001 = 100020001, q 10002, rem 1, giving
                // 1.0002; 1.5 * 0.0003 leaves exactly half and is refused.
                I128 p = x * y;
                I128 q = p / kCurrencyScale, rem = p % kCurrencyScale;
                I128 absRem = rem < 0 ? -rem : rem;
                if (absRem * 2 == kCurrencyScale) unsure("a Currency product half way between two values");
                if (absRem * 2 > kCurrencyScale) q += p < 0 ? -1 : 1;
                r = q;
            } else {
                r = op == Arith::Add ? x + y : x - y;
            }
            // The 128-bit sum or product lets the int64 range be checked after the fact.
            if (r > std::numeric_limits<std::int64_t>::max() || r < std::numeric_limits<std::int64_t>::min())
                overflow();
            return EValue::currency(static_cast<std::int64_t>(r));
        }
        case VType::Decimal: {
            Dec x = toDecimal(a), y = toDecimal(b);
            // The third argument is true only for subtraction.
            return EValue::decimal(op == Arith::Mul ? decMul(x, y) : decAdd(x, y, op == Arith::Sub));
        }
        default: break;
    }
    mismatch("these values cannot take part in arithmetic");
}

}  // namespace

const char* typeName(VType t) {
    switch (t) {
        case VType::Null: return "Null";
        case VType::Boolean: return "Boolean";
        case VType::Byte: return "Byte";
        case VType::Integer: return "Integer";
        case VType::Long: return "Long";
        case VType::Single: return "Single";
        case VType::Double: return "Double";
        case VType::Currency: return "Currency";
        case VType::Decimal: return "Decimal";
        case VType::Date: return "Date";
        case VType::String: return "String";
    }
    return "?";
}

// True is stored as -1, as in VBA.
EValue EValue::boolean(bool b) {
    EValue v;
    v.type = VType::Boolean;
    v.i = b ? -1 : 0;
    return v;
}
EValue EValue::byte(std::int64_t x) {
    // Each whole-number factory calls overflow outside its type's range, e.g. 256 as Byte.
    if (x < 0 || x > 255) overflow();
    EValue v;
    v.type = VType::Byte;
    v.i = x;
    return v;
}
EValue EValue::integer(std::int64_t x) {
    if (x < -32768 || x > 32767) overflow();
    EValue v;
    v.type = VType::Integer;
    v.i = x;
    return v;
}
EValue EValue::longInt(std::int64_t x) {
    if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max()) overflow();
    EValue v;
    v.type = VType::Long;
    v.i = x;
    return v;
}
EValue EValue::single(double x) {
    // The range check comes before the cast, since a double beyond float's range has no defined
    // float conversion; d then holds the float-rounded value, e.g. 0.1 becomes 0.100000001490116.
    if (!std::isfinite(x) || std::fabs(x) > std::numeric_limits<float>::max()) overflow();
    EValue v;
    v.type = VType::Single;
    v.d = static_cast<float>(x);
    if (!std::isfinite(v.d)) overflow();
    return v;
}
EValue EValue::dbl(double x) {
    if (!std::isfinite(x)) overflow();
    EValue v;
    v.type = VType::Double;
    v.d = x;
    return v;
}
EValue EValue::currency(std::int64_t x) {
    // No range check: every int64 is a valid Currency count.
    EValue v;
    v.type = VType::Currency;
    v.i = x;
    return v;
}
EValue EValue::decimal(Dec d) {
    if (d.mag >= kDecLimit || d.scale < 0 || d.scale > kMaxDecScale) overflow();
    // Zero is never negative, so -0 and 0 behave alike in sign checks and text.
    if (d.mag == 0) d.negative = false;
    EValue v;
    v.type = VType::Decimal;
    v.dec = d;
    return v;
}
EValue EValue::date(double days) {
    // NaN and infinities overflow too.
    if (!std::isfinite(days) || days < kFirstDate || days >= kLastDateEnd) overflow();
    EValue v;
    v.type = VType::Date;
    v.d = days;
    return v;
}
EValue EValue::string(std::string s) {
    EValue v;
    v.type = VType::String;
    v.s = std::move(s);
    return v;
}

double toDouble(const EValue& v) {
    switch (v.type) {
        case VType::Boolean:
        case VType::Byte:
        case VType::Integer:
        case VType::Long: return static_cast<double>(v.i);
        case VType::Single:
        case VType::Double:
        case VType::Date: return v.d;
        // Ten-thousandths back to units: 15000 gives 1.5.
        case VType::Currency: return static_cast<double>(v.i) / kCurrencyScale;
        case VType::Decimal: return decToDouble(v.dec);
        case VType::String: {
            double d = 0;
            if (!readDouble(v.s, d)) mismatch("the text \"" + v.s + "\" is not a number");
            return d;
        }
        case VType::Null: break;
    }
    throw ExprError("Invalid use of Null");
}

Dec toDecimal(const EValue& v) {
    switch (v.type) {
        case VType::Boolean:
        case VType::Byte:
        case VType::Integer:
        case VType::Long: return decFromInt(v.i);
        case VType::Currency: return currencyDec(v.i);
        case VType::Decimal: return v.dec;
        // Single and Double go to Decimal by their significant digits, so Single 0.1, stored as
        // 0.100000001490116, becomes 0.1.
        case VType::Single: return decFromFloat(v.d, 7);
        case VType::Double: return decFromFloat(v.d, 15);
        case VType::Date: unsure("a date as a Decimal");
        case VType::String: {
            Dec d;
            if (!decParse(v.s, d)) mismatch("the text \"" + v.s + "\" is not a number");
            return d;
        }
        case VType::Null: break;
    }
    throw ExprError("Invalid use of Null");
}

std::int64_t toCurrency(const EValue& v) {
    switch (v.type) {
        case VType::Boolean:
        case VType::Byte:
        case VType::Integer:
        // A Long times 10000 stays well inside int64.
        case VType::Long: return v.i * kCurrencyScale;
        case VType::Currency: return v.i;
        case VType::Single:
        case VType::Double: {
            // As VarCyFromR8: scaled, then rounded half to even. Rounding
            // the number's decimal digits instead must come out the same.
            double x = roundEven(v.d * kCurrencyScale);
            // The bound is 2^63, and x must be strictly below it for the cast to int64 to be
            // defined.
            if (!(std::fabs(x) < 9.2233720368547758e18)) overflow();
            auto scaled = static_cast<std::int64_t>(x);
            // Cross-check for nonzero values below 1e14: the number's 7 or 15 significant digits,
            // rounded half to even to four decimals, must equal the scaled result, or the
            // conversion is refused.
            if (v.d != 0 && std::fabs(v.d) < 1e14) {
                Dec d = decRoundEven(decFromFloat(v.d, v.type == VType::Single ? 7 : 15), 4);
                Dec c = currencyDec(scaled);
                if (decCompare(d, c) != 0) unsure("a number this close to half way between two Currency values");
            }
            return scaled;
        }
        case VType::Decimal: {
            // Rounded half to even to four decimals, then the mantissa is scaled up to exactly
            // four: mag 15 with scale 1 becomes 15 * 10^3 = 15000.
            Dec r = decRoundEven(v.dec, 4);
            Dec scaled = r;
            scaled.mag = r.mag * pow10u(4 - r.scale);
            if (scaled.mag > static_cast<U128>(std::numeric_limits<std::int64_t>::max())) overflow();
            auto n = static_cast<std::int64_t>(scaled.mag);
            return r.negative ? -n : n;
        }
        case VType::Date: unsure("a date as Currency");
        case VType::String: {
            Dec d;
            if (!decParse(v.s, d)) mismatch("the text \"" + v.s + "\" is not a number");
            // Text goes through Decimal, so it rounds on its written digits: "1.23456" becomes
            // 12346.
            EValue e = EValue::decimal(d);
            return toCurrency(e);
        }
        case VType::Null: break;
    }
    throw ExprError("Invalid use of Null");
}

std::int64_t toWhole(const EValue& v, std::int64_t min, std::int64_t max) {
    std::int64_t r = 0;
    switch (v.type) {
        case VType::Boolean:
        case VType::Byte:
        case VType::Integer:
        case VType::Long: r = v.i; break;
        case VType::Single:
        case VType::Double:
        case VType::Date: {
            // Half to even: 2.5 gives 2 and 3.5 gives 4; the 9.2e18 bound keeps the cast to int64
            // defined.
            double x = roundEven(v.d);
            if (!(x >= -9.2e18 && x <= 9.2e18)) overflow();
            r = static_cast<std::int64_t>(x);
            break;
        }
        case VType::Currency: return decToWhole(currencyDec(v.i), min, max);
        case VType::Decimal: return decToWhole(v.dec, min, max);
        case VType::String: {
            double d = 0;
            if (!readDouble(v.s, d)) mismatch("the text \"" + v.s + "\" is not a number");
            // Text is read as Double and then rounded, so "2.5" gives 2.
            return toWhole(EValue::dbl(d), min, max);
        }
        case VType::Null: throw ExprError("Invalid use of Null");
    }
    if (r < min || r > max) overflow();
    return r;
}

bool toBoolean(const EValue& v) {
    switch (v.type) {
        case VType::Boolean:
        case VType::Byte:
        case VType::Integer:
        case VType::Long:
        case VType::Currency: return v.i != 0;
        case VType::Single:
        case VType::Double:
        case VType::Date: return v.d != 0;
        case VType::Decimal: return v.dec.mag != 0;
        case VType::String: {
            // Text that readTruth accepts in the VBA dialect comes first; otherwise numeric text
            // counts, with "0" False and "3" True.
            if (std::optional<bool> truth = readTruth(v.s, Dialect::Vba)) return *truth;
            double d = 0;
            if (!readDouble(v.s, d)) mismatch("the text \"" + v.s + "\" is not True or False");
            return d != 0;
        }
        case VType::Null: break;
    }
    throw ExprError("Invalid use of Null");
}

double serialDate(int y, int m, int d) {
    // Subtracting the epoch offset makes day zero the same point that the date checks in arith
    // treat as zero.
    return static_cast<double>(daysFromCivil(y, m, d) - kDaysFromCivilEpochToOle);
}

double toDate(const EValue& v) {
    switch (v.type) {
        case VType::Date: return v.d;
        case VType::String: {
            double d = 0;
            if (!readDateTime(v.s, Dialect::Vba, d)) mismatch("the text \"" + v.s + "\" is not a date");
            return d;
        }
        case VType::Null: throw ExprError("Invalid use of Null");
        default: {
            double d = toDouble(v);
            return EValue::date(d).d;
        }
    }
}

std::string doubleText(double v, int digits) {
    if (v == 0) return "0";
    double a = std::fabs(v);
    std::string mant;
    int e = 0;
    sigDigits(v, digits, mant, e);
    // Within these bounds CStr writes plain decimals; outside them it writes
    // an exponent, whose exact form is not certain.
    if (e >= digits || e < -4 || a == 0) unsure("the text of the number " + std::to_string(v));
    std::string out;
    // E.g. at 15 digits 1234.5 has mant "12345" and e 3, split into "1234" and "5" as "1234.5";
    // 100000 at 7 digits has mant "1", padded to "100000"; 0.00125 has e -3 and becomes "0." +
    // "00" + "125".
    if (e >= 0) {
        std::string intPart = mant.substr(0, std::min<std::size_t>(mant.size(), static_cast<std::size_t>(e) + 1));
        while (static_cast<int>(intPart.size()) < e + 1) intPart += '0';
        std::string frac =
            mant.size() > static_cast<std::size_t>(e) + 1 ? mant.substr(static_cast<std::size_t>(e) + 1) : "";
        out = intPart + (frac.empty() ? "" : "." + frac);
    } else {
        out = "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + mant;
    }
    return (v < 0 ? "-" : "") + out;
}

std::string dateText(double days) {
    CivilDateTime c = civilFromOleDate(days);
    if (c.millisecond != 0) {
        // Rounded to the second as Access shows it; milliseconds are unsure.
        unsure("the text of a date with fractions of a second");
    }
    char buf[64];
    std::string date, time;
    // A day count with a fraction shows a time, and one with a nonzero whole part shows a date;
    // e.g. 0.75 shows only "6:00:00 PM".
    double whole = std::trunc(days);
    bool hasTime = days != whole;
    bool hasDate = whole != 0;
    if (hasDate || !hasTime) {
        std::snprintf(buf, sizeof buf, "%d/%d/%d", c.month, c.day, c.year);
        date = buf;
    }
    if (hasTime || !hasDate) {
        int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, c.minute, c.second, c.hour < 12 ? "AM" : "PM");
        time = buf;
    }
    // Day zero builds both parts, but only the time is returned.
    if (!hasDate && !hasTime) return time;  // 12:00:00 AM for day zero
    if (date.empty()) return time;
    if (time.empty()) return date;
    return date + " " + time;
}

std::string toText(const EValue& v) {
    switch (v.type) {
        case VType::String: return v.s;
        case VType::Byte:
        case VType::Integer:
        case VType::Long: return std::to_string(v.i);
        case VType::Boolean: unsure("a Yes/No value as text");
        case VType::Single: return doubleText(v.d, 7);
        case VType::Double: return doubleText(v.d, 15);
        case VType::Currency: {
            // Trailing zeros are dropped: 15000 reads as 1.5000 and prints "1.5".
            Dec d = stripZeros(currencyDec(v.i), 0);
            return decToString(d);
        }
        // VarBstrFromDec drops trailing zeros and never writes an exponent.
        case VType::Decimal: return decToString(stripZeros(v.dec, 0));
        case VType::Date: return dateText(v.d);
        case VType::Null: break;
    }
    throw ExprError("Invalid use of Null");
}

EValue add(const EValue& a, const EValue& b) {
    // Two strings concatenate; with only one string, that string is read as Double, so "2" + 3 is
    // Double 5.
    if (a.type == VType::String && b.type == VType::String) return EValue::string(a.s + b.s);
    return arith(a, b, Arith::Add);
}
EValue subtract(const EValue& a, const EValue& b) { return arith(a, b, Arith::Sub); }
EValue multiply(const EValue& a, const EValue& b) { return arith(a, b, Arith::Mul); }

EValue divide(const EValue& a0, const EValue& b0) {
    EValue a = numericOperand(a0), b = numericOperand(b0);
    // Decimal wins if either side is Decimal. The result is Single only when one side is Single
    // and the other is Single, Byte, Integer or Boolean; all else divides as Double, so Integer 7
    // / 2 is 3.5 and Single / Long is Double.
    if (a.type == VType::Decimal || b.type == VType::Decimal)
        return EValue::decimal(decDiv(toDecimal(a), toDecimal(b)));
    auto small = [](VType t) {
        return t == VType::Single || t == VType::Byte || t == VType::Integer || t == VType::Boolean;
    };
    bool single = (a.type == VType::Single || b.type == VType::Single) && small(a.type) && small(b.type);
    double x = toDouble(a), y = toDouble(b);
    // 0 / 0 reports Overflow, and any other number over zero reports Division by zero.
    if (y == 0) throw ExprError(x == 0 ? "Overflow" : "Division by zero");
    return single ? EValue::single(x / y) : EValue::dbl(x / y);
}

namespace {

// Byte only when both are Byte, Integer when the wider is Integer or Boolean, and Long for any
// other type, Double and Currency included.
VType intResultType(const EValue& a, const EValue& b) {
    auto rank = [](VType t) {
        switch (t) {
            case VType::Byte: return 0;
            case VType::Boolean:
            case VType::Integer: return 1;
            default: return 2;
        }
    };
    int r = std::max(rank(a.type), rank(b.type));
    return r == 0 ? VType::Byte : r == 1 ? VType::Integer : VType::Long;
}

}  // namespace

EValue intDivide(const EValue& a0, const EValue& b0) {
    EValue a = numericOperand(a0), b = numericOperand(b0);
    VType t = intResultType(a, b);
    std::int64_t x = toWhole(a, INT32_MIN, INT32_MAX), y = toWhole(b, INT32_MIN, INT32_MAX);
    if (y == 0) throw ExprError("Division by zero");
    return wholeOf(t, x / y);
}

EValue modulo(const EValue& a0, const EValue& b0) {
    EValue a = numericOperand(a0), b = numericOperand(b0);
    VType t = intResultType(a, b);
    std::int64_t x = toWhole(a, INT32_MIN, INT32_MAX), y = toWhole(b, INT32_MIN, INT32_MAX);
    if (y == 0) throw ExprError("Division by zero");
    // The remainder takes the sign of the left operand: -7 Mod 2 is -1.
    return wholeOf(t, x % y);
}

EValue power(const EValue& a0, const EValue& b0) {
    EValue a = numericOperand(a0), b = numericOperand(b0);
    double x = toDouble(a), y = toDouble(b);
    // A fractional power of a negative number has no real result.
    if (x < 0 && y != std::trunc(y)) throw ExprError("Invalid procedure call or argument");
    if (x == 0 && y < 0) throw ExprError("Division by zero");
    // Whole powers of whole numbers come out exact where a double holds them;
    // other powers go through pow, whose last digit may differ from Access's.
    if (y == std::trunc(y) && x == std::trunc(x) && std::fabs(y) <= 64) {
        double r = std::pow(x, y);
        // Below 2^53 every whole result is exact; 3^40 exceeds it and is refused.
        if (y >= 0 && std::fabs(r) < 9007199254740992.0) return EValue::dbl(r);
        // A negative power of two is exact too.
        int e = 0;
        // frexp returns a fraction of magnitude 0.5 only for powers of two, whose negative powers,
        // such as 2^-3 = 0.125, are exact; 10^-1 is not and falls to unsure.
        if (y < 0 && x != 0 && std::fabs(std::frexp(x, &e)) == 0.5) return EValue::dbl(r);
    }
    unsure("a power other than a whole power of a whole number");
}

EValue negate(const EValue& a0) {
    EValue a = numericOperand(a0);
    switch (a.type) {
        // Negating a Boolean or Byte yields an Integer, so Byte 200 becomes -200; a Long of -2^31
        // negated leaves Long's range and overflows.
        case VType::Boolean: return EValue::integer(-a.i);
        case VType::Byte: return EValue::integer(-a.i);
        case VType::Integer: return EValue::integer(-a.i);
        case VType::Long: return EValue::longInt(-a.i);
        case VType::Single: return EValue::single(-a.d);
        case VType::Double: return EValue::dbl(-a.d);
        case VType::Date: unsure("a negated date");
        case VType::Currency:
            // The lowest int64 has no positive counterpart.
            if (a.i == std::numeric_limits<std::int64_t>::min()) overflow();
            return EValue::currency(-a.i);
        case VType::Decimal: {
            Dec d = a.dec;
            // A zero magnitude stays non-negative.
            d.negative = !d.negative && d.mag != 0;
            return EValue::decimal(d);
        }
        default: break;
    }
    mismatch("this value cannot be negated");
}

namespace {

bool asciiOnly(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool exactType(VType t) { return isWholeInt(t) || t == VType::Currency || t == VType::Decimal; }

}  // namespace

// Returns -1, 0 or 1. Texts compare after ASCII lowering, so "abc" against "ABD" is -1 and "ABC"
// equals "abc"; equal texts return before the punctuation check.
int compare(const EValue& a, const EValue& b) {
    if (a.type == VType::String && b.type == VType::String) {
        // Access compares text without regard to case; beyond ASCII its
        // order follows the locale's sort, which this program does not model.
        if (!asciiOnly(a.s) || !asciiOnly(b.s)) unsure("a comparison of text beyond ASCII letters");
        std::string x, y;
        for (char c : a.s) x += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char c : b.s) y += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (x == y) return 0;
        // Punctuation sorts apart from byte order in the locale's sort.
        for (const std::string* t : {&x, &y})
            for (char c : *t)
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    unsure("the order of text with spaces or punctuation");
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.type == VType::String || b.type == VType::String) unsure("a comparison of text with a number or date");
    // Whole numbers, Currency and Decimal compare exactly as Decimals: Long 1 equals Currency
    // 1.0000.
    if (exactType(a.type) && exactType(b.type)) return decCompare(toDecimal(a), toDecimal(b));
    auto floating = [](VType t) { return t == VType::Single || t == VType::Double; };
    // Swapped and negated so that the floating side is always on the left below.
    if ((a.type == VType::Currency || a.type == VType::Decimal) && floating(b.type)) return -compare(b, a);
    if (floating(a.type) && (b.type == VType::Currency || b.type == VType::Decimal)) {
        // Whether the number is brought to the Currency or Decimal or the
        // other way round is not certain; both ways must agree.
        int exact = b.type == VType::Currency ? decCompare(currencyDec(toCurrency(a)), currencyDec(b.i))
                                              : decCompare(toDecimal(a), b.dec);
        // E.g. Double 0.1 against Currency 1000: the exact way compares 1000 with 1000 and the
        // double way 0.1 with 0.1, so both give 0.
        double y = toDouble(b);
        int approx = a.d < y ? -1 : a.d > y ? 1 : 0;
        if (exact != approx) unsure("a comparison of a Single or Double with a Currency or Decimal this close");
        return exact;
    }
    double x = toDouble(a), y = toDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace jet::expr
