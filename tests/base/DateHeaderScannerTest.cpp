/*
 * Checks the mail-date scanner at token level, with no parser behind it. Scan drains one string
 * into a vector of comparable tokens, which the tests match against written-out lists, against an
 * error for an oversized token and against a data file of real dates. For that data the tokens are
 * also turned into seconds since 1970, so that a wrong value shows up as a wrong time.
 */
#include "base/DateHeaderScanner.h"

#include "base/CalendarDate.h"
#include "base/XError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Token {
    int code;
    int32_t number;
    int daylight;
    bool operator==(const Token& o) const { return code == o.code && number == o.number && daylight == o.daylight; }
};

// gtest picks this operator up through the type and prints a token as 257(2,0) when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Token& t)
{
    return os << t.code << "(" << t.number << "," << t.daylight << ")";
}

std::vector<Token> Scan(const std::string& text)
{
    std::istringstream input(text);
    DATEScanner scanner(&input);
    std::vector<Token> tokens;
    for (int code; (code = scanner.NextToken()) != 0;) {
        const DATESTYPE& v = *scanner.TokenValue();
        // Codes above DATE_CommentZone are recorded with zeros, so the expected lists do not
        // depend on what the value holds for words and punctuation.
        const bool valued = code <= DATE_CommentZone;
        tokens.push_back({code, valued ? v.number : 0, valued ? v.daylight : 0});
        // Gives up after 101 tokens, so a scanner that does not reach its end code fails the
        // comparison instead of hanging the test.
        if (tokens.size() > 100)
            break;
    }
    return tokens;
}

TEST(DateHeaderScanner, TokensOfTheExamples)
{
    // Named zones carry seconds relative to UTC, with daylight time kept apart: PST gives -28800
    // and 0, PDT the same -28800 and 1. A numeric zone stays split into sign and digits, so -0800
    // becomes 265 followed by 800.
    struct Case {
        const char* text;
        std::vector<Token> tokens;
    } cases[] = {
        {"Tue, 14 Nov 2006 08:31:05 -0800 (PST)",
         {{257, 2, 0}, {267, 0, 0}, {260, 14, 0}, {258, 11, 0}, {262, 2006, 0}, {260, 8, 0}, {268, 0, 0},
          {260, 31, 0}, {268, 0, 0}, {260, 5, 0}, {265, 0, 0}, {262, 800, 0}, {264, -28800, 0}}},
        {"(Pacific Standard Time)", {}},
        {"(PDT)", {{264, -28800, 1}}},
        {"(pdt, daylight)", {{264, -28800, 1}}},
        {"(PD)", {}},                       // too short to name a zone
        {"(P(DT))", {}},                    // nested: never a zone
        {"(P\\DT)", {}},                    // quoted character: never a zone
        {"(EDT", {{269, 0, 0}}},            // input ends inside the comment
        {"jan January JAN", {{258, 1, 0}, {269, 0, 0}, {258, 1, 0}}},
        {"Monday Sept Sat", {{269, 0, 0}, {269, 0, 0}, {257, 6, 0}}},
        {"1234567890 7 123", {{269, 0, 0}, {259, 7, 0}, {261, 123, 0}}},
        {"EDT edt Z j y", {{263, -18000, 1}, {263, -18000, 1}, {263, 0, 0}, {269, 0, 0}, {263, 43200, 0}}},
        {"NST MET +", {{263, 345 * 60, 0}, {263, 3600, 0}, {266, 0, 0}}},
        {"1\n2\r3.", {{259, 1, 0}, {259, 2, 0}, {269, 0, 0}, {259, 3, 0}, {269, 0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(DateHeaderScanner, ATokenLongerThanTheBufferIsAnError)
{
    EXPECT_THROW(Scan(std::string(200, 'a')), XError);
    EXPECT_EQ(Scan(std::string(127, '7')), (std::vector<Token>{{269, 0, 0}}));
}

// Days from 1970-01-01 (the change logs' dates are all Gregorian).
int64_t DaysSince1970(int32_t y, int32_t m, int32_t d) { return ToJulianDay(y, m, d) - ToJulianDay(1970, 1, 1); }

// The dates of this machine's package change logs, each with the UTC time a
// reference parser gives it: the tokens of the common form carry the same time.
TEST(DateHeaderScanner, ChangeLogDatesCarryTheirTime)
{
    std::ifstream file(testsupport::SourceDir() + "/tests/base/data/changelog-dates.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    int checked = 0, words = 0;
    while (std::getline(file, line)) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::vector<Token> t = Scan(line.substr(0, tab));
        // Day, month spelled out in full: the scanner knows only the short names.
        if (t.size() == 12 && t[3].code == DATE_Other) {
            ++words;
            continue;
        }
        // The indexes up to 11 used below need all twelve tokens, so a mismatch has to end the
        // test here.
        ASSERT_EQ(t.size(), 12u) << line;
        EXPECT_EQ(t[0].code, DATE_Day) << line;
        EXPECT_EQ(t[1].code, DATE_Comma) << line;
        EXPECT_TRUE(t[2].code == DATE_Number1 || t[2].code == DATE_Number2) << line;
        ASSERT_EQ(t[3].code, DATE_Month) << line;
        ASSERT_EQ(t[4].code, DATE_Number4) << line;
        EXPECT_EQ(t[6].code, DATE_Colon) << line;
        EXPECT_EQ(t[8].code, DATE_Colon) << line;
        ASSERT_TRUE(t[10].code == DATE_Plus || t[10].code == DATE_Minus) << line;
        ASSERT_EQ(t[11].code, DATE_Number4) << line;
        // The digits are hours and minutes run together: -0130 arrives as 130, which gives 1 * 60
        // + 30 = 90 minutes, or -5400 seconds. Local time minus this offset is UTC.
        const int64_t offset = (t[11].number / 100 * 60 + t[11].number % 100) * 60 * (t[10].code == DATE_Minus ? -1 : 1);
        const int64_t utc = DaysSince1970(t[4].number, t[3].number, t[2].number) * 86400 +
                            t[5].number * 3600 + t[7].number * 60 + t[9].number - offset;
        EXPECT_EQ(std::to_string(utc), line.substr(tab + 1)) << line;
        ++checked;
    }
    EXPECT_GT(checked, 10000);
    // More skipped lines would mean that short month names are no longer recognised.
    EXPECT_LE(words, 1);
}

} // namespace
