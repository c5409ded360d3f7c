/*
 * Routes pane commands to virtual handlers, gives the "none" answers of the three roles, and makes
 * the panes. The constructor binds each command id once, and the pane's override or the inherited
 * default then decides what happens. A find command goes from RunFind to PaneFindDlg, which calls
 * back into Find, and that calls the pane's DoFind. The role look-ups fall back to shared default
 * objects, so their callers need no null test. The Create functions use one global set of makers,
 * read at each call, so makers have to be installed before the panes they should make.
 */
#include "browser/framework/Pane.h"

#include "articles/ArticleList.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/BrowserServices.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/WxText.h"
#include "ui/lists/HeaderWin.h"

#include <wx/settings.h>
#include <wx/utils.h>

namespace browsepane {

// Text ids: the question of ConfirmSkipMarksRead, then the three command texts that
// UpdateEditOutgoing chooses from.
constexpr uint32_t kSkipMarksReadQuestion = 11224;
constexpr uint32_t kEditOutgoingNews = 12227;
constexpr uint32_t kEditOutgoingMail = 12228;
constexpr uint32_t kEditOutgoingNone = 12293;
// These are arguments for GetSpecialFolder, not results of GetFolderKind, which answers 1 for the
// first and 2 for the second.
constexpr int kTrashRole = 0;
constexpr int kJunkRole = 3;

BrowsePaneMakers g_makers;

// The answers of a pane that has no role of that kind.
FolderPaneRole g_noFolderRole;
// The role classes have no data members, so one shared object of each kind can answer for any
// number of panes.
ListPaneRole g_noListRole;
MessagePaneRole g_noMessageRole;

// A column header that names the pane.
class PaneHeader : public HeaderWin {
public:
    PaneHeader(wxWindow* parent, const std::string& label) : HeaderWin(parent, nullptr, nullptr, 0, 1, false, true)
    {
        SetColumnLabel(0, label);
    }
};

// A stand-in pane is named by the short text of its pane-selection command.
std::string PaneLabel(int index)
{
    // The index is added to the id of the first pane command: 0 gives the folder pane, 1 the list
    // and 2 the message pane. The three command ids must therefore stay consecutive and in that
    // order.
    return SplitAtNewline(Resources::GetString(uint32_t(CM_VIEWCABINETPANE + index)), true);
}

} // namespace browsepane

// ---- the roles' "none" answers ----------------------------------------------------

bool FolderPaneRole::ShowLocation(const MessageLocation&, bool, bool, bool, bool) { return false; }
void FolderPaneRole::ShowFolder(const std::set<uint32_t>&, FolderId) {}
// The caller's set is left as it is, not emptied.
void FolderPaneRole::GetSelectedDesks(std::set<uint32_t>&) {}
uint32_t FolderPaneRole::CreateDesk() { return 0; }
// 1 is the answer for "no folder found"; 0 would tell the caller that one was found.
int FolderPaneRole::GoToNextFolder(bool, bool, bool, bool) { return 1; }
void FolderPaneRole::ClearMovedFlag() {}
std::string FolderPaneRole::GetCurrentName() { return std::string(); }
FolderId FolderPaneRole::GetCurrentFolder() { return 0; }
void FolderPaneRole::GetLocation(MessageLocation& location) { location.Clear(); }
bool FolderPaneRole::IsSingleDesk() { return false; }
void FolderPaneRole::RestoreDeskMode(int) {}
void FolderPaneRole::SaveState(XmlElement&) {}
bool FolderPaneRole::CanOpenSchemes() { return false; }
void FolderPaneRole::OpenSchemes() {}
void FolderPaneRole::SetSortOrder(int) {}
BitSet FolderPaneRole::GetSearchFolderRows(int, bool, int& currentRow)
{
    // The out-parameter is set even though there is no answer, so the caller is not left with an
    // old or uninitialized row. The other defaults with out-parameters for a row, count, state or
    // pane do the same.
    currentRow = -1;
    return BitSet();
}

