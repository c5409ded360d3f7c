/*
 * Checks the layout arithmetic and its stored forms without opening a window. The geometry tests
 * feed a LayoutMetrics into the edge rules of LayoutGeometry and compare the rectangles and
 * clamped margin positions with literal numbers. The text tests then follow a BrowseLayout through
 * Load, its getters and setters, and Format or the save calls. A layout can come from a window's
 * XML node, the layout parameter, a legacy binary file or the constructor's values. Sizes are
 * stored as ten-thousandths of the screen width, with -1 standing for the default.
 */
#include "browser/framework/BrowseLayout.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlTree.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace browselayouttest {

// One arrangement with its two margin positions and the rectangles expected from them. Slots are
// places in the picture, not panes; which pane fills a slot is the business of PaneOrderTable. The
// two margins may lie in different directions, so p0 and p1 can each be an x or a y.
struct GeometryCase {
    int arrangement;
    int p0, p1;
    wxRect margins[2];
    wxRect slots[3];
};

// W 600, H 400, margins 4 thick; the rectangles as the arrangements' pictures give
// them (right and bottom outer edges at W+1 and H+1).
const GeometryCase kGeometry[] = {
    {0, 200, 150, {{200, 0, 4, 150}, {0, 150, 600, 4}},
     {{0, 0, 200, 150}, {204, 0, 397, 150}, {0, 154, 601, 247}}},
    {1, 200, 150, {{200, 0, 4, 400}, {204, 150, 396, 4}},
     {{0, 0, 200, 401}, {204, 0, 397, 150}, {204, 154, 397, 247}}},
    {2, 200, 150, {{200, 154, 4, 246}, {0, 150, 600, 4}},
     {{0, 0, 601, 150}, {0, 154, 200, 247}, {204, 154, 397, 247}}},
    {3, 200, 150, {{200, 0, 4, 400}, {0, 150, 200, 4}},
     {{0, 0, 200, 150}, {0, 154, 200, 247}, {204, 0, 397, 401}}},
    {4, 200, 400, {{200, 0, 4, 400}, {400, 0, 4, 400}},
     {{0, 0, 200, 401}, {204, 0, 196, 401}, {404, 0, 197, 401}}},
    {5, 100, 250, {{0, 100, 600, 4}, {0, 250, 600, 4}},
     {{0, 0, 601, 100}, {0, 104, 601, 146}, {0, 254, 601, 147}}},
};

// Builds a client whose vertical and horizontal margins are both 4 thick, so the expected values
// can be checked by hand. Tests that must tell the two thicknesses apart overwrite tv and th
// afterwards.
LayoutMetrics Metrics(int width, int height, int p0 = 0, int p1 = 0)
{
    LayoutMetrics metrics;
    metrics.width = width;
    metrics.height = height;
    metrics.tv = 4;
    metrics.th = 4;
    metrics.position[0] = p0;
    metrics.position[1] = p1;
    return metrics;
}

TEST(LayoutGeometryTest, EveryArrangementPlacesItsMarginsAndSlots)
{
    for (const GeometryCase& c : kGeometry) {
        SCOPED_TRACE(c.arrangement);
        const ArrangementGeometry& geometry = LayoutGeometry[c.arrangement];
        LayoutMetrics metrics = Metrics(600, 400, c.p0, c.p1);
        // The products pick the margin's own position: for m = 0 the sum is p0, for m = 1 it is
        // p1. A margin's rules may use that own position as well as the positions held in the
        // metrics.
        for (int m = 0; m < 2; ++m)
            EXPECT_EQ(ApplyEdgeRules(geometry.margins[m].edges, metrics, c.p0 * (1 - m) + c.p1 * m), c.margins[m])
                << "margin " << m;
        // The slots pass no owner position, as their edges follow from the client and the two
        // margins. In arrangement 0 slot 1 starts at 200 + 4 = 204, and its width of 397 is 601 -
        // 204.
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(ApplyEdgeRules(geometry.slots[s], metrics), c.slots[s]) << "slot " << s;
    }
}

