/*
 * Converts between day counts, civil dates and OLE dates (days as a double with the time of day in
 * the fraction), and yields the current instant as an OLE date. The two day-count functions are
 * exact inverses built on 400-year eras of 146097 days with years starting in March, so that the
 * leap day ends a year. The OLE conversions add or remove kDaysFromCivilEpochToOle and split or
 * join the fraction as milliseconds. oleDateNow takes its instant from SOURCE_DATE_EPOCH when that
 * is set.
 */
#include "jet/core/calendar.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

namespace jet {

// Civil-from-days and days-from-civil follow the well-known era-based
// algorithm for the proleptic Gregorian calendar.
CivilDate civilFromDays(std::int64_t z) {
    z += 719468;
    // This is floor division for negative counts too: subtracting 146096 first makes the quotient
    // round down, not toward zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    // The day of the era becomes a year of the era in [0, 399] and a day of that March-based year.
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next civil year.
    return CivilDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

std::int64_t daysFromCivil(int year, int month, int day) {
    // January and February count as months of the year before, matching the March-based years.
    std::int64_t y = year - (month <= 2);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned mp = static_cast<unsigned>(month > 2 ? month - 3 : month + 9);
    // Months count from March = 0; (153 * mp + 2) / 5 gives the days before the month's first day,
    // for example 31 for April.
    const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(day) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilDateTime civilFromOleDate(double ole) {
    // Past this many days the year no longer fits the civil fields and the
    // day count overflows on the way; only damage stores such dates.
    constexpr double kMaxDays = std::numeric_limits<int>::max() * 365.0;
    if (!std::isfinite(ole) || std::fabs(ole) > kMaxDays) ole = 0;
    double whole = std::trunc(ole);
    // The fraction is taken as an absolute value, so -1.25 is day -1 at 06:00, not a day earlier.
    double frac = std::fabs(ole - whole);
    auto day = static_cast<std::int64_t>(whole);
    auto ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
    // Rounding can reach a whole day: 2.99999999999 rounds to 86400000 ms and becomes day 3 at
    // 00:00.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++day;
    }
    CivilDate d = civilFromDays(day + kDaysFromCivilEpochToOle);
    CivilDateTime c;
    c.year = d.year;
    c.month = d.month;
    c.day = d.day;
    c.hour = static_cast<int>(ms / 3600000);
    c.minute = static_cast<int>((ms / 60000) % 60);
    c.second = static_cast<int>((ms / 1000) % 60);
    c.millisecond = static_cast<int>(ms % 1000);
    return c;
}

double oleDateFromCivil(const CivilDateTime& c) {
    std::int64_t day = daysFromCivil(c.year, c.month, c.day) - kDaysFromCivilEpochToOle;
    double time = (c.hour * 3600000.0 + c.minute * 60000.0 + c.second * 1000.0 + c.millisecond) / 86400000.0;
    // Negative days subtract the time so the result has the same sign convention civilFromOleDate
    // reads: day -1 at 06:00 gives -1.25.
    return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

namespace {

// A build that must write the same bytes every time names its instant in
// SOURCE_DATE_EPOCH, seconds since 1970 in UTC, as reproducible builds do.
std::optional<std::time_t> sourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    // Trailing characters or a negative count make the variable count as unset.
    if (*end != '\0' || seconds < 0) return std::nullopt;
    return static_cast<std::time_t>(seconds);
}

}  // namespace

double oleDateNow() {
    const std::optional<std::time_t> fixed = sourceDateEpoch();
    const std::time_t t = fixed ? *fixed : std::time(nullptr);
    std::tm civil{};
    // A fixed instant is rendered in UTC, the current one in local time; milliseconds are always
    // zero.
    if (fixed) gmtime_r(&t, &civil);
    else localtime_r(&t, &civil);
    return oleDateFromCivil(CivilDateTime{civil.tm_year + 1900, civil.tm_mon + 1, civil.tm_mday, civil.tm_hour,
                                          civil.tm_min, civil.tm_sec, 0});
}

}  // namespace jet
