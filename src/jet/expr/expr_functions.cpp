/*
 * Implements the built-in functions of the expression evaluator. functionTable maps each
 * lower-case name to a FunctionDef, which holds the accepted argument counts and a handler.
 * findFunction looks names up regardless of case, after dropping a trailing '$'. One handler often
 * serves several names and tells them apart by comparing its name argument with the table's
 * lower-case keys. Handlers apply their own Null rules: some return Null, others throw "Invalid
 * use of Null". Invalid arguments throw ExprError, and unsure is called wherever the result could
 * differ from the behaviour being reproduced.
 */
#include "jet/expr/expr_functions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>

#include "jet/core/literal.h"
#include "jet/expr/expr_errors.h"
#include "jet/expr/expr_format.h"
#include "jet/expr/expr_text.h"
#include "jet/expr/expr_value.h"
#include "jet/expr/expression.h"

namespace jet::expr {

namespace detail {

namespace {

bool anyNull(const Args& a) {
    return std::any_of(a.begin(), a.end(), [](const EValue& v) { return v.isNull(); });
}

// Whole number within the Long range; counts, positions and date parts are all read this way.
std::int64_t wholeArg(const EValue& v) { return toWhole(v, INT32_MIN, INT32_MAX); }

EValue textResult(const std::u32string& s) { return EValue::string(toU8(s)); }

// Position of `find` in `s` from `start` (0-based); binary or text compare.
std::size_t findText(const std::u32string& s, const std::u32string& find, std::size_t start, bool text) {
    if (text) return foldText(s).find(foldText(find), start);
    return s.find(find, start);
}
// start is the last index at which a match may begin.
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

double dateSerial(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Month and day overflow into the next year and month, as DateSerial does.
    std::int64_t months = y * 12 + (m - 1);
    // Counts months from year 0 with floor division, so month 13 of 2020 gives 2021-01, and month
    // 0 gives 24239 months, which is 2019-12.
    std::int64_t yy = months >= 0 ? months / 12 : -((-months + 11) / 12);
    std::int64_t mm = months - yy * 12 + 1;
    // Years 0 to 99 are refused rather than mapped to a century; any other year outside 100 to
    // 9999 overflows.
    if (yy < 100 || yy > 9999) {
        if (yy >= 0 && yy < 100) unsure("a two-digit year in DateSerial");
        throw ExprError("Overflow");
    }
    // Days are added to the first of the month, so day 0 is the last day of the month before and
    // day 32 runs into the next month.
    double serial = serialDate(static_cast<int>(yy), static_cast<int>(mm), 1) + static_cast<double>(d - 1);
    return EValue::date(serial).d;
}

// The fraction of a day from whole seconds; 06:00:00 gives 0.25.
double timeOfDay(const Civil& c) { return (c.h * 3600 + c.mi * 60 + c.s) / 86400.0; }

int firstDayArg(const Args& a, std::size_t pos) {
    // Omitted or Null means Sunday (1); 0, the system setting, is refused.
    if (pos >= a.size() || a[pos].isNull()) return 1;
    std::int64_t f = wholeArg(a[pos]);
    if (f == 0) unsure("the system's first day of the week");
    if (f < 1 || f > 7) throw ExprError("Invalid procedure call or argument");
    return static_cast<int>(f);
}

std::string intervalArg(const EValue& v) {
    // Only a text value is accepted; other types are not converted.
    if (v.type != VType::String) throw ExprError("Invalid procedure call or argument: the interval must be text");
    std::string i = lower(v.s);
    static const std::set<std::string> ok = {"yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"};
    if (!ok.count(i)) throw ExprError("Invalid procedure call or argument: the interval \"" + v.s + "\"");
    return i;
}

std::int64_t secondsOf(double days) {
    if (days < 0) unsure("date arithmetic before 1899-12-30");
    // Rounds to the nearest second, so half a day gives 43200.
    return static_cast<std::int64_t>(std::llround(days * 86400.0));
}

EValue dateAdd(const Args& a) {
    std::string iv = intervalArg(a[0]);
    double n = toDouble(a[1]);
    if (n != std::trunc(n)) unsure("DateAdd with a fractional number");
    // No date lies this far from another.
    if (std::fabs(n) > 1e10) throw ExprError("Invalid procedure call or argument to DateAdd");
    auto k = static_cast<std::int64_t>(n);
    double d = toDate(a[2]);
    if (d < 0) unsure("date arithmetic before 1899-12-30");
    // Year, quarter and month steps move the calendar month and keep the time of day.
    if (iv == "yyyy" || iv == "q" || iv == "m") {
        std::int64_t months = iv == "yyyy" ? k * 12 : iv == "q" ? k * 3 : k;
        Civil c = civil(d);
        std::int64_t total = static_cast<std::int64_t>(c.y) * 12 + (c.m - 1) + months;
        // total is negative only for a large negative step; y then falls below 100 and is rejected
        // before m indexes dim.
        std::int64_t y = total / 12, m = total % 12 + 1;
        if (y < 100 || y > 9999) throw ExprError("Invalid procedure call or argument");
        static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        int last = dim[m - 1] + (m == 2 && leap ? 1 : 0);
        // The day is clamped to the new month's length: January 31 plus one month gives February
        // 28, or 29 in a leap year.
        int day = std::min(c.d, last);
        double r = serialDate(static_cast<int>(y), static_cast<int>(m), day) + (d - std::trunc(d));
        return EValue::date(r);
    }
    std::int64_t secs = 0;
    // The remaining intervals have fixed lengths; y, d and w all step by whole days.
    if (iv == "y" || iv == "d" || iv == "w") secs = k * 86400;
    else if (iv == "ww") secs = k * 7 * 86400;
    else if (iv == "h") secs = k * 3600;
    else if (iv == "n") secs = k * 60;
    else secs = k;
    std::int64_t total = secondsOf(d) + secs;
    if (total < 0) unsure("date arithmetic before 1899-12-30");
    // Splits the whole seconds back into days and a fraction: day 1.5 plus 13 hours is 176400
    // seconds, which is day 2 at 01:00.
    return EValue::date(static_cast<double>(total / 86400) + static_cast<double>(total % 86400) / 86400.0);
}

std::int64_t weekStart(double days, int first) {
    std::int64_t whole = static_cast<std::int64_t>(std::floor(days));
    int wd = weekdayOf(static_cast<double>(whole));  // 1 = Sunday
    // Steps back to the latest day that is the first day of the week; day 1 is a Sunday, so with
    // Monday first the offset is 6 and the week starts on day -5.
    int offset = (wd - first + 7) % 7;
    return whole - offset;
}

EValue dateDiff(const Args& a) {
    std::string iv = intervalArg(a[0]);
    double d1 = toDate(a[1]), d2 = toDate(a[2]);
    if (d1 < 0 || d2 < 0) unsure("DateDiff before 1899-12-30");
    Civil c1 = civil(d1), c2 = civil(d2);
    std::int64_t r = 0;
    // yyyy, q and m count calendar boundaries crossed, not full spans: December 31 to January 1 of
    // the next year is one year. y and d subtract whole day numbers and ignore the time.
    if (iv == "yyyy") r = c2.y - c1.y;
    else if (iv == "q") r = (c2.y * 4 + (c2.m - 1) / 3) - (c1.y * 4 + (c1.m - 1) / 3);
    else if (iv == "m") r = (c2.y * 12 + c2.m) - (c1.y * 12 + c1.m);
    else if (iv == "y" || iv == "d")
        r = static_cast<std::int64_t>(std::floor(d2)) - static_cast<std::int64_t>(std::floor(d1));
    else if (iv == "w") {
        // w counts full seven-day spans between the day numbers; a backwards span is refused.
        r = static_cast<std::int64_t>(std::floor(d2)) - static_cast<std::int64_t>(std::floor(d1));
        if (r < 0) unsure("DateDiff in weeks backwards");
        r /= 7;
    } else if (iv == "ww") {
        int first = firstDayArg(a, 3);
        // Counts the week boundaries crossed, as the distance between the starts of the two weeks.
        r = (weekStart(d2, first) - weekStart(d1, first)) / 7;
    } else {
        std::int64_t s1 = secondsOf(d1), s2 = secondsOf(d2);
        std::int64_t unit = iv == "h" ? 3600 : iv == "n" ? 60 : 1;
        // Each time is cut to the unit before subtracting, so 00:59 to 01:00 is one hour.
        r = s2 / unit - s1 / unit;
    }
    return EValue::longInt(r);
}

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
    if (iv == "y")
        return EValue::integer(static_cast<std::int64_t>(serialDate(c.y, c.m, c.d) - serialDate(c.y, 1, 1)) + 1);
    if (iv == "d") return EValue::integer(c.d);
    // The weekday is counted from the first day: a Sunday with Monday first gives (1 - 2 + 7) % 7
    // + 1 = 7.
    if (iv == "w") return EValue::integer((weekdayOf(d) - first + 7) % 7 + 1);
    if (iv == "ww") {
        double jan1 = serialDate(c.y, 1, 1);
        // Week 1 is the week that contains January 1, counted from that week's start.
        return EValue::integer((weekStart(std::floor(d), first) - weekStart(jan1, first)) / 7 + 1);
    }
    if (iv == "h") return EValue::integer(c.h);
    if (iv == "n") return EValue::integer(c.mi);
    return EValue::integer(c.s);
}

// Val: the number at the start of the text, blanks ignored.
EValue valFn(const EValue& v) {
    const std::string text = toText(v);
    // Text starting with & after leading blanks is refused before any number is read.
    if (trimBlanks(text).starts_with('&')) unsure("Val of hexadecimal or octal text");
    double d = 0;
    if (!readLeadingNumber(text, d)) unsure("Val of a number beyond a Double's range");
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
            // Currency keeps four decimal places, so asking for more places changes nothing.
            Dec d = decRoundEven(toDecimal(x), static_cast<int>(std::min<std::int64_t>(n, 4)));
            return EValue::currency(toCurrency(EValue::decimal(d)));
        }
        case VType::Decimal:
            return EValue::decimal(decRoundEven(x.dec, static_cast<int>(std::min<std::int64_t>(n, 28))));
        case VType::Single:
        case VType::Double: {
            if (n > 15) return x;
            Dec d = toDecimal(x);
            // r rounds the 15-digit decimal half to even; the checks below require the exact
            // binary value and binary scaling to agree. For 2.675, whose binary value is
            // 2.674999..., r at two places is 2.68 but the exact value gives 2.67, so it is
            // refused.
            Dec r = decRoundEven(d, static_cast<int>(n));
            // The exact binary value, rounded the same way, must agree: its
            // full decimal expansion, rounded half to even by hand.
            char buf[512];
            std::snprintf(buf, sizeof buf, "%.60f", std::fabs(x.d));
            std::string text = buf;
            std::size_t dot = text.find('.');
            std::string rest = text.substr(dot + 1 + static_cast<std::size_t>(n));
            Dec k;
            if (!decParse(text.substr(0, dot + 1 + static_cast<std::size_t>(n)), k))
                unsure("Round of so large a number");
            bool tail = rest.size() > 1 && rest.find_first_not_of('0', 1) != std::string::npos;
            // 1 means above the half, 0 exactly on it, -1 below; for 0.125 at two places the rest
            // is "5000...", so half is 0 and the even 12 stays.
            int half = rest[0] > '5' || (rest[0] == '5' && tail) ? 1 : rest[0] == '5' ? 0 : -1;
            k.scale = static_cast<int>(n);
            if (half > 0 || (half == 0 && (k.mag & 1))) ++k.mag;
            k.negative = x.d < 0 && k.mag != 0;
            if (decCompare(k, r) != 0)
                unsure("Round of a number whose binary value lies on the other side of the half");
            // Scaling in binary first, then rounding half to even, must agree too.
            double scaled = std::nearbyint(std::fabs(x.d) * std::pow(10.0, static_cast<double>(n)));
            if (scaled != static_cast<double>(r.mag)) unsure("Round of a number that rounds differently once scaled");
            // Parsing the rounded decimal text gives the double nearest that decimal.
            double v = std::strtod(decToString(r).c_str(), nullptr);
            return x.type == VType::Single ? EValue::single(v) : EValue::dbl(v);
        }
        case VType::Date: unsure("Round of a date");
        // Text is converted to Double and rounded as a Double.
        case VType::String: return roundFn(EValue::dbl(toDouble(x)), n);
        case VType::Null: break;
    }
    return EValue::null();
}

