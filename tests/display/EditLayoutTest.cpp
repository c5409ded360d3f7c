#include "display/edit/UndoHistory.h"
#include "tests/display/EditTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using edittest::Editor;
using Rows = std::vector<std::string>;

TEST(EditLayoutTest, WrapColumnIsClampedAndQuotedLinesUseTheLongest)
{
    struct Case {
        int wrapColumn;
        bool quoted;
        int expected;
    } cases[] = {
        {5, false, 10}, {10, false, 10}, {72, false, 72}, {998, false, 998}, {2000, false, 998},
        {0, false, 998}, {-3, false, 998}, {5, true, 998}, {72, true, 998},
    };
    for (const Case& c : cases) {
        Editor e("", c.wrapColumn);
        EXPECT_EQ(c.expected, e.lay.WrapColumn(c.quoted)) << c.wrapColumn << " quoted " << c.quoted;
    }
}

TEST(EditLayoutTest, ColumnFitCountsTabStops)
{
    Editor e("", 10);
    struct Case {
        const char* text;
        int fit;
    } cases[] = {
        {"abcdefghi", -1}, {"abcdefghij", 0}, {"abcdefghijk", 1},
        {"a\tb", -1},         // 1 -> 8 -> 9
        {"ab\tcd", 0},        // 2 -> 8 -> 10
        {"ab\tcd\tx", 1},     // the second tab carries the count to 16
        {"abcdefghi\t", 1},   // 9 -> 16
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fit, e.lay.ColumnFit(c.text, static_cast<int32_t>(strlen(c.text)), false)) << c.text;
}

// Rows of single lines with a wrap column of 10 (unless the case says otherwise) in a
// window wide enough not to matter.
TEST(EditLayoutTest, LinesBreakIntoRows)
{
    struct Case {
        const char* what;
        std::string text;
        int wrapColumn;
        Rows rows;
    } cases[] = {
        {"short line", "hello", 10, {"0:5", "end"}},
        {"breaks at a blank, the blank in no row", "aaa bbb ccc ddd", 10, {"0:7", "8:7", "end"}},
        {"exactly the column fits", "abcde fghi", 10, {"0:10", "end"}},
        {"a word longer than the column stays whole", "abcdefghijklmnopqrstuvwxyz end", 10, {"0:26", "27:3", "end"}},
        {"blanks after a break belong to the row", "aaaaaaaa    bb", 10, {"0:11", "12:2", "end"}},
        {"a tab past the column breaks", "ab\tcd\tx", 10, {"0:5", "6:1", "end"}},
        {"the same without tabs fits", "ab cd x", 10, {"0:7", "end"}},
        {"blanks only are one row", std::string(15, ' '), 10, {"0:15", "end"}},
        {"wrap column 5 breaks at 10", "aaaa bbbb cccc", 5, {"0:9", "10:4", "end"}},
        {"no wrap column: 998", std::string(999, 'x') + " y", 0, {"0:999", "1000:1", "end"}},
        {"quoted lines break only at 998", "> aaa bbb ccc ddd eee fff", 10, {"0:25", "end"}},
        {"two lines", "ab\r\ncd", 10, {"0:2", "4:2", "end"}},
        {"empty lines", "\r\n\r\nx", 10, {"0:0", "2:0", "4:1", "end"}},
    };
    for (const Case& c : cases) {
        Editor e(c.text, c.wrapColumn);
        EXPECT_EQ(c.rows, e.Rows()) << c.what;
    }
}

TEST(EditLayoutTest, WrappingAtTheWindowWidth)
{
    // 12 characters fit the wrap width of 112 - 2 x 4 = 104 pixels.
    Editor e("aaa bbb ccc ddd eee", 0, 112);
    EXPECT_EQ((Rows{"0:19", "end"}), e.Rows());
    e.lay.options.wrapToWindow = true;
    e.lay.LayoutFromTop();
    EXPECT_EQ((Rows{"0:11", "12:7", "end"}), e.Rows());
    for (int32_t i = 0; i + 1 < e.lay.rows.Count(); ++i)
        EXPECT_LE(e.lay.rows.RowWidth(i), e.lay.wrapWidth);

    // Quoted lines still break at the window width.
    Editor q("> aaa bbb ccc ddd", 40, 112);
    q.lay.options.wrapToWindow = true;
    q.lay.LayoutFromTop();
    EXPECT_EQ((Rows{"0:13", "14:3", "end"}), q.Rows());  // 13 characters fill the width exactly
    EXPECT_TRUE(q.lay.rows.IsQuoted(0));
    EXPECT_TRUE(q.lay.rows.IsQuoted(1));
}

