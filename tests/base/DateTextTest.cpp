/*
 * Checks how dates and times are read from text and written back under different regional
 * settings. The fixture installs the authored string resources and a locale profile, and the tests
 * switch profiles as they go. Text is produced along two paths, which are tested separately:
 * FormatPattern works through a pattern directly, while MakeDateLayout and MakeTimeLayout first
 * reduce a pattern to a fixed set of fields that Format then prints. The two paths give different
 * results for some patterns, so expected texts cannot be copied from one table to the other.
 */
#include "base/DateText.h"
#include "base/DateTime.h"
#include "base/IntlSettings.h"
#include "base/ModuleStatics.h"
#include "base/XError.h"
#include "platform/RegionalSettings.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// The date texts as authored in the resource fragment.
std::map<uint32_t, std::string> AuthoredDateTexts()
{
    std::ifstream in(testsupport::SourceDir() + "/resources/strings/base-dates.xsr");
    std::map<uint32_t, std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        // The text runs from the first quote to the last one, so quotes inside it are kept as they
        // stand. Lines without two separate quotes are skipped. On the others stoul reads the id
        // at the start of the line and stops at the first character that is not a digit.
        size_t open = line.find('"'), close = line.rfind('"');
        if (open != std::string::npos && close > open)
            texts[uint32_t(std::stoul(line))] = line.substr(open + 1, close - open - 1);
    }
    return texts;
}

// Integer division drops the last two digits of the year, for example 2034 / 100 * 100 = 2000.
int CurrentCentury() { return DateTime(DTP_Year).Now().GetYear() / 100 * 100; }

} // namespace

// English names from the resources and a chosen short date; 12-hour clock.
class DateTextTest : public testing::Test {
protected:
    void SetUp() override
    {
        StringBufsHolder().Destroy();
        UseLocale("M/d/yy");
    }
    // The emptied profile must be loaded again as well, or the last test's locale would stay in
    // force for tests outside this fixture.
    void TearDown() override
    {
        StringBufsHolder().Destroy();
        platform::SetIntlProfile({});
        LoadIntlSettings();
    }
    // The profile is set first and then loaded, because the settings are taken over by
    // LoadIntlSettings. Values from an earlier call do not carry over: a test that wants the
    // 24-hour clock has to pass iTime again each time.
    static void UseLocale(const char* shortDate, platform::IntlValues more = {})
    {
        more["sShortDate"] = shortDate;
        platform::SetIntlProfile(more);
        LoadIntlSettings();
    }
    static std::string Text(const DateTime& d)
    {
        char buf[40];
        snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.GetYear(), d.GetMonth(), d.GetDay(),
                 d.GetHour(), d.GetMinute(), d.GetSecond());
        return buf;
    }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so the
    // authored texts are in place for the whole test.
    testsupport::ScopedStrings m_strings{AuthoredDateTexts()};
};

