// A moment split into calendar fields, and its 64-bit file-time form: the count of
// 100-nanosecond intervals since 1601-01-01 00:00, computed by calendar arithmetic
// (the Gregorian calendar extended backwards) without any time zone. Which zone the
// fields are in is the caller's business; the address book keeps UTC.
#pragma once

#include <cstdint>

struct SystemTime {
    int year = 0;
    int month = 0;
    int dayOfWeek = 0;  // 0 Sunday … 6 Saturday
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;

    bool operator==(const SystemTime&) const = default;
};

// False, out untouched, for fields that form no moment between the years 1601 and
// 30827: a month outside 1 to 12, a day the month does not have, an hour past 23, a
// minute or second past 59, milliseconds past 999. The day of the week is ignored.
bool SystemTimeToFileTime(const SystemTime& time, uint64_t& fileTime);
// Every field, the day of the week included. False, out untouched, at and beyond
// 2^63 (past the year 30827).
bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& time);

// The present local time to the millisecond.
SystemTime LocalSystemTimeNow();

// The moment as a file-time count; 0 for fields that form no moment.
uint64_t SystemTimeValue(const SystemTime& time);
// -1 when a is earlier than b, 0 when they are the same moment (the day of the week
// is not compared), 1 when a is later.
int CompareSystemTime(const SystemTime& a, const SystemTime& b);
// a is the same moment as b or later.
bool IsNotEarlier(const SystemTime& a, const SystemTime& b);
// Seconds since 1970-01-01 00:00 as a file-time count.
uint64_t TimeToFileTime(int64_t secondsSince1970);
