/*
 * Keeps the folders of the folder manager in a tree the user can order, stores that order as
 * nested XML in the settings, and finds nodes by id, name or path. A parent holds its children by
 * counted pointers, with an index by name beside the list; InsertChild and RemoveChild keep the
 * list, the index, the parent pointer and the subtree counters in step. Load first places what the
 * stored block names, then lets the folder manager add the rest through TreeService. The free
 * functions work on the root set by SetFolderTreeRoot, and FolderTreeIterator on the nodes
 * gathered by TakeFolderTreeSnapshot.
 */
#include "browser/FolderTree.h"

#include "base/Format.h"
#include "base/Regexp.h"
#include "settings/IniFile.h"
#include "settings/XmlTree.h"
#include "store/FolderMgr.h"
#include "store/FolderMgrDoc.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <unordered_map>

namespace foldertree {

// A plain pointer without ownership; replacing the root deletes nothing.
FolderTree* g_root = nullptr;
// Counted references, so a node removed from the tree lives on here until the snapshot is cleared.
std::vector<Ptr<FolderTree>> g_snapshot;

// The folder manager's view of the tree: look-ups and the set of placed folders.
class TreeService : public FolderTreeInterface {
public:
    // A node attached in some other tree does not count, because GetFolderNode accepts only nodes
    // below g_root.
    bool ContainsFolder(FolderId id) const override { return GetFolderNode(id) != nullptr; }
    void AddFolder(FolderId id) override
    {
        // The test keeps a folder that already has its place from being added a second time.
        if (g_root && !ContainsFolder(id))
            g_root->AddFolder(id);
    }
    FolderTreeNode* FindFolderByName(const std::string& name) const override { return FindFolderNodeByName(name); }
    // The :: picks the free function; without it the member would call itself.
    FolderTreeNode* FindFolderByPath(const std::string& path) const override { return ::FindFolderByPath(path); }
    FolderTreeNode* FindFolderByNames(const std::vector<std::string>& names) const override
    {
        return FindFolderNodeByPath(names);
    }
};

TreeService g_service;

// Case-insensitive prefix test of the name's first prefix.size() characters.
bool StartsWithNoCase(const std::string& name, const std::string& prefix)
{
    if (name.size() < prefix.size())
        return false;
    return StrICmp(name.substr(0, prefix.size()).c_str(), prefix.c_str()) == 0;
}

// The folder id of a U element: one to eight hexadecimal digits; 0 when malformed.
FolderId ParseFolderId(const std::string& text)
{
    if (text.empty() || text.size() > 8)
        return 0;
    FolderId id = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        // Each digit moves the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        // The limit of eight digits keeps the value within 32 bits.
        id = id << 4 | FolderId(digit);
    }
    return id;
}

struct LoadState {
    // Folders that have a node from this load. The first element naming a folder wins; later ones
    // are dropped.
    std::set<FolderId> placed;
    // Nodes whose folder element was dropped; they go to the end of the root.
    std::vector<Ptr<FolderTree>> orphans;
};

// Reads one Folder element after its start tag and adds its node to the parent.
void LoadFolder(XmlReader& reader, FolderTree& parent, LoadState& state, int nesting)
{
    Ptr<FolderTree> node(new FolderTree());
    for (;;) {
        const int token = reader.ReadText();
        if (token == XmlReader::EndOfInput)
            break;
        if (token == XmlReader::EndTag)
            break;  // the Folder element's end (a stray end tag ends it too)
        if (token != XmlReader::StartTag)
            continue;
        if (reader.CompareTag("U")) {
            const FolderId id = ParseFolderId(reader.ReadElementText());
            // The first usable U decides and further ones are ignored. SetFolder stands last
            // because it attaches the node in the folder manager, which must not happen for an id
            // that is already placed or unknown.
            if (!node->GetFolder() && id && !state.placed.count(id) && GetFolderMgr()->FolderExists(id) &&
                node->SetFolder(id))
                state.placed.insert(id);
        } else if (reader.CompareTag("Children") && nesting < 200) {
            // Reached for nesting 0 to 199, which bounds the recursion. A deeper Children element
            // is skipped whole, and its folders are left for Load to add at the root.
            for (;;) {
                const int inner = reader.ReadText();
                if (inner == XmlReader::EndOfInput || inner == XmlReader::EndTag)
                    break;
                if (inner != XmlReader::StartTag)
                    continue;
                if (reader.CompareTag("Folder"))
                    LoadFolder(reader, *node, state, nesting + 1);
                else
                    reader.SkipElement();
            }
        } else {
            reader.SkipElement();
        }
    }
    // The node joins its parent after its element has been read, since InsertChild needs the
    // folder's name for the index and passes the finished subtree sums upwards.
    if (node->GetFolder()) {
        parent.AddChild(node);
        return;
    }
    // Dropped: its children must not vanish with it.
    while (!node->GetChildren().empty()) {
        // This reference keeps the child alive between RemoveChild, which gives up the list's
        // reference, and its entry among the orphans.
        Ptr<FolderTree> child = node->GetChildren().front();
        node->RemoveChild(0);
        state.orphans.push_back(child);
    }
}

