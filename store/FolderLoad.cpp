// Loading the folder list at start-up, with the repair of what does not agree and
// the one-time conversion of an old store.
#include "store/FolderMgr.h"

#include "base/AbsDate.h"
#include "base/DirWalk.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ProgressHook.h"
#include "base/UiStrings.h"
#include "platform/FileApi.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/ArticleListServices.h"
#include "store/FolderOpsServices.h"
#include "store/GroupProps.h"
#include "store/OldStore.h"
#include "store/PartitionFile.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

namespace folderload {

constexpr uint32_t kRecoveredNameMsg = 13485;
constexpr uint32_t kConvertTitleMsg = 11894;
constexpr uint32_t kConvertTextMsg = 11895;
constexpr uint32_t kConvertHelpId = 20525;
// Settings files of builds before this one may have the HTML images of the Trash and
// the Junk folder switched on.
constexpr uint32_t kHtmlOffBuild = 1082;

// The special folders a store must have, in the order they are made. A row that
// shares another role's folder takes that folder rather than making one.
struct SpecialFolderRow {
    int role;
    int sharesRole;
    uint32_t nameId;
    uint16_t sortOrder;
    int32_t icon;
    int schemeKind;
    bool htmlOff;  // the HTML image settings switched off
};

constexpr SpecialFolderRow kSpecialFolders[] = {
    {2, 2, 11612, 60, 3, 1, false},  // Inbox
    {5, 5, 12038, 51, 5, 0, false},  // drafts
    {7, 5, 12038, 51, 5, 0, false},
    {1, 1, 12039, 51, 6, 0, false},  // Outbox
    {4, 4, 12040, 51, 7, 0, false},  // sent
    {6, 4, 12040, 51, 7, 0, false},
    {0, 0, 10964, 55, 4, 0, true},   // Trash
    {3, 3, 13138, 55, 8, 0, true},   // Junk
};

// The two HTML image settings (property groups with their values) and the icon group.
struct HtmlGroup {
    int group;
    uint16_t value;
};
constexpr HtmlGroup kHtmlGroups[] = {{20, 656}, {19, 640}};
constexpr int kOwnIconGroup = 21;

// A folder file's id: the name begins with "0" and is a hexadecimal number up to its
// ".". 0 for any other name.
FolderId FolderIdFromFileName(const std::string& name)
{
    if (name.empty() || name[0] != '0')
        return 0;
    uint64_t value = 0;
    size_t i = 0;
    for (; i < name.size() && isxdigit((unsigned char)name[i]); ++i) {
        value = value * 16 + uint64_t(isdigit((unsigned char)name[i]) ? name[i] - '0' : (name[i] | 0x20) - 'a' + 10);
        if (value > UINT32_MAX)
            return 0;
    }
    return i < name.size() && name[i] == '.' ? FolderId(value) : 0;
}

// The settings kept before the roles had parameters of their own.
void FillRoleParams(bool trashAlways)
{
    if (GetParamInt(PRM_Folders_TrashUid) == 0 && (trashAlways || GetParamBool(PRM_Trash_Enable)))
        SetParamInt(PRM_Folders_TrashUid, GetParamInt(PRM_Trash_Folder));
    if (GetParamInt(PRM_Folders_InboxUid) == 0)
        SetParamInt(PRM_Folders_InboxUid, GetParamInt(PRM_EMailFilters_DefaultFolder));
}

// The property record of a new special folder: the built-in values, the row's name
// made unique, the default scheme of its kind, its icon when the scheme shows
// another, and HTML images off where the row says so.
GroupPropsBase SpecialFolderProps(const SpecialFolderRow& row, const std::function<bool(const std::string&)>& taken,
                                  size_t folderCount)
{
    GroupPropsBase props(true);
    const std::string text = Resources::GetString(row.nameId);
    std::string name = text;
    for (size_t n = 2; taken(name) && n <= folderCount + 1; ++n)
        name = Format("%.200s [%u]", text.c_str(), unsigned(n));
    props.InitNewFolder(name, 0, false, std::string());
    SchemeMgrInterface* schemes = GetSchemeMgr();
    const uint32_t scheme = schemes ? schemes->GetDefaultScheme(row.schemeKind) : 0;
    props.Set32(GP_SCHEME, scheme);
    if (row.icon != (schemes ? schemes->GetSchemeDisplay(scheme).icon : 0)) {
        props.SetGroupFlag(kOwnIconGroup, 0);
        props.Set32(GP_ICON, uint32_t(row.icon));
    }
    if (row.htmlOff) {
        for (const HtmlGroup& g : kHtmlGroups) {
            props.SetGroupFlag(g.group, 0);
            props.Set16(g.value, 0);
        }
    }
    return props;
}

} // namespace folderload

