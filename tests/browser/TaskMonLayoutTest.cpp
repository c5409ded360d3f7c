// The task monitor's arithmetic: elapsed times, the stretch columns' shares, the
// column state kept in a parameter, the window's saved state and where the move
// commands put the selected tasks.
#include "browser/taskmon/TaskMonLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const TaskMonColumn kTwoStretch[4] = {{1, true}, {2, false}, {3, true}, {4, false}};
const TaskMonColumn kThreeStretch[4] = {{1, true}, {2, true}, {3, true}, {4, false}};
const TaskMonColumn kActive[5] = {{1, true}, {2, false}, {3, true}, {4, false}, {5, false}};
const TaskMonColumn kDone[4] = {{1, true}, {2, true}, {3, false}, {4, false}};

} // namespace

TEST(TaskMonLayout, ElapsedTimesShowHoursOnlyWhenThereAreAny)
{
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},      {59, "0:59"},          {60, "1:00"},         {3599, "59:59"},
        {3600, "1:00:00"}, {3601, "1:00:01"},    {26 * 3600, "26:00:00"}, {86400 + 61, "24:01:01"},
        {-5, "0:00"},  // a clock set back
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatElapsed(c.seconds), c.text) << c.seconds;
}

TEST(TaskMonLayout, StretchColumnsShareTheFreeWidthAndTheFirstTakesTheRemainder)
{
    const struct {
        const TaskMonColumn* columns;
        int total;
        std::vector<int> measured;
        std::vector<int> shares;  // of the stretch columns, in column order
        std::vector<int> widths;
    } cases[] = {
        // 1000 units, the fixed columns 100 and 200: 700 shared 500/500.
        {kTwoStretch, 1000, {50, 100, 50, 200}, {500, 500}, {350, 100, 350, 200}},
        // Three stretch columns: 334, 333, 333 of 900.
        {kThreeStretch, 1000, {10, 10, 10, 100}, {334, 333, 333}, {301, 300, 300, 100}},
        // A narrow window: never below the measured width.
        {kTwoStretch, 320, {80, 100, 60, 200}, {500, 500}, {80, 100, 60, 200}},
    };
    for (const auto& c : cases) {
        TaskMonColumnLayout layout;
        LayoutTaskMonColumns(layout, c.columns, 4, c.measured.data(), c.total, false);
        std::vector<int> shares, widths(layout.widths, layout.widths + 4);
        for (int col = 0; col < 4; ++col)
            if (c.columns[col].stretch)
                shares.push_back(layout.shares[col]);
        EXPECT_EQ(shares, c.shares);
        EXPECT_EQ(widths, c.widths);
        EXPECT_FALSE(layout.useSaved);
    }
}

TEST(TaskMonLayout, ASavedLayoutKeepsItsWidthsUnlessColumnsSizeThemselves)
{
    const int measured[4] = {10, 10, 10, 10};
    const int starts[3] = {300, 400, 700};
    TaskMonColumnLayout layout;
    // The user dragged the edges in a window 1000 units wide.
    TakeTaskMonColumns(layout, kTwoStretch, 4, starts, 1000);
    EXPECT_TRUE(layout.saved && layout.useSaved);
    EXPECT_EQ(std::vector<int>(layout.widths, layout.widths + 4), (std::vector<int>{300, 100, 300, 300}));
    EXPECT_EQ(layout.shares[0], 500);
    EXPECT_EQ(layout.shares[2], 500);

    // Auto-sizing off: a narrower or wider window changes nothing.
    for (int total : {600, 1000, 2000}) {
        TaskMonColumnLayout copy = layout;
        LayoutTaskMonColumns(copy, kTwoStretch, 4, measured, total, false);
        EXPECT_EQ(std::vector<int>(copy.widths, copy.widths + 4), (std::vector<int>{300, 100, 300, 300})) << total;
    }
    // Auto-sizing on: the fixed columns stay, the stretch columns share by their shares.
    LayoutTaskMonColumns(layout, kTwoStretch, 4, measured, 1600, true);
    EXPECT_EQ(std::vector<int>(layout.widths, layout.widths + 4), (std::vector<int>{600, 100, 600, 300}));
}

