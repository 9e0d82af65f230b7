// Calendar arithmetic for the two date encodings of the formats: the OLE
// automation date (a double counting days from 1899-12-30) and the extended
// date (whole days from 0001-01-01).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace jet {

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

struct CivilDateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Days between 1970-01-01 and the two epochs.
constexpr std::int64_t kDaysFromCivilEpochToOle = -25569;
constexpr std::int64_t kDaysFromCivilEpochToYearOne = -719162;

// Proleptic Gregorian conversions, days counted from 1970-01-01.
CivilDate civilFromDays(std::int64_t days);
std::int64_t daysFromCivil(int year, int month, int day);

// Splits an OLE date into calendar fields, rounded to the millisecond.
CivilDateTime civilFromOleDate(double oleDate);
double oleDateFromCivil(const CivilDateTime& c);
// The local time now, as Access stamps the objects it creates; the instant
// SOURCE_DATE_EPOCH names (UTC) instead when the environment sets it.
double oleDateNow();

// Pieces of reading a date or a time from text, shared by the conversions
// and the expressions so that both read a text alike.
// Reads `minDigits` to `maxDigits` decimal digits at `pos`.
bool readDigits(const std::string& s, std::size_t& pos, int minDigits, int maxDigits, int& out);
// A day of the years an OLE date covers, 100 to 9999.
bool isOleCivilDate(int year, int month, int day);
// Reads an AM or PM (after optional blanks) that follows a time and turns
// `hour` from the 12-hour clock; false for an hour that clock does not have.
bool readMeridiem(const std::string& s, std::size_t& pos, int& hour);

}  // namespace jet
