// A validated calendar day without a time, held both as year, month and day and as a
// Julian day number. The Julian calendar holds up to 4 October 1582, the Gregorian
// from 15 October 1582 on.
#pragma once

#include <cstdint>

class CalendarDate {
public:
    // 31 October 1968.
    CalendarDate();
    // An impossible date or day number raises XError 10005.
    CalendarDate(int32_t year, int32_t month, int32_t day);
    explicit CalendarDate(int32_t julianDay);

    // A failed change leaves the date as it was and returns false, or raises
    // XError 10005 when `raise` is set.
    bool Set(int32_t year, int32_t month, int32_t day, bool raise);
    // Day numbers 4749 (1 January -4700) to 10852487 (31 December 25000).
    bool SetJulianDay(int32_t julianDay, bool raise);

    int32_t GetJulianDay() const { return m_julianDay; }
    int32_t GetYear() const { return m_year; }
    int32_t GetMonth() const { return m_month; }
    int32_t GetDay() const { return m_day; }
    // 0 Sunday … 6 Saturday.
    int DayOfWeek() const { return (m_julianDay + 1) % 7; }

    static constexpr int32_t MinJulianDay = 4749;
    static constexpr int32_t MaxJulianDay = 10852487;

private:
    int32_t m_julianDay;
    int32_t m_day;
    int32_t m_month;
    int32_t m_year;
};

// -1, 0 or 1 by day number.
int CompareDates(const CalendarDate& a, const CalendarDate& b);

// Every fourth year, except centuries not divisible by 400 and multiples of 4000;
// the same rule for every year, negative ones too.
bool IsLeapYear(int32_t year);
// 0 for a month outside 1 to 12.
int DaysInMonth(int32_t month, int32_t year);
// Years -4700 to 25000 without year 0.
bool IsValidDate(int32_t year, int32_t month, int32_t day);
// -1 for an invalid date.
int32_t ToJulianDay(int32_t year, int32_t month, int32_t day);
// No range check.
void FromJulianDay(int32_t julianDay, int32_t& year, int32_t& month, int32_t& day);
