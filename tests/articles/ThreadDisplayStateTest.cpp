// The lines a list window shows: threads collapsed and expanded, rows hidden by the
// view and revealed one by one, the state carried across a re-sort, and the size
// column's text.
#include "articles/views/ThreadDisplayState.h"
#include "settings/Params.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace threaddisplaytest {

// One row per text: 'S' thread start, 'E' thread end, 's' shown, 'u' unread,
// 'x' expanded, 'w' whole thread.
void Fill(ThreadDisplayState& state, const std::vector<std::string>& rows)
{
    // The row count has to be set first, because the loop sets flags by row index. Rebuild follows
    // the last flag, since it is what turns the flags into lines.
    state.Resize(uint32_t(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& f = rows[i];
        // Letters may stand in any order, and a missing letter means false. A row without 's' is
        // therefore hidden unless 'w' in its thread shows it.
        auto has = [&](char c) { return f.find(c) != std::string::npos; };
        state.SetRowFlags(uint32_t(i), has('S'), has('E'), has('u'), has('x'), has('s'), has('w'));
    }
    state.Rebuild();
}

// Each line as its kind and the rows it shows: "1:0,2".
std::vector<std::string> Lines(const ThreadDisplayState& state)
{
    std::vector<std::string> lines;
    for (uint32_t line = 0; line < state.GetLineCount(); ++line) {
        // The expected strings use the numeric kinds: 0 is a line with a single row, 1 a collapsed
        // thread, 2 the first line of an expanded thread and 3 a later line of it.
        std::string text = std::to_string(state.LineKind(line)) + ":";
        // The iterator yields just the shown rows of the line, so a hidden row leaves a gap in the
        // numbers. The text ends in a colon only before the first row, which is how the comma is
        // left out there.
        for (ThreadLineIterator it(state, line); it.IsValid(); it.Next())
            text += (text.back() == ':' ? "" : ",") + std::to_string(it.GetRow());
        lines.push_back(text);
    }
    return lines;
}

using Strings = std::vector<std::string>;

// Stands in for the list that RevealRow and FindNextUnread ask about a row. Rows past the end of a
// vector read as false, so a test fills in only the rows it cares about.
class RowSource : public DisplayRowSource {
public:
    void GetDisplayRowState(int32_t row, bool& unread, bool& hasBody) override
    {
        unread = row < int32_t(unreadRows.size()) && unreadRows[size_t(row)];
        hasBody = row < int32_t(bodyRows.size()) && bodyRows[size_t(row)];
    }
    std::vector<bool> unreadRows, bodyRows;
};

class ThreadDisplayTest : public ::testing::Test {
protected:
    // The parameter outlives a single test and several tests change it, so its value is saved here
    // and put back in TearDown. Without that, the outcome of one test could depend on which ran
    // before it.
    void SetUp() override { m_collapse = GetParamInt(PRM_Browser_CollapseThreads); }
    void TearDown() override { SetParamInt(PRM_Browser_CollapseThreads, m_collapse); }
    int32_t m_collapse = 1;
};

TEST_F(ThreadDisplayTest, AllRowsHiddenGiveNoLines)
{
    ThreadDisplayState state;
    Fill(state, {"S", "E", "SE", "S", ""});
    EXPECT_EQ(state.GetLineCount(), 0u);
    EXPECT_EQ(state.GetShownCount(), 0u);
    for (int32_t row = 0; row < 5; ++row) {
        // Starting from 99 shows that LineOfRow writes the line even when it returns false. With
        // no lines at all, the position it gives is 0.
        uint32_t line = 99;
        EXPECT_FALSE(state.LineOfRow(row, line));
        EXPECT_EQ(line, 0u);
    }
    EXPECT_FALSE(ThreadLineIterator(state, 0).IsValid());
    // With no shown row to find, the search backwards gives -1 and the search forwards gives
    // INT32_MAX, so callers have to check for both values.
    EXPECT_EQ(state.PrevShownRow(5), -1);
    EXPECT_EQ(state.NextShownRow(-1), INT32_MAX);
}

TEST_F(ThreadDisplayTest, CollapsedThreadWithAHiddenMiddleRowExpandsWithAllRows)
{
    ThreadDisplayState state;
    // Rows 0 to 2 form a thread whose middle row is hidden, and row 3 stands alone. All three
    // thread rows are unread, but only rows 0 and 2 are shown, which gives an unread count of 2.
    Fill(state, {"Ssu", "u", "Esu", "SEs"});
    EXPECT_EQ(Lines(state), (Strings{"1:0,2", "0:3"}));
    EXPECT_EQ(state.GetShownCount(), 3u);
    EXPECT_EQ(state.GetUnreadShownCount(), 2u);
    ThreadLineIterator it(state, 0);
    EXPECT_TRUE(it.IsCollapsed());
    // The thread's row count includes the hidden row 1, while the shown count leaves it out.
    EXPECT_EQ(it.ThreadRowCount(), 3u);
    EXPECT_EQ(it.ShownRowCount(), 2u);
    EXPECT_EQ(state.CountThreadRows(0, false), 2u);

    // Passing true also reveals the thread's hidden rows. The result is the number of lines the
    // thread now takes: 3 here, for rows 0, 1 and 2.
    EXPECT_EQ(state.Expand(0, true), 3u);
    EXPECT_EQ(Lines(state), (Strings{"2:0", "3:1", "3:2", "0:3"}));
    // The hidden row is counted once it is shown.
    EXPECT_EQ(state.GetShownCount(), 4u);
    EXPECT_EQ(state.GetUnreadShownCount(), 3u);
    uint32_t line = 0;
    EXPECT_TRUE(state.LineOfRow(3, line));
    EXPECT_EQ(line, 3u);

    uint32_t first = 99;
    EXPECT_EQ(state.Collapse(2, first), 3u);
    EXPECT_EQ(first, 0u);
    // Row 1 stays shown after the collapse, because revealing it changed its state and not just
    // the expanded lines.
    EXPECT_EQ(Lines(state), (Strings{"1:0,1,2", "0:3"}));
    EXPECT_TRUE(state.LineOfRow(3, line));
    EXPECT_EQ(line, 1u);
    EXPECT_TRUE(state.LineOfRow(1, line));
    EXPECT_EQ(line, 0u);
}

TEST_F(ThreadDisplayTest, ExpandWithoutAllRowsPassesHiddenRowsAndCollapseMovesLaterLinesUp)
{
    ThreadDisplayState state;
    Fill(state, {"SEs", "Ss", "", "s", "Es", "SEs"});
    EXPECT_EQ(Lines(state), (Strings{"0:0", "1:1,3,4", "0:5"}));
    // Passing false leaves row 2 hidden, so the four-row thread opens into three lines and the
    // result is 3.
    EXPECT_EQ(state.Expand(1, false), 3u);
    EXPECT_EQ(Lines(state), (Strings{"0:0", "2:1", "3:3", "3:4", "0:5"}));
    uint32_t line = 0;
    EXPECT_FALSE(state.LineOfRow(2, line));
    EXPECT_EQ(line, 2u);  // the line it would come before
    EXPECT_TRUE(state.IsThreadEndLine(3));
    EXPECT_FALSE(state.IsThreadEndLine(2));
    // A line past the end counts as a thread end, so the answer is true although only five lines
    // exist.
    EXPECT_TRUE(state.IsThreadEndLine(9));
    EXPECT_TRUE(state.IsLastShownInThread(4));
    EXPECT_FALSE(state.IsLastShownInThread(1));

    uint32_t first = 0;
    EXPECT_EQ(state.Collapse(3, first), 3u);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(Lines(state), (Strings{"0:0", "1:1,3,4", "0:5"}));
    EXPECT_TRUE(state.LineOfRow(5, line));
    EXPECT_EQ(line, 2u);
    EXPECT_FALSE(state.IsThreadEndLine(1));  // a collapsed line
}

TEST_F(ThreadDisplayTest, RevealingRowsOfAHiddenThread)
{
    SetParamInt(PRM_Browser_CollapseThreads, 0);
    ThreadDisplayState state;
    // The thread of rows 0 to 2 starts fully hidden, so each reveal below shows how the first,
    // second and third visible row of a thread change its lines.
    Fill(state, {"S", "u", "E", "SEs"});
    EXPECT_EQ(Lines(state), (Strings{"0:3"}));

    uint32_t line = 0, lineCount = 0, firstChanged = 0, added = 0;
    // No row source is needed here, since with CollapseThreads 0 the rows open without asking
    // about unread or body.
    EXPECT_TRUE(state.RevealRow(nullptr, 1, false, line, lineCount, firstChanged, added));
    EXPECT_EQ(Lines(state), (Strings{"0:1", "0:3"}));
    EXPECT_EQ(line, 0u);
    EXPECT_EQ(lineCount, 1u);
    EXPECT_EQ(firstChanged, 0u);
    EXPECT_EQ(added, 1u);
    EXPECT_EQ(state.GetUnreadShownCount(), 1u);

    // The second row turns the line into a thread, which CollapseThreads 0 opens.
    EXPECT_TRUE(state.RevealRow(nullptr, 2, false, line, lineCount, firstChanged, added));
    EXPECT_EQ(Lines(state), (Strings{"2:1", "3:2", "0:3"}));
    EXPECT_EQ(line, 1u);
    EXPECT_EQ(added, 1u);
    EXPECT_EQ(state.GetShownCount(), 3u);

    // A row before the others becomes the thread's first line.
    EXPECT_TRUE(state.RevealRow(nullptr, 0, false, line, lineCount, firstChanged, added));
    // Row 1 was the first line with kind 2 and becomes a later line with kind 3, because row 0 now
    // stands before it.
    EXPECT_EQ(Lines(state), (Strings{"2:0", "3:1", "3:2", "0:3"}));
    EXPECT_EQ(line, 0u);

    // An already shown row changes nothing.
    EXPECT_FALSE(state.RevealRow(nullptr, 2, true, line, lineCount, firstChanged, added));
    // The line is still filled in when the call returns false, so a caller can find a row that was
    // shown already.
    EXPECT_EQ(line, 2u);
    EXPECT_FALSE(state.RevealRow(nullptr, 7, true, line, lineCount, firstChanged, added));
}

TEST_F(ThreadDisplayTest, RevealJoinsACollapsedLineByTheCollapseRule)
{
    RowSource source;
    // Row 1 is unread without a body and row 2 is unread with one, which is what separates rule 2
    // from rule 3 in the cases below.
    source.unreadRows = {false, true, true};
    source.bodyRows = {false, false, true};
    struct Case {
        int32_t collapse;
        int32_t row;
        Strings lines;
    } cases[] = {
        {1, 1, {"1:0,1"}},
        {0, 1, {"2:0", "3:1"}},
        {2, 1, {"2:0", "3:1"}},  // unread
        {3, 1, {"1:0,1"}},       // unread but no body
        {3, 2, {"2:0", "3:2"}},
    };
    for (const Case& c : cases) {
        SetParamInt(PRM_Browser_CollapseThreads, c.collapse);
        ThreadDisplayState state;
        // Each case starts from a fresh state with only row 0 shown, so one reveal turns a single
        // line into a thread and the rule decides whether that thread is collapsed.
        Fill(state, {"Ss", "", "E"});
        uint32_t line = 0, lineCount = 0, firstChanged = 0, added = 0;
        EXPECT_TRUE(state.RevealRow(&source, c.row, false, line, lineCount, firstChanged, added));
        EXPECT_EQ(Lines(state), c.lines) << c.collapse << " row " << c.row;
    }

    // Asked to expand: a shown row inside a collapsed line opens it.
    SetParamInt(PRM_Browser_CollapseThreads, 1);
    ThreadDisplayState state;
    Fill(state, {"Ss", "s", "E", "SEs"});
    uint32_t line = 0, lineCount = 0, firstChanged = 0, added = 0;
    EXPECT_TRUE(state.RevealRow(&source, 1, true, line, lineCount, firstChanged, added));
    EXPECT_EQ(Lines(state), (Strings{"2:0", "3:1", "0:3"}));
    EXPECT_EQ(line, 1u);
    EXPECT_EQ(firstChanged, 1u);
    // No row became visible, yet one line was added: the collapsed line of rows 0 and 1 split in
    // two. Row 2 stays hidden, since only the asked row is revealed.
    EXPECT_EQ(added, 1u);
}

TEST_F(ThreadDisplayTest, WholeThreadShowsEveryRowOfIt)
{
    ThreadDisplayState state;
    // One 'w' on any row is enough, even on a row without 's'. It shows rows 0 to 2, while row 4
    // in the other thread stays hidden, giving 3 + 1 = 4 shown rows.
    Fill(state, {"Ss", "wu", "E", "Ss", "E"});
    EXPECT_EQ(Lines(state), (Strings{"1:0,1,2", "0:3"}));
    EXPECT_EQ(state.GetShownCount(), 4u);
    EXPECT_EQ(state.GetUnreadShownCount(), 1u);
}

TEST_F(ThreadDisplayTest, MergeCarriesExpandedThreadsAndMapsLines)
{
    ThreadDisplayState old;
    Fill(old, {"Ss", "Es", "SEs", "Ss", "Es"});
    old.Expand(2, false);  // the third line: rows 3 and 4
    ASSERT_EQ(Lines(old), (Strings{"1:0,1", "0:2", "2:3", "3:4"}));

    // The re-sort moved the thread of rows 3-4 to the top.
    RowMap map;
    // The map goes from old row to new row: old rows 3 and 4 become 0 and 1, and the rest move
    // down.
    map.Reset(5);
    int32_t to[] = {2, 3, 4, 0, 1};
    for (int32_t row = 0; row < 5; ++row)
        map.Set(row, to[row]);
    ThreadDisplayState merged;
    merged.Resize(5);
    const char* fresh[] = {"Ss", "Es", "Ss", "Es", "SEs"};
    for (uint32_t row = 0; row < 5; ++row) {
        std::string f = fresh[row];
        // The new flags mark no thread as expanded, so an open thread after the merge can only
        // come from the old state.
        merged.SetRowFlags(row, f.find('S') != f.npos, f.find('E') != f.npos, false, false, true, false);
    }
    std::vector<int32_t> lineMap;
    merged.MergeFrom(false, false, lineMap, map, old);
    EXPECT_EQ(Lines(merged), (Strings{"2:0", "3:1", "1:2,3", "0:4"}));
    EXPECT_EQ(lineMap, (std::vector<int32_t>{2, 3, 0, 1}));

    // Keeping the new states and the old shown rows.
    ThreadDisplayState kept;
    kept.Resize(5);
    for (uint32_t row = 0; row < 5; ++row) {
        std::string f = fresh[row];
        // Only row 4 is shown in the new flags, so the other rows in the result must come from the
        // old state. The threads stay collapsed because the new states win.
        kept.SetRowFlags(row, f.find('S') != f.npos, f.find('E') != f.npos, false, false, row == 4, false);
    }
    kept.MergeFrom(true, true, lineMap, map, old);
    EXPECT_EQ(Lines(kept), (Strings{"1:0,1", "1:2,3", "0:4"}));
}

TEST_F(ThreadDisplayTest, RowsOfLinesAndUnreadSearch)
{
    ThreadDisplayState state;
    Fill(state, {"Ss", "", "Es", "SEs", "Ss", "Es"});
    BitSet lines;
    lines.Set(0);
    lines.Set(2);
    BitSet all = state.RowsOfLines(lines, true);
    BitSet first = state.RowsOfLines(lines, false);
    EXPECT_EQ(all.Count(), 4);
    EXPECT_TRUE(all.Test(0) && all.Test(2) && all.Test(4) && all.Test(5));
    EXPECT_EQ(first.Count(), 2);
    EXPECT_TRUE(first.Test(0) && first.Test(4));

    RowSource source;
    source.unreadRows = {true, true, false, false, false, true};
    source.bodyRows = {true, true, true, true, true, false};
    uint32_t line = 0;
    int32_t row = -1;
    EXPECT_TRUE(state.FindNextUnread(source, 0, false, false, false, false, line, row));
    EXPECT_EQ(row, 0);
    // Row 1 is unread but hidden.
    EXPECT_TRUE(state.FindNextUnread(source, 0, true, false, false, false, line, row));
    EXPECT_EQ(row, 5);
    EXPECT_EQ(line, 2u);
    EXPECT_FALSE(state.FindNextUnread(source, 0, true, false, true, false, line, row));  // stays in thread
    EXPECT_FALSE(state.FindNextUnread(source, 0, true, true, false, true, line, row));   // needs a body
    EXPECT_FALSE(state.FindNextUnread(source, 6, false, false, false, false, line, row));

    EXPECT_EQ(state.PrevShownRow(2), 0);
    // A start beyond the last row is accepted and gives the last shown row.
    EXPECT_EQ(state.PrevShownRow(100), 5);
    EXPECT_EQ(state.NextShownRow(0), 2);
    EXPECT_EQ(state.NextShownRow(5), INT32_MAX);
    EXPECT_TRUE(state.SameLine({0, 3}, {2, 1}));   // a collapsed thread's position
    // The rows are the same as above, but the second number of the first pair differs, so sharing
    // a collapsed line is not enough by itself.
    EXPECT_FALSE(state.SameLine({0, 1}, {2, 1}));
    EXPECT_FALSE(state.SameLine({0, 3}, {1, 1}));  // hidden
}

TEST_F(ThreadDisplayTest, FormatSizeText)
{
    struct Case {
        uint32_t value;
        // Short form keeps up to 9999 exact, then rounds in steps of 1000. A value moves to the
        // next unit at 0.95 of it, as 950000 gives 1.0 M, and loses its decimal from 9.5, as
        // 9500000 gives 10 M.
        const char* text;
    } cases[] = {{0, "0"},           {9999, "9999"},       {10000, "10 k "},      {99499, "99 k "},
                 {99500, "100 k "},  {949999, "950 k "},   {950000, "1.0 M "},    {1234567, "1.2 M "},
                 {9500000, "10 M "}, {99499999, "99 M "},  {99500000, "100 M "},  {950000000, "1.0 G "},
                 {4294967295u, "4.3 G "}};
    char buffer[16];
    for (const Case& c : cases) {
        FormatSizeText(buffer, c.value, true);
        EXPECT_STREQ(buffer, c.text) << c.value;
    }
    // Without the short form all ten digits are written, which with the terminating zero take 11
    // of the 16 characters.
    FormatSizeText(buffer, 4294967295u, false);
    EXPECT_STREQ(buffer, "4294967295");
}

// Any series of expand, collapse and reveal leaves the lines that a rebuild from the
// resulting flags makes.
TEST_F(ThreadDisplayTest, LineOperationsAgreeWithARebuild)
{
    // The fixed seed gives the same number sequence in each run, so a failing round and step can
    // be reproduced.
    std::mt19937 random(4711);
    RowSource source;
    for (int round = 0; round < 60; ++round) {
        // At least one row is made, so the remainder by n further down is never taken by zero.
        const uint32_t n = 1 + random() % 40;
        source.unreadRows.assign(n, false);
        source.bodyRows.assign(n, false);
        ThreadDisplayState state;
        state.Resize(n);
        for (uint32_t row = 0; row < n; ++row) {
            source.unreadRows[row] = random() % 2;
            source.bodyRows[row] = random() % 2;
            // No thread ends are given, so threads are bounded by their starts alone, and row 0
            // may lack a start as well.
            state.SetRowFlags(row, random() % 3 == 0, false, source.unreadRows[row], random() % 4 == 0,
                              random() % 2, false);
        }
        state.Rebuild();
        for (int step = 0; step < 30; ++step) {
            // The rule changes before every step, so reveals meet lines that were made under
            // another rule.
            SetParamInt(PRM_Browser_CollapseThreads, int32_t(random() % 4));
            // With every row hidden there are no lines, and the guard avoids a remainder by zero.
            // Expand and Collapse are then called with a line that does not exist.
            uint32_t line = state.GetLineCount() ? uint32_t(random() % state.GetLineCount()) : 0;
            uint32_t out = 0, count = 0, first = 0, added = 0;
            switch (random() % 3) {
            case 0: state.Expand(line, random() % 2); break;
            case 1: state.Collapse(line, first); break;
            default:
                state.RevealRow(&source, int32_t(random() % n), random() % 2, out, count, first, added);
                break;
            }

            ThreadDisplayState rebuilt;
            rebuilt.Resize(n);
            for (uint32_t row = 0; row < n; ++row) {
                uint8_t f = state.GetRowFlags(row);
                uint32_t rowLine = 0;
                bool shown = state.LineOfRow(int32_t(row), rowLine);
                // Whether a row is expanded is read from the kind of its line, so the comparison
                // rests on the lines as displayed. Hidden rows have no line and count as not
                // expanded.
                bool expanded = shown && state.LineKind(rowLine) >= ThreadDisplayState::KindFirstExpanded;
                rebuilt.SetRowFlags(row, f & ThreadDisplayState::ThreadStart, f & ThreadDisplayState::ThreadEnd,
                                    f & ThreadDisplayState::Unread, expanded, shown, false);
            }
            rebuilt.Rebuild();
            ASSERT_EQ(Lines(state), Lines(rebuilt)) << "round " << round << " step " << step;
            ASSERT_EQ(state.GetShownCount(), rebuilt.GetShownCount());
            ASSERT_EQ(state.GetUnreadShownCount(), rebuilt.GetUnreadShownCount());
            for (uint32_t row = 0; row < n; ++row) {
                uint32_t a = 0, b = 0;
                // Positions are compared only for rows shown in both states.
                if (state.LineOfRow(int32_t(row), a) && rebuilt.LineOfRow(int32_t(row), b)) {
                    ASSERT_EQ(a, b) << "row " << row;
                }
            }
        }
    }
}

} // namespace threaddisplaytest