TEST(TaskMonLayout, TheColumnStateIsReadOnlyWithExactlyItsNumbers)
{
    EXPECT_EQ(TaskMonStateNumbers(kActive, 5), 16);
    EXPECT_EQ(TaskMonStateNumbers(kDone, 4), 14);
    EXPECT_EQ(TaskMonStateNumbers(kThreeStretch, 4), 16);

    // Saved in the arrangement, not when shown alone; a width below the least and a
    // share above 1000 are brought into range.
    const std::vector<int32_t> sixteen = {1, 300, 2, 300, 100, 100, 700, 1200, 0, 0, 0, 0, 0, 0, 0, 0};
    TaskMonColumnLayout layouts[2];
    ASSERT_TRUE(ReadTaskMonColumns(sixteen, kActive, 5, 8, layouts));
    EXPECT_TRUE(layouts[0].saved && layouts[0].useSaved);
    EXPECT_EQ(std::vector<int>(layouts[0].widths, layouts[0].widths + 5), (std::vector<int>{300, 8, 300, 100, 100}));
    EXPECT_EQ(layouts[0].shares[0], 700);
    EXPECT_EQ(layouts[0].shares[2], 1000);
    EXPECT_FALSE(layouts[1].saved);
    // Written back as read.
    std::vector<int32_t> written = WriteTaskMonColumns(layouts, kActive, 5);
    EXPECT_EQ(written, (std::vector<int32_t>{1, 300, 8, 300, 100, 100, 700, 1000, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Fourteen numbers for the done pane; fifteen or seventeen for a sixteen-number
    // pane are ignored whole.
    const std::vector<int32_t> fourteen = {1, 200, 200, 100, 100, 400, 600, 1, 300, 300, 100, 100, 500, 500};
    ASSERT_TRUE(ReadTaskMonColumns(fourteen, kDone, 4, 0, layouts));
    EXPECT_TRUE(layouts[1].saved);
    EXPECT_EQ(layouts[1].shares[1], 500);
    for (size_t count : {size_t(15), size_t(17)}) {
        std::vector<int32_t> numbers(count, 1);
        EXPECT_FALSE(ReadTaskMonColumns(numbers, kActive, 5, 0, layouts)) << count;
        EXPECT_FALSE(layouts[0].saved || layouts[1].saved || layouts[0].useSaved) << count;
    }
    EXPECT_FALSE(ReadTaskMonColumns({}, kActive, 5, 0, layouts));
}

TEST(TaskMonLayout, TheWindowStateTextAndTheLastViewFallback)
{
    const struct {
        const char* state;  // null: the window has none
        const char* lastView;
        int zoomed, pane;
        long doneRow, errorsRow;
    } cases[] = {
        {"1 2 5 7", "", 1, 2, 5, 7},
        {"0 1 -1 3", "1,2", 0, 1, -1, 3},
        {"-1 1 0 0", "", -1, 1, 0, 0},     // negative: the client's own zoom
        {"0 7 1 1", "", 0, 0, 1, 1},       // a pane out of range: the active one
        {"garbage", "1,2", -1, 0, -1, -1},  // the State rules; it does not parse
        {"", "", -1, 0, -1, -1},
        {nullptr, "1,2", 1, 2, -1, -1},
        {nullptr, "0,-3", 0, 0, -1, -1},
        {nullptr, "x", -1, 0, -1, -1},
    };
    for (const auto& c : cases) {
        const std::string text = c.state ? c.state : "";
        const TaskMonState state = ParseTaskMonState(c.state ? &text : nullptr, c.lastView);
        SCOPED_TRACE(c.state ? c.state : std::string("(none) ") + c.lastView);
        EXPECT_EQ(state.zoomed, c.zoomed);
        EXPECT_EQ(state.pane, c.pane);
        EXPECT_EQ(state.doneRow, c.doneRow);
        EXPECT_EQ(state.errorsRow, c.errorsRow);
    }
    EXPECT_EQ(FormatTaskMonState({1, 2, 5, -1}), "1 2 5 -1");
}

TEST(TaskMonLayout, MoveTargetsAreTheRowsTheSelectionGoesBefore)
{
    const struct {
        TaskMove move;
        std::vector<int> selected;
        int rows;
        int target;
    } cases[] = {
        {TaskMove::Down, {2, 5}, 10, 7},
        {TaskMove::Down, {2, 5}, 6, 6},  // fewer rows: the end
        {TaskMove::Up, {2, 5}, 10, 1},
        {TaskMove::Up, {0, 5}, 10, 0},
        {TaskMove::Top, {4}, 10, 0},
        {TaskMove::Bottom, {4}, 10, 10},
        {TaskMove::Down, {}, 10, -1},
        {TaskMove::Down, {12}, 10, -1},  // a row the list no longer has
    };
    for (const auto& c : cases) {
        BitSet selection;
        for (int row : c.selected)
            selection.Set(row);
        EXPECT_EQ(TaskMoveTarget(c.move, selection, c.rows), c.target)
            << int(c.move) << " " << testing::PrintToString(c.selected);
    }
}