using namespace folderload;

bool FolderNameLess::operator()(const std::string& a, const std::string& b) const
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}

bool FolderMgrX::NeedsConversion()
{
    return !GetParamBool(PRM_Groups_Upgraded) && Path::Exists(HomePath("GROUPS.DAT").c_str()) == 1 &&
           Path::Exists(HomePath("GROUPS.IDX").c_str()) == 1;
}

// Start-up runs on the UI thread, but the article lists, the questions and the
// windows it reaches are called without the manager's lock all the same: the lock
// is taken for each step of the list's own bookkeeping.
FolderLoadResult FolderMgrX::Load()
{
    const bool wasUpgraded = GetParamBool(PRM_Groups_Upgraded);
    const bool convert = NeedsConversion();
    if (convert && RunUpgradeIntro() == ID_RESULT_CANCEL) {
        // The store stays as it was: opening the folder list made an empty one.
        CritSectLock lock(m_lock);
        if (m_file->GetLength() == 0) {
            m_file->Close();
            platform::DeleteFile(HomePath("folders.dat"));
        }
        return FOLDERS_UPGRADE_DECLINED;
    }

    // Every folder file gets a placeholder; "folders.dat" and the old store fill them.
    DirEnumerator indexFiles(HomePath(), true, false, ".idx");
    for (std::string name = indexFiles.Next(); !name.empty(); name = indexFiles.Next()) {
        FolderId id = FolderIdFromFileName(name);
        CritSectLock lock(m_lock);
        if (id && !FindRec(id)) {
            FolderRec placeholder;
            placeholder.id = id;
            InsertRecord(std::move(placeholder));
        }
    }
    FillRoleParams(false);
    ReadCachedRoles();
    if (convert)
        ConvertOldStore();
    bool dirty = ReadFolderList();
    ReportDamagedFolderList();
    FillRoleParams(true);
    CheckCachedRoles();

    std::vector<FolderId> ids;
    FolderNameSet namesInUse;
    bool recover = false;
    {
        CritSectLock lock(m_lock);
        for (const auto& [id, rec] : m_folders) {
            ids.push_back(id);
            if (rec.state == FOLDER_PLACEHOLDER || rec.name.empty())
                recover = true;
            else
                namesInUse.insert(rec.name);
        }
    }
    std::sort(ids.begin(), ids.end());
    if (recover) {
        dirty = true;
        for (FolderId id : ids) {
            FolderRec* rec;
            {
                CritSectLock lock(m_lock);
                rec = FindRec(id);
            }
            // Only the UI thread removes records, so the record outlives the lock.
            if (rec)
                RecoverRecord(*rec, namesInUse);
        }
    }

    if (CreateMissingSpecialFolders())
        dirty = true;
    if (WasConverted())
        ConvertOldOutbox();
    if (!wasUpgraded)
        SetParamBool(PRM_Groups_Upgraded, true);
    if (dirty)
        WriteFolderList();
    MarkLoaded();
    return WasConverted() ? FOLDERS_CONVERTED : FOLDERS_LOADED;
}

void FolderMgrX::CheckCachedRoles()
{
    CritSectLock lock(m_lock);
    // The Trash first: the others may not be it.
    for (int role = SFR_Trash; role <= SFR_Junk; ++role)
        m_roles[role] = CheckRoleFolder(role, m_roles[role]);
}