TEST(EditLayoutTest, DirectiveLinesTakeTheirRows)
{
    const std::string title = edittest::TitleLine("Part 2");
    const std::string text = "a\r\n" + title + edittest::PictureLine(0) + edittest::PictureLine(7) +
                             edittest::RuleLine() + "z";
    Editor e(text);
    const DisplayRowList& rows = e.lay.rows;
    // a, the title (2 rows), picture 0 (40 px: 3 rows), the forged picture 7 (one
    // empty row), the rule, z, the end.
    ASSERT_EQ(10, rows.Count());
    EXPECT_EQ(DisplayRow::kBlockFirst, rows.RowKind(1));
    EXPECT_EQ(2, rows.BlockRows(1));
    EXPECT_EQ(DisplayRow::kBlockFurther, rows.RowKind(2));
    EXPECT_EQ(6 * edittest::kCharWidth + 2 * 4, rows.RowWidth(1));
    EXPECT_EQ(3, rows.BlockRows(3));
    EXPECT_EQ(100, rows.RowWidth(3));
    EXPECT_EQ(DisplayRow::kBlockFurther, rows.RowKind(5));
    EXPECT_EQ(1, rows.BlockRows(6));
    EXPECT_EQ(0, rows.RowWidth(6));
    EXPECT_EQ(DisplayRow::kBlockFirst, rows.RowKind(7));
    EXPECT_EQ(0, rows.RowWidth(7));

    // Without a picture list every picture line is a forged one.
    e.lay.pictures = nullptr;
    e.lay.LayoutFromTop();
    EXPECT_EQ(1, e.lay.rows.BlockRows(3));
    EXPECT_EQ(0, e.lay.rows.RowWidth(3));
}

TEST(EditLayoutTest, ALineLongerThanOneRecordShowsEveryByte)
{
    std::string text(20000, 'x');
    for (int i = 100; i < 20000; i += 100)
        text[i] = ' ';
    for (int wrap : {0, 72}) {
        Editor e(text, wrap, 800, 1000);
        // Every byte is in a row or is the one blank a row breaks at.
        int32_t next = 0;
        for (int32_t i = 0; i < e.lay.rows.Count() && !e.lay.IsEndRow(i); ++i) {
            const TextRange r = e.lay.rows.RowRange(i);
            ASSERT_TRUE(r.start == next || (r.start == next + 1 && text[next] == ' ')) << "row " << i;
            next = r.start + r.length;
        }
        EXPECT_EQ(20000, next) << wrap;
    }
}

TEST(EditLayoutTest, ScrollingLaysOutOnlyTheRowsAroundTheWindow)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    Editor e(text, 0, 800, 10);
    EXPECT_EQ(10, e.lay.rows.Count());
    e.lay.ScrollRowsDown(25);
    EXPECT_EQ(e.buffer.LineAt(e.lay.topPos).start, e.lay.topPos);
    EXPECT_EQ(std::string("line 25"), std::string(e.lay.rows.RowText(e.lay.topRow), 7));
    EXPECT_LE(e.lay.rows.Count(), 2 * 10 + 25);
    e.lay.ScrollRowsUp(5);
    EXPECT_EQ(std::string("line 20"), std::string(e.lay.rows.RowText(e.lay.topRow), 7));
    EXPECT_LE(e.lay.rows.Count(), 10);
    e.lay.ScrollRowsUp(100);
    EXPECT_EQ(0, e.lay.topPos);
    e.lay.LayoutUpTo(TextPos::EndOfText);
    EXPECT_TRUE(e.lay.IsEndRow(e.lay.LastVisibleRow()));
    EXPECT_EQ(std::string("line 991"), std::string(e.lay.rows.RowText(e.lay.topRow), 8));
    EXPECT_TRUE(e.lay.ScrollToThumb(0));
    EXPECT_EQ(0, e.lay.topPos);
    EXPECT_FALSE(e.lay.ScrollToThumb(0));
}

