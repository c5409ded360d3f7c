/*
 * Presents the desk manager's flat row list as a document and carries out the edits made on it.
 * Queries look a row number up in the manager's current rows and follow it to a desk or folder
 * node, so no copy of the rows is held here. Moves, sorts and desk assignments keep one order: the
 * manager remembers the old rows, desk lists or the folder tree change, and the manager finishes,
 * because old row numbers may no longer fit afterwards. Notices about folder nodes arrive through
 * the same object and leave as row numbers.
 */
#include "browser/DeskTable.h"

#include "base/Format.h"

#include <algorithm>
#include <unordered_set>

namespace desktable {

class DeskTableIndexEntry : public DocIndexEntry {
public:
    DeskTableIndexEntry() : DocIndexEntry(DK_DeskTable) {}
    Document* CreateDocument(const DocKey&) override { return new DeskTable(); }
};

DeskTableIndexEntry g_indexEntry;

// The result points into the manager's own vector, so it must not be kept across a rebuild of the
// rows. Null stands for a negative row or one past the end.
const DeskRow* RowAt(int row)
{
    const std::vector<DeskRow>& rows = GetDeskMgr()->GetRows();
    return row >= 0 && size_t(row) < rows.size() ? &rows[size_t(row)] : nullptr;
}

// Where a list position points, kept as the node there (null for the end), so that
// taking nodes out of the list before it keeps it on the same place.
class ListPlace {
public:
    ListPlace(const DeskFolderList& list, size_t position)
        : m_node(position < list.Size() ? list.GetNodes()[position].Get() : nullptr)
    {
    }
    // Before the node at the place goes: the place moves on to the next one.
    void Leaving(const DeskFolderList& list, const FolderTree* node)
    {
        if (node != m_node)
            return;
        // Find must still see the node, so this runs before the removal. With A, B, C and the
        // place on B, taking B moves the place to C; taking C next leaves null, which Position
        // reads as the end.
        const size_t at = list.Find(node) + 1;
        m_node = at < list.Size() ? list.GetNodes()[at].Get() : nullptr;
    }
    size_t Position(const DeskFolderList& list) const { return m_node ? list.Find(m_node) : list.Size(); }

private:
    const FolderTree* m_node;
};

// The same among a node's children.
class ChildPlace {
public:
    ChildPlace(const FolderTree& parent, size_t position)
        : m_node(position < parent.GetChildren().size() ? parent.GetChildren()[position].Get() : nullptr)
    {
    }
    void Leaving(const FolderTree& parent, const FolderTree* node)
    {
        if (node != m_node)
            return;
        const size_t at = parent.FindChildPosition(node) + 1;
        m_node = at < parent.GetChildren().size() ? parent.GetChildren()[at].Get() : nullptr;
    }
    size_t Position(const FolderTree& parent) const
    {
        return m_node ? parent.FindChildPosition(m_node) : parent.GetChildren().size();
    }

private:
    const FolderTree* m_node;
};

bool IsInSubtree(const FolderTree* node, const FolderTree* top)
{
    for (; node; node = node->GetParent())
        if (node == top)
            return true;
    return false;
}

} // namespace desktable

using namespace desktable;

DeskTable::DeskTable()
{
    GetDeskMgr()->SetDocument(this);
}

// The manager's link is cleared only if it still points here, so that another document set in the
// meantime keeps its own.
DeskTable::~DeskTable()
{
    DeskMgrX* mgr = FindDeskMgr();
    if (mgr && mgr->GetDocument() == this)
        mgr->SetDocument(nullptr);
}

int DeskTable::GetRowCount() const { return GetDeskMgr()->GetRowCount(); }

