/*
 * Checks the conversions between calendar fields and file times, which count 100-nanosecond steps
 * from the start of 1601. Known moments go through both directions, impossible fields and
 * out-of-range values must be refused, and the comparison helpers are held to the same scale. The
 * tests share no state, so each can run alone.
 */
#include "base/SystemTime.h"

#include <gtest/gtest.h>

namespace {

// Leaves dayOfWeek out, so a weekday is set only where a test is about it.
SystemTime Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return SystemTime{.year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second,
                      .milliseconds = ms};
}

TEST(SystemTime, KnownMomentsConvertBothWays)
{
    struct Case {
        SystemTime time;
        // One millisecond is 10000 steps, so a time ending in .999 has a value ending in 9990000.
        uint64_t fileTime;
        int dayOfWeek;
    } cases[] = {
        {Fields(1601, 1, 1), 0, 1},
        {Fields(1970, 1, 1), 116444736000000000ull, 4},
        {Fields(2000, 2, 29, 23, 59, 59, 999), 125963423999990000ull, 2},
        {Fields(2026, 3, 4, 9, 5, 1, 7), 134170887010070000ull, 3},
        {Fields(9999, 12, 31, 23, 59, 59, 999), 2650467743999990000ull, 5},
    };
    for (const Case& c : cases) {
        // Starts at 1 because the 1601 case must yield 0, and an untouched zero would hide a
        // missing write.
        uint64_t fileTime = 1;
        ASSERT_TRUE(SystemTimeToFileTime(c.time, fileTime)) << c.time.year;
        EXPECT_EQ(fileTime, c.fileTime) << c.time.year;
        SystemTime back;
        ASSERT_TRUE(FileTimeToSystemTime(fileTime, back));
        SystemTime expected = c.time;
        // The way back works out the weekday, counted from Sunday as 0: 1 January 1970, a
        // Thursday, gives 4.
        expected.dayOfWeek = c.dayOfWeek;
        EXPECT_EQ(back, expected) << c.time.year;
    }
}

TEST(SystemTime, FieldsThatFormNoMomentAreRefused)
{
    // Each entry goes wrong in one place: a field outside its range, a day its month lacks, or a
    // year before 1601 or after 30827.
    const SystemTime bad[] = {
        Fields(2026, 13, 1),     Fields(2026, 0, 1),         Fields(2026, 1, 0),           Fields(2026, 4, 31),
        Fields(1900, 2, 29),     Fields(2100, 2, 29),        Fields(1600, 12, 31),         Fields(30828, 1, 1),
        Fields(2026, 1, 1, 24),  Fields(2026, 1, 1, 0, 60),  Fields(2026, 1, 1, 0, 0, 60), Fields(2026, 1, 1, 0, 0, 0, 1000),
        Fields(2026, 1, 1, -1),
    };
    for (const SystemTime& t : bad) {
        // A refusal must leave the output alone, so the 42 has to survive.
        uint64_t fileTime = 42;
        EXPECT_FALSE(SystemTimeToFileTime(t, fileTime)) << t.year << "-" << t.month << "-" << t.day << " " << t.hour;
        EXPECT_EQ(fileTime, 42u);
    }
    uint64_t last = 0;
    EXPECT_TRUE(SystemTimeToFileTime(Fields(30827, 12, 31, 23, 59, 59, 999), last));
    SystemTime t;
    EXPECT_TRUE(FileTimeToSystemTime(last, t));
    EXPECT_EQ(t.year, 30827);
    EXPECT_FALSE(FileTimeToSystemTime(uint64_t(1) << 63, t));
}

} // namespace

TEST(SystemTime, ComparisonsAndSecondsSince1970)
{
    EXPECT_EQ(TimeToFileTime(0), 116444736000000000ull);
    // Leap days: 2000 and 2024 have one, 1900 and 2100 have none.
    const std::pair<SystemTime, int64_t> moments[] = {
        {Fields(2000, 2, 29), 951782400},
        {Fields(2024, 2, 29, 12, 30, 15), 1709209815},
        {Fields(2100, 3, 1), 4107542400},
        {Fields(1969, 12, 31, 23, 59, 59), -1},
    };
    // Second 951782400 becomes 951782400 * 10000000 + 116444736000000000 = 125962560000000000.
    // Second -1 lies just below the 1970 value, so seconds must stay signed.
    for (const auto& [time, seconds] : moments)
        EXPECT_EQ(SystemTimeValue(time), TimeToFileTime(seconds)) << seconds;
    EXPECT_EQ(SystemTimeValue(Fields(1900, 2, 29)), 0u);  // no such day
    EXPECT_EQ(SystemTimeValue(Fields(2100, 2, 29)), 0u);

    SystemTime monday = Fields(2026, 12, 14, 8, 0, 0, 500);
    SystemTime sameOnAnotherDay = monday;
    // The weekday plays no part in comparing: copies that differ only there are equal.
    monday.dayOfWeek = 1;
    sameOnAnotherDay.dayOfWeek = 5;
    const SystemTime later = Fields(2026, 12, 14, 8, 0, 0, 501);
    struct Case {
        SystemTime a, b;
        int compared;
    } cases[] = {
        {monday, sameOnAnotherDay, 0},
        {monday, later, -1},
        {later, monday, 1},
        {Fields(2024, 2, 29), Fields(2024, 3, 1), -1},
        {Fields(2023, 12, 31, 23, 59, 59, 999), Fields(2024, 1, 1), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareSystemTime(c.a, c.b), c.compared) << c.a.day << " " << c.b.day;
        EXPECT_EQ(IsNotEarlier(c.a, c.b), c.compared >= 0);
    }
}