// Int floors and Fix truncates, so -2.5 gives -3 and -2 respectively. Types without a fraction
// come back unchanged, and Boolean comes back as Integer.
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
            // Currency holds ten-thousandths in i: -25000 (-2.5) gives whole -2, then -3 for Int.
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

// Text is numeric when readDouble accepts it; a date is not numeric, and neither is Null.
bool isNumericValue(const EValue& v) {
    if (v.isNull()) return false;
    if (v.type == VType::String) {
        double d = 0;
        return readDouble(v.s, d);
    }
    return v.type != VType::Date;
}

[[noreturn]] void nullArgument() { throw ExprError("Invalid use of Null"); }

// Both branches arrive already evaluated; a Null condition counts as false.
EValue fnIIf(const std::string&, const Args& a) { return !a[0].isNull() && toBoolean(a[0]) ? a[1] : a[2]; }

EValue fnNz(const std::string&, const Args& a) {
    if (!a[0].isNull()) return a[0];
    if (a.size() == 2) return a[1];
    unsure("Nz without a value for Null");
}

EValue fnSwitch(const std::string&, const Args& a) {
    // Arguments come in condition and value pairs tested in order: the first true condition wins,
    // Null conditions are skipped, and no match gives Null.
    if (a.size() % 2) throw ExprError("wrong number of arguments to switch");
    for (std::size_t k = 0; k < a.size(); k += 2)
        if (!a[k].isNull() && toBoolean(a[k])) return a[k + 1];
    return EValue::null();
}

