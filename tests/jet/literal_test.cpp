// Texts of numbers, decimals, dates and truths as a field assignment and as
// VBA read them. Each row holds one text and what each rule set makes of it,
// "-" where it is refused.
#include "jet/core/literal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using jet::Dialect;

struct Row {
    const char* text;
    const char* field;
    const char* vba;
};

using Reader = std::function<std::string(const char*, Dialect)>;

void expectRows(const std::vector<Row>& rows, const Reader& read) {
    for (const Row& r : rows) {
        EXPECT_EQ(read(r.text, Dialect::Field), r.field) << "field: \"" << r.text << "\"";
        EXPECT_EQ(read(r.text, Dialect::Vba), r.vba) << "VBA: \"" << r.text << "\"";
    }
}

std::string decimalOf(const char* text, Dialect dialect) {
    jet::Decimal d;
    return jet::readDecimal(text, dialect, d) ? jet::formatDecimal(d) : "-";
}

std::string dateOf(const char* text, Dialect dialect) {
    double days = 0;
    return jet::readDateTime(text, dialect, days) ? jet::formatDateTime(jet::DateTime{days}) : "-";
}

std::string truthOf(const char* text, Dialect dialect) {
    std::optional<bool> t = jet::readTruth(text, dialect);
    return t ? (*t ? "true" : "false") : "-";
}