DeskRowInfo DeskTable::GetRowInfo(int row) const
{
    DeskRowInfo info;
    const DeskRow* entry = RowAt(row);
    if (!entry)
        return info;
    const Desk& desk = GetDeskMgr()->GetDesks()[size_t(entry->desk)];
    info.kind = entry->kind;
    info.id = entry->id;
    if (entry->kind == 0) {
        info.name = desk.name;
        info.path = desk.name;
        info.hasChildren = desk.folders->Size() != 0;
        info.type = desk.type;
        return info;
    }
    FolderTree& node = *entry->node;
    info.folder = node.GetInfo();
    info.name = info.folder.name;
    info.hasChildren = !node.GetChildren().empty();
    info.depth = node.GetDepth();
    info.subtreeUnread = node.GetSubtreeCounts()[1];
    info.subtreeThird = node.GetSubtreeCounts()[2];
    info.path = GetFolderMgr()->GetFolderPath(entry->id);
    return info;
}

bool DeskTable::IsDeskRow(int row) const
{
    const DeskRow* entry = RowAt(row);
    return entry && entry->kind == 0;
}

int DeskTable::GetDeskCount() const { return int(GetDeskMgr()->GetDesks().size()); }

int DeskTable::GetDeskRow(int ordinal) const { return GetDeskMgr()->GetDeskRow(ordinal); }

DeskRowInfo DeskTable::GetDeskRowInfo(int ordinal) const { return GetRowInfo(GetDeskRow(ordinal)); }

uint32_t DeskTable::GetRowDeskUid(int row) const
{
    const DeskRow* entry = RowAt(row);
    return entry ? GetDeskMgr()->GetDesks()[size_t(entry->desk)].uid : 0;
}

int DeskTable::GetParentRow(int row) const
{
    const DeskRow* entry = RowAt(row);
    return entry ? entry->parentRow : -1;
}

DocKey DeskTable::GetRowKey(int row) const
{
    const DeskRow* entry = RowAt(row);
    if (!entry)
        return DocKey();
    return MakeDeskFolderKey(GetRowDeskUid(row), entry->kind == 1 ? entry->id : 0, row);
}

BitSet DeskTable::GetFolderRowsOfDesks(const std::set<uint32_t>* uids) const
{
    DeskMgrX* mgr = GetDeskMgr();
    BitSet rows(mgr->GetRowCount());
    for (int row = 0; row < mgr->GetRowCount(); ++row) {
        const DeskRow& entry = mgr->GetRows()[size_t(row)];
        if (entry.kind == 1 && (!uids || uids->count(mgr->GetDesks()[size_t(entry.desk)].uid)))
            rows.Set(row);
    }
    return rows;
}

BitSet DeskTable::GetFolderRows(bool keepDuplicates) const
{
    DeskMgrX* mgr = GetDeskMgr();
    BitSet rows(mgr->GetRowCount());
    std::unordered_set<FolderId> seen;
    for (int row = 0; row < mgr->GetRowCount(); ++row) {
        const DeskRow& entry = mgr->GetRows()[size_t(row)];
        // Insert succeeds only the first time an id turns up, so a folder on three desks
        // contributes just its topmost row.
        if (entry.kind == 1 && (keepDuplicates || seen.insert(entry.id).second))
            rows.Set(row);
    }
    return rows;
}

// Relies on each folder's row being followed by those of its subtree. With depths 1, 2, 3, 2, 1
// and only the first depth-2 row selected, limit becomes 2, the depth-3 row is added, and the next
// depth-2 row, not being deeper, sets limit back to 0.
bool DeskTable::ExtendToSubfolders(BitSet& rows) const
{
    DeskMgrX* mgr = GetDeskMgr();
    bool added = false;
    uint32_t limit = 0;  // the depth of the selected folder whose subtree is being walked; 0 none
    for (int row = 0; row < mgr->GetRowCount(); ++row) {
        const DeskRow& entry = mgr->GetRows()[size_t(row)];
        // A desk row ends the subtree before it, and selecting one adds none of its folders.
        if (entry.kind != 1) {
            limit = 0;
            continue;
        }
        const uint32_t depth = entry.node->GetDepth();
        if (limit && depth > limit) {
            if (!rows.Test(row)) {
                rows.Set(row);
                added = true;
            }
            continue;
        }
        limit = rows.Test(row) ? depth : 0;
    }
    return added;
}

