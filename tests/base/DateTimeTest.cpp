/*
 * Checks the calendar value types: how precision truncates a date, which values are valid, and how
 * comparison, addition and subtraction behave at the edges. Precision runs through all of it,
 * because a value is stored at the start of its period and two values are compared or subtracted
 * at the coarser of their precisions. Years 1 and 4000 act as the special values earliest and
 * latest. Spans are 32-bit seconds that stick at the limits instead of wrapping.
 */
#include "base/DateTime.h"
#include "base/XError.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

DateFields F(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return DateFields{y, mo, d, h, mi, s}; }

std::string Text(const DateFields& f)
{
    char buf[40];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    return buf;
}

} // namespace

// Weeks start on Sunday, even across a year end: Friday 1 January 2010 is stored as 27 December
// 2009. Shorter periods are cut within the hour, so 14:37 at quarter-hour precision covers
// 14:30:00 to 14:44:59.
TEST(DateTime, PrecisionTruncationAndEndOfPeriod)
{
    struct Case {
        DateFields in;
        uint8_t precision;
        const char* stored;
        const char* end;
    } cases[] = {
        {F(2010, 1, 31, 12, 34, 56), DTP_Month, "2010-01-01 00:00:00", "2010-01-31 23:59:59"},
        {F(2012, 2, 10, 1, 2, 3), DTP_Month, "2012-02-01 00:00:00", "2012-02-29 23:59:59"},
        {F(2010, 6, 15, 8, 0, 0), DTP_Year, "2010-01-01 00:00:00", "2010-12-31 23:59:59"},
        {F(2010, 5, 5, 9, 10, 11), DTP_Week, "2010-05-02 00:00:00", "2010-05-08 23:59:59"}, // a Wednesday
        {F(2010, 1, 1, 9, 10, 11), DTP_Week, "2009-12-27 00:00:00", "2010-01-02 23:59:59"}, // over the year end
        {F(2010, 5, 2, 0, 0, 0), DTP_Week, "2010-05-02 00:00:00", "2010-05-08 23:59:59"},  // a Sunday stays
        {F(2010, 5, 5, 9, 10, 11), DTP_Day, "2010-05-05 00:00:00", "2010-05-05 23:59:59"},
        {F(2010, 5, 5, 14, 47, 30), DTP_Hour, "2010-05-05 14:00:00", "2010-05-05 14:59:59"},
        {F(2010, 5, 5, 14, 47, 30), DTP_HalfHour, "2010-05-05 14:30:00", "2010-05-05 14:59:59"},
        {F(2010, 5, 5, 14, 17, 30), DTP_HalfHour, "2010-05-05 14:00:00", "2010-05-05 14:29:59"},
        {F(2010, 5, 5, 14, 47, 30), DTP_QuarterHour, "2010-05-05 14:45:00", "2010-05-05 14:59:59"},
        {F(2010, 5, 5, 14, 37, 30), DTP_QuarterHour, "2010-05-05 14:30:00", "2010-05-05 14:44:59"},
        {F(2010, 5, 5, 14, 47, 30), DTP_Minute, "2010-05-05 14:47:00", "2010-05-05 14:47:59"},
        {F(2010, 5, 5, 14, 47, 30), DTP_Second, "2010-05-05 14:47:30", "2010-05-05 14:47:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Text(c.in) << " at precision " << int(c.precision));
        DateTime value(c.in, c.precision);
        EXPECT_EQ(Text(value.Fields()), c.stored);
        EXPECT_EQ(value.GetPrecision(), c.precision);
        // EndOfPeriod changes its argument in place, so it works on a copy of the stored fields.
        DateFields end = value.Fields();
        DateTime::EndOfPeriod(end, c.precision);
        EXPECT_EQ(Text(end), c.end);
        // Applied to the untruncated input, StartOfPeriod must arrive at the same fields as the
        // constructor.
        DateFields start = c.in;
        DateTime::StartOfPeriod(start, c.precision);
        EXPECT_EQ(Text(start), c.stored);
    }

    // A stored value keeps its precision when set again, and SetPrecision truncates.
    DateTime value(DTP_Day);
    value.Set(2010, 5, 5, 13, 14, 15, true);
    EXPECT_EQ(Text(value.Fields()), "2010-05-05 00:00:00");
    DateTime fine(2010, 5, 5, 13, 14, 15);
    // Wednesday 5 May goes back to Sunday 2 May, and the time is lost with it.
    fine.SetPrecision(DTP_Week);
    EXPECT_EQ(Text(fine.Fields()), "2010-05-02 00:00:00");
}

// Valid years run from 1 to 4000, and 24:00 is not accepted as the end of a day. In year 4000 the
// 29th of February is refused, although other dates of that year can be set.
TEST(DateTime, InvalidFieldsLeaveTheValueUnchanged)
{
    const DateFields bad[] = {F(2010, 2, 30), F(0, 1, 1),          F(4001, 1, 1),         F(2010, 13, 1),
                              F(2010, 1, 1, 24), F(2010, 1, 1, 0, 60), F(2010, 1, 1, 0, 0, 60), F(4000, 2, 29),
                              F(2010, 1, 1, -1)};
    for (const DateFields& f : bad) {
        SCOPED_TRACE(Text(f));
        DateTime value(2010, 5, 5, 1, 2, 3);
        // The value is replaced only if all fields are valid, so a caller that ignores the result
        // still holds the old date.
        EXPECT_FALSE(value.Set(f, false));
        EXPECT_EQ(Text(value.Fields()), "2010-05-05 01:02:03");
        try {
            value.Set(f, true);
            ADD_FAILURE() << "no error";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 10007);
        }
    }
    // Truncation comes first: a day that the month precision drops is not checked.
    EXPECT_TRUE(DateTime(DTP_Month).Set(F(2010, 2, 30), false));
}

