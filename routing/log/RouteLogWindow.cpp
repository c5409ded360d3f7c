// The route log window itself: its layout, its buttons, its saved state, the one
// window of the program and the refresh when a record is added.
#include "routing/log/RouteLogWindow.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "routing/log/RouterLogMgr.h"
#include "settings/XmlNodeObj.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/base/BusyCursor.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <libxml/tree.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>

namespace routelogwindow {

const wxSize kDefaultSize(794, 568);
const char kJunkRuleText[] = "Junk Filter";

// The window's layout element's child that keeps the binary list's sort.
std::string IdxListKey(wxWindow* list)
{
    // The key is built from the list's window name, and MakeXmlName makes it usable as an element
    // name. Restoring and saving both go through this function, so a change to the prefix or to
    // the list's name leaves earlier saved sorts unfound.
    return MakeXmlName(Format("RouteLogIdxListCtrl-%s", WxToAnsi(list->GetName()).c_str()));
}

// Opens the window from its menu command, and hears of every record the log adds
// while the window is open. It lives as long as the program: a notice that arrives
// on a mail worker while the window closes reaches this object, never the window.
class RouteLogWinEvtHandler : public Subscriber<XmlLogMgr> {
public:
    void Notify(XmlLogMgr*, int) override {}
    // On the thread that added the record: only its rule is read, and the UI thread
    // takes it from there.
    void NotifyWithData(XmlLogMgr*, int code, void* data) override
    {
        // Only code 0 with a record attached goes further; other notices end here.
        if (code != 0 || !data)
            return;
        std::string rule;
        {
            // The global XML lock covers the attribute read alone. The rule is copied into a
            // string, so the queued call holds no pointer to a node that may be gone by the time
            // it runs.
            CritSectLock global(GetXmlGlobalLock());
            rule = XmlGetAttrString(static_cast<xmlNodePtr>(data), "rule");
        }
        if (wxTheApp)
            wxTheApp->CallAfter([this, rule] {
                // The pointer is tested when the queued call runs, not when it is queued: a window
                // closed in between has already set it to null, and the notice is dropped.
                if (window)
                    window->RecordAdded(rule);
            });
    }

    // Null while no window is open. It is set and cleared together with the log below, which is
    // kept so that closing unsubscribes from the same log that was subscribed to.
    RouteLogDlg* window = nullptr;
    XmlLogMgr* log = nullptr;
};

RouteLogWinEvtHandler& Handler()
{
    // Created on first use and never deleted, so queued calls that captured its address stay
    // valid, even late in shutdown.
    static RouteLogWinEvtHandler* handler = new RouteLogWinEvtHandler;
    return *handler;
}

} // namespace routelogwindow

using namespace routelogwindow;

RouteLogDlg::RouteLogDlg(XmlLogMgr& log) : FDialog(nullptr, "DLG_ROUTE_LOG", HELP_ID), m_log(log)
{
    // The index is loaded first because its kind then decides which list is built. Exactly one of
    // m_idxList and m_xmlList becomes non-null, and later code tells the kinds apart by testing
    // m_idxList.
    m_log.LoadIdx(true);
    wxWindow* placeholder = FindWindow("mpnlRouteLog");
    wxWindow* parent = placeholder ? placeholder : static_cast<wxWindow*>(this);
    wxWindow* list = nullptr;
    if (m_log.GetIdxKind() == XmlLogMgr::IdxBinary) {
        m_idxList = new RouteLogIdxListCtrl(parent, wxID_ANY, m_log);
        // The same object is kept under two types: IRouteLogCtrl is not a wxWindow, so the sizer
        // needs the list pointer while the handlers use m_ctrl.
        m_ctrl = m_idxList;
        list = m_idxList;
    } else {
        m_xmlList = new RouteLogListCtrl(parent, wxID_ANY, m_log);
        m_ctrl = m_xmlList;
        list = m_xmlList;
    }
    if (placeholder) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        placeholder->SetSizer(sizer);
    }
    Bind(wxEVT_BUTTON, &RouteLogDlg::OnCloseButton, this, wxID_YES);
    Bind(wxEVT_BUTTON, &RouteLogDlg::OnCloseButton, this, wxID_NO);
    Bind(wxEVT_BUTTON, &RouteLogDlg::OnCloseButton, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &RouteLogDlg::OnCloseWindow, this);
    Bind(wxEVT_CHECKBOX, &RouteLogDlg::OnShowJunk, this, ID_SHOW_JUNK);
    Bind(wxEVT_BUTTON, &RouteLogDlg::OnButton, this, ID_SHOW_MESSAGE);
    Bind(wxEVT_BUTTON, &RouteLogDlg::OnButton, this, ID_EXPLAIN);
    Bind(wxEVT_BUTTON, &RouteLogDlg::OnButton, this, ID_REFRESH);
    Layout();
    // Saved state is applied once the list exists and the layout is done, and before Show, so the
    // window first appears with its final size and sort.
    RestoreLayoutState();
    Show();
}

