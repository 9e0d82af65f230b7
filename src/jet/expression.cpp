/*
 * Evaluates Access calculated-column expressions and supplies their built-in functions and Format.
 * Evaluator::eval walks the parsed tree for one row. For a call, it finds the lowercased name in
 * functionTable through findFunction, evaluates every argument, checks their count against minArgs
 * and maxArgs, and passes them to that entry's handler. The handlers share helpers for
 * whole-number arguments, compare modes, civil dates, week starts, and number and date patterns.
 * VBA's own errors become ExprError, and a case whose result could differ from Access's goes to
 * unsure rather than being guessed.
 */
#include "jet/expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <variant>

#include "jet/calendar.h"
#include "jet/expr_errors.h"
#include "jet/expr_lexer.h"
#include "jet/expr_parser.h"
#include "jet/expr_text.h"
#include "jet/expr_tree.h"

namespace jet::expr {

namespace detail {

namespace {

// ---- Evaluation ----------------------------------------------------------

struct Evaluator {
    // Only a reference to the caller's lookup, valid only while evaluate runs.
    const Expression::Lookup& lookup;

    EValue eval(const Node& n) {
        switch (n.kind) {
            case Kind::Literal: return n.value;
            case Kind::Field: return lookup(n.slot);
            case Kind::Unary: return unary(n);
            case Kind::Binary: return binary(n);
            // Always gives a Boolean, never Null.
            case Kind::IsNull: {
                bool isNull = eval(*n.args[0]).isNull();
                return EValue::boolean(n.negated ? !isNull : isNull);
            }
            // Two comparisons joined by And: x Between Null And 3 with x = 5 is Null And False,
            // which is False.
            case Kind::Between: {
                EValue x = eval(*n.args[0]), lo = eval(*n.args[1]), hi = eval(*n.args[2]);
                EValue r = logic("and", compareOp(">=", x, lo), compareOp("<=", x, hi));
                return n.negated ? notOp(r) : r;
            }
            // Starts from False and Ors in each equality, so a Null item makes the result Null
            // unless some item matched.
            case Kind::In: {
                EValue x = eval(*n.args[0]);
                EValue r = EValue::boolean(false);
                for (std::size_t k = 1; k < n.args.size(); ++k) r = logic("or", r, compareOp("=", x, eval(*n.args[k])));
                return n.negated ? notOp(r) : r;
            }
            case Kind::Like: {
                EValue x = eval(*n.args[0]), pat = eval(*n.args[1]);
                if (x.isNull() || pat.isNull()) return EValue::null();
                bool m = like(toU32(toText(x)), toU32(toText(pat)));
                return EValue::boolean(n.negated ? !m : m);
            }
            case Kind::Call: return call(n);
        }
        return EValue::null();
    }

    EValue unary(const Node& n) {
        EValue v = eval(*n.args[0]);
        // Not comes before the Null check since notOp returns Null unchanged; unary plus leaves
        // the value as it is.
        if (n.op == "not") return notOp(v);
        if (v.isNull()) return v;
        if (n.op == "-") return negate(v);
        return v;
    }

    // Byte 5 becomes 250 and Integer 5 becomes -6: the complement is taken in the operand's own
    // width.
    static EValue notOp(const EValue& v) {
        if (v.isNull()) return v;
        if (v.type == VType::Boolean) return EValue::boolean(v.i == 0);
        EValue w = integral(v);
        return withType(w.type, ~w.i);
    }

    // A value for bitwise logic: Boolean stays, whole numbers stay, others
    // become Long, rounded half to even.
    static EValue integral(const EValue& v) {
        switch (v.type) {
            case VType::Boolean:
            case VType::Byte:
            case VType::Integer:
            case VType::Long: return v;
            default: return EValue::longInt(toWhole(v, INT32_MIN, INT32_MAX));
        }
    }
    // Byte masks to eight bits, while Integer and Long wrap through the cast, so results never
    // overflow their factories.
    static EValue withType(VType t, std::int64_t v) {
        switch (t) {
            case VType::Boolean: return EValue::boolean(v != 0);
            case VType::Byte: return EValue::byte(v & 0xFF);
            case VType::Integer: return EValue::integer(static_cast<std::int16_t>(v));
            default: return EValue::longInt(static_cast<std::int32_t>(v));
        }
    }
    static std::int64_t bitwise(const std::string& op, std::int64_t x, std::int64_t y) {
        if (op == "and") return x & y;
        if (op == "or") return x | y;
        if (op == "xor") return x ^ y;
        if (op == "eqv") return ~(x ^ y);
        return (~x) | y;  // imp
    }
    static EValue logic(const std::string& op, const EValue& a, const EValue& b) {
        if (a.isNull() || b.isNull()) {
            // Three-valued logic: Null And False is False, Null Or True is
            // True, False Imp anything and anything Imp True are True.
            const EValue& other = a.isNull() ? b : a;
            if (other.isNull()) return EValue::null();
            // Null with a number other than a Boolean is refused rather than computed bitwise.
            if (other.type != VType::Boolean) unsure("bitwise logic of Null with a number");
            bool o = other.i != 0;
            if (op == "and" && !o) return EValue::boolean(false);
            if (op == "or" && o) return EValue::boolean(true);
            if (op == "imp") {
                if (a.isNull() && o) return EValue::boolean(true);
                if (b.isNull() && !o) return EValue::boolean(true);
            }
            return EValue::null();
        }
        EValue x = integral(a), y = integral(b);
        VType t = VType::Boolean;
        // Byte with Byte stays Byte, Byte or Boolean with Integer gives Integer, and any Long
        // gives Long.
        if (x.type != VType::Boolean || y.type != VType::Boolean) {
            auto rank = [](VType v) {
                return v == VType::Byte ? 0 : (v == VType::Boolean || v == VType::Integer) ? 1 : 2;
            };
            int r = std::max(rank(x.type), rank(y.type));
            // Byte with Boolean widens to Integer.
            if (r == 0 && (x.type == VType::Boolean || y.type == VType::Boolean)) r = 1;
            t = r == 0 ? VType::Byte : r == 1 ? VType::Integer : VType::Long;
        }
        return withType(t, bitwise(op, x.i, y.i));
    }

    static EValue compareOp(const std::string& op, const EValue& a, const EValue& b) {
        if (a.isNull() || b.isNull()) return EValue::null();
        int c = compare(a, b);
        bool r = op == "="    ? c == 0
                 : op == "<>" ? c != 0
                 : op == "<"  ? c < 0
                 : op == ">"  ? c > 0
                 : op == "<=" ? c <= 0
                              : c >= 0;
        return EValue::boolean(r);
    }

    // Both operands are evaluated before the operator is chosen. & drops a single Null, and
    // arithmetic with a Null operand gives Null.
    EValue binary(const Node& n) {
        EValue a = eval(*n.args[0]);
        EValue b = eval(*n.args[1]);
        const std::string& op = n.op;
        if (op == "and" || op == "or" || op == "xor" || op == "eqv" || op == "imp") return logic(op, a, b);
        if (op == "&") {
            if (a.isNull() && b.isNull()) return EValue::null();
            return EValue::string((a.isNull() ? "" : toText(a)) + (b.isNull() ? "" : toText(b)));
        }
        if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") return compareOp(op, a, b);
        if (a.isNull() || b.isNull()) return EValue::null();
        if (op == "+") return add(a, b);
        if (op == "-") return subtract(a, b);
        if (op == "*") return multiply(a, b);
        if (op == "/") return divide(a, b);
        if (op == "\\") return intDivide(a, b);
        if (op == "mod") return modulo(a, b);
        if (op == "^") return power(a, b);
        syntax("unknown operator " + op);
    }