TEST(DateTime, SpecialValues)
{
    // A value constructed from a precision alone is earliest, not the current time.
    DateTime earliest(DTP_Day);
    EXPECT_EQ(earliest.GetKind(), DateTime::Earliest);
    EXPECT_EQ(Text(earliest.Fields()), "0001-01-01 00:00:00");

    // The year alone makes a value latest; month and day are kept, but carry no meaning for the
    // kind.
    DateTime latest(4000, 6, 1, 0, 0, 0);
    EXPECT_EQ(latest.GetKind(), DateTime::Latest);
    DateTime copy = latest;
    // Adding to a special value changes nothing, not even when the result would pass the last
    // valid year.
    copy.Add(TimeSpan(86400 * 400));
    EXPECT_EQ(Text(copy.Fields()), Text(latest.Fields()));

    // The special years keep their day at week precision.
    DateTime week(DTP_Week);
    week.SetSpecial(DateTime::Latest);
    EXPECT_EQ(Text(week.Fields()), "4000-01-01 00:00:00");
    week.SetSpecial(DateTime::Earliest);
    EXPECT_EQ(Text(week.Fields()), "0001-01-01 00:00:00");

    DateTime value(2010, 5, 5, 1, 2, 3);
    // Asking for an ordinary value leaves one that already is ordinary alone. A special one is
    // replaced by 1 January 2000, as checked below.
    value.SetSpecial(DateTime::Ordinary);
    EXPECT_EQ(Text(value.Fields()), "2010-05-05 01:02:03");
    value.SetSpecial(DateTime::Latest);
    value.SetSpecial(DateTime::Ordinary);
    EXPECT_EQ(Text(value.Fields()), "2000-01-01 00:00:00");

    // Each distance is about two thousand years, far beyond the 68 years or so that fit into
    // 32-bit seconds.
    EXPECT_EQ(DateTime::Difference(latest, value).GetTotalSeconds(), INT_MAX);
    EXPECT_EQ(DateTime::Difference(value, earliest).GetTotalSeconds(), INT_MAX);
    EXPECT_LT(earliest, value);
    EXPECT_LT(value, latest);
}

// Both values are first cut to the coarser precision. If they are then equal but their precisions
// differ, the coarser one sorts first, so a whole day comes before the hours in it.
TEST(DateTime, ComparisonAcrossPrecisionsMidnightAndYearEnds)
{
    DateTime day(2010, 5, 5, 0, 0, 0, DTP_Day);
    DateTime hour(2010, 5, 5, 13, 0, 0, DTP_Hour);
    EXPECT_EQ(DateTime::Compare(day, hour), -1); // equal at day precision: the coarser first
    EXPECT_EQ(DateTime::Compare(hour, day), 1);
    EXPECT_EQ(DateTime::Compare(day, DateTime(2010, 5, 5, 23, 0, 0, DTP_Day)), 0);

    // 14:47 at half-hour precision is 14:30. Against 14:31, which is cut to 14:30 as well, the tie
    // puts the half hour first; against 14:29, cut to 14:00, it is the later one.
    struct Case {
        DateTime a, b;
        int order;
    } cases[] = {
        {DateTime(2010, 5, 5, 23, 59, 59), DateTime(2010, 5, 6, 0, 0, 0), -1},
        {DateTime(2009, 12, 31, 23, 59, 59), DateTime(2010, 1, 1, 0, 0, 0), -1},
        {DateTime(2010, 12, 31, 0, 0, 0), DateTime(2011, 1, 1, 0, 0, 0, DTP_Year), -1},
        {DateTime(2010, 5, 5, 14, 47, 0, DTP_HalfHour), DateTime(2010, 5, 5, 14, 31, 0, DTP_Minute), -1},
        {DateTime(2010, 5, 5, 14, 47, 0, DTP_HalfHour), DateTime(2010, 5, 5, 14, 29, 0, DTP_Minute), 1},
        {DateTime(2010, 5, 8, 0, 0, 0, DTP_Week), DateTime(2010, 5, 2, 23, 0, 0), -1},
        {DateTime(2010, 5, 5, 1, 2, 3), DateTime(2010, 5, 5, 1, 2, 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.a.Fields()) + " vs " + Text(c.b.Fields()));
        EXPECT_EQ(DateTime::Compare(c.a, c.b), c.order);
        // Swapping the operands must flip the sign, or sorting with Compare would be inconsistent.
        EXPECT_EQ(DateTime::Compare(c.b, c.a), -c.order);
    }
}