TEST(LayoutGeometryTest, ThreeColumnsAndRowsKeepRoomForTheOtherMargin)
{
    // Three columns: margin 0 stops two margins short of the right border; margin 1
    // never goes left of margin 0's right edge.
    const ArrangementGeometry& columns = LayoutGeometry[4];
    // The wish of 5000 lies far outside the client, so each result for it shows the upper limit:
    // 600 - 2 * 4 = 592 for margin 0 and 600 - 4 = 596 for margin 1. For margin 1 the wish counts
    // from the right edge of margin 0, so 50 gives 200 + 4 + 50 = 254.
    LayoutMetrics metrics = Metrics(600, 400);
    EXPECT_EQ(MarginPosition(columns.margins[0], metrics, 5000), 592);
    metrics.position[0] = 200;
    EXPECT_EQ(MarginPosition(columns.margins[1], metrics, 0), 204);
    EXPECT_EQ(MarginPosition(columns.margins[1], metrics, 50), 254);
    EXPECT_EQ(MarginPosition(columns.margins[1], metrics, 5000), 596);
    // Three rows, the same vertically.
    const ArrangementGeometry& rows = LayoutGeometry[5];
    // Vertically the height of 400 takes the place of the width, so the limit is 400 - 2 * 4 =
    // 392. Margin 1 then needs position[0] set to 100 before the call, and starts at 100 + 4 =
    // 104.
    EXPECT_EQ(MarginPosition(rows.margins[0], metrics, 5000), 392);
    metrics.position[0] = 100;
    EXPECT_EQ(MarginPosition(rows.margins[1], metrics, 0), 104);
    // Other arrangements keep one margin's room.
    EXPECT_EQ(MarginPosition(LayoutGeometry[0].margins[0], Metrics(600, 400), 5000), 596);
    EXPECT_EQ(MarginPosition(LayoutGeometry[0].margins[1], Metrics(600, 400), 5000), 396);
}

// In a client of 3 by 3 a margin 4 thick does not fit, and the maximum would fall below the
// minimum. The range then shrinks to its minimum, so a position can't become negative.
TEST(LayoutGeometryTest, AClientSmallerThanTheMarginsGivesTheMinimum)
{
    LayoutMetrics metrics = Metrics(3, 3);
    for (int a = 0; a < kLayoutArrangements; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(MarginPosition(LayoutGeometry[a].margins[0], metrics, 300), 0);
        // Margin 1 takes its minimum from margin 0 in arrangements 4 and 5, where it is not 0.
        // That is why position[0] is set first and the result is compared with the minimum
        // reported by MarginRange.
        metrics.position[0] = 0;
        int minimum, maximum;
        MarginRange(LayoutGeometry[a].margins[1], metrics, minimum, maximum);
        EXPECT_EQ(maximum, minimum);
        EXPECT_EQ(MarginPosition(LayoutGeometry[a].margins[1], metrics, 300), minimum);
    }
}

// Takes one rule at a time. In the braces come the item measured (0 and 1 the margins, 2 the
// client), the target side, the kind, the selector and the metric. Thicknesses of 3 and 5 and
// positions of 10 and 20 all differ, so a mix-up shows: margin 0 plus Tv is 13, margin 1 plus Th
// is 25.
TEST(LayoutGeometryTest, EdgeRuleKindsTargetsAndSelectors)
{
    LayoutMetrics metrics = Metrics(600, 400, 10, 20);
    metrics.tv = 3;
    metrics.th = 5;
    struct Case {
        EdgeRule rule;
        wxRect expected;
    } cases[] = {
        {{2, 0, 2, 2, 0}, {600, 0, 0, 0}},    // left = W
        {{2, 1, 2, 3, 0}, {0, 400, 0, 0}},    // top = H
        {{2, 1, 2, 7, 0}, {0, 0, 0, 0}},      // an unknown selector of the client gives 0
        {{0, 0, 2, 2, 0}, {13, 0, 0, 0}},     // margin 0 + Tv
        {{1, 0, 2, 3, 0}, {25, 0, 0, 0}},     // margin 1 + Th
        {{2, 4, 3, 2, 0}, {0, 0, 599, 0}},    // width = W - 1
        {{2, 5, 5, 3, 0}, {0, 0, 0, 399}},    // height = H - 1
        {{2, 4, 6, 2, 0}, {0, 0, 601, 0}},    // width = W + 1
        {{2, 5, 1, 0, 1}, {0, 0, 0, 1}},      // metric 1
        {{2, 5, 9, 0, 3}, {0, 0, 0, 5}},      // any other kind is the metric
        {{2, 5, 1, 0, 7}, {0, 0, 0, 0}},      // an unknown metric is 0
        {{2, 9, 1, 0, 2}, {3, 0, 0, 0}},      // an unknown target sets left
        {{2, 0, 0, 0, 0}, {42, 0, 0, 0}},     // the owner's own position
    };
    for (const Case& c : cases) {
        // Each rule starts from an empty rectangle, so a side it should not touch shows up as a
        // value other than 0. The owner position 42 appears in the last row's result alone.
        wxRect rect(0, 0, 0, 0);
        ApplyEdgeRule(c.rule, metrics, 42, rect);
        EXPECT_EQ(rect, c.expected) << c.rule.target << "/" << c.rule.kind << "/" << c.rule.selector;
    }
    // Right and bottom are measured from the left and top already set.
    wxRect rect(50, 60, 0, 0);
    // Right = 600 over a left of 50 gives a width of 550, and bottom = 400 over a top of 60 gives
    // a height of 340. A slot's left and top rules must therefore run before its right and bottom
    // rules.
    ApplyEdgeRule({2, 2, 2, 2, 0}, metrics, 0, rect);
    ApplyEdgeRule({2, 3, 2, 3, 0}, metrics, 0, rect);
    EXPECT_EQ(rect, wxRect(50, 60, 550, 340));
}

