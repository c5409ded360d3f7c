// The list of newsgroups in the group directory window: the group's name (bold when a
// folder of that name exists), the servers that carry it and its description, one
// row per row of the window's directory view. The control keeps no rows: it draws
// what the view holds. Its column layout lives in [GroupDir] Cols and can size itself
// to the window; a double click or Enter subscribes, Tab moves on in the dialog, and
// a drag onto a desk subscribes there.
#pragma once

#include "browser/desks/GroupDragDrop.h"
#include "store/FolderMgrDoc.h"
#include "ui/lists/HeaderWin.h"
#include "ui/lists/ListBrowser.h"
#include "ui/lists/ListPainter.h"

#include <cstdint>
#include <wx/window.h>

class GroupDirBaseWin;
class GroupDirBrowser;
class ParamsChangedEvent;

class GroupDirHeaderWin : public HeaderWin {
public:
    GroupDirHeaderWin(wxWindow* parent, HeaderMsgHandler* handler);
};

class GroupDirList : public ListBrowser {
public:
    GroupDirList(GroupDirBaseWin* panel, GroupDirBrowser* browser, GroupDirHeaderWin* header);
    // Tab and Shift+Tab move the focus through the dialog (true when they did).
    bool HandleTab(bool shift, bool ctrl);

private:
    void OnGroupListChar(wxKeyEvent& event);
    void OnGroupListKeyDown(wxKeyEvent& event);

    GroupDirBaseWin* m_panel;
    GroupDirHeaderWin* m_header;
};

// The payload of a drag from the list: the window whose selected rows are dragged.
class AddGroupDragDropInfo : public NewsgroupDragDropInfo {
public:
    explicit AddGroupDragDropInfo(GroupDirBaseWin* window) : m_window(window) {}
    // A desk view took the drop: the selected rows are subscribed at the target row
    // and depth.
    void Drop(int target, int position) override;
    GroupDirBaseWin* GetWindow() const { return m_window; }

private:
    GroupDirBaseWin* m_window;
};

class GroupDirBrowser : public wxWindow,
                        public ListIterator,
                        public ListPainter,
                        public BrowseHeaderMsgHandler,
                        public FolderMgrDocView {
public:
    static constexpr int kId = 8581;
    static constexpr int kColumns = 3;
    static constexpr int kFlexibleColumns = 2;
    // The label ids of the columns, and which of them share the width.
    static constexpr uint32_t kLabels[kColumns] = {11882, 11883, 11884};
    static constexpr bool kFlexible[kColumns] = {true, false, true};

    explicit GroupDirBrowser(GroupDirBaseWin* panel);
    ~GroupDirBrowser() override;

    GroupDirHeaderWin* GetHeader() const { return m_header; }
    GroupDirList* GetList() const { return m_list; }

    // ListIterator
    int GetRowCount() override;
    int CountRows() override;
    bool OnRowAction(int action, int modifier, int row, const wxPoint& point) override;
    DragDropInfo* CreateDragDropInfo(int row) override;

    // ListPainter
    std::string GetRowText(int row) override;
    void PaintContents(wxDC& dc, int row, bool isCurrent, bool isSelected, bool active, const wxRect& rect,
                       const wxRect& updateBox) override;

    // Header
    void OnColumnClick(wxMouseEvent&, int, int, bool) override {}
    void OnColumnsResized() override;

    // The folder list changed: bold names may change.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;

    // Places the header and the list over the control's client area, then sizes the
    // columns.
    void LayoutChildren();
    void SizeColumns(bool restore);
    // After the user resized the columns: widths and shares into [GroupDir] Cols.
    void SaveLayout();
    // Reads [GroupDir] Cols.
    void ReadLayout();

    // The column layout (widths in the header's units, shares in thousandths) and
    // the columns' pixel starts.
    bool layoutValid = false;
    bool savedLayoutValid = false;
    int widths[kColumns] = {0, 0, 0};
    int shares[kColumns] = {0, 0, 0};
    int pixelStarts[kColumns] = {0, 0, 0};

    // The width a column's label needs, in the header's units (twice for the
    // servers column).
    int MeasuredWidth(int column);
    // The least width of a column: twice the frame width, in the header's units.
    int MinimumWidth();

private:
    void OnSize(wxSizeEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
    void ReadPixelStarts();

    GroupDirBaseWin* m_panel;
    GroupDirHeaderWin* m_header = nullptr;
    GroupDirList* m_list = nullptr;
    int m_frameWidth = 4;
};

// Sizing the columns as plain arithmetic (the window feeds it its measures).
struct GroupDirColumnSizer {
    // total: the list's width; measured: each label's width; all in header units.
    // Without a valid layout the flexible columns split the width equally. Returns
    // the new widths and fills shares when they were split.
    static void Size(int total, const int measured[3], bool valid, int widths[3], int shares[3]);
    // The shares the widths give the flexible columns.
    static void Shares(const int widths[3], int shares[3]);
};