namespace threaddisplaytest {

// Opening and closing every thread at once gives the lines that opening or closing
// them one by one gives, and maps each old line to where its first row went (a
// closed thread's later lines are gone).
TEST_F(ThreadDisplayTest, AllThreadsOpenAndCloseInOnePass)
{
    ThreadDisplayState state;
    // Thread 0-2 collapsed, thread 3-5 expanded with row 4 hidden, single 6, thread
    // 7-8 whose start is hidden.
    Fill(state, {"Ss", "s", "Es", "Ssx", "", "Esx", "SEs", "S", "Es"});
    ASSERT_EQ(Lines(state), (Strings{"1:0,1,2", "2:3", "3:5", "0:6", "0:8"}));

    RowMap map;
    state.SetAllExpanded(true, map);
    // Opening all threads reveals nothing: row 4 stays hidden, and row 8 remains a single line
    // because the start of its thread is not shown.
    EXPECT_EQ(Lines(state), (Strings{"2:0", "3:1", "3:2", "2:3", "3:5", "0:6", "0:8"}));
    // The map has one entry for each line before the change, five here, and not for each line
    // after it.
    EXPECT_EQ(map.GetCount(), 5);
    const int32_t opened[] = {0, 3, 4, 5, 6};
    for (int32_t line = 0; line < 5; ++line)
        EXPECT_EQ(map.Get(line), opened[line]) << line;

    state.SetAllExpanded(false, map);
    EXPECT_EQ(Lines(state), (Strings{"1:0,1,2", "1:3,5", "0:6", "0:8"}));
    const int32_t closed[] = {0, -1, -1, 1, -1, 2, 3};
    for (int32_t line = 0; line < 7; ++line)
        EXPECT_EQ(map.Get(line), closed[line]) << line;
    EXPECT_EQ(state.GetShownCount(), 7u);
}

TEST_F(ThreadDisplayTest, AnUnreadChangeKeepsTheShownCount)
{
    ThreadDisplayState state;
    Fill(state, {"Ssu", "Es", "SE"});
    EXPECT_EQ(state.GetUnreadShownCount(), 1u);
    state.SetRowUnread(1, true);
    // The repeated call must not count the row again: the total goes from 1 to 2 and stays there.
    state.SetRowUnread(1, true);
    EXPECT_EQ(state.GetUnreadShownCount(), 2u);
    EXPECT_TRUE(state.GetRowFlags(1) & ThreadDisplayState::Unread);
    // A hidden row's state is kept but not counted.
    state.SetRowUnread(2, true);
    EXPECT_EQ(state.GetUnreadShownCount(), 2u);
    state.SetRowUnread(0, false);
    state.SetRowUnread(7, false);  // out of range: nothing
    EXPECT_EQ(state.GetUnreadShownCount(), 1u);
}

} // namespace threaddisplaytest
