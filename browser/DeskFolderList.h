// The top-level folders of one desk, in the desk's order, with the set of their ids.
#pragma once

#include "browser/FolderTree.h"

#include <functional>
#include <set>
#include <vector>

class DeskFolderList {
public:
    using Nodes = std::vector<Ptr<FolderTree>>;

    const Nodes& GetNodes() const { return m_nodes; }
    size_t Size() const { return m_nodes.size(); }

    // True when the folder's top-level ancestor is on the list.
    bool ContainsFolder(FolderId folder) const;
    bool Contains(const FolderTree* node) const { return node && m_ids.count(node->GetFolder()) != 0; }
    // Appends the folder's top-level ancestor unless it is there; false when the
    // folder has no node or nothing was added.
    bool AddFolder(FolderId folder);
    // Appends the node unless it is there.
    bool Add(const Ptr<FolderTree>& node);
    void Remove(const FolderTree* node);
    void RemoveAt(size_t position);
    // The node's position, or Size() when it is not on the list.
    size_t Find(const FolderTree* node) const;
    // Each node already on the list is taken out first (the position moving back when
    // it stood before it); then all go in before the position, in the list's order.
    void InsertNodes(size_t position, const Nodes& nodes);
    void Insert(size_t position, const Ptr<FolderTree>& node);
    // Orders the list by folder name, ignoring case.
    void SortByName();
    // The number of nodes in the subtrees of the list.
    int SubtreeNodeCount() const;
    // Every node of every subtree, pre-order in child order.
    void Visit(const std::function<void(FolderTree&)>& visitor) const;

private:
    Nodes m_nodes;
    std::set<FolderId> m_ids;
};
