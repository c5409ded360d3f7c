// Questions about folders by id, name, tree path, newsgroup or reference text, the
// training switch, and the folders that the folder tree does not show yet. The
// folder tree, its nodes and the article lists are called outside the manager's lock.
#include "store/FolderMgr.h"

#include "base/Format.h"
#include "store/ArticleListServices.h"
#include "store/GroupProps.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdlib>

namespace folderlookup {

// The special folders in the order in which the tree receives them.
constexpr int kRoleOrder[] = {SFR_Inbox, SFR_DraftFiling2, SFR_DraftFiling1, SFR_Outbox,
                              SFR_SentFiling2, SFR_SentFiling1, SFR_Trash, SFR_Junk};

// The orders by deletion date and the same orders by date.
constexpr std::pair<uint16_t, uint16_t> kDateForDateDel[] = {{42, 60}, {43, 57}, {55, 51}, {56, 52}};

// A copy of the record fields that AddMissingFoldersToTree selects and sorts by, so that it can go
// on after the lock is released.
struct Candidate {
    FolderId id;
    FolderState state;
    bool isFolder;
    bool subscribed;
    int32_t oldStoreOrder;
    std::string name;
};

} // namespace folderlookup

// Eight upper-case digits with leading zeros, a form that FindFolder reads back as an id: 26 gives
// "0000001A".
std::string FormatHex8(FolderId id) { return Format("%08" PRIX32, id); }

std::string FolderMgrX::GetFolderName(FolderId id)
{
    CritSectLock lock(m_lock);
    const FolderRec* rec = FindRec(id);
    return rec ? rec->name : std::string();
}

FolderTreeNode* FolderMgrX::GetFolderTreeNode(FolderId id)
{
    CritSectLock lock(m_lock);
    const FolderRec* rec = FindRec(id);
    return rec ? rec->treeNode : nullptr;
}

std::string FolderMgrX::GetFolderPath(FolderId id)
{
    // The lock covers just the fetching of the node pointer; GetPath runs without it.
    FolderTreeNode* node = GetFolderTreeNode(id);
    return node ? node->GetPath() : std::string();
}

namespace folderlookup {

// The folder whose record holds the node; 0 for none.
FolderId FolderOfNode(FolderMgrX& mgr, const FolderTreeNode* node)
{
    // Without this test a null node would match the first folder that has no tree node.
    if (!node)
        return 0;
    FolderId found = 0;
    // A linear search, as the records are not indexed by node. The visitor cannot stop the walk,
    // so the test of found keeps the first match and spares the later lookups.
    mgr.ForEachFolder([&](FolderId id) {
        if (!found && mgr.GetFolderTreeNode(id) == node)
            found = id;
    });
    return found;
}

} // namespace folderlookup

FolderId FolderMgrX::FolderByName(const std::string& name)
{
    FolderTreeInterface* tree = GetFolderTree();
    return tree ? folderlookup::FolderOfNode(*this, tree->FindFolderByName(name)) : 0;
}

FolderId FolderMgrX::FolderByPath(const std::string& path)
{
    FolderTreeInterface* tree = GetFolderTree();
    return tree ? folderlookup::FolderOfNode(*this, tree->FindFolderByPath(path)) : 0;
}

FolderId FolderMgrX::FolderByPathParts(const std::vector<std::string>& names)
{
    FolderTreeInterface* tree = GetFolderTree();
    // An empty list of names finds no folder and does not reach the tree.
    return tree && !names.empty() ? folderlookup::FolderOfNode(*this, tree->FindFolderByNames(names)) : 0;
}

void FolderMgrX::SplitFolderPath(const std::string& path, std::vector<std::string>& parts)
{
    size_t i = !path.empty() && (path[0] == '/' || path[0] == '\\') ? 1 : 0;
    while (i < path.size()) {
        // Both separators split, whichever one the user has set for display. Empty parts are
        // dropped: "/Mail//Work/" gives "Mail" and "Work". The parts are appended to what the
        // vector already holds.
        size_t end = path.find_first_of("/\\", i);
        if (end == std::string::npos)
            end = path.size();
        if (end > i)
            parts.push_back(path.substr(i, end - i));
        i = end + 1;
    }
}

FolderId FolderMgrX::FindFolder(const std::string& ref)
{
    // Exactly eight hexadecimal digits are tried as an id first. When no folder has that id, the
    // text still counts as a name, so a folder called "DEADBEEF" can be found.
    if (ref.size() == 8 && std::all_of(ref.begin(), ref.end(), [](char c) { return isxdigit((unsigned char)c); })) {
        FolderId id = FolderId(strtoul(ref.c_str(), nullptr, 16));
        if (FolderExists(id))
            return id;
    }
    return FolderByName(ref);
}

std::string FolderMgrX::GetFolderPathForRef(const std::string& ref) { return GetFolderPath(FindFolder(ref)); }

bool FolderMgrX::IsNewsgroupFolder(FolderId id)
{
    CritSectLock lock(m_lock);
    const FolderRec* rec = FindRec(id);
    return rec && rec->isNewsgroup;
}

