/*
 * Checks the conversion between calendar dates and Julian day numbers, its limits at both ends,
 * and the errors for refused dates. Two rules differ and are tested apart: converting a day number
 * yields a 29 February in years divisible by 4000, while the validation of a date refuses that
 * day. There is no year 0, and October 1582 goes from the 4th straight to the 15th.
 */
#include "base/CalendarDate.h"
#include "base/XError.h"

#include <gtest/gtest.h>

namespace {

struct Ymd {
    int32_t year, month, day;
};

Ymd FromDay(int32_t j)
{
    Ymd d{};
    FromJulianDay(j, d.year, d.month, d.day);
    return d;
}

} // namespace

TEST(CalendarDate, JulianDayTable)
{
    struct Case {
        int32_t year, month, day, julian;
    } cases[] = {
        {1582, 10, 4, 2299160},  {1582, 10, 15, 2299161}, {1970, 1, 1, 2440588},  {1968, 10, 31, 2440161},
        {2000, 2, 29, 2451604},  {2000, 3, 1, 2451605},   {1900, 3, 1, 2415080},  {-4700, 1, 1, 4749},
        {25000, 12, 31, 10852487}, {-1, 12, 31, 1721423}, {1, 1, 1, 1721424},
        // The ten skipped days still pass as Julian-calendar dates and coincide with
        // the Gregorian days after them.
        {1582, 10, 5, 2299161},  {1582, 10, 14, 2299170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(ToJulianDay(c.year, c.month, c.day), c.julian);
        CalendarDate date(c.year, c.month, c.day);
        EXPECT_EQ(date.GetJulianDay(), c.julian);
        // The skipped days can't survive the way back: 5 October 1582 gives 2299161, which
        // converts to 15 October.
        if (c.year != 1582 || c.day < 5 || c.day > 14) {
            Ymd back = FromDay(c.julian);
            EXPECT_EQ(back.year, c.year);
            EXPECT_EQ(back.month, c.month);
            EXPECT_EQ(back.day, c.day);
        }
    }
    EXPECT_EQ(CalendarDate(1970, 1, 1).DayOfWeek(), 4); // Thursday
    // Day 0 is Sunday.
    EXPECT_EQ(CalendarDate(2010, 3, 28).DayOfWeek(), 0);
    // A default date is 31 October 1968, as in the table above.
    EXPECT_EQ(CalendarDate().GetJulianDay(), 2440161);
}

// From the calendar switch on, every day number follows the one before it by one
// calendar day, except at the multiples of 4000, where the day-number conversion
// has a 29 February that the leap rule refuses. (Before the switch the conversion
// counts Julian leap days, which the leap rule does not know.)
TEST(CalendarDate, EveryDayFollowsTheDayBefore)
{
    // Starts on 4 October 1582, the last day before the switch, so that the first step is the jump
    // itself.
    Ymd prev = FromDay(2299160);
    ASSERT_EQ(prev.year, 1582);
    int oddities = 0;
    for (int32_t j = 2299161; j <= CalendarDate::MaxJulianDay; ++j) {
        Ymd d = FromDay(j);
        bool next;
        // DaysInMonth follows the leap rule, so after 28 February 4000 this expects 1 March and
        // the 29th counts as an oddity. The step from the 29th to 1 March is regular again, which
        // makes one oddity for each such year.
        if (prev.day < DaysInMonth(prev.month, prev.year))
            next = d.year == prev.year && d.month == prev.month && d.day == prev.day + 1;
        else if (prev.month < 12)
            next = d.year == prev.year && d.month == prev.month + 1 && d.day == 1;
        else
            next = d.year == (prev.year == -1 ? 1 : prev.year + 1) && d.month == 1 && d.day == 1;
        if (!next) {
            bool gregorianSwitch = prev.year == 1582 && prev.month == 10 && prev.day == 4 && d.day == 15;
            bool day4000 = d.year % 4000 == 0 && d.month == 2 && d.day == 29;
            if (!gregorianSwitch && !day4000) {
                ADD_FAILURE() << "day " << j << " is " << d.year << "-" << d.month << "-" << d.day << " after "
                              << prev.year << "-" << prev.month << "-" << prev.day;
                // Stops at the first unexplained step instead of reporting it for millions of
                // days.
                return;
            }
            ++oddities;
        }
        // A 29 February in a multiple of 4000 is not valid and so has no way back to its day
        // number.
        if (IsValidDate(d.year, d.month, d.day)) {
            ASSERT_EQ(ToJulianDay(d.year, d.month, d.day), j) << d.year << "-" << d.month << "-" << d.day;
        }
        prev = d;
    }
    // The switch, and 29 February of 4000 … 24000.
    EXPECT_EQ(oddities, 1 + 6);
}

TEST(CalendarDate, ImpossibleDatesAreRefusedAsAWhole)
{
    // The leap rule also holds before 1582, so 29 February 1500 is refused although the Julian
    // calendar had it. The years -4701 and 25001 lie just outside the range.
    const Ymd bad[] = {{2000, 2, 30}, {1900, 2, 29}, {4000, 2, 29}, {1500, 2, 29}, {0, 6, 1},
                       {2010, 13, 1}, {2010, 0, 1},  {2010, 4, 31}, {2010, 1, 0},  {-4701, 12, 31},
                       {25001, 1, 1}, {-1, 2, 29}};
    for (const Ymd& b : bad) {
        SCOPED_TRACE(testing::Message() << b.year << "-" << b.month << "-" << b.day);
        EXPECT_FALSE(IsValidDate(b.year, b.month, b.day));
        EXPECT_EQ(ToJulianDay(b.year, b.month, b.day), -1);
        CalendarDate date(2010, 5, 6);
        // With false a refusal shows only in the return value, and the date must keep its old day,
        // month and year together.
        EXPECT_FALSE(date.Set(b.year, b.month, b.day, false));
        EXPECT_EQ(date.GetJulianDay(), ToJulianDay(2010, 5, 6));
        EXPECT_EQ(date.GetDay(), 6);
        try {
            date.Set(b.year, b.month, b.day, true);
            ADD_FAILURE() << "no error";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 10005);
            EXPECT_EQ(FormatErrorCode(e.GetCode()), "[001.080.00442]");
        }
        EXPECT_THROW(CalendarDate(b.year, b.month, b.day), XError);
    }
    // Negative years are divided as written, without a shift for the missing year 0: -4 is a leap
    // year and -1 is not.
    EXPECT_TRUE(IsLeapYear(-4));
    EXPECT_FALSE(IsLeapYear(-1));
    // 8000 is divisible by 400 but also by 4000, which takes the leap day away again; 2400 keeps
    // it.
    EXPECT_FALSE(IsLeapYear(8000));
    EXPECT_TRUE(IsLeapYear(2400));
}

