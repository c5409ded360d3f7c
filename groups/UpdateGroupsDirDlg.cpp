/*
 * Runs the dialog from the menu command to the queued tasks. ShowUpdateGroupsDirDlg collects a row
 * per news server and opens the dialog only if one can be chosen; the constructor then applies the
 * saved settings to the rows and fills the list. From there m_rows holds the truth and the list's
 * first column only mirrors it: buttons and activated items change states through SetRowState,
 * followed by UpdateOkButton. TransferDataFromWindow reads the rows, not the list, to save the
 * settings and queue the tasks.
 */
#include "groups/UpdateGroupsDirDlg.h"

#include "base/AbsDate.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "groups/GetGroups.h"
#include "groups/UpdateGroupsMode.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ServerRecords.h"
#include "settings/Params.h"
#include "tasks/TaskMgr.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"

#include <cstdlib>
#include <cstring>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>

namespace updategroupsdlg {

constexpr int kHelpId = CM_UPDATEGROUPLISTS;
// The menu command that opens the dialog (Action, Online).
constexpr int kCommandId = CM_UPDATEGROUPLISTS;
constexpr uint32_t kMsgNothingToChoose = 11843;
constexpr uint32_t kMsgChosen = 11845;
constexpr uint32_t kMsgBusy = 11878;
// The last retrieval as the list shows it, in local time.
constexpr const char* kDatePattern = "d MMM yyyy HH:mm";

// A row that is not chosen has an empty state cell.
std::string StateText(int state)
{
    switch (state) {
    case UpdateGroupsDirDlg::Chosen:
        return Resources::GetString(kMsgChosen);
    case UpdateGroupsDirDlg::Busy:
        return Resources::GetString(kMsgBusy);
    default:
        return std::string();
    }
}

} // namespace updategroupsdlg

// The three buttons act on many rows, while activating an item toggles just that one; all of them
// end in SetRowState.
wxBEGIN_EVENT_TABLE(UpdateGroupsDirDlg, FDialog)
    EVT_BUTTON(UpdateGroupsDirDlg::ID_SELECT_ALL, UpdateGroupsDirDlg::OnSelectAll)
    EVT_BUTTON(UpdateGroupsDirDlg::ID_SELECT_NONE, UpdateGroupsDirDlg::OnSelectNone)
    EVT_BUTTON(UpdateGroupsDirDlg::ID_TOGGLE, UpdateGroupsDirDlg::OnToggleSelected)
    EVT_LIST_ITEM_ACTIVATED(UpdateGroupsDirDlg::ID_SERVERS, UpdateGroupsDirDlg::OnItemActivated)
wxEND_EVENT_TABLE()

std::vector<UpdateGroupsDirDlg::ServerRow> UpdateGroupsDirDlg::CollectRows()
{
    NewsServers servers;
    NewsServerMgrX::CopyServers(servers);
    std::vector<ServerRow> rows;
    rows.reserve(servers.GetCount());
    TaskMgr* mgr = TaskMgr::Get();
    for (auto it = servers.FirstItem(); it != servers.End(); ++it) {
        NewsServer server = servers.GetItem(it);
        ServerRow row;
        row.uid = server.GetUid();
        row.name = server.GetName();
        row.hasLastRetrieval = server.HasLastRetrievalDate();
        row.lastRetrieval = server.GetLastRetrievalDate();
        // The queue is asked once, here; a row does not change to or from busy while the dialog is
        // open. Every other server starts as chosen, and the constructor takes out those the user
        // left out before.
        row.state = mgr->IsQueued(GetGroupsTask::OrderOf(row.uid)) ? Busy : Chosen;
        rows.push_back(row);
    }
    return rows;
}

int UpdateGroupsDirDlg::CountChoosable(const std::vector<ServerRow>& rows)
{
    int n = 0;
    // Rows that are not chosen count too, so the dialog still opens when the user left out every
    // server last time.
    for (const ServerRow& row : rows)
        if (row.state != Busy)
            ++n;
    return n;
}