wxWindow* RouteLogDlg::GetListWindow() const
{
    return m_idxList ? static_cast<wxWindow*>(m_idxList) : static_cast<wxWindow*>(m_xmlList);
}

void RouteLogDlg::RestoreLayoutState()
{
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    xmlNodePtr element = layouts.RestoreLayout(this);
    bool listRestored = false;
    if (element) {
        bool showJunk = false;
        XmlGetAttrBool(element, "showjunk", showJunk);
        m_ctrl->SetShowJunk(showJunk);
        SetCheck(ID_SHOW_JUNK, showJunk);
        if (m_idxList) {
            if (xmlNodePtr sort = XmlFindChild(element, IdxListKey(m_idxList).c_str())) {
                // Finding the element counts as restored even if its column is rejected below.
                // With five columns, 0 to 4 are accepted; a saved 7 leaves the control's own sort,
                // and the default widths and size are still not applied.
                listRestored = true;
                int column = 0;
                bool ascending = false;
                XmlGetAttrInt(sort, "sortcolid", column);
                XmlGetAttrBool(sort, "sortascending", ascending);
                if (column >= 0 && column < m_idxList->GetColumnCount()) {
                    m_idxList->SetSort(column, ascending);
                    m_idxList->Resort();
                }
            }
        } else if (m_xmlList->LoadSortState(element)) {
            listRestored = true;
            m_xmlList->Update();
        }
    }
    if (element && listRestored) {
        // The controls start with junk shown, so only a restored "off" changes which rows belong
        // in the list and calls for a reload here.
        if (!m_ctrl->GetShowJunk())
            m_ctrl->Update();
        return;
    }
    // Reached with no saved layout, or with one that has no sort for this kind of list. In the
    // second case the junk setting was already applied above, so the box is set from the control
    // instead of from a default.
    SetCheck(ID_SHOW_JUNK, m_ctrl->GetShowJunk());
    for (int i = 0; i < int(std::size(kRouteLogColumns)); ++i) {
        if (m_idxList)
            m_idxList->SetColumnWidth(i, kRouteLogColumns[i].width);
        else
            m_xmlList->SetColumnWidth(i, kRouteLogColumns[i].width);
    }
    m_ctrl->Update();
    SetSize(kDefaultSize);
    CentreOnScreen();
}

void RouteLogDlg::SaveLayoutState()
{
    WindowLayoutManager& layouts = GetWindowLayoutManager();
    xmlNodePtr element = layouts.SaveLayout(this);
    if (!element)
        return;
    XmlSetAttrBool(element, "showjunk", GetCheck(ID_SHOW_JUNK));
    if (m_idxList) {
        const std::string key = IdxListKey(m_idxList);
        xmlNodePtr sort = XmlFindChild(element, key.c_str());
        // The child is reused when present, so repeated saves don't pile up duplicate sort
        // elements.
        if (!sort)
            sort = xmlNewChild(element, nullptr, BAD_CAST key.c_str(), nullptr);
        XmlSetAttrInt(sort, "sortcolid", m_idxList->GetSortColumn());
        XmlSetAttrBool(sort, "sortascending", m_idxList->IsAscending());
    } else {
        m_xmlList->SaveSortState(element);
    }
    layouts.SaveAll();
}