TEST(LayoutGeometryTest, PaneOrdersArePermutations)
{
    // The row is the order, the column the slot and the value the pane index. Order 3 puts pane 1
    // in slot 0, pane 2 in slot 1 and pane 0 in slot 2. Stored layouts hold the row number, so
    // moving a row would change what they mean.
    const int expected[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int o = 0; o < 6; ++o)
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(PaneOrderTable[o][s], expected[o][s]);
}

// ---- the layout text --------------------------------------------------------------

std::string Text(const std::string& head, int fill = -1)
{
    // The head holds arrangement, order and zoom; after it comes one number for each stored size.
    // With the fill left at -1 the result is the text of a layout whose sizes are all defaults.
    std::string text = head;
    for (int i = 0; i < kLayoutSizes; ++i)
        text += "," + std::to_string(fill);
    return text;
}

// Load and SaveToParam work on the real parameter, so its text is kept before each test and put
// back after it.
class BrowseLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = GetParamString(PRM_View_BrowserLayout); }
    void TearDown() override { SetParamString(PRM_View_BrowserLayout, m_saved); }

    // The screen width is the scale of the stored units, so 5000 units are 640 px here. The
    // defaults come from m_main instead: 33 % of 900 is 297 and 50 % of 600 is 300.
    static constexpr int kScreen = 1280;
    const wxSize m_main{900, 600};
    std::string m_saved;
};

TEST_F(BrowseLayoutTest, NothingStoredGivesTheDefaults)
{
    SetParamString(PRM_View_BrowserLayout, "");
    BrowseLayout layout(0, 0, PRM_View_BrowserLayout);
    layout.Load(nullptr, false, nullptr, m_main, kScreen);
    EXPECT_EQ(layout.GetArrangement(), 0);
    EXPECT_EQ(layout.GetOrder(), 0);
    EXPECT_FALSE(layout.IsZoomed());
    EXPECT_EQ(layout.GetSize(0), 297);  // 33 % of the main window's width
    EXPECT_EQ(layout.GetSize(1), 300);  // 50 % of its height
    // Every arrangement's default, whatever the order.
    EXPECT_EQ(layout.GetSizeOf(2, 5, 0), 450);
    // Three rows take 33 % of the height for both margins: 600 * 0.33 = 198.
    EXPECT_EQ(layout.GetSizeOf(5, 3, 0), 198);
    EXPECT_EQ(layout.GetSizeOf(5, 3, 1), 198);
    // Sizes nobody set are written as -1, not as the pixels worked out above, so the next load
    // computes them again from the main window's size then.
    EXPECT_EQ(layout.Format(), Text("0,0,0"));
}