UpdateGroupsDirDlg::UpdateGroupsDirDlg(wxWindow* parent, std::vector<ServerRow> rows)
    : FDialog(parent, "DLG_UPDATEGROUPSDIR", updategroupsdlg::kHelpId), m_rows(std::move(rows))
{
    // Any saved value other than UGM_NEW_GROUPS selects the full list, so an unexpected number in
    // the settings still gives a valid choice.
    if (auto* mode = dynamic_cast<UpdateGroupsModeRadioBox*>(FRadioBox::Find(this, ID_MODE)))
        mode->SelectEnum(GetParamInt(PRM_Groups_UpdateMode) == UGM_NEW_GROUPS ? UGM_NEW_GROUPS : UGM_FULL_LIST);
    SetCheck(ID_DESCRIPTIONS, GetParamBool(PRM_Groups_GetDescriptions));

    // Servers the user left out last time stay out.
    std::string noUpdate = GetParamString(PRM_Groups_NoUpdateServers);
    // strtok writes terminators into the text it splits, which is why it works on a local string.
    // Runs of separators count as one: "12, 34" gives 12 and 34.
    for (char* piece = std::strtok(noUpdate.data(), " ,"); piece; piece = std::strtok(nullptr, " ,")) {
        char* end = nullptr;
        unsigned long uid = std::strtoul(piece, &end, 10);
        // A piece with anything after its digits, such as "12x", is skipped as a whole instead of
        // being read as 12.
        if (*end != '\0')
            continue;
        // A uid whose server no longer exists finds no row here and so drops out of the setting at
        // the next OK.
        for (ServerRow& row : m_rows)
            if (row.uid == uid && row.state != Busy)
                row.state = NotChosen;
    }

    auto* list = FindControlOf<FListCtrl>(ID_SERVERS);
    for (size_t i = 0; list && i < m_rows.size(); ++i) {
        const ServerRow& row = m_rows[i];
        // The row has to exist before its columns can be set. Its list index equals its index in
        // m_rows; ToggleSelected and OnItemActivated rely on that, so the list must not be sorted
        // on its own.
        list->InsertItem(long(i), wxString());
        list->SetItem(long(i), 0, AnsiToWx(updategroupsdlg::StateText(row.state)));
        list->SetItem(long(i), 1, AnsiToWx(row.name));
        std::string date = "-";
        if (row.hasLastRetrieval) {
            // Stored in UTC; shown in the local zone.
            AbsDate utc(row.lastRetrieval, 0);
            date = AbsDate(time_t(utc.ToTimeT()), AbsDate::LocalBias).FormatPattern(updategroupsdlg::kDatePattern);
        }
        list->SetItem(long(i), 2, AnsiToWx(date));
    }
    if (list && !m_rows.empty())
        list->SelectAndShowItem(0);
    // The saved settings may have left no row chosen, so the button needs its first state here.
    UpdateOkButton();
}

void UpdateGroupsDirDlg::ShowRowState(size_t row)
{
    if (auto* list = FindControlOf<FListCtrl>(ID_SERVERS))
        list->SetItem(long(row), 0, AnsiToWx(updategroupsdlg::StateText(m_rows[row].state)));
}

// Leaves a busy row's state alone, so callers need not check for it. The OK button is not updated
// here: callers do that once after their last change, which spares a scan of the rows for each row
// changed.
void UpdateGroupsDirDlg::SetRowState(size_t row, bool chosen)
{
    if (row >= m_rows.size())
        return;
    if (m_rows[row].state != Busy)
        m_rows[row].state = chosen ? Chosen : NotChosen;
    ShowRowState(row);
}

void UpdateGroupsDirDlg::SelectAll()
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        SetRowState(i, true);
    UpdateOkButton();
}

void UpdateGroupsDirDlg::SelectNone()
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        SetRowState(i, false);
    UpdateOkButton();
}

