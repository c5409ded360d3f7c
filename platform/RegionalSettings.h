// The user's regional settings, answered the way the "Intl" section of the system
// profile answers them: a key's value, or the caller's default for a key the
// system does not set. The values are seeded once from the user's locale
// (LC_TIME, LC_NUMERIC, LC_MONETARY, LC_MEASUREMENT); a category left at the C
// locale sets nothing, so its keys keep the program's defaults.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace platform {

using IntlValues = std::map<std::string, std::string>;

// The leading decimal number of the key's value (0 when it has none), or the default.
int GetIntlProfileInt(const char* key, int defaultValue);
// Copies the value, or the default, into buffer[size], at most size-1 characters
// and a terminator; returns the number of characters copied.
size_t GetIntlProfileString(const char* key, const char* defaultValue, char* buffer, size_t size);
// Replaces every value (as when the user changes the regional settings).
void SetIntlProfile(IntlValues values);

// The values a locale gives ("" = the locale of the environment), in the ANSI
// code page; a text the page cannot hold is left out.
IntlValues IntlValuesFromLocale(const char* localeName);
// A strftime date format as a date picture ("%d.%m.%Y" → "dd.MM.yyyy"); empty
// when it holds a conversion with no picture form.
std::string DatePictureFromStrftime(const std::string& format);

// A strftime time format as the clock settings: "iTime" (1: 24 hours), "iTLZero"
// (1: leading zero) and "sTime" (the separator after the hour); "%r" is read as
// `ampmFormat`.
IntlValues TimeValuesFromStrftime(std::string format, const char* ampmFormat);

// The keyboard repeat speed, 0 (slow) to 31 (fast). The repeat rate of the
// display server is out of reach below the UI, so this is the fastest setting.
unsigned GetKeyboardSpeed();

// GTK sets every locale category from the environment when it starts; numbers
// must keep '.' as their decimal point ("%g", real-number parameters), so the
// application object calls this right after the toolkit is up.
void ResetNumericLocale();

} // namespace platform