    // Like: * ? # [list] [!list], compared without regard to case.
    static bool like(const std::u32string& s0, const std::u32string& p) {
        std::u32string s = foldText(s0);
        return likeAt(s, 0, p, 0);
    }
    // A '*' recurses on every remaining split of the subject, including the empty one.
    static bool likeAt(const std::u32string& s, std::size_t i, const std::u32string& p, std::size_t j) {
        while (j < p.size()) {
            char32_t c = p[j];
            if (c == '*') {
                for (std::size_t k = i; k <= s.size(); ++k)
                    if (likeAt(s, k, p, j + 1)) return true;
                return false;
            }
            if (i >= s.size()) return false;
            if (c == '?') {
                ++i, ++j;
            } else if (c == '#') {
                if (s[i] < '0' || s[i] > '9') return false;
                ++i, ++j;
            } else if (c == '[') {
                // A class runs to the first ']' after '['. Without one, the pattern is invalid.
                std::size_t e = p.find(']', j + 1);
                if (e == std::u32string::npos) throw ExprError("Invalid pattern string");
                std::u32string set = p.substr(j + 1, e - j - 1);
                bool negate = !set.empty() && set[0] == '!';
                if (negate) set.erase(0, 1);
                bool hit = false;
                for (std::size_t k = 0; k < set.size(); ++k) {
                    char32_t a = foldAscii(set[k]);
                    if (a >= 0x80) unsure("a Like pattern with letters beyond ASCII");
                    if (k + 2 < set.size() && set[k + 1] == '-') {
                        char32_t b = foldAscii(set[k + 2]);
                        if (s[i] >= a && s[i] <= b) hit = true;
                        k += 2;
                    } else if (s[i] == a) {
                        hit = true;
                    }
                }
                // A plain class needs a hit and a '!' class needs a miss.
                if (hit == negate) return false;
                ++i;
                j = e + 1;
            } else {
                char32_t f = foldAscii(c);
                if (f >= 0x80) unsure("a Like pattern with letters beyond ASCII");
                if (s[i] != f) return false;
                ++i, ++j;
            }
        }
        // Both pattern and subject must be used up.
        return i == s.size();
    }

