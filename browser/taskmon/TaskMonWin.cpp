/*
 * Shows the active tasks, the log of finished tasks and the log of errors in three list panes of
 * one window, and turns menu commands, double clicks and drags into calls on the task document.
 * The window creates a client, the client creates the panes, and each pane's constructor calls
 * Setup to build its list and header and read its saved columns. Document changes pass through
 * ForwardChange to the list, which asks the pane for row counts and painting. Column widths are
 * kept in header units; LayoutColumns and OnColumnsResized refresh the pixel starts that the
 * painting uses. A derived pane must take down its children in its own destructor.
 */
#include "browser/taskmon/TaskMonWin.h"

#include "base/DateTime.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "browser/framework/DateFmt.h"
#include "settings/ParamValues.h"
#include "shell/app/AppCommands.h"
#include "shell/frame/BitmapStrip.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/TaskMonitorAccess.h"
#include "tasks/TaskMgr.h"
#include "ui/Menus.h"
#include "ui/SystemMetrics.h"
#include "ui/WxText.h"
#include "ui/base/Drawing.h"
#include "ui/lists/ListSet.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/utils.h>

namespace taskmonwin {

// Raised at the start of TaskMonWin::Create and lowered by Uncount, which a flag in the window
// limits to one time.
int g_count = 0;

constexpr MenuBarRow kMenuBar[] = {
    {"MENU_VIEW_TASKMON", 12210}, {"MENU_ACTION_TASKMON", 12211}, {"MENU_TASK", 11803},
    {"MENU_OPTIONS", 10087},      {"MENU_HELP", 10089},           {nullptr, 0},
};

// Each tab: the label of its pane-selection command, the command it sends.
constexpr TabsWinEntry kTabs[] = {
    {CMD_SELECT_ACTIVE, CMD_TAB_ACTIVE},
    {CMD_SELECT_DONE, CMD_TAB_DONE},
    {CMD_SELECT_ERRORS, CMD_TAB_ERRORS},
};

constexpr uint32_t kStopQuestion = 11804;
// Indexed by the result of a log record, which GetCellTexts clamps to 0 to 2 first.
constexpr uint32_t kResultTexts[3] = {11875, 11876, 11877};
constexpr char kStateAttr[] = "State";
// What a row's accessible text puts between its cells.
constexpr char kCellSeparator[] = " | ";

// A static inside the function is built on the first call, so the order in which static objects
// start does not matter. While the runner is empty, speed menus open as real menus.
TaskMonPane::MenuRunner& Runner()
{
    static TaskMonPane::MenuRunner runner;
    return runner;
}

bool KeyboardShift() { return wxGetKeyState(WXK_SHIFT); }
// Never null: SetShiftState puts the keyboard function back when it is given null.
TaskMonWinEvtHandler::ShiftState g_shift = &KeyboardShift;

// A time of the logs (seconds since 1970) in the list's date pattern; nothing for 0.
std::string TaskTime(int64_t seconds)
{
    // Negative times give an empty text as well. Other times are shown in the local time zone.
    if (seconds <= 0)
        return std::string();
    const time_t when = time_t(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    // std::tm counts years from 1900 and months from 0, hence the two additions.
    return DateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec)
        .FormatPattern(DateFmt::Get().c_str());
}

// Empty cells keep their separators, so the position of a cell still tells its column: "a", "" and
// "b" become "a |  | b".
std::string JoinCells(const std::vector<std::string>& cells)
{
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            text += kCellSeparator;
        text += cells[i];
    }
    return text;
}

// Create raises the window count before it can fail; deleting the window on failure lowers it
// again through the destructor.
MDIDocWindow* CreateTaskMonWin(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* node,
                               bool isNew, std::shared_ptr<void>)
{
    auto* window = new TaskMonWin(node, isNew);
    if (!window->Create(position, size, maximised)) {
        delete window;
        return nullptr;
    }
    return window;
}

// The kind the shell opens by name (kTaskMonWinKind).
MDIWinClass g_class("TaskMonWin", &CreateTaskMonWin);

// Fifteenth in the start-up order of the global handlers.
struct RegisterHandler {
    // Runs while static objects are built, so the maker is registered without a call from
    // elsewhere. The maker creates a new handler each time it is called.
    RegisterHandler()
    {
        RegisterGlobalCmdHandlerMaker(15, []() -> GlobalCmdEvtHandler* { return new TaskMonWinEvtHandler; });
    }
} g_registerHandler;

} // namespace taskmonwin

// Counts a window from the start of its Create until its Destroy or its destructor, whichever
// comes first.
int TaskMonWinCount() { return taskmonwin::g_count; }

// ---- header and drag payload ----------------------------------------------------------

TaskMonHeaderWin::TaskMonHeaderWin(wxWindow* parent, wxWindow* list, HeaderMsgHandler* handler, int columns)
    : HeaderWin(parent, list, handler, 0, columns, false, true)
{
}

// The rows are held in a ListSet keyed to the task manager's document, not as a bare BitSet; Drop
// asks for them only when the drag ends.
MoveTaskDragDropInfo::MoveTaskDragDropInfo(const BitSet& rows)
    : m_rows(std::make_unique<ListSet>(DocKey(DK_TaskMgr), rows))
{
}

// Defined here, where ListSet is a complete type, because the unique_ptr needs that to delete it.
MoveTaskDragDropInfo::~MoveTaskDragDropInfo() = default;

BitSet MoveTaskDragDropInfo::GetRows() const { return m_rows->GetRows(); }

