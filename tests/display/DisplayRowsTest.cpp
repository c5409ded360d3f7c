/*
 * Checks the list of laid-out rows: finding a row for a text position, stepping and dropping by
 * whole source lines and blocks, replacing one row, comparing rows, and the cursor and tab drawing
 * of single rows. Most tests start from the same eight rows built by Fill, so the numbers in their
 * tables are indexes and positions of that layout. Positions count in the text and needn't start
 * at 0; here the first row starts at 100. The last two tests measure with a real font and take
 * their expected values from the same measuring functions.
 */
#include "display/edit/DisplayRows.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include <string>
#include <vector>

namespace {

DisplayRowPtr Row(int32_t start, int32_t length, bool sourceStart, int kind = 0, int blockRow = 0, int blockRows = 1,
                  const std::string& text = std::string(), bool quoted = false, int width = 10)
{
    // With no text given the row gets as many x characters as its length, so length and characters
    // agree.
    std::string chars = text.empty() ? std::string(length, 'x') : text;
    return std::make_unique<DisplayRow>(TextRange{start, length}, chars.c_str(), quoted, width, sourceStart, kind,
                                        blockRow, blockRows);
}

// Rows from 100: a source line wrapped into rows 0 and 1; a line in row 2; a three-row
// block in rows 3-5; a source line wrapped into rows 6 and 7.
void Fill(DisplayRowList& list)
{
    // The row starts are 100, 110, 116, 124, 124, 124, 125 and 132, and the text ends at 137. The
    // block stands for the single character at 124, so its three rows share one range. Its first
    // row alone is a source start and carries the row count 3.
    std::vector<DisplayRowPtr> rows;
    rows.push_back(Row(100, 10, true, 0, 0, 1, "", false, 80));
    rows.push_back(Row(110, 6, false, 0, 0, 1, "", false, 48));
    rows.push_back(Row(116, 8, true, 0, 0, 1, "", false, 64));
    rows.push_back(Row(124, 1, true, 1, 0, 3, "", false, 200));
    rows.push_back(Row(124, 1, false, 2, 1, 1));
    rows.push_back(Row(124, 1, false, 2, 2, 1));
    rows.push_back(Row(125, 7, true, 0, 0, 1, "", false, 56));
    rows.push_back(Row(132, 5, false, 0, 0, 1, "", false, 40));
    list.Append(std::move(rows));
}

constexpr int32_t kAfter = DisplayRowList::kAfterLast;

TEST(DisplayRowsTest, TextWidthWithTabStops)
{
    // Every byte is 8 wide, so the expected widths don't depend on an installed font. "a" ends at
    // 8 and its tab moves on to 32; with "b" the width is 40.
    auto fixed = [](std::string_view run) { return static_cast<int>(run.size()) * 8; };
    struct Case {
        const char* text;
        int tab;
        int width;
    } cases[] = {
        {"a", 32, 8},
        {"a\t", 32, 32},
        {"a\tb", 32, 40},
        {"\t", 32, 32},      // the empty run before the tab adds 1, then the stop
        {"\t\t", 32, 64},    // 1 -> 32, 33 -> 64
        {"abcd\t", 32, 64},  // exactly on a stop moves to the next one
        {"a\tb", 0, 24},     // tab 0: a tab is a character
        {"", 32, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.width, TextWidthBy(fixed, c.text, static_cast<int32_t>(std::strlen(c.text)), c.tab))
            << c.text << " tab " << c.tab;
}

TEST(DisplayRowsTest, OutOfRangeDefaults)
{
    DisplayRowList list;
    // An empty list answers row 0, neither -1 nor kAfterLast.
    EXPECT_EQ(0, list.FindRow(5));
    Fill(list);
    // 8 is the first index past the eight rows.
    for (int32_t i : {-1, 8, 1000}) {
        EXPECT_EQ(0, list.RowStart(i));
        EXPECT_EQ(0, list.RowRange(i).start);
        EXPECT_FALSE(list.IsSourceStart(i));
        EXPECT_STREQ("", list.RowText(i));
        EXPECT_EQ(0, list.RowWidth(i));
        EXPECT_EQ(0, list.RowLength(i));
        EXPECT_EQ(0, list.RowKind(i));
        // The default is 1 and not 0, so stepping on by the number of block rows still moves.
        EXPECT_EQ(1, list.BlockRows(i));
        std::string text = "left";
        bool quoted = true;
        int kind = 5;
        EXPECT_EQ(0, list.GetRow(i, false, text, quoted, kind).start);
        EXPECT_EQ("", text);
        EXPECT_FALSE(quoted);
    }
    // The range is clipped to the rows there are: from -3 for 10 rows it covers rows 0 to 6, whose
    // widest is 200. A range wholly past the end gives 0.
    EXPECT_EQ(200, list.MaxWidth(-3, 10));
    EXPECT_EQ(64, list.MaxWidth(1, 2));
    EXPECT_EQ(56, list.MaxWidth(6, 1));
    EXPECT_EQ(0, list.MaxWidth(8, 5));
}

TEST(DisplayRowsTest, FindRowMoveByRowsAndRowAndColumn)
{
    DisplayRowList list;
    Fill(list);
    // Position 124 belongs to three rows and answers the first of them. 137 is the place just
    // behind the last character and still counts as row 7; from 138 on the answer is kAfterLast.
    const std::pair<int32_t, int32_t> find[] = {
        {99, -1}, {100, 0}, {109, 0}, {110, 1}, {115, 1}, {116, 2}, {124, 3},
        {125, 6}, {131, 6}, {132, 7}, {137, 7}, {138, kAfter}, {0x7FFFFFFE, kAfter},
    };
    for (auto [pos, row] : find)
        EXPECT_EQ(row, list.FindRow(pos)) << pos;

    // Four steps from 100 go 0, 1, 2, 3, 6. Steps that run off the end stop at 8, the row count,
    // while a position already behind the text keeps the answer kAfterLast.
    struct Move {
        int32_t pos, n, row;
    } moves[] = {
        {116, 1, 3}, {124, 1, 6},  // a block's first row skips the block
        {100, 2, 2}, {100, 3, 3}, {100, 4, 6}, {132, 1, 8}, {132, 3, 8}, {138, 2, kAfter},
        {125, -2, 2},              // the block counts as one step back
        {116, -1, 1}, {110, -1, 0}, {100, -1, -1}, {99, -1, -1}, {116, 0, 2},
    };
    for (const Move& m : moves)
        EXPECT_EQ(m.row, list.MoveByRows(m.pos, m.n)) << m.pos << " by " << m.n;

    // The column is the position less the row's start, 113 - 110 = 3. Outside the rows it is 0.
    struct RC {
        int32_t pos, row, column;
    } rcs[] = {{113, 1, 3}, {126, 6, 1}, {99, -1, 0}, {138, kAfter, 0}, {137, 7, 5}};
    for (const RC& c : rcs) {
        RowAndColumnAnswer a = list.RowAndColumn(c.pos);
        EXPECT_EQ(c.row, a.row) << c.pos;
        EXPECT_EQ(c.column, a.column) << c.pos;
    }
}

TEST(DisplayRowsTest, DroppingKeepsWholeSourceLines)
{
    // The answer is the new index of the row asked for. For row 7, rows 0 to 5 go and it becomes
    // 1; for row 5, rows 0 to 2 go and it becomes 5 - 3 = 2.
    struct Before {
        int32_t i, answer, count;
        TextPos firstStart;
    } before[] = {
        {1, 1, 8, 100},   // in the first source line: nothing removed
        {0, 0, 8, 100},
        {7, 1, 2, 125},   // row 7 continues the line starting at row 6
        {5, 2, 5, 124},   // inside the block: from the block's first row
        {8, 0, 0, 0},     // beyond the rows: all removed
    };
    for (const Before& c : before) {
        DisplayRowList list;
        Fill(list);
        // Cleared after filling, so the flag read below can come from DropBefore alone.
        list.ResetChanged();
        EXPECT_EQ(c.answer, list.DropBefore(c.i)) << c.i;
        EXPECT_EQ(c.count, list.Count()) << c.i;
        EXPECT_EQ(c.firstStart, list.RowStart(0)) << c.i;
        EXPECT_EQ(c.count != 8, list.IsChanged()) << c.i;
    }
    // DropFrom rounds the other way from DropBefore: an index inside a source line or block keeps
    // all of it, so 1 leaves two rows and 4 leaves six. An index on a source start removes that
    // row too.
    const std::pair<int32_t, int32_t> from[] = {{1, 2}, {2, 2}, {4, 6}, {7, 8}, {0, 0}, {-4, 0}};
    for (auto [i, count] : from) {
        DisplayRowList list;
        Fill(list);
        EXPECT_EQ(count, list.DropFrom(i)) << i;
        EXPECT_EQ(count, list.Count()) << i;
    }
}

TEST(DisplayRowsTest, ReplaceRowMovesLaterStartsButNotRowsWithoutPosition)
{
    DisplayRowList list;
    Fill(list);
    std::vector<DisplayRowPtr> tail;
    tail.push_back(Row(DisplayRowList::kNoPosition, 0, true));
    list.Append(std::move(tail));
    // Eight characters take the place of six, so later starts must grow by 2. The kind and block
    // values given here are ones the list must not take over.
    DisplayRow typed(TextRange{110, 8}, "abcdefgh", false, 77, false, 1, 1, 3);
    EXPECT_EQ(9, list.ReplaceRow(1, typed));
    EXPECT_EQ(110, list.RowStart(1));
    EXPECT_EQ(8, list.RowLength(1));
    EXPECT_STREQ("abcdefgh", list.RowText(1));
    EXPECT_EQ(77, list.RowWidth(1));
    EXPECT_EQ(0, list.RowKind(1));           // always a text row
    EXPECT_EQ(1, list.BlockRows(1));
    EXPECT_FALSE(list.IsSourceStart(1));     // the old row's flag stays
    EXPECT_EQ(100, list.RowStart(0));
    // The old starts 116, 124, 125 and 132, each moved by 2. Rows of the block move together.
    const int32_t moved[] = {118, 126, 126, 126, 127, 134};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(moved[k], list.RowStart(2 + k)) << 2 + k;
    EXPECT_EQ(DisplayRowList::kNoPosition, list.RowStart(8));
    EXPECT_EQ(9, list.ReplaceRow(9, typed));   // out of range: nothing
}

TEST(DisplayRowsTest, CompareRows)
{
    DisplayRowList a, b;
    std::vector<DisplayRowPtr> ra, rb;
    ra.push_back(Row(0, 5, true, 0, 0, 1, "hello"));
    rb.push_back(Row(40, 5, true, 0, 0, 1, "hello"));    // same text elsewhere: same
    ra.push_back(Row(5, 5, true, 0, 0, 1, "hello"));
    rb.push_back(Row(5, 5, true, 0, 0, 1, "jello"));     // same look, other characters
    ra.push_back(Row(10, 5, true, 0, 0, 1, "hello", false));
    rb.push_back(Row(10, 5, true, 0, 0, 1, "hello", true));   // quoted differs
    ra.push_back(Row(15, 5, true, 0, 0, 1, "hello"));
    rb.push_back(Row(15, 4, true, 0, 0, 1, "hell"));     // segment length differs
    ra.push_back(Row(20, 1, true, 1, 0, 3));
    rb.push_back(Row(20, 1, true, 2, 1, 1));             // block kind differs
    ra.push_back(Row(25, 5, true, 0, 0, 1, "hello"));
    rb.push_back(Row(DisplayRowList::kNoPosition, 5, true, 0, 0, 1, "hello"));
    ra.push_back(Row(30, 22, true, 0, 0, 1, "see http://x.example/a"));
    rb.push_back(Row(30, 22, true, 0, 0, 1, "see http:/ x.example/a"));  // link vs none
    a.Append(std::move(ra));
    b.Append(std::move(rb));
    // 2 means the same text, 1 the same look with other characters, 0 a difference that shows or a
    // row without position. The text position itself doesn't count: the first pair starts at 0 and
    // 40.
    const int expected[] = {2, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], a.CompareRows(i, b, i, true)) << i;
    // without links the last pair is two plain rows of equal length
    DisplayRowList c, d;
    std::vector<DisplayRowPtr> rc, rd;
    rc.push_back(Row(30, 22, true, 0, 0, 1, "see http://x.example/a"));
    rd.push_back(Row(30, 22, true, 0, 0, 1, "see http:/ x.example/a"));
    c.Append(std::move(rc));
    d.Append(std::move(rd));
    EXPECT_EQ(1, c.CompareRows(0, d, 0, false));
    EXPECT_EQ(0, a.CompareRows(-1, b, 0, true));
    EXPECT_EQ(0, a.CompareRows(0, b, 7, true));
}

TEST(DisplayRowsTest, CursorOverLinksBlocksAndText)
{
    wxBitmap bitmap(400, 40);
    wxMemoryDC dc(bitmap);
    dc.SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    const std::string text = "see http://x.example/a now";
    DisplayRow row(TextRange{0, static_cast<int32_t>(text.size())}, text.c_str(), false, 0, true);
    // Each x is the width of the text up to a character, so the points stay over the intended
    // words whatever the font measures.
    const int overSee = TextWidth(dc, "se", 2, 32);
    const int overLink = TextWidth(dc, "see http", 8, 32);
    const int overNow = TextWidth(dc, text.c_str(), static_cast<int32_t>(text.size()) - 1, 32);
    EXPECT_EQ(wxCURSOR_IBEAM, row.CursorAt(dc, overSee, true, true, 32));
    EXPECT_EQ(wxCURSOR_HAND, row.CursorAt(dc, overLink, true, true, 32));
    EXPECT_EQ(wxCURSOR_ARROW, row.CursorAt(dc, overLink, true, false, 32));
    EXPECT_EQ(wxCURSOR_IBEAM, row.CursorAt(dc, overNow, true, true, 32));
    EXPECT_EQ(wxCURSOR_IBEAM, row.CursorAt(dc, 5000, true, true, 32));

    DisplayRowList list;
    Fill(list);
    // a block's rows answer the arrow; out of range and rows without position the I-beam
    for (int32_t i : {3, 4, 5})
        EXPECT_EQ(wxCURSOR_ARROW, list.CursorAt(i, 3, true, true, 32, nullptr, wxNullFont)) << i;
    EXPECT_EQ(wxCURSOR_IBEAM, list.CursorAt(8, 3, true, true, 32, nullptr, wxNullFont));
    EXPECT_EQ(wxCURSOR_IBEAM, list.CursorAt(-1, 3, true, true, 32, nullptr, wxNullFont));
}

TEST(DisplayRowsTest, DrawTabbedTextFillsTabGapsInTheTextBackground)
{
    wxBitmap bitmap(200, 30, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    dc.SetTextForeground(*wxBLACK);
    dc.SetTextBackground(wxColour(0, 0, 255));
    const int a = TextWidth(dc, "a", 1, 0);
    // origin 10, drawn at 20: the stop 64 counts from the origin (position 74)
    const int drawn = DrawTabbedText(dc, wxPoint(20, 2), "a\tb", 3, 64, 10);
    const int b = TextWidth(dc, "b", 1, 0);
    EXPECT_EQ(64 - 10 + b, drawn);
    // The bitmap has to leave the DC before its pixels are read.
    dc.SelectObject(wxNullBitmap);
    wxImage image = bitmap.ConvertToImage();
    // inside the gap between the end of "a" and the stop: text background
    const int gapX = 20 + a + (64 - 10 - a) / 2;
    // Blue without red rules out both the white the bitmap was cleared to and the black of the
    // letters.
    EXPECT_EQ(255, image.GetBlue(gapX, 6));
    EXPECT_EQ(0, image.GetRed(gapX, 6));
}

} // namespace
