#include "content/Rfc822Date.h"

#include "base/Format.h"
#include "settings/Params.h"

#include <cctype>
#include <cstring>
#include <exception>

namespace rfc822date {

enum Kind { End, Weekday, Month, Number, Zone, Punct, Other, Error };

struct Token {
    Kind kind = End;
    int value = 0;     // month 1-12, the number, the punctuation character
    int digits = 0;    // of a number
    int32_t offset = 0;  // of a zone, seconds east of UTC
};

const char* const kWeekdays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat",
                                 "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const kFullMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                   "july",    "august",   "september", "october", "november", "december"};

struct ZoneName {
    const char* name;
    int32_t hours;
    bool daylight;
};
const ZoneName kZones[] = {{"ut", 0, false},  {"utc", 0, false}, {"gmt", 0, false}, {"est", -5, false},
                           {"edt", -5, true}, {"cst", -6, false}, {"cdt", -6, true}, {"mst", -7, false},
                           {"mdt", -7, true}, {"pst", -8, false}, {"pdt", -8, true}, {"met", 1, false},
                           {"jst", 9, false}};

// The military letters: A to I −1 to −9 h, K to M −10 to −12 h, N to Y +1 to +12 h,
// Z UTC.
bool MilitaryZone(char c, int32_t& hours)
{
    c = char(tolower(uint8_t(c)));
    if (c >= 'a' && c <= 'i')
        hours = -(c - 'a' + 1);
    else if (c >= 'k' && c <= 'm')
        hours = -(c - 'k' + 10);
    else if (c >= 'n' && c <= 'y')
        hours = c - 'n' + 1;
    else if (c == 'z')
        hours = 0;
    else
        return false;
    return true;
}

class Scanner {
public:
    explicit Scanner(const char* text) : m_p(text) {}

    Token Next()
    {
        Token t;
        for (;;) {
            while (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n')
                ++m_p;
            if (*m_p != '(')
                break;
            // A comment naming a US zone is a token of its own; any other is skipped.
            static const char* const kUsZones[] = {"EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT"};
            bool named = false;
            for (const char* zone : kUsZones)
                named = named || StrNICmp(m_p + 1, zone, 3) == 0;
            SkipComment();
            if (named) {
                t.kind = Other;
                return t;
            }
        }
        if (!*m_p)
            return t;
        if (isdigit(uint8_t(*m_p))) {
            const char* start = m_p;
            int value = 0;
            while (isdigit(uint8_t(*m_p)) && m_p - start < 9)
                value = value * 10 + (*m_p++ - '0');
            while (isdigit(uint8_t(*m_p)))
                ++m_p;
            t.digits = int(m_p - start);
            t.kind = t.digits <= 4 ? Number : Error;
            t.value = value;
            return t;
        }
        if (isalpha(uint8_t(*m_p))) {
            const char* start = m_p;
            while (isalpha(uint8_t(*m_p)))
                ++m_p;
            Classify(std::string(start, size_t(m_p - start)), t);
            return t;
        }
        char c = *m_p++;
        t.kind = strchr("-+,:", c) ? Punct : Error;
        t.value = c;
        return t;
    }

private:
    void SkipComment()
    {
        int depth = 0;
        do {
            if (*m_p == '(')
                ++depth;
            else if (*m_p == ')')
                --depth;
            ++m_p;
        } while (*m_p && depth > 0);
    }

    static void Classify(const std::string& word, Token& t)
    {
        const char* w = word.c_str();
        t.kind = Error;
        for (const char* day : kWeekdays)
            if (StrICmp(w, day) == 0)
                t.kind = Weekday;
        for (int m = 0; m < 12; ++m)
            if (StrICmp(w, kMonths[m]) == 0 || StrICmp(w, kFullMonths[m]) == 0) {
                t.kind = Month;
                t.value = m + 1;
            }
        for (const ZoneName& zone : kZones)
            if (StrICmp(w, zone.name) == 0) {
                t.kind = Zone;
                t.offset = zone.hours * 3600 + (zone.daylight ? 3600 : 0);
            }
        int32_t hours;
        if (word.size() == 1 && MilitaryZone(word[0], hours)) {
            t.kind = Zone;
            t.offset = hours * 3600;
        }
    }

    const char* m_p;
};

bool IsNumber(const Token& t, int minDigits, int maxDigits)
{
    return t.kind == Number && t.digits >= minDigits && t.digits <= maxDigits;
}

bool IsPunct(const Token& t, char c) { return t.kind == Punct && t.value == c; }

// A numeric zone: h or hh gives hours, hhh or hhmm hours and minutes.
int32_t NumericZone(const Token& t)
{
    return t.digits <= 2 ? t.value * 3600 : (t.value / 100) * 3600 + (t.value % 100) * 60;
}

bool Parse(const char* text, AbsDate& out)
{
    Scanner scanner(text);
    Token t = scanner.Next();
    if (t.kind == End || t.kind == Error)
        return false;
    if (t.kind == Weekday) {
        if (!IsPunct(scanner.Next(), ','))
            return false;
        t = scanner.Next();
    }
    if (!IsNumber(t, 1, 2))
        return false;
    int day = t.value;
    t = scanner.Next();
    if (t.kind != Month)
        return false;
    int month = t.value;
    t = scanner.Next();
    int year;
    if (IsNumber(t, 2, 2))
        year = t.value < 70 ? 2000 + t.value : 1900 + t.value;
    else if (IsNumber(t, 4, 4))
        year = t.value;
    else
        return false;
    Token hour = scanner.Next();
    Token colon = scanner.Next();
    Token minute = scanner.Next();
    if (!IsNumber(hour, 1, 2) || !IsPunct(colon, ':') || !IsNumber(minute, 1, 2))
        return false;
    int second = 0;
    t = scanner.Next();
    if (IsPunct(t, ':')) {
        t = scanner.Next();
        if (!IsNumber(t, 1, 2))
            return false;
        second = t.value;
        t = scanner.Next();
    }
    int32_t offset;
    if (t.kind == Number) {
        offset = NumericZone(t);
    } else if (t.kind == Zone) {
        offset = t.offset;
    } else if (IsPunct(t, '-') || IsPunct(t, '+')) {
        Token n = scanner.Next();
        if (!IsNumber(n, 1, 4))
            return false;
        offset = t.value == '-' ? -NumericZone(n) : NumericZone(n);
    } else {
        offset = GetParamBool(PRM_TimeZone_AssumeLocal) ? AbsDate::Now().GetBias() : 0;
    }
    out = AbsDate(year, month, day, hour.value, minute.value, second, offset);
    return true;
}

} // namespace rfc822date

bool TryParseRfc822(const char* text, AbsDate& out)
{
    try {
        return rfc822date::Parse(text, out);
    } catch (const std::exception&) {
        return false;
    }
}

AbsDate ParseRfc822(const char* text)
{
    AbsDate date;
    return TryParseRfc822(text, date) ? date : AbsDate::NowUtc();
}
