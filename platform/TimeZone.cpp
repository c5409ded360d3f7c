/*
 * Fills a TimeZoneInfo from a POSIX rule, and reads the wall clock. GetTimeZoneInfo picks the
 * source and passes the text to ParsePosixTimeZone, directly or after ReadZoneFileRule has cut it
 * from a zone file. The parser moves one Reader through ZoneName, SignedTime and Transition, each
 * of which leaves the cursor after what it took. When one of them fails, the whole parse is given
 * up, since the cursor may stand in the middle of a part.
 */
#include "platform/TimeZone.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

namespace platform {

namespace tzrule {

constexpr const char* kZoneDir = "/usr/share/zoneinfo/";
constexpr const char* kLocalZoneFile = "/etc/localtime";

// A cursor over the rule text.
struct Reader {
    const std::string& s;
    size_t i = 0;

    bool AtEnd() const { return i >= s.size(); }
    char Peek() const { return AtEnd() ? '\0' : s[i]; }
    bool Take(char c)
    {
        if (Peek() != c)
            return false;
        ++i;
        return true;
    }
    bool Number(int& value, int maxDigits)
    {
        int digits = 0;
        value = 0;
        while (digits < maxDigits && std::isdigit(static_cast<unsigned char>(Peek()))) {
            value = value * 10 + (s[i++] - '0');
            ++digits;
        }
        return digits > 0;
    }
};

// "CET", or "<-03>" / "<+0530>" for names that hold signs and digits.
bool ZoneName(Reader& r)
{
    size_t start = r.i;
    if (r.Take('<')) {
        while (!r.AtEnd() && r.Peek() != '>')
            ++r.i;
        // The brackets count in the length, so 5 means at least three characters inside: "<-03>"
        // just fits.
        return r.Take('>') && r.i - start >= 5;
    }
    while (std::isalpha(static_cast<unsigned char>(r.Peek())))
        ++r.i;
    return r.i - start >= 3;
}

// [+-]hh[:mm[:ss]] in seconds. Offsets take hours up to 24, transition times up
// to 167 in either direction.
bool SignedTime(Reader& r, int32_t& seconds, int maxHours)
{
    int sign = 1;
    if (r.Take('-'))
        sign = -1;
    else
        r.Take('+');
    int h = 0, m = 0, sec = 0;
    if (!r.Number(h, 3) || h > maxHours)
        return false;
    if (r.Take(':')) {
        if (!r.Number(m, 2) || m > 59)
            return false;
        if (r.Take(':') && (!r.Number(sec, 2) || sec > 59))
            return false;
    }
    // "-1" gives -3600 and "5:30" gives 19800; the sign covers the minutes and seconds too.
    seconds = sign * (h * 3600 + m * 60 + sec);
    return true;
}

// ",Mm.w.d[/time]"
bool Transition(Reader& r, ZoneTransition& t)
{
    if (!r.Take(',') || !r.Take('M'))
        return false; // day-of-year forms are not supported
    int month = 0, week = 0, weekday = 0;
    if (!r.Number(month, 2) || month < 1 || month > 12 || !r.Take('.') || !r.Number(week, 1) || week < 1 ||
        week > 5 || !r.Take('.') || !r.Number(weekday, 1) || weekday > 6)
        return false;
    int32_t time = 2 * 3600;
    if (r.Take('/') && !SignedTime(r, time, 167))
        return false;
    // Times outside one day move the date by whole days.
    int shift = time >= 0 ? time / 86400 : -((-time + 86399) / 86400);
    // "/-1" comes in as -3600: shift is -1 and time becomes 82800, which is 23:00 of the day
    // before. "/26" gives shift 1 and 02:00. Rounding down keeps time between 0 and 86399.
    time -= shift * 86400;
    t.year = 0;
    t.month = month;
    t.day = week;
    t.dayOfWeek = weekday;
    t.hour = time / 3600;
    t.minute = time / 60 % 60;
    t.second = time % 60;
    t.dayShift = shift;
    return true;
}

bool ReadFile(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool FromZoneFile(const std::string& path, TimeZoneInfo& info)
{
    std::string rule = ReadZoneFileRule(path);
    return !rule.empty() && ParsePosixTimeZone(rule, info);
}

} // namespace tzrule

bool ParsePosixTimeZone(const std::string& rule, TimeZoneInfo& info)
{
    tzrule::Reader r{rule};
    // Filled apart from info, so that a rule that fails halfway leaves the caller's values alone.
    TimeZoneInfo result;
    int32_t stdOffset = 0;
    if (!tzrule::ZoneName(r) || !tzrule::SignedTime(r, stdOffset, 24))
        return false;
    result.bias = stdOffset;
    if (!r.AtEnd()) {
        if (!tzrule::ZoneName(r))
            return false;
        // Daylight time is one hour ahead unless the rule gives an offset. Offsets grow westward,
        // so ahead means smaller: "CET-1CEST" gives -3600, then -7200, and a daylightBias of
        // -3600.
        int32_t dstOffset = stdOffset - 3600;
        if (!r.AtEnd() && r.Peek() != ',' && !tzrule::SignedTime(r, dstOffset, 24))
            return false;
        result.daylightBias = dstOffset - stdOffset;
        if (r.AtEnd()) {
            // A daylight name without rules: the C library's default rules.
            static const std::string kDefault = ",M3.2.0,M11.1.0";
            tzrule::Reader d{kDefault};
            if (!tzrule::Transition(d, result.daylightDate) || !tzrule::Transition(d, result.standardDate))
                return false;
        } else if (!tzrule::Transition(r, result.daylightDate) || !tzrule::Transition(r, result.standardDate) ||
                   !r.AtEnd()) {
            return false;
        }
    }
    info = result;
    return true;
}

std::string ReadZoneFileRule(const std::string& path)
{
    std::string content;
    // A TZif header takes 44 bytes, and the byte after the magic is the version; files of version
    // 1 have no footer.
    if (!tzrule::ReadFile(path, content) || content.size() < 44 || content.compare(0, 4, "TZif") != 0 ||
        content[4] < '2' || content.back() != '\n')
        return std::string();
    // The search starts before the final newline and finds the one that opens the footer. An empty
    // footer gives an empty rule.
    size_t start = content.rfind('\n', content.size() - 2);
    if (start == std::string::npos)
        return std::string();
    return content.substr(start + 1, content.size() - start - 2);
}

TimeZoneInfo GetTimeZoneInfo()
{
    TimeZoneInfo info;
    const char* tz = std::getenv("TZ");
    if (tz) {
        std::string value(tz);
        if (value.empty())
            return info; // an empty TZ means UTC
        // "Europe/Berlin" fails here, since no offset follows the letters "Europe", and is then
        // tried as a file.
        if (value[0] != ':' && ParsePosixTimeZone(value, info))
            return info;
        if (value[0] == ':')
            value.erase(0, 1);
        if (!value.empty() && tzrule::FromZoneFile(value[0] == '/' ? value : tzrule::kZoneDir + value, info))
            return info;
        // A TZ that is set but gives no zone means UTC; /etc/localtime is not asked.
        return TimeZoneInfo();
    }
    if (!tzrule::FromZoneFile(tzrule::kLocalZoneFile, info))
        info = TimeZoneInfo();
    return info;
}

LocalClock GetLocalClock()
{
    // localtime_r need not look at TZ itself, so tzset loads the zone first.
    tzset();
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t now = ts.tv_sec;
    struct tm tm {};
    localtime_r(&now, &tm);
    // A leap second, 60, is given as 59 to stay in the usual range.
    return {tm.tm_year + 1900,  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec,
            int(ts.tv_nsec / 1000000)};
}

} // namespace platform
