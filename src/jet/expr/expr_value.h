// The values of the expression evaluator (expression.h): the Variant types
// of VBA that Access calculated columns compute with, and the arithmetic
// and conversions between them, following VBA's rules. Anything whose
// result this module cannot compute exactly as Access does is refused with
// ExprError rather than approximated.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace jet::expr {

// Why an expression failed for a row.
class ExprError : public std::runtime_error {
public:
    explicit ExprError(const std::string& why) : std::runtime_error(why) {}
};

__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 I128;

// A VBA Decimal: sign, scale (0 to 28) and a magnitude below 2^96.
struct Dec {
    bool negative = false;
    int scale = 0;
    U128 mag = 0;
};

enum class VType { Null, Boolean, Byte, Integer, Long, Single, Double, Currency, Decimal, Date, String };

const char* typeName(VType t);

struct EValue {
    VType type = VType::Null;
    std::int64_t i = 0;  // Boolean (-1/0), Byte, Integer, Long; Currency in ten-thousandths
    double d = 0;        // Single (held exactly), Double, Date
    Dec dec;             // Decimal
    std::string s;       // String (UTF-8)

    bool isNull() const { return type == VType::Null; }

    static EValue null() { return {}; }
    static EValue boolean(bool b);
    static EValue byte(std::int64_t v);
    static EValue integer(std::int64_t v);  // throws Overflow when out of range
    static EValue longInt(std::int64_t v);  // likewise
    static EValue single(double v);         // rounds to single precision; overflow throws
    static EValue dbl(double v);            // a non-finite value throws Overflow
    static EValue currency(std::int64_t tenThousandths);
    static EValue decimal(Dec d);
    static EValue date(double days);  // out of Access's date range throws
    static EValue string(std::string s);
};

// Decimal helpers.
constexpr int kMaxDecScale = 28;
Dec decFromInt(std::int64_t v);
std::string decToString(const Dec& d);
// A text as CDec reads it (readDecimal under VBA's rules); false when it
// is not a number or a Decimal does not hold it exactly.
bool decParse(const std::string& text, Dec& out);
int decCompare(const Dec& a, const Dec& b);
Dec decAdd(const Dec& a, const Dec& b, bool subtract);
Dec decMul(const Dec& a, const Dec& b);
Dec decDiv(const Dec& a, const Dec& b);
// Rounds to `scale` decimals, half to even (VBA's Round and CCur).
Dec decRoundEven(const Dec& a, int scale);
// Drops the fraction toward zero (Fix) or toward minus infinity (Int).
Dec decTruncate(const Dec& a, bool towardMinusInfinity);

// Conversions with VBA's rules (CDbl, CDec, CCur, CLng ... and CStr).
double toDouble(const EValue& v);
Dec toDecimal(const EValue& v);
std::int64_t toCurrency(const EValue& v);
// CByte / CInt / CLng: rounds half to even, overflow throws.
std::int64_t toWhole(const EValue& v, std::int64_t min, std::int64_t max);
bool toBoolean(const EValue& v);
double toDate(const EValue& v);
std::string toText(const EValue& v);
// The serial number of a date (days from 1899-12-30).
double serialDate(int year, int month, int day);
// General Date text of a date as US English settings print it.
std::string dateText(double days);
// The shortest text of a double with 15 significant digits, as CStr makes it.
std::string doubleText(double v, int digits);

// Operators. Null handling is the caller's (expression.cpp) for all but these.
EValue add(const EValue& a, const EValue& b);
EValue subtract(const EValue& a, const EValue& b);
EValue multiply(const EValue& a, const EValue& b);
EValue divide(const EValue& a, const EValue& b);
EValue intDivide(const EValue& a, const EValue& b);
EValue modulo(const EValue& a, const EValue& b);
EValue power(const EValue& a, const EValue& b);
EValue negate(const EValue& a);
// -1, 0, 1; throws for values that cannot be compared.
int compare(const EValue& a, const EValue& b);

}  // namespace jet::expr