void DeskTable::GetSelectedFolders(const BitSet& rows, std::set<FolderId>& folders) const
{
    BitSetIterator it(rows);
    for (int row; (row = it.Next()) != BitSetIterator::End;)
        if (const DeskRow* entry = RowAt(row); entry && entry->kind == 1)
            folders.insert(entry->id);
}

// Three branches: whole desks, folders below another folder, and folders to a desk's top level.
// The rows are copied first because the chosen row numbers must keep their old meaning while desks
// and nodes are being moved.
void DeskTable::MoveRows(bool moveDesks, bool copy, const BitSet& selected, int parentRow, int targetRow,
                         int targetDepth)
{
    DeskMgrX* mgr = GetDeskMgr();
    std::vector<Desk>& desks = mgr->GetDesks();
    const std::vector<DeskRow> rows = mgr->GetRows();
    const int oldCount = int(rows.size());
    std::vector<int> chosen;
    {
        BitSetIterator it(selected);
        for (int row; (row = it.Next()) != BitSetIterator::End && row < oldCount;)
            chosen.push_back(row);
    }

    if (moveDesks) {
        // Desks put back at a negative row would be lost.
        if (targetRow < 0)
            return;
        mgr->RememberRows();
        // The target is kept as a uid because erasing shifts the indexes; 0 means the end of the
        // list. A folder row stands for the desk it lies under.
        uint32_t target = targetRow < oldCount ? desks[size_t(rows[size_t(targetRow)].desk)].uid : 0;
        std::vector<Desk> taken;
        for (int row : chosen) {
            if (rows[size_t(row)].kind != 0)
                continue;
            const int at = mgr->FindDesk(rows[size_t(row)].id);
            if (at < 0)
                continue;
            // If the target desk is itself taken, the next one replaces it. For desks A, B, C, D
            // with B and C dropped on B, the target becomes C, then D, and both land before D.
            if (desks[size_t(at)].uid == target)
                target = size_t(at) + 1 < desks.size() ? desks[size_t(at) + 1].uid : 0;
            taken.push_back(desks[size_t(at)]);
            desks.erase(desks.begin() + at);
        }
        const int before = target ? mgr->FindDesk(target) : int(desks.size());
        desks.insert(desks.begin() + before, taken.begin(), taken.end());
        mgr->FinishChange(oldCount);
        return;
    }

    FolderTree* root = mgr->GetRoot();
    if (targetDepth >= 2) {
        // A folder below a folder needs a folder above the drop point; without one
        // the detached folders would never be put back.
        size_t position = 0;
        FolderTree* parent = targetRow > 0 ? mgr->ParentPositionOfRow(parentRow, uint32_t(targetDepth), position)
                                           : nullptr;
        if (!parent)
            return;
        std::vector<FolderTree*> nodes;
        for (int row : chosen) {
            const DeskRow& entry = rows[size_t(row)];
            if (entry.kind != 1 || std::find(nodes.begin(), nodes.end(), entry.node) != nodes.end())
                continue;
            // Into its own subtree it would be cut off from the tree.
            if (IsInSubtree(parent, entry.node))
                return;
            nodes.push_back(entry.node);
        }
        // The refusals of this branch all lie above, so a refused drop leaves the tree and the
        // remembered rows untouched.
        mgr->RememberRows();
        ChildPlace place(*parent, position);
        std::vector<Ptr<FolderTree>> detached;
        for (FolderTree* node : nodes) {
            Ptr<FolderTree> held = DeskMgrX::Hold(node);
            if (node->GetParent() == parent)
                place.Leaving(*parent, node);
            // A top-level folder is also listed by desks, so once it goes below another folder
            // each desk has to drop it, the all-folders desk included.
            if (node->GetParent() == root)
                for (Desk& desk : desks)
                    desk.folders->Remove(node);
            node->Detach();
            detached.push_back(held);
        }
        // The position is asked for only after the detaching, which can shift it. With children A,
        // B, C and A dropped before C, it was 2 and is now 1, giving B, A, C.
        parent->InsertChildren(place.Position(*parent), detached);
        mgr->FinishChange(oldCount);
        return;
    }

    // Folders to the top level of a desk. Row 0 counts as row 1 for the target, and
    // folders are put there for it too (the first desk's list).
    mgr->RememberRows();
    int targetDesk = -1;
    size_t position = 0;
    // Without a target this branch only takes top-level folders off desks; nested folders are left
    // alone.
    const bool hasTarget = mgr->DeskPositionOfRow(targetRow, targetDesk, position);
    Desk* all = mgr->GetDeskOfType(DESK_ALLFOLDERS);
    DeskFolderList* targetList = hasTarget ? desks[size_t(targetDesk)].folders.Get() : nullptr;
    ListPlace place = targetList ? ListPlace(*targetList, position) : ListPlace(DeskFolderList(), 0);
    DeskFolderList::Nodes toTarget;
    std::vector<Ptr<FolderTree>> detached;
    for (int row : chosen) {
        const DeskRow& entry = rows[size_t(row)];
        if (entry.kind != 1)
            continue;
        FolderTree* node = entry.node;
        Desk& desk = desks[size_t(entry.desk)];
        if (node->GetParent() == root) {
            // A move takes the folder off its source desk, and a copy does not. When source and
            // target are the same desk it is removed either way, to be reinserted at the new
            // place. The all-folders desk gives a folder up only in that case.
            if (entry.desk == targetDesk || (!copy && desk.type != DESK_ALLFOLDERS)) {
                if (entry.desk == targetDesk)
                    place.Leaving(*targetList, node);
                desk.folders->Remove(node);
            }
            if (hasTarget && std::none_of(toTarget.begin(), toTarget.end(),
                                        [&](const Ptr<FolderTree>& held) { return held.Get() == node; }))
                toTarget.push_back(DeskMgrX::Hold(node));
        } else if (hasTarget && node->GetParent()) {
            // Here copy makes no difference: the folder leaves its parent and becomes a child of
            // the root. The all-folders desk has to list it too, unless that desk is the target
            // and receives it through toTarget.
            Ptr<FolderTree> held = DeskMgrX::Hold(node);
            node->Detach();
            detached.push_back(held);
            if (all && all != &desks[size_t(targetDesk)])
                all->folders->Add(held);
            toTarget.push_back(held);
        }
    }
    root->InsertChildren(root->GetChildren().size(), detached);
    if (hasTarget)
        targetList->InsertNodes(place.Position(*targetList), toTarget);
    mgr->FinishChange(oldCount);
}