    EValue call(const Node& n);
};

// ---- Functions -----------------------------------------------------------

void arity(const std::string& fn, const Args& a, std::size_t min, std::size_t max) {
    // Checked after the arguments are evaluated, against the bounds in the function's table entry.
    if (a.size() < min || a.size() > max) throw ExprError("wrong number of arguments to " + fn);
}

// Used by handlers that turn any Null argument into "Invalid use of Null".
bool anyNull(const Args& a) {
    return std::any_of(a.begin(), a.end(), [](const EValue& v) { return v.isNull(); });
}

// Reads a whole-number argument in Long's range, rounding half to even. 2.5 gives 2, 3.5 gives 4,
// and a value past the range throws.
std::int64_t wholeArg(const EValue& v) { return toWhole(v, INT32_MIN, INT32_MAX); }

EValue textResult(const std::u32string& s) { return EValue::string(toU8(s)); }

// Position of `find` in `s` from `start` (0-based); binary or text compare.
std::size_t findText(const std::u32string& s, const std::u32string& find, std::size_t start, bool text) {
    if (text) return foldText(s).find(foldText(find), start);
    return s.find(find, start);
}
// `start` is the last position where a match may begin, as std::u32string::rfind takes it.
std::size_t rfindText(const std::u32string& s, const std::u32string& find, std::size_t start, bool text) {
    if (text) return foldText(s).rfind(foldText(find), start);
    return s.rfind(find, start);
}

// The compare argument; omitted, Access compares as the database does (text),
// and a result that would differ between the two ways is refused.
int compareMode(const Args& a, std::size_t pos) {
    if (pos < a.size()) {
        std::int64_t m = wholeArg(a[pos]);
        if (m != 0 && m != 1) unsure("a compare mode other than binary or text");
        return static_cast<int>(m);
    }
    return -1;
}

struct Civil {
    int y, m, d, h, mi, s;
};

// A date with a nonzero millisecond is refused, so every Civil holds whole seconds.
Civil civil(double days) {
    CivilDateTime c = civilFromOleDate(days);
    // Whether VBA rounds or cuts fractions of a second is not certain.
    if (c.millisecond != 0) unsure("the parts of a date with fractions of a second");
    return Civil{c.year, c.month, c.day, c.hour, c.minute, c.second};
}

// Builds a date from year, month and day, letting the month carry into the year.
double dateSerial(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Month and day overflow into the next year and month, as DateSerial does.
    std::int64_t months = y * 12 + (m - 1);
    // Floor division of the month count. Year 2020 with month 14 gives 24253 months, so yy is 2021
    // and mm is 2. Month 0 gives 24239, so yy is 2019 and mm is 12.
    std::int64_t yy = months >= 0 ? months / 12 : -((-months + 11) / 12);
    std::int64_t mm = months - yy * 12 + 1;
    // Years 0 to 99 are refused rather than mapped to a century. Other years outside 100 to 9999
    // overflow.
    if (yy < 100 || yy > 9999) {
        if (yy >= 0 && yy < 100) unsure("a two-digit year in DateSerial");
        throw ExprError("Overflow");
    }
    // The day is added as a day offset from the first of the month, so day 0 is the last day of
    // the previous month. EValue::date then checks the range.
    double serial = serialDate(static_cast<int>(yy), static_cast<int>(mm), 1) + static_cast<double>(d - 1);
    return EValue::date(serial).d;
}

double timeOfDay(const Civil& c) { return (c.h * 3600 + c.mi * 60 + c.s) / 86400.0; }

// Weekday of a date, 1 = Sunday.
int weekdayOf(double days) {
    std::int64_t whole = static_cast<std::int64_t>(std::floor(days));
    if (days < 0) whole = static_cast<std::int64_t>(std::ceil(days));
    // 1899-12-30 was a Saturday.
    std::int64_t w = ((whole % 7) + 7 + 6) % 7;  // 0 = Sunday
    return static_cast<int>(w) + 1;
}

// An absent or Null argument means Sunday (1). 0 would take the system setting and is refused.
// Anything outside 1 to 7 is VBA's invalid-call error.
int firstDayArg(const Args& a, std::size_t pos) {
    if (pos >= a.size() || a[pos].isNull()) return 1;
    std::int64_t f = wholeArg(a[pos]);
    if (f == 0) unsure("the system's first day of the week");
    if (f < 1 || f > 7) throw ExprError("Invalid procedure call or argument");
    return static_cast<int>(f);
}

// English month names indexed by month - 1; the three-letter forms are their prefixes.
const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
// English day names indexed by weekday - 1, with Sunday first as weekdayOf counts.
const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The interval must already be text, with no conversion. It is matched without regard to case and
// returned in lower case.
std::string intervalArg(const EValue& v) {
    if (v.type != VType::String) throw ExprError("Invalid procedure call or argument: the interval must be text");
    std::string i = lower(v.s);
    static const std::set<std::string> ok = {"yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"};
    if (!ok.count(i)) throw ExprError("Invalid procedure call or argument: the interval \"" + v.s + "\"");
    return i;
}

// Rounds to the nearest whole second. Dates before the epoch are refused because their fraction
// runs the other way.
std::int64_t secondsOf(double days) {
    if (days < 0) unsure("date arithmetic before 1899-12-30");
    return static_cast<std::int64_t>(std::llround(days * 86400.0));
}

// The number must be whole. Its size is capped at 1e10 so that k times 7 times 86400 stays inside
// int64.
EValue dateAdd(const Args& a) {
    std::string iv = intervalArg(a[0]);
    double n = toDouble(a[1]);
    if (n != std::trunc(n)) unsure("DateAdd with a fractional number");
    // No date lies this far from another.
    if (std::fabs(n) > 1e10) throw ExprError("Invalid procedure call or argument to DateAdd");
    auto k = static_cast<std::int64_t>(n);
    double d = toDate(a[2]);
    if (d < 0) unsure("date arithmetic before 1899-12-30");
    // Month-based intervals move the civil month and clamp the day to the target month's length.
    // Jan 31 plus one month gives Feb 28, or Feb 29 in a leap year, and the time of day is kept.
    if (iv == "yyyy" || iv == "q" || iv == "m") {
        std::int64_t months = iv == "yyyy" ? k * 12 : iv == "q" ? k * 3 : k;
        Civil c = civil(d);
        std::int64_t total = static_cast<std::int64_t>(c.y) * 12 + (c.m - 1) + months;
        std::int64_t y = total / 12, m = total % 12 + 1;
        if (y < 100 || y > 9999) throw ExprError("Invalid procedure call or argument");
        static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        int last = dim[m - 1] + (m == 2 && leap ? 1 : 0);
        int day = std::min(c.d, last);
        double r = serialDate(static_cast<int>(y), static_cast<int>(m), day) + (d - std::trunc(d));
        return EValue::date(r);
    }
    std::int64_t secs = 0;
    // Every other interval becomes seconds, with y, d and w each counting one day. Adding 13 hours
    // to serial 1.5 gives 176400 seconds, which is 2 days and 3600 seconds, rebuilt from whole
    // days and the remaining seconds so the day stays exact.
    if (iv == "y" || iv == "d" || iv == "w") secs = k * 86400;
    else if (iv == "ww") secs = k * 7 * 86400;
    else if (iv == "h") secs = k * 3600;
    else if (iv == "n") secs = k * 60;
    else secs = k;
    std::int64_t total = secondsOf(d) + secs;
    if (total < 0) unsure("date arithmetic before 1899-12-30");
    return EValue::date(static_cast<double>(total / 86400) + static_cast<double>(total % 86400) / 86400.0);
}

// Steps back to the nearest earlier or same day that is `first`. A Wednesday (weekday 4) with
// Sunday first steps back 3 days.
std::int64_t weekStart(double days, int first) {
    std::int64_t whole = static_cast<std::int64_t>(std::floor(days));
    int wd = weekdayOf(static_cast<double>(whole));  // 1 = Sunday
    int offset = (wd - first + 7) % 7;
    return whole - offset;
}

// Counts boundaries crossed rather than elapsed spans: yyyy from Dec 31 2020 to Jan 1 2021 is 1,
// and m compares year * 12 + month.
EValue dateDiff(const Args& a) {
    std::string iv = intervalArg(a[0]);
    double d1 = toDate(a[1]), d2 = toDate(a[2]);
    if (d1 < 0 || d2 < 0) unsure("DateDiff before 1899-12-30");
    Civil c1 = civil(d1), c2 = civil(d2);
    std::int64_t r = 0;
    if (iv == "yyyy") r = c2.y - c1.y;
    else if (iv == "q") r = (c2.y * 4 + (c2.m - 1) / 3) - (c1.y * 4 + (c1.m - 1) / 3);
    else if (iv == "m") r = (c2.y * 12 + c2.m) - (c1.y * 12 + c1.m);
    else if (iv == "y" || iv == "d")
        r = static_cast<std::int64_t>(std::floor(d2)) - static_cast<std::int64_t>(std::floor(d1));
    else if (iv == "w") {
        // For w, the whole-day difference is divided into 7-day spans, and a negative span is
        // refused. For ww, the result counts week starts crossed, using the fourth argument as the
        // first day.
        r = static_cast<std::int64_t>(std::floor(d2)) - static_cast<std::int64_t>(std::floor(d1));
        if (r < 0) unsure("DateDiff in weeks backwards");
        r /= 7;
    } else if (iv == "ww") {
        int first = firstDayArg(a, 3);
        r = (weekStart(d2, first) - weekStart(d1, first)) / 7;
    } else {
        // Each date is divided into whole units before subtracting, so 10:59:59 to 11:00:00 is 1
        // hour although only a second passes.
        std::int64_t s1 = secondsOf(d1), s2 = secondsOf(d2);
        std::int64_t unit = iv == "h" ? 3600 : iv == "n" ? 60 : 1;
        r = s2 / unit - s1 / unit;
    }
    return EValue::longInt(r);
}

// Any fourth argument other than 1 is refused, so weeks are always counted from the week holding
// January 1.
EValue datePart(const Args& a) {
    std::string iv = intervalArg(a[0]);
    double d = toDate(a[1]);
    Civil c = civil(d);
    int first = firstDayArg(a, 2);
    if (a.size() > 3 && !a[3].isNull() && wholeArg(a[3]) != 1)
        unsure("DatePart with a first week other than the one of January 1");
    if (iv == "yyyy") return EValue::integer(c.y);
    if (iv == "q") return EValue::integer((c.m - 1) / 3 + 1);
    if (iv == "m") return EValue::integer(c.m);
    // Day of the year as the serial distance from January 1, plus one: Feb 1 gives 32.
    if (iv == "y")
        return EValue::integer(static_cast<std::int64_t>(serialDate(c.y, c.m, c.d) - serialDate(c.y, 1, 1)) + 1);
    if (iv == "d") return EValue::integer(c.d);
    // Weekday relative to `first`. With Monday first (2), a Sunday gives (1 - 2 + 7) % 7 + 1 = 7.
    if (iv == "w") return EValue::integer((weekdayOf(d) - first + 7) % 7 + 1);
    if (iv == "ww") {
        double jan1 = serialDate(c.y, 1, 1);
        // Week number: the 7-day steps from the week start holding January 1 to this date's week
        // start, plus one.
        return EValue::integer((weekStart(std::floor(d), first) - weekStart(jan1, first)) / 7 + 1);
    }
    if (iv == "h") return EValue::integer(c.h);
    if (iv == "n") return EValue::integer(c.mi);
    return EValue::integer(c.s);
}

// ---- Format --------------------------------------------------------------

std::string groupThousands(const std::string& intPart) {
    std::string out;
    int n = 0;
    for (std::size_t i = intPart.size(); i-- > 0;) {
        out.insert(out.begin(), intPart[i]);
        if (++n % 3 == 0 && i > 0) out.insert(out.begin(), ',');
    }
    return out;
}

// Whether a double is exactly the decimal `d` (no binary digits beyond it).
bool exactlyDecimal(double v, const Dec& d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d.scale + 30, std::fabs(v));
    std::string s = buf;
    return s.find_first_not_of('0', s.find('.') + 1 + static_cast<std::size_t>(d.scale)) == std::string::npos;
}

// The number rounded to `decimals` places half away from zero, as Format
// rounds, in plain digits. A double rounds by its 15-digit decimal; at an
// exact half of that which the binary value is not, it is refused.
std::string fixedDigits(const EValue& v, int decimals, bool& negative) {
    Dec d = toDecimal(v);
    bool floating = v.type == VType::Single || v.type == VType::Double;
    // Rounds half away from zero on the magnitude. 2.345 to two places has mag 2345, divisor 10
    // and remainder 5, an exact half, so it gives 235; a double that is not exactly 2.345 is
    // refused here.
    if (decimals < d.scale) {
        U128 div = 1;
        for (int i = 0; i < d.scale - decimals; ++i) div *= 10;
        U128 r = d.mag % div;
        if (r * 2 == div && floating && !exactlyDecimal(v.d, d)) unsure("Format of a number at an exact half");
        d.mag = d.mag / div + (r * 2 >= div ? 1 : 0);
        d.scale = decimals;
    }
    while (d.scale < decimals) {
        d.mag *= 10;
        ++d.scale;
    }
    // The sign is reported separately and only for a nonzero result, so -0.001 at two places
    // prints without a minus.
    negative = d.negative && d.mag != 0;
    d.negative = false;
    return decToString(d);
}

// A number format: digits 0 and #, a point, thousands commas, a percent
// sign, and literal text before and after the digits.
struct NumberPattern {
    int intZeros = 0, decimals = 0, decHashes = 0;
    bool point = false, comma = false, percent = false, digitsSeen = false;
    std::string prefix, suffix;
};

// A # before the point counts for nothing, and a comma anywhere before the point turns on
// grouping. '%' is both kept as text and a signal to scale by 100.
void addPatternChar(NumberPattern& np, char c) {
    std::string& lit = np.digitsSeen ? np.suffix : np.prefix;
    if (c == '0' || c == '#') {
        if (!np.suffix.empty()) unsure("a Format with text between its digits");
        np.digitsSeen = true;
        if (!np.point) np.intZeros += c == '0' ? 1 : 0;
        else if (c == '#') ++np.decHashes;
        else if (np.decHashes) unsure("a Format with 0 after # in its decimals");
        else ++np.decimals;
    } else if (c == '.') {
        np.point = np.digitsSeen = true;
    } else if (c == ',') {
        if (np.point) unsure("a Format with a comma among its decimals");
        np.comma = true;
    } else if (c == '%') {
        np.percent = true;
        lit += '%';
    } else if (std::strchr("$-+() :", c)) {
        lit += c;
    } else {
        unsure(std::string("the Format character '") + c + "'");
    }
}

// Double quotes toggle literal text and are dropped. A backslash copies the next character
// literally, and a pattern with no digit placeholder is refused.
NumberPattern parseNumberPattern(const std::string& p) {
    NumberPattern np;
    bool inQuote = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '"') inQuote = !inQuote;
        else if (inQuote) (np.digitsSeen ? np.suffix : np.prefix) += c;
        else if (c == '\\' && i + 1 < p.size()) (np.digitsSeen ? np.suffix : np.prefix) += p[++i];
        else addPatternChar(np, c);
    }
    if (!np.digitsSeen) unsure("a Format without digits");
    return np;
}

