/*
 * Keeps one process-wide map of regional settings, filled from a locale on the first read or
 * replaced as a whole by the caller. Filling turns the locale's strftime formats into picture text
 * and clock flags, and its other fields into ANSI text or small numbers. A key that yields nothing
 * usable stays absent, and the getters then answer with the caller's default. The getters and the
 * setter share the map under one mutex.
 */
#include "platform/RegionalSettings.h"

#include "platform/CodePage.h"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace platform {

namespace regional {

std::mutex g_lock;
bool g_seeded = false;
IntlValues g_values;

// Holds the lock.
const IntlValues& Values()
{
    // The flag is set before the locale is read, so a locale that fails to load leaves an empty
    // map and is not tried again.
    if (!g_seeded) {
        g_seeded = true;
        g_values = IntlValuesFromLocale("");
    }
    return g_values;
}

bool IsAscii(const char* s)
{
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) > 0x7F)
            return false;
    return true;
}

// "C.UTF-8" counts as the C locale too, through the "C." prefix.
bool IsCLocale(locale_t loc, int category)
{
    const char* name = nl_langinfo_l(_NL_LOCALE_NAME(category), loc);
    return !name || !*name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

// Stores the locale's text in the ANSI code page, unless the page cannot hold it.
void Put(IntlValues& values, const char* key, const char* text, bool utf8)
{
    if (!text)
        return;
    if (IsAscii(text)) {
        values[key] = text;
    } else if (utf8) {
        std::string ansi = Utf8ToAnsi(text);
        // The round trip detects characters the code page lacks: if the text comes back changed,
        // the key is left out.
        if (AnsiToUtf8(ansi) == text)
            values[key] = ansi;
    }
}

} // namespace regional

// Literal letters with a picture meaning get a backslash: "%d de %B" becomes "dd \de MMMM".
std::string DatePictureFromStrftime(const std::string& format)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            // Letters of the picture language and its specials stay literal.
            if (std::strchr("dMyhHmsw[]>\\", c))
                out += '\\';
            out += c;
            continue;
        }
        if (++i == format.size())
            return std::string();
        switch (format[i]) {
        case 'd': out += "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += "MM"; break;
        case 'y': out += "yy"; break;
        case 'Y': out += "yyyy"; break;
        case 'b':
        case 'h': out += "MMM"; break;
        case 'B': out += "MMMM"; break;
        case 'a': out += "ddd"; break;
        case 'A': out += "dddd"; break;
        case 'D': out += "MM/dd/yy"; break;
        case 'F': out += "yyyy-MM-dd"; break;
        case '%': out += '%'; break;
        case 'n':
        case 't': out += ' '; break;
        default: return std::string();
        }
    }
    return out;
}

IntlValues TimeValuesFromStrftime(std::string format, const char* ampmFormat)
{
    IntlValues values;
    auto expand = [&format](const char* from, const std::string& to) {
        for (size_t i = 0; (i = format.find(from, i)) != std::string::npos; i += to.size())
            format.replace(i, 2, to);
    };
    // "%r" goes first because its replacement may itself contain "%T" or "%R", which the next two
    // calls expand.
    expand("%r", ampmFormat && *ampmFormat ? ampmFormat : "%I:%M:%S %p");
    expand("%T", "%H:%M:%S");
    expand("%R", "%H:%M");
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        char c = format[i + 1];
        // The first hour conversion decides all three values: "%I:%M:%S %p" gives iTime 0, iTLZero
        // 1 and sTime ":". In "%H%M" a conversion follows directly, so sTime stays unset.
        if (c == 'H' || c == 'k' || c == 'I' || c == 'l') {
            values["iTime"] = (c == 'H' || c == 'k') ? "1" : "0";
            values["iTLZero"] = (c == 'H' || c == 'I') ? "1" : "0";
            if (i + 2 < format.size() && format[i + 2] != '%' && regional::IsAscii(format.substr(i + 2, 1).c_str()))
                values["sTime"] = format.substr(i + 2, 1);
            break;
        }
        // Steps over the conversion letter, so the second '%' of "%%H" does not start a
        // conversion.
        ++i;
    }
    return values;
}

