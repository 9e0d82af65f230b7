// A single field value as the engine reads and writes it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "jet/core/bytes.h"

namespace jet {

// Column types as they are numbered in table definitions.
enum class DataType : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    OLE = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
    Complex = 0x12,
    BigInt = 0x13,
    ExtDateTime = 0x14,
};

std::string dataTypeName(std::uint8_t rawType);

// Bytes a value of a fixed-length type takes among a row's fixed columns,
// 0 for the variable-length types; a Yes/No lives in the null mask only.
std::uint16_t fixedValueSize(DataType t);

// Currency: a 64-bit count of ten-thousandths.
struct Currency {
    std::int64_t tenThousandths = 0;
    bool operator==(const Currency&) const = default;
};

// Date/Time: days since 1899-12-30; the fraction is the time of day, taken
// as an absolute value for dates before the epoch, as Access does.
struct DateTime {
    double days = 0;
    bool operator==(const DateTime&) const = default;
};

// Date/Time Extended: days since 0001-01-01, seconds of the day and
// hundreds of nanoseconds.
struct ExtDateTime {
    std::int64_t days = 0;
    std::int64_t seconds = 0;
    std::int64_t hundredNanos = 0;
    bool operator==(const ExtDateTime&) const = default;
};

// A GUID in the byte order it is stored (first three groups little-endian).
struct Guid {
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const Guid&) const = default;
};

// Decimal: sign, scale and a 96-bit-plus magnitude held as two 64-bit halves.
struct Decimal {
    bool negative = false;
    std::uint8_t scale = 0;
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    bool operator==(const Decimal&) const = default;
};

// What the hidden tables behind a complex column hold for each row.
enum class ComplexKind : std::uint8_t { Attachment, MultiValue, VersionHistory, Unknown };
std::string complexKindName(ComplexKind kind);

struct ComplexRecords;

// The value of an attachment, multi-value or version-history field: the
// complex id the row stores and the child records behind it. The records
// are shared, never changed, so that copying a value costs a counter.
struct ComplexValue {
    std::shared_ptr<const ComplexRecords> records;
    std::int32_t id() const;
    bool operator==(const ComplexValue& other) const;
};

class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::int32_t, std::int64_t, Currency,
                                 float, double, DateTime, ExtDateTime, std::string, Bytes, Guid, Decimal, ComplexValue>;

    Value() = default;
    template <typename T>
    requires std::is_constructible_v<Storage, T> Value(T v)
        : v_(std::move(v)) {}  // NOLINT: implicit on purpose, a value is any of these
    Value(const char* text) : v_(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(v_);
    }
    template <typename T>
    const T& as() const {
        return std::get<T>(v_);
    }
    template <typename T>
    T& as() {
        return std::get<T>(v_);
    }
    const Storage& storage() const { return v_; }

    bool operator==(const Value&) const = default;

private:
    Storage v_;
};

// One child field: its name and its column type in the hidden table.
struct ComplexField {
    std::string name;
    std::uint8_t rawType = 0;
    bool operator==(const ComplexField&) const = default;
};

struct ComplexRecords {
    ComplexKind kind = ComplexKind::Unknown;
    std::int32_t id = 0;
    std::vector<ComplexField> fields;
    std::vector<std::vector<Value>> records;  // each in the order of `fields`
    bool operator==(const ComplexRecords&) const = default;
};

// Plain renderings shared by every output of the program.
std::string formatDecimal(const Decimal& d);
std::string formatCurrency(const Currency& c);
// "YYYY-MM-DDTHH:MM:SS", with ".fff" only when the time has milliseconds.
std::string formatDateTime(const DateTime& d);
std::string formatExtDateTime(const ExtDateTime& d);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string formatGuid(const Guid& g);
// The shortest text that reads back to the same number.
std::string formatDouble(double d);
std::string formatSingle(float f);

}  // namespace jet
