// The task monitor: a document window that shows the background tasks in three
// panes, the tasks queued and running (over the task list's document), the finished
// tasks (over the task log) and the errors (over the error log). The user pauses,
// resumes, stops and reorders tasks here, also by dragging them. The panes are
// browse-window panes laid out by the browse client base: arranged, zoomed, under
// tabs. Each pane's columns keep the user's widths in a parameter of their own.
#pragma once

#include "browser/framework/BrowseWinClientBase.h"
#include "browser/taskmon/TaskMonLayout.h"
#include "settings/Params.h"
#include "shell/frame/NewsMDIChild.h"
#include "tasks/LogFile.h"
#include "tasks/TaskMgrDoc.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/lists/HeaderWin.h"
#include "ui/lists/ListBrowser.h"
#include "ui/lists/ListPainter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BitmapStrip;
class ListSet;
class TaskMonWin;
class TaskMonWinClient;
class wxMenu;

// Commands of the monitor.
enum {
    CMD_TASK_PAUSE = CM_PAUSE,
    CMD_TASK_RESUME = CM_RESUME,
    CMD_TASK_STOP = CM_CANCEL,
    CMD_TASK_UP = CM_MOVEUP,
    CMD_TASK_DOWN = CM_MOVEDN,
    CMD_TASK_TOP = CM_MOVETOTOP,
    CMD_TASK_BOTTOM = CM_MOVETOBOTTOM,
    CMD_PAUSE_ALL = CM_PAUSEALL,
    CMD_RESUME_ALL = CM_RESUMEALL,
    CMD_SELECT_ACTIVE = CM_VIEWACTIVETASKPANE,
    CMD_SELECT_DONE = CM_VIEWDONETASKPANE,
    CMD_SELECT_ERRORS = CM_VIEWERRORSPANE,
    CMD_TAB_ACTIVE = CM_TABACTIVETASKPANE,
    CMD_TAB_DONE = CM_TABDONETASKPANE,
    CMD_TAB_ERRORS = CM_TABERRORSPANE,
    CMD_OPEN_MONITOR = CM_WINDOWTASKMON,
    CMD_SHOW_MONITOR = CM_SHOWTASKMONITOR,
};

class TaskMonHeaderWin : public HeaderWin {
public:
    TaskMonHeaderWin(wxWindow* parent, wxWindow* list, HeaderMsgHandler* handler, int columns);
};

// What one of the three panes has in common: the header over the list, the columns
// and their saved layouts, the row painting by cells and the speed menu.
class TaskMonPane : public PaneBase, public BrowseHeaderMsgHandler, public ListIterator, public ListPainter {
public:
    // Background, selected background, text, selected text, error text, selected
    // error text, progress bar, three more backgrounds, the drop mark.
    static const uint32_t kColourIds[11];

    TaskMonPane(TaskMonWinClient* client, const std::string& name);
    ~TaskMonPane() override;

    // Makes the header and the list and reads the column state (once, from the
    // derived class's constructor).
    void Setup(const TaskMonColumn* columns, int count, ParamId stateParam, bool multipleSelection,
               const char* speedMenu);

    // The width a column needs, in header units: its label, or its widest content.
    virtual int MeasureColumn(int column);
    // Places the columns for the header's width; `reset` takes the saved layouts
    // back into force (the fonts changed).
    void LayoutColumns(bool reset);
    void OnColumnsResized() override;
    void OnColumnClick(wxMouseEvent&, int, int, bool) override {}

    // ListIterator
    bool OnRowAction(int action, int modifier, int row, const wxPoint& point) override;
    // ListPainter
    void PaintContents(wxDC& dc, int row, bool isCurrent, bool isSelected, bool active, const wxRect& rect,
                       const wxRect& updateBox) override;
    std::string GetRowText(int row) override;

    // The texts of a row's cells (empty for a row that cannot be read).
    virtual std::vector<std::string> GetCellTexts(int row) = 0;

