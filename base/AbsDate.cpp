#include "base/AbsDate.h"

#include "base/CalendarDate.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/TimeZone.h"

#include <climits>
#include <cstdlib>
#include <mutex>

GModuleStatics<AbsDateStatics> g_absDateStatics;

namespace absdate {

constexpr int32_t kJulian1970 = 2440588;
constexpr uint32_t kMsgFirstMonth = 10029;   // "Jan" … "Dec"
constexpr uint32_t kMsgFirstWeekday = 10048; // "Sun" … "Sat"

int64_t LocalSeconds(const DateTime& d)
{
    return (int64_t(d.DayNumber()) - kJulian1970) * 86400 + d.GetHour() * 3600 + d.GetMinute() * 60 +
           d.GetSecond();
}

// 1970-01-01 00:00:00 + seconds, at second precision.
DateTime FromUnixSeconds(int64_t seconds)
{
    int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t j = kJulian1970 + days;
    if (j < CalendarDate::MinJulianDay || j > CalendarDate::MaxJulianDay)
        throw XError(MakeXErrorCode(1, 82, 60), 10007);
    int32_t y, m, d;
    FromJulianDay(int32_t(j), y, m, d);
    return DateTime(y, m, d, int(rest / 3600), int(rest / 60 % 60), int(rest % 60), DTP_Second);
}

} // namespace absdate

// ---- zone rules ----------------------------------------------------------------------

bool ZoneRule::IsValid() const
{
    const platform::ZoneTransition& d = date;
    if (d.month == 0)
        return false;
    if (d.year != 0)
        return DateTime(DTP_Second).Set(d.year, d.month, d.day, d.hour, d.minute, d.second, false);
    return d.month <= 12 && d.dayOfWeek >= 0 && d.dayOfWeek <= 6 && d.day >= 1 && d.day <= 5 && d.hour >= 0 &&
           d.hour <= 23 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 59;
}

DateTime ZoneRule::TransitionIn(int year, const DateTime& fallback) const
{
    const platform::ZoneTransition& r = date;
    DateTime t(DTP_Second);
    if (r.year != 0)
        return t.Set(r.year, r.month, r.day, r.hour, r.minute, r.second, false) ? t : fallback;
    bool found = false;
    if (r.day == 5) {
        for (int d = 31; d >= 1 && !found; --d)
            found = IsValidDate(year, r.month, d) && (ToJulianDay(year, r.month, d) + 1) % 7 == r.dayOfWeek &&
                    t.Set(year, r.month, d, r.hour, r.minute, r.second, false);
    } else {
        int first = 1;
        while ((ToJulianDay(year, r.month, first) + 1) % 7 != r.dayOfWeek && first < 7)
            ++first;
        found = t.Set(year, r.month, first + 7 * (r.day - 1), r.hour, r.minute, r.second, false);
    }
    if (!found)
        return fallback;
    if (r.dayShift != 0)
        t.Add(TimeSpan(r.dayShift * 86400));
    return t;
}

// ---- AbsDateStatics ------------------------------------------------------------------

AbsDateStatics::AbsDateStatics()
{
    for (int i = 0; i < 12; ++i)
        m_months[i] = Resources::GetBaseString(absdate::kMsgFirstMonth + i);
    for (int i = 0; i < 7; ++i)
        m_weekdays[i] = Resources::GetBaseString(absdate::kMsgFirstWeekday + i);
    ReadZone();
}

AbsDateStatics& AbsDateStatics::Get()
{
    // Task threads stamp times too; the first of them may come before the UI thread.
    static std::once_flag created;
    std::call_once(created, [] { g_absDateStatics.Get(); });
    return *g_absDateStatics.Get();
}

void AbsDateStatics::ReadZone()
{
    platform::TimeZoneInfo info = platform::GetTimeZoneInfo();
    CritSectLock lock(m_lock);
    m_zoneBias = -info.bias;
    m_standard = ZoneRule{-info.standardBias, info.standardDate};
    m_daylightRule = ZoneRule{-info.daylightBias, info.daylightDate};
    m_daylight = m_standard.IsValid() && m_daylightRule.IsValid();
}

void AbsDateStatics::Refresh() { ReadZone(); }