void FolderMgrX::RecoverRecord(FolderRec& rec, FolderNameSet& namesInUse)
{
    FolderRec rebuilt;
    {
        CritSectLock lock(m_lock);
        if (rec.state != FOLDER_PLACEHOLDER && !rec.name.empty())
            return;
        rebuilt = rec;
    }
    const FolderId id = rebuilt.id;
    ArticleListInterface* lists = GetArticleLists();
    rebuilt.name = FormatMsg(kRecoveredNameMsg, unsigned(id));
    if (rebuilt.state == FOLDER_PLACEHOLDER) {
        if (lists) {
            ArticleListInit init;
            init.name = rebuilt.name;
            uint32_t counters[3];
            lists->InitFolder(id, init, counters);
            ArticleListFolderInfo info;
            lists->GetFolderInfo(id, info);
            rebuilt.name = info.name;
            rebuilt.newsgroup = info.newsgroup;
            rebuilt.sortOrder = info.sortOrder;
            AssignPropValues(rebuilt, info);
            std::copy(info.counters, info.counters + 3, rebuilt.counters);
        }
        rebuilt.state = FOLDER_REBUILT;
    }
    std::string name = rebuilt.name;
    for (unsigned n = 2; namesInUse.count(name); ++n)
        name = Format("%.200s [%u]", rebuilt.name.c_str(), n);
    rebuilt.name = name;
    {
        CritSectLock lock(m_lock);
        if (!FindRec(id))
            return;  // deleted meanwhile
        InsertRecord(std::move(rebuilt));
    }
    if (lists)
        lists->SetFolderName(id, name);
    namesInUse.insert(name);
}

void FolderMgrX::ConvertOldStore()
{
    OldGroupNameFile names(HomePath("GROUPS.DAT"));
    OldGroupIndexFile index(HomePath("GROUPS.IDX"));
    const int32_t total = index.GetCount();
    std::vector<OldGroupRec> chunk(OldGroupIndexFile::kChunk);
    auto forEachRecord = [&](auto visit) {
        for (int32_t at = 0; at < total; at += OldGroupIndexFile::kChunk) {
            const int32_t n = std::min(OldGroupIndexFile::kChunk, total - at);
            if (!index.Read(at, chunk.data(), n))
                return;
            for (int32_t i = 0; i < n; ++i)
                visit(at + i, chunk[size_t(i)]);
        }
    };
    // An entry makes a folder when it is one, when it is subscribed, or when its
    // folder's files exist. An entry without a folder id has no files to name.
    auto makesFolder = [this](const OldGroupRec& r) {
        return r.FolderId() != 0 &&
               ((r.Flags() & (OldGroupRec::IsFolder | OldGroupRec::Subscribed)) || FindRec(r.FolderId()));
    };
    uint32_t count = 0;
    forEachRecord([&](int32_t, const OldGroupRec& r) { count += makesFolder(r) ? 1 : 0; });
    if (count == 0)
        return;

    // A store whose groups kept no read ranges may have no range file; opening
    // would create one.
    std::unique_ptr<RangeFile> ranges;
    if (Path::Exists(HomePath("RANGES.DAT").c_str()) == 1)
        ranges = std::make_unique<RangeFile>(HomePath("RANGES.DAT"));
    ProgressRequest request;
    request.layout = "DLG_PROGRESSNOCANCEL";
    request.helpId = kConvertHelpId;
    request.titleId = kConvertTitleMsg;
    request.text = Resources::GetString(kConvertTextMsg);
    std::unique_ptr<ProgressWindow> progress = OpenProgressWindow(request);
    progress->SetRange(count);
    progress->Show();
    const uint32_t server = uint32_t(GetParamInt(PRM_Servers_OldNNTPServerUid));
    GroupDirInterface* groupDir = GetGroupDir();
    const int64_t listedAt = ParseRfc822Date(GetParamString(PRM_Groups_LastUpdate)).ToTimeT();
    ArticleListInterface* lists = GetArticleLists();

    forEachRecord([&](int32_t position, const OldGroupRec& r) {
        const std::string name = names.ReadName(r.NameOffset(), r.NameLength());
        const bool isFolder = r.Flags() & OldGroupRec::IsFolder;
        if (!isFolder && groupDir && !name.empty())
            groupDir->AddGroup(server, name, listedAt);
        if (!makesFolder(r))
            return;
        const FolderId id = r.FolderId();
        int32_t icon = isFolder ? FOLDER_ICON_GENERIC : FOLDER_ICON_NEWSGROUP;
        for (const SpecialFolderRow& row : kSpecialFolders) {
            if (GetSpecialFolder(SpecialFolderRole(row.role)) == id) {
                icon = row.icon;
                break;
            }
        }
        ArticleListInit init;
        init.name = name;
        init.icon = icon;
        init.isNewsgroup = !isFolder;
        init.newsgroup = name;
        init.sortOrder = r.SortOrder();
        init.server = server;
        if (!isFolder) {
            if (r.Flags() & OldGroupRec::HasRanges) {
                if (ranges)
                    init.ranges = ranges->ReadRanges(r.ReadState());
            } else if (r.ReadState() != 0) {
                init.ranges.push_back({1, r.ReadState()});
            }
        }
        uint32_t counters[3] = {};
        if (lists)
            lists->InitFolder(id, init, counters);

        {
            CritSectLock lock(m_lock);
            const FolderRec* existing = FindRec(id);
            FolderRec rec = existing ? *existing : FolderRec();
            rec.id = id;
            rec.name = SanitizeFolderName(name);
            rec.newsgroup = isFolder ? std::string() : name;
            rec.scheme = 0;
            rec.hasOwnIcon = !existing;
            rec.icon = icon;
            std::copy(counters, counters + 3, rec.counters);
            rec.state = FOLDER_CONVERTED;
            rec.isFolder = isFolder;
            rec.subscribed = r.Flags() & OldGroupRec::Subscribed;
            rec.sortOrder = init.sortOrder;
            rec.isNewsgroup = !isFolder;
            rec.ownTrainingSwitch = false;
            rec.hasOwnTrainingValue = false;
            rec.hasOwnDisplaySwitch = false;
            rec.oldStoreOrder = position;
            rec.displayCached = false;
            InsertRecord(std::move(rec));
            m_converted = true;
        }
        progress->Advance(1);
    });
    if (groupDir)
        groupDir->EndGroups(server);
}

