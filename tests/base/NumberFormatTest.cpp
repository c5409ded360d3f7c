/*
 * Pins the texts made from byte counts, durations and transfer rates, above all at the points
 * where a unit changes or a rounding carries over. The tests compare whole strings, so blanks,
 * separators and the number of decimals are part of the contract. Only the size test replaces the
 * unit texts, for as long as its ScopedStrings object lives.
 */
#include "base/NumberFormat.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kSecond = 10000000;  // 100-nanosecond units

TEST(NumberFormat, SizeWithUnit)
{
    // The units bring their own leading blank: "0" and " B" make "0 B".
    testsupport::ScopedStrings units({{12571, " B"}, {12572, " KB"}, {12573, " MB"}, {12574, " GB"}});
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1024, "1024 B"},
        {1025, "1.0 KB"},
        {1536, "1.5 KB"},
        {1996, "1.9 KB"},  // hundredths 94: rounded on the hundredths, not the thousandths
        {2047, "2.0 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1024.0 KB"},
        {1048577, "1.0 MB"},
        {1073741824, "1024.0 MB"},
        {1073741825, "1.0 GB"},
        {uint64_t(3) << 30 | (uint64_t(1) << 29), "3.5 GB"},  // decimals of gigabytes need 64 bits
        {uint64_t(5000) << 30, "5000.0 GB"},
    };
    // A unit is left only above 1024 of it: 1024 bytes stay bytes and 1048576 stays "1024.0 KB",
    // one byte more moves on.
    for (const Case& c : cases)
        EXPECT_EQ(FormatSizeWithUnit(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(FormatSizeWithUnit(uint32_t(1536)), "1.5 KB");
}

TEST(NumberFormat, KilobytesAndGroups)
{
    EXPECT_EQ(FormatKilobytes(0), "0 KB");
    EXPECT_EQ(FormatKilobytes(1), "1 KB");
    EXPECT_EQ(FormatKilobytes(1025), "2 KB");
    EXPECT_EQ(FormatKilobytes(1048576), "1,024 KB");
    // The count rounds up to whole kilobytes, here to 2^54; adding 1023 before dividing would
    // overflow.
    EXPECT_EQ(FormatKilobytes(UINT64_MAX), "18,014,398,509,481,984 KB");  // no wrap to 0
    EXPECT_EQ(FormatGroupedNumber(0), "0");
    EXPECT_EQ(FormatGroupedNumber(999), "999");
    EXPECT_EQ(FormatGroupedNumber(1000), "1,000");
    EXPECT_EQ(FormatGroupedNumber(1234567), "1,234,567");
    EXPECT_EQ(FormatGroupedNumber(123456), "123,456");

    EXPECT_EQ(FormatKilobytesPadded(2048, 6), "      2.0");  // width 6 - length 3, doubled
    // The text is already longer than the width, so no blanks are added.
    EXPECT_EQ(FormatKilobytesPadded(1048576, 3), "1024.0");
    EXPECT_EQ(FormatKilobytesPadded(100, 0), "0.1");  // the kilobyte step whatever the size
}

TEST(NumberFormat, Durations)
{
    struct Case {
        uint64_t duration;
        const char* minutes;
        const char* full;
    } cases[] = {
        {0, "00:00", "00:00:00"},
        {61 * kSecond + kSecond / 5, "01:02", "00:01:02"},
        {59 * kSecond + kSecond / 2, "01:00", "00:01:00"},  // never ":60"
        {3599 * kSecond + 1 * 10000, "60:00", "01:00:00"},
        {100 * 60 * kSecond, "100:00", "01:40:00"},
        {86400 * kSecond, "1440:00", "24:00:00"},
        {(86400 * 2 + 1) * kSecond, "2880:01", "2 days 00:00:01"},
        {(86400 * 3 - 1) * kSecond + kSecond / 2, "4320:00", "2 days 24:00:00"},
    };
    // Any started second counts as a whole one: 61.2 s gives 01:02. The days are split off before
    // that rounding, so half a second short of three days reads "2 days 24:00:00", not "3 days".
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMinutesSeconds(c.duration), c.minutes) << c.duration;
        EXPECT_EQ(FormatDuration(c.duration), c.full) << c.duration;
    }
}

TEST(NumberFormat, Rate)
{
    EXPECT_EQ(FormatRate(1536), "1.5 KB/sec");
    EXPECT_EQ(FormatRate(0), "0.0 KB/sec");
    // The argument is signed, and the sign is kept.
    EXPECT_EQ(FormatRate(-2048), "-2.0 KB/sec");
}

} // namespace