// Writes ids and nesting but no names, which belong to the folder manager. The depth grows by two
// per level because a Children element lies between: a top folder at 1 has its U and Children at 2
// and its subfolders at 3.
void SaveFolder(XmlWriter& writer, const FolderTree& node, int depth)
{
    writer.BeginElement("Folder", depth, true, true);
    writer.WriteTextElement("U", FormatHex8(node.GetFolder()), depth + 1, true);
    if (!node.GetChildren().empty()) {
        writer.BeginElement("Children", depth + 1, true, true);
        for (const Ptr<FolderTree>& child : node.GetChildren())
            SaveFolder(writer, *child, depth + 2);
        writer.EndElement();
    }
    writer.EndElement();
}

} // namespace foldertree

using namespace foldertree;

// Names that differ only in case are one key for the index, and so for IsNameFree, FindChild and
// the sort order.
bool FolderTree::NameLess::operator()(const std::string& a, const std::string& b) const
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}

FolderTree::FolderTree() = default;

FolderTree::FolderTree(FolderId folder) { SetFolder(folder); }

FolderTree::~FolderTree()
{
    if (m_folder) {
        FolderMgrX* mgr = GetFolderMgr();
        // The folder may have been attached to a node of another tree in the meantime; that link
        // must survive this node's end.
        if (mgr->GetFolderTreeNode(m_folder) == this) {
            uint32_t counters[3];
            mgr->AttachTreeNode(m_folder, nullptr, counters);
        }
    }
}

// Ties the node to its folder and starts the subtree sums from the folder's own counters alone. It
// therefore belongs before children are added and before the node gets a parent, whose sums it
// does not touch. For folder 0 or a refused attachment the node stays without a folder.
bool FolderTree::SetFolder(FolderId folder)
{
    uint32_t counters[3] = {};
    if (!folder || !GetFolderMgr()->AttachTreeNode(folder, this, counters))
        return false;
    m_folder = folder;
    for (int i = 0; i < 3; ++i) {
        m_own.count[i] = counters[i];
        m_subtree[i] = counters[i];
    }
    return true;
}

// The name is not stored in the node, so the key in the parent's index is a copy that OnRenamed
// has to renew.
std::string FolderTree::GetName() const { return m_folder ? GetFolderMgr()->GetFolderName(m_folder) : std::string(); }

FolderDisplayInfo FolderTree::GetInfo() const { return GetFolderMgr()->GetFolderDisplayInfo(m_folder); }

std::string FolderTree::GetPath() const
{
    // The root adds nothing to a path. A node directly below it gives its bare name; Lists below
    // Mail gives Mail, the separator and Lists.
    if (!m_parent || !m_parent->m_parent)
        return GetName();
    return m_parent->GetPath() + FolderMgrX::GetPathSeparator() + GetName();
}

void FolderTree::AddToSubtree(const int64_t delta[3])
{
    // The sums are unsigned: a negative delta wraps round in the cast, and adding it subtracts, so
    // 10 with a delta of -3 becomes 7.
    for (FolderTree* node = this; node; node = node->m_parent)
        for (int i = 0; i < 3; ++i)
            node->m_subtree[i] += uint64_t(delta[i]);
}

