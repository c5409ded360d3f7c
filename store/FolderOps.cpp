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
#include "platform/OsPath.h"
#include "settings/AddressBookServices.h"
#include "settings/RoutingServices.h"
#include "store/ArticleListServices.h"
#include "store/FolderMgrDoc.h"
#include "store/FolderOpsServices.h"
#include "store/GroupProps.h"

#include <cstring>
#include <wx/defs.h>

namespace folderops {

// Passed back through msgId by ValidateFolderName; the caller shows the text.
constexpr uint32_t kBadCharMsg = 13846;
constexpr uint32_t kBadBlankMsg = 13862;
constexpr uint32_t kDeleteFailedMsg = 13535;
constexpr uint32_t kDeleteTitleMsg = 13536;
constexpr uint32_t kDeleteTextMsg = 13537;
constexpr uint32_t kDeleteHelpId = 20258;
// The progress of a deletion is shown only for more files than this.
constexpr uint32_t kShowProgressAbove = 9;
// Property groups the folder record mirrors.
constexpr int kAttachGroup = 6;
constexpr int kTrainingGroup = 16;
constexpr int kIconGroup = 21;
constexpr int kTrainingSwitchGroup = 22;
constexpr int kDisplayGroup = 24;

// The range from tab to carriage return also takes in line feed, vertical tab and form feed. Bytes
// of multi-byte characters fall outside both tests, so they never count as blanks.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Deletes the entries of the directory (files and links as themselves, directories by
// the same steps), then the directory. False when a deletion failed or the window was
// cancelled (cancelled then tells).
bool DeleteTree(const std::string& directory, ProgressWindow& progress, bool& cancelled)
{
    // The walk ends at the first empty path, so an empty directory goes straight to its own
    // removal.
    DirEnumerator entries(directory, false, true, "");
    for (std::string path = entries.Next(); !path.empty(); path = entries.Next()) {
        // Cancelling is noticed between entries. What was deleted before stays deleted; nothing is
        // put back.
        if (progress.IsCancelled()) {
            cancelled = true;
            return false;
        }
        platform::FindRecord entry;
        if (!platform::GetEntryInfo(path, entry))
            continue;  // gone meanwhile
        if (entry.directory) {
            // The flag is passed by reference, so a cancel deep in the tree reaches the top, and
            // each level returns without touching its remaining entries.
            if (!DeleteTree(path, progress, cancelled))
                return false;
        } else {
            if (platform::DeleteFile(path) != 0)
                return false;
            // Directories do not advance the bar. CountFilesInTree leaves them out of its count
            // too, so the steps add up to the range set from it.
            progress.Advance(1);
        }
    }
    // The directory goes last because its entries must be gone before it can be removed; a file
    // added meanwhile makes this step fail.
    return platform::RemoveDirectory(directory) == 0;
}

} // namespace folderops

using namespace folderops;

// The setting may come from the folder's own properties or from those it inherits, depending on
// the group flag. EffectiveGroup gets scratch to work with, so scratch has to live until the value
// has been read.
bool UsesFolderAttachmentDir(const GroupPropsBase& props)
{
    GroupPropsBase scratch;
    return props.EffectiveGroup(props.GetGroupFlag(folderops::kAttachGroup), scratch).Get16(GP_ATTACH_SUBDIR) != 0;
}

// Gives the directory that DeleteFolders may delete with the folder, or an empty string. It must
// be an existing directory lying directly below the common attachment root, so that the root
// itself or a directory elsewhere is not deleted with one folder.
std::string FolderAttachmentDir(const GroupPropsBase& props)
{
    if (!UsesFolderAttachmentDir(props))
        return std::string();
    std::string root, own;
    props.GetAttachmentDir(root, false, false, false);
    props.GetAttachmentDir(own, false, true, false);
    root = platform::ToOsPath(StripTrailingSeparator(root.c_str()));
    own = StripTrailingSeparator(own.c_str());
    const std::string osOwn = platform::ToOsPath(own);
    // With root "/data/att", an own directory "/data/att/News" splits into "/data/att" and "News"
    // and passes. If own is "/data/att" itself, its parent "/data" differs from root and the
    // result is empty.
    const size_t slash = osOwn.rfind('/');
    if (slash == std::string::npos || osOwn.substr(0, slash) != root)
        return std::string();
    const std::string last = osOwn.substr(slash + 1);
    // A last part of "." or ".." would pass the parent test above and yet name the root or the
    // directory over it.
    if (last.empty() || last == "." || last == "..")
        return std::string();
    platform::FindRecord entry;
    return platform::GetEntryInfo(own, entry) && entry.directory ? own : std::string();
}