TEST(EditLayoutTest, RowsAndPositionsAtTheEdges)
{
    Editor e("abc def\r\nxy", 0, 800, 10);
    // rows: 0:7, 9:2, end
    EXPECT_EQ(0, e.lay.RowOf(0));
    EXPECT_EQ(0, e.lay.RowOf(8));   // the CR of the first line
    EXPECT_EQ(1, e.lay.RowOf(9));
    EXPECT_EQ(1, e.lay.RowOf(11));
    EXPECT_EQ(2, e.lay.RowOf(TextPos::EndOfText));

    Editor scrolled("a\r\nb\r\nc\r\nd\r\ne", 0, 800, 2);
    scrolled.lay.ScrollRowsDown(2);
    EXPECT_EQ(-1, scrolled.lay.RowOf(0));
    scrolled.lay.LayoutFromTop();
    scrolled.lay.topPos = 0;
    scrolled.lay.LayoutFromTop();
    EXPECT_EQ(DisplayRowList::kAfterLast, scrolled.lay.RowOf(9));
    EXPECT_EQ(0, Editor("").lay.rows.RowStart(0));

    // On the end-of-text row a point answers the end of the text, as a line position
    // for a drop.
    const wxPoint below(40, 2 * edittest::kLineHeight + 3);
    EXPECT_EQ(TextPos::EndOfText, e.lay.PositionAtPoint(below, true));
    EXPECT_EQ(e.buffer.EndPos(), e.lay.PositionAtPoint(below, false));
    EXPECT_EQ(e.buffer.EndPos(), e.lay.PositionAtPoint(wxPoint(40, 500), false));
    // Columns by the middle of each character: 'b' spans 8 to 16 pixels.
    EXPECT_EQ(1, e.lay.PositionAtPoint(wxPoint(4 + 5, 0), false));
    EXPECT_EQ(1, e.lay.PositionAtPoint(wxPoint(4 + 12, 0), false));
    EXPECT_EQ(2, e.lay.PositionAtPoint(wxPoint(4 + 13, 0), false));
    EXPECT_EQ(7, e.lay.PositionAtPoint(wxPoint(700, 0), false));
    EXPECT_EQ(9 + 2, e.lay.PositionAtPoint(wxPoint(700, edittest::kLineHeight), false));
}

TEST(EditLayoutTest, ColumnAtXRightOfABoxOrPictureIsOne)
{
    Editor e("x\r\n" + edittest::TitleLine("T") + edittest::PictureLine(1) + edittest::RuleLine());
    // rows: x, title (2), picture 1 (1 row), rule, end
    const int titleWidth = e.lay.rows.RowWidth(1);
    EXPECT_EQ(0, e.lay.ColumnAtX(1, titleWidth - 1));
    EXPECT_EQ(1, e.lay.ColumnAtX(1, titleWidth));
    EXPECT_EQ(1, e.lay.ColumnAtX(2, titleWidth + 50));  // the title's second row
    EXPECT_EQ(0, e.lay.ColumnAtX(3, 29));
    EXPECT_EQ(1, e.lay.ColumnAtX(3, 30));
    EXPECT_EQ(0, e.lay.ColumnAtX(4, 500));  // a rule has no box
    // The point of the position after the first byte is the box's right edge.
    EXPECT_EQ(titleWidth, e.lay.PointOfPosition(e.lay.rows.RowStart(1) + 1).x);
}