EValue fnChoose(const std::string&, const Args& a) {
    if (a[0].isNull()) nullArgument();
    // The index is truncated and 1 picks the first choice: Choose(2.9, "a", "b", "c") gives "b".
    // An index out of range gives Null.
    double idx = std::trunc(toDouble(a[0]));
    if (idx < 1 || idx >= static_cast<double>(a.size())) return EValue::null();
    return a[static_cast<std::size_t>(idx)];
}

EValue fnInspect(const std::string& fn, const Args& a) {
    const EValue& v = a[0];
    if (fn == "isnull") return EValue::boolean(v.isNull());
    if (fn == "isnumeric") return EValue::boolean(isNumericValue(v));
    double d = 0;
    // Only a Date, or text that readDateTime accepts, counts as a date; numbers do not.
    return EValue::boolean(v.type == VType::Date || (v.type == VType::String && readDateTime(v.s, Dialect::Vba, d)));
}

EValue fnLen(const std::string&, const Args& a) {
    if (a[0].isNull()) return EValue::null();
    // Counts code points, not UTF-8 bytes.
    return EValue::longInt(static_cast<std::int64_t>(toU32(toText(a[0])).size()));
}

EValue fnLeftRight(const std::string& fn, const Args& a) {
    // A Null length is an error even when the text is Null; a length longer than the text takes
    // all of it.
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
    // start is 1-based; a start past the end gives empty text, and substr clamps the length.
    if (start < 1 || len < 0) badCall(fn);
    if (a[0].isNull()) return EValue::null();
    std::u32string s = toU32(toText(a[0]));
    if (static_cast<std::size_t>(start) > s.size()) return EValue::string("");
    return textResult(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len)));
}

