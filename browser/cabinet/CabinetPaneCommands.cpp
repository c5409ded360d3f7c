// The folder pane's command handlers: the next-unread commands, marking, new
// messages, bookmarks, finding, opening, expanding and collapsing, the desk menus and
// the folder commands that run through CabinetCommands.
#include "browser/cabinet/CabinetPane.h"

#include "articles/ComposeServices.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "browser/DeskMgr.h"
#include "browser/framework/BrowseWin.h"
#include "browser/framework/BrowserServices.h"
#include "store/FolderMgr.h"
#include "settings/Params.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"

// ---- pane commands ---------------------------------------------------------------------------

bool CabinetPane::GetFilterFolder(FolderId& folder)
{
    // The folder is written even when the result is false, so a caller must go by the return value
    // and not by the id. The left side of the && keeps the folder manager from being asked about
    // no folder.
    folder = GetCurrentFolder();
    return folder && GetFolderMgr()->IsNewsgroupFolder(folder);
}

// These four handlers differ only in the last two arguments, view and restricted: the view variant
// passes true, false, and the restricted view variant true, true. Unlike the skip command, all of
// them pass fromCurrent as true.
void CabinetPane::OnNextUnread(wxCommandEvent&) { GoToNextFolder(true, false, false, false); }
void CabinetPane::OnViewNextUnread(wxCommandEvent&) { GoToNextFolder(true, false, true, false); }
void CabinetPane::OnNextUnreadRestricted(wxCommandEvent&) { GoToNextFolder(true, false, false, true); }
void CabinetPane::OnViewNextUnreadRestricted(wxCommandEvent&) { GoToNextFolder(true, false, true, true); }
// The current row is an index, negative when there is none. The header's other next-unread update
// handlers forward here, so a change affects all four commands.
void CabinetPane::OnUpdateNextUnread(wxUpdateUIEvent& event) { event.Enable(m_model->GetCurrent() >= 0); }

void CabinetPane::OnSkipFolder(wxCommandEvent&)
{
    // The skip question was the question: the folder is marked without another.
    const int answer = ConfirmSkipMarksRead();
    // Marking works on the selected folders, so it has to come before the move, which may change
    // the selection. When marking is not enabled, a yes still moves on.
    if (answer == ID_RESULT_YES && CabinetCommands::IsEnabled(*this, CM_MARKALLREAD))
        MarkCabinetFolders(*this, true, false);
    // Any answer other than yes or no leaves both the marks and the current row alone.
    if (answer == ID_RESULT_YES || answer == ID_RESULT_NO)
        GoToNextFolder(false, false, false, false);
}

void CabinetPane::OnUpdateSkipFolder(wxUpdateUIEvent& event)
{
    const int current = m_model->GetCurrent();
    // The last row has nothing to skip to: with 5 rows, current row 3 enables the command (4 < 5)
    // and row 4 greys it (5 < 5 fails).
    event.Enable(current >= 0 && current + 1 < m_model->GetCount());
}

void CabinetPane::OnMarkAllRead(wxCommandEvent&) { CabinetCommands::Run(*this, CM_MARKALLREAD); }
void CabinetPane::OnMarkAllUnread(wxCommandEvent&) { CabinetCommands::Run(*this, CM_MARKALLUNREAD); }
void CabinetPane::OnUpdateMarkAllRead(wxUpdateUIEvent& event)
{
    event.Enable(CabinetCommands::IsEnabled(*this, CM_MARKALLREAD));
    event.SetText(AnsiToWx(Resources::GetString(12231)));
}
void CabinetPane::OnUpdateMarkAllUnread(wxUpdateUIEvent& event)
{
    event.Enable(CabinetCommands::IsEnabled(*this, CM_MARKALLUNREAD));
    event.SetText(AnsiToWx(Resources::GetString(12232)));
}
// New Message (news) and New Mail Message start in the current folder; on a desk
// the command goes on to the program's handler (a message without a folder).
void CabinetPane::OnNewMessage(wxCommandEvent& event)
{
    const FolderId folder = GetCurrentFolder();
    FolderComposer* composer = GetFolderComposer();
    // A missing composer takes the same way out as a missing folder. Skip lets the event travel on
    // to the next handler; without it the command would end here with no effect.
    if (folder && composer)
        composer->ComposeInFolder(folder, event.GetId() == CM_ARTICLEMAIL);
    else
        event.Skip();
}
void CabinetPane::OnUpdateNewMessage(wxUpdateUIEvent& event)
{
    // Skip rather than Enable(false) leaves the state to the next handler, as greying the item
    // here would block a command that can still run without a folder.
    if (GetCurrentFolder() && GetFolderComposer())
        event.Enable(true);
    else
        event.Skip();
}

