/*
 * Checks how system setting changes reach listeners and how the regional settings are loaded,
 * cached and reloaded. Tests replace the system's profile, then either load directly or broadcast
 * a change, and read the result through the accessors. Profile and loaded values are shared by the
 * whole process, so each test sets up its own profile first. The last test covers turning strftime
 * patterns and locale names into such profile values.
 */
#include "base/IntlSettings.h"
#include "base/WinChange.h"
#include "platform/RegionalSettings.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Shared by all recorders, so the order of entries shows the order in which they were called.
std::vector<std::string> g_heard;

// Static, as every listener is: they stay in the list for the whole run.
struct Recorder : WinChange {
    explicit Recorder(const char* name) : name(name) {}
    void OnSettingChange(const char* section) override
    {
        // A null section is written as "-", which keeps it apart from a named one.
        g_heard.push_back(name + std::string(":") + (section ? section : "-"));
    }
    void OnSysColourChange() override { g_heard.push_back(name + std::string(":colours")); }
    const char* name;
};
// Objects in one file are constructed in the order declared, so C joins the list last and is
// called first.
Recorder g_a("A"), g_b("B"), g_c("C");

} // namespace

TEST(WinChange, BroadcastsReachTheNewestListenerFirst)
{
    g_heard.clear();
    BroadcastSettingChange("Colors");
    BroadcastSysColourChange();
    BroadcastSettingChange(nullptr);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"C:Colors", "B:Colors", "A:Colors", "C:colours", "B:colours",
                                                 "A:colours", "C:-", "B:-", "A:-"}));
}

TEST(IntlSettings, DefaultsWhenTheSystemSetsNothing)
{
    // An empty profile leaves each value at its built-in default, which is that of the United
    // States.
    platform::SetIntlProfile({});
    LoadIntlSettings();
    EXPECT_EQ(IntlCountry(), 1);
    EXPECT_EQ(IntlCurrencyDigits(), 2);
    EXPECT_EQ(IntlCurrencyFormat(), 0);
    EXPECT_EQ(IntlDigits(), 2);
    EXPECT_EQ(IntlLeadingZero(), 0);
    EXPECT_EQ(IntlMeasure(), 1);
    EXPECT_EQ(IntlNegativeCurrency(), 0);
    EXPECT_EQ(IntlTimeFormat(), 0);
    EXPECT_EQ(IntlTimeLeadingZero(), 0);
    EXPECT_STREQ(IntlAmText(), "AM");
    EXPECT_STREQ(IntlPmText(), "PM");
    EXPECT_STREQ(IntlCountryName(), "United States");
    EXPECT_STREQ(IntlCurrencySymbol(), "$");
    EXPECT_STREQ(IntlLanguage(), "enu");
    EXPECT_STREQ(IntlLongDate(), "dddd, MMMM dd, yyyy");
    EXPECT_STREQ(IntlShortDate(), "M/d/yy");
    EXPECT_EQ(IntlDecimalChar(), '.');
    EXPECT_EQ(IntlListChar(), ',');
    EXPECT_EQ(IntlThousandChar(), ',');
    EXPECT_EQ(IntlTimeChar(), ':');
    EXPECT_EQ(KeyboardSpeed(), 31);
}