// Expects a node without a parent; one that sits elsewhere must be detached first. A position past
// the end means the end.
void FolderTree::InsertChild(size_t position, const Ptr<FolderTree>& node)
{
    position = std::min(position, m_children.size());
    m_children.insert(m_children.begin() + ptrdiff_t(position), node);
    node->m_parent = this;
    // The index may hold the same name twice. The node keeps its own entry so that a removal or
    // rename erases that one and not a sibling's.
    node->m_nameEntry = m_nameIndex.emplace(node->GetName(), node.Get());
    node->m_hasNameEntry = true;
    // The sums of the node's whole subtree, not just its own counters, since its children come
    // along with it.
    const int64_t delta[3] = {int64_t(node->m_subtree[0]), int64_t(node->m_subtree[1]), int64_t(node->m_subtree[2])};
    AddToSubtree(delta);
}

void FolderTree::AddChild(const Ptr<FolderTree>& node) { InsertChild(m_children.size(), node); }

Ptr<FolderTree> FolderTree::AddFolder(FolderId folder) { return InsertFolder(m_children.size(), folder); }

Ptr<FolderTree> FolderTree::InsertFolder(size_t position, FolderId folder)
{
    Ptr<FolderTree> node(new FolderTree(folder));
    InsertChild(position, node);
    return node;
}

void FolderTree::InsertChildren(size_t position, const std::vector<Ptr<FolderTree>>& nodes)
{
    FolderMgrX* mgr = GetFolderMgr();
    bool renamed = false;
    position = std::min(position, m_children.size());
    for (const Ptr<FolderTree>& node : nodes) {
        const std::string name = node->GetName();
        if (!IsNameFree(name)) {
            // Renamed before the insertion, because InsertChild enters the current name in the
            // index. Later nodes of the same batch are then checked against the new name too.
            mgr->RenameFolder(node->m_folder, MakeUniqueName(name), false);
            renamed = true;
        }
        // Advancing the position keeps the nodes in the order given.
        InsertChild(position++, node);
    }
    // One save after the loop covers all the renames.
    if (renamed)
        mgr->SaveFolders();
}

void FolderTree::RemoveChild(size_t position)
{
    if (position >= m_children.size())
        return;
    // The list's reference may be the last one: keep the node until it is unhooked.
    Ptr<FolderTree> node = m_children[position];
    const int64_t delta[3] = {-int64_t(node->m_subtree[0]), -int64_t(node->m_subtree[1]),
                              -int64_t(node->m_subtree[2])};
    // The sums are taken off from this node upwards; the removed node keeps its own and can be
    // inserted elsewhere as it is.
    AddToSubtree(delta);
    if (node->m_hasNameEntry)
        m_nameIndex.erase(node->m_nameEntry);
    node->m_hasNameEntry = false;
    node->m_parent = nullptr;
    m_children.erase(m_children.begin() + ptrdiff_t(position));
}

void FolderTree::Detach()
{
    // The parent's reference goes, and it may be the last one: a caller that goes on using the
    // node must hold a Ptr to it.
    if (m_parent)
        m_parent->RemoveChild(m_parent->FindChildPosition(this));
}

size_t FolderTree::FindChildPosition(const FolderTree* node) const
{
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].Get() == node)
            return i;
    // The size stands for "not found"; RemoveChild ignores such a position.
    return m_children.size();
}

bool FolderTree::IsNameFree(const std::string& name) const { return m_nameIndex.find(name) == m_nameIndex.end(); }

