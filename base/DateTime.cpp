/*
 * Stores dates and times truncated to a precision of their own and does the arithmetic, comparison
 * and period bounds on them. Precision codes are not in order of fineness, so code that asks which
 * of two is coarser first turns them into levels, where a higher level is finer. Each change to a
 * DateTime passes through Set, which truncates, validates and then packs; TimeOfDay validates in
 * Set and truncates in Store. Day arithmetic goes through Julian day numbers and returns to fields
 * before packing. The precision must be in place before Set or Store runs, because both read it
 * from the object.
 */
#include "base/DateTime.h"

#include "base/CalendarDate.h"
#include "base/XError.h"
#include "platform/TimeZone.h"

#include <climits>
#include <cstring>

namespace datetime {

constexpr int32_t kMsgInvalidDateTime = 10007;
constexpr int32_t kMsgInvalidTime = 10006;
constexpr XErrorCode kErrDateTime = MakeXErrorCode(1, 81, 210);
constexpr XErrorCode kErrTimeOfDay = MakeXErrorCode(1, 81, 90);

// Levels of the DateTime precision codes, by code.
constexpr int kDateLevel[9] = {0, 1, 2, 3, 4, 7, 8, 5, 6};

bool IsSpecialYear(int year) { return year == DateTime::MinYear || year == DateTime::MaxYear; }

// Replaces the date only; the time fields keep what they held, so callers set those separately.
void SetDate(DateFields& f, int32_t julianDay)
{
    int32_t y, m, d;
    FromJulianDay(julianDay, y, m, d);
    f.year = y;
    f.month = m;
    f.day = d;
}

} // namespace datetime

// ---- TimeSpan ----------------------------------------------------------------------

int32_t TimeSpan::Clamp(int64_t seconds)
{
    return seconds > INT32_MAX ? INT32_MAX : seconds < INT32_MIN ? INT32_MIN : int32_t(seconds);
}

// The sum is formed in 64 bits because 30000 days already make 2592000000 seconds, which Clamp
// then cuts to 2147483647.
TimeSpan::TimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds)
    : m_seconds(Clamp(int64_t(days) * 86400 + int64_t(hours) * 3600 + int64_t(minutes) * 60 + seconds))
{
}

// ---- TimeOfDay ---------------------------------------------------------------------

int TimeOfDay::LevelOf(uint8_t precision)
{
    switch (precision) {
    case Hour:
    case 5:
        return 0;
    case HalfHour:
        return 1;
    case QuarterHour:
        return 2;
    case Minute:
        return 3;
    default:
        return 4;
    }
}

// The precision is initialized ahead of the body because Store truncates by it.
TimeOfDay::TimeOfDay(int hour, int minute, int second, uint8_t precision) : m_precision(precision)
{
    Set(hour, minute, second, true);
}

bool TimeOfDay::Set(int hour, int minute, int second, bool raise)
{
    // The check precedes truncation, so a second of 75 is refused even at hour precision, where it
    // would have been dropped.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        if (raise)
            throw XError(datetime::kErrTimeOfDay, datetime::kMsgInvalidTime);
        return false;
    }
    Store(hour, minute, second);
    return true;
}

// Expects values already in range, as Set and Add provide. Minute 50 becomes 30 at half-hour and
// 45 at quarter-hour precision; level 4 has no case and keeps everything.
void TimeOfDay::Store(int hour, int minute, int second)
{
    switch (Level()) {
    case 0:
        minute = 0;
        second = 0;
        break;
    case 1:
        minute -= minute % 30;
        second = 0;
        break;
    case 2:
        minute -= minute % 15;
        second = 0;
        break;
    case 3:
        second = 0;
        break;
    }
    m_hour = uint8_t(hour);
    m_minute = uint8_t(minute);
    m_second = uint8_t(second);
}