void RouteLogDlg::RecordAdded(const std::string& rule)
{
    // The rule name is compared without regard to case: with junk hidden, "junk filter" is ignored
    // as well, while "Newsletters" reloads the list.
    if (StrICmp(rule.c_str(), kJunkRuleText) == 0 && !m_ctrl->GetShowJunk())
        return;
    m_ctrl->Update();
}

void RouteLogDlg::OnCloseButton(wxCommandEvent& event) { CloseWith(event.GetId()); }

// The event is not skipped, so the toolkit's default close handling does not run; the title bar's
// close takes the same path as Cancel.
void RouteLogDlg::OnCloseWindow(wxCloseEvent&) { CloseWith(wxID_CANCEL); }

void RouteLogDlg::CloseWith(int id)
{
    if (IsModal()) {
        EndModal(id);
        return;
    }
    // State is saved first, while the list still has its sort and the window its place.
    // CloseRouteLogWindow saves nothing itself, so a caller that goes straight to it leaves the
    // stored layout as it was.
    SaveLayoutState();
    m_ctrl->Clear();
    SetReturnCode(id);
    Hide();
    CloseRouteLogWindow();
}

void RouteLogDlg::OnShowJunk(wxCommandEvent&)
{
    // The control only stores the flag; the Update that follows makes the rows match it.
    m_ctrl->SetShowJunk(GetCheck(ID_SHOW_JUNK));
    m_ctrl->Update();
}

void RouteLogDlg::OnButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_SHOW_MESSAGE: m_ctrl->ShowSelected(); break;
    case ID_EXPLAIN: m_ctrl->OpenSelected(); break;
    case ID_REFRESH: m_ctrl->Update(); break;
    default: event.Skip();
    }
}

// ---- the one window ---------------------------------------------------------------------

RouteLogDlg* GetRouteLogWindow() { return Handler().window; }

void ShowRouteLogWindow() { ShowRouteLogWindow(*GetRouterLogMgr()); }

void ShowRouteLogWindow(XmlLogMgr& log)
{
    RouteLogWinEvtHandler& handler = Handler();
    // With a window already open, the log passed in is ignored: the window reloads from the log it
    // was built on and comes forward.
    if (RouteLogDlg* window = handler.window) {
        window->GetCtrl()->Update();
        if (window->IsIconized())
            window->Iconize(false);
        window->Show();
        window->Raise();
        return;
    }
    BusyCursor busy;
    handler.log = &log;
    handler.window = new RouteLogDlg(log);
    // Subscribing comes last, so the first notice already finds handler.window set.
    log.Subscribe(&handler);
}

void CloseRouteLogWindow()
{
    RouteLogWinEvtHandler& handler = Handler();
    RouteLogDlg* window = handler.window;
    if (!window)
        return;
    // Kept in a local because handler.log is cleared before the index is invalidated at the end.
    XmlLogMgr* log = handler.log;
    if (log)
        log->Unsubscribe(&handler);
    // Cleared before the window is torn down, so a second call returns early and notices already
    // queued find no window.
    handler.window = nullptr;
    handler.log = nullptr;
    // The list lets go of the index's elements before the log frees them; the window
    // itself goes when the toolkit is idle.
    window->GetCtrl()->Clear();
    window->Hide();
    window->Destroy();
    if (log)
        log->InvalidateIdx();
}

namespace routelogwindow {
// A lambda is used because ShowRouteLogWindow is overloaded; it selects the form that takes the
// program's own log, which is looked up only when the command runs.
const AppCommandRegistrar g_command(CM_REVIEWRECENTEMAIL, [] { ShowRouteLogWindow(); });
} // namespace routelogwindow