// Returns a free name unchanged, otherwise counts up a number in brackets. If "Lists" is taken,
// the next try is "Lists [2]"; if "Lists [4]" is taken, the old number is cut off and "Lists [5]"
// follows.
std::string FolderTree::MakeUniqueName(const std::string& name) const
{
    std::string base = name;
    uint32_t number = 1;
    Regexp numbered("( )*\\[([0-9]+)\\]( )*$");
    if (numbered.Match(name.c_str())) {
        // Group 2 is the digits, and strtoul stops at the closing bracket. Match 0 starts at the
        // blanks before the bracket, so the base ends without them.
        number = uint32_t(strtoul(name.c_str() + numbered.MatchStart(2), nullptr, 10));
        base = name.substr(0, size_t(numbered.MatchStart(0)));
    }
    std::string candidate = name;
    // With n children at most n names are taken, so one of the n + 1 candidates tested must be
    // free.
    for (size_t tries = 0; tries < m_children.size() + 1; ++tries) {
        if (IsNameFree(candidate))
            break;
        ++number;
        candidate = Format("%.200s [%u]", base.c_str(), number);
    }
    return candidate;
}

FolderTree* FolderTree::FindChild(const std::string& name) const
{
    auto it = m_nameIndex.find(name);
    return it == m_nameIndex.end() ? nullptr : it->second;
}

// Direct children win over deeper folders; after that the first hit counts, going through each
// child's subtree in list order.
FolderTree* FolderTree::FindByName(const std::string& name) const
{
    if (FolderTree* child = FindChild(name))
        return child;
    for (const Ptr<FolderTree>& child : m_children)
        if (FolderTree* found = child->FindByName(name))
            return found;
    return nullptr;
}

void FolderTree::Rename(const std::string& name)
{
    // The manager must have the new name before OnRenamed runs, since that reads it back through
    // GetName.
    GetFolderMgr()->RenameFolder(m_folder, name, true);
    OnRenamed();
}

void FolderTree::OnRenamed()
{
    if (m_parent && m_hasNameEntry) {
        // A key in the index cannot be changed in place, so the entry is replaced. The stored
        // entry finds it without the old name. The order of the children stays; SortChildren is a
        // separate call.
        m_parent->m_nameIndex.erase(m_nameEntry);
        m_nameEntry = m_parent->m_nameIndex.emplace(GetName(), this);
    }
    FolderMgrDoc::AnnounceNodeChanged(this);
}

void FolderTree::OnCountsChanged(const FolderCounts& counts)
{
    if (!(counts == m_own)) {
        int64_t delta[3];
        // Only the difference travels up: own counters going from 5 to 8 add 3 to this node and to
        // each ancestor. It has to be worked out before m_own is overwritten.
        for (int i = 0; i < 3; ++i)
            delta[i] = int64_t(counts.count[i]) - int64_t(m_own.count[i]);
        AddToSubtree(delta);
        m_own = counts;
    }
    // Announced even when the counters are the same as before.
    FolderMgrDoc::AnnounceNodeCounters(this);
}

// Sets the depths and sizes and returns the number of nodes in the subtree with this one included:
// 3 for a node with two leaves. InsertChild and RemoveChild do not keep these values up, so it
// must run again after the tree has changed.
int FolderTree::Renumber(uint32_t depth)
{
    m_depth = depth;
    m_subtreeSize = 1;
    m_rows.clear();
    for (const Ptr<FolderTree>& child : m_children)
        m_subtreeSize += child->Renumber(depth + 1);
    return m_subtreeSize;
}

// Takes the order from the name index, which is already sorted, and touches this level only. The
// index has plain pointers, so held finds the counted reference for each one; every child must
// have its index entry or at() throws.
void FolderTree::SortChildren()
{
    std::unordered_map<const FolderTree*, Ptr<FolderTree>> held;
    for (const Ptr<FolderTree>& child : m_children)
        held.emplace(child.Get(), child);
    Children sorted;
    sorted.reserve(m_children.size());
    for (const auto& entry : m_nameIndex)
        sorted.push_back(held.at(entry.second));
    m_children.swap(sorted);
}