void ListPaneRole::ShowFolder(FolderId, bool, bool, bool, bool) {}
bool ListPaneRole::OpenFolderAt(FolderId, const DocKey&, int32_t) { return false; }
int32_t ListPaneRole::GetTopRow() { return -1; }
void ListPaneRole::GetItemCounts(long& current, long& total)
{
    // -1 keeps "no list" apart from a real count of 0.
    current = -1;
    total = -1;
}
DocKey ListPaneRole::GetCurrentMessage(int32_t& position)
{
    position = -1;
    return DocKey();
}
void ListPaneRole::SelectMessage(const DocKey&, int32_t) {}
void ListPaneRole::SetWindowActive(bool) {}
void ListPaneRole::OnLayoutChanged(int) {}
void ListPaneRole::RefreshRows() {}
bool ListPaneRole::GetListCommandState(int, bool& checked)
{
    checked = false;
    return false;
}
void ListPaneRole::RunListCommand(int) {}
void ListPaneRole::ShowHitRows(FolderId, const BitSet&, const std::string&) {}
bool ListPaneRole::HasHitRows() { return false; }
void ListPaneRole::ClearHitRows() {}
bool ListPaneRole::RunForMessage(wxEvent&, ArticleList*, int32_t) { return false; }

void MessagePaneRole::ShowMessage(const DocKey&, int32_t, int) {}
void MessagePaneRole::OnLayoutChanged(int) {}
std::string MessagePaneRole::GetLinkText(int, int& paneIndex)
{
    paneIndex = -1;
    return std::string();
}
void MessagePaneRole::SetLinkPane(int) {}
void MessagePaneRole::RefreshDisplay() {}
bool MessagePaneRole::GetDisplayCommandState(int, bool& checked)
{
    checked = false;
    return false;
}
void MessagePaneRole::RunDisplayCommand(int) {}
bool MessagePaneRole::GetMessageLocation(MessageLocation& location)
{
    location.Clear();
    return false;
}

FolderPaneRole& FolderRoleOf(Pane* pane)
{
    // The cast goes sideways from Pane to an unrelated base, which needs dynamic_cast. It also
    // gives null for a null pane, so a missing pane gets the "none" answers too.
    auto* role = dynamic_cast<FolderPaneRole*>(pane);
    return role ? *role : browsepane::g_noFolderRole;
}

ListPaneRole& ListRoleOf(Pane* pane)
{
    auto* role = dynamic_cast<ListPaneRole*>(pane);
    return role ? *role : browsepane::g_noListRole;
}

MessagePaneRole& MessageRoleOf(Pane* pane)
{
    auto* role = dynamic_cast<MessagePaneRole*>(pane);
    return role ? *role : browsepane::g_noMessageRole;
}

// ---- Pane -------------------------------------------------------------------------