// ---- TaskMonPane ----------------------------------------------------------------------

const uint32_t TaskMonPane::kColourIds[11] = {40, 41, 42, 43, 44, 45, 46, 40, 40, 40, 47};

// Sets up only what needs no columns. The list and the header come with Setup, which each derived
// constructor calls from its own body, when its overrides of the virtual methods are already in
// effect.
TaskMonPane::TaskMonPane(TaskMonWinClient* client, const std::string& name)
    : PaneBase(client, name), BrowseHeaderMsgHandler(nullptr), ListPainter(kColourIds, 11), m_taskClient(client)
{
    ReloadColours();
    m_padding = GetFrameBorderX(this);
}

TaskMonPane::~TaskMonPane() { DestroyChildren(); }

// Called by the derived destructors, while their overrides of CountRows and PaintCells still
// exist, and once more by the base destructor. That second call finds null pointers and does
// nothing, so the pointers must be cleared here.
void TaskMonPane::DestroyChildren()
{
    // The header and the list ask the pane (its rows, its painting) while they go:
    // they go while the whole pane still stands.
    if (m_header)
        m_header->Destroy();
    if (m_list)
        m_list->Destroy();
    m_header = nullptr;
    m_list = nullptr;
}

// The column table and the menu name are kept as pointers, not copied, so both must outlive the
// pane; the derived classes pass static tables and literals.
void TaskMonPane::Setup(const TaskMonColumn* columns, int count, ParamId stateParam, bool multipleSelection,
                        const char* speedMenu)
{
    m_columns = columns;
    // The layouts and the pixel starts are arrays of fixed size, so a longer table is cut to what
    // they hold.
    m_count = std::min(count, kMaxTaskMonColumns);
    m_stateParam = stateParam;
    m_speedMenuName = speedMenu;
    // Only the active tasks are dragged (to reorder them).
    m_list = new ListBrowser(this, wxBORDER_NONE, this, this, multipleSelection);
    m_list->SetSingleSelection(!multipleSelection);
    SetList(m_list);
    m_header = new TaskMonHeaderWin(this, m_list, this, m_count);
    for (int c = 0; c < m_count; ++c)
        m_header->SetColumnLabel(c, Resources::GetString(m_columns[c].titleId));
    m_list->Relayout();

    // The buffer has room for one number more than expected. For the active tasks, with five
    // columns and two of them stretching, that is 17 instead of 16: a text that is too long then
    // yields a wrong count, and ReadTaskMonColumns refuses it instead of taking its first 16
    // numbers.
    const int expected = TaskMonStateNumbers(m_columns, m_count);
    std::vector<int32_t> numbers(size_t(expected) + 1);
    numbers.resize(GetParamIntList(m_stateParam, numbers.data(), numbers.size()));
    ReadTaskMonColumns(numbers, m_columns, m_count, m_header->PixelsToUnits(2 * m_padding), m_layouts);

    SetChildren(m_list, m_header);
    // The handlers are bound last, when the list, the header and the saved layouts they work with
    // are all there.
    Bind(wxEVT_SIZE, &TaskMonPane::OnPaneSize, this);
    Bind(PELBO_EVT_PARAMS_CHANGED, &TaskMonPane::OnParamsChanged, this);
}

int TaskMonPane::ColumnsWidth() const
{
    // The rows' width, less what the header keeps for the pane's maximise button.
    const int header = m_header->GetClientSize().x - m_header->GetRightMargin();
    // A header that has no usable width yet, such as one narrower than its right margin, is left
    // out, and the list's width counts alone.
    return std::min(m_list->GetClientSize().x, header > 0 ? header : m_list->GetClientSize().x);
}

// The pane keeps separate widths for its place among the others (0) and for being shown alone (1),
// so a drag in one place leaves the other as it was.
int TaskMonPane::CurrentLayoutIndex() const { return m_taskClient && m_taskClient->IsZoomed() ? 1 : 0; }

// The label's width with the header's indent on both sides. It is measured in pixels and converted
// at the end, because the layouts are kept in header units.
int TaskMonPane::LabelUnits(int column)
{
    int indent = 0, height = 0;
    std::string label;
    m_header->GetColumnExtent(column, indent, height, label);
    wxClientDC dc(m_header);
    dc.SetFont(m_header->GetFont());
    return m_header->PixelsToUnits(dc.GetTextExtent(AnsiToWx(label)).x + 2 * indent);
}

// Measures in the font the rows are painted in, with the list's own font standing in while no
// normal font is set, and adds the padding that DrawCellText leaves on both sides.
int TaskMonPane::TextUnits(const std::string& text)
{
    wxClientDC dc(m_list);
    dc.SetFont(GetNormalFont().IsOk() ? GetNormalFont() : m_list->GetFont());
    return m_header->PixelsToUnits(dc.GetTextExtent(AnsiToWx(text)).x + 2 * m_padding);
}

// The date pattern is the user's, so its widest text is found by trying 24 times: the 22nd of each
// month at 10 and at 22 hours. That covers each month name, days and hours of two digits, and both
// halves of a 12-hour clock.
int TaskMonPane::TimeColumnUnits(int column)
{
    int widest = 0;
    const std::string& pattern = DateFmt::Get();
    for (int month = 1; month <= 12; ++month)
        for (int hour : {10, 22})
            widest = std::max(widest, TextUnits(DateTime(2000, month, 22, hour, 0, 0).FormatPattern(pattern.c_str())));
    return std::max(LabelUnits(column), widest);
}

