/*
 * Keeps the list of desks, the folder tree they draw on and the flat row table laid out from both.
 * Start-up loads tree and desks, fills in what they lack, lays out the rows and saves if anything
 * changed. Creating or deleting folders then follows one order: remember the current rows, alter
 * tree and desks, rebuild the rows, save, and send an open document a map from old rows to new.
 * Inside a batch, folders created away from a drop leave the rebuild, save and notice to its end.
 * The free functions reach the single manager by UID or type and turn bookmark targets into
 * document keys.
 */
#include "browser/DeskMgr.h"

#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "base/UiStrings.h"
#include "browser/DeskIds.h"
#include "browser/DeskTable.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "store/FolderMgrDoc.h"

#include <algorithm>

namespace deskmgr {

constexpr uint32_t kAllFoldersName = 11896;
constexpr uint32_t kNewsgroupsName = 11897;
constexpr uint32_t kFoundFoldersName = 11898;
constexpr uint32_t kLocalFoldersName = 12044;

GModuleStatics<DeskMgrX> g_deskMgr;
// Not owned here. While it is null, a target with message text resolves to its folder's key.
DeskTargetMessageLookup* g_messageLookup = nullptr;

// A desk's folder list as the folder manager fills it.
class DeskFolderSet : public FolderNodeSet {
public:
    // The reference is to the list and not to its Desk, so it stays good when m_desks grows and
    // moves its elements; the list itself must outlive this object.
    explicit DeskFolderSet(DeskFolderList& list) : m_list(list) {}
    bool ContainsFolder(FolderId id) const override { return m_list.ContainsFolder(id); }
    void AddFolder(FolderId id) override { m_list.AddFolder(id); }

private:
    DeskFolderList& m_list;
};

Desk MakeDesk(uint32_t nameId, uint32_t uid, DeskType type)
{
    Desk desk;
    desk.name = Resources::GetString(nameId);
    desk.uid = uid;
    desk.type = type;
    return desk;
}

// Clears the memos below the node and leaves the node's own alone; the call on the root needs no
// more, as the root is never given a table row of its own.
void ClearMemos(FolderTree& node)
{
    for (const Ptr<FolderTree>& child : node.GetChildren()) {
        child->GetRowMemo().clear();
        ClearMemos(*child);
    }
}

std::set<uint32_t> UsedUids(const std::vector<Desk>& desks)
{
    std::set<uint32_t> used;
    for (const Desk& desk : desks)
        used.insert(desk.uid);
    return used;
}

} // namespace deskmgr

using namespace deskmgr;

DeskMgrX::DeskMgrX() { Load(); }

DeskMgrX::~DeskMgrX()
{
    // Withdraws the global root only while it is still this manager's. The rows go before the tree
    // because they hold bare node pointers.
    if (GetFolderTreeRoot() == m_root.get())
        SetFolderTreeRoot(nullptr);
    m_rows.clear();
    m_desks.clear();
    m_root.reset();
}

uint32_t DeskMgrX::NewUid() const { return NewDeskUid(UsedUids(m_desks)); }

void DeskMgrX::Load()
{
    FolderMgrX* folders = GetFolderMgr();
    // The tree first: the desks name its top-level nodes.
    m_root = std::make_unique<FolderTree>();
    SetFolderTreeRoot(m_root.get());
    m_root->Load();

    // The desks as stored, repaired.
    bool modified = false;
    LoadDesksText(GetIniXmlBlock("Desks").value_or(std::string()), m_desks, modified);

    // The all-folders desk holds every folder.
    if (!GetDeskOfType(DESK_ALLFOLDERS)) {
        m_desks.push_back(MakeDesk(kAllFoldersName, NewUid(), DESK_ALLFOLDERS));
        modified = true;
    }
    std::vector<FolderId> rebuilt;
    {
        // The desk is looked up afresh here, since the push_back above may have moved every
        // element of m_desks.
        DeskFolderSet all(*GetDeskOfType(DESK_ALLFOLDERS)->folders);
        if (folders->AddMissingFoldersToTree(all, 0, &rebuilt))
            modified = true;
    }

    // The start that converts an old store sorts its folders onto a newsgroups
    // desk and a local-folders desk.
    if (folders->WasConverted() && AddConvertedStoreDesks())
        modified = true;

    // Folders rebuilt from their own files that were new to the all-folders desk.
    if (!rebuilt.empty()) {
        // The found-folders desk is made only when there is a rebuilt folder to put on it.
        if (!GetDeskOfType(DESK_FOUNDFOLDERS)) {
            m_desks.push_back(MakeDesk(kFoundFoldersName, NewUid(), DESK_FOUNDFOLDERS));
            modified = true;
        }
        DeskFolderList& found = *GetDeskOfType(DESK_FOUNDFOLDERS)->folders;
        for (FolderId id : rebuilt)
            if (found.AddFolder(id))
                modified = true;
    }

    // The rows shown, and the desks saved when loading changed them.
    RebuildRows();
    m_loadModified = modified;
    if (modified)
        Save();
    m_hideAllFolders = GetParamBool(PRM_View_HideAllFoldersDesk);
}