TEST(EditLayoutTest, SelectionRegionOffTheWindow)
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "row " + std::to_string(i) + "\r\n";
    Editor e(text, 0, 400, 5);
    e.lay.ScrollRowsDown(10);  // rows 10..14 visible, the table holds only them
    const int32_t top = e.lay.topRow;
    const int lh = edittest::kLineHeight;
    // Both ends above the window, or both below: nothing.
    EXPECT_TRUE(e.lay.SelectionRegion({0, -1}, {8, -1}).empty());
    EXPECT_TRUE(e.lay.SelectionRegion({0, top + 5}, {8, DisplayRowList::kAfterLast}).empty());
    // From above the window into its second row: the first visible row whole, then up
    // to the point.
    std::vector<wxRect> r = e.lay.SelectionRegion({8, -1}, {16, top + 1});
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ(wxRect(0, 0, 401, lh), r[0]);
    EXPECT_EQ(wxRect(0, lh, 16 + 4, lh), r[1]);
    // From the third row to below the window: to the right edge of the last row.
    r = e.lay.SelectionRegion({DisplayRowList::kAfterLast == 0 ? 0 : 8, top + 2}, {0, DisplayRowList::kAfterLast});
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ(wxRect(8 + 4, 2 * lh, 401 - 12, lh), r[0]);
    EXPECT_EQ(wxRect(0, 4 * lh, 401, lh), r[2]);
    // One row: between the two x values, in either order.
    r = e.lay.SelectionRegion({24, top}, {8, top});
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(wxRect(12, 0, 16, lh), r[0]);
}

// A caret off the window is drawn just outside it: its row can be kAfterLast (past the
// rows laid out, or no rows at all), whose distance from the top row in pixels does not
// fit an int.
TEST(EditLayoutTest, TheCaretOffTheWindowSitsJustOutsideIt)
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "row " + std::to_string(i) + "\r\n";
    Editor e(text, 0, 400, 5);
    e.lay.ScrollRowsDown(10);  // rows 10..14 visible, the table holds only them
    const int lh = edittest::kLineHeight;
    struct Case {
        const char* what;
        TextPos caret;
        int32_t row;
        int expected;
    } cases[] = {
        {"in the window's third row", e.lay.rows.RowStart(e.lay.topRow + 2), e.lay.topRow + 2, 2 * lh},
        {"above the window", 0, -1, -lh},
        {"past the rows laid out", e.buffer.EndPos(), DisplayRowList::kAfterLast, 6 * lh},
    };
    for (const Case& c : cases) {
        e.lay.caret = e.lay.anchor = c.caret;
        e.lay.UpdatePoints();
        EXPECT_EQ(c.row, e.lay.caretPoint.row) << c.what;
        EXPECT_EQ(c.expected, e.lay.CaretTop()) << c.what;
    }

    // A control without a text has no rows: its caret is past them.
    EditLayout empty;
    empty.SetMetrics(lh, edittest::kCharWidth, 0, 4);
    empty.SetClientSize(400, 5 * lh);
    empty.UpdatePoints();
    EXPECT_EQ(DisplayRowList::kAfterLast, empty.caretPoint.row);
    EXPECT_EQ(6 * lh, empty.CaretTop());
}

TEST(EditLayoutTest, EnsureCaretVisibleHorizontally)
{
    // One long row in a window whose wrap width is 200 - 8 = 192 pixels (24 characters).
    const std::string text = std::string(300, 'a');
    struct Case {
        const char* what;
        int hScroll;
        TextPos anchor, caret;
        int expected;
    } cases[] = {
        {"caret inside the window stays", 0, 10, 10, 0},
        {"caret right of the window: its x less the wrap width, plus the margin", 0, 100, 100, 800 + 4 - 192},
        {"caret left of the window near the start: back to 0", 400, 10, 10, 0},
        {"caret left of the window far on: two characters before it", 1600, 150, 150, 1200 - 16},
        {"a wide selection follows its caret at the right end", 0, 10, 100, 800 - 192},
        {"a wide selection follows its caret at the left end", 800, 100, 10, 80},
        {"a narrow selection right of the window shows its right end", 0, 100, 110, 880 + 4 - 192},
    };
    for (const Case& c : cases) {
        Editor e(text, 0, 200, 5);
        e.lay.maxRowWidth = 2400;
        e.lay.hScroll = c.hScroll;
        e.lay.anchor = c.anchor;
        e.lay.caret = c.caret;
        e.lay.UpdatePoints();
        e.lay.EnsureCaretVisible();
        EXPECT_EQ(c.expected, e.lay.hScroll) << c.what;
    }
}