// A four-digit year or a month name is recognised wherever it stands, and the remaining numbers
// are then assigned in the locale's order. With dd.MM.yyyy, "2010 3 4" leaves 3 and 4 as day and
// month, so it means 3 April. With yyyy-MM-dd, "4 Mar 10" leaves 4 and 10 as year and day. Naming
// the same month twice is accepted, two different months are not. With a designator the hour must
// lie in 1 to 12, so both 0:10 AM and 13:00 PM are refused.
TEST_F(DateTextTest, ParsesInTheThreeDateOrders)
{
    struct Case {
        const char* shortDate;
        const char* text;
        const char* result; // nullptr: refused; CC: the current century
    } cases[] = {
        // day, month, year
        {"dd.MM.yyyy", "3.4.10", "CC10-04-03 00:00:00"},
        {"dd.MM.yyyy", "2010 3 4", "2010-04-03 00:00:00"},
        {"dd.MM.yyyy", "4 March 10 2:30 pm", "CC10-03-04 14:30:00"},
        {"dd.MM.yyyy", "Mon, 01 Mar 2010 12:00:00", "2010-03-01 12:00:00"},
        {"dd.MM.yyyy", "Mon, 01 Mar 2010 12:00:00 +0100", nullptr},
        {"dd.MM.yyyy", "Jan 5", nullptr},
        {"dd.MM.yyyy", "5 Jan 2010 March", nullptr},
        {"dd.MM.yyyy", "Jan 5 Jan 2010", "2010-01-05 00:00:00"},
        {"dd.MM.yyyy", "5 january 2010", "2010-01-05 00:00:00"},
        {"dd.MM.yyyy", "5 Sept 2010", "2010-09-05 00:00:00"},
        {"dd.MM.yyyy", "3.4", nullptr},
        {"dd.MM.yyyy", "31.2.2010", nullptr},
        {"dd.MM.yyyy", "1.2.3.4.5.6.7", nullptr},
        {"dd.MM.yyyy", "1.2.2003 4:5:6", "2003-02-01 04:05:06"},
        {"dd.MM.yyyy", "", nullptr},
        // month, day, year
        {"M/d/yyyy", "3/4/2010 12:00 AM", "2010-03-04 00:00:00"},
        {"M/d/yyyy", "3/4/2010 12:30 pm", "2010-03-04 12:30:00"},
        {"M/d/yyyy", "3/4/2010 1:05:07 PM", "2010-03-04 13:05:07"},
        {"M/d/yyyy", "3/4/2010 13:00 PM", nullptr},
        {"M/d/yyyy", "3/4/2010 0:10 AM", nullptr},
        {"M/d/yyyy", "am 3/4/2010 1 pm", nullptr},
        {"M/d/yyyy", "3/4/2010 PM", "2010-03-04 00:00:00"}, // no time: the word changes nothing
        {"M/d/yyyy", "2010/3/4", "2010-03-04 00:00:00"},
        {"M/d/yyyy", "Mar 4 2010", "2010-03-04 00:00:00"},
        {"M/d/yyyy", "3/4/2010 23:59:60", nullptr},
        // year, month, day
        {"yyyy-MM-dd", "10-3-4", "CC10-03-04 00:00:00"},
        {"yyyy-MM-dd", "2010-03-04 23:59:59", "2010-03-04 23:59:59"},
        {"yyyy-MM-dd", "4 Mar 10", "CC04-03-10 00:00:00"}, // the year comes first in this locale
        {"yyyy-MM-dd", "4 Mar 2010", "2010-03-04 00:00:00"},
        {"yyyy-MM-dd", "99999999999999-1-1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shortDate << ": \"" << c.text << "\"");
        UseLocale(c.shortDate);
        // A start value that differs from the expected results in every time field shows both
        // outcomes: success must overwrite the time too, with midnight if the text has none, and a
        // refusal must leave everything as it was.
        DateTime value(1999, 9, 9, 9, 9, 9);
        bool ok = value.Parse(c.text, false);
        if (c.result) {
            std::string expected = c.result;
            // Two-digit years fall into the current century, so the expected text can only be
            // completed at run time: in 2034, CC10 becomes 2010.
            if (expected.compare(0, 2, "CC") == 0)
                expected.replace(0, 2, std::to_string(CurrentCentury() / 100));
            EXPECT_TRUE(ok);
            EXPECT_EQ(Text(value), expected);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(Text(value), "1999-09-09 09:09:09");
            // The same text is parsed again with the error flag set, which must raise the
            // invalid-date message instead of returning false.
            try {
                value.Parse(c.text, true);
                ADD_FAILURE() << "no error";
            } catch (const XError& e) {
                EXPECT_EQ(e.GetMsgId(), 10007);
            }
        }
    }
}

