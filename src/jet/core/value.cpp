/*
 * Renders field values as text and names types and complex kinds for every output of the program.
 * Decimal and currency magnitudes are widened to a 128-bit integer, turned into digits by
 * u128ToString, then given their point and sign by withScale. Dates go through the calendar
 * conversions before printing, and fractions of a second lose trailing zeros.
 */
#include "jet/core/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "jet/core/calendar.h"

namespace jet {

namespace {

__extension__ typedef unsigned __int128 U128;

// Pads so at least one digit precedes the point: "5" with scale 4 becomes "00005", then "0.0005".
// The sign is added only when some digit is nonzero, so a negative zero prints without "-".
std::string withScale(std::string digits, unsigned scale, bool negative) {
    if (scale > 0) {
        if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    if (negative && digits.find_first_not_of("0.") != std::string::npos) digits.insert(0, 1, '-');
    return digits;
}

// Digits are made from the right in a buffer: a value that fits 64 bits,
// as every currency does, is divided in 64 bits, which is many times faster.
std::string u128ToString(U128 v) {
    // 2^128 has 39 decimal digits, so 40 bytes always hold the result.
    char buf[40];
    char* p = buf + sizeof buf;
    // Only the part above 64 bits needs the slow 128-bit division; once it fits, the loop below
    // takes over.
    while (v > UINT64_MAX) {
        *--p = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    auto low = static_cast<std::uint64_t>(v);
    // A do-while so that zero still yields "0".
    do {
        *--p = static_cast<char>('0' + static_cast<int>(low % 10));
        low /= 10;
    } while (low > 0);
    return std::string(p, buf + sizeof buf);
}

}  // namespace

std::string complexKindName(ComplexKind kind) {
    switch (kind) {
        case ComplexKind::Attachment: return "attachment";
        case ComplexKind::MultiValue: return "multi-value";
        case ComplexKind::VersionHistory: return "version-history";
        case ComplexKind::Unknown: break;
    }
    return "unknown complex";
}

// A value without records reports id 0.
std::int32_t ComplexValue::id() const { return records ? records->id : 0; }

bool ComplexValue::operator==(const ComplexValue& other) const {
    // Equal pointers, both null included, are equal; otherwise both must be non-null with equal
    // contents.
    if (records == other.records) return true;
    return records && other.records && *records == *other.records;
}

std::uint16_t fixedValueSize(DataType t) {
    switch (t) {
        case DataType::Byte: return 1;
        case DataType::Integer: return 2;
        case DataType::Long:
        case DataType::Single: return 4;
        case DataType::Currency:
        case DataType::Double:
        case DataType::DateTime:
        case DataType::BigInt: return 8;
        case DataType::Guid: return 16;
        case DataType::Numeric: return 17;
        case DataType::ExtDateTime: return 42;
        default: return 0;
    }
}

std::string dataTypeName(std::uint8_t t) {
    switch (t) {
        case 0x01: return "Yes/No";
        case 0x02: return "Byte";
        case 0x03: return "Integer";
        case 0x04: return "Long";
        case 0x05: return "Currency";
        case 0x06: return "Single";
        case 0x07: return "Double";
        case 0x08: return "Date/Time";
        case 0x09: return "Binary";
        case 0x0A: return "Text";
        case 0x0B: return "OLE Object";
        case 0x0C: return "Memo";
        case 0x0F: return "GUID";
        case 0x10: return "Decimal";
        case 0x12: return "Complex";
        case 0x13: return "Large Number";
        case 0x14: return "Date/Time Extended";
        default: {
            char buf[24];
            // A code outside the table, say 0x11, prints as "Unknown(0x11)".
            std::snprintf(buf, sizeof buf, "Unknown(0x%02X)", t);
            return buf;
        }
    }
}

std::string formatDecimal(const Decimal& d) {
    // The high half takes the upper 64 bits of the magnitude.
    U128 mag = (static_cast<U128>(d.high) << 64) | d.low;
    return withScale(u128ToString(mag), d.scale, d.negative);
}

std::string formatCurrency(const Currency& c) {
    bool negative = c.tenThousandths < 0;
    // Adding one before negating keeps the most negative int64 from overflowing; -12345 gives
    // magnitude 12345, then "-1.2345".
    U128 mag = negative ? static_cast<U128>(-(c.tenThousandths + 1)) + 1 : static_cast<U128>(c.tenThousandths);
    return withScale(u128ToString(mag), 4, negative);
}

std::string formatDateTime(const DateTime& d) {
    CivilDateTime c = civilFromOleDate(d.days);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    std::string out = buf;
    if (c.millisecond != 0) {
        std::snprintf(buf, sizeof buf, ".%03d", c.millisecond);
        std::string frac = buf;
        while (frac.back() == '0') frac.pop_back();
        out += frac;
    }
    return out;
}

std::string formatExtDateTime(const ExtDateTime& e) {
    // Shifts days counted from year one onto the day count civilFromDays takes.
    CivilDate c = civilFromDays(e.days + kDaysFromCivilEpochToYearOne);
    std::int64_t s = e.seconds;
    char buf[64];
    // Seconds of the day split into hours, minutes and seconds: 3725 prints 01:02:05.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, static_cast<int>(s / 3600),
                  static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    std::string out = buf;
    if (e.hundredNanos != 0) {
        // Seven digits of hundred-nanoseconds: 1500000 gives ".1500000", trimmed to ".15".
        std::snprintf(buf, sizeof buf, ".%07lld", static_cast<long long>(e.hundredNanos));
        std::string frac = buf;
        while (frac.back() == '0') frac.pop_back();
        out += frac;
    }
    return out;
}

std::string formatGuid(const Guid& g) {
    const auto& b = g.bytes;
    char buf[40];
    // The first three groups are printed byte-reversed because they are stored little-endian; the
    // last eight bytes print in stored order.
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2],
                  b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf;
}

std::string formatDouble(double d) {
    char buf[64];
    // to_chars with no format or precision gives the shortest text that reads back exactly.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::string formatSingle(float f) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
}

}  // namespace jet
