/*
 * Checks date texts, conversion to seconds since 1970, yearly zone rules and the parsing of POSIX
 * TZ strings, first against fixed tables and then against the system's date and zdump programs.
 * The zone in force is process-wide state, the TZ variable plus the statics behind AbsDate, so a
 * test sets the zone before it builds a date with LocalBias, and the old value is put back
 * afterwards. In the comparison with the system, zdump supplies the moments around clock changes,
 * one run of date formats all the moments, and its lines are matched in order with what AbsDate
 * gives.
 */
#include "base/AbsDate.h"
#include "platform/TimeZone.h"
#include "tests/support/TestSupport.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Keys are a base plus a zero-based index: 10029 to 10040 for Jan to Dec and 10048 to 10054 for
// Sun to Sat, so the week must start with Sunday here.
std::map<uint32_t, std::string> EnglishNames()
{
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::map<uint32_t, std::string> names;
    for (int i = 0; i < 12; ++i)
        names[10029 + i] = months[i];
    for (int i = 0; i < 7; ++i)
        names[10048 + i] = days[i];
    return names;
}

std::string Text(const DateTime& d)
{
    char buf[40];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.GetYear(), d.GetMonth(), d.GetDay(), d.GetHour(),
             d.GetMinute(), d.GetSecond());
    return buf;
}

// Runs a program (no shell) with TZ set and returns its standard output.
std::string RunProgram(const std::vector<std::string>& argv, const std::string& tz)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::string();
    pid_t pid = fork();
    if (pid == 0) {
        // The pipe becomes standard output, and both original descriptors are closed so that
        // descriptor 1 is the child's one hold on the write end.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        // Set after the fork, so the parent's own TZ stays as the running test left it.
        setenv("TZ", tz.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached when execvp fails. _exit skips the exit handlers and buffered output copied from
        // the parent, and the status 127 makes the parent return an empty string.
        _exit(127);
    }
    // Without this close the parent itself would keep the write end open, and the read loop below
    // would never see end of file.
    close(fds[1]);
    std::string out;
    char buf[65536];
    ssize_t n;
    // The output is drained before waitpid: a child that fills the pipe blocks until someone
    // reads, so waiting first could hang both processes.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Output of a program that failed or was killed is dropped whole, so callers never work on
    // part of a listing.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

struct Transition {
    int64_t at;        // first second of the new offset
    int32_t offsetWas; // seconds east of UTC before
    int32_t offsetNow;
};

// The transitions zdump lists from the start of `firstYear` on.
std::vector<Transition> ZoneTransitions(const std::string& zone, int firstYear)
{
    // The -c option limits the listing to the years from firstYear up to the start of 2038, close
    // to the last second a 32-bit count can hold.
    std::istringstream lines(RunProgram({"zdump", "-v", "-c", std::to_string(firstYear) + ",2038", zone}, "UTC"));
    std::vector<Transition> result;
    std::string line;
    // A start value that no line can follow by one second, and to which 1 can be added without
    // overflow.
    int64_t prevAt = INT64_MIN;
    int32_t prevOffset = 0;
    while (std::getline(lines, line)) {
        char wday[4], mon[4];
        int day, h, m, s, year;
        // The first double blank separates the zone's name from the UT time. Lines without it,
        // without an offset or without a full date are passed over.
        size_t at = line.find("  ");
        size_t gmtoff = line.find("gmtoff=");
        if (at == std::string::npos || gmtoff == std::string::npos ||
            sscanf(line.c_str() + at, " %3s %3s %d %d:%d:%d %d UT", wday, mon, &day, &h, &m, &s, &year) != 7)
            continue;
        static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
        struct tm tm {};
        tm.tm_year = year - 1900;
        // Each name takes three letters, so the position divided by three is the zero-based month:
        // "Mar" is found at 6 and gives 2.
        tm.tm_mon = int(kMonths.find(mon) / 3);
        tm.tm_mday = day;
        tm.tm_hour = h;
        tm.tm_min = m;
        tm.tm_sec = s;
        // timegm reads the fields as UTC whatever TZ says, which mktime would not do.
        int64_t t = timegm(&tm);
        int32_t offset = atoi(line.c_str() + gmtoff + 7);
        // A change shows as two lines one second apart with different offsets, such as 00:59:59
        // with 3600 and 01:00:00 with 7200. Pairs that keep the offset, where only the
        // abbreviation or the daylight flag differs, are not recorded.
        if (t == prevAt + 1 && offset != prevOffset)
            result.push_back({t, prevOffset, offset});
        prevAt = t;
        prevOffset = offset;
    }
    return result;
}

// Seconds since 1970 at midnight UTC on 1 January. The day is set to 1 because days of the month
// count from one; a zero would mean 31 December of the year before. The year 1970 gives 0.
int64_t StartOfYear(int year)
{
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mday = 1;
    return timegm(&tm);
}

} // namespace

