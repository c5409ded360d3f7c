// Date texts: the localized month and weekday names, date layouts (a pattern
// described once so that many values format quickly) and the default patterns of
// the user's regional settings.
//
// The pattern language: d dd (day), ddd dddd (weekday name), www wwww (week of the
// month), M MM MMM MMMM (month), yy yyyy (year), h hh (12-hour clock), H HH
// (24-hour clock), mm (minutes), ss (seconds), [am,pm] (the AM or PM text, nothing
// on the 24-hour clock), > before a field (that field from the end of the value's
// period), \x (the character x); every other character is copied.
#pragma once

#include <cstdint>
#include <string>

class DateTime;
class TimeOfDay;

// The time part of a pattern.
struct TimeLayout {
    uint8_t hour24 = 0;
    uint8_t leadingZero = 0;
    uint8_t showMinutes = 0;
    uint8_t showSeconds = 0;
    char separator = ' ';
    char am[11] = {};
    // Minutes and seconds only as far as the value's precision reaches.
    uint8_t byPrecision = 0;
    char pm[11] = {};
};

// A pattern described once: field order, forms, separators and time part.
struct DateLayout {
    enum Kind { Ordinary = 0, Week = 1, Range = 2 };
    enum Order { MonthDayYear = 0, DayMonthYear = 1, YearMonthDay = 2 };

    int kind = Ordinary;
    int order = MonthDayYear;
    int weekdayForm = 0; // 0 none, 3 abbreviated, 4 full
    int dayForm = 0;     // 0 none, 1 d, 2 dd, 3 www, 4 wwww
    int monthForm = 0;   // 0 none, 1 M, 2 MM, 3 MMM, 4 MMMM
    int yearForm = 0;    // 0 none, 1 yy, 2 yyyy
    int hasTime = 0;
    TimeLayout time;
    char weekdaySeparator[11] = {};
    char dateSeparator1[11] = {};
    char dateSeparator2[11] = {};
    char timeSeparator[11] = {};
    char rangeSeparator[11] = {};
    // Made from the locale's default pattern.
    uint8_t isDefault = 0;
};

// The localized names of the UI string table, loaded once.
class StringBufs {
public:
    StringBufs();
    static const StringBufs& Get();

    const char* FullMonth(int month) const { return m_fullMonths.At(month - 1); }
    const char* ShortMonth(int month) const { return m_shortMonths.At(month - 1); }
    // A further set of month names that input may use; 0 = January.
    const char* OtherMonth(int index) const { return m_otherMonths.At(index); }
    const char* FullWeekday(int weekday) const { return m_fullWeekdays.At(weekday); }
    const char* ShortWeekday(int weekday) const { return m_shortWeekdays.At(weekday); }
    // The month 1-12 a word names in any of the three sets, ignoring case; 0 for none.
    int MonthOfWord(const char* word) const;

    // The words for the earliest and the latest value, the AM and PM words of
    // input, and the formats of week numbers.
    const std::string& EarliestWord() const { return m_earliest; }
    const std::string& LatestWord() const { return m_latest; }
    const std::string& AmWord() const { return m_am; }
    const std::string& PmWord() const { return m_pm; }
    const std::string& WeekFormat(bool full) const { return full ? m_weekFull : m_weekShort; }

private:
    // Texts one after another with their terminators, and pointers into them.
    class Table {
    public:
        void Load(uint32_t firstId, int count);
        const char* At(int index) const { return m_buffer.data() + m_offsets[index]; }

    private:
        std::string m_buffer;
        size_t m_offsets[12] = {};
    };

    Table m_fullMonths, m_shortMonths, m_otherMonths, m_fullWeekdays, m_shortWeekdays;
    std::string m_earliest, m_latest, m_am, m_pm, m_weekFull, m_weekShort;
};

class GMSBase;
// The holder of the names (tests destroy it to load other texts).
GMSBase& StringBufsHolder();

// Describes a pattern; an empty pattern describes the locale's default at second
// precision, with the by-precision time part.
void MakeDateLayout(const char* pattern, DateLayout& layout);
// The time part of a pattern (date letters are plain text unless `dateFields`); an
// empty pattern gives the locale's clock, separator and AM/PM texts.
void MakeTimeLayout(const char* pattern, TimeLayout& layout, bool dateFields);
// The pattern itself, or for an empty one the locale's short date followed, finer
// than days, by its clock to the precision's minutes and seconds.
std::string DefaultPattern(const char* pattern, uint8_t precision);
// The pattern of a time layout; empty for a by-precision layout.
std::string TimeLayoutPattern(const TimeLayout& layout);
