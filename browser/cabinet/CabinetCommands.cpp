// The cabinet's commands over its selection: the rule that turns the selected desks
// and folders into the folders a command acts on (with its tips), and every folder
// and desk command of the pane's menus: opening, renaming, deleting desks and
// folders, desks of folders, sorting, marking read, filters, purging, repairing,
// properties, header retrieval and the attachment folder.
#include "browser/cabinet/CabinetPane.h"

#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "articles/ui/ApplyFilters.h"
#include "articles/ui/RepairWizard.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ProgramLaunch.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/DeskMgr.h"
#include "browser/cabinet/CabinetDialogs.h"
#include "browser/cabinet/DeskListBox.h"
#include "browser/desks/FolderMaintenance.h"
#include "browser/framework/BrowserServices.h"
#include "browser/nzb/NzbMgr.h"
#include "platform/ProgramLaunch.h"
#include "sessions/HeadersTask.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "store/DefGroupProps.h"
#include "tasks/TaskMgr.h"
#include "ui/CommandIds.h"
#include "ui/StatusLine.h"
#include "ui/WxText.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/resources/ControlPanel.h"
#include "ui/store/SchemeUi.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

namespace cabinetcmds {

// GetSelectedFolderRows shows this when it was told to complain; ChooseFolderDesks asks it quietly
// and shows the message itself.
constexpr uint32_t kMsgNothingSelected = 11970;
// The folder-selection tips: help id, the tip ids of the kinds.
constexpr int kTipHelpId = 20520;
// A selection that mixes folder rows and desk rows has this tip id of its own; the other three tip
// layouts share kTipOther.
constexpr int kTipHetero = 20547;
constexpr int kTipOther = 20520;
// The header task's queue kinds: first in the queue, behind the others.
constexpr int kQueueFirst = 0;
// Taken unless Shift is held when the command runs.
constexpr int kQueueLast = 2;
// CM_SAMPLE passes this mode when PRM_Groups_SampleMode is 1 after its dialog; any other value
// gives kSampleByCountMode.
constexpr uint32_t kSampleByDaysMode = 4;
constexpr uint32_t kSampleByCountMode = 2;
// LaunchAttachmentFolder throws this code, with message 11138 filled with the command line that
// did not start.
constexpr XErrorCode kOpenFolderError = 0x02721444;
constexpr uint32_t kOpenFolderFailed = 11138;
// Paste with nothing on the clipboard it could import.
constexpr uint32_t kMsgNoFilesToPaste = 21530;

// Ties a menu command to the folders it acts on and the task it queues. The scope is that of
// GetSelectedFolderRows: 0 the selection, 2 the desk of the current row, 3 desks ticked in a
// dialog. The title, label and desk parameter reach only that dialog, so they have no effect for
// scopes 0 and 2.
struct HeaderCommand {
    int id;
    int scope;
    uint32_t titleId, labelId;
    ParamId deskParam;
    uint32_t mode;  // the header task's retrieval kind (CM_SAMPLE: its dialog decides)
};
// A row added here is enabled and run without further code, because the default branches of
// IsEnabled and Run both look ids up in this table. The ids must be unique, since the first match
// wins.
const HeaderCommand kHeaderCommands[] = {
    {CM_TOOLSRETRIEVENEWARTICLES, 0, 12253, 11973, ParamId(0), 0},
    {CM_TOOLSRETRIEVEINCURDESK, 2, 12253, 11973, ParamId(0), 0},
    {CM_TOOLSRETRIEVEINDESKS, 3, 12257, 12258, PRM_Groups_GetNewHeadersDesks, 0},
    {CM_CATCHUP, 0, 12254, 11975, ParamId(0), 1},
    {CM_SAMPLE, 0, 12255, 11977, ParamId(0), kSampleByCountMode},
    {CM_RETRIEVEALLSUMMARIES, 0, 12256, 11979, ParamId(0), 5},
};

// Holds the function that RunCabinetHeaderCommand hands its folders to. The static is built on
// first use, so the order in which globals are initialised does not matter, and it is returned by
// reference so that SetCabinetHeadersQueue can replace it.
QueueCabinetHeadersFn& Queue()
{
    static QueueCabinetHeadersFn queue = [](uint32_t mode, const std::vector<FolderId>& folders, int queueKind) {
        QueueHeadersTasks(mode, folders, queueKind);
    };
    return queue;
}

// The pointer leads into the constant table, so it stays valid; null means the id is not a header
// command.
const HeaderCommand* FindHeaderCommand(int id)
{
    for (const HeaderCommand& command : kHeaderCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

// The special folders a delete leaves out, in the order they are named.
const int kUndeletableRoles[] = {2, 5, 7, 1, 4, 6, 0, 3};

// Null when the pane has no model or the model has no table. A caller that got a table may
// therefore use pane.GetModel() without testing it.
DeskTable* TableOf(CabinetPane& pane) { return pane.GetModel() ? pane.GetModel()->GetDeskTable() : nullptr; }

// Turns table rows into folder ids, leaving out desk rows. A folder can have a row on several
// desks, so each id is taken at its first row: rows for folders 7, 9 and 7 give the list 7, 9. If
// `set` is given, its old contents are replaced by the same ids.
std::vector<FolderId> FoldersOfRows(const DeskTable& table, const BitSet& rows, std::set<FolderId>* set)
{
    std::vector<FolderId> folders;
    std::set<FolderId> seen;
    BitSetIterator it(rows);
    for (int row; (row = it.Next()) != BitSetIterator::End;) {
        const DeskRowInfo info = table.GetRowInfo(row);
        if (info.kind == 1 && seen.insert(FolderId(info.id)).second)
            folders.push_back(FolderId(info.id));
    }
    if (set)
        *set = std::move(seen);
    return folders;
}

// Parent for the dialogs: the main window, or the pane's own top-level window while there is none.
wxWindow* MainWindow(CabinetPane& pane)
{
    if (wxWindow* main = PelboMainWinX::Get())
        return main;
    return wxGetTopLevelParent(&pane);
}

} // namespace cabinetcmds

using namespace cabinetcmds;

// ---- the folder-selection rule ------------------------------------------------------------

BitSet GetSelectedFolderRows(CabinetPane& pane, bool complain, bool tip, bool* extended, int scope, uint32_t titleId,
                             uint32_t labelId, ParamId deskParam)
{
    // `scope` decides where the rows come from: 1 the folders of the shown or selected desks, 3
    // the same desks offered in a dialog first, 2 the desk of the current row, anything else the
    // selected rows themselves.
    BitSet rows;
    // Set before the first return, so the caller's flag is defined even when the pane has no
    // table.
    if (extended)
        *extended = false;
    DeskView* model = pane.GetModel();
    DeskTable* table = TableOf(pane);
    if (!table)
        return rows;
    // Cancelling the desk dialog also leaves `rows` empty; this flag keeps the "nothing selected"
    // message from following the user's own cancel.
    bool cancelled = false;
    if (scope == 1 || scope == 3) {
        std::set<uint32_t> desks;
        // A view of one desk uses that desk whatever is selected in it; otherwise the selected
        // desks count.
        if (model->IsOneDesk())
            desks.insert(model->GetShownDesk());
        else
            model->GetSelectedDesks(desks, nullptr);
        // Scope 1 takes the desks as they are. For scope 3 they are the dialog's starting choice,
        // and the set is read back after OK.
        if (scope == 1)
            rows = table->GetFolderRowsOfDesks(&desks);
        else if (RunSelectDesksDlg(MainWindow(pane), titleId, labelId, true, false, deskParam, desks))
            rows = table->GetFolderRowsOfDesks(&desks);
        else
            cancelled = true;
    } else if (scope == 2) {
        // Without a current row the result stays empty and ends in the message below.
        if (model->GetCurrent() >= 0) {
            std::set<uint32_t> desk{model->GetCurrentDesk()};
            rows = table->GetFolderRowsOfDesks(&desk);
        }
    } else {
        // The action rows are indexes into the view, while the table is asked by its own row
        // numbers, so they are converted first.
        const BitSet selected = model->ToRowSet(model->GetActionRows());
        std::set<uint32_t> desks;
        BitSetIterator it(selected);
        for (int row; (row = it.Next()) != BitSetIterator::End;) {
            const DeskRowInfo info = table->GetRowInfo(row);
            if (info.kind == 1)
                rows.Set(row);
            else if (info.kind == 0)
                desks.insert(info.id);
        }
        // Counted before the desks' folders are filled in, because the choice of tip needs the
        // number of folders the user picked. Selected folders win over selected desks: two folders
        // and a desk give just the two folders, while a desk alone gives the folders on it.
        const int folderRows = rows.Count();
        if (folderRows == 0 && !desks.empty())
            rows = table->GetFolderRowsOfDesks(&desks);
        // A tip needs both flags and at least one row, so selecting an empty desk brings the
        // message below and no tip. The last branch is reached with two or more folder rows and no
        // desk.
        if (tip && complain && !rows.IsEmpty()) {
            if (folderRows && !desks.empty())
                RunTipDlgNoText(nullptr, "DLG_FOLDERSELECTIONTIPHETERO", kTipHelpId, kTipHetero);
            else if (!desks.empty())
                RunTipDlgNoText(nullptr, "DLG_FOLDERSELECTIONTIPDESKS", kTipHelpId, kTipOther);
            else if (folderRows == 1)
                RunTipDlgNoText(nullptr, "DLG_FOLDERSELECTIONTIPSINGLE", kTipHelpId, kTipOther);
            else
                RunTipDlgNoText(nullptr, "DLG_FOLDERSELECTIONTIPMULTI", kTipHelpId, kTipOther);
        }
    }
    if (complain && !cancelled && rows.IsEmpty())
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kMsgNothingSelected);
    // Passing `extended` is also the request to include subfolders; with null the rows stay as
    // chosen. It comes after the tips and the message, so these speak of the user's own selection.
    if (extended) {
        const bool added = table->ExtendToSubfolders(rows);
        *extended = added;
    }
    return rows;
}

std::vector<FolderId> GetSelectedFolderList(CabinetPane& pane, bool complain, bool tip, bool* extended, int scope,
                                            uint32_t titleId, uint32_t labelId, ParamId deskParam,
                                            std::set<FolderId>* set)
{
    // Same parameters and same dialogs as GetSelectedFolderRows; this only turns its rows into
    // distinct folder ids. When the pane has no table, `set` is left untouched.
    const BitSet rows = GetSelectedFolderRows(pane, complain, tip, extended, scope, titleId, labelId, deskParam);
    DeskTable* table = TableOf(pane);
    return table ? FoldersOfRows(*table, rows, set) : std::vector<FolderId>();
}

std::set<FolderId> GetSelectedFolderSet(CabinetPane& pane, bool complain, bool tip, bool* extended, int scope,
                                        uint32_t titleId, uint32_t labelId, ParamId deskParam)
{
    // The returned list is dropped; the ids arrive through the last argument, which stays empty if
    // the pane has no table.
    std::set<FolderId> set;
    GetSelectedFolderList(pane, complain, tip, extended, scope, titleId, labelId, deskParam, &set);
    return set;
}

// Picks the menu text that fits the selection, with the same precedence as the selection rule:
// three folders and one desk give `folders`, one desk alone gives `oneDesk`. An empty selection or
// a pane without a model gets `oneFolder`.
uint32_t SelectionText(CabinetPane& pane, uint32_t oneFolder, uint32_t folders, uint32_t oneDesk, uint32_t desks)
{
    DeskView* model = pane.GetModel();
    if (!model)
        return oneFolder;
    int folderRows = 0, deskRows = 0;
    BitSetIterator it(model->GetActionRows());
    // Only "none", "one" and "more" matter, so the walk may stop once both counts have reached 2.
    // The indexes go to the model, not the table, and need no conversion here.
    for (int index; (index = it.Next()) != BitSetIterator::End && (folderRows < 2 || deskRows < 2);) {
        const int kind = model->GetRowInfo(index).kind;
        if (kind == 1)
            ++folderRows;
        else if (kind == 0)
            ++deskRows;
    }
    if (folderRows)
        return folderRows == 1 ? oneFolder : folders;
    if (deskRows)
        return deskRows == 1 ? oneDesk : desks;
    return oneFolder;
}

// ---- header retrieval -------------------------------------------------------------------------

QueueCabinetHeadersFn SetCabinetHeadersQueue(QueueCabinetHeadersFn fn)
{
    // The old function is copied out before it is overwritten, so the caller can put it back
    // later. An empty `fn` restores the default, which queues real header tasks.
    QueueCabinetHeadersFn previous = Queue();
    Queue() = fn ? std::move(fn) : [](uint32_t mode, const std::vector<FolderId>& folders, int queueKind) {
        QueueHeadersTasks(mode, folders, queueKind);
    };
    return previous;
}

bool IsCabinetHeaderCommand(int id) { return FindHeaderCommand(id) != nullptr; }

void RunCabinetHeaderCommand(CabinetPane& pane, int id, bool shift)
{
    const HeaderCommand* command = FindHeaderCommand(id);
    if (!command)
        return;
    // No `extended` pointer is passed, so subfolders are not added to what the user selected.
    std::vector<FolderId> folders = GetSelectedFolderList(pane, true, true, nullptr, command->scope, command->titleId,
                                                          command->labelId, command->deskParam, nullptr);
    if (folders.empty())
        return;
    uint32_t mode = command->mode;
    // The sample dialog opens only after folders were found, so an empty selection never leads to
    // it. Its OK leaves the choice in PRM_Groups_SampleMode, which replaces the mode from the
    // table.
    if (id == CM_SAMPLE) {
        SampleGroupDlg dialog(nullptr);
        if (dialog.RunModal() != ID_RESULT_OK)
            return;
        mode = GetParamInt(PRM_Groups_SampleMode) == 1 ? kSampleByDaysMode : kSampleByCountMode;
    }
    Queue()(mode, folders, shift ? kQueueFirst : kQueueLast);
}

// ---- the commands ---------------------------------------------------------------------------

void MarkCabinetFolders(CabinetPane& pane, bool read, bool ask)
{
    DeskTable* table = TableOf(pane);
    if (!table)
        return;
    // `ask` also switches the tips: a call without questions shows no tips, but still reports an
    // empty selection.
    BitSet rows = GetSelectedFolderRows(pane, true, ask, nullptr, 0, read ? 12175 : 12177, read ? 12176 : 12178,
                                        ParamId(0));
    if (rows.IsEmpty())
        return;
    // Subfolders are added only on this path; with `ask` false, just the selected folders are
    // marked.
    if (ask) {
        // Collapsed rows hide subfolders that the command reaches too: say so.
        const BitSet& collapsed = pane.GetModel()->GetCollapsed();
        bool hidden = false;
        // The loop adds to `rows`, so it walks a copy and tests only the rows the user chose for
        // being collapsed.
        const BitSet chosen(rows);
        BitSetIterator it(chosen);
        for (int row; (row = it.Next()) != BitSetIterator::End;) {
            if (!collapsed.Test(row))
                continue;
            // Each collapsed row is extended by itself, so subfolders of an expanded row are not
            // pulled in. `hidden` is set only if rows were really added, which keeps the plain
            // question for a collapsed row that brings none.
            BitSet one;
            one.Set(row);
            if (table->ExtendToSubfolders(one)) {
                rows |= one;
                hidden = true;
            }
        }
        // Marking read asks 13851 with hidden subfolders and 11226 without; marking unread asks
        // 13852 or 11228. One parameter switches off the question for both directions.
        const uint32_t question = read ? (hidden ? 13851 : 11226) : (hidden ? 13852 : 11228);
        if (!ConfirmIfEnabled(PRM_Confirm_MarkAllRead, question))
            return;
    }
    for (FolderId folder : FoldersOfRows(*table, rows, nullptr))
        MarkCabinetFolder(folder, read);
}

void MarkCabinetFolder(FolderId folder, bool read)
{
    FolderMgrX* folders = GetFolderMgr();
    if (!folders || !folders->FolderExists(folder))
        return;
    // As the test below uses them, counters[0] is the number of messages and counters[1] the
    // unread ones. With 10 messages, 4 of them unread, both directions go on; with 10 of 10
    // unread, marking unread returns early, and an empty folder returns either way.
    const FolderDisplayInfo info = folders->GetFolderDisplayInfo(folder);
    // Only folders whose messages change: unread ones to mark read, read ones to mark unread.
    if (read ? info.counters[1] == 0 : info.counters[1] >= info.counters[0])
        return;
    MarkFolderRead(ArticleList::MakeKey(folder), read);
}

namespace cabinetcmds {

void MarkViewRead(CabinetPane& pane)
{
    DeskView* model = pane.GetModel();
    DeskTable* table = TableOf(pane);
    // The table is tested first: without it the model may be null, and the question must not
    // appear.
    if (!table || !ConfirmIfEnabled(PRM_Confirm_MarkAllGroupsRead, model->IsOneDesk() ? 12207 : 11227))
        return;
    BitSet rows;
    // A one-desk view is taken index by index, each converted to a table row, so the marking stays
    // within that view. Desk rows among them do no harm, since FoldersOfRows skips them.
    if (model->IsOneDesk()) {
        for (int index = 0; index < model->GetCount(); ++index)
            rows.Set(model->VisibleToRow(index));
    } else {
        rows = table->GetFolderRows(false);
    }
    for (FolderId folder : FoldersOfRows(*table, rows, nullptr))
        MarkCabinetFolder(folder, true);
}

void RenameCurrent(CabinetPane& pane)
{
    DeskView* model = pane.GetModel();
    DeskTable* table = TableOf(pane);
    if (!table || model->GetCurrent() < 0)
        return;
    // Renaming works on the current row, not on the selection.
    const int row = model->VisibleToRow(model->GetCurrent());
    const DeskRowInfo info = table->GetRowInfo(row);
    // Only desks (kind 0) and folders (kind 1) can be renamed.
    if (info.kind > 1)
        return;
    const bool isDesk = info.kind == 0;
    const bool dotted = !isDesk && GetFolderMgr()->IsNewsgroupFolder(FolderId(info.id));
    RenameFolderDlg dialog(nullptr, *table, row, isDesk, info.name, dotted);
    // Confirming the old name counts as a cancel, so the table is not touched for nothing.
    if (dialog.RunModal() != ID_RESULT_OK || dialog.GetNewName() == info.name)
        return;
    table->RenameRow(row, dialog.GetNewName());
    pane.RefreshTitle();
}

void DeleteSelectedDesks(CabinetPane& pane)
{
    DeskTable* table = TableOf(pane);
    if (!table)
        return;
    std::set<uint32_t> desks;
    pane.GetModel()->GetSelectedDesks(desks, nullptr);
    if (desks.empty())
        return;
    // The desk of all folders stops the whole command: if it is among three selected desks, none
    // of the three is deleted.
    if (desks.count(GetAllFoldersDeskUid())) {
        const std::string name = GetAllFoldersDeskName();
        // The text goes through "%s" because a desk name may contain a percent sign, which would
        // otherwise be read as a format.
        MessageBoxFmt(nullptr, wxOK | wxICON_EXCLAMATION, nullptr, "%s", FormatMsg(11923, name.c_str()).c_str());
        return;
    }
    std::string question;
    // One desk is asked about by name, several by their number.
    if (desks.size() == 1) {
        const Desk* desk = GetDeskMgr()->GetDesk(*desks.begin());
        question = FormatMsg(11921, desk ? desk->name.c_str() : "");
    } else {
        question = FormatMsg(11922, int(desks.size()));
    }
    if (MessageBoxFmt(nullptr, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr, "%s", question.c_str()) ==
        ID_RESULT_YES) {
        table->DeleteDesks(desks);
        pane.RefreshTitle();
    }
}

void RemoveFromDesk(CabinetPane& pane)
{
    DeskTable* table = TableOf(pane);
    if (!table)
        return;
    const BitSet rows = GetSelectedFolderRows(pane, true, true, nullptr, 0, 11966, 11967, ParamId(0));
    if (rows.IsEmpty())
        return;
    const uint32_t all = GetAllFoldersDeskUid();
    BitSet top;
    BitSetIterator it(rows);
    for (int row; (row = it.Next()) != BitSetIterator::End;) {
        // A single row on the desk of all folders ends the command before anything has changed,
        // whatever else is selected.
        if (table->GetRowDeskUid(row) == all) {
            const std::string name = GetAllFoldersDeskName();
            MessageBoxFmt(nullptr, wxOK | wxICON_EXCLAMATION, nullptr, "%s", FormatMsg(11920, name.c_str()).c_str());
            return;
        }
        // Only folders directly under a desk are removed; deeper rows are left out silently as
        // long as one at depth 1 is selected.
        if (table->GetRowInfo(row).depth == 1)
            top.Set(row);
    }
    if (top.IsEmpty()) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, 13843);
        return;
    }
    // The wording follows the rows that will really go: three selected rows with one at depth 1
    // get the singular question 11924.
    if (MessageBoxMsg(nullptr, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0, top.Count() == 1 ? 11924 : 11925) ==
        ID_RESULT_YES)
        table->MoveRows(false, false, top, -1, -1, 0);
}

