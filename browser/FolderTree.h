// The folder tree: the folders of the message store arranged into a hierarchy. Every
// folder is one node; the children of a node have names that are unique among
// themselves, compared without regard to case. There is one tree per process; its
// root is a node without a folder, and the root's children are the top-level folders.
//
// The folder manager keeps the flat list of folders with their names and counts; a
// node attaches itself to its folder's record, so the manager can tell the node about
// renames and new counts. The manager never calls a node while it holds its own lock,
// so nodes call back into it freely. UI thread only; the tree takes no lock.
#pragma once

#include "base/Ptr.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct FolderDisplayInfo;

// A folder's counts as the folder manager keeps them: its messages, its unread
// messages (the figure the cabinet shows) and the third count of its article list.
struct FolderCounts {
    uint32_t count[3] = {};
    bool operator==(const FolderCounts& other) const = default;
};

class FolderTree : public FolderTreeNode {
public:
    using Children = std::vector<Ptr<FolderTree>>;

    // A node without a folder: the root, or a node being loaded.
    FolderTree();
    // A node for the folder, attached to the folder manager's record of it; the
    // record's counts become the node's own and subtree counts.
    explicit FolderTree(FolderId folder);
    // Detaches the node from its folder's record when the record still names it.
    ~FolderTree() override;
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // ---- what the folder manager calls ----
    std::string GetPath() const override;
    void Refresh() override { OnRenamed(); }
    void SetCounters(uint32_t count, uint32_t second, uint32_t third) override
    {
        OnCountsChanged(FolderCounts{{count, second, third}});
    }

    FolderId GetFolder() const { return m_folder; }
    FolderTree* GetParent() const { return m_parent; }
    const Children& GetChildren() const { return m_children; }
    uint32_t GetDepth() const { return m_depth; }
    int GetSubtreeSize() const { return m_subtreeSize; }
    const FolderCounts& GetOwnCounts() const { return m_own; }
    // The own counts of this node and all its descendants, added up per count.
    const uint64_t* GetSubtreeCounts() const { return m_subtree; }

    // Gives an empty node its folder (attaching it to the folder's record); false when
    // the folder manager does not know the folder.
    bool SetFolder(FolderId folder);

    // Appends the node at the end of the children; its subtree counts reach this node
    // and every ancestor.
    void AddChild(const Ptr<FolderTree>& node);
    Ptr<FolderTree> AddFolder(FolderId folder);
    // Makes a node for the folder and inserts it before the child position (the end
    // when past it).
    Ptr<FolderTree> InsertFolder(size_t position, FolderId folder);
    // Inserts detached nodes, in order, before the position. A node whose name is
    // taken here is renamed first (MakeUniqueName) without saving the folder list;
    // when any was renamed the folder list is saved once at the end.
    void InsertChildren(size_t position, const std::vector<Ptr<FolderTree>>& nodes);
    // Takes the child's counts off this node and every ancestor, drops its name entry
    // and erases it from the children (releasing the list's reference).
    void RemoveChild(size_t position);
    // RemoveChild on the parent for this node; nothing for a node without a parent.
    // The caller keeps the node alive by holding a reference of its own.
    void Detach();
    // The child's position, or the number of children when it is not one.
    size_t FindChildPosition(const FolderTree* node) const;

    bool IsNameFree(const std::string& name) const;
    // A name free among the children: the name itself, else the name with the next
    // bracketed number (a bracketed number it already ends in is counted on).
    std::string MakeUniqueName(const std::string& name) const;
    // The child bearing the name, else the first match found in each child's subtree
    // in child order, depth first; null when none.
    FolderTree* FindByName(const std::string& name) const;
    // The child bearing exactly the name (ignoring case); null when none.
    FolderTree* FindChild(const std::string& name) const;

    // The folder manager's current name of the folder.
    std::string GetName() const;
    FolderDisplayInfo GetInfo() const;
    // Renames the folder through the folder manager (which saves the folder list),
    // then OnRenamed.
    void Rename(const std::string& name);
    // Moves the node's name entry to its current name and announces the node on the
    // folder manager's document (hint 4).
    void OnRenamed();
    // New counts: the signed differences reach this node's subtree counts and every
    // ancestor's; the node is announced (hint 5) in every case.
    void OnCountsChanged(const FolderCounts& counts);

    // Sets the depths below this node, clears their rows, sets the subtree sizes;
    // returns this node's subtree size.
    int Renumber(uint32_t depth);
    // The number of folders below this node.
    int CountNodes() { return Renumber(0) - 1; }

