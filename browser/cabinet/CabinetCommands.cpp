// The cabinet's commands over its selection: the stand-in commands the program runs
// until a command owner is installed (marking folders read or unread, applying the
// filters again), the folders a command acts on, and the header retrievals of the
// selected folders or desks.
#include "browser/cabinet/CabinetPane.h"

#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "articles/ui/ApplyFilters.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "browser/cabinet/DeskListBox.h"
#include "sessions/HeadersTask.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "ui/CommandIds.h"

#include <wx/utils.h>

// ---- the stand-in commands -------------------------------------------------------------

namespace cabinetmarks {

constexpr int kMarkAllRead = CM_MARKALLREAD;
constexpr int kMarkAllUnread = CM_MARKALLUNREAD;
// The questions before every message of the chosen folders changes.
constexpr uint32_t kMarkReadQuestion = 11226;
constexpr uint32_t kMarkUnreadQuestion = 11228;
// The texts of the folder choice of Apply Filters.
constexpr uint32_t kApplyFiltersTitle = 12191;
constexpr uint32_t kApplyFiltersLabel = 12192;

bool IsMarkCommand(int id) { return id == kMarkAllRead || id == kMarkAllUnread; }

} // namespace cabinetmarks

void MarkCabinetFolders(CabinetPane& pane, bool read, bool ask)
{
    std::vector<FolderId> folders = GetCabinetFolders(pane, FolderScope::Selection, 0, 0, ParamId(0));
    if (folders.empty())
        return;
    const uint32_t question = read ? cabinetmarks::kMarkReadQuestion : cabinetmarks::kMarkUnreadQuestion;
    if (ask && !ConfirmIfEnabled(PRM_Confirm_MarkAllRead, question))
        return;
    for (FolderId folder : folders)
        MarkFolderRead(ArticleList::MakeKey(folder), read);
}

bool CabinetCommands::IsEnabled(CabinetPane& pane, int id)
{
    if (cabinetmarks::IsMarkCommand(id) || id == CM_APPLYMSGFILTERS)
        return pane.GetModel() && pane.GetModel()->GetCurrent() >= 0;
    return IsCabinetHeaderCommand(id);
}

void CabinetCommands::Run(CabinetPane& pane, int id)
{
    if (IsCabinetHeaderCommand(id))
        RunCabinetHeaderCommand(pane, id, wxGetKeyState(WXK_SHIFT));
    else if (cabinetmarks::IsMarkCommand(id))
        MarkCabinetFolders(pane, id == cabinetmarks::kMarkAllRead, true);
    else if (id == CM_APPLYMSGFILTERS) {
        // The messages of the chosen folders go through the filters again.
        const std::vector<FolderId> folders =
            GetCabinetFolders(pane, FolderScope::Selection, cabinetmarks::kApplyFiltersTitle,
                              cabinetmarks::kApplyFiltersLabel, ParamId(0));
        if (!folders.empty())
            ApplyFiltersWithSavedMode(folders);
    }
}
uint32_t CabinetCommands::ChooseDesk(wxWindow*, uint32_t) { return 0; }
bool CabinetCommands::RunNewDesk(wxWindow*, std::string&) { return false; }

// ---- the header commands --------------------------------------------------------------