std::string FolderMgrX::GetNewsgroup(FolderId id)
{
    CritSectLock lock(m_lock);
    const FolderRec* rec = FindRec(id);
    return rec && rec->isNewsgroup ? rec->newsgroup : std::string();
}

bool FolderMgrX::GetTrainingSwitch(FolderId id)
{
    CritSectLock lock(m_lock);
    const FolderRec* rec = FindRec(id);
    return rec && rec->ownTrainingSwitch;
}

bool FolderMgrX::SetTrainingSwitch(FolderId id, bool on)
{
    ArticleListInterface* lists = GetArticleLists();
    // An unknown folder reads as switched off, so the existence test is needed for the case of
    // switching it on. False means that nothing was changed.
    if (GetTrainingSwitch(id) == on || !FolderExists(id) || !lists)
        return false;
    GroupPropsBase props;
    lists->GetGroupProps(id, props);
    // The property has the opposite sense of the parameter: 0 stands for on, 1 for off. The other
    // properties go back as they were read.
    props.Set16(GP_TRAINING_SWITCH_FLAG, on ? 0 : 1);
    lists->SetGroupProps(id, props, true);
    return true;
}

bool FolderMgrX::AddMissingFoldersToTree(FolderNodeSet& tree, int mode, std::vector<FolderId>* rebuilt)
{
    using folderlookup::Candidate;
    // Mode 0 takes every folder the tree lacks, mode 1 the converted ones that are folders or
    // subscribed, mode 2 the remaining converted ones. Modes 0 and 1 also add missing special
    // folders, after the others and in role order. The result tells whether anything was added.
    std::vector<Candidate> folders;
    {
        CritSectLock lock(m_lock);
        for (const auto& [id, rec] : m_folders)
            folders.push_back({id, rec.state, rec.isFolder, rec.subscribed, rec.oldStoreOrder, rec.name});
    }
    FolderId roleFolders[std::size(folderlookup::kRoleOrder)];
    for (size_t i = 0; i < std::size(roleFolders); ++i)
        roleFolders[i] = GetSpecialFolder(folderlookup::kRoleOrder[i]);

    std::vector<Candidate> taken;
    FolderId remembered[std::size(roleFolders)] = {};
    bool any = false;
    for (Candidate& c : folders) {
        if (tree.ContainsFolder(c.id))
            continue;
        const bool converted = c.state == FOLDER_CONVERTED;
        const bool convertedKept = converted && (c.isFolder || c.subscribed);
        if (mode != 2 && !convertedKept) {
            // Two roles may share one folder. The search stops at the first slot that matches, so
            // such a folder is added once.
            auto role = std::find(std::begin(roleFolders), std::end(roleFolders), c.id);
            if (role != std::end(roleFolders)) {
                remembered[role - std::begin(roleFolders)] = c.id;
                any = true;
                continue;
            }
        }
        if (mode == 0 || (mode == 1 && convertedKept) || (mode == 2 && converted && !convertedKept)) {
            taken.push_back(std::move(c));
            any = true;
        }
    }
    if (!any)
        return false;
    // Converted folders keep their order in the old store; those with INT32_MAX follow, sorted by
    // name without regard to case. Orders 3, INT32_MAX "b", 1, INT32_MAX "A" come out as 1, 3,
    // "A", "b".
    std::stable_sort(taken.begin(), taken.end(), [](const Candidate& a, const Candidate& b) {
        if (a.oldStoreOrder == INT32_MAX && b.oldStoreOrder == INT32_MAX)
            return StrICmp(a.name.c_str(), b.name.c_str()) < 0;
        return a.oldStoreOrder < b.oldStoreOrder;
    });
    for (const Candidate& c : taken) {
        tree.AddFolder(c.id);
        // Rebuilt records get this far in mode 0 alone, since the other modes take converted ones.
        if (rebuilt && c.state == FOLDER_REBUILT)
            rebuilt->push_back(c.id);
    }
    for (FolderId id : remembered)
        if (id)
            tree.AddFolder(id);
    return true;
}

void FolderMgrX::ForEachFolder(const std::function<void(FolderId)>& visitor)
{
    // The visitor runs on a copy of the ids and without the lock, so it may call the manager or
    // change the list. An id may therefore be gone by the time it is visited.
    std::vector<FolderId> ids;
    {
        CritSectLock lock(m_lock);
        for (const auto& entry : m_folders)
            ids.push_back(entry.first);
    }
    for (FolderId id : ids)
        visitor(id);
}

uint16_t FolderMgrX::GetSortOrder(FolderId id)
{
    CritSectLock lock(m_lock);
    const FolderRec* rec = FindRec(id);
    if (!rec)
        return kDefaultSortOrder;
    uint16_t order = rec->sortOrder;
    // Trash and Junk keep an order by deletion date. Any other folder gets the matching order by
    // date, so a stored 55 is returned as 51; the record itself stays unchanged.
    if (id == m_roles[SFR_Trash] || id == m_roles[SFR_Junk])
        return order;
    for (const auto& [byDeletion, byDate] : folderlookup::kDateForDateDel)
        if (order == byDeletion)
            return byDate;
    return order;
}
