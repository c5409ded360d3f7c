/*
 * Keeps an ordered list of top-level folder nodes beside a set of their ids, which answers
 * membership and refuses duplicates. Both must hold the same folders: adding asks the set first,
 * and RemoveAt takes the folder out of both. Calls that take a folder id resolve it to its
 * top-level node, while calls that take a node use it as given.
 */
#include "browser/DeskFolderList.h"

#include "base/Format.h"

#include <algorithm>

namespace deskfolderlist {

void VisitSubtree(FolderTree& node, const std::function<void(FolderTree&)>& visitor)
{
    visitor(node);
    for (const Ptr<FolderTree>& child : node.GetChildren())
        VisitSubtree(*child, visitor);
}

} // namespace deskfolderlist

bool DeskFolderList::ContainsFolder(FolderId folder) const
{
    const FolderTree* top = GetTopLevelNode(folder);
    return top && m_ids.count(top->GetFolder()) != 0;
}

bool DeskFolderList::AddFolder(FolderId folder)
{
    FolderTree* top = GetTopLevelNode(folder);
    if (!top || m_ids.count(top->GetFolder()))
        return false;
    FolderTree* root = top->GetParent();
    const size_t position = root->FindChildPosition(top);
    return Add(root->GetChildren()[position]);
}

bool DeskFolderList::Add(const Ptr<FolderTree>& node)
{
    if (!node || !m_ids.insert(node->GetFolder()).second)
        return false;
    m_nodes.push_back(node);
    return true;
}

size_t DeskFolderList::Find(const FolderTree* node) const
{
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].Get() == node)
            return i;
    // The size means "not found"; RemoveAt ignores it, so removing an unknown node does nothing.
    return m_nodes.size();
}

void DeskFolderList::RemoveAt(size_t position)
{
    if (position >= m_nodes.size())
        return;
    // The id goes first, since it is read through the entry that the next line erases.
    m_ids.erase(m_nodes[position]->GetFolder());
    m_nodes.erase(m_nodes.begin() + ptrdiff_t(position));
}

void DeskFolderList::Remove(const FolderTree* node) { RemoveAt(Find(node)); }

void DeskFolderList::Insert(size_t position, const Ptr<FolderTree>& node) { InsertNodes(position, {node}); }

void DeskFolderList::InsertNodes(size_t position, const Nodes& nodes)
{
    // Nodes already listed are moved. Each one taken out before the target shifts it down by one,
    // so the block still lands before the same neighbour: with A B C D, inserting A and C at 3
    // lowers the position to 2, then 1, and gives B A C D.
    position = std::min(position, m_nodes.size());
    for (const Ptr<FolderTree>& node : nodes) {
        const size_t at = Find(node.Get());
        if (at == m_nodes.size())
            continue;
        RemoveAt(at);
        if (at < position)
            --position;
    }
    for (const Ptr<FolderTree>& node : nodes) {
        if (!m_ids.insert(node->GetFolder()).second)
            continue;  // named twice in the list
        m_nodes.insert(m_nodes.begin() + ptrdiff_t(position++), node);
    }
}

void DeskFolderList::SortByName()
{
    std::vector<std::pair<std::string, Ptr<FolderTree>>> named;
    for (const Ptr<FolderTree>& node : m_nodes)
        named.emplace_back(node->GetName(), node);
    // Stable, so folders whose names compare equal keep the user's order.
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return StrICmp(a.first.c_str(), b.first.c_str()) < 0; });
    for (size_t i = 0; i < named.size(); ++i)
        m_nodes[i] = named[i].second;
}

int DeskFolderList::SubtreeNodeCount() const
{
    int count = 0;
    for (const Ptr<FolderTree>& node : m_nodes)
        count += node->GetSubtreeSize();
    return count;
}

void DeskFolderList::Visit(const std::function<void(FolderTree&)>& visitor) const
{
    // The visitor must not add or remove entries of this list, as that would invalidate the
    // running loop.
    for (const Ptr<FolderTree>& node : m_nodes)
        deskfolderlist::VisitSubtree(*node, visitor);
}