void CabinetPane::OnUpdateReply(wxUpdateUIEvent& event)
{
    event.Enable(false);
    event.SetText(AnsiToWx(Resources::GetString(12250)));
}

void CabinetPane::OnAddBookmark(wxCommandEvent&)
{
    // The update handler below enables the item by the service alone, so the command can arrive
    // while no row is current.
    if (m_model->GetCurrent() < 0)
        return;
    if (BrowseWinClient* client = GetBrowseClient())
        client->AddBookmark(m_model->GetCurrentName(), m_model->GetCurrentDesk(), m_model->GetCurrentFolder());
}

void CabinetPane::OnUpdateAddBookmark(wxUpdateUIEvent& event)
{
    // Bookmarks are kept by the bookmarks service; without it the item stays grey.
    event.Enable(bool(GetBrowserServices().addBookmark));
    const bool folder = m_model->IsCurrentFolder();
    // Each of the two ids has its own pair of texts; an event with another id keeps the text it
    // has.
    if (event.GetId() == CM_BOOKMARKITEM)
        event.SetText(AnsiToWx(Resources::GetString(folder ? 12310 : 12309)));
    else if (event.GetId() == CM_ADDBOOKMARK)
        event.SetText(AnsiToWx(Resources::GetString(folder ? 12317 : 12316)));
}

FolderId CabinetPane::GetFolder() { return GetCurrentFolder(); }
bool CabinetPane::CanFind() { return m_model->GetCount() > 0; }
bool CabinetPane::DoFind(bool fromStart, const std::string& text, FindMonitor* monitor)
{
    // The model takes the text first and the start flag second, the reverse of this method's
    // order.
    return m_model->FindText(text, fromStart, monitor);
}

void CabinetPane::GetFindParams(uint32_t& titleId, uint32_t& notFoundId, int& helpId)
{
    titleId = kCabinetSpeedMenu.findTitleId;
    notFoundId = kCabinetSpeedMenu.notFoundId;
    helpId = kCabinetSpeedMenu.findHelpId;
}

void CabinetPane::OnOpen(wxCommandEvent&) { OpenCurrent(); }

void CabinetPane::OnUpdateOpen(wxUpdateUIEvent& event)
{
    event.SetText(AnsiToWx(Resources::GetString(kCabinetSpeedMenu.openTextId)));
    event.Enable(m_model->GetSelectedCount() > 0);
}

void CabinetPane::OnExpandCollapse(wxCommandEvent& event)
{
    // Collapsing can hide the current row, so the model returns the row to select afterwards;
    // expanding hides none. The default case collapses everything, so another id bound to this
    // handler needs its own case.
    switch (event.GetId()) {
    case CM_EXPAND: m_model->ExpandSelection(); break;
    case CM_COLLAPSE: SelectRow(m_model->CollapseSelection()); break;
    case CM_EXPANDALL: m_model->ExpandAll(); break;
    default: SelectRow(m_model->CollapseAll()); break;
    }
}