// A nested folder brings its whole top-level ancestor along. With uids 2 and 5, that ancestor is
// added to those two desks and removed from the others; an empty set takes it off every desk but
// the all-folders one.
void DeskTable::SetFolderDesks(const std::vector<FolderId>& folders, const std::set<uint32_t>& uids)
{
    DeskMgrX* mgr = GetDeskMgr();
    const int oldCount = mgr->GetRowCount();
    mgr->RememberRows();
    for (FolderId folder : folders) {
        Ptr<FolderTree> top = DeskMgrX::Hold(GetTopLevelNode(folder));
        if (!top)
            continue;
        for (Desk& desk : mgr->GetDesks()) {
            if (desk.type == DESK_ALLFOLDERS)
                continue;
            if (uids.count(desk.uid))
                desk.folders->Add(top);
            else
                desk.folders->Remove(top.Get());
        }
    }
    mgr->FinishChange(oldCount);
}

// Collects first and sorts afterwards, in sets, so that a list picked through several rows is
// sorted once. A depth-1 folder is ordered by its desk's list, a deeper one by its parent's
// children, so that order shows wherever the parent does.
void DeskTable::SortRows(const BitSet& rows)
{
    DeskMgrX* mgr = GetDeskMgr();
    const int oldCount = mgr->GetRowCount();
    const std::vector<DeskRow> table = mgr->GetRows();
    mgr->RememberRows();
    std::set<int> desks;
    std::set<FolderTree*> parents;
    BitSetIterator it(rows);
    for (int row; (row = it.Next()) != BitSetIterator::End && row < oldCount;) {
        const DeskRow& entry = table[size_t(row)];
        if (entry.kind == 0 || entry.node->GetDepth() == 1)
            desks.insert(entry.desk);
        else
            parents.insert(entry.node->GetParent());
    }
    for (int desk : desks)
        mgr->GetDesks()[size_t(desk)].folders->SortByName();
    for (FolderTree* parent : parents)
        parent->SortChildren();
    mgr->FinishChange(oldCount);
}