// The result of a search under the compare mode given, or, with none, under
// Access's text compare where binary compare agrees with it.
EValue bothWays(int mode, const std::string& fn, const std::function<std::int64_t(bool text)>& search) {
    // With no mode, both searches run and must agree: InStr("aBc", "b") is 2 by text and 0 by
    // binary, so it is refused, while InStr("abc", "b") gives 2.
    if (mode >= 0) return EValue::longInt(search(mode == 1));
    std::int64_t text = search(true);
    if (search(false) != text) unsure(fn + " without a compare mode, where case matters");
    return EValue::longInt(text);
}

EValue fnInStr(const std::string& fn, const Args& a) {
    // With three or more arguments, the first is the start and the two strings move one place
    // right.
    std::size_t base = a.size() >= 3 ? 1 : 0;
    if (base && a[0].isNull()) nullArgument();
    std::int64_t start = base ? wholeArg(a[0]) : 1;
    if (start < 1) badCall(fn);
    int mode = a.size() == 4 ? compareMode(a, 3) : -1;
    if (a[base].isNull() || a[base + 1].isNull()) return EValue::null();
    std::u32string s = toU32(toText(a[base])), f = toU32(toText(a[base + 1]));
    if (static_cast<std::size_t>(start) > s.size()) return EValue::longInt(0);
    // An empty search text is found at start itself, provided start lies within the text.
    if (f.empty()) return EValue::longInt(start);
    return bothWays(mode, "InStr", [&](bool text) {
        std::size_t p = findText(s, f, static_cast<std::size_t>(start - 1), text);
        return p == std::u32string::npos ? std::int64_t{0} : static_cast<std::int64_t>(p) + 1;
    });
}

