// The folder tree over a real folder manager: names, paths, counts, completion, the
// settings block and the look-ups the folder manager makes through the tree.
#include "tests/browser/TreeFixture.h"

#include "base/Format.h"
#include "settings/IniFile.h"

namespace browsertest {
namespace {

// Names that differ only in case count as the same, and a taken name gets a number in brackets
// that is counted up until a free one is found.
TEST_F(FolderTreeTest, NamesAreUniqueIgnoringCase)
{
    Add(1, "INBOX");
    Add(2, "Box");
    Add(3, "Box [2]");
    Add(4, "Other");
    for (FolderId id : {1, 2, 3})
        m_root->AddFolder(id);
    EXPECT_FALSE(m_root->IsNameFree("Inbox"));
    EXPECT_FALSE(IsTopLevelNameFree("box [2]"));
    EXPECT_TRUE(m_root->IsNameFree("Inbox2"));
    struct Case {
        const char* name;
        const char* unique;
    };
    // Box and Box [2] are both taken, so either of them leads to Box [3]: a name that already ends
    // in a number is counted on from there and gets no second bracket. Box [7] is free and comes
    // back as it is. BOX [2] clashes with Box [2] but keeps the caller's capitals in the result.
    const Case cases[] = {
        {"Box", "Box [3]"},       {"Box [2]", "Box [3]"}, {"Box [7]", "Box [7]"}, {"Inbox", "Inbox [2]"},
        {"BOX [2]", "BOX [3]"}, {"Free", "Free"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_root->MakeUniqueName(c.name), c.unique) << c.name;
    // Box [7] taken: counting on from 7.
    Add(5, "Box [7]");
    m_root->AddFolder(5);
    EXPECT_EQ(m_root->MakeUniqueName("Box [7]"), "Box [8]");
    // At most children + 1 tries: a name never found free comes back as the last try.
    FolderTree lone;
    EXPECT_EQ(lone.MakeUniqueName("X"), "X");
}

// The tree is Mail > Lists > Lists2 beside News > Deep. Paths, bare names, ancestry and the
// snapshot iterator are all checked against it.
TEST_F(FolderTreeTest, PathsAndLookups)
{
    Add(1, "Mail");
    Add(2, "Lists");
    Add(3, "News");
    Add(4, "Deep");
    Add(5, "Lists2");
    Ptr<FolderTree> mail = m_root->AddFolder(1);
    Ptr<FolderTree> lists = mail->AddFolder(2);
    Ptr<FolderTree> news = m_root->AddFolder(3);
    news->AddFolder(4);
    lists->AddFolder(5);
    // Leading, doubled and trailing separators are skipped, both slashes separate, and case is
    // ignored.
    for (const char* path : {"/Mail/Lists", "Mail//Lists", "Mail\\Lists", "\\mail\\LISTS", "Mail/Lists/"})
        EXPECT_EQ(FindFolderByPath(path), lists.Get()) << path;
    // A path starts at the top level, so Lists alone is not found although the folder exists
    // deeper down. An empty path or a lone separator gives null, not the root.
    for (const char* path : {"Mail/Nope", "", "/", "Lists", "Mail/Lists/Lists2/x"})
        EXPECT_EQ(FindFolderByPath(path), nullptr) << path;
    // Unlike a path, a bare name is found at any depth, and it must match in full: Lists2 is not
    // mistaken for Lists.
    EXPECT_EQ(FindFolderNodeByName("deep")->GetFolder(), 4u);
    EXPECT_EQ(FindFolderNodeByName("Lists2")->GetFolder(), 5u);
    EXPECT_EQ(FindFolderNodeByName("none"), nullptr);
    // The expected paths are built with the manager's own separator, so they hold whichever
    // character that is.
    const char sep = FolderMgrX::GetPathSeparator();
    EXPECT_EQ(Node(5)->GetPath(), Format("Mail%cLists%cLists2", sep, sep));
    // A nested folder leads up to its ancestor just below the root; a folder already at that level
    // leads to itself.
    EXPECT_EQ(GetTopLevelNode(5), mail.Get());
    EXPECT_EQ(GetTopLevelNode(3), news.Get());
    std::vector<FolderId> ancestry;
    EXPECT_EQ(m_root->CollectAncestry(5, ancestry), Node(5));
    // The ids run from the folder upwards and stop below the root, which has no entry.
    EXPECT_EQ(ancestry, (std::vector<FolderId>{5, 2, 1}));
    ancestry.clear();
    // Folder 5 is not under News, so the search fails and must leave the vector empty, with no ids
    // from the branches it tried.
    EXPECT_EQ(news->CollectAncestry(5, ancestry), nullptr);
    EXPECT_TRUE(ancestry.empty());

    // The folder manager's look-ups go through the registered tree.
    EXPECT_EQ(m_mgr->FolderByPath("/Mail/Lists/Lists2"), 5u);
    EXPECT_EQ(m_mgr->FolderByName("DEEP"), 4u);
    EXPECT_EQ(m_mgr->FolderByPathParts({"News", "Deep"}), 4u);
    // No parts at all gives 0, the value for no folder, and not a top-level one.
    EXPECT_EQ(m_mgr->FolderByPathParts({}), 0u);
    EXPECT_EQ(m_mgr->GetFolderPath(2), Format("Mail%cLists", sep));
    EXPECT_EQ(m_mgr->GetFolderTreeNode(4), Node(4));

    // The iterator walks the snapshot in pre-order, children by name.
    TakeFolderTreeSnapshot();
    Add(6, "Aa");
    m_root->AddFolder(6);  // after the snapshot: not walked
    std::vector<std::string> walked;
    for (FolderTreeIterator it; it.Next();)
        walked.push_back(Format("%u:%s", it.GetFolder(), it.GetName().c_str()));
    EXPECT_EQ(walked, (std::vector<std::string>{"1:Mail", "2:Lists", "5:Lists2", "3:News", "4:Deep"}));
    // Folder 6 goes again so that the sizes below are those of the five folders placed first.
    Node(6)->Detach();

    // The root is left out of its own count, while a subtree's size includes the node it starts
    // from: Mail, Lists and Lists2 make 3. Depth is 1 for a child of the root, so Lists2 is at 3.
    EXPECT_EQ(m_root->CountNodes(), 5);
    EXPECT_EQ(Node(5)->GetDepth(), 3u);
    EXPECT_EQ(mail->GetSubtreeSize(), 3);
}

// A > B > C is a single chain, so a change at C has to pass through B and A to the root.
TEST_F(FolderTreeTest, CountsReachEveryAncestor)
{
    Add(1, "A", 10, 1);
    Add(2, "B", 20, 2);
    Add(3, "C", 30, 3);
    Ptr<FolderTree> a = m_root->AddFolder(1);
    Ptr<FolderTree> b = a->AddFolder(2);
    b->AddFolder(3);
    // 10 + 20 + 30 gives 60 for the first count, and 1 + 2 + 3 gives 6 for the second.
    EXPECT_EQ(a->GetSubtreeCounts()[0], 60u);
    EXPECT_EQ(m_root->GetSubtreeCounts()[1], 6u);

    // Created after the tree is built, so that it records the counter updates alone.
    NodeHints hints;
    // Through the folder manager, as an article list reports it.
    m_mgr->UpdateCounters(3, 5, 0, 7, false);
    EXPECT_EQ(Node(3)->GetOwnCounts(), (FolderCounts{{5, 0, 7}}));
    for (FolderTree* node : {Node(3), b.Get(), a.Get(), m_root.get()}) {
        // C falls from 30 to 5, so B holds 20 + 5 = 25, and A and the root 10 + 25 = 35.
        EXPECT_EQ(node->GetSubtreeCounts()[0], node == Node(3) ? 5u : node == b.Get() ? 25u : 35u);
        EXPECT_EQ(node->GetSubtreeCounts()[2], 7u);
    }
    // C's second count went from 3 to 0, which leaves 1 + 2.
    EXPECT_EQ(a->GetSubtreeCounts()[1], 3u);
    // Same counts again: nothing changes, the node is still announced.
    Node(3)->SetCounters(5, 0, 7);
    EXPECT_EQ(a->GetSubtreeCounts()[0], 35u);
    // One notice per update, both for the node that was set: the ancestors' totals change without
    // notices of their own.
    ASSERT_EQ(hints.seen.size(), 2u);
    EXPECT_EQ(hints.seen[1], std::make_pair(int32_t(FMH_NodeCounters), static_cast<FolderTreeNode*>(Node(3))));

    // Removing a subtree takes its counts off the ancestors.
    Ptr<FolderTree> held = b;
    held->Detach();
    // B leaves with its 25, and A keeps its own 10. Putting B back below must add the same 25
    // again, C's share included.
    EXPECT_EQ(a->GetSubtreeCounts()[0], 10u);
    EXPECT_EQ(m_root->GetSubtreeCounts()[0], 10u);
    EXPECT_EQ(held->GetParent(), nullptr);
    a->InsertChildren(0, {held});
    EXPECT_EQ(m_root->GetSubtreeCounts()[0], 35u);
}

// A rename has to free the old name, take the new one, reach the folder manager and send exactly
// one notice.
TEST_F(FolderTreeTest, RenameMovesTheNameEntry)
{
    Add(1, "Alpha");
    Add(2, "Beta");
    Add(3, "Gamma");
    for (FolderId id : {1, 2, 3})
        m_root->AddFolder(id);
    NodeHints hints;
    Node(1)->Rename("Zulu");
    EXPECT_EQ(m_mgr->GetFolderName(1), "Zulu");
    EXPECT_TRUE(m_root->IsNameFree("alpha"));
    EXPECT_FALSE(m_root->IsNameFree("zulu"));
    EXPECT_EQ(FindFolderByPath("Zulu"), Node(1));
    ASSERT_EQ(hints.seen.size(), 1u);
    EXPECT_EQ(hints.seen[0].first, FMH_NodeChanged);
    // The renamed node keeps its place among its siblings until SortChildren is called, so Zulu
    // still stands first here.
    EXPECT_EQ(Shape(*m_root), "Zulu,Beta,Gamma");
    m_root->SortChildren();
    EXPECT_EQ(Shape(*m_root), "Beta,Gamma,Zulu");
    // A rename the folder manager makes itself reaches the node through Refresh.
    FolderPropsUpdate update;
    update.name = "Aardvark";
    m_mgr->UpdateFolderProps(3, update, false);
    EXPECT_FALSE(m_root->IsNameFree("AARDVARK"));
    EXPECT_TRUE(m_root->IsNameFree("Gamma"));
}

// Equal names may exist under different parents; the clash arises when both folders come under the
// same one.
TEST_F(FolderTreeTest, InsertChildrenRenamesClashes)
{
    Add(1, "Box");
    Add(2, "Top");
    Add(3, "Box");  // a folder of the same name elsewhere
    Add(4, "Other");
    m_root->AddFolder(1);
    Ptr<FolderTree> top = m_root->AddFolder(2);
    top->AddFolder(3);
    top->AddFolder(4);
    // Both nodes are fetched before either is detached, because detaching the first would shift
    // the second to index 0.
    Ptr<FolderTree> moved = top->GetChildren()[0];
    Ptr<FolderTree> other = top->GetChildren()[1];
    moved->Detach();
    other->Detach();
    m_root->InsertChildren(1, {moved, other});
    EXPECT_EQ(Shape(*m_root), "Box,Box [2],Other,Top");
    // The new name is stored in the folder manager as well, not just in the tree's name entries.
    EXPECT_EQ(m_mgr->GetFolderName(3), "Box [2]");
    EXPECT_EQ(FindFolderByPath("/box [2]"), moved.Get());
}

TEST_F(FolderTreeTest, CompletePath)
{
    Add(1, "Mail");
    Add(2, "Lists");
    Add(3, "Mailbox");
    Add(4, "Local");
    Ptr<FolderTree> mail = m_root->AddFolder(1);
    mail->AddFolder(2);
    m_root->AddFolder(3);
    m_root->AddFolder(4);
    const char sep = FolderMgrX::GetPathSeparator();
    const std::string lists = Format("Mail%cLists", sep);
    // A folder id in excluded is left out of the names, and 0 excludes none.
    struct Case {
        const char* text;
        FolderId excluded;
        std::vector<std::string> names;
        int exact;
    };
    // Top-level names come in child order, not sorted: Mail, Mailbox, Local. A trailing separator
    // lists the folder itself and then its children, while further text narrows the list to
    // matching children. Without a leading separator, deeper matches are given with their whole
    // path, and Local comes before Mail/Lists although Mail is the earlier sibling.
    const Case cases[] = {
        {"/", 0, {"Mail", "Mailbox", "Local"}, -1},
        {"/", 3, {"Mail", "Local"}, -1},
        {"", 0, {}, -1},
        {"/ma", 0, {"Mail", "Mailbox"}, -1},
        {"/mail", 0, {"Mail", "Mailbox"}, 0},
        {"/mail", 1, {"Mailbox"}, 0},
        {"/Mail/", 0, {"Mail", lists}, 0},
        {"/Mail/l", 0, {lists}, -1},
        {"l", 0, {"Local", lists}, -1},          // not anchored: any depth
        {"/l", 0, {"Local"}, -1},                // anchored: the top only
        {"lists", 0, {lists}, 0},
        {"/Nope/x", 0, {}, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        // Rows without a full match expect -1, which is also the starting value, so a call that
        // leaves it untouched passes too.
        int exact = -1;
        m_root->CompletePath(c.text, c.excluded, names, exact);
        EXPECT_EQ(names, c.names) << c.text;
        EXPECT_EQ(exact, c.exact) << c.text;
    }
}

// The block as the writer gives it: one tab per level, eight upper-case digits.
const char kGolden[] = "\t<Folder>\n"
                       "\t\t<U>0000002A</U>\n"
                       "\t\t<Children>\n"
                       "\t\t\t<Folder>\n"
                       "\t\t\t\t<U>00000001</U>\n"
                       "\t\t\t</Folder>\n"
                       "\t\t</Children>\n"
                       "\t</Folder>\n"
                       "\t<Folder>\n"
                       "\t\t<U>FFFFFFFF</U>\n"
                       "\t</Folder>\n";

TEST_F(FolderTreeTest, BlockRoundTrip)
{
    // 42 is 2A in hexadecimal, which shows that ids are not written in decimal; FFFFFFFF below is
    // the largest 32-bit id.
    Add(42, "Parent");
    Add(1, "Child");
    Add(0xFFFFFFFF, "Last");
    Ptr<FolderTree> parent = m_root->AddFolder(42);
    parent->AddFolder(1);
    m_root->AddFolder(0xFFFFFFFF);
    m_root->Save();
    ASSERT_TRUE(GetIniXmlBlock("FolderTree"));
    EXPECT_EQ(*GetIniXmlBlock("FolderTree"), kGolden);

    // The old tree is destroyed by the assignment to m_root, so the registration is moved off it
    // first and never points at a dead tree.
    SetFolderTreeRoot(m_previousRoot);
    m_root = std::make_unique<FolderTree>();
    SetFolderTreeRoot(m_root.get());
    m_root->Load();
    EXPECT_EQ(Shape(*m_root), "Parent(Child),Last");
    EXPECT_EQ(m_root->SaveToText(), kGolden);
}

// Whatever the block holds, every folder the manager knows must end up in the tree exactly once.
TEST_F(FolderTreeTest, DamagedBlocksLoseNoFolder)
{
    // Names in id order: the folder manager adds the unplaced folders in its order.
    Add(1, "A");
    Add(2, "B");
    Add(3, "C");
    Add(4, "D");
    struct Case {
        const char* name;
        std::string block;
        const char* shape;
    };
    // Under the unknown id 9A, folder 3 moves up a level but goes after that level's own folders,
    // giving A,C; B and D were not placed and are added last. The second element for folder 1 is
    // dropped, while its child 4 moves up and keeps 2 beneath it. Among the malformed ids a short
    // "4" is accepted, and the first U of an element counts. Elements still open where the text
    // ends are kept.
    const Case cases[] = {
        {"missing block", "", "A,B,C,D"},
        {"folder placed twice keeps its first place",
         "<Folder><U>00000002</U></Folder><Folder><U>00000001</U><Children><Folder><U>00000002</U></Folder>"
         "</Children></Folder>",
         "B,A,C,D"},
        // The elements under an unknown or repeated id stay visible.
        {"unknown id", "<Folder><U>0000009A</U><Children><Folder><U>00000003</U></Folder></Children></Folder>"
                       "<Folder><U>00000001</U></Folder>",
         "A,C,B,D"},
        {"repeated id",
         "<Folder><U>00000001</U></Folder><Folder><U>00000001</U><Children><Folder><U>00000004</U><Children>"
         "<Folder><U>00000002</U></Folder></Children></Folder></Children></Folder>",
         "A,D(B),C"},
        {"malformed ids", "<Folder><U>zz</U></Folder><Folder><U>123456789</U></Folder><Folder><U></U></Folder>"
                          "<Folder><U>4</U><U>3</U><Other>x</Other></Folder>",
         "D,A,B,C"},
        {"cut short", "<Folder><U>00000003</U><Children><Folder><U>00000002</U>", "C(B),A,D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFolderTreeRoot(m_previousRoot);
        m_root = std::make_unique<FolderTree>();
        SetFolderTreeRoot(m_root.get());
        m_root->LoadFromText(c.block);
        // Loading places just what the block names; this call appends the rest at the top level,
        // as the shapes show.
        GetFolderMgr()->AddMissingFoldersToTree(*GetFolderTree(), 0, nullptr);
        EXPECT_EQ(Shape(*m_root), c.shape);
        EXPECT_EQ(m_root->CountNodes(), 4);
    }
}

} // namespace
} // namespace browsertest
