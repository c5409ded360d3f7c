// The task monitor's arithmetic and saved texts, apart from its windows: the elapsed
// time of a task, the columns of its three lists (measured widths, per-mille shares
// of the stretch columns, the layout kept in a parameter), the window's saved state
// and where the move commands put the selected tasks.
#pragma once

#include "base/BitSet.h"

#include <cstdint>
#include <string>
#include <vector>

// A span of seconds as "h:mm:ss" (hours counting whole days too, so one day and two
// hours is 26:00:00), or "m:ss" under an hour. A negative span (a clock set back)
// shows 0:00.
std::string FormatElapsed(int64_t seconds);

// One column of a pane: its title (a UI string) and whether it stretches.
struct TaskMonColumn {
    uint32_t titleId;
    bool stretch;
};

constexpr int kMaxTaskMonColumns = 5;

// The columns of a pane in one of its two places: inside the window's arrangement
// (0) and shown alone (1). Widths are header units; shares are thousandths of the
// free width, kept by column (only the stretch columns' count).
struct TaskMonColumnLayout {
    bool useSaved = false;  // the saved widths are in force (until fonts change)
    bool saved = false;     // the user sized the columns once
    int widths[kMaxTaskMonColumns] = {};
    int shares[kMaxTaskMonColumns] = {};
};

// The numbers a pane's column-state parameter holds: for each of the two layouts the
// saved flag, every column's width, the stretch columns' shares.
int TaskMonStateNumbers(const TaskMonColumn* columns, int count);

// Reads the numbers (as many as the text held; one more than expected tells a text
// that is too long). Exactly TaskMonStateNumbers numbers: each layout is saved when
// its flag is not 0, its widths raised to `least` and its shares clamped to 0–1000.
// Any other count: both layouts unsaved, false.
bool ReadTaskMonColumns(const std::vector<int32_t>& numbers, const TaskMonColumn* columns, int count, int least,
                        TaskMonColumnLayout layouts[2]);
std::vector<int32_t> WriteTaskMonColumns(const TaskMonColumnLayout layouts[2], const TaskMonColumn* columns,
                                         int count);

// The widths of the columns for a header `total` units wide. A layout in force with
// auto-sizing off keeps its widths as they are; otherwise the stretch columns divide
// the free width by their shares (the saved ones, or equal ones that the layout then
// keeps), never below their measured widths.
void LayoutTaskMonColumns(TaskMonColumnLayout& layout, const TaskMonColumn* columns, int count, const int* measured,
                          int total, bool autoSize);

// After the user dragged a column edge: the widths from the header's column starts
// (count − 1 of them; the last column runs to `end`), the stretch columns' shares
// from those widths, and the layout saved and in force.
void TakeTaskMonColumns(TaskMonColumnLayout& layout, const TaskMonColumn* columns, int count, const int* starts,
                        int end);

// The window's saved state, "%d %d %ld %ld": zoomed (0/1; negative keeps the client's
// own), the current pane (0 active, 1 done, 2 errors; any other value the active
// one), and the current rows of the done and errors panes (-1 none).
struct TaskMonState {
    int zoomed = -1;
    int pane = 0;
    long doneRow = -1;
    long errorsRow = -1;
};

// The state of a window: its "State" text when it has one, else the last view
// ([View] LastMonitorView, "%d,%d": zoomed and pane). Numbers that do not parse leave
// the defaults; a pane out of range is the active pane.
TaskMonState ParseTaskMonState(const std::string* state, const std::string& lastView);
std::string FormatTaskMonState(const TaskMonState& state);

// Where the selected rows go, as the row they are put before: up = the first
// selected row − 1 (not below 0), down = the last selected row + 2 (not above the
// row count), top = 0, bottom = the row count. -1 with nothing selected.
enum class TaskMove { Up, Down, Top, Bottom };
int TaskMoveTarget(TaskMove move, const BitSet& selection, int rowCount);
