/*
 * Formats values by pattern and supplies the calendar helpers that the date functions also use.
 * formatFn expands a named format to a built-in pattern, or classifies a custom pattern as a date
 * pattern or a number pattern. Number patterns pass through formatSection, parseNumberPattern (via
 * addPatternChar), fixedDigits and groupThousands. Date patterns pass through formatDatePattern,
 * which reads civil parts and weekdayOf. Any output that cannot be matched exactly is refused
 * through unsure, which throws ExprError; the only shared state is the two constant name tables.
 */
#include "jet/expr/expr_format.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "jet/core/calendar.h"
#include "jet/expr/expr_errors.h"
#include "jet/expr/expr_text.h"
#include "jet/expr/expr_value.h"

namespace jet::expr::detail {

// Full month names indexed by month minus one; the three-letter forms are their first three
// characters.
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
// Sunday sits at index 0, so weekdayOf(days) - 1 indexes this table directly.
const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

Civil civil(double days) {
    // Refusing any nonzero millisecond means every Civil returned holds whole seconds, which the
    // time parts rely on.
    CivilDateTime c = civilFromOleDate(days);
    // Whether VBA rounds or cuts fractions of a second is not certain.
    if (c.millisecond != 0) unsure("the parts of a date with fractions of a second");
    return Civil{c.year, c.month, c.day, c.hour, c.minute, c.second};
}

int weekdayOf(double days) {
    std::int64_t whole = static_cast<std::int64_t>(std::floor(days));
    // The fraction is the time of day, so only the whole day counts; for a negative serial that is
    // the integer part toward zero, so -1.25 is day -1, not -2.
    if (days < 0) whole = static_cast<std::int64_t>(std::ceil(days));
    // 1899-12-30 was a Saturday.
    std::int64_t w = ((whole % 7) + 7 + 6) % 7;  // 0 = Sunday
    // Day 0 maps to 6 (Saturday, counting Sunday as 0), and the +7 keeps C++'s negative remainders
    // nonnegative; day 1 gives (1 + 13) % 7 = 0, Sunday, returned as 1.
    return static_cast<int>(w) + 1;
}

namespace {

// Walks the digits from the right and puts a comma before each group of three except at the front,
// so "1234567" becomes "1,234,567" and "123" stays as it is; the caller passes digits without a
// sign.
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
    // Thirty digits past the decimal's scale expose the binary tail: 0.5 at scale 1 prints only
    // zeros after it, while 0.15 at scale 2 prints 0.14999..., so it is not exact.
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
    // Drops the extra places by dividing the magnitude; the sign is kept apart, so adding one when
    // the remainder is at least half rounds away from zero. Magnitude 2345 at scale 3 to two
    // places has div 10 and r 5, giving 235.
    if (decimals < d.scale) {
        U128 div = 1;
        for (int i = 0; i < d.scale - decimals; ++i) div *= 10;
        U128 r = d.mag % div;
        // A Single or Double lies exactly on the half only in its 15-digit decimal; unless its
        // binary value equals that decimal, it falls to one side. The result is therefore refused
        // rather than guessed. Whole and decimal types are never refused here.
        if (r * 2 == div && floating && !exactlyDecimal(v.d, d)) unsure("Format of a number at an exact half");
        d.mag = d.mag / div + (r * 2 >= div ? 1 : 0);
        d.scale = decimals;
    }
    while (d.scale < decimals) {
        d.mag *= 10;
        ++d.scale;
    }
    // A value that rounds to zero, such as -0.004 to two places, reports no sign; the digits come
    // back unsigned so the caller can place or drop the minus.
    negative = d.negative && d.mag != 0;
    d.negative = false;
    return decToString(d);
}

// A number format: digits 0 and #, a point, thousands commas, a percent
// sign, and literal text before and after the digits.
struct NumberPattern {
    // intZeros counts 0 before the point, which sets the least number of integer digits (# there
    // adds none); decimals counts 0 after it, always shown; decHashes counts # after it, shown
    // only when not zero.
    int intZeros = 0, decimals = 0, decHashes = 0;
    bool point = false, comma = false, percent = false, digitsSeen = false;
    std::string prefix, suffix;
};

void addPatternChar(NumberPattern& np, char c) {
    std::string& lit = np.digitsSeen ? np.suffix : np.prefix;
    if (c == '0' || c == '#') {
        if (!np.suffix.empty()) unsure("a Format with text between its digits");
        np.digitsSeen = true;
        // Since a 0 after # in the decimals is refused, required decimal zeros always precede
        // optional ones: "0.00##" gives decimals 2 and decHashes 2.
        if (!np.point) np.intZeros += c == '0' ? 1 : 0;
        else if (c == '#') ++np.decHashes;
        else if (np.decHashes) unsure("a Format with 0 after # in its decimals");
        else ++np.decimals;
    } else if (c == '.') {
        np.point = np.digitsSeen = true;
    } else if (c == ',') {
        if (np.point) unsure("a Format with a comma among its decimals");
        // Only the presence of a comma is recorded, not its place, so "#,##0" and "##,#0" group
        // alike.
        np.comma = true;
    } else if (c == '%') {
        np.percent = true;
        // The percent sign both makes the value scale by 100 later and stays as literal text where
        // it stands.
        lit += '%';
    } else if (std::strchr("$-+() :", c)) {
        lit += c;
    } else {
        unsure(std::string("the Format character '") + c + "'");
    }
}

NumberPattern parseNumberPattern(const std::string& p) {
    NumberPattern np;
    bool inQuote = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        // Quoted characters, and the one after a backslash, are literal text; a quote left open
        // runs to the end of the pattern.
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
    // With only one section, a negative value uses the first section and the caller adds the
    // minus.
    negativeSection = sign < 0 && sections.size() >= 2;
    if (negativeSection) return sections[1];
    // Zero picks the third section only when there are three, so with "0.00;(0.00)" zero uses the
    // first.
    if (sign == 0 && sections.size() >= 3) return sections[2];
    return sections[0];
}

std::string formatNumberPattern(const EValue& v, const std::string& pat) {
    bool negativeSection = false;
    NumberPattern np = parseNumberPattern(formatSection(pat, toDouble(v), negativeSection));
    bool negative = false;
    std::string digits =
        fixedDigits(np.percent ? multiply(v, EValue::integer(100)) : v, np.decimals + np.decHashes, negative);
    std::size_t dot = digits.find('.');
    std::string intPart = digits.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : digits.substr(dot + 1);
    while (static_cast<int>(frac.size()) > np.decimals && frac.back() == '0') frac.pop_back();
    // With no 0 before the point, a zero integer part vanishes, so "#.##" shows 0.5 as ".5".
    if (intPart == "0" && np.intZeros == 0) intPart.clear();
    while (static_cast<int>(intPart.size()) < np.intZeros) intPart.insert(intPart.begin(), '0');
    if (np.comma) intPart = groupThousands(intPart);
    std::string out =
        np.prefix + intPart + (np.point && (np.decimals + np.decHashes) > 0 ? "." + frac : "") + np.suffix;
    // In a negative section the sign is left to that section's literals, as with the parentheses
    // of the currency format.
    return negative && !negativeSection ? "-" + out : out;
}

std::string pad2(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string formatDatePattern(double days, const std::string& p) {
    Civil c = civil(days);
    std::string out;
    std::string lp = lower(p);
    // An am/pm anywhere in the pattern switches every h to the 12-hour clock.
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
            // The case of the whole marker follows its first letter only, so "AM/PM" and "Am/pm"
            // give upper case and "am/PM" gives lower.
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
            // The 12-hour clock maps hour 0 to 12 and hour 13 to 1.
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

}  // namespace

EValue formatFn(const Args& a) {
    const EValue& v = a[0];
    if (v.isNull()) unsure("Format of Null");
    // Without a pattern, or with a Null one, the value is just converted to text.
    if (a.size() < 2 || a[1].isNull()) return EValue::string(toText(v));
    if (a.size() > 2) unsure("Format with a first day or first week");
    std::string f = toText(a[1]);
    std::string lf = lower(f);
    if (lf == "general number") return EValue::string(toText(EValue::dbl(toDouble(v))));
    if (lf == "fixed") return EValue::string(formatNumberPattern(v, "0.00"));
    if (lf == "standard") return EValue::string(formatNumberPattern(v, "#,##0.00"));
    if (lf == "percent") return EValue::string(formatNumberPattern(v, "0.00%"));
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
    // A custom pattern counts as a date pattern when it has a date or time letter and no digit
    // placeholder. A pattern with both goes the number way, where its unquoted letters are
    // refused.
    bool dateLike = lf.find_first_of("ymdhns") != std::string::npos && lf.find_first_of("0#") == std::string::npos;
    if (dateLike) {
        if (!isDate && v.type != VType::String) unsure("a date Format of a number");
        // With h or a colon present, m could stand for minutes rather than the month, so such
        // patterns are refused.
        if (lf.find('m') != std::string::npos &&
            (lf.find('h') != std::string::npos || lf.find(':') != std::string::npos))
            unsure("a Format where m may mean minutes");
        return EValue::string(formatDatePattern(toDate(v), f));
    }
    if (v.type == VType::String) unsure("a number Format of text");
    if (v.type == VType::Date) unsure("a number Format of a date");
    return EValue::string(formatNumberPattern(v, f));
}

}  // namespace jet::expr::detail
