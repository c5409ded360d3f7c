// The route log window: the routing log as a list, newest first, with the date,
// subject, author, folder and rule of each routed or sent message. From a row the user
// goes to the message in its folder, or opens the filtering and routing explanation
// of its record; junk records can be hidden. There is at most one window; it is
// modeless and refreshes itself when a record is added.
//
// One list control per index kind of the log: RouteLogIdxListCtrl over the binary
// index (rows are the log's entry offsets, read entry by entry as they are drawn) and
// RouteLogListCtrl over the XML index (rows are its "logx" elements). The window talks
// to either through IRouteLogCtrl.
//
// Threads: a record may be added on a mail worker. The log tells its subscriber there;
// the subscriber reads only the record's rule and hands it to the UI thread, where a
// junk record is dropped while junk is hidden and any other one refreshes the list.
// Windows are touched on the UI thread only.
#pragma once

#include "base/CritSect.h"
#include "dialogs/PropNameListCtrl.h"
#include "dialogs/xmllist/XPathListCtrl.h"
#include "store/FolderServices.h"
#include "ui/controls/Publisher.h"
#include "ui/resources/Dialog.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class XmlLogMgr;
class wxCheckBox;
class wxImageList;
class wxMenu;

class IRouteLogCtrl {
public:
    virtual ~IRouteLogCtrl() = default;
    // Reloads the index and shows its entries.
    virtual void Update() = 0;
    // Goes to the selected row's message in its folder.
    virtual void ShowSelected() = 0;
    // Opens the explanation of the selected row's record.
    virtual void OpenSelected() = 0;
    virtual void Resort() = 0;
    virtual bool GetShowJunk() const = 0;
    virtual void SetShowJunk(bool on) = 0;
    // Drops what the control shows.
    virtual void Clear() = 0;
};

// The columns: Date, Subject, Author, Folder, Rule.
struct RouteLogColumn {
    const char* heading;
    const char* property;
    int width;
};
extern const RouteLogColumn kRouteLogColumns[5];

// A cell's text for an entry ("logx") and a column's property: the date in the
// message list's format, the author as the list shows it, the rule's name (an RBI
// entry with its rule match after " - "), folder ids as the folders' names.
std::string GetRouteLogDisplayValue(xmlNodePtr entry, const std::string& property);
// The text a column sorts by: the date as "yyyy-mm-ddThh:mm:ss.mmm" (milliseconds in
// three digits, so that .5 sorts before .10), the junk score in three digits, else
// the display value.
std::string GetRouteLogSortValue(xmlNodePtr entry, const std::string& property);

// The two actions on a row's entry: the message's record id and folder shown in a
// browse window; the record's explanation window.
void ShowRouteLogEntry(xmlNodePtr entry);
void OpenRouteLogEntry(XmlLogMgr& log, xmlNodePtr entry, wxWindow* parent);

// Where ShowRouteLogEntry goes to the message: by default a browse window shows it
// and comes to the front. Tests put their own; returns the previous one.
using RouteLogMessageOpener = std::function<void(const std::string& recordId, FolderId folder)>;
RouteLogMessageOpener SetRouteLogMessageOpener(RouteLogMessageOpener opener);
// How the lists show their context menu (tests run it themselves); the previous one.
using RouteLogMenuRunner = std::function<void(wxWindow* list, wxMenu& menu, const wxPoint& at)>;
RouteLogMenuRunner SetRouteLogMenuRunner(RouteLogMenuRunner runner);

// The list over the XML index.
class RouteLogListCtrl : public XPathListCtrl, public IRouteLogCtrl {
public:
    RouteLogListCtrl(wxWindow* parent, wxWindowID id, XmlLogMgr& log);
    ~RouteLogListCtrl() override;

    void Update() override;
    void ShowSelected() override;
    void OpenSelected() override;
    void Resort() override;
    bool GetShowJunk() const override { return m_showJunk; }
    void SetShowJunk(bool on) override { m_showJunk = on; }
    void Clear() override;

