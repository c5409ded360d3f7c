/*
 * Turns column widths, saved state and selections of the task monitor into plain numbers and back,
 * without touching a window. The column layouts go round in a circle: ReadTaskMonColumns fills
 * them from a parameter, LayoutTaskMonColumns fits them to a header, TakeTaskMonColumns records
 * what the user dragged, and WriteTaskMonColumns gives the numbers to save. Reader and writer must
 * keep the same order of numbers, and TaskMonStateNumbers must count the same ones. The functions
 * hold no state of their own.
 */
#include "browser/taskmon/TaskMonLayout.h"

#include "base/Format.h"
#include "ui/lists/ColumnShares.h"

#include <algorithm>
#include <cstdio>

namespace taskmonlayout {

int StretchCount(const TaskMonColumn* columns, int count)
{
    int n = 0;
    for (int c = 0; c < count; ++c)
        n += columns[c].stretch ? 1 : 0;
    return n;
}

void StretchFlags(const TaskMonColumn* columns, int count, bool* flags)
{
    for (int c = 0; c < count; ++c)
        flags[c] = columns[c].stretch;
}

} // namespace taskmonlayout

std::string FormatElapsed(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 93784 seconds are 1 day, 2 hours, 3 minutes and 4 seconds, and the day goes into the hours:
    // 26:03:04.
    const int64_t days = seconds / 86400;
    const int hours = int(seconds / 3600 % 24);
    const int minutes = int(seconds / 60 % 60);
    const int rest = int(seconds % 60);
    if (days > 0 || hours > 0)
        return Format("%lld:%02d:%02d", static_cast<long long>(days * 24 + hours), minutes, rest);
    return Format("%d:%02d", minutes, rest);
}

int TaskMonStateNumbers(const TaskMonColumn* columns, int count)
{
    // Five columns, two of them stretching, take 2 * (1 + 5 + 2) = 16 numbers.
    return 2 * (1 + count + taskmonlayout::StretchCount(columns, count));
}

bool ReadTaskMonColumns(const std::vector<int32_t>& numbers, const TaskMonColumn* columns, int count, int least,
                        TaskMonColumnLayout layouts[2])
{
    layouts[0] = layouts[1] = TaskMonColumnLayout();
    if (int(numbers.size()) != TaskMonStateNumbers(columns, count))
        return false;
    // One index runs through both layouts; the size check above keeps each read inside the vector.
    size_t next = 0;
    for (int r = 0; r < 2; ++r) {
        TaskMonColumnLayout& layout = layouts[r];
        layout.saved = layout.useSaved = numbers[next++] != 0;
        for (int c = 0; c < count; ++c)
            layout.widths[c] = numbers[next++];
        for (int c = 0; c < count; ++c)
            if (columns[c].stretch)
                layout.shares[c] = numbers[next++];
        // The numbers of an unsaved layout are still read, so that the second layout starts at its
        // own flag, and only then dropped for the defaults.
        if (!layout.saved) {
            layout = TaskMonColumnLayout();
            continue;
        }
        for (int c = 0; c < count; ++c) {
            layout.widths[c] = std::max(layout.widths[c], least);
            layout.shares[c] = std::clamp(layout.shares[c], 0, 1000);
        }
    }
    return true;
}

std::vector<int32_t> WriteTaskMonColumns(const TaskMonColumnLayout layouts[2], const TaskMonColumn* columns,
                                         int count)
{
    std::vector<int32_t> numbers;
    for (int r = 0; r < 2; ++r) {
        numbers.push_back(layouts[r].saved ? 1 : 0);
        for (int c = 0; c < count; ++c)
            numbers.push_back(layouts[r].widths[c]);
        for (int c = 0; c < count; ++c)
            if (columns[c].stretch)
                numbers.push_back(layouts[r].shares[c]);
    }
    return numbers;
}

void LayoutTaskMonColumns(TaskMonColumnLayout& layout, const TaskMonColumn* columns, int count, const int* measured,
                          int total, bool autoSize)
{
    // With auto-sizing on, even a layout in force is divided anew for the current width.
    if (layout.useSaved && !autoSize)
        return;
    bool stretch[kMaxTaskMonColumns];
    taskmonlayout::StretchFlags(columns, count, stretch);
    columnshares::Size(total, measured, stretch, count, layout.useSaved, layout.widths, layout.shares);
}

void TakeTaskMonColumns(TaskMonColumnLayout& layout, const TaskMonColumn* columns, int count, const int* starts,
                        int end)
{
    int previous = 0;
    for (int c = 0; c < count; ++c) {
        // The last column has no start of its own and never ends before it begins: starts 100 and
        // 250 with an end of 240 give the widths 100, 150 and 0.
        const int next = c < count - 1 ? starts[c] : std::max(end, previous);
        layout.widths[c] = std::max(0, next - previous);
        previous = next;
    }
    bool stretch[kMaxTaskMonColumns];
    taskmonlayout::StretchFlags(columns, count, stretch);
    columnshares::Shares(layout.widths, stretch, count, layout.shares);
    layout.saved = layout.useSaved = true;
}

TaskMonState ParseTaskMonState(const std::string* state, const std::string& lastView)
{
    TaskMonState result;
    int zoomed = result.zoomed, pane = result.pane;
    long doneRow = result.doneRow, errorsRow = result.errorsRow;
    if (state) {
        // The count of numbers read decides which fields are taken, so "1 2" sets zoomed and pane
        // and leaves both rows at -1.
        const int read = std::sscanf(state->c_str(), "%d %d %ld %ld", &zoomed, &pane, &doneRow, &errorsRow);
        if (read >= 1)
            result.zoomed = zoomed;
        if (read >= 2)
            result.pane = pane;
        if (read >= 3)
            result.doneRow = doneRow;
        if (read >= 4)
            result.errorsRow = errorsRow;
    } else {
        const int read = std::sscanf(lastView.c_str(), "%d,%d", &zoomed, &pane);
        if (read >= 1)
            result.zoomed = zoomed;
        if (read >= 2)
            result.pane = pane;
    }
    // Only values above 1 are pulled in; a negative one stays, because it tells the client to keep
    // its own zoom.
    if (result.zoomed > 1)
        result.zoomed = 1;
    if (result.pane < 0 || result.pane > 2)
        result.pane = 0;
    return result;
}

std::string FormatTaskMonState(const TaskMonState& state)
{
    return Format("%d %d %ld %ld", state.zoomed < 0 ? 0 : state.zoomed, state.pane, state.doneRow, state.errorsRow);
}

int TaskMoveTarget(TaskMove move, const BitSet& selection, int rowCount)
{
    BitSetIterator it(selection);
    int first = -1, last = -1;
    // Relies on ascending rows: the first one at or past the row count ends the search.
    for (int row = it.Next(); row != BitSetIterator::End && row < rowCount; row = it.Next()) {
        if (first < 0)
            first = row;
        last = row;
    }
    if (first < 0)
        return -1;
    // The target counts rows before the move, hence the + 2 for down: row 3 goes before row 5,
    // which is behind row 4. With rows 2 and 4 of 6 selected, up gives 1 and down gives 6.
    switch (move) {
    case TaskMove::Up: return std::max(0, first - 1);
    case TaskMove::Down: return std::min(rowCount, last + 2);
    case TaskMove::Top: return 0;
    case TaskMove::Bottom: return rowCount;
    }
    return -1;
}