bool DeskMgrX::AddConvertedStoreDesks()
{
    FolderMgrX* folders = GetFolderMgr();
    bool modified = false;
    if (!GetDeskOfType(DESK_NEWSGROUPS)) {
        m_desks.insert(m_desks.begin(), MakeDesk(kNewsgroupsName, NewUid(), DESK_NEWSGROUPS));
        modified = true;
    }
    // This pointer is good only until the insert further down, which can move the desks; that step
    // therefore searches for the newsgroups desk again.
    Desk* news = GetDeskOfType(DESK_NEWSGROUPS);
    // A setting that already names desks is left as it is.
    if (GetParamString(PRM_Groups_GetNewHeadersDesks).empty())
        SetParamString(PRM_Groups_GetNewHeadersDesks, Format("%u", news->uid));
    DeskFolderSet newsSet(*news->folders);
    if (folders->AddMissingFoldersToTree(newsSet, 1, nullptr))
        modified = true;
    // Filled from an empty list, so the local-folders desk ends up with just what the folder
    // manager adds here: a list it already had is replaced, not extended. When nothing is added,
    // no desk is made or altered.
    Ptr<DeskFolderList> local(new DeskFolderList());
    DeskFolderSet localSet(*local);
    folders->AddMissingFoldersToTree(localSet, 2, nullptr);
    if (local->Size() != 0) {
        if (!GetDeskOfType(DESK_LOCALFOLDERS)) {
            const int at = FindDesk(GetDeskOfType(DESK_NEWSGROUPS)->uid) + 1;
            m_desks.insert(m_desks.begin() + at, MakeDesk(kLocalFoldersName, NewUid(), DESK_LOCALFOLDERS));
        }
        GetDeskOfType(DESK_LOCALFOLDERS)->folders = local;
        modified = true;
    }
    return modified;
}

int DeskMgrX::GetDeskRow(int ordinal) const
{
    return ordinal >= 0 && size_t(ordinal) < m_deskRows.size() ? m_deskRows[size_t(ordinal)] : -1;
}

int DeskMgrX::FindDesk(uint32_t uid) const
{
    for (size_t i = 0; i < m_desks.size(); ++i)
        if (m_desks[i].uid == uid)
            return int(i);
    return -1;
}

// The pointer leads into m_desks, so it must not be kept across anything that adds a desk.
Desk* DeskMgrX::GetDesk(uint32_t uid)
{
    const int at = FindDesk(uid);
    return at < 0 ? nullptr : &m_desks[size_t(at)];
}

Desk* DeskMgrX::GetDeskOfType(DeskType type)
{
    for (Desk& desk : m_desks)
        if (desk.type == type)
            return &desk;
    return nullptr;
}

// Lays out the node and its subtree in pre-order. A node shown on several desks gets a row on
// each, and its row number is overwritten each time; since a parent is numbered just before its
// children, the number read from it here is the one on this desk.
void DeskMgrX::AppendRows(FolderTree& node, int desk)
{
    const int row = int(m_rows.size());
    m_rows.push_back({1, desk, &node, node.GetFolder(), node.GetParent() ? node.GetParent()->GetRowNumber() : -1});
    node.AddRow(row);
    node.SetRowNumber(row);
    for (const Ptr<FolderTree>& child : node.GetChildren())
        AppendRows(*child, desk);
}

