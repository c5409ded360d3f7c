// Rearranging desks and folders: drag and drop, removal from desks, the desks of
// folders, sorting, deleting desks, new desks, creating and deleting folders. Each
// change is saved and reaches the views as one row map.
#include "tests/support/BitSetSupport.h"
#include "tests/browser/DeskFixture.h"

#include "store/GroupProps.h"

namespace browsertest {
using testsupport::BitSetOf;
namespace {

// A, B with the subfolder Sub, and a top-level Sub; desks All (A B Sub), P (A) and
// an empty Q. Rows: 0 [All] 1 A 2 B 3 .Sub 4 Sub 5 [P] 6 A 7 [Q].
const char kTree[] = "<Folder><U>1</U></Folder><Folder><U>2</U><Children><Folder><U>3</U></Folder></Children>"
                     "</Folder><Folder><U>4</U></Folder>";
const char kInitial[] = "[All] A B .Sub Sub [P] A [Q]";

class DeskEditTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        Start();
    }
    void TearDown() override
    {
        m_hints.reset();
        DeskTest::TearDown();
    }
    // A fresh folder manager with the four folders, and the desks loaded anew.
    void Start()
    {
        m_hints.reset();
        DestroyDeskMgr();
        DestroyFolderMgr();
        m_mgr = GetFolderMgr();
        m_mgr->MarkLoaded();
        Add(1, "A");
        Add(2, "B");
        Add(3, "Sub");
        Add(4, "Sub");
        Load(kTree, DeskXml(1, "All", 1, {1, 2, 4}) + DeskXml(2, "P", 0, {1}) + DeskXml(3, "Q", 0, {}));
        ASSERT_EQ(Layout(), kInitial);
        m_hints = std::make_unique<DeskHints>();
        DeskNotices() = 0;
    }
    DeskTable* Table() { return m_hints->GetDeskTable(); }

    std::unique_ptr<DeskHints> m_hints;
};

TEST_F(DeskEditTest, MoveRows)
{
    struct Case {
        const char* name;
        bool desks, copy;
        std::initializer_list<int> selected;
        int parentRow, targetRow, depth;
        const char* layout;
    };
    const Case cases[] = {
        // A subfolder dropped on a plain desk becomes a top-level folder there and on
        // the all-folders desk; its clashing name gets a number.
        {"subfolder onto a plain desk", false, false, {3}, 0, 8, 1, "[All] A B Sub Sub [2] [P] A [Q] Sub [2]"},
        {"copy to another desk", false, true, {6}, 0, 8, 1, "[All] A B .Sub Sub [P] A [Q] A"},
        {"move to another desk", false, false, {6}, 0, 8, 1, "[All] A B .Sub Sub [P] [Q] A"},
        {"move out of the all-folders desk", false, false, {1}, 0, 8, 1, "[All] A B .Sub Sub [P] A [Q] A"},
        {"reorder to the front", false, false, {4}, 0, 1, 1, "[All] Sub A B .Sub [P] A [Q]"},
        {"reorder backwards", false, false, {1}, 0, 4, 1, "[All] B .Sub A Sub [P] A [Q]"},
        {"row 0 counts as row 1", false, false, {4}, 0, 0, 1, "[All] Sub A B .Sub [P] A [Q]"},
        {"a desk row targets the desk before it", false, true, {4}, 0, 5, 1, "[All] A B .Sub Sub [P] A [Q]"},
        {"copy onto the desk row after", false, true, {4}, 0, 7, 1, "[All] A B .Sub Sub [P] A Sub [Q]"},
        // Removal from desks never touches the all-folders desk.
        {"remove from desks", false, false, {1, 6}, 0, -1, 1, "[All] A B .Sub Sub [P] [Q]"},
        {"below a folder", false, false, {1}, 3, 4, 2, "[All] B .Sub .A Sub [P] [Q]"},
        {"below a folder, at the front", false, false, {4}, 2, 3, 2, "[All] A B .Sub [2] .Sub [P] A [Q]"},
        {"desks to the front", true, false, {7}, 0, 0, 0, "[Q] [All] A B .Sub Sub [P] A"},
        {"desks to the end", true, false, {0, 5}, 0, 8, 0, "[Q] [All] A B .Sub Sub [P] A"},
        {"desk before itself", true, false, {5}, 0, 5, 0, kInitial},
    };
    for (const Case& c : cases) {
        Start();
        Table()->MoveRows(c.desks, c.copy, BitSetOf(c.selected), c.parentRow, c.targetRow, c.depth);
        EXPECT_EQ(Layout(), c.layout) << c.name;
        EXPECT_EQ(DeskNotices(), 1) << c.name;
        ASSERT_EQ(m_hints->maps.size(), 1u) << c.name;
        EXPECT_EQ(m_hints->maps[0].size(), 8u) << c.name;
        // What was saved loads back to the same rows.
        const std::string layout = Layout();
        m_hints.reset();
        DestroyDeskMgr();
        GetDeskMgr();
        EXPECT_EQ(Layout(), layout) << c.name;
        EXPECT_FALSE(GetDeskMgr()->WasModified()) << c.name;
    }
}

