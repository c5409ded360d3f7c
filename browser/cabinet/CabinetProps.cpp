// The folder property dialog over the folder pane's selection. One folder edits its
// own record. Several folders edit one record merged from all of theirs, in which a
// property that differs among them shows as mixed; Apply gives each folder only what
// the dialog holds for all of them (every property that is not mixed), and keeps what
// is still mixed as each folder had it.
#include "browser/cabinet/CabinetPane.h"

#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "store/FolderMgr.h"
#include "ui/store/SchemeUi.h"

#include <sstream>

#include <wx/utils.h>

namespace cabinetprops {

constexpr uint32_t kTitleOne = 11936;
constexpr uint32_t kTitleSeveral = 10418;
// The dialog's modes: one folder, several folders.
constexpr int kModeOne = 0;
constexpr int kModeSeveral = 1;
// Titles of the desk choice of the folder-selection rule (not shown for scope 0).
constexpr uint32_t kSelectTitle = 11982;
constexpr uint32_t kSelectLabel = 11981;

// The record as it is stored: applying changed a folder when these differ.
std::string StoredForm(const GroupPropsBase& record)
{
    GroupPropsBase copy(record);
    std::ostringstream out;
    copy.Write(out);
    return out.str();
}

// The folder's own record, edited and stored when that changed it: one opening of
// the folder's list for both, under its lock, as opening a closed folder reads its
// index from disk.
template <class Edit>
bool EditOwnFolderProps(FolderId folder, Edit edit)
{
    ArticleListView view(ArticleList::MakeKey(folder), true, false);
    ArticleList& list = *view.GetArticleList();
    ArticleListLock lock(list);
    GroupPropsBase own;
    list.GetGroupProps(own, false);
    const std::string before = StoredForm(own);
    edit(own);
    if (StoredForm(own) == before)
        return false;
    list.SetGroupProps(own, true);
    return true;
}

// The properties of the selected folders, edited in one run of the dialog.
class DeskViewGroupPropsDlgRunner : public GroupPropsDlgRunner {
public:
    DeskViewGroupPropsDlgRunner(FolderId keyFolder, std::vector<FolderId> folders)
        : m_keyFolder(keyFolder), m_folders(std::move(folders))
    {
        FolderMgrX* manager = GetFolderMgr();
        Run run;
        run.parent = PelboMainWinX::Get();
        run.folder = m_folders.front();
        if (m_folders.size() == 1) {
            m_record = GetFolderProps(ArticleList::MakeKey(keyFolder), false);
            run.scheme = m_record.Get32(GP_SCHEME) == SCHEME_NOT_FIXED ? 0 : m_record.Get32(GP_SCHEME);
            run.title = FormatMsg(kTitleOne, manager->GetFolderPath(keyFolder).c_str());
            run.mode = kModeOne;
            run.training = manager->IsUserFolder(keyFolder);
        } else {
            // The values in force, so that folders that inherit a value from
            // different schemes show it as mixed.
            wxBusyCursor busy;
            m_record = GetFolderProps(ArticleList::MakeKey(keyFolder), true);
            bool training = manager->IsUserFolder(keyFolder);
            for (FolderId folder : m_folders) {
                if (folder == keyFolder)
                    continue;
                m_record.MergeSelection(GetFolderProps(ArticleList::MakeKey(folder), true));
                training = training || manager->IsUserFolder(folder);
            }
            run.scheme = m_record.Get32(GP_SCHEME);
            run.title = Resources::GetString(kTitleSeveral);
            run.mode = kModeSeveral;
            run.training = training;
        }
        RunGroupPropsDlg(run);
    }

    void Apply() override
    {
        bool changed = false;
        if (m_folders.size() == 1) {
            changed = EditOwnFolderProps(m_keyFolder, [this](GroupPropsBase& own) { own = m_record; });
        } else {
            wxBusyCursor busy;
            for (FolderId folder : m_folders)
                changed |= EditOwnFolderProps(folder, [this](GroupPropsBase& own) { own.ApplyEdits(m_record); });
        }
        // Windows that show folder properties read them again.
        if (changed) {
            MarkParamModified(PRM_Notify_FolderProperties);
            CommitParams();
        }
    }

private:
    FolderId m_keyFolder;
    std::vector<FolderId> m_folders;
};

} // namespace cabinetprops

void EditCabinetFolderProps(CabinetPane& pane)
{
    const std::vector<FolderId> folders = GetSelectedFolderList(
        pane, true, true, nullptr, 0, cabinetprops::kSelectTitle, cabinetprops::kSelectLabel, ParamId(0), nullptr);
    if (folders.empty())
        return;
    // The current folder's record is the one the others are merged into, as long as
    // it is among them.
    FolderId key = pane.GetCurrentFolder();
    if (std::find(folders.begin(), folders.end(), key) == folders.end())
        key = folders.front();
    cabinetprops::DeskViewGroupPropsDlgRunner runner(key, folders);
}
