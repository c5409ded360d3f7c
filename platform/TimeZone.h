// The system's time-zone description and local clock.
//
// The zone comes from the POSIX TZ rule: $TZ when it holds a rule, else the zone
// file $TZ names (":Europe/Berlin", "Europe/Berlin" or an absolute path), else the
// footer line of /etc/localtime. The rule is one standard offset, one daylight
// offset and two yearly transitions, each the n-th (5 = last) weekday of a month at
// a local time, which is the shape the program's zone computations expect.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// One yearly transition. month 0: no transition. With year 0 the date is the
// `day`-th (1-5, 5 = last) `dayOfWeek` (0 Sunday) of `month`; otherwise the date
// itself. `dayShift` moves the date by whole days, for rules whose time of day lies
// outside 0:00-23:59 ("M3.5.0/-1" is the Saturday before the last Sunday, 23:00).
struct ZoneTransition {
    int year = 0;
    int month = 0;
    int dayOfWeek = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int dayShift = 0;
};

struct TimeZoneInfo {
    // Seconds added to local standard time to give UTC (west of Greenwich positive).
    int32_t bias = 0;
    // Added to `bias` while standard or daylight time is in force.
    int32_t standardBias = 0;
    int32_t daylightBias = 0;
    // When standard time begins (in local daylight time) and daylight time begins
    // (in local standard time); both months 0 for a zone without daylight saving.
    ZoneTransition standardDate;
    ZoneTransition daylightDate;
};

// Reads the zone as described above; a zone that cannot be read is UTC.
TimeZoneInfo GetTimeZoneInfo();

// Parses a POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"). False for text that is no
// rule, or a rule with day-of-year transitions ("Jn", "n"), which no zone uses.
bool ParsePosixTimeZone(const std::string& rule, TimeZoneInfo& info);

// The rule line at the end of a zone file (format version 2 and later); empty
// when the file has none.
std::string ReadZoneFileRule(const std::string& path);

struct LocalClock {
    int year, month, day, hour, minute, second;
    int millisecond = 0;
};
// The current local wall-clock time as the operating system keeps it.
LocalClock GetLocalClock();

} // namespace platform
