#include "jet/core/literal.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "jet/core/calendar.h"

namespace jet {

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr U128 kVbaDecimalLimit = static_cast<U128>(1) << 96;
constexpr long kVbaDecimalScale = 28;
// The digits a field's Decimal magnitude holds, and so its most decimals.
constexpr long kFieldDecimalDigits = 38;
// Exponents further out read as this one: a number that far out is beyond
// every type's range or rounds to zero in every type alike.
constexpr long kExponentCap = 100000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A number as written: digits * 10^exponent. The digits keep the trailing
// zeros written, which give a Decimal its scale, and no leading zeros;
// none for zero.
struct Numeral {
    bool negative = false;
    std::string digits;
    long exponent = 0;
};

bool readExponent(const std::string& s, std::size_t& i, long& exponent) {
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    std::size_t start = i;
    long e = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) e = std::min(e * 10 + (s[i] - '0'), kExponentCap);
    exponent = negative ? -e : e;
    return i > start;
}

bool readNumeral(std::string_view text, Numeral& out) {
    std::string s = trimBlanks(text);
    Numeral n;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) n.negative = s[i++] == '-';
    bool any = false, point = false;
    long decimals = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '.' && !point) {
            point = true;
            continue;
        }
        if (!isDigit(s[i])) break;
        any = true;
        if (point) ++decimals;
        if (!n.digits.empty() || s[i] != '0') n.digits += s[i];
    }
    if (!any) return false;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E') && !readExponent(s, ++i, exponent)) return false;
    if (i != s.size()) return false;
    n.exponent = exponent - decimals;
    out = std::move(n);
    return true;
}

// The first `count` digits of the numeral as a number, zeros past its end.
U128 leadingDigits(const std::string& digits, long count) {
    U128 v = 0;
    for (long i = 0; i < count; ++i)
        v = v * 10 + static_cast<unsigned>(i < static_cast<long>(digits.size()) ? digits[i] - '0' : 0);
    return v;
}

Decimal makeDecimal(bool negative, U128 mag, long scale) {
    Decimal d;
    d.negative = negative && mag != 0;
    d.scale = static_cast<std::uint8_t>(scale);
    d.high = static_cast<std::uint64_t>(mag >> 64);
    d.low = static_cast<std::uint64_t>(mag);
    return d;
}

// Field: digits past the 38 a magnitude holds, or past 38 decimals, are
// rounded half to even, as Jet rounds a value to the field rather than
// refuse it for its length.
bool fieldDecimal(const Numeral& n, Decimal& out) {
    const long length = static_cast<long>(n.digits.size());
    const long whole = length + n.exponent;
    if (whole > kFieldDecimalDigits) return false;
    const long scale = std::min({std::max(-n.exponent, 0L), kFieldDecimalDigits, kFieldDecimalDigits - whole});
    const long kept = whole + scale;
    U128 mag = leadingDigits(n.digits, kept);
    if (kept < length && kept >= 0) {
        const char first = n.digits[kept];
        const bool beyondHalf = n.digits.find_first_not_of('0', kept + 1) != std::string::npos;
        if (first > '5' || (first == '5' && (beyondHalf || mag % 2 == 1))) ++mag;
    }
    out = makeDecimal(n.negative, mag, scale);
    return true;
}

// Vba: the Decimal must hold the number exactly. VBA rounds a longer text,
// but where it rounds one at exactly half is not certain, and the evaluator
// refuses what it cannot compute as Access does.
bool vbaDecimal(const Numeral& n, Decimal& out) {
    const long length = static_cast<long>(n.digits.size());
    // The largest scale up to 28 that the 96-bit magnitude holds.
    for (long scale = std::min(std::max(-n.exponent, 0L), kVbaDecimalScale); scale >= 0; --scale) {
        const long kept = length + n.exponent + scale;
        if (kept < length && n.digits.find_first_not_of('0', std::max(kept, 0L)) != std::string::npos) return false;
        if (kept > 29) continue;
        U128 mag = leadingDigits(n.digits, kept);
        if (mag < kVbaDecimalLimit) {
            out = makeDecimal(n.negative, mag, scale);
            return true;
        }
    }
    return false;
}

// Reads `minDigits` to `maxDigits` decimal digits at `pos`.
bool readDigits(const std::string& s, std::size_t& pos, int minDigits, int maxDigits, int& out) {
    int n = 0, v = 0;
    while (pos < s.size() && isDigit(s[pos]) && n < maxDigits) {
        v = v * 10 + (s[pos++] - '0');
        ++n;
    }
    out = v;
    return n >= minDigits;
}

// A day of the years an OLE date covers, 100 to 9999.
bool isOleCivilDate(int year, int month, int day) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Whether the text starts with a day rather than a time: digits, then the
// separator of a date.
bool startsWithDay(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i > 0 && i < s.size() && (s[i] == '-' || s[i] == '/');
}

