#include "content/Rfc822Date.h"

#include "base/CalendarDate.h"
#include "base/CharStream.h"
#include "base/DateHeaderScanner.h"
#include "settings/Params.h"

#include <exception>

namespace rfc822date {

struct Token {
    int kind = DATE_End;
    DATESTYPE value;
};

class Reader {
public:
    explicit Reader(const char* text) : m_stream(text), m_scanner(&m_stream) {}
    Token Next()
    {
        Token t;
        t.kind = m_scanner.NextToken();
        t.value = *m_scanner.TokenValue();
        return t;
    }

private:
    ConstCharIStream m_stream;
    DATEScanner m_scanner;
};

bool IsNumber(const Token& t, int minDigits, int maxDigits)
{
    return t.kind >= DATE_Number1 + minDigits - 1 && t.kind <= DATE_Number1 + maxDigits - 1;
}

// A numeric zone: h or hh gives hours, hhh or hhmm hours and minutes.
int32_t NumericZone(const Token& t)
{
    const int32_t n = t.value.number;
    return t.kind <= DATE_Number2 ? n * 3600 : (n / 100) * 3600 + (n % 100) * 60;
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The form nearly every server writes, "Sun, 13 Dec 2026 10:05:13 +0000" (weekday
// optional, day of one or two digits, named zone or comment after the numeric zone
// ignored), read without the scanner. False for anything else, which the scanner
// reads; both give the same date for every text this one accepts.
//
// The text is read strictly from left to right and every byte is looked at only
// after the one before it matched: a text cut anywhere (an overview field ends at its
// NUL) is never read past its end.
struct CommonFields {
    int year, month, day, hour, minute, second;
    int32_t zone;
};

bool ReadCommon(const char* p, CommonFields& out)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The two digits at p, moving past them; -1 (p where it stood) when either is none.
    auto two = [&](const char*& at) {
        if (!digit(at[0]) || !digit(at[1]))
            return -1;
        const int value = (at[0] - '0') * 10 + (at[1] - '0');
        at += 2;
        return value;
    };
    auto is = [](const char*& at, char c) {
        if (*at != c)
            return false;
        ++at;
        return true;
    };
    if (!digit(p[0])) {
        // Letters are only a weekday here when nothing but ", " follows them.
        bool day = false;
        for (const char* name : kDays)
            day = day || (p[0] == name[0] && p[1] == name[1] && p[2] == name[2]);
        if (!day)
            return false;
        p += 3;
        if (!is(p, ',') || !is(p, ' '))
            return false;
    }
    if (!digit(p[0]))
        return false;
    int day = *p++ - '0';
    if (digit(p[0]))
        day = day * 10 + (*p++ - '0');
    if (!is(p, ' '))
        return false;
    int month = 0;
    for (int m = 0; m < 12 && month == 0; ++m)
        if (p[0] == kMonths[m][0] && p[1] == kMonths[m][1] && p[2] == kMonths[m][2])
            month = m + 1;
    if (month == 0)
        return false;
    p += 3;
    if (!is(p, ' '))
        return false;
    const int century = two(p);
    if (century < 0)
        return false;
    const int yy = two(p);
    if (yy < 0 || !is(p, ' '))
        return false;
    const int hour = two(p);
    if (hour < 0 || !is(p, ':'))
        return false;
    const int minute = two(p);
    if (minute < 0 || !is(p, ':'))
        return false;
    const int second = two(p);
    if (second < 0 || !is(p, ' '))
        return false;
    const char sign = *p;
    if (sign != '+' && sign != '-')
        return false;
    ++p;
    const int zoneHours = two(p);
    if (zoneHours < 0)
        return false;
    const int zoneMinutes = two(p);
    if (zoneMinutes < 0 || digit(p[0]))
        return false;
    const int32_t zone = zoneHours * 3600 + zoneMinutes * 60;
    out = CommonFields{century * 100 + yy, month, day, hour, minute, second, sign == '-' ? -zone : zone};
    return true;
}

bool ParseCommon(const char* p, AbsDate& out)
{
    CommonFields f;
    if (!ReadCommon(p, f))
        return false;
    out = AbsDate(f.year, f.month, f.day, f.hour, f.minute, f.second, f.zone);
    return true;
}

bool ParseTokens(const char* text, AbsDate& out)
{
    Reader reader(text);
    Token t = reader.Next();
    if (t.kind == DATE_End || t.kind == DATE_Other)
        return false;
    if (t.kind == DATE_Day) {
        if (reader.Next().kind != DATE_Comma)
            return false;
        t = reader.Next();
    }
    if (!IsNumber(t, 1, 2))
        return false;
    const int day = t.value.number;
    t = reader.Next();
    if (t.kind != DATE_Month)
        return false;
    const int month = t.value.number;
    t = reader.Next();
    int year;
    if (t.kind == DATE_Number2)
        year = t.value.number < 70 ? 2000 + t.value.number : 1900 + t.value.number;
    else if (t.kind == DATE_Number4)
        year = t.value.number;
    else
        return false;
    const Token hour = reader.Next();
    if (!IsNumber(hour, 1, 2) || reader.Next().kind != DATE_Colon)
        return false;
    const Token minute = reader.Next();
    if (!IsNumber(minute, 1, 2))
        return false;
    int second = 0;
    t = reader.Next();
    if (t.kind == DATE_Colon) {
        t = reader.Next();
        if (!IsNumber(t, 1, 2))
            return false;
        second = t.value.number;
        t = reader.Next();
    }
    int32_t offset;
    if (IsNumber(t, 1, 4)) {
        offset = NumericZone(t);
    } else if (t.kind == DATE_Zone) {
        offset = t.value.number + (t.value.daylight ? 3600 : 0);
    } else if (t.kind == DATE_Minus || t.kind == DATE_Plus) {
        const Token n = reader.Next();
        if (!IsNumber(n, 1, 4))
            return false;
        offset = t.kind == DATE_Minus ? -NumericZone(n) : NumericZone(n);
    } else {
        // A zone named only in a comment is no zone: the setting decides.
        offset = GetParamBool(PRM_TimeZone_AssumeLocal) ? AbsDate::Now().GetBias() : 0;
    }
    out = AbsDate(year, month, day, hour.value.number, minute.value.number, second, offset);
    return true;
}

} // namespace rfc822date

bool TryParseRfc822(const char* text, AbsDate& out)
{
    if (!text)
        return false;
    try {
        return rfc822date::ParseCommon(text, out) || rfc822date::ParseTokens(text, out);
    } catch (const std::exception&) {
        return false;
    }
}

bool Rfc822Seconds(const char* text, int32_t& seconds)
{
    rfc822date::CommonFields f;
    if (!text || !rfc822date::ReadCommon(text, f))
        return false;
    // Only values the date class takes as they are: the first and last years are its
    // special values, and anything it would refuse is left to ParseRfc822.
    if (f.year <= DateTime::MinYear || f.year >= DateTime::MaxYear || f.hour > 23 || f.minute > 59 || f.second > 59)
        return false;
    const int32_t day = ToJulianDay(f.year, f.month, f.day);
    if (day < 0)
        return false;
    // As AbsDate::ToTimeT counts: the local seconds less the zone's, within 0 ... INT32_MAX.
    constexpr int32_t kJulian1970 = 2440588;
    const int64_t utc =
        (int64_t(day) - kJulian1970) * 86400 + f.hour * 3600 + f.minute * 60 + f.second - int64_t(f.zone);
    seconds = utc < 0 ? 0 : utc > INT32_MAX ? INT32_MAX : int32_t(utc);
    return true;
}

AbsDate ParseRfc822(const char* text, bool* noDate)
{
    AbsDate date;
    const bool parsed = TryParseRfc822(text, date);
    if (noDate)
        *noDate = !parsed;
    return parsed ? date : AbsDate::NowUtc();
}