void TimeOfDay::Add(TimeSpan span)
{
    int64_t s = (int64_t(SecondsOfDay()) + span.GetTotalSeconds()) % 86400;
    // The remainder takes the sign of the dividend: 00:00:10 less 20 seconds gives -10, which
    // becomes 86390, or 23:59:50.
    if (s < 0)
        s += 86400;
    // Truncation applies to each sum, so adding ten minutes to 10:00 at quarter-hour precision
    // leaves 10:00.
    Store(int(s / 3600), int(s / 60 % 60), int(s % 60));
}

int TimeOfDay::Compare(const TimeOfDay& a, const TimeOfDay& b)
{
    int la = a.Level(), lb = b.Level();
    TimeOfDay ta = a, tb = b;
    // Works on copies, giving the finer one the coarser precision before storing it again. 10:45
    // at minute precision against 10:30 at half-hour precision ties at 10:30, and the level then
    // places the half-hour value first.
    if (la > lb) {
        ta.m_precision = b.m_precision;
        ta.Store(a.m_hour, a.m_minute, a.m_second);
    } else if (lb > la) {
        tb.m_precision = a.m_precision;
        tb.Store(b.m_hour, b.m_minute, b.m_second);
    }
    int sa = ta.SecondsOfDay(), sb = tb.SecondsOfDay();
    if (sa != sb)
        return sa < sb ? -1 : 1;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

// ---- DateTime ----------------------------------------------------------------------

int DateTime::LevelOf(uint8_t precision) { return precision < 9 ? datetime::kDateLevel[precision] : 8; }

void DateTime::StartOfPeriod(DateFields& f, uint8_t precision)
{
    // The tests below cascade: a coarse level also passes through the finer steps, which then
    // change nothing, since a minute of 0 or 30 is already a multiple of 15.
    int level = LevelOf(precision);
    if (level == 2) {
        // The Sunday that starts the week; the special years keep their one day.
        if (!datetime::IsSpecialYear(f.year))
            MoveToWeekday(f, 0);
    } else if (level < 2) {
        if (level == 0)
            f.month = 1;
        f.day = 1;
    }
    if (level <= 3)
        f.hour = 0;
    if (level <= 4)
        f.minute = 0;
    if (level <= 5)
        f.minute -= f.minute % 30;
    if (level <= 6)
        f.minute -= f.minute % 15;
    if (level <= 7)
        f.second = 0;
}

void DateTime::EndOfPeriod(DateFields& f, uint8_t precision)
{
    int level = LevelOf(precision);
    if (level == 2) {
        MoveToWeekday(f, 6);
    } else if (level < 2) {
        if (level == 0)
            f.month = 12;
        f.day = DaysInMonth(f.month, f.year);
    }
    if (level <= 3)
        f.hour = 23;
    if (level <= 4)
        f.minute = 59;
    // Rounds down to the half hour and adds 29, so 40 gives 59 and 10 gives 29. Coarser levels
    // arrive with 59 and keep it through both this step and the next.
    if (level <= 5)
        f.minute = f.minute - f.minute % 30 + 29;
    if (level <= 6)
        f.minute = f.minute - f.minute % 15 + 14;
    if (level <= 7)
        f.second = 59;
}

// Bits run from year to second, most significant first, which lets Compare use memcmp. The year
// takes 12 bits, enough for 4000, then month 4, day 5, hour 5 and minute 6. 2010-01-05 13:05:09
// packs as 7D A1 2B 45 09, followed by the precision byte.
void DateTime::Pack(const DateFields& f, uint8_t precision)
{
    m_b[0] = uint8_t(f.year >> 4);
    m_b[1] = uint8_t(((f.year & 0x0F) << 4) | f.month);
    m_b[2] = uint8_t((f.day << 3) | (f.hour >> 2));
    m_b[3] = uint8_t(((f.hour & 0x03) << 6) | f.minute);
    m_b[4] = uint8_t(f.second);
    m_b[5] = precision;
}

DateTime::DateTime(uint8_t precision) { Pack(DateFields(), precision); }

// Delegates first so that the precision byte is set when Set reads it.
DateTime::DateTime(const DateFields& fields, uint8_t precision) : DateTime(precision) { Set(fields, true); }

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, uint8_t precision)
    : DateTime(precision)
{
    Set(DateFields{year, month, day, hour, minute, second}, true);
}

