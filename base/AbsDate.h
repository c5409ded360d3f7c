// Absolute dates: a local date-time with the offset of its time zone, the RFC 822
// and ctime-like texts, and seconds since 1970.
#pragma once

#include "base/CritSect.h"
#include "base/DateTime.h"
#include "base/ModuleStatics.h"
#include "platform/TimeZone.h"

#include <ctime>
#include <string>

class AbsDate : public DateTime {
public:
    // As a bias argument: the zone bias that applies to the value.
    static constexpr int32_t LocalBias = 1;

    // The earliest value with bias 0.
    AbsDate();
    // A local value; with the bias LocalBias its zone's bias is looked up.
    AbsDate(const DateFields& fields, int32_t bias, uint8_t precision = DTP_Second);
    AbsDate(const DateTime& local, int32_t bias, uint8_t precision = DTP_Second);
    AbsDate(int year, int month, int day, int hour, int minute, int second, int32_t bias,
            uint8_t precision = DTP_Second);
    // The moment `seconds` after 1970-01-01 00:00:00 UTC, shown in the zone of
    // `bias` (LocalBias: the zone's bias at that moment); negative: the earliest value.
    explicit AbsDate(time_t seconds, int32_t bias = LocalBias, uint8_t precision = DTP_Second);
    // The earliest value with the given bias.
    static AbsDate EmptyWithBias(int32_t bias, uint8_t precision);

    // Seconds added to UTC to give the local value (east of Greenwich positive).
    int32_t GetBias() const { return m_bias; }

    // "Mon, 01 Mar 2010 12:00:00 +0100", with the English names whatever the UI
    // language.
    std::string FormatRfc822() const;
    // "Mon Mar 01 12:00:00 2010".
    std::string FormatCTime() const;
    // Seconds since 1970: -1 for the earliest value, 0 before 1970, 2147483647
    // after 2038-01-19 03:14:07 UTC.
    int32_t ToTimeT() const;

    // The local clock with the zone bias that applies to it.
    static AbsDate Now(uint8_t precision = DTP_Second);
    // The current UTC time, bias 0.
    static AbsDate NowUtc(uint8_t precision = DTP_Second);

    // 1970-01-01 00:00:00 and 2038-01-19 03:14:07, the range of ToTimeT.
    static const DateTime& LowerBound();
    static const DateTime& UpperBound();

private:
    int32_t m_bias = 0;
};

// One yearly change between standard and daylight time.
struct ZoneRule {
    // Seconds added to the zone bias while the rule's time is in force.
    int32_t bias = 0;
    // When the change happens (month 0: no rule).
    platform::ZoneTransition date;

    bool IsValid() const;
    // The moment of the change in the given year.
    DateTime TransitionIn(int year, const DateTime& fallback) const;
};

// The time-zone rules of the system and the English names of RFC 822 dates,
// shared by every thread.
class AbsDateStatics {
public:
    AbsDateStatics();
    static AbsDateStatics& Get();

    // Re-reads the zone; called when the system reports a change of time.
    void Refresh();
    // `bias` unless it is AbsDate::LocalBias; else the zone's bias in force at the
    // value, which is a local time or, with `utc`, a UTC time.
    int32_t ZoneBias(const DateTime& value, bool utc, int32_t bias);

    // English names, January and Sunday first.
    const std::string& MonthName(int month) const { return m_months[month - 1]; }
    const std::string& WeekdayName(int weekday) const { return m_weekdays[weekday]; }

private:
    void ReadZone();

    int32_t m_zoneBias = 0;
    bool m_daylight = false;
    ZoneRule m_standard;
    ZoneRule m_daylightRule;
    std::string m_months[12];
    std::string m_weekdays[7];
    FCriticalSection m_lock;
};

// The one instance, created on first use and kept to the end.
extern GModuleStatics<AbsDateStatics> g_absDateStatics;