void DeleteSelectedFolders(CabinetPane& pane)
{
    bool extended = false;
    // Passing `extended` brings the subfolders into the list, and the flag later picks a question
    // that fits this.
    std::vector<FolderId> list = GetSelectedFolderList(pane, true, true, &extended, 0, 11962, 11963, ParamId(0), nullptr);
    if (list.empty())
        return;
    FolderMgrX* folders = GetFolderMgr();
    std::string special;
    // Special folders are taken out of the list and named in one message, while the rest can still
    // be deleted. A folder serving two roles is named once, because it has left the list by the
    // second role.
    for (int role : kUndeletableRoles) {
        const FolderId folder = folders->GetSpecialFolder(role);
        auto found = std::find(list.begin(), list.end(), folder);
        if (!folder || found == list.end())
            continue;
        list.erase(found);
        // The precision cuts each path at 200 characters.
        special += Format("\r\n        %.200s", folders->GetFolderPath(folder).c_str());
    }
    if (!special.empty()) {
        const std::string text = Resources::GetString(12046) + special;
        MessageBoxFmt(nullptr, wxOK | wxICON_EXCLAMATION, nullptr, "%s", text.c_str());
    }
    // Tested again, since the selection may have held nothing but special folders.
    if (list.empty())
        return;
    std::string text, label;
    const char* layout;
    if (list.size() == 1) {
        // The path is shown in a dialog label, where a single ampersand would mark a shortcut key
        // instead of being displayed.
        text = EscapeAmpersands(FormatMsg(10442, folders->GetFolderPath(list.front()).c_str()));
        label = Resources::GetString(10443);
        layout = "DLG_DELETEFOLDERQUERY";
    } else {
        // The count is taken after the special folders were removed, and includes subfolders that
        // were added.
        text = FormatMsg(extended ? 13844 : 10439, int(list.size()));
        label = Resources::GetString(10441);
        layout = "DLG_DELETEFOLDERQUERYSHORT";
    }
    // With the confirmation switched off, the folders are deleted without this dialog; the notice
    // about special folders still appears.
    if (GetParamBool(PRM_Confirm_DeleteGroup)) {
        DeleteFolderQueryDlg dialog(nullptr, layout, text, label);
        if (dialog.RunModal() != ID_RESULT_OK)
            return;
    }
    // Shows the wait cursor until the function returns; it is created after the dialogs so that
    // they keep the normal one.
    wxBusyCursor busy;
    GetDeskMgr()->DeleteFolders(list);
}