    // ---- the desk table's rows (kept by the desk manager's row rebuild) ----
    // The rows that show this node, ascending. A short list rather than a bit set:
    // a node has a row or two among tens of thousands, and a set sized to its last
    // row would cost kilobytes per node at every rebuild.
    const std::vector<int>& GetRows() const { return m_rows; }
    void AddRow(int row) { m_rows.push_back(row); }
    // The last row given to the node in a rebuild, -1 before the first; on the root,
    // the row of the desk whose rows are being built.
    int GetRowNumber() const { return m_rowNumber; }
    void SetRowNumber(int row) { m_rowNumber = row; }
    // The rows the node had on each desk before a structural change.
    struct RowMemo {
        uint32_t deskUid;
        int row;
    };
    std::vector<RowMemo>& GetRowMemo() { return m_rowMemo; }
    // Orders the children by name (ignoring case).
    void SortChildren();

    // Completes a typed folder path: the paths of the candidate folders go to names
    // (never that of the excluded folder); exactIndex, when still negative, becomes
    // the position in names of the folder whose name matches the last component
    // exactly.
    void CompletePath(const std::string& text, FolderId excluded, std::vector<std::string>& names,
                      int& exactIndex) const;
    // The ids from the folder's node up to, not including, this node; null when the
    // folder has no node below this one.
    FolderTree* CollectAncestry(FolderId folder, std::vector<FolderId>& ids) const;

    // The root only: reads the block "FolderTree" of the settings file, then has the
    // folder manager add every folder that was not placed at the end. A folder
    // element without a known, not yet placed folder is dropped, but the folders
    // loaded below it are kept: they go to the end of the root's children.
    void Load();
    // The root only: writes the top-level nodes, recursively, as the block
    // "FolderTree" of the settings file. The caller marks the file for saving.
    void Save() const;
    // The text of the block.
    std::string SaveToText() const;
    void LoadFromText(const std::string& text);
    // Appends the descendants in pre-order, the children in name order.
    void AppendSnapshot(std::vector<Ptr<FolderTree>>& nodes) const;

private:
    struct NameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using NameIndex = std::multimap<std::string, FolderTree*, NameLess>;

    void InsertChild(size_t position, const Ptr<FolderTree>& node);
    void AddToSubtree(const int64_t delta[3]);
    void CompleteFrom(const std::vector<std::string>& parts, size_t index, bool trailing, bool anchored,
                      FolderId excluded, std::vector<std::string>& names, int& exactIndex) const;

    FolderId m_folder = 0;
    uint32_t m_depth = 0;
    int m_subtreeSize = 1;
    Children m_children;
    FolderTree* m_parent = nullptr;
    NameIndex::iterator m_nameEntry;
    bool m_hasNameEntry = false;
    NameIndex m_nameIndex;
    FolderCounts m_own;
    uint64_t m_subtree[3] = {};
    std::vector<int> m_rows;
    int m_rowNumber = -1;
    std::vector<RowMemo> m_rowMemo;
};

// The path split at every '/' and '\\' after one leading separator; empty components
// are dropped.
void SplitFolderPath(const std::string& text, std::vector<std::string>& parts);
// From the root, each component looked up among the children by name; null for no
// components or as soon as one is missing.
FolderTree* FindFolderNodeByPath(const std::vector<std::string>& parts);
FolderTree* FindFolderByPath(const std::string& path);
FolderTree* FindFolderNodeByName(const std::string& name);
bool IsTopLevelNameFree(const std::string& name);
// The top-level ancestor of the folder's node (the node itself at the top); null
// when the folder has no node.
FolderTree* GetTopLevelNode(FolderId folder);
// The folder's node in the tree; null when it has none.
FolderTree* GetFolderNode(FolderId folder);

// The process's root. Setting it registers the tree with the folder manager's
// services (SetFolderTree); null unregisters it. Returns the previous root.
FolderTree* GetFolderTreeRoot();
FolderTree* SetFolderTreeRoot(FolderTree* root);

// Takes the snapshot the iterators walk: every node but the root in pre-order, the
// children in name order. The desk table takes one at each row rebuild.
void TakeFolderTreeSnapshot();

// Walks the last snapshot: every folder in tree order. The iterator keeps the nodes
// of the snapshot it started on alive.
class FolderTreeIterator {
public:
    FolderTreeIterator();
    // Steps to the next folder; false at the end.
    bool Next();
    FolderId GetFolder() const { return m_nodes[m_index - 1]->GetFolder(); }
    std::string GetName() const { return m_nodes[m_index - 1]->GetName(); }
    std::string GetPath() const { return m_nodes[m_index - 1]->GetPath(); }
    FolderDisplayInfo GetInfo() const;

private:
    std::vector<Ptr<FolderTree>> m_nodes;
    size_t m_index = 0;
};
