/*
 * Checks our values against mdbtools as an independent reader. It runs mdb-json through run(),
 * parses its JSON-lines output, then checks each pair of values with agree under the Rule that
 * ruleFor picks from mdbtools' type name or from our column definition. Helpers decode mdb-json's
 * base64 binary objects into lowercase hex to match our text, and render values for failure
 * messages.
 */
#include "support/mdbtools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <stdexcept>

namespace testsupport {

using json::Value;

::testing::AssertionResult mdbtoolsInstalled() {
    // Both programs must be found; the first one missing is named in the failure.
    for (const char* tool : {"mdb-tables", "mdb-json"})
        if (!onPath(tool))
            return ::testing::AssertionFailure()
                   << "mdbtools is not installed: " << tool
                   << " is not on PATH. scripts/install-deps.sh, run by scripts/test.sh, installs it (Debian "
                      "package mdbtools); without it the agreement with an independent reader cannot be checked.";
    return ::testing::AssertionSuccess();
}

// -D as well as -T: columns formatted as short dates use the former.
Output mdbJson(const std::string& file, const std::string& table) {
    // One ISO format serves both options, so every date and time comes back in the form isoSeconds
    // reads.
    const char* format = "%Y-%m-%dT%H:%M:%S";
    return run({"mdb-json", "-T", format, "-D", format, file, table});
}

std::vector<Value> mdbJsonRows(const std::string& file, const std::string& table) {
    Output o = mdbJson(file, table);
    if (o.status != 0) throw std::runtime_error("mdb-json failed: " + o.err);
    return json::parseLines(o.out);
}

// Each character adds 6 bits and a byte comes out whenever 8 are pending; '=' ends the input.
// Example: "TWE=" gives 19, 22, 4, which yield the bytes 77 and 97, "Ma".
std::string base64Decode(const std::string& text) {
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=') break;
        else throw std::runtime_error("not base64: " + text);
        // acc keeps growing and unsigned arithmetic wraps, but only its lowest 14 bits are ever
        // read, which wrapping does not change.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Two lowercase digits per byte, high half first: byte 0xAB gives "ab".
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// Texts over 120 characters are cut with "...", and a $binary object is shown by its decoded
// length, keeping failure messages short.
std::string show(const Value* v) {
    if (!v) return "(absent)";
    switch (v->kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Bool: return v->boolean ? "true" : "false";
        case Value::Kind::Number: return v->text;
        case Value::Kind::String:
            return "\"" + (v->text.size() > 120 ? v->text.substr(0, 120) + "..." : v->text) + "\"";
        case Value::Kind::Object:
            if (const Value* b = v->find("$binary"))
                return "binary " + std::to_string(base64Decode(b->text).size()) + " bytes";
            return "{object}";
        case Value::Kind::Array: return "[array]";
    }
    return "?";
}

// Absent and null count as the same; numbers are compared as doubles, so "1.0" equals "1"; arrays
// and objects never count as the same.
bool sameValue(const Value* a, const Value* b) {
    bool aNull = !a || a->isNull(), bNull = !b || b->isNull();
    if (aNull || bNull) return aNull == bNull;
    if (a->kind != b->kind) return false;
    switch (a->kind) {
        case Value::Kind::Bool: return a->boolean == b->boolean;
        case Value::Kind::Number: return std::strtod(a->text.c_str(), nullptr) == std::strtod(b->text.c_str(), nullptr);
        case Value::Kind::String: return a->text == b->text;
        default: return false;
    }
}

// Matches prefixes of mdbtools' type names; anything unmatched, such as "Long Integer", is Plain.
Rule ruleFor(const std::string& type) {
    auto starts = [&](const char* p) { return type.rfind(p, 0) == 0; };
    if (starts("Single")) return Rule::Single;
    if (starts("Double")) return Rule::Double;
    if (starts("DateTime")) return Rule::DateTime;
    if (starts("Replication ID")) return Rule::Guid;
    if (starts("Binary")) return Rule::Binary;
    if (starts("OLE")) return Rule::Ole;
    return Rule::Plain;
}

Rule ruleFor(const jet::ColumnDef& column) {
    switch (column.type()) {
        case jet::DataType::Single: return Rule::Single;
        case jet::DataType::Double: return Rule::Double;
        case jet::DataType::DateTime: return Rule::DateTime;
        case jet::DataType::Guid: return Rule::Guid;
        case jet::DataType::Binary: return Rule::Binary;
        case jet::DataType::OLE: return Rule::Ole;
        default: return Rule::Plain;
    }
}

namespace {

// Binary values pass through a C string inside mdbtools and end at their
// first zero byte.
std::string upToFirstZeroByte(const std::string& hexText) {
    // Steps two hex digits at a time so "00" only matches a whole byte: "ab00cd" gives "ab", while
    // "a00b" is left whole.
    for (std::size_t i = 0; i + 1 < hexText.size(); i += 2)
        if (hexText.compare(i, 2, "00") == 0) return hexText.substr(0, i);
    return hexText;
}

// Uppercase hex digits only, with all four hyphens and the braces.
const std::regex kGuidText(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");

std::string withoutHyphens(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    return s;
}

// Seconds of "YYYY-MM-DDTHH:MM:SS[.fraction]" counted from a fixed day of
// the proleptic Gregorian calendar.
std::optional<double> isoSeconds(const std::string& s) {
    int y, mo, d, h, mi;
    double sec;
    char t;
    // Exactly seven fields must be read and the date and time must be separated by 'T'; the
    // seconds may carry a fraction.
    if (std::sscanf(s.c_str(), "%d-%d-%d%c%d:%d:%lf", &y, &mo, &d, &t, &h, &mi, &sec) != 7 || t != 'T')
        return std::nullopt;
    // Years taken to start in March put the leap day last.
    long yy = mo <= 2 ? y - 1 : y;
    // Months count from March: March's offset is 0 and April's (153 + 2) / 5 = 31, while January
    // and February fall in the year before with offsets 306 and 337.
    long days = 365 * yy + yy / 4 - yy / 100 + yy / 400 + (153 * ((mo + 9) % 12) + 2) / 5 + d;
    return days * 86400.0 + h * 3600.0 + mi * 60.0 + sec;
}

// Always false, so callers can write "test || differ(why, ...)" and return the outcome directly.
bool differ(std::string& why, const char* reason) {
    why = reason;
    return false;
}

}  // namespace

bool agree(Rule rule, const Value* ours, const Value* theirs, std::string& why) {
    bool ourNull = !ours || ours->isNull();
    if (!theirs) {
        // mdb-json leaves out nulls and empty texts.
        if (ourNull || (ours->kind == Value::Kind::String && ours->text.empty())) return true;
        // For Binary, bytes starting with a zero byte are empty to mdbtools, so they too match an
        // absent value.
        if (rule == Rule::Binary && ours->kind == Value::Kind::String && upToFirstZeroByte(ours->text).empty())
            return true;
        return differ(why, "mdbtools has no value");
    }
    if (ourNull) return differ(why, "we have no value");
    if (theirs->kind == Value::Kind::Object) {
        const Value* b = theirs->find("$binary");
        // mdbtools' $binary object can only be compared with our value given as text.
        if (!b || ours->kind != Value::Kind::String) return differ(why, "mdbtools gives binary data");
        std::string bytes = base64Decode(b->text);
        switch (rule) {
            case Rule::Guid:
                // mdb-json encodes the GUID's text, and leaves out the hyphen
                // before the last group.
                if (!std::regex_match(ours->text, kGuidText)) return differ(why, "not a GUID in braces, 8-4-4-4-12");
                // Dropping every hyphen on both sides makes the comparison blind to the hyphen
                // mdb-json leaves out.
                return withoutHyphens(ours->text) == withoutHyphens(bytes) || differ(why, "different GUID");
            // OLE data compares whole; Binary data only up to its first zero byte, where mdbtools'
            // copy stops.
            case Rule::Ole: return ours->text == hex(bytes) || differ(why, "different bytes");
            case Rule::Binary: return upToFirstZeroByte(ours->text) == hex(bytes) || differ(why, "different bytes");
            default: return differ(why, "binary data for a column that is not binary");
        }
    }
    if (ours->kind == Value::Kind::Bool) {
        // Yes/No comes as 1 or 0.
        return (theirs->kind == Value::Kind::Number && theirs->text == (ours->boolean ? "1" : "0")) ||
               differ(why, "different Yes/No");
    }
    if (ours->kind == Value::Kind::Number && theirs->kind == Value::Kind::Number) {
        // Exact numbers, such as integers, must match as written.
        if (rule != Rule::Single && rule != Rule::Double)
            return ours->text == theirs->text || differ(why, "different number");
        // mdb-json prints singles with 8 and doubles with 16 significant digits.
        double tolerance = rule == Rule::Single ? 1e-7 : 1e-15;
        double a = std::strtod(ours->text.c_str(), nullptr), b = std::strtod(theirs->text.c_str(), nullptr);
        // A relative tolerance: a Single of 0.1 against 0.100000001 differs by 1e-9, within 1e-7
        // times 0.100000001, so they agree.
        return std::fabs(a - b) <= tolerance * std::max(std::fabs(a), std::fabs(b)) ||
               differ(why, "different number within the digits mdbtools prints");
    }
    if (ours->kind == Value::Kind::String && theirs->kind == Value::Kind::Number) {
        // Currency and Decimal: mdbtools prints the same digits as a number.
        return ours->text == theirs->text || differ(why, "different decimal");
    }
    if (ours->kind == Value::Kind::String && theirs->kind == Value::Kind::String) {
        if (rule != Rule::DateTime) return ours->text == theirs->text || differ(why, "different text");
        // -T prints the time rounded to whole seconds.
        auto a = isoSeconds(ours->text), b = isoSeconds(theirs->text);
        // Half a second either way: "2020-01-01T00:00:00.4" agrees with "2020-01-01T00:00:00", and
        // a text isoSeconds cannot read never agrees.
        return (a && b && std::fabs(*a - *b) <= 0.5) || differ(why, "different date");
    }
    // Any other pairing of kinds, such as our text against their boolean, is a difference.
    return differ(why, "different kinds of value");
}

}  // namespace testsupport