void ChooseFolderDesks(CabinetPane& pane)
{
    DeskTable* table = TableOf(pane);
    if (!table)
        return;
    std::set<FolderId> chosen;
    // Asked for without complaint or tips. The list goes to SetFolderDesks, and the set serves the
    // lookups in the loop below.
    const std::vector<FolderId> list = GetSelectedFolderList(pane, false, false, nullptr, 0, 0, 0, ParamId(0), &chosen);
    if (list.empty()) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kMsgNothingSelected);
        return;
    }
    const uint32_t all = GetAllFoldersDeskUid();
    std::set<uint32_t> desks;
    // Preselects each desk that holds at least one of the chosen folders: with one folder on desks
    // 2 and 3 and another on 3, both 2 and 3 are ticked. The desk of all folders is left out of
    // this choice.
    for (int row = 0; row < table->GetRowCount(); ++row) {
        const DeskRowInfo info = table->GetRowInfo(row);
        if (info.kind == 1 && chosen.count(FolderId(info.id)) && table->GetRowDeskUid(row) != all)
            desks.insert(table->GetRowDeskUid(row));
    }
    // The one resulting set is applied to the whole list, so folders that stood on different desks
    // are given the same desks.
    if (RunSelectDesksDlg(MainWindow(pane), 12260, 12261, false, true, PRM_Null, desks))
        table->SetFolderDesks(list, desks);
}

