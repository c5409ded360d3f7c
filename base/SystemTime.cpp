/*
 * Converts between calendar fields and file-time counts by way of a day number, and compares
 * moments through those counts. SystemTimeToFileTime checks the fields before DaysSince1601
 * numbers the day; FileTimeToSystemTime goes back through DateFromDays. The two day functions
 * share one scheme of 400-year eras of 146097 days, so their constants have to agree.
 */
#include "base/SystemTime.h"

#include "platform/TimeZone.h"

namespace {

constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kMsPerDay = 86400000;

bool IsGregorianLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int MonthLength(int64_t year, int month)
{
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsGregorianLeap(year) ? 29 : lengths[month - 1];
}

// Days from 1601-01-01 to the date; years are counted from March so that the leap
// day comes last.
int64_t DaysSince1601(int64_t year, int month, int day)
{
    // January and February belong to the year before. For 1601-01-01, y is 1600, era 4, yearOfEra
    // 0 and dayOfYear 306, so 4 * 146097 + 306 - 584694 gives 0.
    int64_t y = year - (month <= 2 ? 1 : 0);
    int64_t era = y / 400;
    int64_t yearOfEra = y - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1601-01-01 is day 584694 counted from 0000-03-01 in this scheme.
    return era * 146097 + dayOfEra - 584694;
}

void DateFromDays(int64_t days, SystemTime& out)
{
    int64_t z = days + 584694;
    int64_t era = z / 146097;
    int64_t dayOfEra = z - era * 146097;
    // The corrections take out the leap days so that dividing by 365 gives a year from 0 to 399.
    // Day 0 has dayOfEra 306, yearOfEra 0 and mp 10, which leads back to 1601-01-01. The day
    // number must not be negative.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t mp = (5 * dayOfYear + 2) / 153;
    int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    int month = int(mp < 10 ? mp + 3 : mp - 9);
    out.year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    out.month = month;
    out.day = day;
    // 1601-01-01 was a Monday.
    out.dayOfWeek = int((days + 1) % 7);
}

} // namespace

bool SystemTimeToFileTime(const SystemTime& t, uint64_t& fileTime)
{
    // The month is tested before MonthLength uses it as an index.
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > MonthLength(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59 || t.milliseconds < 0 || t.milliseconds > 999)
        return false;
    uint64_t days = uint64_t(DaysSince1601(t.year, t.month, t.day));
    uint64_t ms = days * kMsPerDay + uint64_t(t.hour) * 3600000 + uint64_t(t.minute) * 60000 +
                  uint64_t(t.second) * 1000 + uint64_t(t.milliseconds);
    fileTime = ms * kTicksPerMs;
    return true;
}

bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& time)
{
    if (fileTime >= (uint64_t(1) << 63))
        return false;
    // Anything below a millisecond is dropped here.
    uint64_t ms = fileTime / kTicksPerMs;
    uint64_t msOfDay = ms % kMsPerDay;
    DateFromDays(int64_t(ms / kMsPerDay), time);
    time.hour = int(msOfDay / 3600000);
    time.minute = int(msOfDay / 60000 % 60);
    time.second = int(msOfDay / 1000 % 60);
    time.milliseconds = int(msOfDay % 1000);
    return true;
}

SystemTime LocalSystemTimeNow()
{
    platform::LocalClock c = platform::GetLocalClock();
    SystemTime now;
    now.year = c.year;
    now.month = c.month;
    now.day = c.day;
    now.hour = c.hour;
    now.minute = c.minute;
    now.second = c.second;
    now.milliseconds = c.millisecond;
    uint64_t fileTime = 0;
    // The way there and back fills in the day of the week. Should the conversion fail, the clock's
    // fields stay and dayOfWeek is 0.
    if (SystemTimeToFileTime(now, fileTime))
        FileTimeToSystemTime(fileTime, now);
    return now;
}

uint64_t SystemTimeValue(const SystemTime& time)
{
    // The 0 for invalid fields is also the count of 1601-01-01 00:00, so comparisons treat the two
    // as equal.
    uint64_t value = 0;
    SystemTimeToFileTime(time, value);
    return value;
}

int CompareSystemTime(const SystemTime& a, const SystemTime& b)
{
    const uint64_t x = SystemTimeValue(a), y = SystemTimeValue(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

bool IsNotEarlier(const SystemTime& a, const SystemTime& b)
{
    return CompareSystemTime(a, b) >= 0;
}

uint64_t TimeToFileTime(int64_t secondsSince1970)
{
    // The file-time count of 1970-01-01 00:00.
    constexpr uint64_t kUnixEpoch = 116444736000000000ULL;
    // Seconds before 1970 work through unsigned wrap-around: -1 gives kUnixEpoch less 10000000.
    return static_cast<uint64_t>(secondsSince1970) * 10000000ULL + kUnixEpoch;
}