DateTime::DateTime(const DateTime& other, uint8_t precision) : DateTime(precision) { Set(other.Fields(), true); }

bool DateTime::Set(const DateFields& fields, bool raise)
{
    DateFields f = fields;
    // Truncating before validating means fields finer than the precision are ignored: at day
    // precision an hour of 99 becomes 0 and passes. An impossible date at week precision is left
    // as it is and fails the check below.
    StartOfPeriod(f, GetPrecision());
    if (f.year < MinYear || f.year > MaxYear || !IsValidDate(f.year, f.month, f.day) || f.hour < 0 ||
        f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59) {
        if (raise)
            throw XError(datetime::kErrDateTime, datetime::kMsgInvalidDateTime);
        return false;
    }
    Pack(f, GetPrecision());
    return true;
}

bool DateTime::Set(int year, int month, int day, int hour, int minute, int second, bool raise)
{
    return Set(DateFields{year, month, day, hour, minute, second}, raise);
}

bool DateTime::Set(const DateTime& other, uint8_t precision, bool raise)
{
    // Built in a copy so that a failure leaves both the value and its precision untouched.
    DateTime copy(precision);
    if (!copy.Set(other.Fields(), raise))
        return false;
    *this = copy;
    return true;
}

void DateTime::SetSpecial(int kind)
{
    // Fields not assigned here keep their defaults, so the latest value is stored as 1 January
    // 4000, 00:00:00.
    DateFields f;
    if (kind == Earliest)
        f.year = MinYear;
    else if (kind == Latest)
        f.year = MaxYear;
    else if (IsSpecial())
        f.year = 2000;
    else
        return;
    Set(f, true);
}

int DateTime::GetKind() const
{
    // The year alone decides, so any date within year 1 or year 4000 counts as special.
    int year = GetYear();
    return year == MinYear ? Earliest : year == MaxYear ? Latest : Ordinary;
}

DateFields DateTime::Fields() const
{
    return DateFields{GetYear(), GetMonth(), GetDay(), GetHour(), GetMinute(), GetSecond()};
}

DateTime& DateTime::Now()
{
    platform::LocalClock c = platform::GetLocalClock();
    Set(DateFields{c.year, c.month, c.day, c.hour, c.minute, c.second}, true);
    return *this;
}

void DateTime::SetPrecision(uint8_t precision)
{
    DateFields f = Fields();
    // Must precede Set, which truncates by this byte. Detail dropped earlier does not return:
    // going from day to second precision gives midnight.
    m_b[5] = precision;
    Set(f, true);
}

int32_t DateTime::DayNumber() const { return ToJulianDay(GetYear(), GetMonth(), GetDay()); }

// Julian day 2451545, 2000-01-01, gives 2451546 % 7 = 6, a Saturday.
int DateTime::Weekday() const { return (DayNumber() + 1) % 7; }

int DateTime::WeekOfMonth(int year, int month, int day)
{
    // The weekday of the 1st. Up to Wednesday (3) its week counts as week 1, hence the added 1.
    // January 2000 starts on a Saturday, so the 1st gives 6 / 7 = 0 and the 2nd gives 7 / 7 = 1.
    int w1 = (ToJulianDay(year, month, 1) + 1) % 7;
    return (day + w1 - 1) / 7 + (w1 < 4 ? 1 : 0);
}

bool DateTime::MoveToWeekday(DateFields& f, int weekday)
{
    int32_t j = ToJulianDay(f.year, f.month, f.day);
    if (j == -1)
        return false;
    // Goes back to the week's Sunday and then forward, possibly into another month or year:
    // weekday 0 for 2000-01-01 is 1999-12-26.
    datetime::SetDate(f, j - (j + 1) % 7 + weekday);
    return true;
}