namespace cabinetheaders {

constexpr uint32_t kMsgNothingSelected = 11970;
// The header task's queue kinds: first in the queue, behind the others.
constexpr int kQueueFirst = 0;
constexpr int kQueueLast = 2;

struct HeaderCommand {
    int id;
    FolderScope scope;
    uint32_t titleId, labelId;
    ParamId deskParam;
    uint32_t mode;  // the header task's retrieval kind
};
// CM_SAMPLE (a sample) waits for its dialog and stays disabled.
const HeaderCommand kHeaderCommands[] = {
    {CM_TOOLSRETRIEVENEWARTICLES, FolderScope::Selection, 12253, 11973, ParamId(0), 0},
    {CM_TOOLSRETRIEVEINCURDESK, FolderScope::CurrentDesk, 12253, 11973, ParamId(0), 0},
    {CM_TOOLSRETRIEVEINDESKS, FolderScope::ChosenDesks, 12257, 12258, PRM_Groups_GetNewHeadersDesks, 0},
    {CM_CATCHUP, FolderScope::Selection, 12254, 11975, ParamId(0), 1},
    {CM_RETRIEVEALLSUMMARIES, FolderScope::Selection, 12256, 11979, ParamId(0), 5},
};

QueueCabinetHeadersFn& Queue()
{
    static QueueCabinetHeadersFn queue = [](uint32_t mode, const std::vector<FolderId>& folders, int queueKind) {
        QueueHeadersTasks(mode, folders, queueKind);
    };
    return queue;
}

const HeaderCommand* Find(int id)
{
    for (const HeaderCommand& command : kHeaderCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

} // namespace cabinetheaders

std::vector<FolderId> GetCabinetFolders(CabinetPane& pane, FolderScope scope, uint32_t titleId, uint32_t labelId,
                                        ParamId deskParam)
{
    std::vector<FolderId> folders;
    DeskView* model = pane.GetModel();
    DeskTable* table = model ? model->GetDeskTable() : nullptr;
    if (!table)
        return folders;
    BitSet rows;
    bool cancelled = false;
    if (scope == FolderScope::ChosenDesks) {
        std::set<uint32_t> desks;
        model->GetSelectedDesks(desks, nullptr);
        if (RunSelectDesksDlg(wxGetTopLevelParent(&pane), titleId, labelId, true, false, deskParam, desks))
            rows = table->GetFolderRowsOfDesks(&desks);
        else
            cancelled = true;
    } else if (scope == FolderScope::CurrentDesk) {
        if (model->GetCurrent() >= 0) {
            std::set<uint32_t> desk{model->GetCurrentDesk()};
            rows = table->GetFolderRowsOfDesks(&desk);
        }
    } else {
        // Folder rows of the selection; desk rows count only when no folder is selected.
        BitSet selected = model->ToRowSet(model->GetActionRows());
        std::set<uint32_t> desks;
        BitSetIterator it(selected);
        for (int row; (row = it.Next()) != BitSetIterator::End;) {
            DeskRowInfo info = table->GetRowInfo(row);
            if (info.kind == 1)
                rows.Set(row);
            else if (info.kind == 0)
                desks.insert(info.id);
        }
        if (rows.IsEmpty() && !desks.empty())
            rows = table->GetFolderRowsOfDesks(&desks);
    }
    std::set<FolderId> seen;
    BitSetIterator it(rows);
    for (int row; (row = it.Next()) != BitSetIterator::End;) {
        DeskRowInfo info = table->GetRowInfo(row);
        if (info.kind == 1 && seen.insert(FolderId(info.id)).second)
            folders.push_back(FolderId(info.id));
    }
    if (folders.empty() && !cancelled)
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, cabinetheaders::kMsgNothingSelected);
    return folders;
}

QueueCabinetHeadersFn SetCabinetHeadersQueue(QueueCabinetHeadersFn fn)
{
    QueueCabinetHeadersFn previous = cabinetheaders::Queue();
    cabinetheaders::Queue() =
        fn ? std::move(fn) : [](uint32_t mode, const std::vector<FolderId>& folders, int queueKind) {
            QueueHeadersTasks(mode, folders, queueKind);
        };
    return previous;
}

bool IsCabinetHeaderCommand(int id) { return cabinetheaders::Find(id) != nullptr; }

void RunCabinetHeaderCommand(CabinetPane& pane, int id, bool shift)
{
    const cabinetheaders::HeaderCommand* command = cabinetheaders::Find(id);
    if (!command)
        return;
    std::vector<FolderId> folders =
        GetCabinetFolders(pane, command->scope, command->titleId, command->labelId, command->deskParam);
    if (!folders.empty())
        cabinetheaders::Queue()(command->mode, folders, shift ? cabinetheaders::kQueueFirst : cabinetheaders::kQueueLast);
}