TEST(CalendarDate, DayNumberLimits)
{
    CalendarDate date;
    EXPECT_TRUE(date.SetJulianDay(4749, false));
    EXPECT_EQ(date.GetYear(), -4700);
    EXPECT_EQ(date.GetMonth(), 1);
    EXPECT_EQ(date.GetDay(), 1);
    EXPECT_TRUE(date.SetJulianDay(10852487, false));
    EXPECT_EQ(date.GetYear(), 25000);
    EXPECT_EQ(date.GetMonth(), 12);
    EXPECT_EQ(date.GetDay(), 31);
    // One day beyond each limit, and -1, which ToJulianDay returns for an impossible date, so that
    // its result can't pass as a day.
    for (int32_t j : {4748, 10852488, -1}) {
        EXPECT_FALSE(date.SetJulianDay(j, false)) << j;
        EXPECT_EQ(date.GetJulianDay(), 10852487);
        try {
            CalendarDate bad(j);
            ADD_FAILURE() << j;
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 10005);
            // The message is the one Set uses, but the code ends in 00462 instead of 00442, which
            // tells the two refusals apart.
            EXPECT_EQ(FormatErrorCode(e.GetCode()), "[001.080.00462]");
        }
    }

    // The day after 28 February 4000 converts to a 29 February that Set refuses.
    CalendarDate after(ToJulianDay(4000, 2, 28) + 1);
    EXPECT_EQ(after.GetMonth(), 2);
    EXPECT_EQ(after.GetDay(), 29);
    // The fields of a date made from a day number are therefore not always accepted by Set.
    EXPECT_FALSE(after.Set(after.GetYear(), after.GetMonth(), after.GetDay(), false));

    EXPECT_EQ(CompareDates(CalendarDate(-1, 12, 31), CalendarDate(1, 1, 1)), -1);
    // 31 December of year -1 and 1 January of year 1 are neighbours.
    EXPECT_EQ(CalendarDate(1, 1, 1).GetJulianDay() - CalendarDate(-1, 12, 31).GetJulianDay(), 1);
    EXPECT_EQ(CompareDates(CalendarDate(2000, 1, 1), CalendarDate(2000, 1, 1)), 0);
}
