// The filter windows: the document windows in which the user sees and manages the
// filters of the Usenet set and of the mail set. Each lists the filters that pass
// its view (FilterView.h) in an owner-drawn list, one row per filter, follows the
// set as a document view, and is saved and restored with the other windows.
#pragma once

#include "filters/FilterEngine.h"
#include "filters/FilterRuns.h"
#include "filters/ui/FilterView.h"
#include "shell/frame/NewsMDIChild.h"
#include "store/FolderMgrDoc.h"
#include "ui/GlobalCmd.h"
#include "ui/lists/HeaderWin.h"
#include "ui/lists/ListBrowser.h"
#include "ui/lists/ListPainter.h"

#include <memory>
#include <string>

class BitmapStrip;
class FilterWinClient;
class ParamsChangedEvent;
class wxMenu;

// A filter window's frame; the kind decides everything that differs.
class MsgFiltersWin : public NewsMDIChild {
public:
    MsgFiltersWin(const FilterWinKind& kind, XmlElement* node, bool isNew, FilterFolderId folder);
    ~MsgFiltersWin() override;

    bool Create(const wxPoint& position, const wxSize& size, bool maximised);
    const FilterWinKind& GetKind() const { return m_kind; }
    FilterWinClient* GetFilterClient() const { return m_client; }

    MDIWinClass* GetMDIWinClass() const override;
    void SaveState(XmlElement& element) override;
    void CreateClient() override;

private:
    const FilterWinKind& m_kind;
    XmlElement* m_node;
    bool m_isNew;
    FilterFolderId m_folder;
    FilterWinClient* m_client = nullptr;
};

class UsenetFiltersWin : public MsgFiltersWin {
public:
    UsenetFiltersWin(XmlElement* node, bool isNew, FilterFolderId folder)
        : MsgFiltersWin(UsenetFilterWinKind(), node, isNew, folder)
    {
    }
};

class MailFiltersWin : public MsgFiltersWin {
public:
    MailFiltersWin(XmlElement* node, bool isNew) : MsgFiltersWin(MailFilterWinKind(), node, isNew, 0) {}
};

// The two window classes; a class's defaults start from the kind's view parameter.
class FiltWinMDIWinClass : public MDIWinClass {
public:
    FiltWinMDIWinClass(const FilterWinKind& kind, CreateFunc create);
    const FilterWinKind& GetKind() const { return m_kind; }
    void OnDefaultsLoaded(XmlElement& element) override;

private:
    const FilterWinKind& m_kind;
};

FiltWinMDIWinClass& UsenetFiltersWinClass();
FiltWinMDIWinClass& MailFiltersWinClass();

// The list of a filter window with its header.
class FilterWinClient : public wxWindow,
                        public ListIterator,
                        public ListPainter,
                        public BrowseHeaderMsgHandler,
                        public MsgFiltersView,
                        public FilterFindTarget {
public:
    FilterWinClient(MsgFiltersWin* frame, const FilterWinKind& kind);
    ~FilterWinClient() override;

    // From the window's element (a saved one, or the class's defaults for a new
    // window): its "View", the folder argument as the view's folder, its "Selection"
    // made current for a restored window.
    void Restore(XmlElement* node, bool isNew, FilterFolderId folder);
    // "View" and "Selection".
    void SaveState(XmlElement& element);

    const FilterWinKind& GetKind() const { return m_kind; }
    MsgFiltersWin* GetFrame() const { return m_frame; }
    const FilterListView& GetView() const { return m_view; }
    const MsgFilterIndex& GetIndex() const { return m_index; }
    ListBrowser* GetList() const { return m_list; }
    HeaderWin* GetHeader() const { return m_header; }
    const std::string& GetLastSearch() const { return m_lastSearch; }

    // The commands.
    virtual void NewFilter(bool watch);
    virtual void EditView();
    virtual void NewFilterFromSelected();
    virtual void EditSelected();
    virtual void ApplyFilters();
    virtual std::string DescribeFilter(const MsgFilter& filter);
    void DeleteSelected();
    void Find(bool withDialog);
    // Replaces the view and rebuilds the list (the view dialog's OK without the
    // dialog).
    void SetView(const FilterListView& view);
    // Rebuilds the list; the selection and the current row stay on their filters.
    void Rebuild();

    // ListIterator
    int GetRowCount() override { return int(m_index.size()); }
    int CountRows() override { return int(m_index.size()); }
    bool OnRowAction(int action, int modifier, int row, const wxPoint& point) override;
    // ListPainter
    ListRowSize MeasureRowSize(wxDC& dc) override;
    void PaintContents(wxDC& dc, int row, bool isCurrent, bool isSelected, bool active, const wxRect& rect,
                       const wxRect& updateBox) override;
    std::string GetRowText(int row) override;
    // Header
    void OnColumnClick(wxMouseEvent& event, int column, int offset, bool right) override;
    // The set changed.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;
    // FilterFindTarget
    bool FindFilter(bool fromTop, const std::string& text, FindMonitor* monitor) override;
    void SetLastSearch(const std::string& text) override { m_lastSearch = text; }

    // The action column's text of a filter.
    std::string ActionText(const MsgFilter& filter) const;

protected:
    void LayoutChildren();
    MsgFilter FilterAt(int row);

    MsgFiltersWin* m_frame;
    const FilterWinKind& m_kind;
    FilterListView m_view;
    MsgFilterIndex m_index;
    bool m_hasIndex = false;

private:
    void BindCommands();
    void OnSize(wxSizeEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
    void OnFocus(wxFocusEvent& event);
    int ActionColumnWidth(wxDC& dc);

    HeaderWin* m_header = nullptr;
    ListBrowser* m_list = nullptr;
    std::unique_ptr<BitmapStrip> m_icons;
    std::unique_ptr<wxMenu> m_speedMenu;
    std::string m_lastSearch;
    wxFont m_measuredFont;
    int m_actionWidth = 0;
};

// The Usenet window also follows the folders: a view of one folder that goes shows
// every folder's filters.
class UsenetFilterWinClient : public FilterWinClient {
public:
    explicit UsenetFilterWinClient(MsgFiltersWin* frame);
    ~UsenetFilterWinClient() override;
    // A folder deletion (the folder manager's change kind 2).
    void OnFoldersChanged();

private:
    class FolderView;
    std::unique_ptr<FolderView> m_folders;
};

class MailFilterWinClient : public FilterWinClient {
public:
    explicit MailFilterWinClient(MsgFiltersWin* frame) : FilterWinClient(frame, MailFilterWinKind()) {}
};

// Without forceNew an open window of the kind comes forward; otherwise (or when none
// is open) a new one opens, the Usenet one with the folder as its view's folder.
MsgFiltersWin* OpenUsenetFiltersWin(FilterFolderId folder, bool forceNew);
MsgFiltersWin* OpenMailFiltersWin(bool forceNew);
// The open window of the kind that came forward last; null when none.
MsgFiltersWin* FindFiltersWin(bool mail);

// Whether Shift is held (the program asks the keyboard; tests replace it).
using FilterWinShiftFn = bool (*)();
FilterWinShiftFn SetFilterWinShiftState(FilterWinShiftFn fn);

// Commands CM_WINDOWMSGFILTERS and CM_WINDOWMAILFILTERS of the main window.
class FilterWinEvtHandler : public GlobalCmdEvtHandler {
public:
    FilterWinEvtHandler();
};