Pane::Pane(BrowseWinClient* client, const std::string& name) : PaneBase(client, name), m_browseClient(client)
{
    // A pointer to a virtual member calls the override of the actual object. A derived pane
    // therefore only overrides a handler and needs no Bind of its own for these ids.
    auto command = [this](void (Pane::*handler)(wxCommandEvent&), std::initializer_list<int> ids) {
        for (int id : ids)
            Bind(wxEVT_MENU, handler, this, id);
    };
    auto update = [this](void (Pane::*handler)(wxUpdateUIEvent&), std::initializer_list<int> ids) {
        for (int id : ids)
            Bind(wxEVT_UPDATE_UI, handler, this, id);
    };
    command(&Pane::OnSingleKeyView, {CM_SINGLEKEYREAD});
    command(&Pane::OnNextUnread, {CM_ARTICLENEXTNEWARTICLE});
    update(&Pane::OnUpdateNextUnread, {CM_ARTICLENEXTNEWARTICLE});
    command(&Pane::OnMarkRead, {CM_MARKREAD});
    command(&Pane::OnMarkAllRead, {CM_MARKALLREAD});
    // Toggle Read has no update handler of its own; it is enabled and disabled together with Mark
    // Read.
    update(&Pane::OnUpdateMarkRead, {CM_MARKREAD, CM_TOGGLEREAD});
    update(&Pane::OnUpdateMarkAllRead, {CM_MARKALLREAD});
    command(&Pane::OnToggleRead, {CM_TOGGLEREAD});
    command(&Pane::OnMarkUnread, {CM_MARKUNREAD});
    command(&Pane::OnMarkAllUnread, {CM_MARKALLUNREAD});
    update(&Pane::OnUpdateMarkUnread, {CM_MARKUNREAD});
    update(&Pane::OnUpdateMarkAllUnread, {CM_MARKALLUNREAD});
    command(&Pane::OnSkipFolder, {CM_SKIPNEWGROUP});
    update(&Pane::OnUpdateSkipFolder, {CM_SKIPNEWGROUP});
    command(&Pane::OnViewNextUnread, {CM_VIEWNEWARTICLE});
    update(&Pane::OnUpdateViewNextUnread, {CM_VIEWNEWARTICLE});
    command(&Pane::OnNextUnreadRestricted, {CM_SKIPNEWARTICLEBODY});
    update(&Pane::OnUpdateNextUnreadRestricted, {CM_SKIPNEWARTICLEBODY});
    command(&Pane::OnViewNextUnreadRestricted, {CM_VIEWNEWARTICLEBODY});
    update(&Pane::OnUpdateViewNextUnreadRestricted, {CM_VIEWNEWARTICLEBODY, CM_SINGLEKEYREAD});
    command(&Pane::OnNewMessage, {CM_ARTICLEPOST});
    update(&Pane::OnUpdateNewMessage, {CM_ARTICLEPOST});
    command(&Pane::OnReply, {CM_ARTICLEREPLY});
    update(&Pane::OnUpdateReply, {CM_ARTICLEREPLY});
    command(&Pane::OnReplyDefault, {CM_REPLYDEFAULT});
    command(&Pane::OnReplyByMail, {CM_ARTICLEREPLYTOPOSTER});
    update(&Pane::OnUpdateReplyByMail, {CM_ARTICLEREPLYTOPOSTER});
    command(&Pane::OnMessageIndex, {CM_MESSAGEINDEX});
    update(&Pane::OnUpdateMessageIndex, {CM_MESSAGEINDEX});
    command(&Pane::OnChooseLocale, {CM_MESSAGELOCALE});
    update(&Pane::OnUpdateChooseLocale, {CM_MESSAGELOCALE});
    command(&Pane::OnReplyKind1, {CM_ARTICLEREPLYTOALL});
    update(&Pane::OnUpdateReplyKind1, {CM_ARTICLEREPLYTOALL});
    command(&Pane::OnReplyKind2, {CM_ARTICLEFORWARDQUOTED});
    command(&Pane::OnReplyKind3, {CM_ARTICLEFORWARDUNQUOTED});
    update(&Pane::OnUpdateReplyKind2, {CM_ARTICLEFORWARDQUOTED, CM_ARTICLEFORWARDUNQUOTED});
    command(&Pane::OnForward, {CM_ARTICLEFORWARDVERBATIM});
    update(&Pane::OnUpdateForward, {CM_ARTICLEFORWARDVERBATIM});
    command(&Pane::OnEditOutgoing, {CM_ARTICLESENDAGAIN});
    update(&Pane::OnUpdateEditOutgoing, {CM_ARTICLESENDAGAIN});
    // The numbered folder commands are bound as an id range, so the ids from the first to the
    // ninth must be consecutive for the handler to get them all and nothing else.
    Bind(wxEVT_MENU, &Pane::OnCopyToFolder, this, CM_ARTICLECOPYFOLDER1, CM_ARTICLECOPYFOLDER9);
    command(&Pane::OnCopyToFolder, {CM_ARTICLECOPYALLFOLDERS});
    Bind(wxEVT_MENU, &Pane::OnMoveToFolder, this, CM_ARTICLEMOVEFOLDER1, CM_ARTICLEMOVEFOLDER9);
    command(&Pane::OnMoveToFolder, {CM_ARTICLEMOVEALLFOLDERS});
    // One range spans the copy and the move commands, from the first copy id to the last move id.
    // The copy ids must come before the move ids, and any id placed between them would get this
    // update as well.
    Bind(wxEVT_UPDATE_UI, &Pane::OnUpdateCopyMoveToFolder, this, CM_ARTICLECOPYFOLDER1, CM_ARTICLEMOVEFOLDER9);
    update(&Pane::OnUpdateCopyMoveToFolder, {CM_ARTICLECOPYALLFOLDERS, CM_ARTICLEMOVEALLFOLDERS});
    update(&Pane::OnUpdateExplain, {CM_ARTICLEANALYZE, CM_ARTICLETRAINJUNK});
    update(&Pane::OnUpdateTrainArticle, {CM_ARTICLETRAIN});
    command(&Pane::OnExplainFilterAndRouting, {CM_ARTICLEANALYZE});
    command(&Pane::OnTrainJunk, {CM_ARTICLETRAINJUNK});
    command(&Pane::OnMoveToJunk, {CM_ARTICLEJUNK});
    command(&Pane::OnTrainArticle, {CM_ARTICLETRAIN});
    command(&Pane::OnAddBookmark, {CM_BOOKMARKITEM, CM_ADDBOOKMARK});
    update(&Pane::OnUpdateAddBookmark, {CM_BOOKMARKITEM, CM_ADDBOOKMARK});
    // Pane's own handlers.
    command(&Pane::OnOpenFilters, {CM_FILTERS});
    // Enabled once the filter windows are installed.
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(bool(GetBrowserServices().openFiltersWindow)); },
        CM_FILTERS);
    command(&Pane::OnFind, {CM_EDITFIND});
    update(&Pane::OnUpdateFind, {CM_EDITFIND});
    command(&Pane::OnFindNext, {CM_EDITFINDNEXT});
    update(&Pane::OnUpdateFindNext, {CM_EDITFINDNEXT});
    update(&Pane::OnUpdateMoveToJunk, {CM_ARTICLEJUNK});
}

