// The user's regional settings (the "Intl" values: clock, AM/PM texts, separators,
// date pictures) and the keyboard speed. Read on first use and again whenever a
// settings broadcast names "Intl" or "Windows" or no section. UI thread only.
#pragma once

#include <cstdint>

// Reads every value again, each falling back to its default.
void LoadIntlSettings();

int IntlCountry();
int IntlCurrencyDigits();
int IntlCurrencyFormat();
int IntlDigits();
int IntlLeadingZero();
int IntlMeasure();
int IntlNegativeCurrency();
// 1: 24-hour clock.
int IntlTimeFormat();
// 1: hours below 10 get a leading zero.
int IntlTimeLeadingZero();

// At most 30 characters each.
const char* IntlAmText();
const char* IntlPmText();
const char* IntlCountryName();
const char* IntlCurrencySymbol();
const char* IntlLanguage();
const char* IntlLongDate();
const char* IntlShortDate();

// The first character of the setting; NUL when it is empty.
char IntlDecimalChar();
char IntlListChar();
char IntlThousandChar();
char IntlTimeChar();

uint16_t KeyboardSpeed();