TEST_F(DateTextTest, ParseWordsAndPrecision)
{
    DateTime value(2010, 1, 1, 0, 0, 0);
    EXPECT_TRUE(value.Parse("EARLIEST", false));
    EXPECT_EQ(value.GetKind(), DateTime::Earliest);
    EXPECT_TRUE(value.Parse("latest", false));
    EXPECT_EQ(value.GetKind(), DateTime::Latest);
    // The special words count only when they are the whole text.
    EXPECT_FALSE(value.Parse("latest day", false));

    // The stored value keeps its precision.
    DateTime day(DTP_Day);
    // The time is accepted but then dropped, because the target has day precision.
    EXPECT_TRUE(day.Parse("3/4/2010 14:30", false));
    EXPECT_EQ(Text(day), "2010-03-04 00:00:00");

    // With the 24-hour clock the locale's own designators count as well.
    UseLocale("dd.MM.yyyy", {{"iTime", "1"}, {"s1159", "vorm"}, {"s2359", "nachm"}});
    EXPECT_TRUE(value.Parse("3.4.2010 2:30 nachm", false));
    EXPECT_EQ(Text(value), "2010-04-03 14:30:00");
    UseLocale("dd.MM.yyyy", {{"iTime", "0"}, {"s1159", "vorm"}, {"s2359", "nachm"}});
    // Under the 12-hour clock these designators are unknown words. They do not make the text
    // invalid, but they do not shift the hour either, so 2:30 stays 02:30 where the 24-hour
    // profile above gave 14:30.
    EXPECT_TRUE(value.Parse("3.4.2010 2:30 nachm", false));
    EXPECT_EQ(Text(value), "2010-04-03 02:30:00");
}

// A run of one letter is used up in pieces of at most four, so "ddddd" is the weekday name
// followed by the plain day: "Monday1". A single y prints nothing, which is why "yyy" gives "05".
TEST_F(DateTextTest, PatternFormatting)
{
    // In a bracket pair the first unescaped comma separates the two texts and blanks are kept. The
    // pair prints nothing once a 24-hour field has come before it, but does print if it stands
    // ahead of that field. A > makes the field directly after it show the end of the period;
    // without a field there it is ordinary text. Week fields move the date to the Wednesday of its
    // week: Saturday 1 May 2010 belongs to Wednesday 28 April, hence "week 4 Apr", and 1 January
    // 2011 counts as December 2010.
    struct Case {
        DateTime value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {DateTime(2010, 3, 1, 9, 5, 7), "ddd, d MMM yyyy", "Mon, 1 Mar 2010"},
        {DateTime(2010, 3, 1, 9, 5, 7), "dddd dd MMMM", "Monday 01 March"},
        {DateTime(2010, 3, 1, 9, 5, 7), "ddddd", "Monday1"},
        {DateTime(2010, 3, 1, 9, 5, 7), "MMMMM M MM", "March3 3 03"},
        {DateTime(2005, 3, 1, 9, 5, 7), "yy|yyy|y|yyyyy", "05|05||2005"},
        {DateTime(2010, 3, 1, 9, 5, 7), "\\d \\\\ m s w ww", "d \\ m s w ww"},
        {DateTime(2010, 3, 1, 9, 5, 7), "dd.MM.yyyy HH:mm:ss", "01.03.2010 09:05:07"},
        {DateTime(2010, 3, 1, 0, 5, 0), "h:mm [am,pm]", "12:05 am"},
        {DateTime(2010, 3, 1, 13, 5, 0), "HH:mm [am,pm]", "13:05 "},
        {DateTime(2010, 3, 1, 13, 5, 0), "hh:mm[ a , p,m ]", "01:05 p,m "},
        {DateTime(2010, 3, 1, 13, 5, 0), "H h hh HH", "13 1 01 13"},
        {DateTime(2010, 3, 1, 13, 5, 0), "[AM,PM] HH [AM,PM]", "PM 13 "},
        {DateTime(2010, 3, 1, 13, 5, 0), "a > b >", "a > b >"},
        {DateTime(2010, 3, 1, 13, 5, 0), "[x\\,y\\]z,w]h", "w1"},
        {DateTime(2010, 5, 5, 9, 0, 0, DTP_Week), "d MMM - >d MMM yyyy", "2 May - 8 May 2010"},
        {DateTime(2010, 1, 31, 0, 0, 0, DTP_Month), "d.M.yyyy - >d.M.yyyy", "1.1.2010 - 31.1.2010"},
        {DateTime(2010, 3, 1, 14, 47, 0, DTP_HalfHour), "HH:mm->HH:mm", "14:30-14:30"}, // only the next field
        {DateTime(2010, 3, 1, 14, 47, 0, DTP_HalfHour), "HH:mm->HH:>mm:>ss", "14:30-14:59:59"},
        {DateTime(2010, 5, 5, 0, 0, 0), "www MMM yyyy", "wk 1 May 2010"},
        {DateTime(2010, 5, 1, 0, 0, 0), "ddd wwww MMM yyyy", "Wed week 4 Apr 2010"},
        {DateTime(2010, 12, 31, 0, 0, 0), "www MMM yyyy", "wk 5 Dec 2010"},
        {DateTime(2011, 1, 1, 0, 0, 0), "www MMM yyyy", "wk 5 Dec 2010"},
        {DateTime(2010, 1, 5, 13, 5, 9), "d.MMMM.yyyy HH:mm:ss \\hrs", "5.January.2010 13:05:09 hrs"},
        {DateTime(DTP_Second), "dd.MM.yyyy", "earliest"},
        {DateTime(4000, 1, 1, 0, 0, 0), "dd.MM.yyyy", "latest"},
        // The locale's defaults for each precision (M/d/yy, 12-hour clock).
        {DateTime(2010, 3, 4, 13, 5, 9), "", "3/4/10 1:05:09 PM"},
        {DateTime(2010, 3, 4, 13, 5, 9, DTP_Minute), "", "3/4/10 1:05 PM"},
        {DateTime(2010, 3, 4, 1, 5, 9, DTP_Hour), "", "3/4/10 1 AM"},
        {DateTime(2010, 3, 4, 13, 5, 9, DTP_Day), "", "3/4/10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Text(c.value) << " \"" << c.pattern << "\"");
        EXPECT_EQ(c.value.FormatPattern(c.pattern), c.text);
    }
    // The default text matches the table row with the long month name, although the locale's short
    // date is M/d/yy.
    EXPECT_EQ(DateTime(2010, 1, 5, 13, 5, 9).FormatDefault(), "5.January.2010 13:05:09 hrs");
}

