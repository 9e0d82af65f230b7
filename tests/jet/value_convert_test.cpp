// Texts given for Date/Time and GUID fields: the forms that mean one value
// whatever the settings are read, and the rest refused rather than guessed
// (literal_test holds the texts themselves); and numbers rounded half to
// even as they fit a field.
#include <gtest/gtest.h>

#include <optional>

#include "jet/core/error.h"
#include "jet/schema/table_def.h"
#include "jet/schema/value_convert.h"
#include "jet/storage/format.h"

namespace {

TEST(ValueConvert, DateTextsOfOneMeaningAreReadAndTheRestRefused) {
    // Days since 1899-12-30; before it the fraction still counts forward
    // from midnight. A Date/Time field takes the texts read and refuses the
    // rest rather than read them as a number of days.
    jet::ColumnDef field;
    field.name = "When";
    field.rawType = static_cast<std::uint8_t>(jet::DataType::DateTime);
    const jet::Format& f = jet::formatFor(jet::Version::Jet4);
    auto stored = [&](const char* text) {
        return jet::convertForColumn(f, field, jet::Value(std::string(text))).as<jet::DateTime>().days;
    };
    const struct {
        const char* text;
        double days;
    } cases[] = {{"1899-12-30", 0},
                 {"2020-01-02", 43832},
                 {"2020-01-02 13:30", 43832 + 13.5 / 24},
                 {"1/2/2020 1:30 PM", 43832 + 13.5 / 24},
                 {"1/2/2020 12:00 am", 43832},
                 {"2000-02-29T06:00", 36585.25},
                 {"  12/31/1999 23:59:59.5  ", 36525 + 86399.5 / 86400},
                 {"1899-12-29 06:00", -1.25},
                 {"0100-01-01", -657434},
                 {"9999-12-31 23:59:59", 2958465 + 86399.0 / 86400}};
    for (const auto& k : cases) {
        EXPECT_NEAR(stored(k.text), k.days, 1e-9) << k.text;
    }
    for (const char* refused :
         {"2021-02-29", "2020-02-30", "2020-13-01", "2020/01/02", "20-01-02", "1/2/20", "13:00 PM", "1/2/2020 24:00",
          "0099-01-01", "2020-01-02x", "2020-01-02 12:60", "2020-01-02 12:30:15.", "43832", ""}) {
        EXPECT_THROW(stored(refused), jet::Error) << refused;
    }
}

TEST(ValueConvert, ParseGuidText) {
    // The first three groups are stored little-endian.
    const jet::Guid g{{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
    const struct {
        const char* text;
        bool read;
    } cases[] = {
        {"{00112233-4455-6677-8899-AABBCCDDEEFF}", true},   {" 00112233-4455-6677-8899-aabbccddeeff ", true},
        {"{00112233-4455-6677-8899-AABBCCDDEEFF", false},   {"00112233-4455-6677-8899-AABBCCDDEEF", false},
        {"0011223-34455-6677-8899-AABBCCDDEEFF", false},    {"00112233-4455-6677-8899-AABBCCDDEEFG", false},
        {"{ 00112233-4455-6677-8899-AABBCCDDEEFF}", false}, {"00112233445566778899AABBCCDDEEFF", false},
    };
    for (const auto& k : cases) {
        jet::Guid parsed;
        EXPECT_EQ(jet::parseGuidText(k.text, parsed), k.read) << k.text;
        if (k.read) {
            EXPECT_EQ(parsed, g) << k.text;
        }
    }
    EXPECT_EQ(jet::formatGuid(g), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
}

TEST(ValueConvert, NumbersRoundHalfToEvenIntoTheField) {
    const jet::Format& f = jet::formatFor(jet::Version::Jet4);
    // The stored whole units: tenths of the Decimal field, ten-thousandths
    // of a currency amount; none when the value is refused.
    auto units = [&](jet::DataType type, const jet::Value& v) -> std::optional<std::int64_t> {
        jet::ColumnDef c;
        c.name = "Amount";
        c.rawType = static_cast<std::uint8_t>(type);
        c.precision = 4;
        c.scale = 1;
        try {
            jet::Value r = jet::convertForColumn(f, c, v);
            if (r.is<jet::Decimal>()) {
                const jet::Decimal& d = r.as<jet::Decimal>();
                return d.negative ? -static_cast<std::int64_t>(d.low) : static_cast<std::int64_t>(d.low);
            }
            if (r.is<jet::Currency>()) return r.as<jet::Currency>().tenThousandths;
            if (r.is<std::int16_t>()) return r.as<std::int16_t>();
            return r.as<std::int32_t>();
        } catch (const jet::Error&) {
            return std::nullopt;
        }
    };
    using jet::DataType;
    const struct {
        DataType type;
        jet::Value value;
        std::optional<std::int64_t> units;
    } cases[] = {
        {DataType::Numeric, jet::Value(std::string("0.25")), 2},
        {DataType::Numeric, jet::Value(std::string("0.35")), 4},
        {DataType::Numeric, jet::Value(std::string("-0.25")), -2},
        {DataType::Numeric, jet::Value(std::string("-0.35")), -4},
        {DataType::Numeric, jet::Value(std::string("0.2500001")), 3},
        {DataType::Numeric, jet::Value(std::string("999.94")), 9999},
        {DataType::Numeric, jet::Value(std::string("999.95")), std::nullopt},
        {DataType::Currency, jet::Value(std::string("2.50005")), 25000},
        {DataType::Currency, jet::Value(std::string("2.50015")), 25002},
        {DataType::Currency, jet::Value(std::string("-0.00015")), -2},
        {DataType::Long, jet::Value(2.5), 2},
        {DataType::Long, jet::Value(3.5), 4},
        {DataType::Long, jet::Value(-2.5), -2},
        {DataType::Integer, jet::Value(32766.5), 32766},
        {DataType::Integer, jet::Value(32767.5), std::nullopt},
        {DataType::Integer, jet::Value(-32768.5), -32768},
        {DataType::Integer, jet::Value(-32769.5), std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(units(k.type, k.value), k.units) << jet::textOf(k.value);
}

}  // namespace
