#include "browser/framework/Pane.h"

#include "base/ModalHook.h"
#include "articles/ArticleList.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/BrowserServices.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/lists/HeaderWin.h"
#include "ui/Menus.h"
#include "ui/WxText.h"

#include <wx/settings.h>
#include <wx/utils.h>

namespace browsepane {

constexpr uint32_t kSkipMarksReadQuestion = 11224;
constexpr uint32_t kEditOutgoingNews = 12227;
constexpr uint32_t kEditOutgoingMail = 12228;
constexpr uint32_t kEditOutgoingNone = 12293;
constexpr int kTrashRole = 0;
constexpr int kJunkRole = 3;

BrowsePaneMakers g_makers;

// The answers of a pane that has no role of that kind.
FolderPaneRole g_noFolderRole;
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
std::string PaneLabel(int index) { return SplitAtNewline(Resources::GetString(uint32_t(10160 + index)), true); }

} // namespace browsepane

// ---- the roles' "none" answers ----------------------------------------------------

bool FolderPaneRole::ShowLocation(const MessageLocation&, bool, bool, bool) { return false; }
void FolderPaneRole::ShowFolder(const std::set<uint32_t>&, FolderId) {}
void FolderPaneRole::GetSelectedDesks(std::set<uint32_t>&) {}
uint32_t FolderPaneRole::CreateDesk() { return 0; }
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