// Negative spans have to borrow from the date: one second before midnight on 1 January is 23:59:59
// of the previous year, and -86401 from 00:00:01 lands exactly on the midnight before.
TEST(DateTime, ArithmeticAcrossMidnightAndYearEnds)
{
    struct Case {
        DateFields start;
        int32_t span;
        const char* result;
    } cases[] = {
        {F(2010, 1, 1), -1, "2009-12-31 23:59:59"},
        {F(2009, 12, 31, 23, 59, 59), 1, "2010-01-01 00:00:00"},
        {F(2010, 3, 1, 0, 30), -3600, "2010-02-28 23:30:00"},
        {F(2012, 2, 28, 12), 86400, "2012-02-29 12:00:00"},
        {F(2012, 1, 1), 366 * 86400, "2013-01-01 00:00:00"},
        {F(2010, 1, 1), -86400, "2009-12-31 00:00:00"},
        {F(2010, 1, 1, 0, 0, 1), -86401, "2009-12-31 00:00:00"},
        {F(2010, 1, 1), -2 * 86400 - 1, "2009-12-29 23:59:59"},
        {F(1970, 1, 1), INT_MAX, "2038-01-19 03:14:07"},
        {F(2038, 1, 19, 3, 14, 7), INT_MIN + 1, "1970-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Text(c.start) << " + " << c.span);
        DateTime value(c.start, DTP_Second);
        DateTime sum = value.Plus(TimeSpan(c.span));
        EXPECT_EQ(Text(sum.Fields()), c.result);
        EXPECT_EQ(DateTime::Difference(sum, value).GetTotalSeconds(), c.span);
        // The table stops at INT_MIN + 1 because this negation would overflow for INT_MIN.
        EXPECT_EQ(DateTime::Difference(value, sum).GetTotalSeconds(), -c.span);
        EXPECT_EQ(Text(sum.Minus(TimeSpan(c.span)).Fields()), Text(c.start));
    }

    // The result is stored at the value's precision.
    DateTime day(2010, 5, 5, 0, 0, 0, DTP_Day);
    // 30 hours lead to 06:00 on 6 May, which day precision then cuts to midnight.
    EXPECT_EQ(Text(day.Plus(TimeSpan(0, 30, 0, 0)).Fields()), "2010-05-06 00:00:00");
    // Differences are taken at the coarser precision and saturate at 32 bits.
    EXPECT_EQ(DateTime::Difference(DateTime(2010, 5, 6, 10, 0, 0), day).GetTotalSeconds(), 86400);
    // Both times fall into the half hour from 14:30, so nothing is left of the twelve minutes
    // between them.
    EXPECT_EQ(DateTime::Difference(DateTime(2010, 5, 5, 14, 47, 0, DTP_HalfHour), DateTime(2010, 5, 5, 14, 59, 59))
                  .GetTotalSeconds(),
              0);
    EXPECT_EQ(DateTime::Difference(DateTime(3999, 1, 1, 0, 0, 0), DateTime(2, 1, 1, 0, 0, 0)).GetTotalSeconds(),
              INT_MAX);
    EXPECT_EQ(DateTime::Difference(DateTime(2, 1, 1, 0, 0, 0), DateTime(3999, 1, 1, 0, 0, 0)).GetTotalSeconds(),
              INT_MIN);

    // Beyond the last valid year.
    DateTime late(3999, 12, 31, 0, 0, 0);
    // 400 days lead into February 4001. The failed addition must leave the value as it was.
    EXPECT_THROW(late.Add(TimeSpan(400 * 86400)), XError);
    EXPECT_EQ(Text(late.Fields()), "3999-12-31 00:00:00");
}

// Weekdays count from 0 for Sunday. The first week of a month is the one that holds its first
// Wednesday, and days before that week get 0. The number stays relative to the date's own month:
// 31 May 2010 is in week 5 although the Wednesday of that week is already in June.
TEST(DateTime, WeekdayAndWeekOfMonth)
{
    struct Case {
        DateFields date;
        int weekday, week;
    } cases[] = {
        {F(2010, 5, 1), 6, 0},  // May 2010 starts on a Saturday: its first days count in April
        {F(2010, 5, 2), 0, 1},  {F(2010, 5, 31), 1, 5},
        {F(2010, 9, 1), 3, 1},  // September 2010 starts on a Wednesday
        {F(2010, 9, 4), 6, 1},  {F(2010, 9, 5), 0, 2},
        {F(2010, 4, 1), 4, 0},  // a Thursday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.date));
        DateTime value(c.date, DTP_Day);
        EXPECT_EQ(value.Weekday(), c.weekday);
        EXPECT_EQ(value.WeekOfMonth(), c.week);
    }
}

TEST(TimeSpan, PartsAndLimits)
{
    TimeSpan span(1, 2, 3, 4);
    // 86400 + 2 * 3600 + 3 * 60 + 4 = 93784.
    EXPECT_EQ(span.GetTotalSeconds(), 93784);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    // This is minus one day, one hour, one minute and one second. All parts carry the sign, so
    // they still add up to the total.
    TimeSpan negative(-90061);
    EXPECT_EQ(negative.GetDays(), -1);
    EXPECT_EQ(negative.GetHours(), -1);
    EXPECT_EQ(negative.GetMinutes(), -1);
    EXPECT_EQ(negative.GetSeconds(), -1);
    EXPECT_EQ((span - span).GetTotalSeconds(), 0);
    EXPECT_EQ((TimeSpan(INT_MAX) + TimeSpan(1)).GetTotalSeconds(), INT_MAX);
    // 30000 days are 2,592,000,000 seconds, more than INT_MAX, so the limit must also hold while
    // the parts are combined.
    EXPECT_EQ(TimeSpan(30000, 0, 0, 0).GetTotalSeconds(), INT_MAX);
    EXPECT_EQ(TimeSpan::Compare(TimeSpan(-1), TimeSpan(0)), -1);
    EXPECT_TRUE(TimeSpan(5) > TimeSpan(4));
}

TEST(TimeOfDay, TruncationWrapAndComparison)
{
    EXPECT_EQ(TimeOfDay(14, 47, 30, TimeOfDay::HalfHour).SecondsOfDay(), 14 * 3600 + 30 * 60);
    EXPECT_EQ(TimeOfDay(14, 47, 30, TimeOfDay::QuarterHour).SecondsOfDay(), 14 * 3600 + 45 * 60);
    EXPECT_EQ(TimeOfDay(14, 47, 30, TimeOfDay::Hour).SecondsOfDay(), 14 * 3600);
    EXPECT_EQ(TimeOfDay(14, 47, 30, 5).SecondsOfDay(), 14 * 3600); // code 5 counts as hours

    TimeOfDay t(23, 0, 0);
    // A time of day has no date to carry into, so 23:00 plus two hours wraps to 01:00.
    t.Add(TimeSpan(2 * 3600));
    EXPECT_EQ(t.SecondsOfDay(), 3600);
    // 3600 - 7230 is -3630 seconds, which wraps to 82770, or 22:59:30.
    t.Add(TimeSpan(-2 * 3600 - 30));
    EXPECT_EQ(t.SecondsOfDay(), 23 * 3600 - 30);

    try {
        TimeOfDay bad(24, 0, 0);
        ADD_FAILURE();
    } catch (const XError& e) {
        // An invalid time of day has its own message number, different from the 10007 of an
        // invalid date.
        EXPECT_EQ(e.GetMsgId(), 10006);
    }
    TimeOfDay keep(1, 2, 3);
    EXPECT_FALSE(keep.Set(1, 60, 0, false));
    // 3600 + 2 * 60 + 3 = 3723, the time from before the refused call.
    EXPECT_EQ(keep.SecondsOfDay(), 3723);

    TimeOfDay hour(14, 0, 0, TimeOfDay::Hour), exact(14, 59, 59);
    EXPECT_EQ(TimeOfDay::Compare(hour, exact), -1); // equal at hours: the coarser first
    EXPECT_EQ(TimeOfDay::Compare(exact, hour), 1);
    // Cut to hours this is 13 against 14, so the order is decided before the precision tie rule
    // applies.
    EXPECT_EQ(TimeOfDay::Compare(TimeOfDay(13, 59, 59), hour), -1);
    EXPECT_TRUE(TimeOfDay(1, 2, 3) == TimeOfDay(1, 2, 3));

    EXPECT_EQ(DateTime(2010, 5, 5, 14, 47, 30, DTP_HalfHour).ToTimeOfDay().GetPrecision(), TimeOfDay::HalfHour);
    // Day precision has no counterpart in a time of day and becomes seconds, while the half hour
    // above is carried over.
    EXPECT_EQ(DateTime(2010, 5, 5, 14, 47, 30, DTP_Day).ToTimeOfDay().GetPrecision(), TimeOfDay::Second);
}
