// The folder manager's special folders: the four roles it caches in program
// parameters (Trash, Outbox, Inbox, Junk), the four filing folders of the default
// property record and the Download folder.
#include "store/FolderMgr.h"

#include "settings/Params.h"
#include "store/ArticleListServices.h"
#include "store/DefGroupProps.h"

namespace rolefolders {

constexpr uint32_t kArticleListKind = 20363;
constexpr uint32_t kJunkIcon = 8;
constexpr uint32_t kPlainIcon = 1;

// The cached roles' parameters.
constexpr ParamId kRoleParams[4] = {PRM_Folders_TrashUid, PRM_Folders_OutboxUid, PRM_Folders_InboxUid,
                                    PRM_Folders_JunkUid};

// Roles 4 to 7: the folder ids of the default record's two filing blocks.
constexpr uint16_t kFilingOffsets[4] = {GP_FILING2 + 2, GP_FILING2 + 6, GP_FILING1 + 2, GP_FILING1 + 6};

// Tests a range, so the four filing roles must stay consecutive and in the order of
// kFilingOffsets.
bool IsFilingRole(int role) { return role >= SFR_SentFiling2 && role <= SFR_DraftFiling1; }

} // namespace rolefolders

// Gives 0 for an id that names no folder. The Trash is accepted as itself and for the two
// SentFiling roles; for the other roles an id equal to the Trash counts as none.
FolderId FolderMgrX::CheckRoleFolder(int role, FolderId id)
{
    CritSectLock lock(m_lock);
    if (id == 0 || !FindRec(id))
        return 0;
    if (role == SFR_Trash || role == SFR_SentFiling2 || role == SFR_SentFiling1)
        return id;
    return id == m_roles[SFR_Trash] ? 0 : id;
}

FolderId FolderMgrX::GetSpecialFolder(int role)
{
    using namespace rolefolders;
    if (role >= SFR_Trash && role <= SFR_Junk) {
        CritSectLock lock(m_lock);
        return m_roles[role];
    }
    if (IsFilingRole(role)) {
        GroupPropsBase defaults;
        // Read from the default record on each call instead of cached, so CheckRoleFolder has to
        // catch an id whose folder is gone. Role 5, for example, is entry 1, the id at GP_FILING2
        // + 6.
        defaults.AssignDefaults();
        return CheckRoleFolder(role, defaults.Get32(kFilingOffsets[role - SFR_SentFiling2]));
    }
    if (role == SFR_Download) {
        FolderId id = FolderId(GetParamInt(PRM_Folders_DownloadUid));
        return id ? id : GetSpecialFolder(SFR_Inbox);
    }
    return 0;
}

void FolderMgrX::SetSpecialFolder(int role, FolderId id)
{
    using namespace rolefolders;
    if (role == SFR_Junk) {
        FolderId old = GetSpecialFolder(SFR_Junk);
        if (old == id)
            return;
        // The Junk folder shows the junk icon, its predecessor a plain one again.
        if (ArticleListInterface* lists = GetArticleLists()) {
            // Either id may name no folder, for example when there was no Junk folder before, and
            // is then skipped. m_lock is not taken here around the calls into the article lists.
            for (auto [folder, icon] : {std::pair{old, kPlainIcon}, std::pair{id, kJunkIcon}}) {
                if (!FolderExists(folder))
                    continue;
                GroupPropsBase props;
                lists->GetGroupProps(folder, props);
                props.Set32(GP_ICON, icon);
                lists->SetGroupProps(folder, props, false);
            }
        }
        {
            CritSectLock lock(m_lock);
            m_roles[SFR_Junk] = id;
        }
        SetParamInt(PRM_Folders_JunkUid, int32_t(id));
        WriteFolderList();
    } else if (IsFilingRole(role)) {
        // The record is handed over whole, so it is read first and changed in one field; the other
        // defaults keep their values.
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        defaults.Set32(kFilingOffsets[role - SFR_SentFiling2], id);
        SetDefaultGroupProps(defaults);
    } else if (role == SFR_Download) {
        // Stored as 0 when it equals the Inbox: GetSpecialFolder turns 0 back into the Inbox, so
        // the Download folder follows when another folder becomes the Inbox.
        SetParamInt(PRM_Folders_DownloadUid, id == GetSpecialFolder(SFR_Inbox) ? 0 : int32_t(id));
    } else if (role >= SFR_Trash && role <= SFR_Inbox) {
        CritSectLock lock(m_lock);
        m_roles[role] = id;
        SetParamInt(kRoleParams[role], int32_t(id));
    }
}

std::string FolderMgrX::GetSpecialFolderName(int role) { return GetFolderName(GetSpecialFolder(role)); }

std::string FolderMgrX::GetSpecialFolderPath(int role) { return GetFolderPath(GetSpecialFolder(role)); }

DocKey FolderMgrX::GetSpecialFolderKey(int role)
{
    return DocKey(rolefolders::kArticleListKind, 0, GetSpecialFolder(role), 0, 0, 0xFFFFFFFF, 0);
}

FolderId FolderMgrX::FolderOrSpecial(int role, FolderId id) { return FolderExists(id) ? id : GetSpecialFolder(role); }

bool FolderMgrX::IsUserFolder(FolderId id)
{
    CritSectLock lock(m_lock);
    return FindRec(id) && id != m_roles[SFR_Trash] && id != m_roles[SFR_Junk];
}

bool FolderMgrX::IsUserOrTrashFolder(FolderId id)
{
    // IsUserFolder takes m_lock again, so the lock has to allow re-entry. The test for 0 keeps id
    // 0 from matching while no Trash is set, when the role is 0 too.
    CritSectLock lock(m_lock);
    return IsUserFolder(id) || (id != 0 && id == m_roles[SFR_Trash]);
}

bool FolderMgrX::HasFolderBesidesTrash()
{
    CritSectLock lock(m_lock);
    // With two or more folders at least one is not the Trash; a single folder counts only while no
    // Trash is set.
    return m_folders.size() > 1 || (m_folders.size() == 1 && m_roles[SFR_Trash] == 0);
}

uint32_t FolderMgrX::GetTrashSaveMask(FolderId id, bool invert, bool& isTrash)
{
    FolderId trash = GetSpecialFolder(SFR_Trash);
    isTrash = trash != 0 && id == trash;
    // Returns before the inversion: without a Trash, or for the Trash itself, the mask is 0 even
    // when invert is set.
    if (trash == 0 || isTrash)
        return 0;
    uint32_t mask = (GetParamBool(PRM_Trash_SaveGroupHeaders) ? 1u : 0u) | (GetParamBool(PRM_Trash_SaveGroupMsgs) ? 2u : 0u) |
                    (GetParamBool(PRM_Trash_SaveFolderMsgs) ? 4u : 0u) | (GetParamBool(PRM_Trash_SaveOutboxMsgs) ? 8u : 0u);
    // Flips the four bits: group headers and outbox messages give 1 + 8 = 9, inverted 6.
    return invert ? mask ^ 15u : mask;
}