void SortSelection(CabinetPane& pane)
{
    DeskTable* table = TableOf(pane);
    if (!table)
        return;
    bool desks = false;
    // Uses the rows a drag would take; whether these are desks or folders makes no difference
    // here.
    const BitSet rows = pane.GetModel()->GetDragRows(desks);
    if (!rows.IsEmpty())
        table->SortRows(rows);
}

void ApplyFilters(CabinetPane& pane)
{
    const std::vector<FolderId> folders =
        GetSelectedFolderList(pane, true, true, nullptr, 0, 12191, 12192, ParamId(0), nullptr);
    if (!folders.empty())
        ApplyFiltersWithSavedMode(folders);
}

void Purge(CabinetPane& pane)
{
    DeskTable* table = TableOf(pane);
    const BitSet rows = GetSelectedFolderRows(pane, true, true, nullptr, 0, 12193, 12194, ParamId(0));
    // Purging works on rows rather than folder ids, so it needs the table as well. Without a table
    // the rows came back empty and no message was shown.
    if (table && !rows.IsEmpty())
        PurgeSelectedRows(*table, rows);
}

void Repair(CabinetPane& pane)
{
    // Refused while tasks are pending, and checked first so that nobody is led through the
    // selection tips in vain. With no task manager there is nothing to wait for.
    if (TaskMgr* tasks = TaskMgr::Get(); tasks && tasks->HasPendingTasks()) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, 12556);
        return;
    }
    const std::vector<FolderId> folders =
        GetSelectedFolderList(pane, true, true, nullptr, 0, 12554, 12557, ParamId(0), nullptr);
    if (!folders.empty())
        RunRepairWizard(MainWindow(pane), folders);
}