void CabinetPane::OnChooseDesk(wxCommandEvent&)
{
    // With one desk shown nothing is preselected. A result of 0 means the choice was cancelled and
    // leaves the model as it is.
    const uint32_t preselected = m_model->IsOneDesk() ? 0 : m_model->GetCurrentDesk();
    if (const uint32_t uid = CabinetCommands::ChooseDesk(this, preselected))
        SelectRow(m_model->ShowDesk(uid));
    RefreshTitle();
}

void CabinetPane::OnDeskMenu(wxCommandEvent& event)
{
    // The first item is "all desks" and the desks follow it: id 20470 gives -1, 20471 gives 0 for
    // the first desk and 20473 gives 2 for the third. A uid left at 0 asks the model for all
    // desks.
    const int ordinal = event.GetId() - CabinetPane::kDeskMenuFirst - 1;
    uint32_t uid = 0;
    if (ordinal >= 0) {
        const std::vector<Desk>& desks = GetDeskMgr()->GetDesks();
        // The desks are read when the item is chosen, so an ordinal past the end of the list is
        // ignored instead of indexed.
        if (ordinal >= int(desks.size()))
            return;
        uid = desks[size_t(ordinal)].uid;
    }
    SelectRow(m_model->ShowDesk(uid));
    RefreshTitle();
}

void CabinetPane::OnUpdateDeskMenu(wxUpdateUIEvent& event)
{
    const int ordinal = event.GetId() - CabinetPane::kDeskMenuFirst - 1;
    if (ordinal < 0) {
        event.Check(!m_model->IsOneDesk());
        return;
    }
    const std::vector<Desk>& desks = GetDeskMgr()->GetDesks();
    // The bounds test must stay before the indexing. An item beyond the list is shown unchecked.
    event.Check(m_model->IsOneDesk() && ordinal < int(desks.size()) &&
                desks[size_t(ordinal)].uid == m_model->GetShownDesk());
}

void CabinetPane::OnToggleAllDesks(wxCommandEvent&)
{
    SelectRow(m_model->ToggleAllDesks());
    RefreshTitle();
}

void CabinetPane::OnUpdateToggleAllDesks(wxUpdateUIEvent& event) { event.Check(!m_model->IsOneDesk()); }

void CabinetPane::OnNewDesk(wxCommandEvent&) { CreateDesk(); }

void CabinetPane::OnUpdateExpandCollapse(wxUpdateUIEvent& event)
{
    const int id = event.GetId();
    const bool collapse = id == CM_COLLAPSE || id == CM_COLLAPSEALL;
    if (id == CM_EXPANDALL || id == CM_COLLAPSEALL) {
        // The null selection makes the model look at every row shown, not just the selected ones.
        event.Enable(m_model->CanSetCollapsed(collapse, nullptr));
        return;
    }
    // The local set gives the call an address to read from, valid until this handler returns.
    const BitSet selected = m_model->GetSelection();
    event.Enable(m_model->CanSetCollapsed(collapse, &selected));
}

void CabinetPane::OnHideAllFolders(wxCommandEvent&) { SetHideAllFoldersDesk(!IsAllFoldersDeskHidden()); }

void CabinetPane::OnUpdateHideAllFolders(wxUpdateUIEvent& event)
{
    const bool several = GetDeskMgr()->GetDesks().size() >= 2;
    event.Enable(several);
    // With fewer than two desks the item is grey and unchecked, even if the hide setting is on.
    event.Check(several && IsAllFoldersDeskHidden());
}

void CabinetPane::OnFolderCommand(wxCommandEvent& event)
{
    // The test is repeated here because the greyed state is only as fresh as the last update
    // event.
    if (CabinetCommands::IsEnabled(*this, event.GetId()))
        CabinetCommands::Run(*this, event.GetId());
}

void CabinetPane::OnUpdateFolderCommand(wxUpdateUIEvent& event)
{
    event.Enable(CabinetCommands::IsEnabled(*this, event.GetId()));
}