// The section of a format for the value: positive; negative (shown without
// its sign); zero.
std::string formatSection(const std::string& pat, double sign, bool& negativeSection) {
    std::vector<std::string> sections(1);
    bool inQuote = false;
    for (char c : pat) {
        if (c == '"') inQuote = !inQuote;
        if (c == ';' && !inQuote) sections.emplace_back();
        else sections.back() += c;
    }
    if (sections.size() > 3) unsure("a Format with more than three sections");
    negativeSection = sign < 0 && sections.size() >= 2;
    if (negativeSection) return sections[1];
    if (sign == 0 && sections.size() >= 3) return sections[2];
    return sections[0];
}

std::string formatNumberPattern(const EValue& v, const std::string& pat) {
    bool negativeSection = false;
    // The section is picked from the value before any percent scaling. With percent, the value is
    // multiplied by Integer 100 under the operators' own type rules.
    NumberPattern np = parseNumberPattern(formatSection(pat, toDouble(v), negativeSection));
    bool negative = false;
    std::string digits =
        fixedDigits(np.percent ? multiply(v, EValue::integer(100)) : v, np.decimals + np.decHashes, negative);
    std::size_t dot = digits.find('.');
    std::string intPart = digits.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : digits.substr(dot + 1);
    while (static_cast<int>(frac.size()) > np.decimals && frac.back() == '0') frac.pop_back();
    if (intPart == "0" && np.intZeros == 0) intPart.clear();
    while (static_cast<int>(intPart.size()) < np.intZeros) intPart.insert(intPart.begin(), '0');
    if (np.comma) intPart = groupThousands(intPart);
    // With "#,##0.00", 1234.5 gives digits "1234.50" and then "1,234.50". The minus goes before
    // the prefix only when no negative section was used.
    std::string out =
        np.prefix + intPart + (np.point && (np.decimals + np.decHashes) > 0 ? "." + frac : "") + np.suffix;
    return negative && !negativeSection ? "-" + out : out;
}

std::string pad2(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Tokens are matched without regard to case, and their meaning is set by run length. An "am/pm"
// anywhere switches hours to 12-hour form, and m always means month here, since minutes are n.
std::string formatDatePattern(double days, const std::string& p) {
    Civil c = civil(days);
    std::string out;
    std::string lp = lower(p);
    bool ampm = lp.find("am/pm") != std::string::npos;
    for (std::size_t i = 0; i < p.size();) {
        auto run = [&](char ch) {
            std::size_t n = 0;
            while (i + n < p.size() && std::tolower(static_cast<unsigned char>(p[i + n])) == ch) ++n;
            return n;
        };
        char c0 = static_cast<char>(std::tolower(static_cast<unsigned char>(p[i])));
        if (p[i] == '"') {
            std::size_t e = p.find('"', i + 1);
            if (e == std::string::npos) unsure("a Format with an unclosed quote");
            out += p.substr(i + 1, e - i - 1);
            i = e + 1;
        } else if (p[i] == '\\' && i + 1 < p.size()) {
            out += p[i + 1];
            i += 2;
        } else if (lp.compare(i, 5, "am/pm") == 0) {
            // Upper case is taken from the token's first letter alone: "AM/PM" and "Am/pm" both
            // print upper case.
            bool upper = p[i] == 'A';
            out += c.h < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 5;
        } else if (c0 == 'y') {
            std::size_t n = run('y');
            if (n == 4) out += std::to_string(c.y);
            else if (n == 2) out += pad2(c.y % 100);
            else unsure("the Format part " + p.substr(i, n));
            i += n;
        } else if (c0 == 'm') {
            std::size_t n = run('m');
            if (n == 1) out += std::to_string(c.m);
            else if (n == 2) out += pad2(c.m);
            else if (n == 3) out += std::string(kMonths[c.m - 1]).substr(0, 3);
            else if (n == 4) out += kMonths[c.m - 1];
            else unsure("the Format part " + p.substr(i, n));
            i += n;
        } else if (c0 == 'd') {
            std::size_t n = run('d');
            int wd = weekdayOf(days) - 1;
            if (n == 1) out += std::to_string(c.d);
            else if (n == 2) out += pad2(c.d);
            else if (n == 3) out += std::string(kDays[wd]).substr(0, 3);
            else if (n == 4) out += kDays[wd];
            else unsure("the Format part " + p.substr(i, n));
            i += n;
        } else if (c0 == 'h') {
            std::size_t n = run('h');
            // In 12-hour form, hour 0 and hour 12 both print as 12.
            int h = ampm ? (c.h % 12 == 0 ? 12 : c.h % 12) : c.h;
            if (n == 1) out += std::to_string(h);
            else if (n == 2) out += pad2(h);
            else unsure("the Format part " + p.substr(i, n));
            i += n;
        } else if (c0 == 'n') {
            std::size_t n = run('n');
            if (n == 1) out += std::to_string(c.mi);
            else if (n == 2) out += pad2(c.mi);
            else unsure("the Format part " + p.substr(i, n));
            i += n;
        } else if (c0 == 's') {
            std::size_t n = run('s');
            if (n == 1) out += std::to_string(c.s);
            else if (n == 2) out += pad2(c.s);
            else unsure("the Format part " + p.substr(i, n));
            i += n;
        } else if (p[i] == '-' || p[i] == '/' || p[i] == ':' || p[i] == ' ' || p[i] == ',' || p[i] == '.') {
            // The date and time separators of US English settings.
            out += p[i];
            ++i;
        } else {
            unsure(std::string("the Format character '") + p[i] + "'");
        }
    }
    return out;
}

// A Null value is refused. Named formats are matched first, without regard to case. Any other text
// is read as a date pattern when it has a date letter and no 0 or #, and as a number pattern
// otherwise.
EValue formatFn(const Args& a) {
    const EValue& v = a[0];
    if (v.isNull()) unsure("Format of Null");
    // With no format, or a Null one, the result is CStr's text.
    if (a.size() < 2 || a[1].isNull()) return EValue::string(toText(v));
    if (a.size() > 2) unsure("Format with a first day or first week");
    std::string f = toText(a[1]);
    std::string lf = lower(f);
    if (lf == "general number") return EValue::string(toText(EValue::dbl(toDouble(v))));
    if (lf == "fixed") return EValue::string(formatNumberPattern(v, "0.00"));
    if (lf == "standard") return EValue::string(formatNumberPattern(v, "#,##0.00"));
    if (lf == "percent") return EValue::string(formatNumberPattern(v, "0.00%"));
    // The second section shows negatives in parentheses without a minus.
    if (lf == "currency") return EValue::string(formatNumberPattern(v, "$#,##0.00;($#,##0.00)"));
    if (lf == "yes/no" || lf == "true/false" || lf == "on/off") {
        bool b = toBoolean(v);
        if (lf == "yes/no") return EValue::string(b ? "Yes" : "No");
        if (lf == "true/false") return EValue::string(b ? "True" : "False");
        return EValue::string(b ? "On" : "Off");
    }
    bool isDate = v.type == VType::Date;
    if (lf == "short date") return EValue::string(formatDatePattern(toDate(v), "m/d/yyyy"));
    if (lf == "long date") return EValue::string(formatDatePattern(toDate(v), "dddd, mmmm d, yyyy"));
    if (lf == "medium date") return EValue::string(formatDatePattern(toDate(v), "dd-mmm-yy"));
    if (lf == "long time") return EValue::string(formatDatePattern(toDate(v), "h:nn:ss AM/PM"));
    if (lf == "medium time") return EValue::string(formatDatePattern(toDate(v), "hh:nn AM/PM"));
    if (lf == "short time") return EValue::string(formatDatePattern(toDate(v), "hh:nn"));
    if (lf == "general date") return EValue::string(dateText(toDate(v)));
    bool dateLike = lf.find_first_of("ymdhns") != std::string::npos && lf.find_first_of("0#") == std::string::npos;
    if (dateLike) {
        if (!isDate && v.type != VType::String) unsure("a date Format of a number");
        // An m together with h or ':' is refused, since there it may mean minutes.
        if (lf.find('m') != std::string::npos &&
            (lf.find('h') != std::string::npos || lf.find(':') != std::string::npos))
            unsure("a Format where m may mean minutes");
        return EValue::string(formatDatePattern(toDate(v), f));
    }
    if (v.type == VType::String) unsure("a number Format of text");
    if (v.type == VType::Date) unsure("a number Format of a date");
    return EValue::string(formatNumberPattern(v, f));
}

// Val: the number at the start of the text, blanks ignored.
EValue valFn(const EValue& v) {
    std::string s;
    for (char c : toText(v))
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
    if (!s.empty() && s[0] == '&') unsure("Val of hexadecimal or octal text");
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t digitsStart = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    }
    if (i == digitsStart || (i == digitsStart + 1 && s[digitsStart] == '.')) return EValue::dbl(0);
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            // A d exponent is rewritten as e so that parseNumber reads it; an exponent letter
            // without digits ends the number before it.
            s[i] = 'e';
            i = j;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
    }
    double d = 0;
    if (!parseNumber(s.substr(0, i), d)) return EValue::dbl(0);
    return EValue::dbl(d);
}