// A pattern that is not empty is passed through untouched. An empty or null one is built from the
// locale's short date plus as many time fields as the precision has: none for days and weeks,
// minutes but no seconds for half hours.
TEST_F(DateTextTest, DefaultPatterns)
{
    EXPECT_EQ(DefaultPattern("d.M", DTP_Second), "d.M");
    EXPECT_EQ(DefaultPattern("", DTP_Day), "M/d/yy");
    EXPECT_EQ(DefaultPattern("", DTP_Week), "M/d/yy");
    EXPECT_EQ(DefaultPattern("", DTP_Hour), "M/d/yy h [AM,PM]");
    EXPECT_EQ(DefaultPattern("", DTP_HalfHour), "M/d/yy h:mm [AM,PM]");
    EXPECT_EQ(DefaultPattern("", DTP_Minute), "M/d/yy h:mm [AM,PM]");
    EXPECT_EQ(DefaultPattern(nullptr, DTP_Second), "M/d/yy h:mm:ss [AM,PM]");
    // With the 24-hour clock the built pattern has no designator pair, and iTLZero selects HH
    // instead of H.
    UseLocale("dd.MM.yyyy", {{"iTime", "1"}, {"iTLZero", "1"}, {"sTime", "."}});
    EXPECT_EQ(DefaultPattern("", DTP_Second), "dd.MM.yyyy HH.mm.ss");

    TimeLayout t;
    MakeTimeLayout("", t, true);
    // A layout made from an empty pattern turns back into an empty pattern, so the dependence on
    // locale and precision survives the round trip.
    EXPECT_EQ(TimeLayoutPattern(t), "");
    MakeTimeLayout("hh.mm.ss [vm,nm]", t, true);
    EXPECT_EQ(TimeLayoutPattern(t), "hh.mm.ss [vm,nm]");
    MakeTimeLayout("H:mm", t, true);
    // Missing designators come back as an empty pair, so the resulting pattern is not identical to
    // the one that went in.
    EXPECT_EQ(TimeLayoutPattern(t), "H:mm [,]");
    MakeTimeLayout("HH ss", t, true);
    EXPECT_EQ(TimeLayoutPattern(t), "HH [,]"); // seconds only with minutes
}

