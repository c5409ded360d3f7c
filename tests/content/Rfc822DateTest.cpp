#include "content/Rfc822Date.h"
#include "settings/Params.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace rfc822datetest {

constexpr int64_t kNoDate = -1LL << 40;

// Keeps [TimeZone] AssumeLocal and the zone as they were.
class Rfc822DateTest : public ::testing::Test {
protected:
    void SetUp() override { m_assumeLocal = GetParamInt(PRM_TimeZone_AssumeLocal); }
    void TearDown() override
    {
        SetParamInt(PRM_TimeZone_AssumeLocal, m_assumeLocal);
        AbsDateStatics::Get().Refresh();  // the zone a test set is gone by now
    }

    // Seconds since 1970 UTC, also before 1970 (ToTimeT stops at 0).
    static int64_t Parse(const char* text)
    {
        AbsDate date;
        if (!TryParseRfc822(text, date))
            return kNoDate;
        int64_t y = date.GetYear();
        const int m = date.GetMonth();
        y -= m <= 2;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const int64_t yoe = y - era * 400;
        const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.GetDay() - 1;
        const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
        return days * 86400 + date.GetHour() * 3600 + date.GetMinute() * 60 + date.GetSecond() - date.GetBias();
    }

private:
    int32_t m_assumeLocal = 1;
};