// The sample has two digits for the hours, so the column is sized for elapsed times below 100
// hours.
int TaskMonPane::ElapsedColumnUnits(int column) { return std::max(LabelUnits(column), TextUnits("00:00:00")); }

// Task names and messages have no natural width, so a column needs only its label by default;
// overrides widen the columns whose contents are predictable.
int TaskMonPane::MeasureColumn(int column) { return LabelUnits(column); }

void TaskMonPane::LayoutColumns(bool reset)
{
    if (!m_header || !m_list)
        return;
    if (reset)
        for (TaskMonColumnLayout& layout : m_layouts)
            layout.useSaved = layout.saved;
    const int width = ColumnsWidth();
    // Before the pane has a size there is nothing to divide, so the widths stay untouched; the
    // minimum widths and pixel starts below are still brought up to date.
    if (width > 0) {
        int measured[kMaxTaskMonColumns] = {};
        for (int c = 0; c < m_count; ++c)
            measured[c] = MeasureColumn(c);
        TaskMonColumnLayout& layout = m_layouts[CurrentLayoutIndex()];
        LayoutTaskMonColumns(layout, m_columns, m_count, measured, m_header->PixelsToUnits(width),
                             GetParamBool(PRM_Browser_AutoSizeColumns));
        // Each entry is the edge where the next column starts: widths 100, 40 and 200 give 100 and
        // 140. The last column gets no entry and runs to the end, the same form that
        // TakeTaskMonColumns takes back.
        int starts[kMaxTaskMonColumns] = {};
        int sum = 0;
        for (int c = 0; c + 1 < m_count; ++c)
            starts[c] = sum += layout.widths[c];
        m_header->SetColumnPositions(starts);
    }
    for (int c = 0; c < m_count; ++c)
        m_header->SetColumnMinWidth(c, 2 * m_padding);
    // The pixel starts are read back from the header and not computed here, so the cells line up
    // with the edges it really shows. CellRect depends on this being repeated after each change of
    // the columns.
    m_header->GetColumnPixels(m_starts);
    m_header->Refresh();
    m_list->Refresh();
}

// The user's drag becomes the layout of the current place, is saved at once and marks that layout
// as saved. The header already shows the new edges, so only the list is painted again.
void TaskMonPane::OnColumnsResized()
{
    int starts[kMaxTaskMonColumns] = {};
    m_header->GetColumnPositions(starts);
    TakeTaskMonColumns(m_layouts[CurrentLayoutIndex()], m_columns, m_count, starts,
                       m_header->PixelsToUnits(ColumnsWidth()));
    SaveColumnState();
    m_header->GetColumnPixels(m_starts);
    m_list->Refresh();
}

void TaskMonPane::SaveColumnState()
{
    // Both layouts are written each time, because the parameter holds them as one list of numbers.
    const std::vector<int32_t> numbers = WriteTaskMonColumns(m_layouts, m_columns, m_count);
    SetParamIntList(m_stateParam, numbers.data(), numbers.size());
}

void TaskMonPane::OnPaneSize(wxSizeEvent& event)
{
    // The base handler goes first, since LayoutColumns works from the sizes of the list and the
    // header.
    PaneBase::OnSize(event);
    LayoutColumns(false);
}

void TaskMonPane::OnParamsChanged(ParamsChangedEvent& event)
{
    // The row metrics are renewed before the columns. Either font leads to a new layout, as labels
    // are measured in the header's font and cell texts in the normal one.
    if (event.IsChanged(PRM_Browser_NormalFont)) {
        m_list->UpdateRowMetrics();
        m_list->Refresh();
    }
    if (event.IsChanged(PRM_View_HeaderFont) || event.IsChanged(PRM_Browser_NormalFont))
        LayoutColumns(true);
    event.Skip();
}

// A column outside the table gives an empty rectangle. The last column runs to the row's right
// edge, and the + 1 is there because wxRect::GetRight is the last pixel inside: a row at 0 that is
// 300 wide has 299 there, and the column ends at 300.
wxRect TaskMonPane::CellRect(const wxRect& row, int column) const
{
    if (column < 0 || column >= m_count)
        return wxRect();
    const int left = row.x + m_starts[column];
    const int right = column + 1 < m_count ? row.x + m_starts[column + 1] : row.GetRight() + 1;
    return wxRect(left, row.y, std::max(0, right - left), row.height);
}

void TaskMonPane::DrawCellText(wxDC& dc, const wxRect& cell, const std::string& text, bool rightAligned)
{
    wxRect inner(cell.x + m_padding, cell.y, cell.width - 2 * m_padding, cell.height);
    if (inner.width <= 0 || text.empty())
        return;
    int x = inner.x;
    // Text wider than the cell starts at the left edge, so that its beginning stays visible. With
    // an inner cell from 10 to 60, a text of 20 pixels starts at 40 and one of 80 pixels at 10.
    if (rightAligned)
        x = std::max(inner.x, inner.GetRight() + 1 - dc.GetTextExtent(AnsiToWx(text)).x);
    DrawTextClipped(dc, x, cell.y + GetTextTop(0), inner, text, text.size());
}

void TaskMonPane::PaintContents(wxDC& dc, int row, bool, bool isSelected, bool active, const wxRect& rect,
                                const wxRect&)
{
    // A row the document no longer has shows nothing.
    if (row < 0 || row >= CountRows())
        return;
    if (GetNormalFont().IsOk())
        dc.SetFont(GetNormalFont());
    // Font and text colour are set before PaintCells, so an override changes them only where a row
    // differs. The selection colour needs an active list too; a selected row in an inactive one
    // keeps the normal text colour.
    dc.SetTextForeground(GetColour(isSelected && active ? 3 : 2));
    PaintCells(dc, row, rect, isSelected, active);
}

