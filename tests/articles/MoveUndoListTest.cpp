// The browse window's list of copies, moves and deletions to take back: its limit,
// what an undo asks of the lists (through a recording double of the delete and move
// operations), rows that follow renumbering, folders gone meanwhile, and the texts of
// the Undo menu item from the built strings.
#include "articles/ArticleList.h"
#include "articles/views/MoveUndoList.h"
#include "articles/views/ProgramUndoList.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/BitSetSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moveundotest {

using articlestest::FolderTest;
using articlestest::MessageSpec;

struct Call {
    std::string what;  // "delete" or "move back"
    FolderId listFolder;
    std::vector<int> rows;
    FolderId source;
};

class RecordingOperations : public MoveUndoOperations {
public:
    void DeleteMessages(ArticleList& list, const BitSet& rows) override
    {
        calls.push_back({"delete", list.GetFolder(), testsupport::Members(rows), 0});
    }
    void MoveMessagesBack(ArticleList& list, const BitSet& rows, const DocKey& source, const FolderRowSets*) override
    {
        calls.push_back({"move back", list.GetFolder(), testsupport::Members(rows), source[2]});
    }
    std::vector<Call> calls;
};

struct CountingAction : IUndoableAction {
    explicit CountingAction(int& undone) : undone(undone) {}
    void Redo() override {}
    void Undo() override { ++undone; }
    int& undone;
};

BitSet Rows(std::initializer_list<int> rows)
{
    BitSet set;
    for (int row : rows)
        set.Set(row);
    return set;
}

class MoveUndoListTest : public FolderTest {
protected:
    static constexpr FolderId kSource = 0x51;

    void SetUp() override
    {
        FolderTest::SetUp();
        m_strings.reset();  // the built archive's strings
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        sortfixture::ResetFolderMgrWith({kFolder, kSource});
        Build(std::vector<MessageSpec>(5));
        m_limit = GetParamInt(PRM_Browser_CopyMoveUndoLimit);
        m_previous = SetMoveUndoOperations(&operations);
    }
    void TearDown() override
    {
        SetMoveUndoOperations(m_previous);
        SetParamInt(PRM_Browser_CopyMoveUndoLimit, m_limit);
        sortfixture::ResetFolderMgr();
        FolderTest::TearDown();
    }
    static DocKey Source() { return ArticleList::MakeKey(kSource); }
    static DocKey Target() { return ArticleList::MakeKey(kFolder); }

    RecordingOperations operations;
    MoveUndoOperations* m_previous = nullptr;
    int32_t m_limit = 0;
};

TEST_F(MoveUndoListTest, EachKindIsTakenBackByItsOwnOperationNewestFirst)
{
    MoveUndoList list;
    int undone = 0;
    list.Push(MUK_None, Source(), Target(), Rows({0}), Ptr<IUndoableAction>());
    EXPECT_FALSE(list.CanUndo());
    list.Push(MUK_Copy, Source(), Target(), Rows({1, 2}), Ptr<IUndoableAction>(new CountingAction(undone)));
    list.Push(MUK_Move, Source(), Target(), Rows({3}), Ptr<IUndoableAction>());
    list.Push(MUK_Delete, Source(), Target(), Rows({4}), Ptr<IUndoableAction>());
    EXPECT_EQ(list.GetCount(), 3u);

    while (list.Undo()) {
    }
    // The deletion and the move go back to the source folder; the copy's copies are
    // deleted, and only then the changes made with it are undone.
    ASSERT_EQ(operations.calls.size(), 3u);
    EXPECT_EQ(operations.calls[0].what, "move back");
    EXPECT_EQ(operations.calls[0].rows, std::vector<int>{4});
    EXPECT_EQ(operations.calls[0].source, kSource);
    EXPECT_EQ(operations.calls[1].what, "move back");
    EXPECT_EQ(operations.calls[1].rows, std::vector<int>{3});
    EXPECT_EQ(operations.calls[2].what, "delete");
    EXPECT_EQ(operations.calls[2].listFolder, kFolder);
    EXPECT_EQ(operations.calls[2].rows, (std::vector<int>{1, 2}));
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(list.CanUndo());
    EXPECT_FALSE(list.Undo());
    // There is no redo, whatever the history.
    EXPECT_FALSE(list.CanRedo());
    EXPECT_FALSE(list.Redo());
}

