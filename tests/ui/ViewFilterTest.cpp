// View filter programs: evaluation of flags, line counts, marks and age terms against
// the local day, the stack limits, and the analysis into the simple form.
#include "ui/views/ViewFilter.h"

#include "base/AbsDate.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace viewfiltertest {

using Ops = std::vector<uint32_t>;
constexpr uint32_t kOpen = VIEW_NO_BOUND;

// Central European time: 2026-01-15 00:00 local is 2026-01-14 23:00 UTC; daylight
// time starts on 2026-03-29, a day of 23 hours.
constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr time_t kJan15 = 1768431600;
constexpr time_t kMar29 = 1774738800;
constexpr time_t kMar30 = 1774821600;

class ViewFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetViewKeywords();
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz)
            m_oldTz = tz;
        setenv("TZ", kZone, 1);
        AbsDateStatics::Get().Refresh();
        m_previousClock = ViewFilter::SetClock([this] { return m_now; });
    }
    void TearDown() override
    {
        ViewFilter::SetClock(m_previousClock);
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        AbsDateStatics::Get().Refresh();
        ResetViewKeywords();
    }

    static ViewFilter Program(Ops ops)
    {
        ViewFilter filter;
        filter.program = std::move(ops);
        return filter;
    }

    time_t m_now = kJan15 + 12 * 3600;

private:
    testsupport::ScopedStrings m_words{{
        {11020, "and"},     {11021, "or"},      {11022, "not"},       {11023, "mark"},
        {11024, "read"},    {11025, "retrieved"}, {11026, "watched"}, {11027, "ignored"},
        {11028, "kept"},    {11029, "marked"},  {11030, "unavailable"}, {11282, "Syntax error."},
        {11283, "Too many terms."},
    }};
    std::function<time_t()> m_previousClock;
    bool m_hadTz = false;
    std::string m_oldTz;
};

TEST_F(ViewFilterTest, EvaluatesFlagsLineCountsAndMarks)
{
    constexpr uint32_t kRead = 1u << 0, kKept = 1u << 4;
    struct Case {
        Ops program;
        uint32_t flags;
        uint32_t lines;
        bool match;
        bool mark;
    } cases[] = {
        {{7, 0}, kRead, 0, true, false},
        {{7, 0}, kKept, 0, false, false},
        {{7, 1, 0}, 0, 0, true, false},
        {{7, 11, 3, 0}, kRead | kKept, 0, true, false},
        {{7, 11, 3, 0}, kRead, 0, false, false},
        {{7, 11, 4, 0}, kKept, 0, true, false},
        // "+read | kept": the mark follows the operand that made the result true.
        {{7, 2, 11, 4, 0}, kRead, 0, true, true},
        {{7, 2, 11, 4, 0}, kKept, 0, true, false},
        {{7, 2, 11, 4, 0}, kRead | kKept, 0, true, true},
        {{7, 2, 11, 3, 0}, kRead, 0, false, false},
        {{7, 2, 1, 1, 0}, kRead, 0, true, false},  // NOT clears the mark
        {{7, 1, 2, 0}, 0, 0, true, true},
        {{5, 10, 20, 0}, 0, 9, false, false},
        {{5, 10, 20, 0}, 0, 10, true, false},
        {{5, 10, 20, 0}, 0, 20, true, false},
        {{5, 10, 20, 0}, 0, 21, false, false},
        {{5, kOpen, 20, 0}, 0, 0, true, false},
        {{5, 10, kOpen, 0}, 0, 4000000000u, true, false},
        // Unknown words are skipped, as are operators whose operands are missing.
        {{7, 99, 0}, kRead, 0, true, false},
        {{7, 3, 0}, kRead, 0, true, false},
        {{1, 7, 0}, kRead, 0, true, false},
        // Malformed: two values left, nothing left, operands running into the end.
        {{7, 11, 0}, kRead | kKept, 0, false, false},
        {{0}, kRead, 0, false, false},
        {{5, 1, 0}, 0, 1, false, false},
        {{7, 2, 5}, kRead, 1, false, false},
    };
    for (const Case& c : cases) {
        bool mark = !c.mark;
        EXPECT_EQ(Program(c.program).Evaluate(c.flags, c.lines, 0, mark), c.match)
            << ::testing::PrintToString(c.program) << " flags " << c.flags << " lines " << c.lines;
        EXPECT_EQ(mark, c.mark) << ::testing::PrintToString(c.program);
    }
}

