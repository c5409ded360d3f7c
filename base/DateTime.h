// Date-time values that carry their own precision, signed spans of seconds and
// times of day.
#pragma once

#include <cstdint>
#include <string>

struct DateLayout;
struct TimeLayout;

// A signed count of seconds.
class TimeSpan {
public:
    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(int32_t seconds) : m_seconds(seconds) {}
    // days × 86400 + hours × 3600 + minutes × 60 + seconds, kept within 32 bits.
    TimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds);

    int32_t GetTotalSeconds() const { return m_seconds; }
    // Truncating parts: a negative span gives negative parts.
    int32_t GetDays() const { return m_seconds / 86400; }
    int32_t GetHours() const { return (m_seconds % 86400) / 3600; }
    int32_t GetMinutes() const { return (m_seconds % 3600) / 60; }
    int32_t GetSeconds() const { return m_seconds % 60; }

    TimeSpan operator+(TimeSpan other) const { return TimeSpan(Clamp(int64_t(m_seconds) + other.m_seconds)); }
    TimeSpan operator-(TimeSpan other) const { return TimeSpan(Clamp(int64_t(m_seconds) - other.m_seconds)); }
    static int Compare(TimeSpan a, TimeSpan b) { return a.m_seconds < b.m_seconds ? -1 : a.m_seconds > b.m_seconds; }
    auto operator<=>(const TimeSpan&) const = default;

    static int32_t Clamp(int64_t seconds);

private:
    int32_t m_seconds = 0;
};

// The time-of-day part of a date-time, with its own precision.
class TimeOfDay {
public:
    // Precision codes; their levels run hour 0, half hour 1, quarter hour 2,
    // minute 3, second 4.
    enum : uint8_t { Hour = 0, Minute = 1, Second = 2, HalfHour = 3, QuarterHour = 4 };

    TimeOfDay() = default;
    // An invalid time raises XError 10006.
    TimeOfDay(int hour, int minute, int second, uint8_t precision = Second);
    // A failed change leaves the time unchanged: false, or XError 10006 with `raise`.
    bool Set(int hour, int minute, int second, bool raise);

    int GetHour() const { return m_hour; }
    int GetMinute() const { return m_minute; }
    int GetSecond() const { return m_second; }
    uint8_t GetPrecision() const { return m_precision; }
    int Level() const { return LevelOf(m_precision); }
    int SecondsOfDay() const { return m_hour * 3600 + m_minute * 60 + m_second; }

    // The hour on the layout's clock, the minutes and seconds it shows, a blank,
    // and on the 12-hour clock the AM or PM text.
    std::string Format(const TimeLayout& layout) const;

    // Wraps around midnight.
    void Add(TimeSpan span);
    // Both reduced to the coarser precision; then seconds of the day, then the
    // coarser precision first.
    static int Compare(const TimeOfDay& a, const TimeOfDay& b);
    bool operator==(const TimeOfDay& o) const { return Compare(*this, o) == 0; }
    bool operator<(const TimeOfDay& o) const { return Compare(*this, o) < 0; }

    static int LevelOf(uint8_t precision);

private:
    void Store(int hour, int minute, int second);

    uint8_t m_hour = 0;
    uint8_t m_minute = 0;
    uint8_t m_second = 0;
    uint8_t m_precision = Second;
};

// Year, month, day, hour, minute and second as plain numbers.
struct DateFields {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const DateFields&) const = default;
};

// Precision codes of DateTime. Their levels (coarse to fine) run year, month, week,
// day, hour, half hour, quarter hour, minute, second.
enum DatePrecision : uint8_t {
    DTP_Year = 0,
    DTP_Month = 1,
    DTP_Week = 2,
    DTP_Day = 3,
    DTP_Hour = 4,
    DTP_Minute = 5,
    DTP_Second = 6,
    DTP_HalfHour = 7,
    DTP_QuarterHour = 8,
};

// A date and time in a packed form whose first five bytes order chronologically,
// with its precision. Year 1 is the earliest value and year 4000 the latest; both
// stand for the open ends of a range.
class DateTime {
public:
    enum Kind { Ordinary = 0, Earliest = 1, Latest = 2 };

    // The earliest value with the given precision.
    explicit DateTime(uint8_t precision = DTP_Second);
    // Invalid fields raise XError 10007.
    DateTime(const DateFields& fields, uint8_t precision);
    DateTime(int year, int month, int day, int hour, int minute, int second, uint8_t precision = DTP_Second);
    DateTime(const DateTime& other, uint8_t precision);
    DateTime(const DateTime&) = default;
    DateTime& operator=(const DateTime&) = default;