void DeskMgrX::RebuildRows()
{
    m_root->CountNodes();
    TakeFolderTreeSnapshot();
    m_rows.clear();
    m_deskRows.clear();
    for (size_t i = 0; i < m_desks.size(); ++i) {
        Desk& desk = m_desks[i];
        // Ordinals equal list positions only from here on, so a desk inserted earlier has no
        // usable ordinal until the rows are rebuilt.
        desk.ordinal = int(i);
        const int row = int(m_rows.size());
        m_rows.push_back({0, int(i), nullptr, desk.uid, -1});
        m_deskRows.push_back(row);
        // The root takes each desk's row number in turn, which makes that row the parentRow of the
        // desk's top-level folders.
        m_root->SetRowNumber(row);
        for (const Ptr<FolderTree>& node : desk.folders->GetNodes())
            AppendRows(*node, int(i));
    }
}

// Must run while the rows still match the tree and the desks, since it reads nodes and desk
// ordinals out of m_rows. Each node memo pairs the row with the desk's UID rather than its
// ordinal, because ordinals can shift before MapRows compares them.
void DeskMgrX::RememberRows()
{
    for (Desk& desk : m_desks)
        desk.previousRow = GetDeskRow(desk.ordinal);
    // Every node, not only those on rows now: a node that had rows at an earlier
    // change must not map those old rows again.
    ClearMemos(*m_root);
    for (size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].kind == 1)
            m_rows[row].node->GetRowMemo().push_back({m_desks[size_t(m_rows[row].desk)].uid, int(row)});
}

// Needs the rows already rebuilt and the memos of RememberRows still in place. Desks map by their
// previous row, folders by their memos.
void DeskMgrX::MapRows(RowMap& map, int oldCount) const
{
    map.Reset(oldCount);
    for (const Desk& desk : m_desks)
        if (desk.previousRow >= 0)
            map.Set(desk.previousRow, GetDeskRow(desk.ordinal));
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const DeskRow& entry = m_rows[row];
        if (entry.kind != 1)
            continue;
        const uint32_t uid = m_desks[size_t(entry.desk)].uid;
        // The first new row of a folder claims all its old rows, and a row on the same desk then
        // takes its own back. A folder at rows 1 (desk A) and 5 (desk B), now at 1 and 6: row 1
        // claims both, then row 6 takes over old row 5. Had the folder left B, old row 5 would
        // keep pointing at row 1.
        for (const FolderTree::RowMemo& memo : entry.node->GetRowMemo())
            if (memo.row < oldCount && (map.Get(memo.row) < 0 || memo.deskUid == uid))
                map.Set(memo.row, int32_t(row));
    }
}

void DeskMgrX::Save()
{
    m_root->Save();
    SetIniXmlBlock("Desks", SaveDesksText(m_desks));
    MarkParamModified(PRM_Notify_Desks);
    CommitParams();
}

// The caller must have called RememberRows and taken oldCount before its change. The map is a
// local, so its address is good only until Notify returns.
void DeskMgrX::FinishChange(int oldCount)
{
    RebuildRows();
    Save();
    if (m_document) {
        RowMap map;
        MapRows(map, oldCount);
        m_document->Notify(DTH_RowsChanged, reinterpret_cast<intptr_t>(&map));
    }
}

void DeskMgrX::SetHideAllFoldersDesk(bool hide)
{
    if (hide == m_hideAllFolders)
        return;
    m_hideAllFolders = hide;
    SetParamBool(PRM_View_HideAllFoldersDesk, hide);
    CommitParams();
    if (m_document) {
        RowMap map;
        // Hiding changes only the flag; the desk keeps its rows in this table, so the map
        // describes an insertion of zero rows.
        map.InitForInsert(GetRowCount(), GetRowCount(), 0);
        m_document->Notify(DTH_RowsChanged, reinterpret_cast<intptr_t>(&map));
    }
}