// A folder's name is checked by its parent. Desk rows, and a row out of range such as -1, are
// checked as the name of a new desk.
bool DeskTable::IsNameValidForRow(int row, const std::string& name) const
{
    const DeskRow* entry = RowAt(row);
    if (entry && entry->kind == 1 && entry->node->GetParent())
        return entry->node->GetParent()->IsNameFree(name);
    return GetDeskMgr()->IsNameFreeForNewDesk(name);
}

void DeskTable::RenameRow(int row, const std::string& name)
{
    const DeskRow* entry = RowAt(row);
    if (!entry)
        return;
    if (entry->kind == 1) {
        // The folder manager's notice about the node comes back as one hint 4 per row.
        entry->node->Rename(name);
        return;
    }
    DeskMgrX* mgr = GetDeskMgr();
    mgr->GetDesks()[size_t(entry->desk)].name = name;
    mgr->Save();
    Notify(DTH_RowText, row);
}

// Fills its own row map, before the erase, while rows still lead to their desks. Rows of deleted
// desks are not set and the rest close up: with rows 0 to 2 deleted and 3 to 4 kept, 3 maps to 0
// and 4 to 1.
void DeskTable::DeleteDesks(const std::set<uint32_t>& uids)
{
    DeskMgrX* mgr = GetDeskMgr();
    const int oldCount = mgr->GetRowCount();
    RowMap map;
    map.Reset(oldCount);
    int next = 0;
    for (int row = 0; row < oldCount; ++row)
        if (!uids.count(GetRowDeskUid(row)))
            map.Set(row, next++);
    std::vector<Desk>& desks = mgr->GetDesks();
    desks.erase(std::remove_if(desks.begin(), desks.end(), [&](const Desk& desk) { return uids.count(desk.uid) != 0; }),
                desks.end());
    mgr->RebuildRows();
    mgr->Save();
    // The map is a local, so views have to use it during the notice and must not keep the pointer.
    Notify(DTH_RowsChanged, reinterpret_cast<intptr_t>(&map));
}

uint32_t DeskTable::NewDesk(const std::string& name) { return GetDeskMgr()->NewDeskOfType(name, DESK_PLAIN); }

// The integer is turned back into a FolderTreeNode pointer, the type the sender has to pass,
// before the dynamic cast. Null and nodes of another type are ignored.
void DeskTable::OnDocChange(int32_t hint, int32_t, intptr_t data)
{
    if (hint != FMH_NodeChanged && hint != FMH_NodeCounters)
        return;
    auto* node = dynamic_cast<FolderTree*>(reinterpret_cast<FolderTreeNode*>(data));
    if (!node)
        return;
    // The node's rows may change while the views are told: tell the rows it has now.
    const std::vector<int> rows = node->GetRows();
    for (int row : rows)
        Notify(hint == FMH_NodeChanged ? DTH_RowText : DTH_RowCounts, row);
}

DeskTableDocView::DeskTableDocView()
{
    // Loaded before the attach: the document is made under the framework's index lock.
    GetDeskMgr();
    m_table = dynamic_cast<DeskTable*>(Attach(DeskTable::Key()));
}