// The day of a date text: ISO YYYY-MM-DD or the United States' M/D/YYYY,
// the forms that mean one day whatever the settings. A year below 100 is
// refused: the century it means depends on the settings.
bool readDay(const std::string& s, std::size_t& pos, CivilDateTime& c) {
    int first = 0;
    if (!readDigits(s, pos, 1, 4, first) || pos >= s.size()) return false;
    if (s[pos] == '-') {
        c.year = first;
        ++pos;
        if (!readDigits(s, pos, 1, 2, c.month) || pos >= s.size() || s[pos] != '-') return false;
        ++pos;
        if (!readDigits(s, pos, 1, 2, c.day)) return false;
    } else {
        if (s[pos] != '/' || pos > 2) return false;
        c.month = first;
        ++pos;
        if (!readDigits(s, pos, 1, 2, c.day) || pos >= s.size() || s[pos] != '/') return false;
        ++pos;
        if (!readDigits(s, pos, 1, 4, c.year)) return false;
    }
    return isOleCivilDate(c.year, c.month, c.day);
}

// Reads an AM or PM (after optional blanks) that follows a time and turns
// `hour` from the 12-hour clock; false for an hour that clock does not have.
bool readMeridiem(const std::string& s, std::size_t& pos, int& hour) {
    std::size_t p = pos;
    while (p < s.size() && s[p] == ' ') ++p;
    if (p + 2 > s.size()) return true;
    std::string word = s.substr(p, 2);
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (word != "AM" && word != "PM") return true;
    if (hour < 1 || hour > 12) return false;
    if (word == "AM" && hour == 12) hour = 0;
    if (word == "PM" && hour != 12) hour += 12;
    pos = p + 2;
    return true;
}

// Fractions of a second, at `pos` on the point, kept to the millisecond.
bool readFraction(const std::string& s, std::size_t& pos, Dialect dialect, int& millisecond) {
    // A field keeps milliseconds and the command line prints them in the
    // times it writes, to read back; VBA's CDate refuses them.
    if (dialect == Dialect::Vba) return false;
    ++pos;
    int ms = 0, n = 0;
    for (; pos < s.size() && isDigit(s[pos]); ++pos, ++n)
        if (n < 3) ms = ms * 10 + (s[pos] - '0');
    for (int k = n; k < 3; ++k) ms *= 10;
    millisecond = ms;
    return n > 0;
}

bool readTime(const std::string& s, std::size_t& pos, Dialect dialect, CivilDateTime& c) {
    if (!readDigits(s, pos, 1, 2, c.hour) || pos >= s.size() || s[pos] != ':') return false;
    ++pos;
    if (!readDigits(s, pos, 1, 2, c.minute)) return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!readDigits(s, pos, 1, 2, c.second)) return false;
        if (pos < s.size() && s[pos] == '.' && !readFraction(s, pos, dialect, c.millisecond)) return false;
    }
    if (!readMeridiem(s, pos, c.hour)) return false;
    return c.hour < 24 && c.minute < 60 && c.second < 60;
}

}  // namespace

std::string lowerAscii(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

std::string trimBlanks(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && isBlank(s[a])) ++a;
    while (b > a && isBlank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

bool readDouble(std::string_view text, double& out) {
    Numeral n;
    if (!readNumeral(text, n)) return false;
    // Written again as digits and exponent, the form from_chars rounds
    // correctly however long the text.
    std::string plain =
        std::string(n.negative ? "-" : "") + (n.digits.empty() ? "0" : n.digits) + "e" + std::to_string(n.exponent);
    double v = 0;
    auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool readDecimal(std::string_view text, Dialect dialect, Decimal& out) {
    Numeral n;
    if (!readNumeral(text, n)) return false;
    if (n.digits.empty()) {
        const long most = dialect == Dialect::Vba ? kVbaDecimalScale : kFieldDecimalDigits;
        out = makeDecimal(false, 0, std::min(std::max(-n.exponent, 0L), most));
        return true;
    }
    return dialect == Dialect::Vba ? vbaDecimal(n, out) : fieldDecimal(n, out);
}

bool readDateTime(std::string_view text, Dialect dialect, double& days) {
    std::string s = trimBlanks(text);
    CivilDateTime c{1899, 12, 30};
    std::size_t pos = 0;
    const bool day = startsWithDay(s);
    if (day) {
        if (!readDay(s, pos, c)) return false;
        if (pos < s.size()) {
            // The time follows one T (ISO) or blanks.
            if (s[pos] == 'T') ++pos;
            else if (s[pos] != ' ') return false;
            while (pos < s.size() && s[pos] == ' ') ++pos;
            if (pos == s.size()) return false;
        }
    }
    if (!day || pos < s.size()) {
        if (!readTime(s, pos, dialect, c) || pos != s.size()) return false;
    }
    days = oleDateFromCivil(c);
    return true;
}

std::optional<bool> readTruth(std::string_view text, Dialect dialect) {
    const std::string t = lowerAscii(trimBlanks(text));
    if (t == "true") return true;
    if (t == "false") return false;
    // Jet takes the words a Yes/No field shows; VBA's CBool knows only
    // True and False.
    if (dialect == Dialect::Field) {
        if (t == "yes" || t == "on") return true;
        if (t == "no" || t == "off") return false;
    }
    return std::nullopt;
}

bool readLeadingNumber(std::string_view text, double& out) {
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    const std::size_t digitsStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && isDigit(s[i]);) ++i;
    out = 0;
    if (i == digitsStart || (i == digitsStart + 1 && s[digitsStart] == '.')) return true;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            s[i] = 'e';
            for (i = j; i < s.size() && isDigit(s[i]);) ++i;
        }
    }
    return readDouble(s.substr(0, i), out);
}

}  // namespace jet
