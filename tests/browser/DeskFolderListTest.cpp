// A desk's list of top-level folders over a real tree.
#include "browser/DeskFolderList.h"
#include "tests/browser/TreeFixture.h"

namespace browsertest {
namespace {

// The top level holds 1 delta, 2 Alpha, 3 charlie and 4 Bravo, with 5 Sub below Alpha. The names
// are out of order on purpose, so sorting has something to change.
class DeskFolderListTest : public FolderTreeTest {
protected:
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        const char* names[] = {"delta", "Alpha", "charlie", "Bravo", "Sub"};
        for (FolderId id = 1; id <= 5; ++id)
            Add(id, names[id - 1]);
        for (FolderId id = 1; id <= 4; ++id)
            m_root->AddFolder(id);
        Node(2)->AddFolder(5);
        m_root->Renumber(0);
    }
    // Finds the root's own pointer to a top-level folder. Only direct children are searched, so a
    // subfolder such as 5 gives an empty pointer.
    Ptr<FolderTree> Top(FolderId id) const
    {
        for (const Ptr<FolderTree>& node : m_root->GetChildren())
            if (node->GetFolder() == id)
                return node;
        return Ptr<FolderTree>();
    }
    static std::string Names(const DeskFolderList& list)
    {
        std::string text;
        for (const Ptr<FolderTree>& node : list.GetNodes())
            text += (text.empty() ? "" : ",") + node->GetName();
        return text;
    }
};

TEST_F(DeskFolderListTest, AddsTopLevelAncestorsOnce)
{
    DeskFolderList list;
    EXPECT_TRUE(list.AddFolder(5));  // the subfolder brings its top-level folder
    EXPECT_FALSE(list.AddFolder(2));
    EXPECT_FALSE(list.AddFolder(77));  // no node
    EXPECT_FALSE(list.Add(Top(2)));
    EXPECT_TRUE(list.Add(Top(1)));
    EXPECT_EQ(Names(list), "Alpha,delta");
    EXPECT_TRUE(list.ContainsFolder(5));
    EXPECT_FALSE(list.ContainsFolder(3));
    EXPECT_TRUE(list.Contains(Node(1)));
    // Counts Alpha, its subfolder Sub, and delta, though the list itself holds two entries. The
    // visit below covers the same nodes, each parent before its children.
    EXPECT_EQ(list.SubtreeNodeCount(), 3);
    std::string visited;
    list.Visit([&](FolderTree& node) { visited += node.GetName() + ";"; });
    EXPECT_EQ(visited, "Alpha;Sub;delta;");
    // Sub belongs to the list only through Alpha, so removing Alpha takes it out as well.
    list.Remove(Node(2));
    EXPECT_EQ(Names(list), "delta");
    EXPECT_FALSE(list.ContainsFolder(5));
    list.RemoveAt(7);  // past the end: nothing
    EXPECT_EQ(list.Size(), 1u);
}

TEST_F(DeskFolderListTest, InsertNodesMovesPresentOnes)
{
    struct Case {
        // Counted in the list as it stands before the call. Each moved node that stood before it
        // lowers it by one: for 2 with {1, 4}, delta leaves index 0, so both go in at index 1 of
        // "Alpha,charlie". A position past the end, such as 99, appends.
        size_t position;
        std::vector<FolderId> nodes;
        const char* result;
    };
    // The list starts as delta, Alpha, charlie, Bravo.
    const Case cases[] = {
        {0, {4}, "Bravo,delta,Alpha,charlie"},
        {4, {1}, "Alpha,charlie,Bravo,delta"},
        {2, {1, 4}, "Alpha,delta,Bravo,charlie"},  // delta stood before: the position moves back
        {3, {3, 2}, "delta,charlie,Alpha,Bravo"},
        {99, {2}, "delta,charlie,Bravo,Alpha"},
    };
    for (const Case& c : cases) {
        DeskFolderList list;
        for (FolderId id = 1; id <= 4; ++id)
            list.Add(Top(id));
        DeskFolderList::Nodes nodes;
        for (FolderId id : c.nodes)
            nodes.push_back(Top(id));
        // The nodes land in the order given, not in their old list order: {3, 2} puts charlie
        // before Alpha. All of them were present already, so the size stays 4.
        list.InsertNodes(c.position, nodes);
        EXPECT_EQ(Names(list), c.result) << c.position;
        EXPECT_EQ(list.Size(), 4u);
    }
    DeskFolderList list;
    for (FolderId id = 1; id <= 4; ++id)
        list.Add(Top(id));
    list.SortByName();
    EXPECT_EQ(Names(list), "Alpha,Bravo,charlie,delta");
}

} // namespace
} // namespace browsertest
