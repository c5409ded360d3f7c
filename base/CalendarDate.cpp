/*
 * Converts between year, month and day and a running Julian day number, and keeps both forms in
 * CalendarDate. The two setters validate first and write the number and the fields together, so a
 * refused date leaves the object unchanged. Dates before 15 October 1582 are computed by the
 * Julian calendar, later ones by the Gregorian.
 */
#include "base/CalendarDate.h"

#include "base/XError.h"

#include <cmath>

namespace caldate {

constexpr int32_t kDefaultJulianDay = 2440161; // 31 October 1968
// (month + 12 × year) × 31 + day of 15 October 1582, the first Gregorian day.
constexpr int32_t kGregorianStart = 588829;
constexpr int32_t kMsgInvalidDate = 10005;

constexpr XErrorCode kErrFromFields = MakeXErrorCode(1, 80, 442);
constexpr XErrorCode kErrFromDayNumber = MakeXErrorCode(1, 80, 462);

} // namespace caldate

bool IsLeapYear(int32_t year)
{
    return year % 4 == 0 && year % 4000 != 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int32_t month, int32_t year)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return kDays[month - 1];
}

bool IsValidDate(int32_t year, int32_t month, int32_t day)
{
    return year >= -4700 && year <= 25000 && year != 0 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(month, year);
}

int32_t ToJulianDay(int32_t year, int32_t month, int32_t day)
{
    // No accepted date maps to -1, since the earliest, 1 January -4700, gives 4749.
    if (!IsValidDate(year, month, day))
        return -1;
    int32_t y = year < 0 ? year + 1 : year; // there is no year 0
    int32_t yy = y, mm = month + 1;
    // January and February count as the last months of the year before, which puts the leap day at
    // the end of the counted year.
    if (month <= 2) {
        yy = y - 1;
        mm = month + 13;
    }
    // For negative years floor rounds down where a plain cast would round towards zero. For 31
    // October 1968 this sum is 718812 + 336 + 31 + 1720995 = 2440174.
    int32_t j = int32_t(std::floor(365.25 * yy)) + int32_t(std::floor(30.6001 * mm)) + day + 1720995;
    if ((month + 12 * y) * 31 + day >= caldate::kGregorianStart) {
        int32_t a = int32_t(0.01 * yy);
        // Takes out the Julian leap days that the Gregorian calendar drops. For 1968, a is 19 and
        // the change is 2 - 19 + 4 = -13, giving 2440161.
        j += 2 - a + int32_t(0.25 * a);
    }
    return j;
}

void FromJulianDay(int32_t julianDay, int32_t& year, int32_t& month, int32_t& day)
{
    int32_t a = julianDay;
    // Day 2299160 is 4 October 1582, the last Julian day. Later numbers get the calendar
    // difference added back: 2440161 becomes 2440174.
    if (julianDay > 2299160) {
        int32_t alpha = int32_t((julianDay - 1867216 - 0.25) / 36524.25);
        a = julianDay + 1 + alpha - int32_t(0.25 * alpha);
    }
    int32_t c = int32_t((a - 2438346 - 122.1) / 365.25 + 6680);
    int32_t b = a - int32_t(365 * c + 0.25 * c) + 1524;
    int32_t e = int32_t(b / 30.6001);
    // For 2440161, c is 6684, b is 367 and e is 11, so the day is 367 - 336 = 31, the month 10 and
    // the year 1968.
    day = b - int32_t(30.6001 * e);
    month = (e > 13 || e < 1) ? e - 13 : e - 1;
    year = month > 2 ? c - 4716 : c - 4715;
    // Skips the missing year 0, undoing the shift in ToJulianDay: a computed 0 becomes -1.
    if (year <= 0)
        --year;
}

int CompareDates(const CalendarDate& a, const CalendarDate& b)
{
    return a.GetJulianDay() < b.GetJulianDay() ? -1 : a.GetJulianDay() > b.GetJulianDay() ? 1 : 0;
}

CalendarDate::CalendarDate() { SetJulianDay(caldate::kDefaultJulianDay, true); }

CalendarDate::CalendarDate(int32_t year, int32_t month, int32_t day) : CalendarDate()
{
    // With raise set, an invalid date throws XError out of the constructor, so no object comes
    // into being.
    Set(year, month, day, true);
}

CalendarDate::CalendarDate(int32_t julianDay) : CalendarDate() { SetJulianDay(julianDay, true); }

bool CalendarDate::Set(int32_t year, int32_t month, int32_t day, bool raise)
{
    int32_t j = ToJulianDay(year, month, day);
    if (j == -1) {
        if (raise)
            throw XError(caldate::kErrFromFields, caldate::kMsgInvalidDate);
        return false;
    }
    m_julianDay = j;
    m_year = year;
    m_month = month;
    m_day = day;
    return true;
}

bool CalendarDate::SetJulianDay(int32_t julianDay, bool raise)
{
    if (julianDay < MinJulianDay || julianDay > MaxJulianDay) {
        if (raise)
            throw XError(caldate::kErrFromDayNumber, caldate::kMsgInvalidDate);
        return false;
    }
    m_julianDay = julianDay;
    FromJulianDay(julianDay, m_year, m_month, m_day);
    return true;
}