bool FolderMgrX::CreateMissingSpecialFolders()
{
    ArticleListInterface* lists = GetArticleLists();
    auto taken = [this](const std::string& name) {
        CritSectLock lock(m_lock);
        for (const auto& [id, rec] : m_folders)
            if (StrICmp(rec.name.c_str(), name.c_str()) == 0)
                return true;
        return false;
    };
    bool created = false;
    for (const SpecialFolderRow& row : kSpecialFolders) {
        const SpecialFolderRole role = SpecialFolderRole(row.role);
        if (FolderId id = GetSpecialFolder(role)) {
            if (row.htmlOff && lists && GetIniBuildNumber() < kHtmlOffBuild) {
                GroupPropsBase props;
                lists->GetGroupProps(id, props);
                bool changed = false;
                for (const HtmlGroup& g : kHtmlGroups) {
                    if (props.GetGroupFlag(g.group) == 1) {
                        props.SetGroupFlag(g.group, 0);
                        props.Set16(g.value, 0);
                        changed = true;
                    }
                }
                if (changed)
                    lists->SetGroupProps(id, props, false);
            }
            continue;
        }
        FolderId id = 0;
        if (row.sharesRole != row.role) {
            id = GetSpecialFolder(SpecialFolderRole(row.sharesRole));
        } else {
            // A store may have a Junk folder from before the role existed.
            if (role == SFR_Junk) {
                CritSectLock lock(m_lock);
                for (const auto& [folder, rec] : m_folders)
                    if (StrICmp(rec.name.c_str(), "Junk") == 0 && (!id || folder < id))
                        id = folder;
            }
            if (!id)
                id = CreateFolderRecord(SpecialFolderProps(row, taken, GetFolderCount()), row.sortOrder);
        }
        SetSpecialFolder(role, id);
        created = true;
    }
    return created;
}