uint32_t DeskMgrX::NewDeskOfType(const std::string& name, DeskType type)
{
    const int oldCount = GetRowCount();
    Desk desk;
    desk.name = name;
    desk.uid = NewUid();
    desk.type = type;
    m_desks.push_back(desk);
    RebuildRows();
    Save();
    if (m_document) {
        RowMap map;
        // The desk was appended last, so the old rows keep their numbers and the map needs no
        // remembered rows.
        map.InitForInsert(oldCount, oldCount, 1);
        m_document->Notify(DTH_RowsChanged, reinterpret_cast<intptr_t>(&map));
    }
    return desk.uid;
}

// A type other than DESK_PLAIN is held by one desk at a time: giving it to the target turns other
// holders plain. An unknown UID changes nothing.
void DeskMgrX::SetDeskType(uint32_t uid, DeskType type)
{
    Desk* target = GetDesk(uid);
    if (!target)
        return;
    std::vector<int> changed;
    for (Desk& desk : m_desks) {
        if (&desk == target) {
            if (desk.type != type) {
                desk.type = type;
                changed.push_back(desk.ordinal);
            }
        } else if (type != DESK_PLAIN && desk.type == type) {
            desk.type = DESK_PLAIN;
            changed.push_back(desk.ordinal);
        }
    }
    // Notices go out only after all types are settled, so a receiver never sees two desks sharing
    // the type. No row moves, hence the single-desk hint.
    if (m_document)
        for (int ordinal : changed)
            m_document->Notify(DTH_DeskChanged, GetDeskRow(ordinal));
}

// Names that differ only in case count as the same.
bool DeskMgrX::IsNameFreeForNewDesk(const std::string& name) const
{
    for (const Desk& desk : m_desks)
        if (StrICmp(desk.name.c_str(), name.c_str()) == 0)
            return false;
    return true;
}

// A caller that takes the node out of the tree keeps it alive by holding this reference.
Ptr<FolderTree> DeskMgrX::Hold(FolderTree* node)
{
    FolderTree* parent = node ? node->GetParent() : nullptr;
    if (!parent)
        return Ptr<FolderTree>();
    return parent->GetChildren()[parent->FindChildPosition(node)];
}

// Turns "before this row" into a desk and a list position. With desk A at row 0, its folders at 1
// and 2, and desk B at row 3, row 2 gives A at position 1, row 3 gives A at position 2, its end,
// and a row past the table gives the end of the last desk.
bool DeskMgrX::DeskPositionOfRow(int row, int& desk, size_t& position) const
{
    if (row < 0 || m_desks.empty())
        return false;
    // Nothing can go before the first desk's own row, so such a drop moves to the start of that
    // desk. This also guarantees that a desk row reached below has a desk before it.
    if (row == 0)
        row = 1;
    if (row >= GetRowCount()) {
        desk = int(m_desks.size()) - 1;
        position = m_desks.back().folders->Size();
        return true;
    }
    const DeskRow& entry = m_rows[size_t(row)];
    if (entry.kind == 1) {
        desk = entry.desk;
        const DeskFolderList& list = *m_desks[size_t(desk)].folders;
        // Only top-level nodes stand in a desk's list; before a deeper row the drop goes to the
        // end of the desk.
        position = entry.node->GetDepth() == 1 ? list.Find(entry.node) : list.Size();
    } else {
        desk = entry.desk - 1;
        position = m_desks[size_t(desk)].folders->Size();
    }
    return true;
}

// Climbs from the row's node to the first ancestor above the depth, remembering the one passed at
// the depth itself. From a node at depth 3 with depth 2 asked, the parent is its depth-1 ancestor
// and the position is just after the depth-2 one. A node shallower than the depth becomes the
// parent itself, with position 0. The position is left untouched when null is returned.
FolderTree* DeskMgrX::ParentPositionOfRow(int row, uint32_t depth, size_t& position) const
{
    if (row < 0 || row >= GetRowCount() || m_rows[size_t(row)].kind != 1)
        return nullptr;
    FolderTree* node = m_rows[size_t(row)].node;
    FolderTree* remembered = nullptr;
    while (node && node->GetParent() && node->GetDepth() >= depth) {
        if (node->GetDepth() == depth)
            remembered = node;
        node = node->GetParent();
    }
    position = remembered ? node->FindChildPosition(remembered) + 1 : 0;
    return node;
}