void Pane::OnSingleKeyView(wxCommandEvent& event)
{
    // Both branches call virtual handlers with the same event, so a pane that overrides them
    // changes this key too.
    if (GetParamBool(PRM_Browser_SingleKeyViewsBody))
        OnViewNextUnreadRestricted(event);
    else
        OnNextUnread(event);
}

FolderId Pane::GetFolder()
{
    // A pane that keeps the default GetArticleListView has folder 0, which the folder questions
    // below treat as "no folder".
    ArticleList* list = GetArticleListView();
    return list ? list->GetFolder() : 0;
}

bool Pane::DoFind(bool, const std::string&, FindMonitor*) { return false; }

// The ids stay as the caller set them. Find and RunFind start them at 0, which means no message
// box for a miss, an empty dialog title and no help id.
void Pane::GetFindParams(uint32_t&, uint32_t&, int&) {}

int Pane::GetFolderKind()
{
    const FolderId folder = GetFolder();
    // Leaving early keeps a pane without a folder from being compared with the special folders at
    // all.
    if (!folder)
        return 0;
    FolderMgrX* folders = GetFolderMgr();
    if (folder == folders->GetSpecialFolder(browsepane::kTrashRole))
        return 1;
    if (folder == folders->GetSpecialFolder(browsepane::kJunkRole))
        return 2;
    return 0;
}

int Pane::GetFolderSortCode()
{
    const FolderId folder = GetFolder();
    return folder ? int(GetFolderMgr()->GetSortOrder(folder)) : int(kDefaultSortOrder);
}

int Pane::ConfirmSkipMarksRead()
{
    if (!HasFolder() || !GetParamBool(PRM_Browser_SkipGroupMarksRead))
        return ID_RESULT_NO;
    return AskByParam(PRM_Confirm_MarkAllRead, browsepane::kSkipMarksReadQuestion, true);
}

MoveUndoList* Pane::GetUndoList() { return m_browseClient->GetUndoList(); }

void Pane::UpdateEditOutgoing(wxUpdateUIEvent& event, bool allowed, bool isOutgoing, bool isMail)
{
    const bool enabled = allowed && isOutgoing;
    event.Enable(enabled);
    // The disabled text wins over the kind. Allowed, outgoing and not mail gives 12227; the same
    // with mail gives 12228; not outgoing gives 12293 whatever isMail says.
    const uint32_t textId =
        !enabled ? browsepane::kEditOutgoingNone : isMail ? browsepane::kEditOutgoingMail : browsepane::kEditOutgoingNews;
    event.SetText(AnsiToWx(Resources::GetString(textId)));
}

bool Pane::Find(bool fromStart, const std::string& text, FindMonitor* monitor)
{
    // Stored before the search, so a text that was not found is still offered next time and can be
    // repeated by Find Next.
    m_lastSearchText = text;
    const bool found = DoFind(fromStart, text, monitor);
    // Without a monitor the search counts as not cancelled, so a miss is reported.
    if (!found && !(monitor && monitor->IsCancelled())) {
        uint32_t titleId = 0, notFoundId = 0;
        int helpId = 0;
        GetFindParams(titleId, notFoundId, helpId);
        // 0 means that the pane supplied no message, and the miss is then told only by the return
        // value.
        if (notFoundId)
            MessageBoxMsg(nullptr, wxOK | wxICON_INFORMATION, titleId, notFoundId, text.c_str());
    }
    return found;
}

void Pane::RunFind(bool withDialog)
{
    uint32_t titleId = 0, notFoundId = 0;
    int helpId = 0;
    GetFindParams(titleId, notFoundId, helpId);
    // A dialog object is made for Find Next as well, since it starts the search and serves as its
    // FindMonitor. It lives just for this call and sends its requests to Find on this pane.
    PaneFindDlg dialog(this, titleId, m_lastSearchText, helpId);
    dialog.FindAgain(withDialog);
}