// A leading slash ties the path to this node's children; a trailing one asks for the contents of
// the folder named. The caller passes exactIndex negative, and the first full match sets it to its
// place in names.
void FolderTree::CompletePath(const std::string& text, FolderId excluded, std::vector<std::string>& names,
                              int& exactIndex) const
{
    std::string rest = text;
    const bool anchored = !rest.empty() && (rest[0] == '/' || rest[0] == '\\');
    if (anchored)
        rest.erase(0, 1);
    const bool trailing = !rest.empty() && (rest.back() == '/' || rest.back() == '\\');
    std::vector<std::string> parts;
    SplitFolderPath(rest, parts);
    // "/" alone offers all children but the excluded one; an empty text offers nothing.
    if (parts.empty()) {
        if (anchored)
            for (const Ptr<FolderTree>& child : m_children)
                if (child->m_folder != excluded)
                    names.push_back(child->GetPath());
        return;
    }
    CompleteFrom(parts, 0, trailing, anchored, excluded, names, exactIndex);
}

void FolderTree::CompleteFrom(const std::vector<std::string>& parts, size_t index, bool trailing, bool anchored,
                              FolderId excluded, std::vector<std::string>& names, int& exactIndex) const
{
    const std::string& part = parts[index];
    const bool last = index + 1 == parts.size();
    // The last part is still being typed, so a prefix is enough: "li" offers Lists and, without a
    // leading slash, also Linux below Mail.
    if (last && !trailing) {
        for (const Ptr<FolderTree>& child : m_children) {
            const std::string name = child->GetName();
            if (!StartsWithNoCase(name, part))
                continue;
            // Equal length after a matching prefix means the whole name matches, case aside.
            if (name.size() == part.size() && exactIndex < 0)
                exactIndex = int(names.size());
            if (child->m_folder != excluded)
                names.push_back(child->GetPath());
        }
    } else if (FolderTree* found = FindChild(part)) {
        if (last) {
            if (exactIndex < 0)
                exactIndex = int(names.size());
            // With a trailing slash the folder itself comes first, then its children.
            names.push_back(found->GetPath());
            for (const Ptr<FolderTree>& child : found->m_children)
                names.push_back(child->GetPath());
        } else {
            // Anchored from here on: once a part has matched, the next must lie directly below it.
            found->CompleteFrom(parts, index + 1, trailing, true, excluded, names, exactIndex);
        }
    }
    // A typed path may start at any depth.
    if (!anchored)
        for (const Ptr<FolderTree>& child : m_children)
            child->CompleteFrom(parts, index, trailing, false, excluded, names, exactIndex);
}

// Appends the ids from the folder upwards, this node left out: for Lists below Mail, asked at the
// root, Lists and then Mail. The folder of this very node adds no ids but still returns the node.
FolderTree* FolderTree::CollectAncestry(FolderId folder, std::vector<FolderId>& ids) const
{
    FolderTree* node = GetFolderNode(folder);
    if (!node)
        return nullptr;
    // Gathered apart, so ids stays untouched when the folder turns out not to lie below this node.
    std::vector<FolderId> found;
    for (FolderTree* step = node; step != this; step = step->m_parent) {
        if (!step)
            return nullptr;  // not below this node
        found.push_back(step->m_folder);
    }
    ids.insert(ids.end(), found.begin(), found.end());
    return node;
}

void FolderTree::LoadFromText(const std::string& text)
{
    // One state for the whole text, so a folder named under two different parents is placed once.
    LoadState state;
    std::istringstream in(text);
    XmlReader reader(in);
    for (;;) {
        const int token = reader.ReadText();
        if (token == XmlReader::EndOfInput)
            break;
        if (token != XmlReader::StartTag)
            continue;
        if (reader.CompareTag("Folder"))
            LoadFolder(reader, *this, state, 0);
        else
            reader.SkipElement();
    }
    for (const Ptr<FolderTree>& orphan : state.orphans)
        AddChild(orphan);
}

void FolderTree::Load()
{
    if (std::optional<std::string> text = GetIniXmlBlock("FolderTree"))
        LoadFromText(*text);
    // Every folder the block did not place goes to the end of the root, in the folder
    // manager's own order.
    FolderTree* previous = g_root;
    // TreeService adds to and searches g_root, so this tree has to be the root during the call.
    // The pointer is set directly because SetFolderTreeRoot would also clear the snapshot and
    // register the service; loading does not install the tree.
    g_root = this;
    GetFolderMgr()->AddMissingFoldersToTree(g_service, 0, nullptr);
    g_root = previous;
}