void OpenAttachmentDir(CabinetPane& pane)
{
    // Goes by the current folder and ignores the selection; 0 means there is none to open.
    const FolderId folder = pane.GetCurrentFolder();
    if (!folder)
        return;
    std::string directory;
    GetFolderProps(ArticleList::MakeKey(folder), true).GetAttachmentDir(directory, true, true, false);
    // A program that cannot be started comes out of here as an XError for the caller.
    LaunchAttachmentFolder(directory);
}

void PasteFiles(CabinetPane& pane)
{
    bool imported = false;
    // Close has to follow a successful Open on every path, or other programs stay locked out of
    // the clipboard; that is why the inner tests do not return early.
    if (wxTheClipboard && wxTheClipboard->Open()) {
        wxFileDataObject files;
        if (wxTheClipboard->IsSupported(wxDF_FILENAME) && wxTheClipboard->GetData(files)) {
            std::vector<std::string> names;
            for (const wxString& name : files.GetFilenames())
                names.push_back(WxToAnsi(name));
            // Pasted files are treated like files dropped on the current row, and the result tells
            // whether they were accepted.
            imported = pane.GetModel()->DropFiles(names, pane.GetModel()->GetCurrent());
        }
        wxTheClipboard->Close();
    }
    // One status text covers a clipboard that would not open, one without files, and files that
    // were not accepted.
    if (!imported)
        ShowStatusLine(&pane, Resources::GetString(kMsgNoFilesToPaste));
}

} // namespace cabinetcmds