    wxString OnGetItemText(long row, long column) const override;
    int GetNodeImage(xmlNodePtr node) const override;
    void ShowContextMenu(wxListEvent& event) override;
    void ColumnClick(int column);

private:
    void OnActivated(wxListEvent& event);
    void OnColumnClicked(wxListEvent& event);
    void OnMenu(wxCommandEvent& event);

    // The rows are the log's index elements: they are read under the log's lock.
    class LogLock : public XPathListDataLock {
    public:
        explicit LogLock(XmlLogMgr& log) : m_log(log) {}
        void EnterData() override;
        void LeaveData() override;

    private:
        XmlLogMgr& m_log;
    };

    bool m_showJunk = true;
    XmlLogMgr& m_log;
    LogLock m_logLock;
    std::unique_ptr<wxImageList> m_images;
};

// The list over the binary index: a virtual list whose rows are the log's entry
// offsets, in the order this control gives them.
class RouteLogIdxListCtrl : public PropNameListCtrl,
                            public Publisher<RouteLogIdxListCtrl>,
                            public IRouteLogCtrl,
                            public FCriticalSection {
public:
    RouteLogIdxListCtrl(wxWindow* parent, wxWindowID id, XmlLogMgr& log);
    ~RouteLogIdxListCtrl() override;

    void Update() override;
    void ShowSelected() override;
    void OpenSelected() override;
    void Resort() override;
    bool GetShowJunk() const override { return m_showJunk; }
    void SetShowJunk(bool on) override { m_showJunk = on; }
    void Clear() override {}

    int GetSortColumn() const { return m_sortColumn; }
    bool IsAscending() const { return m_ascending; }
    void SetSort(int column, bool ascending);
    void ColumnClick(int column);

    wxString OnGetItemText(long row, long column) const override;
    int OnGetItemImage(long row) const override;

private:
    // The entry of a row, owned by the caller; null outside the rows.
    xmlNodePtr ReadRow(long row) const;
    void SortByColumn();
    void SetArrow();
    xmlNodePtr SelectedEntry() const;
    void OnActivated(wxListEvent& event);
    void OnColumnClicked(wxListEvent& event);
    void OnRightClick(wxListEvent& event);
    void OnMenu(wxCommandEvent& event);

    bool m_showJunk = true;
    int m_sortColumn = 0;
    bool m_ascending = false;
    XmlLogMgr& m_log;
    std::unique_ptr<wxImageList> m_images;
};

class RouteLogDlg : public FDialog {
public:
    enum {
        HELP_ID = 13411,
        ID_SHOW_JUNK = 9116,
        ID_SHOW_MESSAGE = 9118,
        ID_EXPLAIN = 9119,
        ID_REFRESH = 9121,
    };

    explicit RouteLogDlg(XmlLogMgr& log);

    IRouteLogCtrl* GetCtrl() const { return m_ctrl; }
    RouteLogListCtrl* GetXmlList() const { return m_xmlList; }
    RouteLogIdxListCtrl* GetIdxList() const { return m_idxList; }
    wxWindow* GetListWindow() const;
    // A record was added (UI thread; its rule by name): a junk record while junk is
    // hidden changes nothing, any other refreshes the list.
    void RecordAdded(const std::string& rule);
    // The window's state into its saved layout.
    void SaveLayoutState();

private:
    void RestoreLayoutState();
    void OnCloseButton(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void CloseWith(int id);
    void OnShowJunk(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);

    XmlLogMgr& m_log;
    IRouteLogCtrl* m_ctrl = nullptr;
    RouteLogListCtrl* m_xmlList = nullptr;
    RouteLogIdxListCtrl* m_idxList = nullptr;
};

// Menu command 13416: opens the window over the program's routing log, or brings the
// open one forward.
void ShowRouteLogWindow();
// The same over another log (tests).
void ShowRouteLogWindow(XmlLogMgr& log);
// Closes the open window (its own close, and the zone module's shut-down); the log
// lets go of the index it held for it.
void CloseRouteLogWindow();
// The open window; null when none.
RouteLogDlg* GetRouteLogWindow();