    // Truncated to the value's precision, then validated (years 1 to 4000, a
    // calendar date, a time of day). A failure leaves the value unchanged and
    // returns false, or raises XError 10007 with `raise`.
    bool Set(const DateFields& fields, bool raise);
    bool Set(int year, int month, int day, int hour, int minute, int second, bool raise);
    bool Set(const DateTime& other, uint8_t precision, bool raise);

    // 1 the earliest value, 2 the latest; 0 turns a special value into
    // 2000-01-01 00:00:00 and leaves an ordinary one alone.
    void SetSpecial(int kind);
    int GetKind() const;
    bool IsSpecial() const { return GetKind() != Ordinary; }

    int GetYear() const { return (m_b[0] << 4) | (m_b[1] >> 4); }
    int GetMonth() const { return m_b[1] & 0x0F; }
    int GetDay() const { return m_b[2] >> 3; }
    int GetHour() const { return ((m_b[2] & 0x07) << 2) | (m_b[3] >> 6); }
    int GetMinute() const { return m_b[3] & 0x3F; }
    int GetSecond() const { return m_b[4]; }
    uint8_t GetPrecision() const { return m_b[5]; }
    int Level() const { return LevelOf(m_b[5]); }
    DateFields Fields() const;

    // The local clock, stored at the value's precision.
    DateTime& Now();
    // Stores a new precision and truncates the value to it.
    void SetPrecision(uint8_t precision);

    // Julian day number of the date.
    int32_t DayNumber() const;
    // 0 Sunday … 6 Saturday.
    int Weekday() const;
    // The week (Sunday to Saturday) counts in the month that holds its Wednesday;
    // days before the first such week give 0.
    int WeekOfMonth() const { return WeekOfMonth(GetYear(), GetMonth(), GetDay()); }
    static int WeekOfMonth(int year, int month, int day);
    // Moves the date of the fields to a weekday (0 Sunday) of its Sunday-to-Saturday
    // week; false when the fields hold no calendar date.
    static bool MoveToWeekday(DateFields& fields, int weekday);

    // Special values stay as they are; a result beyond the valid years raises
    // XError 10007.
    DateTime& Add(TimeSpan span);
    DateTime& Subtract(TimeSpan span);
    DateTime Plus(TimeSpan span) const { return DateTime(*this).Add(span); }
    DateTime Minus(TimeSpan span) const { return DateTime(*this).Subtract(span); }
    // a − b at the coarser of the two precisions; 2147483647 when either is special.
    static TimeSpan Difference(const DateTime& a, const DateTime& b);

    // The finer value is truncated to the coarser precision; on equal dates the
    // coarser precision orders first.
    static int Compare(const DateTime& a, const DateTime& b);
    bool operator==(const DateTime& o) const { return Compare(*this, o) == 0; }
    bool operator!=(const DateTime& o) const { return Compare(*this, o) != 0; }
    bool operator<(const DateTime& o) const { return Compare(*this, o) < 0; }
    bool operator<=(const DateTime& o) const { return Compare(*this, o) <= 0; }
    bool operator>(const DateTime& o) const { return Compare(*this, o) > 0; }
    bool operator>=(const DateTime& o) const { return Compare(*this, o) >= 0; }

    // The first and the last moment of the period that fields at a precision
    // stand for.
    static void StartOfPeriod(DateFields& fields, uint8_t precision);
    static void EndOfPeriod(DateFields& fields, uint8_t precision);

    TimeOfDay ToTimeOfDay() const;

    // Texts (the pattern language is described in DateText.h).
    // Reads a typed date: the earliest or latest word, or numbers, month names and
    // AM/PM words in the date order of the user's regional settings. A failure
    // leaves the value unchanged: false, or XError 10007 with `raise`.
    bool Parse(const char* text, bool raise);
    // An empty pattern means the locale's default for the value's precision.
    std::string FormatPattern(const char* pattern) const;
    // "5.January.2010 13:05:09 hrs".
    std::string FormatDefault() const;
    // At most 99 characters.
    std::string Format(const DateLayout& layout) const;

    static int LevelOf(uint8_t precision);
    static constexpr int MinYear = 1;
    static constexpr int MaxYear = 4000;

private:
    void Pack(const DateFields& f, uint8_t precision);
    DateTime& AddSeconds(int64_t seconds);

    uint8_t m_b[6];
};