void LaunchAttachmentFolder(const std::string& directory)
{
    // The directory is one argument of the program, never read by a shell.
    const platform::CommandArgs command =
        platform::BuildCommandLine(GetParamString(PRM_Attachment_OpenFoldersCmd), directory, false);
    std::string errorText;
    // Failure is reported by exception, with the full command line in the message, so a wrong
    // setting can be seen there.
    if (!LaunchProgram(command, errorText))
        throw XError(kOpenFolderError, -1, FormatMsg(kOpenFolderFailed, platform::CommandLineText(command).c_str()));
}

// ---- the table of commands ----------------------------------------------------------------------

bool CabinetCommands::IsEnabled(CabinetPane& pane, int id)
{
    DeskView* model = pane.GetModel();
    if (!model)
        return false;
    // A current row is enough; nothing has to be selected.
    const bool any = model->GetSelectedCount() > 0 || model->GetCurrent() >= 0;
    switch (id) {
    case CM_MARKALLREAD:
    case CM_MARKALLUNREAD:
    case CM_APPLYMSGFILTERS:
    case CM_RENAMEFOLDERDESK:
    case CM_DELETEGROUP:
    case CM_REMOVEFOLDERFROMDESK:
    case CM_ASSIGNFOLDERTODESKS:
    case CM_SORTFOLDERS:
    case CM_PURGESELECTEDGROUPS:
    case CM_REPAIR:
        return any;
    // Works on the view as a whole, so it needs rows but no selection.
    case CM_MARKALLGROUPSREAD:
        return model->GetCount() > 0;
    // Asks for the desks the way DeleteSelectedDesks does. The desk of all folders still enables
    // the command; it is refused when the command runs.
    case CM_DELETEDESK: {
        std::set<uint32_t> desks;
        model->GetSelectedDesks(desks, nullptr);
        return !desks.empty();
    }
    case CM_FOLDERPROPS:
    case CM_GROUPPROPS:
        return GroupPropsDlgRunner::HasDialog() && any;
    case CM_OPENATTACHMENTFOLDER:
        return model->IsCurrentFolder();
    case CM_EDITPASTE:
        return model->IsCurrentFolder();
    default:
        // An id that no case names and the header table does not hold is disabled.
        return IsCabinetHeaderCommand(id) && any;
    }
}