EValue fnInStrRev(const std::string& fn, const Args& a) {
    if (a[0].isNull() || a[1].isNull()) return EValue::null();
    std::int64_t start = a.size() >= 3 ? wholeArg(a[2]) : -1;
    if (start == 0 || start < -1) badCall(fn);
    int mode = compareMode(a, 3);
    std::u32string s = toU32(toText(a[0])), f = toU32(toText(a[1]));
    // -1 means search from the end; start is the last 1-based position a match may end on.
    if (start == -1) start = static_cast<std::int64_t>(s.size());
    if (static_cast<std::size_t>(start) > s.size()) return EValue::longInt(0);
    if (f.empty()) return EValue::longInt(start);
    if (f.size() > static_cast<std::size_t>(start)) return EValue::longInt(0);
    return bothWays(mode, "InStrRev", [&](bool text) {
        // The last index a match may begin at is start minus the search length: InStrRev("abcabc",
        // "bc", 5) searches up to index 3, finds index 1 and gives 2.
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
    // Matches are found left to right without overlap, so "aa" in "aaa" is replaced once and the
    // last "a" is kept; a count of -1 runs until no match is left.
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
    std::int64_t start = a.size() >= 4 ? wholeArg(a[3]) : 1;
    std::int64_t count = a.size() >= 5 ? wholeArg(a[4]) : -1;
    if (start < 1 || count < -1) badCall(fn);
    int mode = compareMode(a, 5);
    std::u32string s = toU32(toText(a[0])), f = toU32(toText(a[1])), r = toU32(toText(a[2]));
    if (static_cast<std::size_t>(start) > s.size()) return EValue::string("");
    // The result begins at start: Replace("abcabc", "b", "x", 3) works on "cabc" and gives "caxc".
    std::u32string src = s.substr(static_cast<std::size_t>(start - 1));
    if (mode >= 0) return textResult(replaceText(src, f, r, count, mode == 1));
    // With no mode, both ways must give the same text.
    std::u32string binary = replaceText(src, f, r, count, false);
    if (replaceText(src, f, r, count, true) != binary) unsure("Replace without a compare mode, where case matters");
    return textResult(binary);
}

EValue fnTrim(const std::string& fn, const Args& a) {
    if (a[0].isNull()) return EValue::null();
    std::string s = toText(a[0]);
    std::size_t b = 0, e = s.size();
    // Only spaces are removed, not tabs or other blanks.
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
        // Proper case (3) raises the first letter of each word and lowers the rest, so "hELLO
        // wORLD" gives "Hello World".
        bool up = conv == 1 || (conv == 3 && wordStart);
        if (up && c >= 'a' && c <= 'z') c -= 32;
        else if (!up && c >= 'A' && c <= 'Z') c += 32;
        if (conv != 3) continue;
        // Whitespace and NUL start a new word; any other character that is not a letter or digit
        // is refused.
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
        // A number is taken modulo 256, so 321 gives 65, "A"; negative remainders and codes above
        // 127 are refused.
        std::int64_t code = wholeArg(a[1]) % 256;
        if (code < 0 || code > 127) unsure("String with a character code beyond ASCII");
        c = static_cast<char32_t>(code);
    }
    return textResult(std::u32string(k, c));
}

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

EValue fnStr(const std::string&, const Args& a) {
    if (a[0].isNull()) return EValue::null();
    if (a[0].type == VType::String || a[0].type == VType::Date || a[0].type == VType::Boolean)
        unsure("Str of a value that is not a number");
    std::string t = toText(a[0]);
    // A number that is not negative gets a leading space: 5 gives " 5" and -5 gives "-5".
    return EValue::string(t[0] == '-' ? t : " " + t);
}

EValue fnConvert(const std::string& fn, const Args& a) {
    const EValue& v = a[0];
    if (v.isNull()) {
        // CVDate passes Null through; every other conversion rejects it.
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
    // Reached by cdate and by a non-Null cvdate.
    return EValue::date(toDate(v));
}

EValue fnAbs(const std::string&, const Args& a) {
    EValue v = a[0];
    if (v.isNull()) return v;
    if (v.type == VType::Date) unsure("Abs of a date");
    // Text becomes Double and Boolean becomes Integer before the sign test, so negate works on a
    // number.
    if (v.type == VType::String) v = EValue::dbl(toDouble(v));
    if (v.type == VType::Boolean) v = EValue::integer(v.i);
    return compare(v, EValue::integer(0)) < 0 ? negate(v) : v;
}

EValue fnIntFix(const std::string& fn, const Args& a) { return a[0].isNull() ? a[0] : intFix(a[0], fn == "int"); }

EValue fnRound(const std::string&, const Args& a) {
    if (a[0].isNull()) return a[0];
    // Omitted or Null places mean zero places.
    return roundFn(a[0], a.size() == 2 && !a[1].isNull() ? wholeArg(a[1]) : 0);
}

EValue fnSgn(const std::string&, const Args& a) {
    if (a[0].isNull()) return a[0];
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
    // The log of zero or below is an error, and any result that is not finite, such as exp(1000),
    // is Overflow; atn is the fallback branch.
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
    // The weekday is counted from the first day, so a Monday with Monday first gives 1.
    return EValue::integer((weekdayOf(toDate(a[0])) - first + 7) % 7 + 1);
}

EValue fnDateAdd(const std::string&, const Args& a) {
    if (a[0].isNull() || a[1].isNull()) nullArgument();
    // A Null interval or number is an error; a Null date gives Null.
    return a[2].isNull() ? a[2] : dateAdd(a);
}

EValue fnDateDiff(const std::string&, const Args& a) {
    if (a[0].isNull()) nullArgument();
    if (a[1].isNull() || a[2].isNull()) return EValue::null();
    // Only the fifth argument, the first week, is checked here; dateDiff reads the fourth, the
    // first day, for ww only.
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

EValue fnTimeSerial(const std::string&, const Args& a) {
    if (anyNull(a)) nullArgument();
    std::int64_t secs = wholeArg(a[0]) * 3600 + wholeArg(a[1]) * 60 + wholeArg(a[2]);
    // The total must fall within one day: TimeSerial(0, 90, 0) is 5400 seconds, or 01:30, while
    // TimeSerial(25, 0, 0) is refused.
    if (secs < 0 || secs >= 86400) unsure("TimeSerial outside one day");
    return EValue::date(static_cast<double>(secs) / 86400.0);
}

EValue fnDateTimeValue(const std::string& fn, const Args& a) {
    if (a[0].isNull()) nullArgument();
    double d = toDate(a[0]);
    if (d < 0) unsure("DateValue and TimeValue before 1899-12-30");
    // DateValue keeps the day and drops the time; TimeValue keeps only the time, in whole seconds.
    return EValue::date(fn == "datevalue" ? std::trunc(d) : timeOfDay(civil(d)));
}

// Date(), Time() and Now() read the machine's local clock, as Access does
// for the defaults of new rows (a calculated column may not use them).
EValue fnClock(const std::string& fn, const Args&) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form and fills a struct owned by the caller.
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0.
    const double day = serialDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const double time = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
    return EValue::date(fn == "date" ? day : fn == "time" ? time : day + time);
}

EValue fnMonthName(const std::string& fn, const Args& a) {
    if (a[0].isNull()) nullArgument();
    std::int64_t m = wholeArg(a[0]);
    if (m < 1 || m > 12) badCall(fn);
    std::string name = kMonths[m - 1];
    return EValue::string(a.size() == 2 && !a[1].isNull() && toBoolean(a[1]) ? name.substr(0, 3) : name);
}

EValue fnWeekdayName(const std::string& fn, const Args& a) {
    if (a[0].isNull()) nullArgument();
    std::int64_t w = wholeArg(a[0]);
    if (w < 1 || w > 7) badCall(fn);
    // Indexes from the first day: 1 with Monday first (2) gives index 1, Monday.
    std::string name = kDays[(w - 1 + firstDayArg(a, 2) - 1) % 7];
    // a[1] abbreviates the name to three letters; a[2] is the first day.
    return EValue::string(a.size() >= 2 && !a[1].isNull() && toBoolean(a[1]) ? name.substr(0, 3) : name);
}

const std::map<std::string, FunctionDef>& functionTable() {
    // The upper bound for Switch and Choose, which take any number of arguments up to it.
    constexpr std::size_t kMany = 64;
    // Each entry gives the least and the greatest argument count, then the handler; related names
    // share one handler.
    static const std::map<std::string, FunctionDef> table = {
        {"iif", {3, 3, fnIIf}},
        {"date", {0, 0, fnClock}},
        {"time", {0, 0, fnClock}},
        {"now", {0, 0, fnClock}},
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
    // A function-local static is built once, on the first call, even when first calls run
    // concurrently.
    return table;
}

}  // namespace

const FunctionDef* findFunction(const std::string& name) {
    std::string n = lower(name);
    // One trailing '$' is dropped, so Left$ finds left.
    if (!n.empty() && n.back() == '$') n.pop_back();
    auto it = functionTable().find(n);
    // The pointer refers into the static table and stays valid for the life of the program; an
    // unknown name gives nullptr.
    return it == functionTable().end() ? nullptr : &it->second;
}

}  // namespace detail

bool knownFunction(const std::string& name) { return detail::findFunction(name) != nullptr; }

}  // namespace jet::expr