std::string DeskMgrX::MakeUniqueFolderName(const std::string& name, bool atDrop, FolderId parent, int targetRow,
                                           int targetDepth) const
{
    const FolderTree* under = m_root.get();
    size_t position = 0;
    // Looks at the row above the target just as CreateFolder does, so the name is made unique
    // among the siblings the folder will get. Where no parent is found, the top level is used.
    if (atDrop && targetDepth > 1) {
        if (FolderTree* found = ParentPositionOfRow(targetRow - 1, uint32_t(targetDepth), position))
            under = found;
    } else if (!atDrop && parent) {
        if (FolderTree* node = GetFolderNode(parent))
            under = node;
    }
    return under->MakeUniqueName(name);
}

void DeskMgrX::BeginBatch()
{
    // Only the outermost call records rows; a nested one would gain nothing, since the table is
    // not rebuilt for deferred folders.
    if (m_batch++ > 0)
        return;
    RememberRows();
    m_batchOldCount = GetRowCount();
    m_batchChanged = false;
}

void DeskMgrX::EndBatch()
{
    // An EndBatch without a BeginBatch is ignored, an inner one only lowers the count, and a batch
    // that made no folder writes nothing.
    if (m_batch <= 0 || --m_batch > 0 || !m_batchChanged)
        return;
    m_batchChanged = false;
    // The deferred folders were made with CreateFolderRecord, so the list is written and announced
    // here once, before the rows are mapped from the state BeginBatch remembered.
    GetFolderMgr()->WriteFolderList();
    FolderMgrDoc::AnnounceFolderListChanged();
    FinishChange(m_batchOldCount);
}

// Tries four places in turn: below a folder at the drop, at the top level at the drop, under the
// given parent, and last at the top level on the desks given. A drop whose position cannot be
// found, or a parent id without a node, thus falls through to a later place.
FolderId DeskMgrX::CreateFolder(const GroupPropsBase& props, uint16_t sortOrder, bool atDrop,
                                std::set<uint32_t>& desks, FolderId parent, int& targetRow, int targetDepth)
{
    // A drop needs the rows as they stand: it is never deferred.
    const bool deferred = m_batch > 0 && !atDrop;
    if (!deferred)
        RememberRows();
    const int oldCount = GetRowCount();
    const FolderId id =
        deferred ? GetFolderMgr()->CreateFolderRecord(props, sortOrder) : GetFolderMgr()->CreateFolder(props, sortOrder);
    if (deferred)
        m_batchChanged = true;
    Desk* all = GetDeskOfType(DESK_ALLFOLDERS);
    int targetDesk = -1;
    size_t position = 0;
    // A drop below a folder needs a folder row above the drop point; without one the
    // drop is taken at the top level.
    FolderTree* under = nullptr;
    // The drop lies before targetRow, so the row above it decides the parent: below a depth-1
    // folder, a targetDepth of 2 makes the new folder its first child.
    if (atDrop && targetDepth >= 2)
        under = ParentPositionOfRow(targetRow - 1, uint32_t(targetDepth), position);
    if (atDrop && under) {
        // No desk list changes here: a subfolder shows wherever its top-level ancestor is listed.
        under->InsertFolder(position, id);
        desks = {m_desks[size_t(m_rows[size_t(targetRow - 1)].desk)].uid};
    } else if (atDrop && DeskPositionOfRow(targetRow, targetDesk, position)) {
        Ptr<FolderTree> node = m_root->AddFolder(id);
        Desk& target = m_desks[size_t(targetDesk)];
        target.folders->Insert(position, node);
        // The all-folders desk has to list each top-level node, whichever desk the drop was on.
        if (all && all != &target)
            all->folders->Add(node);
        desks = {target.uid};
    } else if (FolderTree* parentNode = parent ? GetFolderNode(parent) : nullptr) {
        parentNode->AddFolder(id);
        desks.clear();
        if (all)
            desks.insert(all->uid);
    } else {
        Ptr<FolderTree> node = m_root->AddFolder(id);
        if (all)
            all->folders->Add(node);
        // UIDs that name no desk are passed over.
        for (uint32_t uid : desks)
            if (Desk* desk = GetDesk(uid))
                desk->folders->Add(node);
        if (all)
            desks.insert(all->uid);
    }
    if (deferred)
        return id;
    RebuildRows();
    Save();
    // A drop needs the map even without a document, to work out the row it hands back.
    if (m_document || atDrop) {
        RowMap map;
        MapRows(map, oldCount);
        if (atDrop) {
            // The row the drop stood before is followed to its new place: if one new row lands at
            // 2, old row 2 comes back as 3. A target outside the old table, such as a drop past
            // the end, comes back as the new row count.
            const int mapped = targetRow >= 0 && targetRow < oldCount ? map.Get(targetRow) : -1;
            targetRow = mapped < 0 ? GetRowCount() : mapped;
        }
        if (m_document)
            m_document->Notify(DTH_RowsChanged, reinterpret_cast<intptr_t>(&map));
    }
    return id;
}