// Sets msgId only when it returns false. An empty name is accepted here, so a caller that needs a
// name must test for that itself.
bool ValidateFolderName(const std::string& name, uint32_t& msgId)
{
    // FolderTreeInterface::FindFolderByPath splits a path at both slashes, so a name holding one
    // could not be found by its path.
    if (name.find_first_of(",/\\") != std::string::npos) {
        msgId = kBadCharMsg;
        return false;
    }
    // Inner blanks are fine: "My News" passes, " News" and "News " do not. The test for an empty
    // name comes first because front and back need at least one character.
    if (name.empty() || (!IsBlank(name.front()) && !IsBlank(name.back())))
        return true;
    msgId = kBadBlankMsg;
    return false;
}

// ---- Creating ----

// The record goes in first, so that its id is taken while the lists create the
// folder's files without the manager's lock; it goes again when they fail.
FolderId FolderMgrX::CreateFolderRecord(const GroupPropsBase& props, uint16_t sortOrder)
{
    FolderRec rec;
    rec.name = SanitizeFolderName(props.folderName);
    // Without a named news plan the newsgroup stays empty, and the record then counts as no
    // newsgroup.
    if (props.HasNamedNewsPlan())
        rec.newsgroup = props.newsPlan.FindPlan()->groupName;
    rec.isNewsgroup = !rec.newsgroup.empty();
    rec.scheme = props.Get32(GP_SCHEME);
    // A group flag of 0 means that the folder has its own value. For any other flag the record
    // keeps a neutral value and the has-own mark tells readers to look to the scheme.
    rec.hasOwnIcon = props.GetGroupFlag(kIconGroup) == 0;
    rec.icon = rec.hasOwnIcon ? int32_t(props.Get32(GP_ICON)) : 0;
    rec.ownTrainingSwitch = props.GetGroupFlag(folderops::kTrainingSwitchGroup) == 0;
    rec.hasOwnTrainingValue = props.GetGroupFlag(kTrainingGroup) == 0;
    rec.trainingValue = rec.hasOwnTrainingValue ? uint8_t(props.Get16(GP_TRAINING_VALUE)) : 0;
    rec.hasOwnDisplaySwitch = props.GetGroupFlag(kDisplayGroup) == 0;
    rec.displaySwitch = rec.hasOwnDisplaySwitch && props.Get16(GP_DISPLAY_SWITCH) != 0;
    rec.sortOrder = sortOrder;
    rec.state = FOLDER_LOADED;
    FolderId id;
    {
        // Choosing the id and inserting the record share one lock, so no other thread can choose
        // an id in between. The id is also kept in a local because the record is moved away.
        CritSectLock lock(m_lock);
        rec.id = id = NewFolderId();
        InsertRecord(std::move(rec));
    }
    ArticleListInterface* lists = GetArticleLists();
    try {
        if (lists)
            lists->CreateFolder(id, props, sortOrder);
    } catch (...) {
        CritSectLock lock(m_lock);
        // The lock was free during the call, so the record is looked up again instead of being
        // kept as a pointer.
        if (FolderRec* created = FindRec(id)) {
            // The newsgroup index and m_cacheRec point at the record, so both must let go of it
            // before it is erased.
            RemoveFromNewsgroupIndex(created);
            if (m_cacheRec == created)
                m_cacheRec = nullptr;
            m_folders.erase(id);
        }
        throw;
    }
    return id;
}

// When CreateFolderRecord throws, the list is neither written nor announced. The announcement
// comes last so that the views read a finished list, and it ties this method to the UI thread.
FolderId FolderMgrX::CreateFolder(const GroupPropsBase& props, uint16_t sortOrder)
{
    const FolderId id = CreateFolderRecord(props, sortOrder);
    WriteFolderList();
    FolderMgrDoc::AnnounceFolderListChanged();
    return id;
}

// ---- Deleting ----