TEST_F(ViewFilterTest, AllAndNoProgramMatchEveryRow)
{
    bool mark = true;
    ViewFilter all(true);
    all.program = {7, 2, 0};
    EXPECT_TRUE(all.Evaluate(0, 0, 0, mark));
    EXPECT_FALSE(mark);
    mark = true;
    EXPECT_TRUE(ViewFilter().Evaluate(0, 0, 0, mark));
    EXPECT_FALSE(mark);
    // Copies carry the program.
    ViewFilter compiled;
    ASSERT_TRUE(compiled.Compile("read", nullptr));
    ViewFilter copy = compiled;
    EXPECT_TRUE(copy.Evaluate(1, 0, 0, mark));
    EXPECT_FALSE(copy.Evaluate(0, 0, 0, mark));
    EXPECT_TRUE(copy.UsesFlag(0));
    EXPECT_FALSE(copy.UsesFlag(1));
    EXPECT_FALSE(copy.UsesFlag(7));
}

TEST_F(ViewFilterTest, TheStackHoldsTwentyValues)
{
    auto chain = [](int values) {
        Ops ops(size_t(values), 7);
        ops.insert(ops.end(), size_t(values - 1), 4);
        ops.push_back(0);
        return ops;
    };
    bool mark = false;
    EXPECT_TRUE(Program(chain(20)).Evaluate(1, 0, 0, mark));
    EXPECT_FALSE(Program(chain(21)).Evaluate(1, 0, 0, mark));

    // The compiler refuses a text that would need 21 values at once.
    auto nested = [](int terms) {
        std::string text = "read";
        for (int i = 1; i < terms; ++i)
            text = "read | (" + text + ")";
        return text;
    };
    ViewFilter filter;
    std::string error;
    EXPECT_TRUE(filter.Compile(nested(20), &error)) << error;
    EXPECT_TRUE(filter.Evaluate(1, 0, 0, mark));
    EXPECT_FALSE(filter.Compile(nested(21), &error));
    EXPECT_EQ(error, "Too many terms.");
}

TEST_F(ViewFilterTest, AgeTermsCountFromTheStartOfTheLocalDay)
{
    const int64_t today = kJan15;  // the clock is at noon of that day
    EXPECT_EQ(ViewFilter::StartOfToday(), today);
    struct Case {
        uint32_t lo, hi;
        int64_t date;
        bool match;
    } cases[] = {
        // <7,0>: from seven days before today up to, not including, tomorrow.
        {7, 0, today - 7 * 86400, true},
        {7, 0, today - 7 * 86400 - 1, false},
        {7, 0, today + 86399, true},
        {7, 0, today + 86400, false},
        {kOpen, kOpen, 0, true},
        {kOpen, kOpen, INT_MAX - 1, true},
        {kOpen, kOpen, INT_MAX, false},
        // <*,30>: at least thirty days old counted in whole days.
        {kOpen, 30, today - 29 * 86400 - 1, true},
        {kOpen, 30, today - 29 * 86400, false},
        // Bounds far in the past do not wrap.
        {4000000000u, kOpen, 1, true},
    };
    for (const Case& c : cases) {
        bool mark = true;
        EXPECT_EQ(Program({6, c.lo, c.hi, 0}).Evaluate(0, 0, c.date, mark), c.match)
            << c.lo << "," << c.hi << " at " << c.date - today;
        EXPECT_FALSE(mark);
    }
}

TEST_F(ViewFilterTest, TheDayChangesAtLocalMidnight)
{
    const ViewFilter today = Program({6, 0, kOpen, 0});
    const int64_t lateEvening = kJan15 - 10;
    bool mark = false;
    m_now = kJan15 - 1;  // 23:59:59 local
    EXPECT_EQ(ViewFilter::StartOfToday(), kJan15 - 86400);
    EXPECT_TRUE(today.Evaluate(0, 0, lateEvening, mark));
    m_now = kJan15;  // midnight
    EXPECT_EQ(ViewFilter::StartOfToday(), kJan15);
    EXPECT_FALSE(today.Evaluate(0, 0, lateEvening, mark));
    EXPECT_TRUE(today.Evaluate(0, 0, kJan15, mark));

    // The day daylight time starts has 23 hours.
    m_now = kMar29 + 100;
    EXPECT_EQ(ViewFilter::StartOfToday(), kMar29);
    m_now = kMar30 - 1;
    EXPECT_EQ(ViewFilter::StartOfToday(), kMar29);
    m_now = kMar30;
    EXPECT_EQ(ViewFilter::StartOfToday(), kMar30);
    // A clock set back finds the earlier day again.
    m_now = kJan15 + 5;
    EXPECT_EQ(ViewFilter::StartOfToday(), kJan15);

    // A new time zone counts once announced (the main window does when the program
    // is activated).
    setenv("TZ", "UTC0", 1);
    AbsDateStatics::Get().Refresh();
    ViewFilter::DayChanged();
    EXPECT_EQ(ViewFilter::StartOfToday(), kJan15 + 3600 - 86400);  // still the 14th in UTC
}