std::string TaskMonPane::GetRowText(int row) { return taskmonwin::JoinCells(GetCellTexts(row)); }

bool TaskMonPane::OnRowAction(int action, int, int, const wxPoint& point)
{
    if (action != LIST_ACTION_RIGHT)
        return false;
    // Loaded at the first right click and kept for the later ones. Without a menu the action is
    // reported as not handled.
    if (!m_speedMenu && m_speedMenuName)
        m_speedMenu.reset(Resources::LoadMenu(m_speedMenuName));
    if (!m_speedMenu)
        return false;
    // The pane becomes the current one before the menu opens, so that the menu's commands act on
    // the pane that was clicked.
    if (m_taskClient)
        m_taskClient->ActivatePane(this);
    if (auto& runner = taskmonwin::Runner()) {
        runner(this, m_speedMenu.get(), point);
    } else if (PelboMainWinX* frame = PelboMainWinX::Get()) {
        // The point is relative to the list but the frame wants its own coordinates, so it goes
        // through screen coordinates.
        frame->PopupSpeedMenu(m_speedMenu.get(), frame->ScreenToClient(m_list->ClientToScreen(point)), false);
    } else {
        m_list->PopupMenu(m_speedMenu.get(), point);
    }
    return true;
}

// Hands back the runner that was set before, so a caller can restore it.
TaskMonPane::MenuRunner TaskMonPane::SetMenuRunner(MenuRunner runner)
{
    return std::exchange(taskmonwin::Runner(), std::move(runner));
}

// Passes a document change on to the list: with hint 1 the data is a pointer to a RowMap, with
// hint 0 the value goes along, and any other hint is treated as 2.
void TaskMonPane::ForwardChange(int32_t hint, int32_t value, intptr_t data, bool keepNewest)
{
    if (!m_list)
        return;
    // Asked before the list hears of the change, because the list may move the focus while it
    // handles it.
    const bool onNewest = keepNewest && GetFocusRow() == 0;
    if (hint == 1)
        m_list->OnListChanged(this, 1, 0, reinterpret_cast<const RowMap*>(data));
    else if (hint == 0)
        m_list->OnListChanged(this, 0, value);
    else
        m_list->OnListChanged(this, 2, 0);
    // A row waiting from a restored window comes first and is used once, as soon as the log is
    // long enough. Otherwise a user who was on row 0 is put back there if the change moved the
    // focus, and so keeps following the newest entry.
    if (m_restoreRow >= 0 && m_restoreRow < CountRows()) {
        m_list->SetCurrentRow(m_restoreRow, false);
        m_restoreRow = -1;
    } else if (onNewest && CountRows() > 0 && GetFocusRow() != 0) {
        m_list->SetCurrentRow(0, false);
    }
}

void TaskMonPane::RestoreCurrentRow(long row)
{
    // The row comes from saved text as a long, so values that do not fit an int are refused along
    // with the -1 for no row.
    if (row < 0 || row > long(INT32_MAX))
        return;
    // A log that is still being read gets the row when its rows arrive.
    if (row < CountRows())
        m_list->SetCurrentRow(int(row), false);
    else
        m_restoreRow = int(row);
}

// ---- ActiveTaskPane -------------------------------------------------------------------

const TaskMonColumn ActiveTaskPane::kColumns[5] = {
    {11860, true}, {11861, false}, {11862, true}, {11863, false}, {11874, false}};

// The icons are made before Setup, because measuring the progress column uses them without a
// check. Their order must match the indexes that StateIcon returns.
ActiveTaskPane::ActiveTaskPane(TaskMonWinClient* client) : TaskMonPane(client, "ActiveTasks")
{
    // Waiting, running, paused, pausing.
    m_icons = std::make_unique<BitmapStrip>(
        std::vector<int>{4},
        std::vector<std::string>{"BITMAP_WAITINGS", "BITMAP_WAITINGM", "BITMAP_RUNNINGS", "BITMAP_RUNNINGM",
                                 "BITMAP_PAUSEDS", "BITMAP_PAUSEDM", "BITMAP_PAUSERS", "BITMAP_PAUSERM"},
        false);
    Setup(kColumns, 5, PRM_Browser_ActiveTaskCols, true, "SPEEDMENU_TASKMON");

    Bind(wxEVT_MENU, [this](wxCommandEvent&) { PauseSelected(true); }, CMD_TASK_PAUSE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { PauseSelected(false); }, CMD_TASK_RESUME);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { StopSelected(); }, CMD_TASK_STOP);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { MoveSelected(TaskMove::Up); }, CMD_TASK_UP);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { MoveSelected(TaskMove::Down); }, CMD_TASK_DOWN);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { MoveSelected(TaskMove::Top); }, CMD_TASK_TOP);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { MoveSelected(TaskMove::Bottom); }, CMD_TASK_BOTTOM);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (TaskMgrDoc* doc = GetDoc())
            doc->PauseAll(true);
    }, CMD_PAUSE_ALL);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (TaskMgrDoc* doc = GetDoc())
            doc->PauseAll(false);
    }, CMD_RESUME_ALL);
    for (int id : {int(CMD_TASK_PAUSE), int(CMD_TASK_RESUME), int(CMD_TASK_STOP), int(CMD_TASK_UP),
                   int(CMD_TASK_DOWN), int(CMD_TASK_TOP), int(CMD_TASK_BOTTOM), int(CMD_PAUSE_ALL),
                   int(CMD_RESUME_ALL), int(CM_STOP)})
        Bind(wxEVT_UPDATE_UI, &ActiveTaskPane::OnUpdateSelection, this, id);
}

