#include "content/Rfc822Date.h"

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

bool Parse(const char* text, AbsDate& out)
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
        return rfc822date::Parse(text, out);
    } catch (const std::exception&) {
        return false;
    }
}

AbsDate ParseRfc822(const char* text, bool* noDate)
{
    AbsDate date;
    const bool parsed = TryParseRfc822(text, date);
    if (noDate)
        *noDate = !parsed;
    return parsed ? date : AbsDate::NowUtc();
}