int32_t AbsDateStatics::ZoneBias(const DateTime& value, bool utc, int32_t bias)
{
    if (bias != AbsDate::LocalBias)
        return bias;
    CritSectLock lock(m_lock);
    if (!m_daylight)
        return m_zoneBias;
    DateTime s = m_standard.TransitionIn(value.GetYear(), value);
    DateTime d = m_daylightRule.TransitionIn(value.GetYear(), value);
    // A UTC value is compared in the local time in force just before each change.
    DateTime beforeS = utc ? value.Plus(TimeSpan(m_zoneBias + m_daylightRule.bias)) : value;
    DateTime beforeD = utc ? value.Plus(TimeSpan(m_zoneBias + m_standard.bias)) : value;
    bool daylight;
    if (s <= d) // the daylight period spans the turn of the year
        daylight = !(s <= beforeS && beforeD < d);
    else
        daylight = d <= beforeD && beforeS < s;
    return m_zoneBias + (daylight ? m_daylightRule.bias : m_standard.bias);
}

// ---- AbsDate -------------------------------------------------------------------------

const DateTime& AbsDate::LowerBound()
{
    static const DateTime lower(1970, 1, 1, 0, 0, 0, DTP_Second);
    return lower;
}

const DateTime& AbsDate::UpperBound()
{
    static const DateTime upper = LowerBound().Plus(TimeSpan(INT32_MAX));
    return upper;
}

AbsDate::AbsDate() : DateTime(DTP_Second) {}

AbsDate AbsDate::EmptyWithBias(int32_t bias, uint8_t precision)
{
    AbsDate a;
    a.DateTime::operator=(DateTime(precision));
    a.m_bias = bias;
    return a;
}

AbsDate::AbsDate(const DateFields& fields, int32_t bias, uint8_t precision) : DateTime(fields, precision)
{
    m_bias = AbsDateStatics::Get().ZoneBias(*this, false, bias);
}

AbsDate::AbsDate(const DateTime& local, int32_t bias, uint8_t precision) : AbsDate(local.Fields(), bias, precision)
{
}

AbsDate::AbsDate(int year, int month, int day, int hour, int minute, int second, int32_t bias, uint8_t precision)
    : AbsDate(DateFields{year, month, day, hour, minute, second}, bias, precision)
{
}

AbsDate::AbsDate(time_t seconds, int32_t bias, uint8_t precision) : DateTime(precision)
{
    if (seconds < 0)
        return;
    DateTime utc = absdate::FromUnixSeconds(seconds);
    m_bias = AbsDateStatics::Get().ZoneBias(utc, true, bias);
    Set(utc.Plus(TimeSpan(m_bias)), precision, true);
}

std::string AbsDate::FormatRfc822() const
{
    AbsDateStatics& names = AbsDateStatics::Get();
    long bias = std::labs(long(m_bias));
    return ::Format("%s, %02u %s %u %02u:%02u:%02u %s%02ld%02ld", names.WeekdayName(Weekday()).c_str(),
                  unsigned(GetDay()), names.MonthName(GetMonth()).c_str(), unsigned(GetYear()), unsigned(GetHour()),
                  unsigned(GetMinute()), unsigned(GetSecond()), m_bias < 0 ? "-" : "+", bias / 3600,
                  bias / 60 % 60);
}

std::string AbsDate::FormatCTime() const
{
    AbsDateStatics& names = AbsDateStatics::Get();
    return ::Format("%s %s %02u %02u:%02u:%02u %04u", names.WeekdayName(Weekday()).c_str(),
                  names.MonthName(GetMonth()).c_str(), unsigned(GetDay()), unsigned(GetHour()),
                  unsigned(GetMinute()), unsigned(GetSecond()), unsigned(GetYear()));
}

int32_t AbsDate::ToTimeT() const
{
    if (GetKind() == Earliest)
        return -1;
    int64_t utc = absdate::LocalSeconds(*this) - m_bias;
    return utc < 0 ? 0 : utc > INT32_MAX ? INT32_MAX : int32_t(utc);
}

AbsDate AbsDate::Now(uint8_t precision)
{
    DateTime local(DTP_Second);
    local.Now();
    // The bias of the clock's own second, before the value is truncated.
    AbsDate now(local, LocalBias, DTP_Second);
    now.SetPrecision(precision);
    return now;
}

AbsDate AbsDate::NowUtc(uint8_t precision)
{
    AbsDate now = Now(DTP_Second);
    return AbsDate(now.Minus(TimeSpan(now.m_bias)), 0, precision);
}