IntlValues IntlValuesFromLocale(const char* localeName)
{
    IntlValues values;
    // A separate locale object leaves the process's own locale untouched.
    locale_t loc = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK | LC_MONETARY_MASK | LC_MEASUREMENT_MASK, localeName,
                             locale_t(0));
    if (!loc)
        return values;
    bool utf8 = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
    if (!regional::IsCLocale(loc, LC_TIME)) {
        std::string picture = DatePictureFromStrftime(nl_langinfo_l(D_FMT, loc));
        regional::Put(values, "sShortDate", picture.empty() ? nullptr : picture.c_str(), utf8);
        values.merge(TimeValuesFromStrftime(nl_langinfo_l(T_FMT, loc), nl_langinfo_l(T_FMT_AMPM, loc)));
        regional::Put(values, "s1159", nl_langinfo_l(AM_STR, loc), utf8);
        regional::Put(values, "s2359", nl_langinfo_l(PM_STR, loc), utf8);
    }
    if (!regional::IsCLocale(loc, LC_NUMERIC)) {
        regional::Put(values, "sDecimal", nl_langinfo_l(RADIXCHAR, loc), utf8);
        regional::Put(values, "sThousand", nl_langinfo_l(THOUSEP, loc), utf8);
    }
    if (!regional::IsCLocale(loc, LC_MONETARY)) {
        const char* currency = nl_langinfo_l(CRNCYSTR, loc);
        // The first character of CRNCYSTR gives the symbol's position and is skipped.
        if (currency && *currency && currency[0] != '.')
            regional::Put(values, "sCurrency", currency + 1, utf8);
        bool precedes = *nl_langinfo_l(__P_CS_PRECEDES, loc) == 1;
        bool spaced = *nl_langinfo_l(__P_SEP_BY_SPACE, loc) == 1;
        // Bit 0 means the symbol follows the amount, bit 1 that a space separates them: a
        // following, spaced symbol gives 1 + 2 = 3.
        values["iCurrency"] = std::to_string((precedes ? 0 : 1) + (spaced ? 2 : 0));
        int digits = *nl_langinfo_l(__FRAC_DIGITS, loc);
        // CHAR_MAX means the locale does not specify the digits.
        if (digits != CHAR_MAX)
            values["iCurrDigits"] = std::to_string(digits);
    }
    if (!regional::IsCLocale(loc, LC_MEASUREMENT)) {
        int measure = *nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
        if (measure == 1 || measure == 2)
            values["iMeasure"] = measure == 1 ? "0" : "1";
    }
    // The langinfo strings belong to the locale object, so it is freed only after they are copied.
    freelocale(loc);
    return values;
}

int GetIntlProfileInt(const char* key, int defaultValue)
{
    std::lock_guard<std::mutex> lock(regional::g_lock);
    auto it = regional::Values().find(key);
    if (it == regional::Values().end())
        return defaultValue;
    return int(std::strtol(it->second.c_str(), nullptr, 10));
}

size_t GetIntlProfileString(const char* key, const char* defaultValue, char* buffer, size_t size)
{
    if (size == 0)
        return 0;
    // text may point into the map, so the lock must last until the copy is done.
    std::lock_guard<std::mutex> lock(regional::g_lock);
    auto it = regional::Values().find(key);
    const char* text = it == regional::Values().end() ? defaultValue : it->second.c_str();
    // With size 4, "12345" is cut to "123" and 3 is returned.
    size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return n;
}

void SetIntlProfile(IntlValues values)
{
    std::lock_guard<std::mutex> lock(regional::g_lock);
    // Marks the map as seeded, so a later first read does not overwrite these values with the
    // locale's.
    regional::g_seeded = true;
    regional::g_values = std::move(values);
}

unsigned GetKeyboardSpeed() { return 31; }

void ResetNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

} // namespace platform
