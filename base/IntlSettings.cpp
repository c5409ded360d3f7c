#include "base/IntlSettings.h"

#include "base/Format.h"
#include "base/WinChange.h"
#include "platform/RegionalSettings.h"

namespace {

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

enum { iCountry, iCurrDigits, iCurrency, iDigits, iLZero, iMeasure, iNegCurr, iTime, iTLZero, kIntCount };
enum {
    s1159, s2359, sCountry, sCurrency, sDecimal, sLanguage, sLis, sLongDate, sShortDate, sThousand, sTime,
    kTextCount
};

IntRow g_ints[kIntCount] = {
    {"iCountry", 1, 1}, {"iCurrDigits", 2, 2}, {"iCurrency", 0, 0}, {"iDigits", 2, 2},  {"iLZero", 0, 0},
    {"iMeasure", 1, 1}, {"iNegCurr", 0, 0},    {"iTime", 0, 0},     {"iTLZero", 0, 0},
};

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
        if (!section || StrICmp(section, kSection[0]) == 0 || StrICmp(section, kSection[1]) == 0)
            LoadIntlSettings();
    }
};

ConfigChange g_configChange;

} // namespace

void LoadIntlSettings()
{
    for (IntRow& row : g_ints)
        row.value = platform::GetIntlProfileInt(row.key, row.defaultValue);
    for (TextRow& row : g_texts)
        platform::GetIntlProfileString(row.key, row.defaultValue, row.value, 31);
    g_keyboardSpeed = uint16_t(platform::GetKeyboardSpeed());
}

int IntlCountry() { return Int(iCountry); }
int IntlCurrencyDigits() { return Int(iCurrDigits); }
int IntlCurrencyFormat() { return Int(iCurrency); }
int IntlDigits() { return Int(iDigits); }
int IntlLeadingZero() { return Int(iLZero); }
int IntlMeasure() { return Int(iMeasure); }
int IntlNegativeCurrency() { return Int(iNegCurr); }
int IntlTimeFormat() { return Int(iTime); }
int IntlTimeLeadingZero() { return Int(iTLZero); }

const char* IntlAmText() { return Text(s1159); }
const char* IntlPmText() { return Text(s2359); }
const char* IntlCountryName() { return Text(sCountry); }
const char* IntlCurrencySymbol() { return Text(sCurrency); }
const char* IntlLanguage() { return Text(sLanguage); }
const char* IntlLongDate() { return Text(sLongDate); }
const char* IntlShortDate() { return Text(sShortDate); }

char IntlDecimalChar() { return Text(sDecimal)[0]; }
char IntlListChar() { return Text(sLis)[0]; }
char IntlThousandChar() { return Text(sThousand)[0]; }
char IntlTimeChar() { return Text(sTime)[0]; }

uint16_t KeyboardSpeed()
{
    EnsureLoaded();
    return g_keyboardSpeed;
}