DateTime& DateTime::Add(TimeSpan span) { return AddSeconds(span.GetTotalSeconds()); }

// Widened before negation, since the negative of the smallest 32-bit value does not fit in 32
// bits.
DateTime& DateTime::Subtract(TimeSpan span) { return AddSeconds(-int64_t(span.GetTotalSeconds())); }

DateTime& DateTime::AddSeconds(int64_t span)
{
    if (IsSpecial())
        return *this;
    int64_t seconds = int64_t(GetHour()) * 3600 + GetMinute() * 60 + GetSecond() + span;
    int64_t days = seconds / 86400;
    // Division rounds toward zero, so a negative total with a remainder needs one more day back:
    // -10 seconds is day -1 at 86390, while exactly -86400 is day -1 at 0.
    if (seconds < 0 && seconds % 86400 != 0)
        --days;
    int64_t time = seconds % 86400;
    if (time < 0)
        time += 86400;
    int64_t j = DayNumber() + days;
    // Checked while still 64 bits wide, before the day number is narrowed for the conversion.
    if (j < CalendarDate::MinJulianDay || j > CalendarDate::MaxJulianDay)
        throw XError(datetime::kErrDateTime, datetime::kMsgInvalidDateTime);
    DateFields f;
    datetime::SetDate(f, int32_t(j));
    f.hour = int(time / 3600);
    f.minute = int(time / 60 % 60);
    f.second = int(time % 60);
    // Truncates again, so half an hour added to an hour-precision 13:00 leaves 13:00.
    Set(f, true);
    return *this;
}

TimeSpan DateTime::Difference(const DateTime& a, const DateTime& b)
{
    // An ordinary difference too large for 32 bits, beyond about 68 years, is clamped to this same
    // value, so the result alone does not tell the two apart.
    if (a.IsSpecial() || b.IsSpecial())
        return TimeSpan(INT32_MAX);
    uint8_t precision = a.Level() <= b.Level() ? a.GetPrecision() : b.GetPrecision();
    DateTime ra(a, precision), rb(b, precision);
    int64_t seconds = (int64_t(ra.DayNumber()) - rb.DayNumber()) * 86400 +
                      (ra.ToTimeOfDay().SecondsOfDay() - rb.ToTimeOfDay().SecondsOfDay());
    return TimeSpan(TimeSpan::Clamp(seconds));
}

int DateTime::Compare(const DateTime& a, const DateTime& b)
{
    int la = a.Level(), lb = b.Level();
    if (la == lb) {
        // Leaves out the sixth byte, the precision, which says nothing about chronology.
        int c = std::memcmp(a.m_b, b.m_b, 5);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    DateTime ta = la > lb ? DateTime(a, b.GetPrecision()) : a;
    DateTime tb = lb > la ? DateTime(b, a.GetPrecision()) : b;
    int c = std::memcmp(ta.m_b, tb.m_b, 5);
    if (c != 0)
        return c < 0 ? -1 : 1;
    // Differing levels never compare equal, so a day-precision date sorts before midnight of that
    // day at second precision.
    return la < lb ? -1 : 1;
}

TimeOfDay DateTime::ToTimeOfDay() const
{
    uint8_t precision;
    switch (GetPrecision()) {
    case DTP_Hour:
        precision = TimeOfDay::Hour;
        break;
    case DTP_Minute:
        precision = TimeOfDay::Minute;
        break;
    case DTP_HalfHour:
        precision = TimeOfDay::HalfHour;
        break;
    case DTP_QuarterHour:
        precision = TimeOfDay::QuarterHour;
        break;
    // Day and coarser precisions land here too; their stored time is already 00:00:00, so
    // Difference gets zero seconds from them.
    default:
        precision = TimeOfDay::Second;
        break;
    }
    return TimeOfDay(GetHour(), GetMinute(), GetSecond(), precision);
}