ActiveTaskPane::~ActiveTaskPane() { DestroyChildren(); }

int ActiveTaskPane::CountRows()
{
    TaskMgrDoc* doc = GetDoc();
    return doc ? doc->GetRowCount() : 0;
}

// Combines two facts into an index: paused or not, and busy or not. A paused task that is still
// busy is on its way to stopping and gets 3; one at rest gets 2. Of the others, a busy one is
// running (1) and an idle one is waiting (0).
int ActiveTaskPane::StateIcon(const TaskState& state)
{
    const bool paused = state.state == 1;
    if (paused)
        return state.busy ? 3 : 2;
    return state.busy ? 1 : 0;
}

BitSet ActiveTaskPane::GetSelectedRows() { return GetSelection(); }

void ActiveTaskPane::OnUpdateSelection(wxUpdateUIEvent& event) { event.Enable(GetSelectedCount() > 0); }

void ActiveTaskPane::PauseSelected(bool pause)
{
    if (TaskMgrDoc* doc = GetDoc())
        doc->PauseRows(GetSelectedRows(), pause);
}

void ActiveTaskPane::StopSelected()
{
    const BitSet rows = GetSelectedRows();
    // The empty selection is tested first, so no question appears when there is nothing to stop.
    if (rows.IsEmpty() || !ConfirmIfEnabled(PRM_Confirm_StopTasks, taskmonwin::kStopQuestion))
        return;
    if (TaskMgrDoc* doc = GetDoc())
        doc->CancelRows(rows);
}

void ActiveTaskPane::MoveSelected(TaskMove move)
{
    TaskMgrDoc* doc = GetDoc();
    if (!doc)
        return;
    const BitSet rows = GetSelectedRows();
    // The target is the row the tasks are put before, the same meaning that Drop passes to
    // MoveRows. It is -1 for an empty selection, and then nothing moves.
    const int target = TaskMoveTarget(move, rows, doc->GetRowCount());
    if (target >= 0)
        doc->MoveRows(rows, target);
}

bool ActiveTaskPane::OnRowAction(int action, int modifier, int row, const wxPoint& point)
{
    // Double click and Enter switch between paused and resumed for the row acted on, not for the
    // whole selection. Other actions go to the base class, which opens the menu.
    if (action == LIST_ACTION_DOUBLECLICK || action == LIST_ACTION_ENTER) {
        TaskMgrDoc* doc = GetDoc();
        if (!doc || row < 0 || row >= doc->GetRowCount())
            return false;
        const bool paused = doc->GetRow(row).state == 1;
        doc->PauseRows(BitSet(row, true), !paused);
        return true;
    }
    return TaskMonPane::OnRowAction(action, modifier, row, point);
}

DragDropInfo* ActiveTaskPane::CreateDragDropInfo(int) { return new MoveTaskDragDropInfo(GetSelectedRows()); }

// The type of the payload is the only test, so drags of other kinds are turned away.
bool ActiveTaskPane::CanAcceptDrop(DragDropInfo* info) { return dynamic_cast<MoveTaskDragDropInfo*>(info) != nullptr; }

bool ActiveTaskPane::CanDropAt(int, const wxPoint&, DragDropInfo* info, bool&)
{
    return CanAcceptDrop(info) && CountRows() > 0;
}

bool ActiveTaskPane::Drop(int row, const wxPoint&, DragDropInfo* info)
{
    auto* tasks = dynamic_cast<MoveTaskDragDropInfo*>(info);
    TaskMgrDoc* doc = GetDoc();
    if (!tasks || !doc || doc->GetRowCount() == 0)
        return false;
    // A drop past the last row puts the tasks at the end, and a negative row puts them at the top.
    doc->MoveRows(tasks->GetRows(), std::clamp(row, 0, doc->GetRowCount()));
    return true;
}

void ActiveTaskPane::PaintDropMark(wxDC& dc, int row, const wxRect& rect, bool selectedActive, bool dropAfterLast)
{
    // The mark is inset by 2 units on each side but at least 10 wide: a row of 100 gives a mark of
    // 96.
    wxRect mark(rect.x + 2, rect.y, std::max(10, rect.width - 4), rect.height);
    PaintInsertionMark(dc, row, mark, selectedActive, dropAfterLast);
}

void ActiveTaskPane::AdjustRowSize(wxDC&, ListRowSize& size, int, int)
{
    // Rows must be tall enough for the state icon as well as for the text; the test covers a call
    // without icons.
    if (m_icons)
        size.height = std::max(size.height, m_icons->Size().y);
}

int ActiveTaskPane::MeasureColumn(int column)
{
    switch (column) {
    case COL_PROGRESS: {
        wxClientDC dc(GetList());
        dc.SetFont(GetNormalFont().IsOk() ? GetNormalFont() : GetList()->GetFont());
        // A progress bar has no text to measure, so ten digits' width is reserved for it beside
        // the icon and padding.
        const int pixels = m_icons->Size().x + 2 * GetPadding() + 10 * dc.GetTextExtent("0").x;
        return std::max(LabelUnits(column), GetTaskHeader()->PixelsToUnits(pixels));
    }
    case COL_STARTED: return TimeColumnUnits(column);
    case COL_ELAPSED: return ElapsedColumnUnits(column);
    default: return TaskMonPane::MeasureColumn(column);
    }
}