// Each row checks the printed form as well as the value: the scale written is kept, so "12.50"
// stays "12.50", and the sign of zero is dropped, so "-0" prints "0". Zero with any exponent reads
// as 0, as in "0e1000", while "1e38" already needs 39 digits and is refused by both.
TEST(Literal, Decimals) {
    // The largest VBA row is 79228162514264337593543950335, which is 2^96 - 1, and one more is
    // refused. "1.000…0" with 29 decimals fits VBA only by dropping one trailing zero. "0.123…789"
    // has 29 significant decimals and nothing to drop, so VBA refuses it. The two rows with 39
    // digits show the field's half-to-even rounding: the last digit 5 sits exactly halfway, so
    // "…35" becomes "…4" and "…25" becomes "…2".
    expectRows(
        {
            // Plain forms keep the scale written.
            {"12.50", "12.50", "12.50"},
            {" -0.001 ", "-0.001", "-0.001"},
            {"+7", "7", "7"},
            {".5", "0.5", "0.5"},
            {"-0", "0", "0"},
            {"0.000", "0.000", "0.000"},
            {"1e3", "1000", "1000"},
            {"-1.5E-2", "-0.015", "-0.015"},
            {"1E0003", "1000", "1000"},
            {"0e1000", "0", "0"},
            // A field holds 38 digits and rounds past them half to even; VBA
            // holds 96 bits and 28 decimals exactly, trailing zeros dropped
            // to fit, and refuses the rest.
            {"1.00000000000000000000000000000", "1.00000000000000000000000000000", "1.0000000000000000000000000000"},
            {"0.12345678901234567890123456789", "0.12345678901234567890123456789", "-"},
            {"79228162514264337593543950335", "79228162514264337593543950335", "79228162514264337593543950335"},
            {"79228162514264337593543950336", "79228162514264337593543950336", "-"},
            {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999", "-"},
            {"1.00000000000000000000000000000000000035", "1.0000000000000000000000000000000000004", "-"},
            {"1.00000000000000000000000000000000000025", "1.0000000000000000000000000000000000002", "-"},
            // Too large for either, or no number.
            {"999999999999999999999999999999999999999", "-", "-"},
            {"1e38", "-", "-"},
            {"1e1000", "-", "-"},
            {"", "-", "-"},
            {"-", "-", "-"},
            {".", "-", "-"},
            {"+-1", "-", "-"},
            {"1.2.3", "-", "-"},
            {"1e", "-", "-"},
            {"12a", "-", "-"},
            {"1 000", "-", "-"},
            {"1,000", "-", "-"},
            {"$1", "-", "-"},
            {"&H10", "-", "-"},
        },
        decimalOf);
}

// The two rule sets differ only on fractions of a second. "…10:00:00.1239" gives ".123", so the
// fraction is cut and not rounded up to ".124". Year 100 is accepted ("1/2/100") while 99 is not
// ("0099-01-01"). "1899-12-29 06:00", before the day a bare time falls on, still reads. Two-digit
// years and bare numbers are refused.
TEST(Literal, DatesAndTimes) {
    expectRows(
        {
            {"2020-01-02", "2020-01-02T00:00:00", "2020-01-02T00:00:00"},
            {"1/2/2020 1:30 PM", "2020-01-02T13:30:00", "2020-01-02T13:30:00"},
            {"1/2/2020 12:00 am", "2020-01-02T00:00:00", "2020-01-02T00:00:00"},
            {"2000-02-29T06:00", "2000-02-29T06:00:00", "2000-02-29T06:00:00"},
            {"2020-01-02   9:5:7", "2020-01-02T09:05:07", "2020-01-02T09:05:07"},
            {"1899-12-29 06:00", "1899-12-29T06:00:00", "1899-12-29T06:00:00"},
            {"9999-12-31 23:59:59", "9999-12-31T23:59:59", "9999-12-31T23:59:59"},
            {"1/2/100", "0100-01-02T00:00:00", "0100-01-02T00:00:00"},
            {"999-1-2", "0999-01-02T00:00:00", "0999-01-02T00:00:00"},
            // A time alone falls on 1899-12-30.
            {"10:05", "1899-12-30T10:05:00", "1899-12-30T10:05:00"},
            {" 12:30:15 AM ", "1899-12-30T00:30:15", "1899-12-30T00:30:15"},
            // Fractions of a second, kept to the millisecond by a field only.
            {"12/31/1999 23:59:59.5", "1999-12-31T23:59:59.5", "-"},
            {"2020-01-02 10:00:00.1239", "2020-01-02T10:00:00.123", "-"},
            {"2020-01-02 12:30:15.", "-", "-"},
            // Impossible days and times, forms whose meaning depends on the
            // settings, and texts that are no date.
            {"2021-02-29", "-", "-"},
            {"2020-13-01", "-", "-"},
            {"0099-01-01", "-", "-"},
            {"1/2/20", "-", "-"},
            {"20-01-02", "-", "-"},
            {"2020/01/02", "-", "-"},
            {"01-02-2020", "-", "-"},
            {"2020-01-0002", "-", "-"},
            {"1/2/202010:00", "-", "-"},
            {"2020-01-02T", "-", "-"},
            {"2020-01-02x", "-", "-"},
            {"1/2/2020 24:00", "-", "-"},
            {"2020-01-02 12:60", "-", "-"},
            {"13:00 PM", "-", "-"},
            {"10", "-", "-"},
            {"43832", "-", "-"},
            {"", "-", "-"},
        },
        dateOf);
}

// Letter case and surrounding spaces are ignored. Yes/No and On/Off are field words only, and the
// number "-1" is refused by both.
TEST(Literal, Truths) {
    expectRows(
        {
            {"True", "true", "true"},
            {" FALSE ", "false", "false"},
            {"Yes", "true", "-"},
            {"on", "true", "-"},
            {"No", "false", "-"},
            {"OFF", "false", "-"},
            {"-1", "-", "-"},
            {"maybe", "-", "-"},
        },
        truthOf);
}

// readDouble takes no dialect. "1e400" overflows and must be refused rather than read as infinity,
// and the words nan, inf and infinity are refused too.
TEST(Literal, DoublesReadAlikeForBoth) {
    const struct {
        const char* text;
        std::optional<double> value;
    } rows[] = {
        {"1.5", 1.5}, {" -2.5e3 ", -2500}, {"+.5", 0.5}, {"5.", 5},    {"1E0005", 1e5},
        {"0.1", 0.1}, {"1e400", {}},       {"nan", {}},  {"inf", {}},  {"infinity", {}},
        {"+-1", {}},  {"1e", {}},          {"", {}},     {"&H10", {}}, {"1,5", {}},
    };
    for (const auto& r : rows) {
        double d = 0;
        const bool read = jet::readDouble(r.text, d);
        EXPECT_EQ(read, r.value.has_value()) << r.text;
        if (read && r.value) {
            EXPECT_EQ(d, *r.value) << r.text;
        }
    }
}

// readLeadingNumber skips spaces between digits ("  12 34abc" gives 1234), takes D as an exponent
// mark ("1.5D2" gives 150), and stops at the first character that cannot continue the number. Text
// with no number still succeeds with 0; only overflow is refused. d starts at -1 so that a result
// of 0 shows it was written.
TEST(Literal, ValReadsTheNumberAtTheStart) {
    const struct {
        const char* text;
        std::optional<double> value;
    } rows[] = {
        {"  12 34abc", 1234}, {"1.5D2", 150}, {"-.5e1x", -5}, {"abc", 0}, {"-", 0}, {".", 0}, {"1e400", {}},
    };
    for (const auto& r : rows) {
        double d = -1;
        const bool read = jet::readLeadingNumber(r.text, d);
        EXPECT_EQ(read, r.value.has_value()) << r.text;
        if (read && r.value) {
            EXPECT_EQ(d, *r.value) << r.text;
        }
    }
}

}  // namespace