// A time pattern is reduced to flags, one separator and two designators. Of several bracket pairs
// the first one counts, and each designator is cut to ten characters, as the twelve-character row
// shows.
TEST_F(DateTextTest, TimeLayouts)
{
    struct Case {
        const char* pattern;
        bool dateFields;
        int hour24, zero, minutes, seconds;
        char separator;
        const char* am;
        const char* pm;
    } cases[] = {
        {"HH:mm:ss", true, 1, 1, 1, 1, ':', "", ""},
        {"h.mm [am,pm] [x,y]", true, 0, 0, 1, 0, '.', "am", "pm"},
        {"H mm.ss", true, 1, 0, 1, 1, '.', "", ""},   // a blank gives way to a later separator
        {"HH:mm-ss", true, 1, 1, 1, 1, ':', "", ""},  // the first other one stays
        {"dd HH", true, 1, 1, 0, 0, ' ', "", ""},     // none found
        {"HHd", false, 1, 1, 0, 0, 'd', "", ""},      // date letters are text here
        {"HHd", true, 1, 1, 0, 0, ' ', "", ""},
        {"hh:mm [0123456789ab,0123456789ab]", true, 0, 1, 1, 0, ':', "0123456789", "0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        TimeLayout t;
        MakeTimeLayout(c.pattern, t, c.dateFields);
        EXPECT_EQ(t.hour24, c.hour24);
        EXPECT_EQ(t.leadingZero, c.zero);
        EXPECT_EQ(t.showMinutes, c.minutes);
        EXPECT_EQ(t.showSeconds, c.seconds);
        EXPECT_EQ(t.separator, c.separator);
        EXPECT_STREQ(t.am, c.am);
        EXPECT_STREQ(t.pm, c.pm);
        // An explicit pattern fixes which fields appear, whatever the precision of the value
        // printed later.
        EXPECT_EQ(t.byPrecision, 0);
    }
    // The designators are taken from the locale even under the 24-hour clock; it is the formatting
    // that leaves them out.
    UseLocale("M/d/yy", {{"iTime", "1"}, {"sTime", "."}, {"s1159", "vorm"}, {"s2359", "nachm"}});
    TimeLayout t;
    MakeTimeLayout(nullptr, t, true);
    EXPECT_EQ(t.hour24, 1);
    EXPECT_EQ(t.leadingZero, 0);
    EXPECT_EQ(t.separator, '.');
    EXPECT_STREQ(t.am, "vorm");
    EXPECT_STREQ(t.pm, "nachm");
    EXPECT_EQ(t.byPrecision, 1);

    // Time of day with a layout.
    TimeLayout twelve;
    MakeTimeLayout("h:mm:ss [am,pm]", twelve, true);
    // Midnight and noon are both printed as 12 on the 12-hour clock and differ only in the
    // designator.
    EXPECT_EQ(TimeOfDay(0, 5, 9).Format(twelve), "12:05:09 am");
    EXPECT_EQ(TimeOfDay(12, 0, 0).Format(twelve), "12:00:00 pm");
    TimeLayout byPrecision;
    MakeTimeLayout("", byPrecision, true);
    // Quarter-hour precision has already cut 7:05 to 7:00. The blank before the designator remains
    // although the designator itself is omitted.
    EXPECT_EQ(TimeOfDay(7, 5, 9, TimeOfDay::QuarterHour).Format(byPrecision), "7.00 "); // 24 hours
    EXPECT_EQ(TimeOfDay(17, 5, 9, TimeOfDay::Hour).Format(byPrecision), "17 ");
    UseLocale("M/d/yy", {{"sTime", "."}, {"s1159", "vorm"}, {"s2359", "nachm"}});
    // The layout was filled from the previous locale, so it has to be made again after the change.
    MakeTimeLayout(nullptr, byPrecision, true);
    EXPECT_EQ(TimeOfDay(7, 5, 9, TimeOfDay::QuarterHour).Format(byPrecision), "7.00 vorm");
    EXPECT_EQ(TimeOfDay(17, 5, 9, TimeOfDay::Hour).Format(byPrecision), "5 nachm");
}

// The expected numbers are codes. kind is 0 for a single date, 1 with a week number and 2 for a
// range; order is 0 for month first, 1 for day first and 2 for year first. The form fields follow
// the length of the letter run, except that dayForm uses 3 and 4 for www and wwww, and yearForm
// uses 1 for yy and 2 for yyyy. Date fields that touch, as in "yyyyMMdd", get a blank as
// separator.
TEST_F(DateTextTest, DateLayouts)
{
    struct Case {
        const char* pattern;
        int kind, order, weekday, day, month, year, hasTime;
        const char* weekdaySep;
        const char* sep1;
        const char* sep2;
        const char* timeSep;
        const char* rangeSep;
    } cases[] = {
        {"dd.MM.yyyy HH:mm:ss", 0, 1, 0, 2, 2, 2, 1, "", ".", ".", " ", ""},
        {"ddd, d MMM yyyy", 0, 1, 3, 1, 3, 2, 0, ", ", " ", " ", "", ""},
        {"dddd MMMM d, yyyy", 0, 0, 4, 1, 4, 2, 0, " ", " ", ", ", "", ""},
        {"yyyyMMdd", 0, 2, 0, 2, 2, 2, 0, "", " ", " ", "", ""},
        {"yyyy-M-d", 0, 2, 0, 1, 1, 2, 0, "", "-", "-", "", ""},
        {"MMM yyyy", 0, 0, 0, 0, 3, 2, 0, "", " ", "", "", ""},
        {"d MMM - >d MMM yyyy", 2, 1, 0, 1, 3, 2, 0, "", " ", " ", "", " - "},
        {"www MMMM", 1, 1, 0, 3, 4, 0, 0, "", " ", "", "", ""},
        {"ddd wwww", 1, 1, 3, 4, 0, 0, 0, " ", "", "", "", ""},
        {"h:mm [am,pm]", 0, 0, 0, 0, 0, 0, 1, "", "", "", " ", ""},
        {"d.M.yy, HH:mm", 0, 1, 0, 1, 1, 1, 1, "", ".", ".", ", ", ""},
        {"dd.MM.yyyy [x] HH", 0, 1, 0, 2, 2, 2, 1, "", ".", ".", " ", ""},
        {"MM>dd", 2, 0, 0, 2, 2, 0, 0, "", " ", "", "", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        DateLayout l;
        MakeDateLayout(c.pattern, l);
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_EQ(l.order, c.order);
        EXPECT_EQ(l.weekdayForm, c.weekday);
        EXPECT_EQ(l.dayForm, c.day);
        EXPECT_EQ(l.monthForm, c.month);
        EXPECT_EQ(l.yearForm, c.year);
        EXPECT_EQ(l.hasTime, c.hasTime);
        EXPECT_STREQ(l.weekdaySeparator, c.weekdaySep);
        EXPECT_STREQ(l.dateSeparator1, c.sep1);
        EXPECT_STREQ(l.dateSeparator2, c.sep2);
        EXPECT_STREQ(l.timeSeparator, c.timeSep);
        EXPECT_STREQ(l.rangeSeparator, c.rangeSep);
        EXPECT_EQ(l.isDefault, 0);
    }
    // The short date M/d/yy gives order 0. hasTime is set even though no precision is known yet;
    // how much of the time appears is decided when a value is formatted.
    DateLayout def;
    MakeDateLayout("", def);
    EXPECT_EQ(def.isDefault, 1);
    EXPECT_EQ(def.time.byPrecision, 1);
    EXPECT_EQ(def.order, 0);
    EXPECT_EQ(def.hasTime, 1);
}

// Results differ from FormatPattern because a layout has one set of fields for everything. A range
// prints the full date at both ends, so "d MMM - >d MMM yyyy" repeats the year. "yyyyMMdd" comes
// out with blanks, a time without a date still starts with its separator, and HH:mm is followed by
// a blank for the absent designator.
TEST_F(DateTextTest, LayoutFormatting)
{
    struct Case {
        const char* pattern;
        DateTime value;
        const char* text;
    } cases[] = {
        {"dd.MM.yyyy HH:mm", DateTime(2010, 3, 4, 13, 5, 9), "04.03.2010 13:05 "},
        {"ddd, d MMM yyyy", DateTime(2010, 3, 1, 0, 0, 0), "Mon, 1 Mar 2010"},
        {"dddd MMMM d, yyyy", DateTime(2010, 3, 1, 0, 0, 0), "Monday March 1, 2010"},
        {"yyyyMMdd", DateTime(2010, 3, 1, 0, 0, 0), "2010 03 01"},
        {"MMM yyyy", DateTime(2010, 3, 1, 0, 0, 0), "Mar 2010"},
        {"yy-M", DateTime(2005, 3, 1, 0, 0, 0), "05-3"},
        {"d MMM - >d MMM yyyy", DateTime(2010, 5, 5, 9, 0, 0, DTP_Week), "2 May 2010 - 8 May 2010"},
        {"www MMM yyyy", DateTime(2010, 5, 1, 0, 0, 0), "wk 4 Apr 2010"},
        {"ddd wwww MMM", DateTime(2010, 5, 7, 0, 0, 0), "Wed week 1 May"},
        {"www - >www MMM", DateTime(2010, 5, 7, 0, 0, 0, DTP_Week), " May -  May"}, // no week numbers in ranges
        {"h:mm [am,pm]", DateTime(2010, 3, 4, 0, 5, 9), " 12:05 am"},
        {"dd.MM.yyyy", DateTime(DTP_Second), "earliest"},
        {"dd.MM.yyyy", DateTime(4000, 3, 1, 0, 0, 0), "latest"},
        // The locale default shows the time as far as the precision goes.
        {"", DateTime(2010, 3, 4, 13, 5, 9), "3/4/10 1:05:09 PM"},
        {"", DateTime(2010, 3, 4, 13, 5, 9, DTP_Minute), "3/4/10 1:05 PM"},
        {"", DateTime(2010, 3, 4, 13, 5, 9, DTP_Hour), "3/4/10 1 PM"},
        {"", DateTime(2010, 3, 4, 13, 5, 9, DTP_Day), "3/4/10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Text(c.value) << " \"" << c.pattern << "\"");
        DateLayout l;
        MakeDateLayout(c.pattern, l);
        EXPECT_EQ(c.value.Format(l), c.text);
    }
    // Builds the longest possible text to reach the length limit. Overwriting the separators with
    // ten characters each relies on every one of those arrays having room for ten and a
    // terminator.
    DateLayout wide;
    MakeDateLayout("dddd, MMMM d, yyyy >d HH:mm:ss", wide);
    for (char* sep : {wide.weekdaySeparator, wide.dateSeparator1, wide.dateSeparator2, wide.timeSeparator,
                      wide.rangeSeparator})
        std::strcpy(sep, "..........");
    std::string text = DateTime(2010, 9, 29, 0, 0, 0, DTP_Month).Format(wide);
    // Month precision starts the range on Wednesday, 1 September. Even without the times, two
    // dates of 53 characters and the range separator make 116, so the result is cut to 99.
    EXPECT_EQ(text.size(), 99u);
    // 9 characters of weekday, 10 of separator and 9 of month make 28, so the 29th is the first
    // dot of the next separator.
    EXPECT_EQ(text.substr(0, 29), "Wednesday..........September.");
}