// Typing changes the text and lays out again; where only one row is laid out in
// place, the rows must be what a layout from the top gives.
void ExpectSameAsFullLayout(Editor& e, const std::string& step)
{
    EditLayout fresh(&e.measure);
    fresh.options = e.lay.options;
    fresh.buffer = &e.buffer;
    fresh.SetMetrics(edittest::kLineHeight, edittest::kCharWidth, 0, 4);
    fresh.SetClientSize(e.lay.clientWidth, e.lay.clientHeight);
    fresh.topPos = e.lay.topPos;
    fresh.LayoutFromTop();
    for (int k = 0; k < e.lay.visibleRows; ++k) {
        const int32_t i = e.lay.topRow + k, j = fresh.topRow + k;
        if (i >= e.lay.rows.Count() && j >= fresh.rows.Count())
            break;
        ASSERT_EQ(e.lay.rows.RowStart(i), fresh.rows.RowStart(j)) << step << " row " << k;
        ASSERT_EQ(e.lay.rows.RowLength(i), fresh.rows.RowLength(j)) << step << " row " << k;
        ASSERT_EQ(e.lay.rows.RowWidth(i), fresh.rows.RowWidth(j)) << step << " row " << k;
        ASSERT_EQ(std::string(e.lay.rows.RowText(i)), std::string(fresh.rows.RowText(j))) << step << " row " << k;
        ASSERT_EQ(e.lay.rows.IsSourceStart(i), fresh.rows.IsSourceStart(j)) << step << " row " << k;
    }
}

TEST(EditLayoutTest, TypingInPlaceMatchesAFullLayout)
{
    std::mt19937 random(12345);
    for (bool overwrite : {false, true}) {
        for (int wrap : {20, 0}) {
            Editor e("the quick brown fox jumps over the lazy dog and runs far away\r\n"
                     "second line of some words here\r\n\r\nlast",
                     wrap, 400, 8);
            UndoHistory undo;
            int inPlace = 0;
            for (int step = 0; step < 600; ++step) {
                const int32_t end = e.buffer.EndPos();
                e.lay.caret = e.lay.anchor = static_cast<int32_t>(random() % (end + 1));
                // Only inside a line: a position between CR and LF is no caret place.
                if (e.lay.caret > 0 && e.lay.caret < end && e.buffer.Text()[e.lay.caret - 1] == '\r')
                    continue;
                e.lay.UpdatePoints();
                const int pick = static_cast<int>(random() % 10);
                const int code = pick < 6 ? 'a' + static_cast<int>(random() % 26) : pick < 8 ? ' ' : 8;
                e.lay.Type(code, overwrite, &undo);
                inPlace += e.lay.lastTypeInPlace;
                ExpectSameAsFullLayout(e, "step " + std::to_string(step));
                if (HasFatalFailure())
                    return;
            }
            EXPECT_GT(inPlace, 100) << "overwrite " << overwrite << " wrap " << wrap;
        }
    }
}

TEST(EditLayoutTest, WhereTypingLaysOutTheWindowAgain)
{
    struct Case {
        const char* what;
        const char* text;
        TextPos caret;
        int code;
        bool inPlace;
    } cases[] = {
        {"a letter in the middle of a row", "alpha beta gamma", 8, 'x', true},
        {"a letter at the start of a row", "alpha beta gamma", 0, 'x', true},
        {"a blank inside the row's first word", "alpha beta gamma", 2, ' ', false},
        {"a blank after the row's first word", "alpha beta gamma", 8, ' ', true},
        {"a letter before the blank a row breaks at", "alpha beta gamma delta", 10, 'x', false},
        {"Backspace in the row's first word", "alpha beta gamma", 2, 8, false},
        {"Backspace after a blank", "alpha beta gamma", 8, 8, true},
        {"Backspace at the start of a line", "alpha\r\nbeta", 7, 8, false},
        {"Enter", "alpha beta gamma", 8, 13, false},
    };
    for (const Case& c : cases) {
        Editor e(c.text, 12, 800, 5);
        e.lay.caret = e.lay.anchor = c.caret;
        e.lay.UpdatePoints();
        e.lay.Type(c.code, false, nullptr);
        EXPECT_EQ(c.inPlace, e.lay.lastTypeInPlace) << c.what;
        ExpectSameAsFullLayout(e, c.what);
    }
}

} // namespace