TEST_F(Rfc822DateTest, ZonesYearsAndFailures)
{
    SetParamInt(PRM_TimeZone_AssumeLocal, 0);
    const int64_t base = 944960523;  // 12 Dec 1999 01:02:03 UTC
    struct Case {
        const char* text;
        int64_t seconds;  // kNoDate: does not parse
    } cases[] = {
        {"Sat, 12 Dec 26 01:02:03 EDT", 1797051723},  // EDT is -5 h plus the daylight hour
        {"12 Dec 1999 1:02 +0130", base - 3 - 5400},
        {"12 Dec 1999 01:02:03 GMT (comment)", base},
        {"12 Dec 1999 01:02:03 UT", base},
        {"12 Dec 1999 01:02:03 utc", base},
        {"12 Dec 1999 01:02:03 -0000", base},
        {"12 Dec 1999 01:02:03 Z", base},
        {"12 Dec 1999 01:02:03 EST", base + 5 * 3600},
        {"12 Dec 1999 01:02:03 CST", base + 6 * 3600},
        {"12 Dec 1999 01:02:03 CDT", base + 5 * 3600},
        {"12 Dec 1999 01:02:03 MST", base + 7 * 3600},
        {"12 Dec 1999 01:02:03 MDT", base + 6 * 3600},
        {"12 Dec 1999 01:02:03 PST", base + 8 * 3600},
        {"12 Dec 1999 01:02:03 PDT", base + 7 * 3600},
        {"12 Dec 1999 01:02:03 MET", base - 3600},
        {"12 Dec 1999 01:02:03 JST", base - 9 * 3600},
        {"12 Dec 1999 01:02:03 NST", base - 5 * 3600 - 45 * 60},
        // Military letters with RFC 822's signs: A to I west, N to Y east.
        {"12 Dec 1999 01:02:03 A", base + 3600},
        {"12 Dec 1999 01:02:03 I", base + 9 * 3600},
        {"12 Dec 1999 01:02:03 K", base + 10 * 3600},
        {"12 Dec 1999 01:02:03 M", base + 12 * 3600},
        {"12 Dec 1999 01:02:03 N", base - 3600},
        {"12 Dec 1999 01:02:03 Y", base - 12 * 3600},
        // Bare numbers and signed numbers of one to four digits.
        {"12 Dec 1999 01:02:03 2", base - 2 * 3600},
        {"12 Dec 1999 01:02:03 -5", base + 5 * 3600},
        {"12 Dec 1999 01:02:03 +545", base - 5 * 3600 - 45 * 60},
        {"12 Dec 1999 01:02:03 - x", kNoDate},
        {"12 Dec 1999 01:02:03 +12345", kNoDate},
        // A zone named in a comment is no zone: the setting (off here) decides.
        {"12 Dec 1999 01:02:03 (PST)", base},
        {"12 Dec 1999 01:02:03 J", base},  // J is no zone
        {"12 Dec 1999 01:02:03 GMT and more", base},
        // Comments stand anywhere between the words.
        {"Sun, (x) 12 (y (nested)) Dec 1999 01:02:03 GMT", base},
        {"Sat 12 Dec 1999 01:02:03 GMT", kNoDate},  // weekday without its comma
        {"12 Dec 19999 01:02:03 GMT", kNoDate},
        {"12 Dec 199 01:02:03 GMT", kNoDate},
        {"31 Feb 1999 01:02:03 GMT", kNoDate},
        {"12 Dec 1999 01 02", kNoDate},
        {"12 Dec 1999 01:2:", kNoDate},
        {"123 Dec 1999 01:02:03 GMT", kNoDate},
        // Full names are not in the scanner's table.
        {"Sunday, 12 Dec 1999 01:02:03 GMT", kNoDate},
        {"12 December 1999 01:02:03 GMT", kNoDate},
        {"", kNoDate},
        {"(only a comment)", kNoDate},
        {"Dec 12 1999", kNoDate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.seconds, Parse(c.text)) << c.text;

    AbsDate date;
    ASSERT_TRUE(TryParseRfc822("1 Jan 69 00:00 GMT", date));
    EXPECT_EQ(2069, date.GetYear());
    ASSERT_TRUE(TryParseRfc822("1 Jan 70 00:00 GMT", date));
    EXPECT_EQ(1970, date.GetYear());
    ASSERT_TRUE(TryParseRfc822("1 Jan 99 00:00 GMT", date));
    EXPECT_EQ(1999, date.GetYear());
    EXPECT_FALSE(TryParseRfc822(nullptr, date));
    // A token longer than the scanner's buffer is an error, not a crash.
    EXPECT_EQ(kNoDate, Parse(("12 Dec 1999 01:02:03 " + std::string(5000, '7')).c_str()));
}

// The examples of RFC 5322's Appendix A, with the time Python's
// email.utils.parsedate_tz gives them; the one with a comment inside the time is a
// date to us (comments may stand between any two tokens) but not to Python.
TEST_F(Rfc822DateTest, Rfc5322Examples)
{
    struct Case {
        const char* text;
        int64_t seconds;
    } cases[] = {
        {"Fri, 21 Nov 1997 09:55:06 -0600", 880127706},
        {"Tue, 1 Jul 2003 10:52:37 +0200", 1057049557},
        {"Thu, 13 Feb 1969 23:32:54 -0330", -27723426},
        {"Fri, 21 Nov 1997 10:01:10 -0600", 880128070},
        {"Mon, 24 Nov 97 14:22:01 -0800", 880410121},
        {"Thu,\n      13\n        Feb\n          1969\n      23:32\n               -0330 (Newfoundland Time)",
         -27723480},
        {"21 Nov 97 09:55:06 GMT", 880106106},
        {"Fri, 21 Nov 1997 09(comment):   55  :  06 -0600", 880127706},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.seconds, Parse(c.text)) << c.text;
}

TEST_F(Rfc822DateTest, MissingZoneFollowsAssumeLocal)
{
    testsupport::ScopedEnvironment tz{{"TZ", "America/St_Johns"}};
    AbsDateStatics::Get().Refresh();
    SetParamInt(PRM_TimeZone_AssumeLocal, 0);
    EXPECT_EQ(944960523, Parse("12 Dec 1999 01:02:03"));
    SetParamInt(PRM_TimeZone_AssumeLocal, 1);
    const int32_t bias = AbsDate::Now().GetBias();
    EXPECT_NE(0, bias);
    EXPECT_EQ(944960523 - bias, Parse("12 Dec 1999 01:02:03"));
    EXPECT_EQ(944960523 - bias, Parse("12 Dec 1999 01:02:03 (EST)"));
    EXPECT_EQ(944960523, Parse("12 Dec 1999 01:02:03 +0000"));
}

TEST_F(Rfc822DateTest, NoDateGivesNowAndSaysSo)
{
    const int64_t before = AbsDate::NowUtc().ToTimeT();
    bool noDate = false;
    const AbsDate now = ParseRfc822("no date", &noDate);
    EXPECT_TRUE(noDate);
    EXPECT_GE(int64_t(now.ToTimeT()), before);
    EXPECT_LE(int64_t(now.ToTimeT()), int64_t(AbsDate::NowUtc().ToTimeT()));
    const AbsDate date = ParseRfc822("12 Dec 1999 01:02:03 GMT", &noDate);
    EXPECT_FALSE(noDate);
    EXPECT_EQ(944960523, date.ToTimeT());
    EXPECT_EQ(944960523, ParseRfc822("12 Dec 1999 01:02:03 GMT").ToTimeT());
}

// This machine's change-log dates with the UTC time Python's parsedate_tz gives
// them: every one in the short-name form reads to the same time.
TEST_F(Rfc822DateTest, ChangeLogDatesAgreeWithPython)
{
    std::ifstream file(testsupport::SourceDir() + "/tests/base/data/changelog-dates.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    int agreed = 0, fullNames = 0;
    while (std::getline(file, line)) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string text = line.substr(0, tab);
        const int64_t expected = std::strtoll(line.c_str() + tab + 1, nullptr, 10);
        const int64_t got = Parse(text.c_str());
        if (got == kNoDate) {
            // Python also takes full day and month names; the scanner does not.
            ++fullNames;
            continue;
        }
        EXPECT_EQ(expected, got) << text;
        ++agreed;
    }
    EXPECT_GT(agreed, 10000);
    EXPECT_LT(fullNames, agreed / 100);
}

// The common form is read without the scanner: every text, in that form or near it,
// reads to the same date (or fails the same) both ways.
TEST_F(Rfc822DateTest, TheCommonFormReadsAsTheScannerReadsIt)
{
    SetParamInt(PRM_TimeZone_AssumeLocal, 0);
    std::vector<std::string> texts = {
        "Sun, 13 Dec 2026 10:05:13 +0000", "13 Dec 2026 10:05:13 -0800", "Sun, 3 Dec 2026 10:05:13 +0530",
        "Sun, 03 Dec 2026 23:59:59 -1200 (PST)", "Sun, 13 Dec 2026 10:05:13 +0000x", "Mon, 31 Feb 1999 00:00:00 +0100",
        "Sun, 13 Dec 2026 10:05:13 +00001",  // a five-digit zone is no zone
        "Sun, 13 Dec 2026 10:05:13 +000",    "Sun, 13 Dec 2026 10:05:13 GMT", "Sun, 13 Dec 2026 10:05 +0000",
        "sun, 13 dec 2026 10:05:13 +0000",   "Sun,13 Dec 2026 10:05:13 +0000", "Sun, 13 Dec 26 10:05:13 +0000",
        "Sun, 133 Dec 2026 10:05:13 +0000",  "Sun, 13 Dec 2026 1:05:13 +0000", "Sun, 13 Dec 2026 10:05:13",
        "Sun, 13 Dec 2026 10:05:13 +0000 ",  "Sunday, 13 Dec 2026 10:05:13 +0000", "Sun, 13 Dece 2026 10:05:13 +0000",
        "Sun, 13 Dec 20266 10:05:13 +0000",  "Sun, 13 Dec 2026 10:05:13 + 0100", "Xyz, 13 Dec 2026 10:05:13 +0000",
        "Sun, 13 Dec 2026 99:99:99 +9999",   " Sun, 13 Dec 2026 10:05:13 +0000", "",
    };
    std::ifstream file(testsupport::SourceDir() + "/tests/base/data/changelog-dates.txt");
    for (std::string line; std::getline(file, line);)
        texts.push_back(line.substr(0, line.find('\t')));
    ASSERT_GT(texts.size(), 10000u);
    auto fields = [](const AbsDate& d) {
        return std::vector<int64_t>{d.GetYear(), d.GetMonth(), d.GetDay(), d.GetHour(), d.GetMinute(), d.GetSecond(),
                                    d.GetBias()};
    };
    for (const std::string& text : texts) {
        AbsDate both, scanned;
        const bool ok = TryParseRfc822(text.c_str(), both);
        bool scannedOk = false;
        try {
            scannedOk = rfc822date::ParseTokens(text.c_str(), scanned);
        } catch (const std::exception&) {
            // The scanner's error on what it cannot read: no date.
        }
        ASSERT_EQ(ok, scannedOk) << text;
        if (ok) {
            ASSERT_EQ(fields(both), fields(scanned)) << text;
        }
        // The count without a date agrees wherever it answers.
        int32_t seconds = -1;
        if (Rfc822Seconds(text.c_str(), seconds)) {
            ASSERT_TRUE(ok) << text;
            ASSERT_EQ(seconds, both.ToTimeT()) << text;
        }
    }
}

// The seconds of the common form, counted without building a date, are those of the
// date for every day of years around leap-year rules, the start of 1970 and the end
// of 32-bit time, at zones east and west; impossible days and times are left to the
// full reading, which finds no date in them.
TEST_F(Rfc822DateTest, CommonFormSecondsAreTheDatesSeconds)
{
    SetParamInt(PRM_TimeZone_AssumeLocal, 0);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* const zones[] = {"+0000", "-1200", "+1400", "+0530", "-0001"};
    int counted = 0;
    for (int year : {1900, 1969, 1970, 1999, 2000, 2024, 2026, 2037, 2038, 2100, 2400}) {
        for (int month = 0; month < 12; ++month) {
            for (int day = 1; day <= 32; ++day) {
                const int time = (year * 7919 + month * 131 + day * 17) % 86400;
                char text[64];
                std::snprintf(text, sizeof text, "Sun, %d %s %d %02d:%02d:%02d %s", day, months[month], year,
                              time / 3600, time / 60 % 60, time % 60, zones[(day + month) % 5]);
                bool noDate = false;
                const AbsDate date = ParseRfc822(text, &noDate);
                int32_t seconds = -1;
                const bool fast = Rfc822Seconds(text, seconds);
                if (noDate) {
                    EXPECT_FALSE(fast) << text;
                    continue;
                }
                ASSERT_TRUE(fast) << text;
                ASSERT_EQ(seconds, date.ToTimeT()) << text;
                ++counted;
            }
        }
    }
    EXPECT_GT(counted, 11 * 365);
    for (const char* text : {"Sun, 13 Dec 2026 24:00:00 +0000", "Sun, 13 Dec 2026 10:60:00 +0000",
                             "Sun, 13 Dec 2026 10:05:60 +0000", "Sun, 29 Feb 2026 10:05:13 +0000",
                             "Sun, 13 Dec 0001 10:05:13 +0000", "Sun, 13 Dec 2026 10:05 +0000", "13 Dec 2026"}) {
        int32_t seconds = -1;
        EXPECT_FALSE(Rfc822Seconds(text, seconds)) << text;
    }
}

// Dates of the common form cut at every length, each alone in a buffer that ends with
// its NUL: the reading never looks past the end (the sanitizers see every byte), and
// every prefix reads as the scanner reads it. The first two came from overview lines
// a fuzzer wrote, whose year and time digits were read before their end was checked.
TEST_F(Rfc822DateTest, ADateCutAnywhereIsNeverReadPastItsEnd)
{
    SetParamInt(PRM_TimeZone_AssumeLocal, 0);
    const char* const dates[] = {
        "Tue, 1 Jul 6721 1200",
        "Mon, 14 Dec 5",
        "Sun, 13 Dec 2026 10:05:13 +0000",
        "3 Dec 2026 23:59:59 -1200 (PST)",
        "Wed, 01 Jan 1997 00:00:00 +0530x",
    };
    for (const char* date : dates) {
        const std::string whole = date;
        for (size_t length = 0; length <= whole.size(); ++length) {
            auto buffer = std::make_unique<char[]>(length + 1);
            whole.copy(buffer.get(), length);
            buffer[length] = '\0';
            AbsDate read, scanned;
            const bool ok = TryParseRfc822(buffer.get(), read);
            bool scannedOk = false;
            try {
                scannedOk = rfc822date::ParseTokens(buffer.get(), scanned);
            } catch (const std::exception&) {
            }
            ASSERT_EQ(ok, scannedOk) << buffer.get();
            if (ok) {
                EXPECT_EQ(read.ToTimeT(), scanned.ToTimeT()) << buffer.get();
            }
        }
    }
}

} // namespace rfc822datetest