// The cells must stand in column order. A task without a start time has both time cells empty, and
// the elapsed time is taken against the clock at the moment of the call, so a later call gives a
// larger one.
std::vector<std::string> ActiveTaskPane::GetCellTexts(int row)
{
    TaskMgrDoc* doc = GetDoc();
    if (!doc || row < 0 || row >= doc->GetRowCount())
        return {};
    const TaskState& state = doc->GetRow(row);
    return {state.name, Format("%d%%", std::clamp(state.progress, 0, 100)), state.statusText,
            taskmonwin::TaskTime(state.startTime),
            state.startTime > 0 ? FormatElapsed(int64_t(time(nullptr)) - state.startTime) : std::string()};
}

void ActiveTaskPane::PaintProgress(wxDC& dc, const wxRect& cell, const TaskState& state, bool selected)
{
    if (cell.width <= 0)
        return;
    // The icon keeps its size even in a very narrow column, so the drawing is clipped to the cell.
    // The clipping ends when the method returns.
    wxDCClipper clip(dc, cell);
    const int iconEnd = m_icons->Draw(dc, wxPoint(cell.x + GetPadding(), cell.y), cell.height, {StateIcon(state)});
    const int left = iconEnd + GetPadding();
    const int right = cell.GetRight() + 1 - GetPadding();
    // Under 3 pixels there is no room for a frame with anything inside it.
    if (right - left < 3)
        return;
    // Half the cell's height, starting a quarter down: in a row 16 high the bar begins at 4 and is
    // 8 high.
    const wxRect bar(left, cell.y + cell.height / 4, right - left, std::max(3, cell.height / 2));
    dc.SetPen(wxPen(GetColour(selected ? 3 : 2), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(bar);
    wxRect inside = bar;
    inside.Deflate(1);
    // The frame takes one pixel on each side: a bar 102 wide at 25 percent gets 25 filled pixels,
    // and the other 75 are painted as background. The clamp keeps odd progress values inside the
    // frame.
    const int done = (bar.width - 2) * std::clamp(state.progress, 0, 100) / 100;
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (done > 0) {
        dc.SetBrush(wxBrush(GetColour(selected ? 3 : 6)));
        dc.DrawRectangle(inside.x, inside.y, done, inside.height);
    }
    if (inside.width > done) {
        dc.SetBrush(wxBrush(GetColour(selected ? 1 : 0)));
        dc.DrawRectangle(inside.x + done, inside.y, inside.width - done, inside.height);
    }
}

void ActiveTaskPane::PaintCells(wxDC& dc, int row, const wxRect& rect, bool selected, bool active)
{
    // The document is not tested here because PaintContents calls this only for a row below
    // CountRows, which is 0 without a document.
    const TaskState& state = GetDoc()->GetRow(row);
    const bool look = selected && active;
    DrawCellText(dc, CellRect(rect, COL_TASK), state.name, false);
    PaintProgress(dc, CellRect(rect, COL_PROGRESS), state, look);
    dc.SetTextForeground(GetColour(look ? 3 : 2));
    DrawCellText(dc, CellRect(rect, COL_STATUS), state.statusText, false);
    DrawCellText(dc, CellRect(rect, COL_STARTED), taskmonwin::TaskTime(state.startTime), false);
    if (state.startTime > 0)
        DrawCellText(dc, CellRect(rect, COL_ELAPSED), FormatElapsed(int64_t(time(nullptr)) - state.startTime), true);
}

void ActiveTaskPane::OnDocChange(int32_t hint, int32_t value, intptr_t data)
{
    // The rows here are tasks in their queue order and not a log, so the rule of staying on the
    // newest row is off.
    ForwardChange(hint, value, data, false);
}

// ---- DoneTaskPane ---------------------------------------------------------------------

const TaskMonColumn DoneTaskPane::kColumns[4] = {{11864, true}, {11872, true}, {11866, false}, {11867, false}};

DoneTaskPane::DoneTaskPane(TaskMonWinClient* client) : TaskMonPane(client, "DoneTasks")
{
    Setup(kColumns, 4, PRM_Browser_DoneTaskCols, false, "SPEEDMENU_TASKLOG");
}

DoneTaskPane::~DoneTaskPane() { DestroyChildren(); }

int DoneTaskPane::CountRows()
{
    TaskLogDoc* doc = GetDoc();
    return doc ? doc->GetCount() : 0;
}

int DoneTaskPane::MeasureColumn(int column)
{
    switch (column) {
    case COL_STARTED: return TimeColumnUnits(column);
    case COL_ELAPSED: return ElapsedColumnUnits(column);
    default: return TaskMonPane::MeasureColumn(column);
    }
}

std::vector<std::string> DoneTaskPane::GetCellTexts(int row)
{
    TaskLogRecord record;
    // A row that cannot be read gives no cells at all, so users of the result must check its size
    // before they index it.
    if (!ReadTaskLogItem(GetDoc(), row, record))
        return {};
    // The result is clamped because it indexes a table of three texts. A message follows it after
    // a colon.
    std::string result = Resources::GetString(taskmonwin::kResultTexts[std::clamp(record.result, 0, 2)]);
    if (!record.message.empty())
        result += ": " + record.message;
    return {record.task, result, taskmonwin::TaskTime(record.start), FormatElapsed(record.stop - record.start)};
}

void DoneTaskPane::PaintCells(wxDC& dc, int row, const wxRect& rect, bool selected, bool active)
{
    TaskLogRecord record;
    // The record is read here for its result, and again by GetCellTexts for the texts. Either
    // reading can fail, hence a check after each.
    if (!ReadTaskLogItem(GetDoc(), row, record))
        return;
    // A task that failed reads in the error colours.
    if (record.result == 1)
        dc.SetTextForeground(GetColour(selected && active ? 5 : 4));
    const std::vector<std::string> cells = GetCellTexts(row);
    if (cells.size() < 4)
        return;
    DrawCellText(dc, CellRect(rect, COL_TASK), cells[COL_TASK], false);
    DrawCellText(dc, CellRect(rect, COL_RESULT), cells[COL_RESULT], false);
    DrawCellText(dc, CellRect(rect, COL_STARTED), cells[COL_STARTED], false);
    DrawCellText(dc, CellRect(rect, COL_ELAPSED), cells[COL_ELAPSED], true);
}

void DoneTaskPane::OnDocChange(int32_t hint, int32_t value, intptr_t data) { ForwardChange(hint, value, data, true); }

// ---- ErrorsPane -----------------------------------------------------------------------

const TaskMonColumn ErrorsPane::kColumns[4] = {{11868, true}, {11869, true}, {11870, true}, {11871, false}};

ErrorsPane::ErrorsPane(TaskMonWinClient* client) : TaskMonPane(client, "Errors")
{
    Setup(kColumns, 4, PRM_Browser_ErrorsCols, false, "SPEEDMENU_TASKLOG");
}

ErrorsPane::~ErrorsPane() { DestroyChildren(); }

int ErrorsPane::CountRows()
{
    ErrorLogDoc* doc = GetDoc();
    return doc ? doc->GetCount() : 0;
}

int ErrorsPane::MeasureColumn(int column)
{
    return column == COL_TIME ? TimeColumnUnits(column) : TaskMonPane::MeasureColumn(column);
}

std::vector<std::string> ErrorsPane::GetCellTexts(int row)
{
    ErrorLogRecord record;
    if (!ReadErrorLogItem(GetDoc(), row, record))
        return {};
    // The order must match the column constants, which PaintCells uses as indexes into this list.
    return {record.message, record.task, record.server, taskmonwin::TaskTime(record.date)};
}

void ErrorsPane::PaintCells(wxDC& dc, int row, const wxRect& rect, bool, bool)
{
    const std::vector<std::string> cells = GetCellTexts(row);
    if (cells.size() < 4)
        return;
    DrawCellText(dc, CellRect(rect, COL_MESSAGE), cells[COL_MESSAGE], false);
    DrawCellText(dc, CellRect(rect, COL_TASK), cells[COL_TASK], false);
    DrawCellText(dc, CellRect(rect, COL_SERVER), cells[COL_SERVER], false);
    DrawCellText(dc, CellRect(rect, COL_TIME), cells[COL_TIME], false);
}

void ErrorsPane::OnDocChange(int32_t hint, int32_t value, intptr_t data) { ForwardChange(hint, value, data, true); }

// ---- TaskMonWinClient -----------------------------------------------------------------

TaskMonWinClient::TaskMonWinClient(TaskMonWin* frame, XmlElement* node, bool isNew)
    : BrowseWinClientBase(frame, PRM_View_MonitorLayoutMode, PRM_View_MonitorLayout, 5, 0, nullptr, taskmonwin::kTabs,
                          node, isNew)
{
    std::string text;
    // A node with the attribute counts as having a state even when the text is empty: the defaults
    // then apply and the last view is not consulted.
    const bool hasState = node && node->HasAttr(taskmonwin::kStateAttr);
    if (hasState)
        text = node->GetAttr(taskmonwin::kStateAttr);
    const TaskMonState state = ParseTaskMonState(hasState ? &text : nullptr, GetParamString(PRM_View_LastMonitorView));

    m_active = new ActiveTaskPane(this);
    m_done = new DoneTaskPane(this);
    m_errors = new ErrorsPane(this);
    // The order gives the panes their numbers: the index GetState saves must lead back to the same
    // pane in the choice below.
    SetPanes(m_active, m_done, m_errors);
    PaneBase* current = state.pane == 1 ? static_cast<PaneBase*>(m_done)
                        : state.pane == 2 ? static_cast<PaneBase*>(m_errors)
                                          : static_cast<PaneBase*>(m_active);
    // A negative zoom means that none was saved, and the client keeps the one it already has.
    InitFocusState(current, state.zoomed < 0 ? IsZoomed() : state.zoomed != 0);
    // A restored window shows the entries it showed; a row the log does not have
    // (yet) waits for the log's rows.
    if (!isNew) {
        m_done->RestoreCurrentRow(state.doneRow);
        m_errors->RestoreCurrentRow(state.errorsRow);
    }

    for (int id : {int(CMD_SELECT_ACTIVE), int(CMD_SELECT_DONE), int(CMD_SELECT_ERRORS)}) {
        Bind(wxEVT_MENU, &TaskMonWinClient::OnSelectPane, this, id);
        Bind(wxEVT_UPDATE_UI, &TaskMonWinClient::OnUpdateSelectPane, this, id);
    }
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ActivatePane(m_active); }, CMD_TAB_ACTIVE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ActivatePane(m_done); }, CMD_TAB_DONE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ActivatePane(m_errors); }, CMD_TAB_ERRORS);
    for (int id : {int(CMD_TAB_ACTIVE), int(CMD_TAB_DONE), int(CMD_TAB_ERRORS)})
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, id);
}

