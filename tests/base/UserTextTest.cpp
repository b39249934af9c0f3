// The program's one way of writing dates and times, counts of time and values with their units.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "base/DateTimeText.h"
#include "base/Format.h"

namespace user_text {

// Builds a broken-down time from calendar numbers. std::tm counts years from 1900 and months from
// 0, so 2026 and March are stored as 126 and 2. The weekday, the day of the year and the daylight
// flag stay zero.
std::tm fields(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

TEST(DateTimeText, OneFormForEveryWindow) {
    // Day and month differ, so swapping them would show, and the single digits need a leading
    // zero.
    const std::tm t = fields(2026, 3, 7, 4, 5, 9);
    EXPECT_EQ(base::dateTimeText(t), "04:05:09 07-03-2026");
    EXPECT_EQ(base::dateTimeText(t, base::kDateFormat), "07-03-2026");
    EXPECT_EQ(base::dateTimeText(t, base::kTimeFormat), "04:05:09");
}

TEST(DateTimeText, LocalTimeOfAMoment) {
    const char* tz = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv points to; afterwards the pointer only
    // tells whether the variable was set.
    const std::string saved = tz ? tz : "";
    setenv("TZ", "UTC0", 1);
    // Makes the C library take up the new zone, as the expected texts are in UTC.
    tzset();
    EXPECT_EQ(base::localDateTimeText(std::time_t{1700000000}), "22:13:20 14-11-2023");
    EXPECT_EQ(base::localDateTimeText(std::time_t{1700000000}, base::kDateFormat), "14-11-2023");
    if (tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The old zone must be taken up again, or later tests in this process would run in UTC.
    tzset();
}

TEST(CountText, TheUnitAgreesWithTheCount) {
    // 1 and -1 keep the singular, while 0 takes the plural.
    const struct {
        long long n;
        const char* unit;
        const char* text;
    } cases[] = {{1, "second", "1 second"}, {0, "second", "0 seconds"}, {2, "second", "2 seconds"},
                 {-1, "second", "-1 second"}, {1, "sec", "1 sec"},     {60, "sec", "60 secs"}};
    for (const auto& c : cases) EXPECT_EQ(base::countText(c.n, c.unit), c.text) << c.n << " " << c.unit;
}

TEST(FormatCount, TheWordAfterTheCountAgreesWithIt) {
    const struct {
        const char* fmt;
        long long n;
        const char* text;
    } cases[] = {
        {"Waiting after a warm reset (%d seconds remaining)...", 1, "Waiting after a warm reset (1 second remaining)..."},
        {"Waiting after a warm reset (%d seconds remaining)...", 2, "Waiting after a warm reset (2 seconds remaining)..."},
        {"Waiting after a warm reset (%d seconds remaining)...", 0, "Waiting after a warm reset (0 seconds remaining)..."},
        {"Refresh after %u seconds", 1, "Refresh after 1 second"},
        {"Interval %ld secs", 1, "Interval 1 sec"},
        {"Total testing time: %d minutes", 1, "Total testing time: 1 minute"},
        {"Unit %d is ready", 1, "Unit 1 is ready"},  // only units of time change
        {"No count", 1, "No count"},
    };
    // The count is a long long for %d, %u and %ld alike. A count of 1 turns "secs" into "sec", and
    // a text without a conversion comes back unchanged.
    for (const auto& c : cases) EXPECT_EQ(base::formatCount(c.fmt, c.n), c.text) << c.fmt << " " << c.n;
}

TEST(WithUnit, ABlankBetweenValueAndUnit) {
    EXPECT_EQ(base::withUnit("-52", "dBm"), "-52 dBm");
    EXPECT_EQ(base::withUnit("10", "ms"), "10 ms");
    // An empty unit adds no trailing blank.
    EXPECT_EQ(base::withUnit("7", ""), "7");
}

}  // namespace user_text