// Runs the tests in one zone with the base archive's English names.
class ZoneTest : public testing::Test {
protected:
    // Setting the variable alone is not enough: Refresh must follow, so that the statics take up
    // the new zone before a date is built.
    void SetZone(const char* tz)
    {
        setenv("TZ", tz, 1);
        AbsDateStatics::Get().Refresh();
    }
    void SetUp() override
    {
        // The text is copied because a later setenv may invalidate the pointer, and the flag keeps
        // an unset variable apart from one that is set but empty.
        const char* tz = getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz)
            m_oldTz = tz;
        g_absDateStatics.Destroy(); // read the names again
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        // Drops what was built from this test's zone and names, after TZ is back, so that the next
        // user builds it afresh.
        g_absDateStatics.Destroy();
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the names are in
    // place whenever the statics are rebuilt during a test.
    testsupport::ScopedStrings m_strings{EnglishNames()};
    bool m_hadTz = false;
    std::string m_oldTz;
};

TEST_F(ZoneTest, Rfc822AndCTimeTexts)
{
    // POSIX counts hours west of UTC, so "-1" lies one hour east and gives a bias of +3600.
    SetZone("<+01>-1");
    AbsDate date(2010, 3, 1, 12, 0, 0, AbsDate::LocalBias);
    EXPECT_EQ(date.GetBias(), 3600);
    EXPECT_EQ(date.FormatRfc822(), "Mon, 01 Mar 2010 12:00:00 +0100");
    EXPECT_EQ(date.FormatCTime(), "Mon Mar 01 12:00:00 2010");

    SetZone("<-0330>3:30");
    EXPECT_EQ(AbsDate(2010, 3, 1, 12, 0, 0, AbsDate::LocalBias).FormatRfc822(), "Mon, 01 Mar 2010 12:00:00 -0330");
    // An explicit bias is taken as it is.
    EXPECT_EQ(AbsDate(2010, 12, 5, 7, 8, 9, 5 * 3600 + 45 * 60).FormatRfc822(), "Sun, 05 Dec 2010 07:08:09 +0545");
    // Half an hour west has zero whole hours, so the minus sign has to come from the bias and not
    // from the hour figure.
    EXPECT_EQ(AbsDate(2010, 12, 5, 7, 8, 9, -1800).FormatRfc822(), "Sun, 05 Dec 2010 07:08:09 -0030");
}

