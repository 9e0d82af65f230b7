// Calendar arithmetic for the two date encodings of the formats: the OLE
// automation date (a double counting days from 1899-12-30) and the extended
// date (whole days from 0001-01-01).
#pragma once

#include <cstdint>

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

}  // namespace jet