// Round(x, n): half to even; a double rounds as its 15-digit decimal, and
// where that differs from rounding its exact binary value the result is refused.
EValue roundFn(const EValue& x, std::int64_t n) {
    if (n < 0) throw ExprError("Invalid procedure call or argument to Round");
    switch (x.type) {
        case VType::Boolean: return EValue::integer(x.i);
        case VType::Byte:
        case VType::Integer:
        case VType::Long: return x;
        case VType::Currency: {
            Dec d = decRoundEven(toDecimal(x), static_cast<int>(std::min<std::int64_t>(n, 4)));
            return EValue::currency(toCurrency(EValue::decimal(d)));
        }
        case VType::Decimal:
            return EValue::decimal(decRoundEven(x.dec, static_cast<int>(std::min<std::int64_t>(n, 28))));
        case VType::Single:
        case VType::Double: {
            if (n > 15) return x;
            // A double must round the same three ways: as its 15-digit decimal, as its exact
            // binary expansion, and scaled in binary. Round(2.675, 2) gives 2.68 as a decimal, but
            // the binary value is 2.67499999..., so it is refused.
            Dec d = toDecimal(x);
            Dec r = decRoundEven(d, static_cast<int>(n));
            // The exact binary value, rounded the same way, must agree: its
            // full decimal expansion, rounded half to even by hand.
            char buf[512];
            std::snprintf(buf, sizeof buf, "%.60f", std::fabs(x.d));
            std::string text = buf;
            std::size_t dot = text.find('.');
            // rest starts at the first digit past n places; tail is set when any later digit is
            // nonzero.
            std::string rest = text.substr(dot + 1 + static_cast<std::size_t>(n));
            Dec k;
            if (!decParse(text.substr(0, dot + 1 + static_cast<std::size_t>(n)), k))
                unsure("Round of so large a number");
            bool tail = rest.size() > 1 && rest.find_first_not_of('0', 1) != std::string::npos;
            int half = rest[0] > '5' || (rest[0] == '5' && tail) ? 1 : rest[0] == '5' ? 0 : -1;
            k.scale = static_cast<int>(n);
            // An exact half rounds to the even neighbour by the last digit's low bit.
            if (half > 0 || (half == 0 && (k.mag & 1))) ++k.mag;
            k.negative = x.d < 0 && k.mag != 0;
            if (decCompare(k, r) != 0)
                unsure("Round of a number whose binary value lies on the other side of the half");
            // Scaling in binary first, then rounding half to even, must agree too.
            double scaled = std::nearbyint(std::fabs(x.d) * std::pow(10.0, static_cast<double>(n)));
            if (scaled != static_cast<double>(r.mag)) unsure("Round of a number that rounds differently once scaled");
            // The rounded decimal is parsed back, so the result is the double nearest to it.
            double v = std::strtod(decToString(r).c_str(), nullptr);
            return x.type == VType::Single ? EValue::single(v) : EValue::dbl(v);
        }
        case VType::Date: unsure("Round of a date");
        case VType::String: return roundFn(EValue::dbl(toDouble(x)), n);
        case VType::Null: break;
    }
    return EValue::null();
}

// Int floors and Fix truncates; they differ only below zero, as in Int(-2.5) = -3 and Fix(-2.5) =
// -2.
EValue intFix(const EValue& x, bool isInt) {
    switch (x.type) {
        case VType::Boolean: return EValue::integer(x.i);
        case VType::Byte:
        case VType::Integer:
        case VType::Long: return x;
        case VType::Single: return EValue::single(isInt ? std::floor(x.d) : std::trunc(x.d));
        case VType::Double: return EValue::dbl(isInt ? std::floor(x.d) : std::trunc(x.d));
        case VType::Date: return EValue::date(isInt ? std::floor(x.d) : std::trunc(x.d));
        case VType::Currency: {
            // For Currency, -25000 (that is -2.5) gives whole -2, and the nonzero remainder lowers
            // it to -3 for Int, which is -30000.
            std::int64_t whole = x.i / 10000;
            if (isInt && x.i < 0 && x.i % 10000 != 0) --whole;
            return EValue::currency(whole * 10000);
        }
        case VType::Decimal: return EValue::decimal(decTruncate(x.dec, isInt));
        case VType::String: return intFix(EValue::dbl(toDouble(x)), isInt);
        case VType::Null: break;
    }
    return x;
}

// Null and Date give False, text gives True when parseNumber accepts it, and every other type
// gives True.
bool isNumericValue(const EValue& v) {
    if (v.isNull()) return false;
    if (v.type == VType::String) {
        double d = 0;
        return parseNumber(v.s, d);
    }
    return v.type != VType::Date;
}

// ---- Function table --------------------------------------------------------
// One entry per function: its arguments and its implementation. Arguments
// arrive evaluated; `fn` is the name in lower case, for messages and for
// handlers that serve a family of functions.

using Handler = EValue (*)(const std::string& fn, const Args& a);

// The accepted argument counts of one function, checked before run is called.
struct FunctionDef {
    std::size_t minArgs;
    std::size_t maxArgs;
    Handler run;
};

[[noreturn]] void nullArgument() { throw ExprError("Invalid use of Null"); }

// A Null condition takes the false branch. Both branches were already evaluated by call.
EValue fnIIf(const std::string&, const Args& a) { return !a[0].isNull() && toBoolean(a[0]) ? a[1] : a[2]; }

EValue fnNz(const std::string&, const Args& a) {
    if (!a[0].isNull()) return a[0];
    if (a.size() == 2) return a[1];
    // With no second argument, a Null value is refused rather than given a default.
    unsure("Nz without a value for Null");
}

// Conditions and values alternate. The first True condition's value wins, and none gives Null.
EValue fnSwitch(const std::string&, const Args& a) {
    if (a.size() % 2) throw ExprError("wrong number of arguments to switch");
    for (std::size_t k = 0; k < a.size(); k += 2)
        if (!a[k].isNull() && toBoolean(a[k])) return a[k + 1];
    return EValue::null();
}

// The index is truncated and a[1] is the first choice: Choose(2.9, "a", "b", "c") gives "b". Out
// of range gives Null.
EValue fnChoose(const std::string&, const Args& a) {
    if (a[0].isNull()) nullArgument();
    double idx = std::trunc(toDouble(a[0]));
    if (idx < 1 || idx >= static_cast<double>(a.size())) return EValue::null();
    return a[static_cast<std::size_t>(idx)];
}

EValue fnInspect(const std::string& fn, const Args& a) {
    const EValue& v = a[0];
    if (fn == "isnull") return EValue::boolean(v.isNull());
    if (fn == "isnumeric") return EValue::boolean(isNumericValue(v));
    double d = 0;
    // Only isdate reaches here: it is True for a Date, or for text that parseDateText reads.
    return EValue::boolean(v.type == VType::Date || (v.type == VType::String && parseDateText(v.s, d)));
}

EValue fnLen(const std::string&, const Args& a) {
    if (a[0].isNull()) return EValue::null();
    // Counts code points of CStr's text, so Len(12.5) is 4.
    return EValue::longInt(static_cast<std::int64_t>(toU32(toText(a[0])).size()));
}

