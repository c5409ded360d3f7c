// Creating, renaming, updating and deleting folders.
#include "store/FolderMgr.h"

#include "base/DirWalk.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ProgressHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/DirList.h"
#include "platform/FileApi.h"
#include "store/ArticleListServices.h"
#include "store/FolderMgrDoc.h"
#include "store/FolderOpsServices.h"

#include <cstring>
#include <wx/defs.h>

namespace folderops {

constexpr uint32_t kBadCharMsg = 13846;
constexpr uint32_t kBadBlankMsg = 13862;
constexpr uint32_t kDeleteFailedMsg = 13535;
constexpr uint32_t kDeleteTitleMsg = 13536;
constexpr uint32_t kDeleteTextMsg = 13537;
constexpr uint32_t kDeleteHelpId = 20258;
// The progress of a deletion is shown only for more files than this.
constexpr uint32_t kShowProgressAbove = 9;

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Deletes the entries of the directory (files and links as themselves, directories by
// the same steps), then the directory. False when a deletion failed or the window was
// cancelled (cancelled then tells).
bool DeleteTree(const std::string& directory, ProgressWindow& progress, bool& cancelled)
{
    DirEnumerator entries(directory, false, true, "");
    for (std::string path = entries.Next(); !path.empty(); path = entries.Next()) {
        if (progress.IsCancelled()) {
            cancelled = true;
            return false;
        }
        platform::FindRecord entry;
        if (!platform::GetEntryInfo(path, entry))
            continue;  // gone meanwhile
        if (entry.directory) {
            if (!DeleteTree(path, progress, cancelled))
                return false;
        } else {
            if (platform::DeleteFile(path) != 0)
                return false;
            progress.Advance(1);
        }
    }
    return platform::RemoveDirectory(directory) == 0;
}

} // namespace folderops

using namespace folderops;

bool ValidateFolderName(const std::string& name, uint32_t& msgId)
{
    if (name.find_first_of(",/\\") != std::string::npos) {
        msgId = kBadCharMsg;
        return false;
    }
    if (name.empty() || (!IsBlank(name.front()) && !IsBlank(name.back())))
        return true;
    msgId = kBadBlankMsg;
    return false;
}

// ---- Updating and renaming -------------------------------------------------------------

bool FolderMgrX::UpdateFolderProps(FolderId id, const FolderPropsUpdate& v, bool save)
{
    FolderTreeNode* refresh = nullptr;
    bool changed;
    bool nameChanged;
    bool newsgroupChanged;
    {
        CritSectLock lock(m_lock);
        FolderRec* rec = m_loaded ? FindRec(id) : nullptr;
        if (!rec)
            return false;
        const bool renaming = id == m_renaming;
        nameChanged = !renaming && v.name && !v.name->empty() && *v.name != rec->name;
        newsgroupChanged = v.newsgroup && *v.newsgroup != rec->newsgroup;

        auto ownDiffers = [](bool hasA, auto a, bool hasB, auto b) { return hasA != hasB || (hasA && a != b); };
        const bool displayChanged = v.scheme != rec->scheme ||
                                    ownDiffers(v.hasOwnIcon, v.icon, rec->hasOwnIcon, rec->icon) ||
                                    ownDiffers(v.hasOwnTrainingValue, v.trainingValue, rec->hasOwnTrainingValue,
                                               rec->trainingValue) ||
                                    ownDiffers(v.hasOwnDisplaySwitch, v.displaySwitch, rec->hasOwnDisplaySwitch,
                                               rec->displaySwitch);
        if (displayChanged)
            rec->displayCached = false;
        changed = displayChanged || v.isNewsgroup != rec->isNewsgroup || v.ownTrainingSwitch != rec->ownTrainingSwitch;
        if (changed) {
            rec->scheme = v.scheme;
            rec->hasOwnIcon = v.hasOwnIcon;
            rec->icon = v.icon;
            rec->isNewsgroup = v.isNewsgroup;
            rec->ownTrainingSwitch = v.ownTrainingSwitch;
            rec->hasOwnTrainingValue = v.hasOwnTrainingValue;
            rec->trainingValue = v.trainingValue;
            rec->hasOwnDisplaySwitch = v.hasOwnDisplaySwitch;
            rec->displaySwitch = v.displaySwitch;
            if (save && !nameChanged && !newsgroupChanged) {
                uint8_t raw[kFolderRecordSize];
                EncodeFolderRecord(*rec, raw);
                WriteInPlace(*rec, 0, raw, kFolderRecordSize);
            }
        }
        if (nameChanged)
            rec->name = *v.name;
        if (newsgroupChanged) {
            RemoveFromNewsgroupIndex(rec);
            rec->newsgroup = *v.newsgroup;
            if (!rec->newsgroup.empty())
                m_newsgroups.insert(rec);
        }
        if ((nameChanged || displayChanged || newsgroupChanged) && !renaming)
            refresh = rec->treeNode;
        if (save && (nameChanged || newsgroupChanged))
            WriteFolderList();
    }
    if (refresh)
        refresh->Refresh();
    return changed || nameChanged || newsgroupChanged || refresh;
}

void FolderMgrX::RenameFolder(FolderId id, const std::string& newName, bool save)
{
    {
        CritSectLock lock(m_lock);
        FolderRec* rec = FindRec(id);
        if (!rec)
            return;
        rec->name = newName;
        m_renaming = id;
    }
    try {
        if (ArticleListInterface* lists = GetArticleLists())
            lists->RenameFolder(id, newName);
    } catch (...) {
        CritSectLock lock(m_lock);
        m_renaming = 0;
        throw;
    }
    {
        CritSectLock lock(m_lock);
        m_renaming = 0;
    }
    if (save)
        SaveFolders();
}

// ---- Attachment directories ------------------------------------------------------------

uint32_t FolderMgrX::CountFilesInTree(const std::string& directory)
{
    uint32_t count = 0;
    DirEnumerator entries(directory, false, true, "");
    for (std::string path = entries.Next(); !path.empty(); path = entries.Next()) {
        platform::FindRecord entry;
        if (!platform::GetEntryInfo(path, entry))
            continue;
        count += entry.directory ? CountFilesInTree(path) : 1;
    }
    return count;
}

int FolderMgrX::DeleteAttachmentDir(const std::string& directory, uint32_t fileCount, bool moreFollow)
{
    bool cancelled = false;
    bool deleted;
    {
        ProgressRequest request;
        request.layout = "DLG_PROGRESS";
        request.helpId = kDeleteHelpId;
        request.titleId = kDeleteTitleMsg;
        request.text = Resources::GetString(kDeleteTextMsg);
        std::unique_ptr<ProgressWindow> progress = OpenProgressWindow(request);
        progress->SetRange(std::max<uint32_t>(fileCount, 1));
        if (fileCount > kShowProgressAbove)
            progress->Show();
        deleted = DeleteTree(directory, *progress, cancelled);
    }
    if (deleted)
        return ID_RESULT_YES;
    if (cancelled)
        return ID_RESULT_CANCEL;
    const long buttons = moreFollow ? wxYES_NO | wxCANCEL : wxYES_NO;
    return MessageBoxMsg(nullptr, buttons | wxICON_QUESTION | wxNO_DEFAULT, 0, kDeleteFailedMsg);
}
