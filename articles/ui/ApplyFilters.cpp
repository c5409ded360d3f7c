/*
 * Runs the filters over stored messages again, for one row, one folder or several. The choice of
 * filter sets is an int that the dialog edits through a pointer, so the caller's variable holds
 * the new bits as soon as OK transfers them. A run over several folders first collects the folders
 * that hold messages and their total, then passes them one by one to RefilterFolder under a single
 * progress window. DialogProgress carries the row reports from there to that window.
 */
#include "articles/ui/ApplyFilters.h"

#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "articles/folder/Refilter.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ProgressHook.h"
#include "base/UiStrings.h"
#include "settings/Params.h"
#include "store/Document.h"
#include "store/FolderMgr.h"
#include "ui/ProgressDlg.h"
#include "ui/WxText.h"

#include <wx/app.h>

namespace applyfilters {

constexpr uint32_t kFolderWindowsTitle = 12189;
constexpr uint32_t kProgressLabel = 10538;
constexpr int kProgressHelp = 20258;

// The progress dialog as the article list's refilter reports to it.
class DialogProgress : public ProgressWindow {
public:
    // Keeps only a reference, so the dialog must outlive this object; ApplyFiltersToFolders
    // declares the dialog first for that reason.
    explicit DialogProgress(ProgressDlg& dlg) : m_dlg(dlg) {}
    void Show() override { m_dlg.Show(); }
    void SetRange(uint32_t n) override { m_dlg.SetRange(n); }
    void Advance(uint32_t n) override { m_dlg.Advance(n); }
    bool IsCancelled() override { return m_dlg.IsCancelled(); }

private:
    ProgressDlg& m_dlg;
};

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

} // namespace applyfilters

ApplyFiltersDlg::ApplyFiltersDlg(wxWindow* parent, uint32_t messageId, int* mode)
    : FDialog(parent, "DLG_APPLYFILTERS", int(messageId)), m_mode(mode)
{
    SetTitle(AnsiToWx(Resources::GetString(messageId)));
    TransferDataToWindow();
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

bool ApplyFiltersDlg::TransferDataToWindow()
{
    SetCheck(ID_USENET, (*m_mode & 1) != 0);
    SetCheck(ID_MAIL, (*m_mode & 2) != 0);
    return true;
}

// Rebuilds the whole value from the two boxes: both ticked gives 3, mail alone 2, neither 0. Other
// bits that were in the mode are dropped.
bool ApplyFiltersDlg::TransferDataFromWindow()
{
    *m_mode = (GetCheck(ID_USENET) ? 1 : 0) | (GetCheck(ID_MAIL) ? 2 : 0);
    return true;
}

void ApplyFiltersToList(FolderId folder, ProgressWindow* progress, int32_t index, int mode)
{
    RefilterFolder(ArticleList::MakeKey(folder), progress, index, mode);
}

void ApplyFiltersToFolder(FolderId folder, int32_t index, int mode)
{
    // A single row skips the counting and the progress window; a negative index takes the same
    // path as a list of one folder.
    if (index >= 0)
        ApplyFiltersToList(folder, nullptr, index, mode);
    else
        ApplyFiltersToFolders({folder}, mode);
}

std::vector<FolderId> FoldersWithMessages(const std::vector<FolderId>& folders, uint32_t& total)
{
    std::vector<FolderId> filled;
    total = 0;
    FolderMgrX* manager = GetFolderMgr();
    for (FolderId folder : folders) {
        // An open list knows its rows; for the others the folder record's count
        // serves, so that no folder's files are touched to find it empty.
        int64_t count = 0;
        if (DocMgrX::Get()->IsDocumentOpen(ArticleList::MakeKey(folder)) || !manager) {
            count = GetFolderMessageCount(folder);
        } else {
            // The record belongs to the manager, so its count is copied out while the lock is
            // held.
            CritSectLock lock(manager->GetLock());
            if (const FolderRec* record = manager->FindRec(folder))
                count = record->counters[0];
        }
        // Skipping counts below 1 also protects the unsigned sum: -1 cast to uint32_t would add
        // 4294967295.
        if (count <= 0)
            continue;
        filled.push_back(folder);
        total += uint32_t(count);
    }
    return filled;
}

void ApplyFiltersToFolders(const std::vector<FolderId>& folders, int mode)
{
    using namespace applyfilters;
    uint32_t total = 0;
    const std::vector<FolderId> filled = FoldersWithMessages(folders, total);
    if (total == 0)
        return;
    ProgressDlg dlg(MainWindow(), "DLG_PROGRESS", kProgressHelp, 0, true, Resources::GetString(kProgressLabel));
    DialogProgress progress(dlg);
    if (total > 1) {
        // One range spans all folders: counts of 120, 0 and 30 give a range of 150 and two folders
        // to visit.
        dlg.SetRange(total);
        dlg.Show();
    }
    FolderMgrX* manager = GetFolderMgr();
    for (FolderId folder : filled) {
        // Cancelling is tested between folders here; folders already refiltered stay as they are.
        if (dlg.IsCancelled())
            break;
        const std::string path = manager ? manager->GetFolderPath(folder) : std::string();
        dlg.SetControlTextFitted(ProgressDlg::ID_TEXT, FormatMsg(kProgressLabel, path.c_str()), 2);
        ApplyFiltersToList(folder, &progress, -1, mode);
    }
    dlg.Hide();
}

bool RunApplyFiltersDlg(const std::vector<FolderId>& folders, int& mode, uint32_t messageId)
{
    ApplyFiltersDlg dlg(applyfilters::MainWindow(), messageId, &mode);
    if (dlg.RunModal() != ID_RESULT_OK)
        return false;
    ApplyFiltersToFolders(folders, mode);
    return true;
}

void ApplyFiltersWithSavedMode(const std::vector<FolderId>& folders)
{
    int mode = GetParamInt(PRM_Filters_ApplyMode);
    // The mode is stored after the run. Cancelling the progress window still stores it, because
    // RunApplyFiltersDlg returns true once its dialog ended with OK.
    if (RunApplyFiltersDlg(folders, mode, applyfilters::kFolderWindowsTitle))
        SetParamInt(PRM_Filters_ApplyMode, mode);
}