TEST_F(ZoneTest, SecondsSince1970)
{
    SetZone("<+01>-1");
    // Results are clamped to 0 through INT_MAX, and a date without a value gives -1. 00:59:59 at
    // +01:00 is one second before 1970 and gives 0; midnight of 1 January 2000 at +01:00 gives
    // 946684800 - 3600 = 946681200.
    struct Case {
        AbsDate date;
        int32_t seconds;
    } cases[] = {
        {AbsDate(1970, 1, 1, 0, 0, 0, 0), 0},
        {AbsDate(1969, 12, 31, 23, 59, 59, 0), 0},
        {AbsDate(1970, 1, 1, 0, 59, 59, AbsDate::LocalBias), 0},
        {AbsDate(2038, 1, 19, 3, 14, 7, 0), INT_MAX},
        {AbsDate(2038, 1, 19, 3, 14, 8, 0), INT_MAX},
        {AbsDate(2100, 1, 1, 0, 0, 0, 0), INT_MAX},
        {AbsDate(2000, 1, 1, 0, 0, 0, 3600), 946681200},
        {AbsDate(), -1},
        {AbsDate::EmptyWithBias(3600, DTP_Day), -1},
        {AbsDate(DateTime(DTP_Second), 0), -1},
        {AbsDate(4000, 1, 1, 0, 0, 0, 0), INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.date.ToTimeT(), c.seconds) << Text(c.date) << " bias " << c.date.GetBias();

    AbsDate start(time_t(0), AbsDate::LocalBias, DTP_Second);
    EXPECT_EQ(Text(start), "1970-01-01 01:00:00");
    EXPECT_EQ(start.GetBias(), 3600);
    // A negative count becomes the special kind Earliest and converts back to -1, unlike a
    // calendar date before 1970, which gives 0.
    EXPECT_EQ(AbsDate(time_t(-5)).GetKind(), DateTime::Earliest);
    EXPECT_EQ(AbsDate(time_t(-5)).ToTimeT(), -1);
    // The precision truncates the shown value, not the moment's bias.
    AbsDate minute(time_t(1268000000), 0, DTP_Minute);
    // The moment is 22:13:20 UTC; minute precision drops the 20 seconds.
    EXPECT_EQ(Text(minute), "2010-03-07 22:13:00");
    EXPECT_EQ(Text(AbsDate::UpperBound()), "2038-01-19 03:14:07");
    EXPECT_EQ(Text(AbsDate::LowerBound()), "1970-01-01 00:00:00");
}

TEST_F(ZoneTest, RuleTransitionDates)
{
    // With year 0 the rule recurs yearly: the fourth number picks the week and 5 means the last
    // one. March 2010 has only four Sundays, so 5 gives the 28th; March 2015 has five and gives
    // the 29th.
    ZoneRule lastSunday{0, {0, 3, 0, 5, 2, 0, 0, 0}};
    EXPECT_TRUE(lastSunday.IsValid());
    DateTime fallback(DTP_Second);
    EXPECT_EQ(Text(lastSunday.TransitionIn(2010, fallback)), "2010-03-28 02:00:00");
    EXPECT_EQ(Text(lastSunday.TransitionIn(2015, fallback)), "2015-03-29 02:00:00");
    ZoneRule secondSunday{0, {0, 3, 0, 2, 2, 0, 0, 0}};
    EXPECT_EQ(Text(secondSunday.TransitionIn(2010, fallback)), "2010-03-14 02:00:00");
    ZoneRule firstSundayOct{0, {0, 10, 0, 1, 2, 0, 0, 0}};
    EXPECT_EQ(Text(firstSundayOct.TransitionIn(2010, fallback)), "2010-10-03 02:00:00");
    // The Saturday before the last Sunday, 23:00.
    ZoneRule shifted{0, {0, 3, 0, 5, 23, 0, 0, -1}};
    EXPECT_EQ(Text(shifted.TransitionIn(2024, fallback)), "2024-03-30 23:00:00");
    // A year other than 0 makes the date absolute: 13 is now the day of the month, and the year
    // passed to TransitionIn has no effect.
    ZoneRule absolute{0, {2011, 3, 0, 13, 0, 1, 0, 0}};
    EXPECT_TRUE(absolute.IsValid());
    EXPECT_EQ(Text(absolute.TransitionIn(2015, fallback)), "2011-03-13 00:01:00");

    // One value out of range in each: month 0, month 13, weekday 7, week 6, week 0, hour 24, and
    // 30 February in an absolute date.
    const ZoneRule invalid[] = {
        {0, {0, 0, 0, 1, 2, 0, 0, 0}},  {0, {0, 13, 0, 1, 2, 0, 0, 0}}, {0, {0, 3, 7, 1, 2, 0, 0, 0}},
        {0, {0, 3, 0, 6, 2, 0, 0, 0}},  {0, {0, 3, 0, 0, 2, 0, 0, 0}},  {0, {0, 3, 0, 1, 24, 0, 0, 0}},
        {0, {2010, 2, 0, 30, 0, 0, 0, 0}},
    };
    for (const ZoneRule& r : invalid)
        EXPECT_FALSE(r.IsValid()) << r.date.year << " " << r.date.month << " " << r.date.dayOfWeek << " " << r.date.day
                                  << " " << r.date.hour;
}

TEST_F(ZoneTest, NowAgreesWithTheSystemClock)
{
    SetZone("Europe/Berlin");
    // Clock readings before and after enclose both calls, so the check needs no tolerance for a
    // slow run.
    int64_t before = time(nullptr);
    AbsDate now = AbsDate::Now();
    AbsDate utc = AbsDate::NowUtc();
    int64_t after = time(nullptr);
    EXPECT_GE(now.ToTimeT(), before);
    EXPECT_LE(now.ToTimeT(), after);
    EXPECT_EQ(utc.GetBias(), 0);
    EXPECT_GE(utc.ToTimeT(), before);
    EXPECT_LE(utc.ToTimeT(), after);
    // Berlin is one hour ahead in winter and two in summer, and the test may run in either season.
    EXPECT_TRUE(now.GetBias() == 3600 || now.GetBias() == 7200) << now.GetBias();
}

TEST(TimeZone, PosixRules)
{
    // Biases here count seconds west of UTC, the reverse of AbsDate, and the daylight bias is
    // added to the standard one: from 10:30 to 11 hours east is -1800. A change time outside the
    // day moves to a neighbouring day, so "/-1" becomes 23:00 with dayShift -1 and "/26" becomes
    // 02:00 with dayShift 1. Without a time it is 02:00, and "EST5EDT" without dates gets the same
    // dates as the row with M3.2.0 and M11.1.0.
    struct Case {
        const char* rule;
        int32_t bias, daylightBias;
        platform::ZoneTransition daylight, standard;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", -3600, -3600, {0, 3, 0, 5, 2, 0, 0, 0}, {0, 10, 0, 5, 3, 0, 0, 0}},
        {"EST5EDT,M3.2.0,M11.1.0", 18000, -3600, {0, 3, 0, 2, 2, 0, 0, 0}, {0, 11, 0, 1, 2, 0, 0, 0}},
        {"NST3:30NDT,M3.2.0,M11.1.0", 12600, -3600, {0, 3, 0, 2, 2, 0, 0, 0}, {0, 11, 0, 1, 2, 0, 0, 0}},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 7200, -3600, {0, 3, 0, 5, 23, 0, 0, -1}, {0, 10, 0, 5, 0, 0, 0, 0}},
        {"IST-2IDT,M3.4.4/26,M10.5.0", -7200, -3600, {0, 3, 4, 4, 2, 0, 0, 1}, {0, 10, 0, 5, 2, 0, 0, 0}},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", -37800, -1800, {0, 10, 0, 1, 2, 0, 0, 0}, {0, 4, 0, 1, 2, 0, 0, 0}},
        {"EST5EDT", 18000, -3600, {0, 3, 0, 2, 2, 0, 0, 0}, {0, 11, 0, 1, 2, 0, 0, 0}},
        {"IST-5:30", -19800, 0, {}, {}},
        {"UTC0", 0, 0, {}, {}},
        {"XXX+1:02:03", 3723, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        platform::TimeZoneInfo info;
        ASSERT_TRUE(platform::ParsePosixTimeZone(c.rule, info));
        EXPECT_EQ(info.bias, c.bias);
        EXPECT_EQ(info.standardBias, 0);
        EXPECT_EQ(info.daylightBias, c.daylightBias);
        for (auto [got, want] : {std::pair(info.daylightDate, c.daylight), std::pair(info.standardDate, c.standard)}) {
            EXPECT_EQ(got.year, want.year);
            EXPECT_EQ(got.month, want.month);
            EXPECT_EQ(got.dayOfWeek, want.dayOfWeek);
            EXPECT_EQ(got.day, want.day);
            EXPECT_EQ(got.hour, want.hour);
            EXPECT_EQ(got.minute, want.minute);
            EXPECT_EQ(got.dayShift, want.dayShift);
        }
    }
    // Among these are a two-letter name, a name without an offset, J day numbers, a start without
    // an end, month 13, week 6, 25 hours and an unclosed bracket.
    for (const char* bad : {"", "Europe/Berlin", "CE-1", "CET", "CET-1CEST,J60,J300", "CET-1CEST,M3.5.0",
                            "CET-1CEST,M13.5.0,M10.5.0", "CET-1CEST,M3.6.0,M10.5.0", "CET-25", "<+01-1"}) {
        platform::TimeZoneInfo info;
        EXPECT_FALSE(platform::ParsePosixTimeZone(bad, info)) << bad;
    }
}

TEST(TimeZone, ZoneFilesAndTheEnvironment)
{
    EXPECT_EQ(platform::ReadZoneFileRule("/usr/share/zoneinfo/Europe/Berlin"), "CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(platform::ReadZoneFileRule("/nonexistent/zone"), "");
    std::string dir = testsupport::MakeTempDir("tz");
    // The byte after "TZif" is the version. A zero there means version 1, which has no rule at its
    // end, so the text that follows must be ignored. The temporary stream is closed at the end of
    // the statement, before the file is read.
    std::ofstream(dir + "/v1") << std::string("TZif") + std::string(40, '\0') + "\nCET-1\n";
    EXPECT_EQ(platform::ReadZoneFileRule(dir + "/v1"), "");
    std::ofstream(dir + "/v2") << std::string("TZif2") + std::string(40, '\0') + "\n<+03>-3\n";
    EXPECT_EQ(platform::ReadZoneFileRule(dir + "/v2"), "<+03>-3");

    const char* old = getenv("TZ");
    std::string saved = old ? old : "";
    // A leading colon, a zone name, a full path and a literal rule must lead to the same zone.
    for (const char* tz : {":Europe/Berlin", "Europe/Berlin", "/usr/share/zoneinfo/Europe/Berlin",
                           "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        setenv("TZ", tz, 1);
        platform::TimeZoneInfo info = platform::GetTimeZoneInfo();
        EXPECT_EQ(info.bias, -3600) << tz;
        EXPECT_EQ(info.standardDate.month, 10) << tz;
    }
    // Where no zone is found the result is UTC without daylight time, shown by month 0. The loops
    // use EXPECT and not ASSERT, as an ASSERT would leave before TZ is restored below.
    for (const char* tz : {"", "Nowhere/Zone"}) {
        setenv("TZ", tz, 1);
        platform::TimeZoneInfo info = platform::GetTimeZoneInfo();
        EXPECT_EQ(info.bias, 0) << tz;
        EXPECT_EQ(info.daylightDate.month, 0) << tz;
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

// Compares RFC 822 texts and seconds since 1970 with the system's own tools, at
// random moments and around every transition, from the year the zone's present
// rule took effect.
struct ZoneCase {
    const char* zone;
    int firstYear;
};

// GoogleTest finds this function by its name and uses it to show the parameter in failure
// messages.
void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.zone << " from " << c.firstYear; }

class SystemZoneTest : public ZoneTest, public testing::WithParamInterface<ZoneCase> {};

TEST_P(SystemZoneTest, AgreesWithDateAndZdump)
{
    const ZoneCase& zc = GetParam();
    SetZone(zc.zone);
    std::vector<Transition> transitions = ZoneTransitions(zc.zone, zc.firstYear);
    // These two zones have no clock changes in the years tested, so an empty list is right for
    // them.
    bool hasDst = std::string(zc.zone) != "UTC" && std::string(zc.zone) != "Asia/Kolkata";
    if (hasDst) {
        // Guards against an empty or short listing, which would leave the changes untested. Berlin
        // from 1996 needs at least 2 * 41 = 82, one year's pair fewer than 42 full years hold,
        // which leaves room for a first year with a change missing.
        ASSERT_GE(transitions.size(), 2u * (2037 - zc.firstYear)) << "zdump listed too few transitions";
    }

    std::vector<int64_t> instants;
    // The last second of the old offset and the first two of the new one.
    for (const Transition& t : transitions)
        for (int64_t d : {-1, 0, 1})
            instants.push_back(t.at + d);
    // A fixed seed picks the same moments on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int64_t> pick(StartOfYear(zc.firstYear), INT_MAX);
    for (int i = 0; i < 200; ++i)
        instants.push_back(pick(random));
    instants.push_back(INT_MAX);
    instants.push_back(StartOfYear(zc.firstYear));

    std::string file = testsupport::MakeTempDir("zone") + "/instants";
    {
        // The inner block closes the stream, so the lines are on disk before date opens the file.
        // The "@" tells date that a number is seconds since 1970.
        std::ofstream out(file);
        for (int64_t t : instants)
            out << '@' << t << '\n';
    }
    // One process formats the whole file and answers line by line in the same order, which lets
    // the loop below pair lines with instants.
    std::istringstream lines(RunProgram({"date", "-R", "-f", file}, zc.zone));
    std::string expected;
    size_t compared = 0;
    for (int64_t t : instants) {
        ASSERT_TRUE(std::getline(lines, expected)) << "date gave too few lines";
        AbsDate date{time_t(t)};
        ASSERT_EQ(date.FormatRfc822(), expected) << "at " << t;
        ASSERT_EQ(date.ToTimeT(), t);
        // The local time read back: times that occur twice where the clocks go
        // back are left out, as one text names two moments there.
        bool twice = false;
        for (const Transition& tr : transitions) {
            // Positive only where clocks go back. In Berlin in October it is 7200 - 3600 = 3600,
            // so the texts from an hour before the change to an hour after it are ambiguous. The
            // hour skipped in spring needs no such care, since these fields come from a real
            // moment.
            int32_t back = tr.offsetWas - tr.offsetNow;
            twice |= back > 0 && t >= tr.at - back && t < tr.at + back;
        }
        if (!twice) {
            AbsDate local(date.Fields(), AbsDate::LocalBias);
            ASSERT_EQ(local.GetBias(), date.GetBias()) << expected;
            ASSERT_EQ(local.ToTimeT(), t) << expected;
        }
        ++compared;
    }
    EXPECT_EQ(compared, instants.size());
}

INSTANTIATE_TEST_SUITE_P(Zones, SystemZoneTest,
                         testing::Values(ZoneCase{"Europe/Berlin", 1996}, ZoneCase{"America/New_York", 2007},
                                         ZoneCase{"Australia/Sydney", 2008}, ZoneCase{"Asia/Kolkata", 1970},
                                         ZoneCase{"America/St_Johns", 2012}, ZoneCase{"UTC", 1970},
                                         ZoneCase{"Asia/Jerusalem", 2013}, ZoneCase{"America/Nuuk", 2024}),
                         [](const testing::TestParamInfo<ZoneCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "Europe/Berlin" becomes "Europe_Berlin".
                             std::string name = info.param.zone;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