    ListBrowser* GetList() const { return m_list; }
    TaskMonHeaderWin* GetTaskHeader() const { return m_header; }
    TaskMonWinClient* GetTaskClient() const { return m_taskClient; }
    const TaskMonColumnLayout& GetColumnLayout(int which) const { return m_layouts[which]; }
    int GetColumnCount() const { return m_count; }
    int GetPadding() const { return m_padding; }
    // The column's cell within a row's rectangle (the last one to the row's end).
    wxRect CellRect(const wxRect& row, int column) const;
    // The width the columns share, in pixels.
    int ColumnsWidth() const;
    // Which of the two layouts is in force: 1 while the pane is shown alone.
    int CurrentLayoutIndex() const;
    // The saved current row of a restored window.
    void RestoreCurrentRow(long row);

    // Tests: how the speed menu is shown (the default pops it up through the main
    // window). Returns the previous one.
    using MenuRunner = std::function<void(TaskMonPane* pane, wxMenu* menu, const wxPoint& point)>;
    static MenuRunner SetMenuRunner(MenuRunner runner);

protected:
    // Destroys the header and the list; each pane's destructor calls it first.
    void DestroyChildren();
    // The row's cells in the colours of the row (the text colour is set).
    virtual void PaintCells(wxDC& dc, int row, const wxRect& rect, bool selected, bool active) = 0;
    // A text in its cell, inset by the padding and clipped to it.
    void DrawCellText(wxDC& dc, const wxRect& cell, const std::string& text, bool rightAligned);
    // A document's change notice to the list; keepNewest puts the cursor back on the
    // first row (the newest entry) when it was there before.
    void ForwardChange(int32_t hint, int32_t value, intptr_t data, bool keepNewest);
    // The width of a text in the list's font, in header units, with the padding.
    int TextUnits(const std::string& text);
    int LabelUnits(int column);
    // The widest of the date formatter's texts over a year, in header units.
    int TimeColumnUnits(int column);
    int ElapsedColumnUnits(int column);

private:
    void SaveColumnState();
    void OnPaneSize(wxSizeEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
    void OnListFocus(wxCommandEvent& event);

    TaskMonWinClient* m_taskClient;
    TaskMonHeaderWin* m_header = nullptr;
    ListBrowser* m_list = nullptr;
    int m_padding = 4;
    const TaskMonColumn* m_columns = nullptr;
    int m_count = 0;
    ParamId m_stateParam = ParamId(0);
    const char* m_speedMenuName = nullptr;
    std::unique_ptr<wxMenu> m_speedMenu;
    TaskMonColumnLayout m_layouts[2];
    int m_starts[kMaxTaskMonColumns] = {};  // the columns' pixel starts
    int m_restoreRow = -1;                  // a saved current row the rows have not reached
};

// The payload of dragging tasks: the rows that were selected when the drag began.
class MoveTaskDragDropInfo : public DragDropInfo {
public:
    explicit MoveTaskDragDropInfo(const BitSet& rows);
    ~MoveTaskDragDropInfo() override;
    BitSet GetRows() const;

private:
    std::unique_ptr<ListSet> m_rows;
};

class ActiveTaskPane : public TaskMonPane, public TaskMgrDocView {
public:
    static const TaskMonColumn kColumns[5];
    enum { COL_TASK, COL_PROGRESS, COL_STATUS, COL_STARTED, COL_ELAPSED };

    explicit ActiveTaskPane(TaskMonWinClient* client);
    ~ActiveTaskPane() override;