void UpdateGroupsDirDlg::ToggleSelected()
{
    auto* list = FindControlOf<FListCtrl>(ID_SERVERS);
    if (!list)
        return;
    // Each highlighted row flips by itself, so a mixed highlight is swapped, not made uniform:
    // chosen, not chosen becomes not chosen, chosen.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (list->IsRowSelected(long(i)))
            SetRowState(i, m_rows[i].state != Chosen);
    UpdateOkButton();
}

void UpdateGroupsDirDlg::UpdateOkButton()
{
    bool any = false;
    // Busy rows do not count, since OK queues nothing for them.
    for (const ServerRow& row : m_rows)
        any = any || row.state == Chosen;
    EnableControlKeepFocus(wxID_OK, any, wxID_CANCEL);
}

void UpdateGroupsDirDlg::OnSelectAll(wxCommandEvent&) { SelectAll(); }
void UpdateGroupsDirDlg::OnSelectNone(wxCommandEvent&) { SelectNone(); }
void UpdateGroupsDirDlg::OnToggleSelected(wxCommandEvent&) { ToggleSelected(); }

void UpdateGroupsDirDlg::OnItemActivated(wxListEvent& event)
{
    long row = event.GetIndex();
    // The sign is tested before the index is converted to an unsigned type.
    if (row >= 0 && size_t(row) < m_rows.size()) {
        SetRowState(size_t(row), m_rows[size_t(row)].state != Chosen);
        UpdateOkButton();
    }
}

bool UpdateGroupsDirDlg::TransferDataFromWindow()
{
    // Stays in force when the layout has no mode box.
    int mode = UGM_FULL_LIST;
    if (auto* box = dynamic_cast<UpdateGroupsModeRadioBox*>(FRadioBox::Find(this, ID_MODE)))
        mode = box->GetSelectedEnum();
    bool descriptions = GetCheck(ID_DESCRIPTIONS);
    SetParamInt(PRM_Groups_UpdateMode, mode);
    SetParamBool(PRM_Groups_GetDescriptions, descriptions);
    std::string noUpdate;
    for (const ServerRow& row : m_rows) {
        // The setting stores the servers left out, not the chosen ones, so a server added later
        // starts as chosen. Rows 3 and 7 left out give "3,7", which the constructor splits again.
        // A busy row fits neither branch.
        if (row.state == NotChosen) {
            if (!noUpdate.empty())
                noUpdate += ",";
            noUpdate += std::to_string(row.uid);
        } else if (row.state == Chosen) {
            // A server never asked gets the whole list whatever the mode.
            bool newOnly = mode == UGM_NEW_GROUPS && row.hasLastRetrieval;
            // One task per server, each with its own newOnly: in new-groups mode a server with a
            // retrieval date is asked for new groups since then, while one without a date in the
            // same run gets false.
            QueueTask(new GetGroupsTask(ServerKey(SK_NNTP, int(row.uid)), row.name, newOnly, descriptions,
                                        row.lastRetrieval));
        }
    }
    SetParamString(PRM_Groups_NoUpdateServers, noUpdate);
    // Comes after the last Set call, so that the mode, the descriptions flag and the server list
    // are committed together.
    CommitParams();
    return true;
}

void ShowUpdateGroupsDirDlg()
{
    std::vector<UpdateGroupsDirDlg::ServerRow> rows = UpdateGroupsDirDlg::CollectRows();
    // Must come before the dialog is built, whose constructor expects a choosable row, and before
    // the rows are moved into it.
    if (UpdateGroupsDirDlg::CountChoosable(rows) == 0) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, updategroupsdlg::kMsgNothingToChoose);
        return;
    }
    UpdateGroupsDirDlg dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, std::move(rows));
    dialog.RunModal();
}

namespace updategroupsdlg {
// Constructing this global at program start ties the menu command to the function; no other code
// here refers to it.
AppCommandRegistrar g_command(kCommandId, &ShowUpdateGroupsDirDlg);
} // namespace updategroupsdlg
