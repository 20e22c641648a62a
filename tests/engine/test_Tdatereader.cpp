/*
 * Checks TDateReader::Read, which turns a text into an optional day serial: the day is in the
 * integer part and the time of day is a fraction. It accepts slash, dash and dot dates, Japanese
 * year-month-day forms with weekday and 午前/午後, AM/PM, ISO 8601 and mail-style dates, and plain
 * decimal numbers. Zone suffixes leave the clock time unchanged. Anything else gives no value.
 */
#include "engine/Tdatereader.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// 2010-05-29 is day 40327 after 1899-12-30.
constexpr double kMay29 = 40327.0;
// One hour as a fraction of a day, so 9:30 is 9.5 * kHour.
constexpr double kHour = 1.0 / 24;

// Before day 0 the time fraction counts away from zero: the day before day 0 at 6:00 is -1.25, not
// -0.75. That is the same value the plain number -1.25 gives.
TEST(TDateReader, ReadsTheDateFormsAndNumbers)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"2010/05/29 10:00:00", kMay29 + 10 * kHour},
        {"2010/5/29", kMay29},
        {"2010-5-29 9:30", kMay29 + 9.5 * kHour},
        {"2010.05.29", kMay29},
        {"  2010/5/29 10:00  ", kMay29 + 10 * kHour},
        {"2010年5月29日", kMay29},
        {"2010年5月29日(土) 22時15分", kMay29 + 22.25 * kHour},
        {"2010年05月29日（土）午後10時0分30秒", kMay29 + 22 * kHour + 30.0 / 86400},
        {"2010/5/29 午前0:00", kMay29},
        {"2010/5/29 12:00 AM", kMay29},
        {"2010/5/29 12:00 pm", kMay29 + 12 * kHour},
        {"2010/5/29 1:00 PM", kMay29 + 13 * kHour},
        {"2010-05-29T10:00:00+09:00", kMay29 + 10 * kHour},
        {"2010-05-29T10:00Z", kMay29 + 10 * kHour},
        {"2010-05-29T10:00:00.500", kMay29 + 10 * kHour + 0.5 / 86400},
        {"Sat, 29 May 2010 10:00:00 +0900", kMay29 + 10 * kHour},
        {"29 may 10 10:00 GMT", kMay29 + 10 * kHour},
        {"1899/12/29 06:00", -1.25},
        {"40327.5", kMay29 + 0.5},
        {"-1.25", -1.25},
        {".5", 0.5},
    };
    for (const auto& c : cases) {
        const std::optional<double> value = TDateReader::Read(QString::fromUtf8(c.text));
        ASSERT_TRUE(value.has_value()) << c.text;
        // The tolerance of 1e-9 days, under a tenth of a millisecond, only absorbs rounding of the
        // fractions.
        EXPECT_NEAR(*value, c.value, 1e-9) << c.text;
    }
}

TEST(TDateReader, GivesNothingForOtherTexts)
{
    // The rejections cover impossible dates and times (month 13, February 30, 24:00, minute 60, 13
    // PM), mixed separators, a two-digit leading year, an hour without minutes, an unknown month
    // name, an exponent, a comma decimal, an eight-digit number, trailing words and 午後 without a
    // time.
    for (const char* text : {"", "   ", "昨日", "2010/13/01", "2010/2/30", "2010/5/29 24:00", "2010/5/29 10:60",
                             "2010/5/29 13:00 PM", "2010/5-29", "10/05/29", "2010/5/29 10", "29 Foo 2010 10:00", "1e5",
                             "40327,5", "99999999", "2010/5/29 10:00 extra", "2010/5/29 午後"})
        EXPECT_FALSE(TDateReader::Read(QString::fromUtf8(text)).has_value()) << text;
}

} // namespace