// The folder manager deletes the folders and hands back their tree nodes; this method then takes
// those nodes off the desks and out of the tree.
void DeskMgrX::DeleteFolders(const std::vector<FolderId>& folders)
{
    if (folders.empty())
        return;
    RememberRows();
    const int oldCount = GetRowCount();
    std::vector<FolderTreeNode*> nodes;
    GetFolderMgr()->DeleteFolders(folders, nodes);
    std::vector<Ptr<FolderTree>> orphans;
    Desk* all = GetDeskOfType(DESK_ALLFOLDERS);
    for (FolderTreeNode* item : nodes) {
        auto* node = dynamic_cast<FolderTree*>(item);
        Ptr<FolderTree> held = Hold(node);
        if (!held)
            continue;
        // Desks list only top-level nodes, so deeper ones need no removal. The test reads the
        // parent and therefore has to come before Detach.
        if (node->GetParent() == m_root.get())
            for (Desk& desk : m_desks)
                desk.folders->Remove(node);
        node->Detach();
        // Subfolders that were not deleted stay in the tree, at the top level.
        while (!node->GetChildren().empty()) {
            Ptr<FolderTree> child = node->GetChildren().front();
            node->RemoveChild(0);
            if (GetFolderMgr()->FolderExists(child->GetFolder()))
                orphans.push_back(child);
        }
    }
    if (!orphans.empty()) {
        // Orphans are added in one go after the loop and listed on the all-folders desk alone,
        // even if their old parent was also shown on other desks.
        m_root->InsertChildren(m_root->GetChildren().size(), orphans);
        if (all)
            for (const Ptr<FolderTree>& orphan : orphans)
                all->folders->Add(orphan);
    }
    FinishChange(oldCount);
}

void DeskMgrX::SetFoldersSortOrder(const std::vector<FolderId>& folders, uint16_t sortOrder)
{
    for (FolderId id : folders)
        GetFolderMgr()->SetSortOrder(id, sortOrder);
}

// ---- free functions ----

DeskMgrX* GetDeskMgr() { return g_deskMgr.Get(); }

DeskMgrX* FindDeskMgr() { return g_deskMgr.Exists() ? g_deskMgr.Get() : nullptr; }

// 0 means that no desk has the type; NewDeskUid never hands out 0.
uint32_t GetDeskUidOfType(DeskType type)
{
    const Desk* desk = GetDeskMgr()->GetDeskOfType(type);
    return desk ? desk->uid : 0;
}

uint32_t GetAllFoldersDeskUid() { return GetDeskUidOfType(DESK_ALLFOLDERS); }

std::string GetDeskName(uint32_t uid)
{
    const Desk* desk = GetDeskMgr()->GetDesk(uid);
    return desk ? desk->name : std::string();
}

std::string GetAllFoldersDeskName() { return GetDeskName(GetAllFoldersDeskUid()); }

bool IsDeskUid(uint32_t uid) { return GetDeskMgr()->FindDesk(uid) >= 0; }

uint32_t ValidDeskOrAllFolders(uint32_t uid) { return IsDeskUid(uid) ? uid : GetAllFoldersDeskUid(); }

