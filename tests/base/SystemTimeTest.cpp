#include "base/SystemTime.h"

#include <gtest/gtest.h>

namespace {

SystemTime Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return SystemTime{.year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second,
                      .milliseconds = ms};
}

TEST(SystemTime, KnownMomentsConvertBothWays)
{
    struct Case {
        SystemTime time;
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
        uint64_t fileTime = 1;
        ASSERT_TRUE(SystemTimeToFileTime(c.time, fileTime)) << c.time.year;
        EXPECT_EQ(fileTime, c.fileTime) << c.time.year;
        SystemTime back;
        ASSERT_TRUE(FileTimeToSystemTime(fileTime, back));
        SystemTime expected = c.time;
        expected.dayOfWeek = c.dayOfWeek;
        EXPECT_EQ(back, expected) << c.time.year;
    }
}

TEST(SystemTime, FieldsThatFormNoMomentAreRefused)
{
    const SystemTime bad[] = {
        Fields(2026, 13, 1),     Fields(2026, 0, 1),         Fields(2026, 1, 0),           Fields(2026, 4, 31),
        Fields(1900, 2, 29),     Fields(2100, 2, 29),        Fields(1600, 12, 31),         Fields(30828, 1, 1),
        Fields(2026, 1, 1, 24),  Fields(2026, 1, 1, 0, 60),  Fields(2026, 1, 1, 0, 0, 60), Fields(2026, 1, 1, 0, 0, 0, 1000),
        Fields(2026, 1, 1, -1),
    };
    for (const SystemTime& t : bad) {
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