std::string FolderTree::SaveToText() const
{
    std::ostringstream out;
    XmlWriter writer(out);
    // The root has no element of its own; its children are the top Folder elements that
    // LoadFromText reads.
    for (const Ptr<FolderTree>& child : m_children)
        SaveFolder(writer, *child, 1);
    return out.str();
}

void FolderTree::Save() const { SetIniXmlBlock("FolderTree", SaveToText()); }

void SplitFolderPath(const std::string& text, std::vector<std::string>& parts) { FolderMgrX::SplitFolderPath(text, parts); }

FolderTree* FindFolderNodeByPath(const std::vector<std::string>& parts)
{
    FolderTree* node = g_root;
    // An empty path names no folder and does not stand for the root.
    if (parts.empty())
        return nullptr;
    for (const std::string& part : parts) {
        if (!node)
            return nullptr;
        node = node->FindChild(part);
    }
    return node;
}

FolderTree* FindFolderByPath(const std::string& path)
{
    std::vector<std::string> parts;
    SplitFolderPath(path, parts);
    return FindFolderNodeByPath(parts);
}

FolderTree* FindFolderNodeByName(const std::string& name) { return g_root ? g_root->FindByName(name) : nullptr; }

// Without a tree any name counts as free.
bool IsTopLevelNameFree(const std::string& name) { return !g_root || g_root->IsNameFree(name); }

FolderTree* GetFolderNode(FolderId folder)
{
    if (!g_root || !folder)
        return nullptr;
    // The manager knows one node per folder, and that may belong to a tree that is not the current
    // one, such as a tree just loaded. The walk up to g_root tells them apart.
    FolderTree* node = dynamic_cast<FolderTree*>(GetFolderMgr()->GetFolderTreeNode(folder));
    for (FolderTree* step = node; step; step = step->GetParent())
        if (step == g_root)
            return node;
    return nullptr;
}

// Climbs until the parent is the root: Lists below Mail gives Mail, and Mail gives itself.
FolderTree* GetTopLevelNode(FolderId folder)
{
    FolderTree* node = GetFolderNode(folder);
    while (node && node->GetParent() && node->GetParent() != g_root)
        node = node->GetParent();
    return node;
}

FolderTree* GetFolderTreeRoot() { return g_root; }

// The previous root goes back to the caller, who decides what becomes of it. A null root also
// withdraws the service.
FolderTree* SetFolderTreeRoot(FolderTree* root)
{
    FolderTree* previous = g_root;
    g_root = root;
    g_snapshot.clear();  // the old tree's nodes
    SetFolderTree(root ? &g_service : nullptr);
    return previous;
}

// Lists each parent before its children and siblings by name, whatever order the user gave them in
// m_children. The pointers in held stay valid because the list does not change during the walk.
void FolderTree::AppendSnapshot(std::vector<Ptr<FolderTree>>& nodes) const
{
    std::unordered_map<const FolderTree*, const Ptr<FolderTree>*> held;
    for (const Ptr<FolderTree>& child : m_children)
        held.emplace(child.Get(), &child);
    for (const auto& entry : m_nameIndex) {
        const Ptr<FolderTree>& child = *held.at(entry.second);
        nodes.push_back(child);
        child->AppendSnapshot(nodes);
    }
}

void TakeFolderTreeSnapshot()
{
    g_snapshot.clear();
    // Without a root the snapshot is left empty.
    if (g_root)
        g_root->AppendSnapshot(g_snapshot);
}

// Walks the nodes of the snapshot, so TakeFolderTreeSnapshot has to run beforehand.
FolderTreeIterator::FolderTreeIterator() : m_nodes(g_snapshot) {}

bool FolderTreeIterator::Next()
{
    if (m_index >= m_nodes.size())
        return false;
    ++m_index;
    return true;
}

// m_index is one ahead of the current node, so this may be called only after Next has returned
// true.
FolderDisplayInfo FolderTreeIterator::GetInfo() const { return m_nodes[m_index - 1]->GetInfo(); }
