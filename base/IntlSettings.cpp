/*
 * Keeps the regional settings and the keyboard speed in memory, so that callers do not query the
 * platform each time. The public accessors pass a row number to Int or Text, which fill the tables
 * on the first call and then return the row's value. LoadIntlSettings refills everything in place,
 * whether it is reached from that first access, from a settings change or from outside.
 */
#include "base/IntlSettings.h"

#include "base/Format.h"
#include "base/WinChange.h"
#include "platform/RegionalSettings.h"

namespace intl {

constexpr const char* kSection[] = {"Intl", "Windows"};

struct IntRow {
    const char* key;
    int defaultValue;
    int value;
};

struct TextRow {
    const char* key;
    const char* defaultValue;
    char value[32];
};

// The row numbers of g_ints, in the order of its initialisers, as the next enum is for g_texts. A
// key added to a table needs its enumerator at the same position, or accessors read the wrong row.
enum { iCountry, iCurrDigits, iCurrency, iDigits, iLZero, iMeasure, iNegCurr, iTime, iTLZero, kIntCount };
enum {
    s1159, s2359, sCountry, sCurrency, sDecimal, sLanguage, sLis, sLongDate, sShortDate, sThousand, sTime,
    kTextCount
};

IntRow g_ints[kIntCount] = {
    {"iCountry", 1, 1}, {"iCurrDigits", 2, 2}, {"iCurrency", 0, 0}, {"iDigits", 2, 2},  {"iLZero", 0, 0},
    {"iMeasure", 1, 1}, {"iNegCurr", 0, 0},    {"iTime", 0, 0},     {"iTLZero", 0, 0},
};

// The values start empty, unlike those of g_ints, so a text is usable only after a load.
TextRow g_texts[kTextCount] = {
    {"s1159", "AM", {}},
    {"s2359", "PM", {}},
    {"sCountry", "United States", {}},
    {"sCurrency", "$", {}},
    {"sDecimal", ".", {}},
    {"sLanguage", "enu", {}},
    {"sLis", ",", {}},
    {"sLongDate", "dddd, MMMM dd, yyyy", {}},
    {"sShortDate", "M/d/yy", {}},
    {"sThousand", ",", {}},
    {"sTime", ":", {}},
};

bool g_loaded = false;
uint16_t g_keyboardSpeed = 31;

void EnsureLoaded()
{
    // The flag is set before the load, so an accessor called during loading returns the present
    // value instead of starting another load.
    if (!g_loaded) {
        g_loaded = true;
        LoadIntlSettings();
    }
}

int Int(int row)
{
    EnsureLoaded();
    return g_ints[row].value;
}

// The pointer leads into g_texts itself. It stays valid, but the next reload overwrites the text
// behind it, so a caller that needs the old text must copy it.
const char* Text(int row)
{
    EnsureLoaded();
    return g_texts[row].value;
}

// Reloads the regional settings when they may have changed.
class ConfigChange : public WinChange {
public:
    void OnSettingChange(const char* section) override
    {
        // The null test comes first, so StrICmp is not reached without a section.
        if (!section || StrICmp(section, kSection[0]) == 0 || StrICmp(section, kSection[1]) == 0)
            LoadIntlSettings();
    }
};

ConfigChange g_configChange;

} // namespace intl

void LoadIntlSettings()
{
    for (intl::IntRow& row : intl::g_ints)
        row.value = platform::GetIntlProfileInt(row.key, row.defaultValue);
    // The limit passed is one less than the size of IntRow's counterpart buffer, TextRow::value;
    // change the two together.
    for (intl::TextRow& row : intl::g_texts)
        platform::GetIntlProfileString(row.key, row.defaultValue, row.value, 31);
    intl::g_keyboardSpeed = uint16_t(platform::GetKeyboardSpeed());
}

int IntlCountry() { return intl::Int(intl::iCountry); }
int IntlCurrencyDigits() { return intl::Int(intl::iCurrDigits); }
int IntlCurrencyFormat() { return intl::Int(intl::iCurrency); }
int IntlDigits() { return intl::Int(intl::iDigits); }
int IntlLeadingZero() { return intl::Int(intl::iLZero); }
int IntlMeasure() { return intl::Int(intl::iMeasure); }
int IntlNegativeCurrency() { return intl::Int(intl::iNegCurr); }
int IntlTimeFormat() { return intl::Int(intl::iTime); }
int IntlTimeLeadingZero() { return intl::Int(intl::iTLZero); }

const char* IntlAmText() { return intl::Text(intl::s1159); }
const char* IntlPmText() { return intl::Text(intl::s2359); }
const char* IntlCountryName() { return intl::Text(intl::sCountry); }
const char* IntlCurrencySymbol() { return intl::Text(intl::sCurrency); }
const char* IntlLanguage() { return intl::Text(intl::sLanguage); }
const char* IntlLongDate() { return intl::Text(intl::sLongDate); }
const char* IntlShortDate() { return intl::Text(intl::sShortDate); }

char IntlDecimalChar() { return intl::Text(intl::sDecimal)[0]; }
char IntlListChar() { return intl::Text(intl::sLis)[0]; }
char IntlThousandChar() { return intl::Text(intl::sThousand)[0]; }
char IntlTimeChar() { return intl::Text(intl::sTime)[0]; }

uint16_t KeyboardSpeed()
{
    intl::EnsureLoaded();
    return intl::g_keyboardSpeed;
}