EValue fnLeftRight(const std::string& fn, const Args& a) {
    // The count is checked before a Null text gives Null, so a Null or negative count fails even
    // then. A count past the end takes the whole text.
    if (a[1].isNull()) nullArgument();
    std::int64_t k = wholeArg(a[1]);
    if (k < 0) badCall(fn);
    if (a[0].isNull()) return EValue::null();
    std::u32string s = toU32(toText(a[0]));
    auto m = std::min<std::size_t>(static_cast<std::size_t>(k), s.size());
    return textResult(fn == "left" ? s.substr(0, m) : s.substr(s.size() - m));
}

EValue fnMid(const std::string& fn, const Args& a) {
    if (a[1].isNull() || (a.size() == 3 && a[2].isNull())) nullArgument();
    std::int64_t start = wholeArg(a[1]);
    std::int64_t len = a.size() == 3 ? wholeArg(a[2]) : INT32_MAX;
    // The start is 1-based. A start past the end gives empty text, and an absent length runs to
    // the end.
    if (start < 1 || len < 0) badCall(fn);
    if (a[0].isNull()) return EValue::null();
    std::u32string s = toU32(toText(a[0]));
    if (static_cast<std::size_t>(start) > s.size()) return EValue::string("");
    return textResult(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len)));
}

// The result of a search under the compare mode given, or, with none, under
// Access's text compare where binary compare agrees with it.
EValue bothWays(int mode, const std::string& fn, const std::function<std::int64_t(bool text)>& search) {
    if (mode >= 0) return EValue::longInt(search(mode == 1));
    std::int64_t text = search(true);
    if (search(false) != text) unsure(fn + " without a compare mode, where case matters");
    return EValue::longInt(text);
}

EValue fnInStr(const std::string& fn, const Args& a) {
    // With three or more arguments the first is the start. A compare mode is read only in the
    // four-argument form.
    std::size_t base = a.size() >= 3 ? 1 : 0;
    if (base && a[0].isNull()) nullArgument();
    std::int64_t start = base ? wholeArg(a[0]) : 1;
    if (start < 1) badCall(fn);
    int mode = a.size() == 4 ? compareMode(a, 3) : -1;
    if (a[base].isNull() || a[base + 1].isNull()) return EValue::null();
    std::u32string s = toU32(toText(a[base])), f = toU32(toText(a[base + 1]));
    // The length check comes before the empty-find case, so a start past the end gives 0 even for
    // an empty search text.
    if (static_cast<std::size_t>(start) > s.size()) return EValue::longInt(0);
    if (f.empty()) return EValue::longInt(start);
    return bothWays(mode, "InStr", [&](bool text) {
        std::size_t p = findText(s, f, static_cast<std::size_t>(start - 1), text);
        return p == std::u32string::npos ? std::int64_t{0} : static_cast<std::int64_t>(p) + 1;
    });
}

EValue fnInStrRev(const std::string& fn, const Args& a) {
    if (a[0].isNull() || a[1].isNull()) return EValue::null();
    // -1, the default, means the end of the text; 0 and values below -1 are invalid.
    std::int64_t start = a.size() >= 3 ? wholeArg(a[2]) : -1;
    if (start == 0 || start < -1) badCall(fn);
    int mode = compareMode(a, 3);
    std::u32string s = toU32(toText(a[0])), f = toU32(toText(a[1]));
    if (start == -1) start = static_cast<std::int64_t>(s.size());
    if (static_cast<std::size_t>(start) > s.size()) return EValue::longInt(0);
    if (f.empty()) return EValue::longInt(start);
    if (f.size() > static_cast<std::size_t>(start)) return EValue::longInt(0);
    return bothWays(mode, "InStrRev", [&](bool text) {
        // A match must end at or before `start`, so the search begins at start - f.size().
        // InStrRev("abcabc", "bc", 4) searches from index 2 and finds index 1, giving 2.
        std::size_t p = rfindText(s, f, static_cast<std::size_t>(start) - f.size(), text);
        return p == std::u32string::npos ? std::int64_t{0} : static_cast<std::int64_t>(p) + 1;
    });
}

// Replace returns the text from `start` on, with at most `count` (all when
// negative) occurrences replaced.
std::u32string replaceText(const std::u32string& src, const std::u32string& f, const std::u32string& r,
                           std::int64_t count, bool text) {
    if (f.empty()) return src;
    std::u32string out;
    std::size_t p = 0;
    // Matches do not overlap; the scan resumes after each one. Replacing "aa" by "b" in "aaa"
    // gives "ba".
    for (std::int64_t done = 0; count < 0 || done < count; ++done) {
        std::size_t q = findText(src, f, p, text);
        if (q == std::u32string::npos) break;
        out += src.substr(p, q - p) + r;
        p = q + f.size();
    }
    return out + src.substr(p);
}

EValue fnReplace(const std::string& fn, const Args& a) {
    if (a[0].isNull()) return EValue::null();
    if (a[1].isNull() || a[2].isNull()) nullArgument();
    // The text before `start` is dropped from the result. A Null search or replacement text is an
    // error, while a Null source gives Null.
    std::int64_t start = a.size() >= 4 ? wholeArg(a[3]) : 1;
    std::int64_t count = a.size() >= 5 ? wholeArg(a[4]) : -1;
    if (start < 1 || count < -1) badCall(fn);
    int mode = compareMode(a, 5);
    std::u32string s = toU32(toText(a[0])), f = toU32(toText(a[1])), r = toU32(toText(a[2]));
    if (static_cast<std::size_t>(start) > s.size()) return EValue::string("");
    std::u32string src = s.substr(static_cast<std::size_t>(start - 1));
    if (mode >= 0) return textResult(replaceText(src, f, r, count, mode == 1));
    std::u32string binary = replaceText(src, f, r, count, false);
    if (replaceText(src, f, r, count, true) != binary) unsure("Replace without a compare mode, where case matters");
    return textResult(binary);
}

// Only the space character is trimmed, not tabs or line breaks. rtrim skips the left side and
// ltrim the right.
EValue fnTrim(const std::string& fn, const Args& a) {
    if (a[0].isNull()) return EValue::null();
    std::string s = toText(a[0]);
    std::size_t b = 0, e = s.size();
    if (fn != "rtrim")
        while (b < e && s[b] == ' ') ++b;
    if (fn != "ltrim")
        while (e > b && s[e - 1] == ' ') --e;
    return EValue::string(s.substr(b, e - b));
}

// UCase, LCase and StrConv's upper (1), lower (2) and proper (3) case.
EValue fnCase(const std::string& fn, const Args& a) {
    if (fn == "strconv" && a[1].isNull()) nullArgument();
    if (a[0].isNull()) return EValue::null();
    int conv = fn == "ucase" ? 1 : fn == "lcase" ? 2 : static_cast<int>(wholeArg(a[1]));
    if (conv != 1 && conv != 2 && conv != 3) unsure("StrConv with a conversion other than upper, lower or proper case");
    std::u32string s = toU32(toText(a[0]));
    bool wordStart = true;
    for (char32_t& c : s) {
        if (c >= 0x80) unsure("a change of case of text beyond ASCII");
        bool up = conv == 1 || (conv == 3 && wordStart);
        if (up && c >= 'a' && c <= 'z') c -= 32;
        else if (!up && c >= 'A' && c <= 'Z') c += 32;
        if (conv != 3) continue;
        if (c == ' ' || c == '\t' || c == 0 || c == '\n' || c == '\r' || c == '\f' || c == '\v') wordStart = true;
        else if (std::isalnum(static_cast<int>(c))) wordStart = false;
        else unsure("StrConv proper case across punctuation");
    }
    return textResult(s);
}

EValue fnStrReverse(const std::string&, const Args& a) {
    if (a[0].isNull()) nullArgument();
    std::u32string s = toU32(toText(a[0]));
    std::reverse(s.begin(), s.end());
    return textResult(s);
}

// Allows 0 to 65535 repeats; anything else is an invalid call.
std::size_t repeatCount(const std::string& fn, const EValue& v) {
    std::int64_t k = wholeArg(v);
    if (k < 0 || k > 65535) badCall(fn);
    return static_cast<std::size_t>(k);
}