void GetAllDeskUids(std::set<uint32_t>& uids)
{
    for (const Desk& desk : GetDeskMgr()->GetDesks())
        uids.insert(desk.uid);
}

uint32_t GetFoundFoldersDesk()
{
    if (const uint32_t uid = GetDeskUidOfType(DESK_FOUNDFOLDERS))
        return uid;
    return NewDeskOfType(Resources::GetString(kFoundFoldersName), DESK_FOUNDFOLDERS);
}

uint32_t NewDeskOfType(const std::string& name, DeskType type) { return GetDeskMgr()->NewDeskOfType(name, type); }

bool IsAllFoldersDeskHidden() { return GetDeskMgr()->IsAllFoldersDeskHidden(); }

void SetHideAllFoldersDesk(bool hide) { GetDeskMgr()->SetHideAllFoldersDesk(hide); }

void VisitDeskFolders(uint32_t uid, const std::function<void(FolderTree&)>& visitor)
{
    if (const Desk* desk = GetDeskMgr()->GetDesk(uid))
        desk->folders->Visit(visitor);
}

void VisitAllFoldersDesk(const std::function<void(FolderTree&)>& visitor)
{
    VisitDeskFolders(GetAllFoldersDeskUid(), visitor);
}

int GetFolderRowOnDesk(uint32_t uid, FolderId folder)
{
    DeskMgrX* mgr = GetDeskMgr();
    const int at = mgr->FindDesk(uid);
    if (at < 0 || !folder)
        return -1;
    const int first = mgr->GetDeskRow(at);
    const int end = at + 1 < int(mgr->GetDesks().size()) ? mgr->GetDeskRow(at + 1) : mgr->GetRowCount();
    // A desk's folders fill the rows between its own row and the next desk's: with desk rows 0 and
    // 4, the first desk is searched from 1 to 3. The desk row is skipped because its id is a UID,
    // which can equal a folder id.
    for (int row = first + 1; row < end; ++row)
        if (mgr->GetRows()[size_t(row)].id == folder)
            return row;
    return -1;
}

void CollectAncestry(std::vector<FolderId>& ids, FolderId folder)
{
    GetDeskMgr()->GetRoot()->CollectAncestry(folder, ids);
}

DocKey MakeDeskFolderKey(uint32_t deskUid, FolderId folder, int32_t row)
{
    // A row of -1 is stored as the largest 32-bit number.
    return DocKey(DK_ArticleList, 0, folder, 0, deskUid, uint32_t(row), 0);
}

// Returns the lookup registered before, so a caller can put it back; neither one is deleted here.
DeskTargetMessageLookup* SetDeskTargetMessageLookup(DeskTargetMessageLookup* lookup)
{
    DeskTargetMessageLookup* previous = g_messageLookup;
    g_messageLookup = lookup;
    return previous;
}

DocKey ParseDeskTarget(const std::string& text, bool exact, std::string* messageText)
{
    const DeskTargetParts parts = SplitDeskTarget(text);
    if (!parts.valid)
        return DocKey();
    // Written only for a readable target, and before the folder is checked, so the text can be set
    // even when the key comes back empty.
    if (messageText)
        *messageText = parts.messageText;
    return ResolveDeskTarget(parts.hasDesk ? parts.deskUid : 0, parts.folder, parts.messageText, exact);
}

// The desk is settled first, with 0 counting as missing, and the folder after it. A folder that
// does not exist ends the search, while a message that is not found still leaves the folder's key.
DocKey ResolveDeskTarget(uint32_t deskUid, FolderId folder, const std::string& messageText, bool exact)
{
    if (!deskUid || !IsDeskUid(deskUid)) {
        deskUid = GetDeskUidOfType(DESK_NEWSGROUPS);
        if (!deskUid)
            deskUid = GetAllFoldersDeskUid();
    }
    if (!folder || !GetFolderMgr()->FolderExists(folder))
        return DocKey();
    const DocKey key = MakeDeskFolderKey(deskUid, folder, -1);
    if (messageText.empty() || !g_messageLookup)
        return key;
    const DocKey found = g_messageLookup->FindMessage(key, messageText, exact);
    return found.IsEmpty() ? key : found;
}