// An id that is not one of the two logs' commands leads to the active tasks, so the result is
// never null once the panes exist.
PaneBase* TaskMonWinClient::GetPaneById(int id)
{
    switch (id) {
    case CMD_SELECT_DONE: return m_done;
    case CMD_SELECT_ERRORS: return m_errors;
    default: return m_active;
    }
}

// Reads the live panes, so it must be called while their lists still exist.
TaskMonState TaskMonWinClient::GetState()
{
    TaskMonState state;
    state.zoomed = IsZoomed() ? 1 : 0;
    state.pane = GetCurrentIndex();
    state.doneRow = m_done->GetList()->GetCurrentRow();
    state.errorsRow = m_errors->GetList()->GetCurrentRow();
    return state;
}

// Writes the attribute that the constructor reads when the window is restored, next to the layout
// of the base class.
void TaskMonWinClient::SaveState(XmlElement& node)
{
    SaveLayoutToNode(node);
    node.SetAttr(taskmonwin::kStateAttr, FormatTaskMonState(GetState()));
}

// ---- TaskMonWin -----------------------------------------------------------------------

TaskMonWin::TaskMonWin(XmlElement* node, bool isNew) : m_node(node), m_isNew(isNew) {}

TaskMonWin::~TaskMonWin() { Uncount(); }