EValue fnSpace(const std::string& fn, const Args& a) {
    if (a[0].isNull()) return EValue::null();
    return EValue::string(std::string(repeatCount(fn, a[0]), ' '));
}

EValue fnString(const std::string& fn, const Args& a) {
    if (a[0].isNull() || a[1].isNull()) return EValue::null();
    std::size_t k = repeatCount(fn, a[0]);
    char32_t c = 0;
    if (a[1].type == VType::String) {
        std::u32string s = toU32(a[1].s);
        if (s.empty()) badCall(fn);
        c = s[0];
    } else {
        // C++'s % keeps the sign, so a negative code stays negative and is refused along with
        // codes above 127.
        std::int64_t code = wholeArg(a[1]) % 256;
        if (code < 0 || code > 127) unsure("String with a character code beyond ASCII");
        c = static_cast<char32_t>(code);
    }
    return textResult(std::u32string(k, c));
}

// Returns the first code point as an Integer; empty text is an invalid call.
EValue fnAsc(const std::string& fn, const Args& a) {
    if (a[0].isNull()) nullArgument();
    std::u32string s = toU32(toText(a[0]));
    if (s.empty()) badCall(fn);
    if (s[0] >= 0x80) unsure("Asc of a character beyond ASCII (its code depends on the code page)");
    return EValue::integer(static_cast<std::int64_t>(s[0]));
}

EValue fnChr(const std::string& fn, const Args& a) {
    if (a[0].isNull()) nullArgument();
    std::int64_t code = wholeArg(a[0]);
    if (code < 0 || code > 255) badCall(fn);
    if (code > 127) unsure("Chr of a code beyond ASCII (its character depends on the code page)");
    return EValue::string(std::string(1, static_cast<char>(code)));
}

EValue fnFormat(const std::string&, const Args& a) { return formatFn(a); }

EValue fnVal(const std::string&, const Args& a) {
    if (a[0].isNull()) nullArgument();
    return valFn(a[0]);
}

// A number that is not negative gets a leading space for its sign: Str(5) gives " 5" and Str(-5)
// gives "-5".
EValue fnStr(const std::string&, const Args& a) {
    if (a[0].isNull()) return EValue::null();
    if (a[0].type == VType::String || a[0].type == VType::Date || a[0].type == VType::Boolean)
        unsure("Str of a value that is not a number");
    std::string t = toText(a[0]);
    return EValue::string(t[0] == '-' ? t : " " + t);
}

// Only CVDate passes Null through; the rest reject it. The handler's last line serves cdate and
// cvdate.
EValue fnConvert(const std::string& fn, const Args& a) {
    const EValue& v = a[0];
    if (v.isNull()) {
        if (fn == "cvdate") return v;
        nullArgument();
    }
    if (fn == "cint") return EValue::integer(toWhole(v, -32768, 32767));
    if (fn == "clng") return EValue::longInt(toWhole(v, INT32_MIN, INT32_MAX));
    if (fn == "cbyte") return EValue::byte(toWhole(v, 0, 255));
    if (fn == "cdbl") return EValue::dbl(toDouble(v));
    if (fn == "csng") return EValue::single(toDouble(v));
    if (fn == "ccur") return EValue::currency(toCurrency(v));
    if (fn == "cdec") return EValue::decimal(toDecimal(v));
    if (fn == "cstr") return EValue::string(toText(v));
    if (fn == "cbool") return EValue::boolean(toBoolean(v));
    return EValue::date(toDate(v));
}

// A Boolean becomes an Integer first, so Abs(True) is 1. Text goes through Double, and a value
// below Integer 0 is negated.
EValue fnAbs(const std::string&, const Args& a) {
    EValue v = a[0];
    if (v.isNull()) return v;
    if (v.type == VType::Date) unsure("Abs of a date");
    if (v.type == VType::String) v = EValue::dbl(toDouble(v));
    if (v.type == VType::Boolean) v = EValue::integer(v.i);
    return compare(v, EValue::integer(0)) < 0 ? negate(v) : v;
}

EValue fnIntFix(const std::string& fn, const Args& a) { return a[0].isNull() ? a[0] : intFix(a[0], fn == "int"); }

EValue fnRound(const std::string&, const Args& a) {
    if (a[0].isNull()) return a[0];
    return roundFn(a[0], a.size() == 2 && !a[1].isNull() ? wholeArg(a[1]) : 0);
}

EValue fnSgn(const std::string&, const Args& a) {
    if (a[0].isNull()) return a[0];
    // compare's -1, 0 or 1 is the result; text is compared as a Double.
    return EValue::integer(
        compare(a[0].type == VType::String ? EValue::dbl(toDouble(a[0])) : a[0], EValue::integer(0)));
}

EValue fnSqr(const std::string& fn, const Args& a) {
    if (a[0].isNull()) return a[0];
    double x = toDouble(a[0]);
    if (x < 0) badCall(fn);
    return EValue::dbl(std::sqrt(x));
}

// The C library's functions are within one unit of the last place, as
// Windows' are; a result past Double's range is VBA's overflow.
EValue fnMath(const std::string& fn, const Args& a) {
    if (a[0].isNull()) return a[0];
    const double x = toDouble(a[0]);
    if (fn == "log" && x <= 0) badCall(fn);
    const double r = fn == "exp"   ? std::exp(x)
                     : fn == "log" ? std::log(x)
                     : fn == "sin" ? std::sin(x)
                     : fn == "cos" ? std::cos(x)
                     : fn == "tan" ? std::tan(x)
                                   : std::atan(x);
    if (!std::isfinite(r)) throw ExprError("Overflow");
    return EValue::dbl(r);
}

EValue fnDatePart1(const std::string& fn, const Args& a) {
    if (a[0].isNull()) return a[0];
    Civil c = civil(toDate(a[0]));
    // Any name not listed before, namely second, gives the seconds.
    int v = fn == "year"     ? c.y
            : fn == "month"  ? c.m
            : fn == "day"    ? c.d
            : fn == "hour"   ? c.h
            : fn == "minute" ? c.mi
                             : c.s;
    return EValue::integer(v);
}

EValue fnWeekday(const std::string&, const Args& a) {
    if (a[0].isNull()) return a[0];
    int first = firstDayArg(a, 1);
    // Counted from `first`: with Monday first (2), a Monday gives 1.
    return EValue::integer((weekdayOf(toDate(a[0])) - first + 7) % 7 + 1);
}

EValue fnDateAdd(const std::string&, const Args& a) {
    if (a[0].isNull() || a[1].isNull()) nullArgument();
    // A Null interval or number is an error, while a Null date gives Null.
    return a[2].isNull() ? a[2] : dateAdd(a);
}

EValue fnDateDiff(const std::string&, const Args& a) {
    if (a[0].isNull()) nullArgument();
    if (a[1].isNull() || a[2].isNull()) return EValue::null();
    // A fifth argument other than 1 is refused. The fourth is read later, for ww.
    if (a.size() == 5 && !a[4].isNull() && wholeArg(a[4]) != 1)
        unsure("DateDiff with a first week other than the one of January 1");
    return dateDiff(a);
}

EValue fnDatePart(const std::string&, const Args& a) {
    if (a[0].isNull()) nullArgument();
    return a[1].isNull() ? a[1] : datePart(a);
}

EValue fnDateSerial(const std::string&, const Args& a) {
    if (anyNull(a)) nullArgument();
    return EValue::date(dateSerial(wholeArg(a[0]), wholeArg(a[1]), wholeArg(a[2])));
}

// Only results inside one day are computed, so TimeSerial(25, 0, 0) is refused.
EValue fnTimeSerial(const std::string&, const Args& a) {
    if (anyNull(a)) nullArgument();
    std::int64_t secs = wholeArg(a[0]) * 3600 + wholeArg(a[1]) * 60 + wholeArg(a[2]);
    if (secs < 0 || secs >= 86400) unsure("TimeSerial outside one day");
    return EValue::date(static_cast<double>(secs) / 86400.0);
}

EValue fnDateTimeValue(const std::string& fn, const Args& a) {
    if (a[0].isNull()) nullArgument();
    double d = toDate(a[0]);
    if (d < 0) unsure("DateValue and TimeValue before 1899-12-30");
    // DateValue truncates to the day, and TimeValue keeps only the whole-second time of day.
    return EValue::date(fn == "datevalue" ? std::trunc(d) : timeOfDay(civil(d)));
}