// The lock covers only the folder list's own bookkeeping. The article lists, the
// filters, the address book, the classifier and the questions are called without it
// (a modal question under it would stall every thread that asks the manager), so a
// folder may go meanwhile: it is looked up again after each of those calls.
void FolderMgrX::DeleteFolders(const std::vector<FolderId>& ids, std::vector<FolderTreeNode*>& nodes)
{
    // Each of the four may be null, and its step is then left out.
    ArticleListInterface* lists = GetArticleLists();
    MsgFiltersInterface* filters = GetMsgFilters();
    ZabMgrInterface* addressBook = GetZabMgr();
    ZoneFilterInterface* classifier = GetZoneFilter();
    // These two carry the user's choice from folder to folder: once ask is false, deleteDir holds
    // for the rest of the list.
    bool ask = true;
    bool deleteDir = false;
    bool classifierChanged = false;
    for (size_t i = 0; i < ids.size(); ++i) {
        const FolderId id = ids[i];
        std::string name;
        {
            CritSectLock lock(m_lock);
            const FolderRec* rec = FindRec(id);
            if (!rec)
                continue;
            // The name is copied because the record may go as soon as the lock is released.
            name = rec->name;
        }
        std::string dir;
        if (lists) {
            GroupPropsBase props;
            lists->GetGroupProps(id, props);
            // Read before MarkDeleted, while the lists still have the folder's properties.
            dir = FolderAttachmentDir(props);
        }
        if (!dir.empty()) {
            const uint32_t files = CountFilesInTree(dir);
            const bool moreFollow = i + 1 < ids.size();
            if (ask) {
                if (files > 0) {
                    AttachDirAnswer answer = AskDeleteAttachDir({name, dir, files, moreFollow});
                    // Cancel ends the loop, not the method: folders already deleted stay deleted,
                    // and the list is still written and announced below.
                    if (answer.button == ID_RESULT_CANCEL)
                        break;
                    ask = answer.askAgain;
                    deleteDir = answer.deleteDir;
                } else {
                    // An empty directory goes without a question. As ask stays true, the next
                    // folder with files is asked about and sets deleteDir anew.
                    deleteDir = true;
                }
            }
            if (deleteDir) {
                const int result = DeleteAttachmentDir(dir, files, moreFollow);
                // No keeps this folder and moves to the next one. Yes goes on to delete the
                // folder, also when it is the user's answer after the directory could not be
                // deleted. Any other result stops the loop.
                if (result == ID_RESULT_NO)
                    continue;
                if (result != ID_RESULT_YES)
                    break;
            }
        }
        // Deleted meanwhile: its references went with it.
        if (!FolderExists(id))
            continue;
        // The address book and the classifier refer to a folder by this hexadecimal text, not by
        // its number.
        const std::string ref = FormatHex8(id);
        if (addressBook)
            addressBook->RemoveFolderReferences(ref);
        if (classifier) {
            const int zone = classifier->FindZone(ref);
            if (zone >= 0) {
                classifier->RemoveZone(zone);
                // Saving waits until after the loop, so a long list of folders costs one save.
                classifierChanged = true;
            }
        }
        if (lists)
            lists->MarkDeleted(id);
        if (filters)
            filters->RemoveFolderFilters(id);
        // Held to the end of this pass. It is taken only after the outside calls, and the lookup
        // is repeated because they ran without it.
        CritSectLock lock(m_lock);
        FolderRec* rec = FindRec(id);
        if (!rec)
            continue;
        RemoveFromNewsgroupIndex(rec);
        if (m_cacheRec == rec)
            m_cacheRec = nullptr;
        // The nodes are handed to the caller and not called here, since the manager must not call
        // a node under its lock.
        if (rec->treeNode)
            nodes.push_back(rec->treeNode);
        m_folders.erase(id);
    }
    if (classifierChanged)
        classifier->Save();
    WriteFolderList();
    FolderMgrDoc::AnnounceFolderListChanged();
}

// ---- Updating and renaming -------------------------------------------------------------

void AssignPropValues(FolderRec& rec, const FolderPropValues& v)
{
    rec.scheme = v.scheme;
    rec.hasOwnIcon = v.hasOwnIcon;
    rec.icon = v.icon;
    rec.isNewsgroup = v.isNewsgroup;
    rec.ownTrainingSwitch = v.ownTrainingSwitch;
    rec.hasOwnTrainingValue = v.hasOwnTrainingValue;
    rec.trainingValue = v.trainingValue;
    rec.hasOwnDisplaySwitch = v.hasOwnDisplaySwitch;
    rec.displaySwitch = v.displaySwitch;
    // The cached display state was worked out from the old values, so it may no longer be used.
    rec.displayCached = false;
}