TEST_F(DeskEditTest, MoveRowsRefusesWhatWouldLoseFoldersOrDesks)
{
    struct Case {
        const char* name;
        bool desks;
        std::initializer_list<int> selected;
        int parentRow, targetRow, depth;
    };
    const Case cases[] = {
        {"below a folder at row 0", false, {4}, 0, 0, 2},
        {"below a folder at a negative row", false, {4}, 0, -1, 3},
        {"below a desk row", false, {4}, 5, 6, 2},
        {"into its own subtree", false, {2}, 3, 4, 2},
        {"desks to a negative row", true, {5, 7}, 0, -1, 0},
    };
    for (const Case& c : cases) {
        Start();
        const std::string tree = GetIniXmlBlock("FolderTree").value_or("");
        Table()->MoveRows(c.desks, false, BitSetOf(c.selected), c.parentRow, c.targetRow, c.depth);
        EXPECT_EQ(Layout(), kInitial) << c.name;
        EXPECT_EQ(DeskNotices(), 0) << c.name;
        EXPECT_TRUE(m_hints->maps.empty()) << c.name;
        EXPECT_EQ(GetIniXmlBlock("FolderTree").value_or(""), tree) << c.name;
    }
}

TEST_F(DeskEditTest, RowMapsFollowTheRows)
{
    // A moved from P to Q: its old row on P maps to its first new row that was not
    // taken, the rows after it move up.
    Table()->MoveRows(false, false, BitSetOf({6}), 0, 8, 1);
    ASSERT_EQ(m_hints->maps.size(), 1u);
    EXPECT_EQ(m_hints->maps[0], (std::vector<int>{0, 1, 2, 3, 4, 5, 1, 6}));

    // Deleting a desk: its rows go, the later ones move up; folders stay.
    Start();
    Table()->DeleteDesks({2});
    EXPECT_EQ(Layout(), "[All] A B .Sub Sub [Q]");
    ASSERT_EQ(m_hints->maps.size(), 1u);
    EXPECT_EQ(m_hints->maps[0], (std::vector<int>{0, 1, 2, 3, 4, -1, -1, 5}));
    EXPECT_EQ(DeskNotices(), 1);
    EXPECT_TRUE(m_mgr->FolderExists(1));

    // A new desk comes at the end; every old row keeps its number.
    Start();
    EXPECT_EQ(Table()->NewDesk("New"), 4u);
    EXPECT_EQ(Layout(), "[All] A B .Sub Sub [P] A [Q] [New]");
    ASSERT_EQ(m_hints->maps.size(), 1u);
    EXPECT_EQ(m_hints->maps[0], (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(DeskNotices(), 1);
}

TEST_F(DeskEditTest, FolderDesksAndSorting)
{
    // On exactly the desks chosen; the all-folders desk as it was.
    Table()->SetFolderDesks({3, 4}, {3});
    EXPECT_EQ(Layout(), "[All] A B .Sub Sub [P] A [Q] B .Sub Sub");
    Table()->SetFolderDesks({1}, {});
    EXPECT_EQ(Layout(), "[All] A B .Sub Sub [P] [Q] B .Sub Sub");

    m_hints.reset();
    Load(kTree, DeskXml(1, "All", 1, {4, 2, 1}) + DeskXml(2, "P", 0, {1}));
    Add(5, "Aa");
    GetFolderNode(2)->AddFolder(5);
    GetDeskMgr()->RebuildRows();
    m_hints = std::make_unique<DeskHints>();
    EXPECT_EQ(Layout(), "[All] Sub B .Sub .Aa A [P] A");
    // A desk row sorts its desk's list; a subfolder row its siblings.
    Table()->SortRows(BitSetOf({0, 3}));
    EXPECT_EQ(Layout(), "[All] A B .Aa .Sub Sub [P] A");
    EXPECT_EQ(m_hints->maps.size(), 1u);
}

TEST_F(DeskEditTest, CreateAndDeleteFolders)
{
    GroupPropsBase props(true);
    props.InitNewFolder("New", 1, false, "");
    DeskMgrX* desks = GetDeskMgr();

    // Under a parent: the all-folders desk is reported.
    std::set<uint32_t> on;
    int row = -1;
    EXPECT_EQ(desks->MakeUniqueFolderName("Sub", false, 2, 0, 0), "Sub [2]");
    EXPECT_EQ(desks->MakeUniqueFolderName("New", false, 2, 0, 0), "New");
    const FolderId created = desks->CreateFolder(props, 60, false, on, 2, row, 0);
    EXPECT_EQ(Layout(), "[All] A B .Sub .New Sub [P] A [Q]");
    EXPECT_EQ(on, (std::set<uint32_t>{1}));
    EXPECT_EQ(GetFolderNode(created)->GetParent()->GetFolder(), 2u);
    ASSERT_EQ(m_hints->maps.size(), 1u);
    EXPECT_EQ(DeskNotices(), 1);

    // At a drop on Q's desk row: the desk before it gets the folder, the target row
    // comes back renumbered.
    Start();
    props.InitNewFolder("Dropped", 1, false, "");
    on.clear();
    row = 7;
    desks = GetDeskMgr();
    EXPECT_EQ(desks->MakeUniqueFolderName("Sub", true, 0, 7, 1), "Sub [2]");
    EXPECT_EQ(desks->MakeUniqueFolderName("Sub", true, 0, 4, 2), "Sub [2]");
    desks->CreateFolder(props, 60, true, on, 0, row, 1);
    EXPECT_EQ(Layout(), "[All] A B .Sub Sub Dropped [P] A Dropped [Q]");
    EXPECT_EQ(on, (std::set<uint32_t>{2}));
    EXPECT_EQ(row, 9);

    // At a drop below a folder.
    Start();
    props.InitNewFolder("Deep", 1, false, "");
    row = 4;
    desks = GetDeskMgr();
    desks->CreateFolder(props, 60, true, on, 0, row, 2);
    EXPECT_EQ(Layout(), "[All] A B .Sub .Deep Sub [P] A [Q]");
    EXPECT_EQ(on, (std::set<uint32_t>{1}));
    EXPECT_EQ(row, 5);

    // Deleting a parent alone keeps its subfolder, at the top level.
    Start();
    GetDeskMgr()->DeleteFolders({2});
    EXPECT_FALSE(m_mgr->FolderExists(2));
    EXPECT_EQ(Layout(), "[All] A Sub Sub [2] [P] A [Q]");
    EXPECT_EQ(m_hints->maps.size(), 1u);
    GetDeskMgr()->DeleteFolders({1});
    EXPECT_EQ(Layout(), "[All] Sub Sub [2] [P] [Q]");
    GetDeskMgr()->DeleteFolders({});
    EXPECT_EQ(m_hints->maps.size(), 2u);
}

} // namespace
} // namespace browsertest