TEST_F(ViewFilterTest, AnalyseFindsTheSimpleForm)
{
    ViewFilter compiled;
    ASSERT_TRUE(compiled.Compile("watched & !marked", nullptr));
    ASSERT_EQ(compiled.program, (Ops{9, 12, 1, 3, 0}));

    struct Case {
        const char* text;
        bool simple;
        uint32_t must, mustNot;  // bits 0-8
        bool marked;
    } cases[] = {
        {"watched & !marked", true, 1u << 2, 1u << 5, false},
        {"read", true, 1u << 0, 0, false},
        {"!read & !kept & ignored", true, 1u << 3, 1u << 0 | 1u << 4, false},
        {"+(read & kept)", true, 1u << 0 | 1u << 4, 0, true},
        {"[10,*] & <7,0> & read", true, 1u << 0 | 1u << 7 | 1u << 8, 0, false},
        {"read & !read", true, 0, 0, false},
        {"!(read & kept)", false, 0, 1u << 0 | 1u << 4, false},
        {"read | kept", false, 1u << 0 | 1u << 4, 0, false},
        {"[1,5] & [2,9]", false, 1u << 7, 0, false},
        {"<1,*> & <3,*>", false, 1u << 8, 0, false},
        {"!<7,0>", false, 0, 1u << 8, false},
        {"+read & kept", false, 1u << 0 | 1u << 4, 0, true},
        {"", true, 0, 0, false},
    };
    for (const Case& c : cases) {
        ViewFilter::Flags must, mustNot;
        ViewRange size, date;
        bool marked = !c.marked;
        EXPECT_EQ(ViewFilter::Analyse(c.text, must, mustNot, size, date, marked), c.simple) << c.text;
        uint32_t mustBits = 0, notBits = 0;
        for (int n = 0; n < 9; ++n) {
            mustBits |= uint32_t(must.Get(n)) << n;
            notBits |= uint32_t(mustNot.Get(n)) << n;
        }
        EXPECT_EQ(mustBits, c.must) << c.text;
        EXPECT_EQ(notBits, c.mustNot) << c.text;
        EXPECT_EQ(marked, c.marked) << c.text;
    }
}

TEST_F(ViewFilterTest, AnalyseFillsTheRangesAndBuildsTheTextBack)
{
    ViewFilter::Flags must, mustNot;
    ViewRange size, date;
    bool marked = false;
    ASSERT_TRUE(ViewFilter::Analyse("+(read & !kept & [10,*] & <7,0>)", must, mustNot, size, date, marked));
    EXPECT_TRUE(size.present);
    EXPECT_EQ(size.low, 10u);
    EXPECT_EQ(size.high, kOpen);
    EXPECT_TRUE(date.present);
    EXPECT_EQ(date.low, 7u);
    EXPECT_EQ(date.high, 0u);
    const std::string text = ViewFilter::BuildText(must, mustNot, size, date, marked);
    EXPECT_EQ(text, "mark (read and not kept and [10,*] and <7,0>)");
    ViewFilter::Flags must2, mustNot2;
    ViewRange size2, date2;
    bool marked2 = false;
    ASSERT_TRUE(ViewFilter::Analyse(text, must2, mustNot2, size2, date2, marked2));
    EXPECT_EQ(must2.entry, must.entry);
    EXPECT_EQ(mustNot2.entry, mustNot.entry);
    EXPECT_TRUE(marked2);

    // A range open on both sides is still a term: a second one is not simple.
    ASSERT_TRUE(ViewFilter::Analyse("[*,*]", must, mustNot, size, date, marked));
    EXPECT_TRUE(size.present);
    EXPECT_FALSE(ViewFilter::Analyse("[*,*] & [*,*]", must, mustNot, size, date, marked));

    // A text that does not compile is not simple and leaves everything cleared.
    must.Set(1);
    size.Set(true, 3, false, 0);
    marked = true;
    EXPECT_FALSE(ViewFilter::Analyse("read &", must, mustNot, size, date, marked));
    EXPECT_EQ(must.RowFlagBits(), 0u);
    EXPECT_FALSE(size.present);
    EXPECT_FALSE(marked);
}

} // namespace viewfiltertest