    int CountRows() override;
    bool OnRowAction(int action, int modifier, int row, const wxPoint& point) override;
    DragDropInfo* CreateDragDropInfo(int row) override;
    bool CanAcceptDrop(DragDropInfo* info) override;
    bool CanDropAt(int row, const wxPoint& point, DragDropInfo* info, bool& repaint) override;
    bool Drop(int row, const wxPoint& point, DragDropInfo* info) override;
    void PaintDropMark(wxDC& dc, int row, const wxRect& rect, bool selectedActive, bool dropAfterLast) override;
    void AdjustRowSize(wxDC& dc, ListRowSize& size, int lineHeight0, int lineHeight1) override;
    int MeasureColumn(int column) override;
    std::vector<std::string> GetCellTexts(int row) override;
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    // The state icon of a row: 0 waiting, 1 running, 2 paused, 3 pausing.
    static int StateIcon(const TaskState& state);
    // The commands on the selected rows.
    void PauseSelected(bool pause);
    // Asks first ([Confirm] StopTasks).
    void StopSelected();
    void MoveSelected(TaskMove move);
    BitSet GetSelectedRows();

protected:
    void PaintCells(wxDC& dc, int row, const wxRect& rect, bool selected, bool active) override;

private:
    void OnUpdateSelection(wxUpdateUIEvent& event);
    // The progress cell: the state icon, then the bar over the middle half of the row.
    void PaintProgress(wxDC& dc, const wxRect& cell, const TaskState& state, bool selected);

    std::unique_ptr<BitmapStrip> m_icons;
};

class DoneTaskPane : public TaskMonPane, public TaskLogDocView {
public:
    static const TaskMonColumn kColumns[4];
    enum { COL_TASK, COL_RESULT, COL_STARTED, COL_ELAPSED };

    explicit DoneTaskPane(TaskMonWinClient* client);
    ~DoneTaskPane() override;

    int CountRows() override;
    int MeasureColumn(int column) override;
    std::vector<std::string> GetCellTexts(int row) override;
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

protected:
    void PaintCells(wxDC& dc, int row, const wxRect& rect, bool selected, bool active) override;
};

class ErrorsPane : public TaskMonPane, public ErrorLogDocView {
public:
    static const TaskMonColumn kColumns[4];
    enum { COL_MESSAGE, COL_TASK, COL_SERVER, COL_TIME };

    explicit ErrorsPane(TaskMonWinClient* client);
    ~ErrorsPane() override;

    int CountRows() override;
    int MeasureColumn(int column) override;
    std::vector<std::string> GetCellTexts(int row) override;
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

protected:
    void PaintCells(wxDC& dc, int row, const wxRect& rect, bool selected, bool active) override;
};

class TaskMonWinClient : public BrowseWinClientBase {
public:
    TaskMonWinClient(TaskMonWin* frame, XmlElement* node, bool isNew);

    PaneBase* GetPaneById(int id) override;
    void SaveState(XmlElement& node);

    ActiveTaskPane* GetActivePane() const { return m_active; }
    DoneTaskPane* GetDonePane() const { return m_done; }
    ErrorsPane* GetErrorsPane() const { return m_errors; }
    TaskMonState GetState();

private:
    ActiveTaskPane* m_active = nullptr;
    DoneTaskPane* m_done = nullptr;
    ErrorsPane* m_errors = nullptr;
};

class TaskMonWin : public NewsMDIChild {
public:
    static constexpr uint32_t kTitle = 11805;
    static constexpr int kToolbar = 11807;

    TaskMonWin(XmlElement* node, bool isNew);
    ~TaskMonWin() override;

    bool Create(const wxPoint& position, const wxSize& size, bool maximised);
    void CreateClient() override;
    MDIWinClass* GetMDIWinClass() const override;
    void SaveState(XmlElement& element) override;
    wxWindow* GetCommandTarget(wxWindow* focus) const override;
    bool Destroy() override;

    TaskMonWinClient* GetTaskClient() const { return m_client; }

private:
    void Uncount();

    XmlElement* m_node;
    bool m_isNew;
    TaskMonWinClient* m_client = nullptr;
    bool m_counted = false;
};

// The number of open task monitors.
int TaskMonWinCount();

// Opens the monitor (11806, with Shift a new one; 13837 the open one first) and pauses
// or resumes every task, whatever window is active.
class TaskMonWinEvtHandler : public GlobalCmdEvtHandler {
public:
    TaskMonWinEvtHandler();

    // Whether Shift is held (the keyboard; tests replace it). Returns the previous one.
    using ShiftState = bool (*)();
    static ShiftState SetShiftState(ShiftState state);
};