// Dispatches without asking IsEnabled. Ids it does not know are ignored.
void CabinetCommands::Run(CabinetPane& pane, int id)
{
    switch (id) {
    case CM_MARKALLREAD: MarkCabinetFolders(pane, true, true); break;
    case CM_MARKALLUNREAD: MarkCabinetFolders(pane, false, true); break;
    case CM_MARKALLGROUPSREAD: MarkViewRead(pane); break;
    case CM_APPLYMSGFILTERS: ApplyFilters(pane); break;
    case CM_RENAMEFOLDERDESK: RenameCurrent(pane); break;
    case CM_DELETEDESK: DeleteSelectedDesks(pane); break;
    case CM_REMOVEFOLDERFROMDESK: RemoveFromDesk(pane); break;
    case CM_DELETEGROUP: DeleteSelectedFolders(pane); break;
    case CM_ASSIGNFOLDERTODESKS: ChooseFolderDesks(pane); break;
    case CM_SORTFOLDERS: SortSelection(pane); break;
    case CM_PURGESELECTEDGROUPS: Purge(pane); break;
    case CM_REPAIR: Repair(pane); break;
    case CM_FOLDERPROPS:
    case CM_GROUPPROPS: EditCabinetFolderProps(pane); break;
    case CM_OPENATTACHMENTFOLDER: OpenAttachmentDir(pane); break;
    case CM_EDITPASTE: PasteFiles(pane); break;
    default:
        // The Shift key is read at the moment the command runs, and puts the header tasks first in
        // the queue.
        if (IsCabinetHeaderCommand(id))
            RunCabinetHeaderCommand(pane, id, wxGetKeyState(WXK_SHIFT));
        break;
    }
}