TEST(IntlSettings, ReloadedOnlyByTheSettingsThatConcernThem)
{
    platform::SetIntlProfile({{"iTime", "1"}, {"sShortDate", "dd.MM.yyyy"}, {"sThousand", ""}});
    LoadIntlSettings();
    EXPECT_EQ(IntlTimeFormat(), 1);
    EXPECT_STREQ(IntlShortDate(), "dd.MM.yyyy");
    // A value set to nothing is not the same as one not set: the empty separator is kept as '\0'
    // instead of becoming ','.
    EXPECT_EQ(IntlThousandChar(), '\0');
    EXPECT_EQ(IntlDigits(), 2);

    // Accessors do not read the system again …
    platform::SetIntlProfile({{"iTime", "0"}, {"sShortDate", "d/M/yy"}});
    // Only the profile has changed so far; the accessor still returns what the last load stored.
    EXPECT_EQ(IntlTimeFormat(), 1);
    // … nor does a change of other settings.
    BroadcastSettingChange("Colors");
    EXPECT_STREQ(IntlShortDate(), "dd.MM.yyyy");
    BroadcastSettingChange("intl");
    EXPECT_STREQ(IntlShortDate(), "d/M/yy");
    // A reload starts from the defaults, not from the previous values: the new profile has no
    // sThousand, so the comma returns.
    EXPECT_EQ(IntlThousandChar(), ',');

    platform::SetIntlProfile({{"sShortDate", "yyyy-MM-dd"}});
    BroadcastSettingChange("WINDOWS");
    EXPECT_STREQ(IntlShortDate(), "yyyy-MM-dd");
    platform::SetIntlProfile({{"sShortDate", "M.d.yy"}});
    // A broadcast that names no section may concern anything, so it reloads too.
    BroadcastSettingChange(nullptr);
    EXPECT_STREQ(IntlShortDate(), "M.d.yy");

    // Texts keep at most 30 characters.
    platform::SetIntlProfile({{"sLongDate", std::string(40, 'x')}, {"iCountry", "49abc"}});
    LoadIntlSettings();
    EXPECT_EQ(std::strlen(IntlLongDate()), 30u);
    // Reading a number stops at the first character that is not a digit.
    EXPECT_EQ(IntlCountry(), 49);
    // Loads the defaults again, so the values made up here do not reach later tests.
    platform::SetIntlProfile({});
    LoadIntlSettings();
}

TEST(IntlSettings, LocaleValues)
{
    // Literal letters that mean something in a picture get a backslash: in "de" the d is escaped,
    // the e is not. A conversion with no counterpart, or a lone "%" at the end, makes the whole
    // picture empty.
    struct Case {
        const char* strftime;
        const char* picture;
    } cases[] = {
        {"%m/%d/%y", "MM/dd/yy"}, {"%d.%m.%Y", "dd.MM.yyyy"}, {"%e %b %Y", "d MMM yyyy"},
        {"%F", "yyyy-MM-dd"},     {"%D", "MM/dd/yy"},         {"%A, %B %d, %Y", "dddd, MMMM dd, yyyy"},
        {"%Y. %m. %d.", "yyyy. MM. dd."}, {"%d de %B", "dd \\de MMMM"}, {"%Ey", ""}, {"%x", ""}, {"50%", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::DatePictureFromStrftime(c.strftime), c.picture) << c.strftime;
    using V = platform::IntlValues;
    // iTime is 1 for a 24-hour clock, iTLZero is 1 when the hour has two digits, and sTime is the
    // text between hour and minute.
    EXPECT_EQ(platform::TimeValuesFromStrftime("%H:%M:%S", ""), (V{{"iTime", "1"}, {"iTLZero", "1"}, {"sTime", ":"}}));
    EXPECT_EQ(platform::TimeValuesFromStrftime("%T", ""), (V{{"iTime", "1"}, {"iTLZero", "1"}, {"sTime", ":"}}));
    // %k pads the hour with a blank instead of a zero, hence iTLZero 0.
    EXPECT_EQ(platform::TimeValuesFromStrftime("%k.%M", ""), (V{{"iTime", "1"}, {"iTLZero", "0"}, {"sTime", "."}}));
    EXPECT_EQ(platform::TimeValuesFromStrftime("%r", "%l:%M:%S %p"),
              (V{{"iTime", "0"}, {"iTLZero", "0"}, {"sTime", ":"}}));
    EXPECT_EQ(platform::TimeValuesFromStrftime("%r", ""), (V{{"iTime", "0"}, {"iTLZero", "1"}, {"sTime", ":"}}));
    // Hour and minute touch, so there is no separator to report and sTime is left out.
    EXPECT_EQ(platform::TimeValuesFromStrftime("%p %I%M", ""), (V{{"iTime", "0"}, {"iTLZero", "1"}}));
    // %X does not say how the time is built, so no value is derived from it.
    EXPECT_TRUE(platform::TimeValuesFromStrftime("%X", "").empty());
    // The C locale sets nothing; an unknown locale neither.
    EXPECT_TRUE(platform::IntlValuesFromLocale("C").empty());
    EXPECT_TRUE(platform::IntlValuesFromLocale("POSIX").empty());
    EXPECT_TRUE(platform::IntlValuesFromLocale("xx_NOWHERE.UTF-8").empty());
}