void Pane::OnOpenFilters(wxCommandEvent&)
{
    FolderId folder = 0;
    // The return value picks the kind of filters while the folder comes back through the argument;
    // ShowFiltersWindow drops that folder for the mail kind.
    const bool usenet = GetFilterFolder(folder);
    // Without Shift an open filters window of the kind comes forward.
    ShowFiltersWindow(usenet, folder, wxGetKeyState(WXK_SHIFT));
}

void Pane::OnFind(wxCommandEvent&)
{
    // A key can bring the command where the menu item is disabled.
    if (CanFind())
        RunFind(true);
}

void Pane::OnUpdateFind(wxUpdateUIEvent& event) { event.Enable(CanFind()); }

void Pane::OnFindNext(wxCommandEvent&)
{
    // The update handler can be bypassed by a key here too, so both conditions are tested again.
    // With an empty last text there is nothing to repeat.
    if (CanFind() && !m_lastSearchText.empty())
        RunFind(false);
}

// Keep this test the same as the one in OnFindNext, or the menu item would be enabled for a
// command that does nothing.
void Pane::OnUpdateFindNext(wxUpdateUIEvent& event) { event.Enable(CanFind() && !m_lastSearchText.empty()); }

void Pane::OnUpdateMoveToJunk(wxUpdateUIEvent& event)
{
    // Messages in the Junk folder (kind 2) cannot be moved there again. Elsewhere the command
    // follows the train-article update, including a pane's override of it or the PassOn default.
    if (GetFolderKind() == 2)
        event.Enable(false);
    else
        OnUpdateTrainArticle(event);
}

// ---- the stand-in -----------------------------------------------------------------

StandInPane::StandInPane(BrowseWinClient* client, const std::string& name) : Pane(client, name)
{
    // The child has this pane as its wx parent, which destroys it, so nothing here deletes it.
    auto* child = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    child->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetChildren(child, new browsepane::PaneHeader(this, name));
}

bool StandInPane::GetFilterFolder(FolderId& folder)
{
    folder = 0;
    // False selects the mail filters, which need no folder.
    return false;
}

// ---- PaneFindDlg ------------------------------------------------------------------

PaneFindDlg::PaneFindDlg(Pane* pane, uint32_t titleId, const std::string& lastText, int helpId)
    : FindDlg(titleId ? Resources::GetString(titleId) : std::string(), lastText, 0), m_pane(pane)
{
    // A help id of 0 means that the pane gave none, and the dialog's help setting is then left
    // alone.
    if (helpId)
        SetHelpId(helpId);
}

// The request goes to Find and not straight to the pane's DoFind, so that the text is remembered
// and a miss is reported. The dialog passes itself as the monitor, which lets Find stay silent
// after a cancelled search. The pane is held by a plain pointer and must outlive the dialog.
bool PaneFindDlg::DoFind(bool fromStart, const std::string& text) { return m_pane->Find(fromStart, text, this); }

// ---- the factory ------------------------------------------------------------------

BrowsePaneMakers SetBrowsePaneMakers(const BrowsePaneMakers& makers)
{
    BrowsePaneMakers previous = browsepane::g_makers;
    browsepane::g_makers = makers;
    return previous;
}

Pane* CreateFolderPane(BrowseWinClient* client, BrowseWinClient* source, XmlElement* node)
{
    if (browsepane::g_makers.folder)
        return browsepane::g_makers.folder(client, source, node);
    return new StandInPane(client, browsepane::PaneLabel(0));
}

Pane* CreateListPane(BrowseWinClient* client)
{
    if (browsepane::g_makers.list)
        return browsepane::g_makers.list(client);
    return new StandInPane(client, browsepane::PaneLabel(1));
}

Pane* CreateMessagePane(BrowseWinClient* client, Pane* listPane)
{
    // The list pane is an argument, so it has to be made before the message pane for the maker to
    // receive it.
    if (browsepane::g_makers.message)
        return browsepane::g_makers.message(client, listPane);
    return new StandInPane(client, browsepane::PaneLabel(2));
}

void WriteFolderPaneDefaultState(XmlElement& defaults)
{
    if (browsepane::g_makers.folderDefaultState)
        browsepane::g_makers.folderDefaultState(defaults);
}