// A bad number falls back by itself and leaves its neighbours alone: in "9,7,1" arrangement and
// order become 0 while the zoom stays. The empty item in "0 , 0 ,, 0,5000x,abc" is skipped, so
// 5000 is the first size and gives 640 px, and "abc" reads as 0.
TEST_F(BrowseLayoutTest, TextsAreReadAndValidated)
{
    struct Case {
        std::string text;
        int arrangement, order;
        bool zoomed;
        int size0, size1;  // of arrangement 0, order 0
    } cases[] = {
        {"9,7,1", 0, 0, true, 297, 300},
        {"2,3,0", 2, 3, false, 297, 300},
        {"-1,6,0", 0, 0, false, 297, 300},
        {"0,0,0,10001,10000", 0, 0, false, 297, kScreen},
        {"0,0,0,70000,5000", 0, 0, false, 297, 640},
        {"0 , 0 ,, 0,5000x,abc", 0, 0, false, 640, 0},
        {"1,1", 1, 1, false, 297, 300},
        {"", 0, 0, false, 297, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetParamString(PRM_View_BrowserLayout, c.text);
        BrowseLayout layout(0, 0, PRM_View_BrowserLayout);
        layout.Load(nullptr, false, nullptr, m_main, kScreen);
        EXPECT_EQ(layout.GetArrangement(), c.arrangement);
        EXPECT_EQ(layout.GetOrder(), c.order);
        EXPECT_EQ(layout.IsZoomed(), c.zoomed);
        // Read for arrangement 0 and order 0 whatever the current choice is, because each pair of
        // arrangement and order has its own two sizes.
        EXPECT_EQ(layout.GetSizeOf(0, 0, 0), c.size0);
        EXPECT_EQ(layout.GetSizeOf(0, 0, 1), c.size1);
    }
    // Out-of-range sizes are written back as defaults, never wrapped.
    EXPECT_EQ(ParseLayoutText("0,0,0,70000,10001,-70000,10000")[3], -1);
    // The parsed array starts with arrangement, order and zoom, so index 3 is the first size. Cut
    // to 16 bits, 70000 would become 4464 and pass as a valid size.
    EXPECT_EQ(ParseLayoutText("0,0,0,70000,10001,-70000,10000")[4], -1);
    EXPECT_EQ(ParseLayoutText("0,0,0,70000,10001,-70000,10000")[5], -1);
    EXPECT_EQ(ParseLayoutText("0,0,0,70000,10001,-70000,10000")[6], 10000);
}

// With nothing stored, the arrangement given to the constructor stays in force. A text with all
// its numbers valid comes back from parsing and formatting unchanged.
TEST_F(BrowseLayoutTest, ADefaultLayoutOfArrangementTwoIsWrittenAsTabled)
{
    BrowseLayout layout(2, 0, PRM_View_BrowserLayout);
    SetParamString(PRM_View_BrowserLayout, "");
    layout.Load(nullptr, false, nullptr, m_main, kScreen);
    EXPECT_EQ(layout.Format(), Text("2,0,0"));
    EXPECT_EQ(FormatLayoutText(ParseLayoutText(Text("3,4,1", 77))), Text("3,4,1", 77));
}

TEST_F(BrowseLayoutTest, SavingRewritesOnlyTheCurrentArrangementsTwoSizes)
{
    // Every stored size distinct, so a size written in the wrong place shows.
    std::string text = "3,2,0";
    for (int i = 0; i < kLayoutSizes; ++i)
        text += "," + std::to_string(100 + i);
    SetParamString(PRM_View_BrowserLayout, text);
    BrowseLayout layout(0, 0, PRM_View_BrowserLayout);
    layout.Load(nullptr, false, nullptr, m_main, kScreen);
    // LayoutSizeIndex counts within the sizes, without the three leading numbers, and the size of
    // margin 1 follows directly after that of margin 0.
    const int current0 = LayoutSizeIndex(3, 2, 0);
    EXPECT_EQ(layout.GetSize(0), LayoutUnitsToPixels(100 + current0, kScreen));
    layout.SetSize(0, 640);
    layout.SetSize(1, 128);
    layout.SaveToParam(false, kScreen);
    auto saved = ParseLayoutText(GetParamString(PRM_View_BrowserLayout));
    for (int i = 0; i < kLayoutSizes; ++i) {
        // The two sizes set above are 640 / 1280 = 5000 units and 128 / 1280 = 1000 units. Every
        // other entry must still hold 100 + i, which shows that saving starts from the loaded
        // values.
        int expected = i == current0 ? 5000 : i == current0 + 1 ? 1000 : 100 + i;
        EXPECT_EQ(saved[size_t(3 + i)], expected) << i;
    }
    EXPECT_EQ(saved[0], 3);
    EXPECT_EQ(saved[1], 2);
    // The zoom is written as it is now.
    layout.SaveToParam(true, kScreen);
    EXPECT_EQ(ParseLayoutText(GetParamString(PRM_View_BrowserLayout))[2], 1);
}

TEST_F(BrowseLayoutTest, ScreenUnitsRoundToTheNearest)
{
    EXPECT_EQ(LayoutUnitsToPixels(10000, 1280), 1280);
    EXPECT_EQ(LayoutUnitsToPixels(1, 1280), 0);   // 0.128 px
    EXPECT_EQ(LayoutUnitsToPixels(4, 1280), 1);   // 0.512 px
    EXPECT_EQ(LayoutPixelsToUnits(1280, 1280), 10000);
    EXPECT_EQ(LayoutPixelsToUnits(1, 1280), 8);   // 7.8 units
    EXPECT_EQ(LayoutPixelsToUnits(333, 1024), 3252);
    // Pixels survive the way to units and back, since one pixel is about 7.8 units here and
    // rounding moves the value by half a unit at most: 17 px are 133 units, and these are 17.02
    // px, so 17 again.
    for (int px : {0, 1, 17, 299, 640, 1279})
        EXPECT_EQ(LayoutUnitsToPixels(LayoutPixelsToUnits(px, 1280), 1280), px);
}

// The second argument of Load says whether the window is new. A restored window takes the node's
// Layout before the parameter; a new one passes over the node, although it is given one.
TEST_F(BrowseLayoutTest, ANewWindowIgnoresTheSavedWindowsLayout)
{
    SetParamString(PRM_View_BrowserLayout, "4,1,0");
    XmlElement node("Window");
    node.SetAttr("Layout", "5,5,1");
    BrowseLayout restored(0, 0, PRM_View_BrowserLayout);
    restored.Load(&node, false, nullptr, m_main, kScreen);
    EXPECT_EQ(restored.GetArrangement(), 5);
    EXPECT_TRUE(restored.IsZoomed());
    BrowseLayout fresh(0, 0, PRM_View_BrowserLayout);
    fresh.Load(&node, true, nullptr, m_main, kScreen);
    EXPECT_EQ(fresh.GetArrangement(), 4);
    EXPECT_EQ(fresh.GetOrder(), 1);
    EXPECT_FALSE(fresh.IsZoomed());
    // A saved window writes its own attribute.
    XmlElement out("Window");
    restored.SaveToNode(true, out, kScreen);
    EXPECT_EQ(ParseLayoutText(out.GetAttr("Layout"))[0], 5);
}

// The file is consulted only with no node and an empty parameter, so both are arranged here. The
// temporary home directory keeps the test away from real settings.
TEST_F(BrowseLayoutTest, TheLegacyFileIsReadWhenNothingElseIsStored)
{
    testsupport::ScopedProgramPaths paths;
    const std::string home = testsupport::MakeTempDir("layout");
    SetHomeDirectory(home);
    SetParamString(PRM_View_BrowserLayout, "");
    // arrangement 3, order 4, zoomed, the first size 5000 units, size 10 of 20000.
    std::string bytes;
    // Appends a 16-bit number with its low byte first: 5000, which is 0x1388, becomes the bytes 88
    // 13, and -1 becomes FF FF.
    auto put = [&bytes](int v) {
        bytes += char(v & 0xFF);
        bytes += char((v >> 8) & 0xFF);
    };
    put(3);
    put(4);
    put(1);
    for (int i = 0; i < kLayoutSizes; ++i)
        put(i == 0 ? 5000 : i == 10 ? 20000 : -1);
    // Three leading numbers and 72 sizes (6 arrangements, 6 orders, 2 margins) of two bytes each
    // make 150 bytes.
    ASSERT_EQ(bytes.size(), 150u);
    testsupport::WriteFileText(HomePath("layout.dat"), bytes);
    BrowseLayout layout(0, 0, PRM_View_BrowserLayout);
    layout.Load(nullptr, false, "layout.dat", m_main, kScreen);
    EXPECT_EQ(layout.GetArrangement(), 3);
    EXPECT_EQ(layout.GetOrder(), 4);
    EXPECT_TRUE(layout.IsZoomed());
    EXPECT_EQ(layout.GetSizeOf(0, 0, 0), 640);
    // 20000 is above the limit of 10000, so sizes from the file are validated like those of a text
    // and this one becomes the default.
    EXPECT_EQ(layout.GetSaved()[3 + 10], -1);
    // A short file: the defaults, and the file is left as it was.
    testsupport::WriteFileText(HomePath("layout.dat"), bytes.substr(0, 149));
    // The constructor's values differ from those in the file, so taking over even the first
    // numbers of a file that is one byte short would show.
    BrowseLayout shortRead(1, 2, PRM_View_BrowserLayout);
    shortRead.Load(nullptr, false, "layout.dat", m_main, kScreen);
    EXPECT_EQ(shortRead.GetArrangement(), 1);
    EXPECT_EQ(shortRead.GetOrder(), 2);
    EXPECT_FALSE(shortRead.IsZoomed());
    EXPECT_EQ(shortRead.GetSizeOf(0, 0, 0), 297);
    EXPECT_EQ(testsupport::ReadFileText(HomePath("layout.dat")).size(), 149u);
    // A missing file leaves the defaults.
    BrowseLayout missing(2, 1, PRM_View_BrowserLayout);
    missing.Load(nullptr, false, "none.dat", m_main, kScreen);
    EXPECT_EQ(missing.GetArrangement(), 2);
    EXPECT_EQ(missing.GetOrder(), 1);
}

} // namespace