// Returns 0 when the dialog is cancelled, so callers must take 0 as "no desk chosen".
uint32_t CabinetCommands::ChooseDesk(wxWindow* parent, uint32_t preselected)
{
    SelectDeskDlg dialog(parent, preselected);
    return dialog.RunModal() == ID_RESULT_OK ? dialog.GetDesk() : 0;
}

// Only asks for the name; creating the desk is left to the caller. On cancel `name` is not
// changed.
bool CabinetCommands::RunNewDesk(wxWindow* parent, std::string& name)
{
    NewDeskDlg dialog(parent);
    if (dialog.RunModal() != ID_RESULT_OK)
        return false;
    name = dialog.GetNewName();
    return true;
}

namespace cabinetcmds {

// New Desk from a dialog without a browse window (the new-folder dialog's button).
struct NewDeskRegistration {
    // Runs while the program's globals are initialised, so the service is in place before any
    // dialog can call it.
    NewDeskRegistration()
    {
        GetBrowserServices().runNewDesk = []() -> uint32_t {
            std::string name;
            if (!CabinetCommands::RunNewDesk(PelboMainWinX::Get(), name))
                return 0;
            // Gives access to the desk table without a cabinet pane. The view is a local that
            // outlives the NewDesk call, so the table is used while its view exists. The result is
            // 0 on cancel or without a table.
            DeskTableDocView view;
            return view.GetDeskTable() ? view.GetDeskTable()->NewDesk(name) : 0;
        };
    }
} g_newDeskRegistration;

} // namespace cabinetcmds