TEST_F(MoveUndoListTest, TheLimitDropsTheOldestEntry)
{
    SetParamInt(PRM_Browser_CopyMoveUndoLimit, 10);
    MoveUndoList list;
    for (int row = 0; row < 11; ++row)
        list.Push(MUK_Copy, Source(), Target(), Rows({row}), Ptr<IUndoableAction>());
    EXPECT_EQ(list.GetCount(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(list.Undo());
    EXPECT_FALSE(list.CanUndo());
    std::vector<int> undoneRows;
    for (const Call& call : operations.calls)
        undoneRows.push_back(call.rows.at(0));
    EXPECT_EQ(undoneRows, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(MoveUndoListTest, TheRowsFollowTheDestinationListsRenumbering)
{
    sortfixture::HintLog view(Target(), true, false);
    MoveUndoList list;
    list.Push(MUK_Copy, Source(), Target(), Rows({1, 3}), Ptr<IUndoableAction>());
    // Row 0 removed: the copies move up by one.
    RowMap map;
    map.InitForRemove(5, 0, 1);
    view.GetArticleList()->MapRowSets(map, false);
    ASSERT_TRUE(list.Undo());
    ASSERT_EQ(operations.calls.size(), 1u);
    EXPECT_EQ(operations.calls[0].rows, (std::vector<int>{0, 2}));
}

TEST_F(MoveUndoListTest, AFolderGoneMeanwhileDropsTheEntryAndChangesNothing)
{
    for (FolderId remaining : {kFolder, kSource}) {
        MoveUndoList list;
        int undone = 0;
        sortfixture::ResetFolderMgrWith({kFolder, kSource});
        list.Push(MUK_Move, Source(), Target(), Rows({0}), Ptr<IUndoableAction>(new CountingAction(undone)));
        sortfixture::ResetFolderMgrWith({remaining});
        EXPECT_TRUE(list.Undo()) << remaining;
        EXPECT_FALSE(list.CanUndo()) << remaining;
        EXPECT_TRUE(operations.calls.empty()) << remaining;
        EXPECT_EQ(undone, 0) << remaining;
    }
}

TEST_F(MoveUndoListTest, TheMenuTextNamesTheNewestKind)
{
    MoveUndoList list;
    std::string menu, help;
    list.GetUndoTexts(menu, help);
    EXPECT_EQ(menu, Resources::GetString(10965));
    EXPECT_EQ(help, Resources::GetString(10977));
    const struct {
        int kind;
        uint32_t text;
    } cases[] = {{MUK_Copy, 10968}, {MUK_Move, 10967}, {MUK_Delete, 10966}};
    for (const auto& c : cases) {
        list.Push(c.kind, Source(), Target(), Rows({0}), Ptr<IUndoableAction>());
        list.GetUndoTexts(menu, help);
        EXPECT_FALSE(menu.empty()) << c.kind;
        EXPECT_EQ(menu, Resources::GetString(c.text)) << c.kind;
        EXPECT_EQ(help, Resources::GetString(10977)) << c.kind;
    }
}

// A browse window's Edit > Undo takes back its own moves and the program's entries
// (address-book entries deleted) newest first, whichever list holds them, and its menu
// item names the one it would take back. An owner that goes takes its entries along.
TEST_F(MoveUndoListTest, TheWindowAndTheProgramListAreUndoneTogetherNewestFirst)
{
    ProgramUndoList& program = ProgramUndoList::Get();
    program.Clear();
    const int owner = 0, other = 0;
    std::vector<std::string> undone;
    struct Named : IUndoableAction {
        Named(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
        void Redo() override {}
        void Undo() override { log.push_back(name); }
        std::vector<std::string>& log;
        std::string name;
    };
    auto push = [&](const char* name, const void* by) {
        program.Push(10966, Ptr<IUndoableAction>(new Named(undone, name)), by);
    };
    MoveUndoList moves;
    std::string menu, help;
    GetNewestUndoTexts(moves, menu, help);
    EXPECT_EQ(menu, Resources::GetString(10965));
    EXPECT_FALSE(CanUndoNewest(moves));
    EXPECT_FALSE(UndoNewest(moves));

    moves.Push(MUK_Move, Source(), Target(), Rows({1}), Ptr<IUndoableAction>(new Named(undone, "move 1")));
    push("contact a", &owner);
    push("contact of another book", &other);
    moves.Push(MUK_Copy, Source(), Target(), Rows({2}), Ptr<IUndoableAction>(new Named(undone, "copy 2")));
    push("contact b", &owner);
    program.DropOwnedBy(&other);
    EXPECT_EQ(program.GetCount(), 2u);

    // Each step: the text the menu shows, then what the undo took back.
    const struct {
        uint32_t menu;
        const char* taken;
    } steps[] = {{10966, "contact b"}, {10968, "copy 2"}, {10966, "contact a"}, {10967, "move 1"}};
    for (const auto& step : steps) {
        ASSERT_TRUE(CanUndoNewest(moves)) << step.taken;
        GetNewestUndoTexts(moves, menu, help);
        EXPECT_EQ(menu, Resources::GetString(step.menu)) << step.taken;
        EXPECT_EQ(help, Resources::GetString(10977)) << step.taken;
        ASSERT_TRUE(UndoNewest(moves)) << step.taken;
        ASSERT_FALSE(undone.empty()) << step.taken;
        EXPECT_EQ(undone.back(), step.taken);
    }
    EXPECT_EQ(undone.size(), 4u);
    EXPECT_FALSE(CanUndoNewest(moves));
    EXPECT_EQ(program.GetUndoText(), Resources::GetString(10965));

    // The program's list keeps as many entries as a window's moves.
    SetParamInt(PRM_Browser_CopyMoveUndoLimit, 2);
    for (const char* name : {"one", "two", "three"})
        push(name, &owner);
    EXPECT_EQ(program.GetCount(), 2u);
    undone.clear();
    while (program.Undo()) {
    }
    EXPECT_EQ(undone, (std::vector<std::string>{"three", "two"}));
    program.Clear();
}

} // namespace moveundotest