// Both Destroy and the destructor come here, and the flag lets only the first of them lower the
// count. A window whose Create never ran was not counted and changes nothing.
void TaskMonWin::Uncount()
{
    if (!m_counted)
        return;
    m_counted = false;
    taskmonwin::g_count = std::max(0, taskmonwin::g_count - 1);
}

bool TaskMonWin::Destroy()
{
    // Lowered already here because wxWidgets may delete a window some time after its Destroy.
    Uncount();
    return NewsMDIChild::Destroy();
}

bool TaskMonWin::Create(const wxPoint& position, const wxSize& size, bool maximised)
{
    // Counted before the base Create, so the window is included while its client and panes are
    // being built.
    ++taskmonwin::g_count;
    m_counted = true;
    if (!NewsMDIChild::Create(kTitle, kToolbar, "ICON_TASKMON", taskmonwin::kMenuBar, "ACCEL_TASKMON", maximised,
                              position, size))
        return false;
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (m_client)
            m_client->SetSize(GetClientSize());
        event.Skip();
    });
    // The host shows only its active window: shown is active. The user sees the
    // tasks now, so the online field's error mark goes.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown())
            if (PelboMainWinX* frame = GetMainFrame())
                frame->SetOnlineFlag(false);
        event.Skip();
    });
    // The client may exist before the size handler was bound, so it is fitted once by hand.
    if (m_client)
        m_client->SetSize(GetClientSize());
    // Likewise, a window that is already visible gets no further show event, so the mark is
    // cleared directly.
    if (IsShown())
        if (PelboMainWinX* frame = GetMainFrame())
            frame->SetOnlineFlag(false);
    return true;
}

void TaskMonWin::CreateClient()
{
    m_client = new TaskMonWinClient(this, m_node, m_isNew);
    SetClient(m_client);
    // The element of a restored window is gone once the restore is done.
    m_node = nullptr;
}

MDIWinClass* TaskMonWin::GetMDIWinClass() const { return &taskmonwin::g_class; }

void TaskMonWin::SaveState(XmlElement& element)
{
    // Without a client, as after a failed creation, the element is left as it is.
    if (m_client)
        m_client->SaveState(element);
}

wxWindow* TaskMonWin::GetCommandTarget(wxWindow* focus) const
{
    // With no focused window, commands go to the current pane, so the menus work on its list
    // without a click into it first.
    if (!focus && m_client && m_client->GetCurrentPane())
        return m_client->GetCurrentPane();
    return NewsMDIChild::GetCommandTarget(focus);
}

// ---- TaskMonWinEvtHandler -------------------------------------------------------------

TaskMonWinEvtHandler::TaskMonWinEvtHandler()
{
    // Shift is read when the command runs, and only for this command; the one below passes false
    // whatever the keys are.
    Bind(wxEVT_MENU, [](wxCommandEvent&) { OpenTaskMonitor(taskmonwin::g_shift()); }, CMD_OPEN_MONITOR);
    Bind(wxEVT_MENU, [](wxCommandEvent&) { OpenTaskMonitor(false); }, CMD_SHOW_MONITOR);
    // These reach the task manager directly, so pausing and resuming all tasks does not depend on
    // a monitor window.
    Bind(wxEVT_MENU, [](wxCommandEvent&) { TaskMgr::Get()->PauseResume(0, true); }, CMD_PAUSE_ALL);
    Bind(wxEVT_MENU, [](wxCommandEvent&) { TaskMgr::Get()->PauseResume(0, false); }, CMD_RESUME_ALL);
    for (int id : {int(CMD_OPEN_MONITOR), int(CMD_SHOW_MONITOR)})
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, id);
    for (int id : {int(CMD_PAUSE_ALL), int(CMD_RESUME_ALL)})
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(TaskMgr::Get()->HasPendingTasks()); }, id);
}

// Returns the previous function so that it can be restored; null brings back the real keyboard.
TaskMonWinEvtHandler::ShiftState TaskMonWinEvtHandler::SetShiftState(ShiftState state)
{
    return std::exchange(taskmonwin::g_shift, state ? state : &taskmonwin::KeyboardShift);
}
