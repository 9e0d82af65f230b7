// Texts given for Date/Time fields: the forms that mean one day whatever
// the settings are read, and the rest refused rather than guessed.
#include <gtest/gtest.h>

#include "jet/error.h"
#include "jet/format.h"
#include "jet/table_def.h"
#include "jet/value_convert.h"

namespace {

TEST(ValueConvert, DateTextsOfOneMeaningAreReadAndTheRestRefused) {
    jet::ColumnDef c;
    c.name = "When";
    c.rawType = static_cast<std::uint8_t>(jet::DataType::DateTime);
    const jet::Format& f = jet::formatFor(jet::Version::Jet4);
    auto days = [&](const std::string& text) {
        return jet::convertForColumn(f, c, jet::Value(text)).as<jet::DateTime>().days;
    };
    EXPECT_DOUBLE_EQ(days("2020-01-02"), 43832);
    EXPECT_DOUBLE_EQ(days("2020-01-02 13:30"), 43832 + 13.5 / 24);
    EXPECT_DOUBLE_EQ(days("1/2/2020 1:30 PM"), 43832 + 13.5 / 24);
    EXPECT_DOUBLE_EQ(days("1/2/2020 12:00 am"), 43832);
    for (const char* refused : {"2020-02-30", "1/2/20", "13:00 PM", "1/2/2020 24:00", "0099-01-01"})
        EXPECT_THROW(days(refused), jet::Error) << refused;
}

}  // namespace