EValue fnMonthName(const std::string& fn, const Args& a) {
    if (a[0].isNull()) nullArgument();
    std::int64_t m = wholeArg(a[0]);
    if (m < 1 || m > 12) badCall(fn);
    std::string name = kMonths[m - 1];
    // A True second argument abbreviates to three letters: "Jan".
    return EValue::string(a.size() == 2 && !a[1].isNull() && toBoolean(a[1]) ? name.substr(0, 3) : name);
}

EValue fnWeekdayName(const std::string& fn, const Args& a) {
    if (a[0].isNull()) nullArgument();
    std::int64_t w = wholeArg(a[0]);
    if (w < 1 || w > 7) badCall(fn);
    // The number counts from `first`: 1 with Monday first (2) gives kDays[1], "Monday".
    std::string name = kDays[(w - 1 + firstDayArg(a, 2) - 1) % 7];
    return EValue::string(a.size() >= 2 && !a[1].isNull() && toBoolean(a[1]) ? name.substr(0, 3) : name);
}

// Keys are lower-case names and kMany caps the variadic functions at 64 arguments. The table is
// built once on first use.
const std::map<std::string, FunctionDef>& functionTable() {
    constexpr std::size_t kMany = 64;
    static const std::map<std::string, FunctionDef> table = {
        {"iif", {3, 3, fnIIf}},
        {"nz", {1, 2, fnNz}},
        {"switch", {2, kMany, fnSwitch}},
        {"choose", {2, kMany, fnChoose}},
        {"isnull", {1, 1, fnInspect}},
        {"isnumeric", {1, 1, fnInspect}},
        {"isdate", {1, 1, fnInspect}},
        {"len", {1, 1, fnLen}},
        {"left", {2, 2, fnLeftRight}},
        {"right", {2, 2, fnLeftRight}},
        {"mid", {2, 3, fnMid}},
        {"instr", {2, 4, fnInStr}},
        {"instrrev", {2, 4, fnInStrRev}},
        {"replace", {3, 6, fnReplace}},
        {"trim", {1, 1, fnTrim}},
        {"ltrim", {1, 1, fnTrim}},
        {"rtrim", {1, 1, fnTrim}},
        {"ucase", {1, 1, fnCase}},
        {"lcase", {1, 1, fnCase}},
        {"strconv", {2, 2, fnCase}},
        {"strreverse", {1, 1, fnStrReverse}},
        {"space", {1, 1, fnSpace}},
        {"string", {2, 2, fnString}},
        {"asc", {1, 1, fnAsc}},
        {"chr", {1, 1, fnChr}},
        {"format", {1, 4, fnFormat}},
        {"val", {1, 1, fnVal}},
        {"str", {1, 1, fnStr}},
        {"cint", {1, 1, fnConvert}},
        {"clng", {1, 1, fnConvert}},
        {"cbyte", {1, 1, fnConvert}},
        {"cdbl", {1, 1, fnConvert}},
        {"csng", {1, 1, fnConvert}},
        {"ccur", {1, 1, fnConvert}},
        {"cdec", {1, 1, fnConvert}},
        {"cstr", {1, 1, fnConvert}},
        {"cdate", {1, 1, fnConvert}},
        {"cvdate", {1, 1, fnConvert}},
        {"cbool", {1, 1, fnConvert}},
        {"abs", {1, 1, fnAbs}},
        {"int", {1, 1, fnIntFix}},
        {"fix", {1, 1, fnIntFix}},
        {"round", {1, 2, fnRound}},
        {"sgn", {1, 1, fnSgn}},
        {"sqr", {1, 1, fnSqr}},
        {"exp", {1, 1, fnMath}},
        {"log", {1, 1, fnMath}},
        {"sin", {1, 1, fnMath}},
        {"cos", {1, 1, fnMath}},
        {"tan", {1, 1, fnMath}},
        {"atn", {1, 1, fnMath}},
        {"year", {1, 1, fnDatePart1}},
        {"month", {1, 1, fnDatePart1}},
        {"day", {1, 1, fnDatePart1}},
        {"hour", {1, 1, fnDatePart1}},
        {"minute", {1, 1, fnDatePart1}},
        {"second", {1, 1, fnDatePart1}},
        {"weekday", {1, 2, fnWeekday}},
        {"dateadd", {3, 3, fnDateAdd}},
        {"datediff", {3, 5, fnDateDiff}},
        {"datepart", {2, 4, fnDatePart}},
        {"dateserial", {3, 3, fnDateSerial}},
        {"timeserial", {3, 3, fnTimeSerial}},
        {"datevalue", {1, 1, fnDateTimeValue}},
        {"timevalue", {1, 1, fnDateTimeValue}},
        {"monthname", {1, 2, fnMonthName}},
        {"weekdayname", {1, 3, fnWeekdayName}},
    };
    return table;
}

// Matching ignores case, and one trailing '$' is dropped, so Left$ finds left.
const FunctionDef* findFunction(const std::string& name) {
    std::string n = lower(name);
    if (!n.empty() && n.back() == '$') n.pop_back();
    auto it = functionTable().find(n);
    return it == functionTable().end() ? nullptr : &it->second;
}

EValue Evaluator::call(const Node& n) {
    const FunctionDef* def = findFunction(n.op);
    if (!def) throw ExprError("the function " + n.op + " is not known to this program");
    // Every argument is evaluated, as VBA evaluates them; an error in a branch
    // IIf does not take still fails the row, rather than guess.
    Args a;
    for (const auto& arg : n.args) a.push_back(eval(*arg));
    arity(n.op, a, def->minArgs, def->maxArgs);
    return def->run(n.op, a);
}

}  // namespace

}  // namespace detail

// Used by parse to collect the functions that have no handler.
bool knownFunction(const std::string& name) { return detail::findFunction(name) != nullptr; }

Expression Expression::parse(const std::string& text) {
    detail::ParsedTree tree = detail::parseTokens(detail::lex(text));
    Expression e;
    e.text_ = text;
    e.root_ = tree.root;
    e.fields_ = tree.fields;
    for (const std::string& f : tree.functions)
        if (!knownFunction(f)) e.unknown_.push_back(f);
    return e;
}

// Each call builds a new Evaluator, so nothing carries over from one row to the next.
EValue Expression::evaluate(const Lookup& lookup) const {
    detail::Evaluator ev{lookup};
    return ev.eval(*root_);
}

EValue fromValue(const Value& v) {
    struct V {
        EValue operator()(std::monostate) const { return EValue::null(); }
        EValue operator()(bool b) const { return EValue::boolean(b); }
        EValue operator()(std::uint8_t x) const { return EValue::byte(x); }
        EValue operator()(std::int16_t x) const { return EValue::integer(x); }
        EValue operator()(std::int32_t x) const { return EValue::longInt(x); }
        EValue operator()(std::int64_t) const {
            throw ExprError("a Large Number field cannot be used in an expression here");
        }
        EValue operator()(const Currency& c) const { return EValue::currency(c.tenThousandths); }
        EValue operator()(float f) const { return EValue::single(f); }
        EValue operator()(double d) const { return EValue::dbl(d); }
        EValue operator()(const DateTime& d) const { return EValue::date(d.days); }
        EValue operator()(const ExtDateTime&) const {
            throw ExprError("an extended date cannot be used in an expression here");
        }
        EValue operator()(const std::string& s) const { return EValue::string(s); }
        EValue operator()(const Bytes&) const { throw ExprError("binary data cannot be used in an expression"); }
        EValue operator()(const Guid&) const { throw ExprError("a GUID cannot be used in an expression here"); }
        EValue operator()(const ComplexValue&) const {
            throw ExprError("an attachment or multi-value field cannot be used in an expression");
        }
        // Above 32 bits in the high part the magnitude would reach 2^96, past what a Dec holds.
        EValue operator()(const Decimal& d) const {
            if (d.high >> 32 || d.scale > kMaxDecScale)
                throw ExprError("the decimal value is too large for an expression");
            Dec x;
            x.negative = d.negative;
            x.scale = d.scale;
            x.mag = (static_cast<U128>(d.high) << 64) | d.low;
            return EValue::decimal(x);
        }
    };
    return std::visit(V{}, v.storage());
}

}  // namespace jet::expr