// Compares the update with the record, takes over what differs, saves it when asked, and refreshes
// the tree node last. False means that the list is not loaded, the folder is unknown or nothing
// differed.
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
        // While RenameFolder works on this folder, an update arriving for it must not set the name
        // again or refresh the node.
        const bool renaming = id == m_renaming;
        nameChanged = !renaming && v.name && !v.name->empty() && *v.name != rec->name;
        newsgroupChanged = v.newsgroup && *v.newsgroup != rec->newsgroup;

        // Values count only when both sides have their own: own 3 against own 5 differs, own
        // against inherited differs, but two inherited ones are equal whatever numbers they carry.
        auto ownDiffers = [](bool hasA, auto a, bool hasB, auto b) { return hasA != hasB || (hasA && a != b); };
        const bool displayChanged = v.scheme != rec->scheme ||
                                    ownDiffers(v.hasOwnIcon, v.icon, rec->hasOwnIcon, rec->icon) ||
                                    ownDiffers(v.hasOwnTrainingValue, v.trainingValue, rec->hasOwnTrainingValue,
                                               rec->trainingValue) ||
                                    ownDiffers(v.hasOwnDisplaySwitch, v.displaySwitch, rec->hasOwnDisplaySwitch,
                                               rec->displaySwitch);
        changed = displayChanged || v.isNewsgroup != rec->isNewsgroup || v.ownTrainingSwitch != rec->ownTrainingSwitch;
        if (changed) {
            AssignPropValues(*rec, v);
            // The fixed-size record can be overwritten in place. A new name or newsgroup needs the
            // whole list written, which happens below and includes these values.
            if (save && !nameChanged && !newsgroupChanged) {
                uint8_t raw[kFolderRecordSize];
                EncodeFolderRecord(*rec, raw);
                WriteInPlace(*rec, 0, raw, kFolderRecordSize);
            }
        }
        if (nameChanged)
            rec->name = *v.name;
        if (newsgroupChanged) {
            // The record leaves the index while it still has the old newsgroup and enters again
            // with the new one. An empty newsgroup stays out of the index.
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
    // Called after the lock is released, because the node announces its change and may call back
    // into the manager.
    if (refresh)
        refresh->Refresh();
    return changed || nameChanged || newsgroupChanged || refresh;
}

// Sets the name, then lets the article lists rename without the lock. An unknown id is ignored.
// The tree node is not refreshed here.
void FolderMgrX::RenameFolder(FolderId id, const std::string& newName, bool save)
{
    {
        CritSectLock lock(m_lock);
        FolderRec* rec = FindRec(id);
        if (!rec)
            return;
        rec->name = newName;
        // Tells UpdateFolderProps that this folder is being renamed; 0 stands for none, as it is
        // no folder id.
        m_renaming = id;
    }
    try {
        if (ArticleListInterface* lists = GetArticleLists())
            lists->RenameFolder(id, newName);
    } catch (...) {
        CritSectLock lock(m_lock);
        // Cleared on failure too, or later updates of this folder would go on ignoring a new name.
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
    // Directories add only what they contain: two files beside a subdirectory with three give 5. A
    // tree of empty directories gives 0, which DeleteFolders deletes without asking.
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

// Yes means deleted, or that the user wants to go on although it failed. Cancel comes from the
// progress window or, when more folders follow, from the question.
int FolderMgrX::DeleteAttachmentDir(const std::string& directory, uint32_t fileCount, bool moreFollow)
{
    bool cancelled = false;
    bool deleted;
    {
        // This block closes the progress window before the question below can appear.
        ProgressRequest request;
        request.layout = "DLG_PROGRESS";
        request.helpId = kDeleteHelpId;
        request.titleId = kDeleteTitleMsg;
        request.text = Resources::GetString(kDeleteTextMsg);
        std::unique_ptr<ProgressWindow> progress = OpenProgressWindow(request);
        // A tree without files would give a range of 0, so at least 1 is set.
        progress->SetRange(std::max<uint32_t>(fileCount, 1));
        // Nine files are deleted without a visible window, ten show it. DeleteTree reports to the
        // window in both cases.
        if (fileCount > kShowProgressAbove)
            progress->Show();
        deleted = DeleteTree(directory, *progress, cancelled);
    }
    if (deleted)
        return ID_RESULT_YES;
    if (cancelled)
        return ID_RESULT_CANCEL;
    // Cancel is offered only while more folders follow, since for the last one it would do the
    // same as No. No is the default, so a hasty Enter keeps the folder.
    const long buttons = moreFollow ? wxYES_NO | wxCANCEL : wxYES_NO;
    return MessageBoxMsg(nullptr, buttons | wxICON_QUESTION | wxNO_DEFAULT, 0, kDeleteFailedMsg);
}