void ListPaneRole::ShowFolder(FolderId, bool, bool, bool, bool) {}
bool ListPaneRole::OpenFolderAt(FolderId, const DocKey&, int32_t) { return false; }
int32_t ListPaneRole::GetTopRow() { return -1; }
void ListPaneRole::GetItemCounts(long& current, long& total)
{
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

FolderPaneRole& FolderRoleOf(Pane* pane)
{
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
    auto command = [this](void (Pane::*handler)(wxCommandEvent&), std::initializer_list<int> ids) {
        for (int id : ids)
            Bind(wxEVT_MENU, handler, this, id);
    };
    auto update = [this](void (Pane::*handler)(wxUpdateUIEvent&), std::initializer_list<int> ids) {
        for (int id : ids)
            Bind(wxEVT_UPDATE_UI, handler, this, id);
    };
    command(&Pane::OnSingleKeyView, {10169});
    command(&Pane::OnNextUnread, {10173});
    update(&Pane::OnUpdateNextUnread, {10173});
    command(&Pane::OnMarkRead, {10202});
    command(&Pane::OnMarkAllRead, {10203});
    update(&Pane::OnUpdateMarkRead, {10202, 10207});
    update(&Pane::OnUpdateMarkAllRead, {10203});
    command(&Pane::OnToggleRead, {10207});
    command(&Pane::OnMarkUnread, {10204});
    command(&Pane::OnMarkAllUnread, {10205});
    update(&Pane::OnUpdateMarkUnread, {10204});
    update(&Pane::OnUpdateMarkAllUnread, {10205});
    command(&Pane::OnSkipFolder, {10175});
    update(&Pane::OnUpdateSkipFolder, {10175});
    command(&Pane::OnViewNextUnread, {10176});
    update(&Pane::OnUpdateViewNextUnread, {10176});
    command(&Pane::OnNextUnreadRestricted, {10174});
    update(&Pane::OnUpdateNextUnreadRestricted, {10174});
    command(&Pane::OnViewNextUnreadRestricted, {10177});
    update(&Pane::OnUpdateViewNextUnreadRestricted, {10177, 10169});
    command(&Pane::OnNewMessage, {10182});
    update(&Pane::OnUpdateNewMessage, {10182});
    command(&Pane::OnReply, {10185});
    update(&Pane::OnUpdateReply, {10185});
    command(&Pane::OnReplyDefault, {20596});
    command(&Pane::OnReplyByMail, {12249});
    update(&Pane::OnUpdateReplyByMail, {12249});
    command(&Pane::OnMessageIndex, {10262});
    update(&Pane::OnUpdateMessageIndex, {10262});
    command(&Pane::OnChooseLocale, {10257});
    update(&Pane::OnUpdateChooseLocale, {10257});
    command(&Pane::OnReplyKind1, {10186});
    update(&Pane::OnUpdateReplyKind1, {10186});
    command(&Pane::OnReplyKind2, {10187});
    command(&Pane::OnReplyKind3, {10188});
    update(&Pane::OnUpdateReplyKind2, {10187, 10188});
    command(&Pane::OnForward, {10189});
    update(&Pane::OnUpdateForward, {10189});
    command(&Pane::OnEditOutgoing, {10190});
    update(&Pane::OnUpdateEditOutgoing, {10190});
    Bind(wxEVT_MENU, &Pane::OnCopyToFolder, this, 20195, 20203);
    command(&Pane::OnCopyToFolder, {10303});
    Bind(wxEVT_MENU, &Pane::OnMoveToFolder, this, 20204, 20212);
    command(&Pane::OnMoveToFolder, {10304});
    Bind(wxEVT_UPDATE_UI, &Pane::OnUpdateCopyMoveToFolder, this, 20195, 20212);
    update(&Pane::OnUpdateCopyMoveToFolder, {10303, 10304});
    update(&Pane::OnUpdateExplain, {13128, 13130});
    update(&Pane::OnUpdateTrainArticle, {13185});
    command(&Pane::OnExplainFilterAndRouting, {13128});
    command(&Pane::OnTrainJunk, {13130});
    command(&Pane::OnMoveToJunk, {13129});
    command(&Pane::OnTrainArticle, {13185});
    command(&Pane::OnAddBookmark, {12307, 12542});
    update(&Pane::OnUpdateAddBookmark, {12307, 12542});
    // Pane's own handlers.
    command(&Pane::OnOpenFilters, {10310});
    command(&Pane::OnFind, {10133});
    update(&Pane::OnUpdateFind, {10133});
    command(&Pane::OnFindNext, {10134});
    update(&Pane::OnUpdateFindNext, {10134});
    update(&Pane::OnUpdateMoveToJunk, {13129});
}

void Pane::OnSingleKeyView(wxCommandEvent& event)
{
    if (GetParamBool(PRM_Browser_SingleKeyViewsBody))
        OnViewNextUnreadRestricted(event);
    else
        OnNextUnread(event);
}

FolderId Pane::GetFolder()
{
    ArticleList* list = GetArticleListView();
    return list ? list->GetFolder() : 0;
}

bool Pane::DoFind(bool, const std::string&, FindMonitor*) { return false; }

void Pane::GetFindParams(uint32_t&, uint32_t&, int&) {}

int Pane::GetFolderKind()
{
    const FolderId folder = GetFolder();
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

UndoableActionList* Pane::GetUndoList() { return m_browseClient->GetUndoList(); }

void Pane::UpdateEditOutgoing(wxUpdateUIEvent& event, bool allowed, bool isOutgoing, bool isMail)
{
    const bool enabled = allowed && isOutgoing;
    event.Enable(enabled);
    const uint32_t textId =
        !enabled ? browsepane::kEditOutgoingNone : isMail ? browsepane::kEditOutgoingMail : browsepane::kEditOutgoingNews;
    event.SetText(AnsiToWx(Resources::GetString(textId)));
}

bool Pane::Find(bool fromStart, const std::string& text, FindMonitor* monitor)
{
    m_lastSearchText = text;
    const bool found = DoFind(fromStart, text, monitor);
    if (!found && !(monitor && monitor->IsCancelled())) {
        uint32_t titleId = 0, notFoundId = 0;
        int helpId = 0;
        GetFindParams(titleId, notFoundId, helpId);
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
    PaneFindDlg dialog(this, titleId, m_lastSearchText, helpId);
    dialog.FindAgain(withDialog);
}

void Pane::OnOpenFilters(wxCommandEvent&)
{
    FolderId folder = 0;
    const bool usenet = GetFilterFolder(folder);
    BrowserServices& services = GetBrowserServices();
    // Without Shift an open filters window of the kind comes forward.
    if (!wxGetKeyState(WXK_SHIFT) && services.bringFiltersWindow && services.bringFiltersWindow(usenet))
        return;
    if (services.openFiltersWindow)
        services.openFiltersWindow(usenet, usenet ? folder : 0);
}

void Pane::OnFind(wxCommandEvent&) { RunFind(true); }

void Pane::OnUpdateFind(wxUpdateUIEvent& event) { event.Enable(CanFind()); }

void Pane::OnFindNext(wxCommandEvent&)
{
    if (CanFind() && !m_lastSearchText.empty())
        RunFind(false);
}

void Pane::OnUpdateFindNext(wxUpdateUIEvent& event) { event.Enable(CanFind() && !m_lastSearchText.empty()); }

void Pane::OnUpdateMoveToJunk(wxUpdateUIEvent& event)
{
    if (GetFolderKind() == 2)
        event.Enable(false);
    else
        OnUpdateTrainArticle(event);
}

// ---- the stand-in -----------------------------------------------------------------

StandInPane::StandInPane(BrowseWinClient* client, const std::string& name) : Pane(client, name)
{
    auto* child = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    child->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetChildren(child, new browsepane::PaneHeader(this, name));
}

bool StandInPane::GetFilterFolder(FolderId& folder)
{
    folder = 0;
    return false;
}

// ---- PaneFindDlg ------------------------------------------------------------------

PaneFindDlg::PaneFindDlg(Pane* pane, uint32_t titleId, const std::string& lastText, int helpId)
    : FindDlg(titleId ? Resources::GetString(titleId) : std::string(), lastText, 0), m_pane(pane)
{
    if (helpId)
        SetHelpId(helpId);
}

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
    if (browsepane::g_makers.message)
        return browsepane::g_makers.message(client, listPane);
    return new StandInPane(client, browsepane::PaneLabel(2));
}

void WriteFolderPaneDefaultState(XmlElement& defaults)
{
    if (browsepane::g_makers.folderDefaultState)
        browsepane::g_makers.folderDefaultState(defaults);
}
