// A report list whose columns each name a property expression: the base of the lists
// that show XML records. It is drawn by the program's own list engine (a column
// header over a virtual ListBrowser), because the toolkit's list draws no cell of its
// own on GTK. It keeps no rows: the row count is set, and cell texts, row images and
// check marks are asked for on demand. Columns have a heading, a width in pixels, an
// alignment (0 left, 1 right, 2 centre) and an optional header image; the list keeps
// one record {name, property} per column beside them.
//
// What a user does reaches the owner as the toolkit's list events, with the list's
// window id: a row became selected, a row was activated (double click, Enter), a row
// was clicked with the right button, a column heading was clicked, a row's check box
// was clicked.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>
#include <wx/control.h>
#include <wx/listctrl.h>

class HeaderWin;
class ListBrowser;
class wxDC;
class wxImageList;

struct PropNameColumn {
    std::string name;      // the heading text
    std::string property;  // the expression whose value the column shows
};

// One cell as the list paints it: the column's part of the row (already clipped to),
// the whole row, and the row's state.
struct PropNameCell {
    long row = 0;
    int column = 0;
    wxRect cell;
    wxRect rowRect;
    bool selected = false;
    bool current = false;
    // The list has the keyboard focus.
    bool active = true;
};

// The colours of a row: highlight colours for a selected row, window colours else.
void GetItemDrawColours(bool selected, wxColour& text, wxColour& back);

class PropNameListCtrl : public wxControl {
public:
    PropNameListCtrl();
    PropNameListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = 0);
    ~PropNameListCtrl() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // ---- column records ----
    // Null for an index outside the records.
    PropNameColumn* GetColumnRecord(int column);
    std::deque<PropNameColumn>& GetColumnRecords() { return m_records; }
    const std::deque<PropNameColumn>& GetColumnRecords() const { return m_records; }

    // ---- columns ----
    int GetColumnCount() const { return int(m_columns.size()); }
    // At most at the end (a larger index appends). A width of -1 fits the heading.
    int InsertColumn(int column, const wxString& heading, int format = 0, int width = -1);
    bool DeleteColumn(int column);
    void DeleteAllColumns();
    wxString GetColumnHeading(int column) const;
    int GetColumnFormat(int column) const;
    int GetColumnWidth(int column) const;
    // -1 (or wxLIST_AUTOSIZE_USEHEADER) fits the heading.
    void SetColumnWidth(int column, int width);
    // The header shows that image of the small image list; -1 none.
    void SetColumnImage(int column, int image);
    int GetColumnImage(int column) const;
    // The width the heading needs (its text, the frame's margins).
    int HeadingWidth(int column) const;

    // ---- images (not owned) ----
    void SetImageLists(wxImageList* normal, wxImageList* small);
    wxImageList* GetSmallImages() const { return m_smallImages; }
    // A check box in front of each row; its mark comes from IsItemChecked. The box is
    // image 0 (empty) or 2 (ticked) of the check images when they are set (not
    // owned), else a plain drawn box.
    void EnableCheckBoxes(bool on = true);
    void SetCheckImages(wxImageList* images);
    bool HasCheckBoxes() const { return m_checkBoxes; }

    // ---- rows ----
    void SetItemCount(long count);
    long GetItemCount() const { return m_rowCount; }
    // Rows a page shows whole.
    int GetCountPerPage() const;
    bool IsRowSelected(long row) const;
    void SetRowSelected(long row, bool on);
    void ClearSelection();
    // Selects every row (or exactly these rows) in one repaint, without a selection
    // event per row: for the list's own bulk changes (select all, keeping the
    // selection across a sort).
    void SelectAllRows();
    void SetSelectedRows(const std::vector<long>& rows);
    int GetSelectedCount() const;
    // The first selected row after the row (-1: from the start); -1 when none.
    long GetNextSelected(long after) const;
    // -1 when the list is empty or has no focus mark.
    long GetFocusedRow() const;
    // -1 takes the focus mark away.
    void SetFocusedRow(long row);
    void EnsureVisible(long row);
    long GetTopItem() const;
    void RefreshRow(long row);
    // The row's rectangle in the list's own coordinates (empty when not in view).
    wxRect GetRowRect(long row) const;

    // ---- what subclasses answer ----
    virtual wxString OnGetItemText(long row, long column) const;
    virtual int OnGetItemImage(long row) const;
    virtual bool IsItemChecked(long row) const;
    // The row a typed character moves to (the list collects what is typed); -1
    // finds nothing.
    virtual long TypeAheadRow(char typed);

    HeaderWin* GetHeader() const { return m_header; }
    ListBrowser* GetListWindow() const { return m_list; }
    // The column at a point of the list window; -1 outside the columns.
    int ColumnAt(int x) const;
    // The x where each column starts in the list window.
    std::vector<int> GetColumnStarts() const;

    // Paints the rows of the list window into the DC as the list would (benchmarks
    // and tests measure and look at a paint without the toolkit's paint cycle), the
    // first row's top at firstTop (a negative top stands for a row partly scrolled
    // under the header).
    void PaintRowsTo(wxDC& dc, int firstRow, int rows, int firstTop = 0);

    // A user's action, as the event it raises (also for tests).
    void SendListEvent(wxEventType type, long row, int column = -1, const wxPoint& point = wxDefaultPosition);

protected:
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
    wxSize DoGetBestSize() const override;

    // Paints one cell over the row's background; the DC holds the row's colours and
    // the list font. The default draws column 0's check box and image, then the
    // text in the column's alignment.
    virtual void PaintCell(wxDC& dc, const PropNameCell& cell);
    void DrawCheckBox(wxDC& dc, int x, int y, bool checked);
    // The list's font (the engine's), regular or bold; invalid before the list
    // measured its rows.
    wxFont GetListFont(bool bold) const;

private:
    class Engine;
    friend class Engine;
    struct ColumnInfo {
        wxString heading;
        int width = 0;
        int format = 0;
        int image = -1;
    };

    void LayoutChildren();
    void OnOwnSize(wxSizeEvent& event);
    void PaintCells(wxDC& dc, int row, const wxRect& rect, bool selected, bool current, bool active);
    void PushColumnsToHeader();
    void ReadColumnsFromHeader();
    void RefreshAll();

    std::unique_ptr<Engine> m_engine;
    HeaderWin* m_header = nullptr;
    ListBrowser* m_list = nullptr;
    std::vector<ColumnInfo> m_columns;
    std::deque<PropNameColumn> m_records;
    wxImageList* m_normalImages = nullptr;
    wxImageList* m_smallImages = nullptr;
    wxImageList* m_checkImages = nullptr;
    long m_rowCount = 0;
    bool m_checkBoxes = false;
    // No row has the focus mark until one is given it or the user moves to one.
    bool m_hasFocusMark = false;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(PropNameListCtrl);
};
