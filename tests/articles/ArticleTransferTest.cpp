// Deleting, moving and copying messages between real folders on disk: which rows may
// take part, the questions asked, what arrives in the target and what the undo of a
// browse window takes back.
#include "articles/Article.h"
#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "articles/data/ArticleListData.h"
#include "articles/data/ArticleRec.h"
#include "articles/folder/MessageRouting.h"
#include "articles/ui/EmptyTrash.h"
#include "articles/views/MoveUndoList.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "content/BodyStreams.h"
#include "content/MsgHeader.h"
#include "sessions/BodyLineProcessor.h"
#include "articles/folder/FolderStore.h"
#include "settings/IniFile.h"
#include "settings/ProgramPaths.h"
#include "settings/Params.h"
#include "store/FileArray.h"
#include "store/FolderMgr.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/BitSetSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressDlg.h"
#include "ui/Resources.h"

#include <ctime>
#include <functional>
#include <map>
#include <sstream>
#include <set>
#include <wx/app.h>

namespace {

using articlestest::MessageSpec;
using testsupport::BitSetOf;
using testsupport::Members;

// Changing this id means changing the limit string "00000051, 3, 0" in the full-target case too,
// because that string spells the same folder in hex.
constexpr FolderId kTarget = 0x51;
constexpr FolderId kTrash = 0x60;
constexpr FolderId kJunk = 0x70;

// Path of one of a folder's files on disk. The tests unlink a folder's IDX, and often its DAT,
// through this path to empty the folder between two cases.
std::string HomePathOf(FolderId id, const char* extension) { return HomePath(FolderFileName(id, extension)); }

// A routing double: answers the queued results (0 when none are left) and records
// the rows it was asked about.
class RoutingDouble : public MessageRouting {
public:
    // The call is recorded before the result is chosen, so failed and repeated calls count in
    // `calls` as well. With results {1, 0, 0} the first row fails, its retry gets the first 0 and
    // the next row the second.
    int ZoneMessageCommand(ArticleList&, const ArticleRec&, int32_t row, ArticleList&, int mode, bool,
                           MoveRoutingState& state) override
    {
        calls.push_back({row, mode});
        // `addAction` returns a raw new object. The Ptr made here takes it over, so the function
        // has to make a fresh action on each call.
        if (addAction)
            state.undo.Add(Ptr<IUndoableAction>(addAction()));
        if (results.empty())
            return 0;
        int result = results.front();
        results.erase(results.begin());
        return result;
    }
    // Only the target is kept, one entry per call, so a test can tell that a move into Junk was
    // reported once and not once per row.
    void NoteMoveToJunk(FolderId target) override { noted.push_back(target); }
    std::vector<int> results;
    // Each call adds the action made here to the move's group, when set.
    std::function<IUndoableAction*()> addAction;
    std::vector<std::pair<int32_t, int>> calls;
    std::vector<FolderId> noted;
};

// Rows: 0 news with body <a>, 1 news header only <b>, 2 mail <c>, 3 outgoing <d>,
// 4 mail <e>.
class TransferTest : public articlestest::FolderTest {
protected:
    // The order matters: the old parameter values are saved before they are changed, the special
    // folders are set after the folder manager is replaced, and the view on kFolder is opened
    // last, when Build has written the files it reads.
    void SetUp() override
    {
        FolderTest::SetUp();
        m_strings.reset();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        // Two passes: the old values are all stored first for TearDown, then the parameters are
        // set to 1. A test thus starts with its confirmations on and with each kind of message
        // saved in the Trash.
        for (ParamId id : kParams)
            m_saved[id] = GetParamInt(id);
        for (ParamId id : kParams)
            SetParamInt(id, 1);
        // The one exception to the 1s above: with it on, a delete into the Trash would mark the
        // rows read, which a test must ask for itself.
        SetParamInt(PRM_Trash_MarkDeletedRead, 0);
        sortfixture::ResetFolderMgrWith({kFolder, kTarget, kTrash, kJunk});
        GetFolderMgr()->SetSpecialFolder(SFR_Trash, kTrash);
        GetFolderMgr()->SetSpecialFolder(SFR_Junk, kJunk);
        InstallMessageTransfer();
        // `routing` is a member of the fixture, so the previous object is kept and put back in
        // TearDown before the double goes away.
        m_previousRouting = SetMessageRouting(&routing);
        // Two kinds of box are told apart. A modal run is noted in `tips` by its help id and gets
        // `tipAnswer`. Anything else goes to `asked`, by number when it has a text id and
        // otherwise by its full text, and is answered from `answers` or, without an entry there,
        // with `textAnswer`. A question with id 11247 is therefore recorded as "11247".
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                tips.push_back(request.helpId);
                return tipAnswer;
            }
            asked.push_back(request.textId ? std::to_string(request.textId) : request.text);
            auto answer = answers.find(request.textId);
            return answer != answers.end() ? answer->second : textAnswer;
        });
        Build(Specs());
        m_source = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
    }
    void TearDown() override
    {
        // The view goes first, while the folder manager and the message transfer it was used with
        // are still installed.
        m_source.reset();
        SetMessageBoxHook(m_previousBoxes);
        SetMessageRouting(m_previousRouting);
        UninstallMessageTransfer();
        sortfixture::ResetFolderMgr();
        for (auto [id, value] : m_saved)
            SetParamInt(id, value);
        // Reset here as well as in the test that sets them, since a test that leaves early would
        // otherwise pass its size limit or failing write on to the next one.
        SetParamString(PRM_Debugging_LimitFolderSize, "");
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        // Idle work still pending is run before the base fixture takes its own setup down.
        wxTheApp->ProcessIdle();
        FolderTest::TearDown();
    }

    // Rows 0 and 1 keep the default flags, which makes them news. Rows 2 and 4 are both mail, so a
    // test can lose one and still have another of the same kind.
    static std::vector<MessageSpec> Specs()
    {
        std::vector<MessageSpec> specs(5);
        const char* ids[] = {"<a@x>", "<b@x>", "<c@x>", "<d@x>", "<e@x>"};
        for (size_t i = 0; i < specs.size(); ++i) {
            specs[i].msgId = ids[i];
            specs[i].subject = "subject " + std::to_string(i);
        }
        specs[1].body = false;
        specs[2].flags = specs[4].flags = ArticleRec::FlagMail;
        specs[3].flags = ArticleRec::FlagOutgoing;
        return specs;
    }

    // Needs an open view: a test that resets `m_source` to rebuild the folder must open it again
    // before calling this.
    ArticleList& Source() { return *m_source->GetArticleList(); }
    // The Message-IDs of a folder's rows, in row order.
    std::vector<std::string> Ids(FolderId folder)
    {
        // The view lives for this call only, so no folder stays open because its rows were listed.
        // When no other view holds the folder, the rows are read from its files, and a folder that
        // was never written gives an empty vector.
        ArticleListView view(ArticleList::MakeKey(folder), true, false);
        ArticleList& list = *view.GetArticleList();
        std::vector<std::string> ids;
        for (int32_t row = 0; row < list.GetRowCount(); ++row)
            ids.push_back(list.GetMsgIdText(row));
        return ids;
    }
    // The lock is declared after the view and so is released before it, while the list it locks
    // still exists.
    uint32_t Unread(FolderId folder)
    {
        ArticleListView view(ArticleList::MakeKey(folder), true, false);
        ArticleListLock lock(*view.GetArticleList());
        return view.GetArticleList()->GetData()->GetUnreadCount();
    }
    // Used before moves that should mark rows read: only when the rows start unread does an unread
    // count of 0 in the target prove anything.
    void MarkAllUnread() { Source().SetReadAll(false); }

    // The parameters that SetUp saves and sets to 1 and TearDown restores. A test that changes one
    // missing from this list has to restore it itself.
    static constexpr ParamId kParams[] = {
        PRM_Trash_SaveGroupHeaders,     PRM_Trash_SaveGroupMsgs,      PRM_Trash_SaveFolderMsgs,
        PRM_Trash_SaveOutboxMsgs,       PRM_Trash_MarkDeletedRead,    PRM_Confirm_DeleteArticle,
        PRM_Confirm_DeleteArticleToTrash, PRM_Confirm_DeleteTrashMessages, PRM_Confirm_DeleteArticleByFilter,
        PRM_Confirm_DeleteArticleBody};

    // With no results queued, every routing command succeeds, so tests that are not about routing
    // can leave it alone.
    RoutingDouble routing;
    // Help ids of the modal tips in the order shown. Neither this nor `asked` is cleared by the
    // hook, so a test with several steps clears them between the steps.
    std::vector<int> tips;
    std::vector<std::string> asked;
    // Answers by text id, taken before `textAnswer`. Questions without a text id are looked up
    // under 0.
    std::map<uint32_t, int> answers;
    int tipAnswer = ID_RESULT_OK;
    int textAnswer = ID_RESULT_YES;
    std::unique_ptr<ArticleListView> m_source;

private:
    std::map<ParamId, int32_t> m_saved;
    MessageRouting* m_previousRouting = nullptr;
    MessageBoxHook m_previousBoxes;
};

// The case tables hold plain vectors because they are easy to write and print. An empty vector
// gives an empty set, and a row named twice counts once.
BitSet Rows(const std::vector<int>& rows)
{
    BitSet set;
    for (int row : rows)
        set.Set(row);
    return set;
}

// In the row order of Specs(), so `kAll[row]` is the Message-ID of that row in a freshly built
// folder. The two must be changed together.
const std::vector<std::string> kAll = {"<a@x>", "<b@x>", "<c@x>", "<d@x>", "<e@x>"};

// Two tips are possible. With every selected row blocked, 20536 is shown and the delete fails.
// With some rows free, 20537 offers to go on with those: for rows 0, 1, 2 with 1 busy, OK deletes
// 0 and 2 and leaves <b>, <d>, <e>, while Cancel keeps all five. The confirmations stay on but are
// answered Yes, so only the tip decides the outcome.
TEST_F(TransferTest, BusyAndKeptRowsBlockADeleteWithTheirTip)
{
    struct Case {
        const char* name;
        std::vector<int> queued, kept, selected;
        int tipAnswer;
        bool result;
        std::vector<int> tips;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"all busy", {0, 1}, {}, {0, 1}, ID_RESULT_OK, false, {20536}, kAll},
        {"one of three busy, OK", {1}, {}, {0, 1, 2}, ID_RESULT_OK, true, {20537}, {"<b@x>", "<d@x>", "<e@x>"}},
        {"one of three busy, Cancel", {1}, {}, {0, 1, 2}, ID_RESULT_CANCEL, false, {20537}, kAll},
        {"a kept row blocks", {}, {2}, {2, 4}, ID_RESULT_OK, true, {20537}, {"<a@x>", "<b@x>", "<c@x>", "<d@x>"}},
        {"nothing blocked", {}, {}, {3}, ID_RESULT_OK, true, {}, {"<a@x>", "<b@x>", "<c@x>", "<e@x>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(Specs());
        m_source = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        // A row counts as busy simply by being in this set, which the list hands out by reference.
        // Nothing is being fetched, so the set has to be filled and cleared by hand.
        Source().GetQueuedSet() = Rows(c.queued);
        Source().SetKeep(Rows(c.kept), true);
        tips.clear();
        tipAnswer = c.tipAnswer;
        EXPECT_EQ(Source().DeleteMessages(Rows(c.selected), false, false, false, true, 0, nullptr), c.result);
        EXPECT_EQ(tips, c.tips);
        Source().GetQueuedSet().ClearAll();
        EXPECT_EQ(Ids(kFolder), c.left);
        // Closed here so that the next case rebuilds the folder without a view from this one.
        m_source.reset();
    }
}

// Each case deletes the same three rows twice: first with its one confirmation parameter on and
// the question declined, then with that parameter off. One question in the first round and none in
// the second show that exactly this parameter governs that kind of delete.
TEST_F(TransferTest, TheTrashRulesAndTheQuestionThatGuardsADeleteForGood)
{
    struct Case {
        const char* name;
        FolderId folder;
        bool trashRules, invert;
        uint32_t questionId;
        ParamId askedBy;  // the one confirmation parameter left on
        bool allSaveParamsOff;
        // An empty list means the rows are expected to be deleted for good, and the expected
        // result of the declined delete is derived from it too.
        std::vector<std::string> trash;  // what the Trash holds afterwards
    };
    // With the rules on and all four save parameters off, no kind is saved and rows 0 to 2 are
    // gone. Inverting the rules sends the same three rows to the Trash. Inside the Trash the rows
    // go for good with or without the rules, and the filter case passes its own question, 11274.
    const Case cases[] = {
        {"all kinds off: for good", kFolder, true, false, 0, PRM_Confirm_DeleteArticle, true, {}},
        {"all kinds off, inverted: all to the Trash", kFolder, true, true, 0, PRM_Confirm_DeleteArticleToTrash, true,
         {"<a@x>", "<b@x>", "<c@x>"}},
        {"inside the Trash with its rules", kTrash, true, false, 0, PRM_Confirm_DeleteTrashMessages, false, {}},
        {"inside the Trash without them", kTrash, false, false, 0, PRM_Confirm_DeleteArticle, false, {}},
        {"asked for by a filter", kFolder, false, false, 11274, PRM_Confirm_DeleteArticleByFilter, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sortfixture::ResetFolderMgrWith({kFolder, kTarget, kTrash, kJunk});
        GetFolderMgr()->SetSpecialFolder(SFR_Trash, kTrash);
        GetFolderMgr()->SetSpecialFolder(SFR_Junk, kJunk);
        m_source.reset();
        Build(Specs());
        // The inverted case leaves three rows in the Trash, which would otherwise be counted in
        // the cases after it.
        unlink(HomePathOf(kTrash, "IDX").c_str());
        unlink(HomePathOf(kTrash, "DAT").c_str());
        if (c.folder == kTrash) {
            // The rows go into the Trash first, unasked.
            for (ParamId id : kParams)
                SetParamInt(id, 1);
            ArticleListView view(ArticleList::MakeKey(kFolder), true, false);
            // Only the question is switched off. The save parameters have to stay on, because row
            // 1 is header only and would otherwise be deleted for good instead of making up the
            // three rows expected below.
            SetParamInt(PRM_Confirm_DeleteArticleToTrash, 0);
            ASSERT_TRUE(view.GetArticleList()->DeleteMessages(BitSetOf({0, 1, 2}), true, false, false, true, 0,
                                                              nullptr));
            ASSERT_EQ(Ids(kTrash).size(), 3u);
        }
        for (ParamId id : kParams)
            SetParamInt(id, 0);
        // On for the Trash and filter cases, where the rows are still expected to go for good:
        // there the save parameters must have no say.
        SetParamInt(PRM_Trash_SaveGroupHeaders, !c.allSaveParamsOff);
        SetParamInt(PRM_Trash_SaveGroupMsgs, !c.allSaveParamsOff);
        SetParamInt(PRM_Trash_SaveFolderMsgs, !c.allSaveParamsOff);
        SetParamInt(PRM_Trash_SaveOutboxMsgs, !c.allSaveParamsOff);
        // Set last, after the loop that turned the whole list off, so this is the only
        // confirmation in force.
        SetParamInt(c.askedBy, 1);
        ArticleListView view(ArticleList::MakeKey(c.folder), true, false);
        ArticleList& list = *view.GetArticleList();
        const std::vector<std::string> before = Ids(c.folder);
        const std::vector<std::string> trashBefore = Ids(kTrash);

        // Declined: nothing changes.
        asked.clear();
        // `answers` is empty in this test, so this value answers the numbered question 11274 as
        // well as the ones recorded by their text.
        textAnswer = ID_RESULT_NO;
        // A deletion handed to the Trash answers true, declined or not.
        EXPECT_EQ(list.DeleteMessages(BitSetOf({0, 1, 2}), c.trashRules, c.invert, false, true, c.questionId,
                                      nullptr),
                  !c.trash.empty());
        EXPECT_EQ(asked.size(), 1u);
        // Checked apart from the return value, because a declined delete into the Trash returns
        // true although no row has moved.
        EXPECT_EQ(Ids(c.folder), before);
        // Without that parameter nothing is asked and the rows go.
        SetParamInt(c.askedBy, 0);
        asked.clear();
        // The same row numbers can be used again because the declined call removed nothing. Five
        // rows become two in kFolder, three become none in the Trash.
        EXPECT_TRUE(list.DeleteMessages(BitSetOf({0, 1, 2}), c.trashRules, c.invert, false, true, c.questionId,
                                        nullptr));
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(Ids(c.folder).size(), before.size() - 3);
        // For a delete inside the Trash the size check above already says it all, as source and
        // Trash are the same folder.
        if (c.folder != kTrash) {
            EXPECT_EQ(Ids(kTrash), c.trash);
        }
        textAnswer = ID_RESULT_YES;
    }
}

// Row 1 has no body and its kind is not saved, so <b> disappears. <a>, <c> and <d> arrive in the
// Trash, and only the unselected <e> stays behind.
TEST_F(TransferTest, DeletingToTheTrashSortsByKindAndMarksRead)
{
    // Header-only rows are not kept in the Trash: they go for good, the others are
    // copied there, and every selected row leaves the folder.
    SetParamInt(PRM_Trash_SaveGroupHeaders, 0);
    SetParamInt(PRM_Trash_MarkDeletedRead, 1);
    // Without this the unread count of 0 in the Trash could come from rows that were read before
    // the delete.
    MarkAllUnread();
    textAnswer = ID_RESULT_YES;
    EXPECT_TRUE(Source().DeleteMessages(BitSetOf({0, 1, 2, 3}), true, false, false, true, 0, nullptr));
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<e@x>"}));
    EXPECT_EQ(Ids(kTrash), (std::vector<std::string>{"<a@x>", "<c@x>", "<d@x>"}));
    EXPECT_EQ(Unread(kTrash), 0u);
    // One question for both kinds: its head and one line per kind present.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(FormatMsg(12003)), std::string::npos);
    EXPECT_NE(asked[0].find(FormatMsg(12004, 1)), std::string::npos);
    // The count is per kind: three rows go to the Trash, yet this line is formatted with 1.
    EXPECT_NE(asked[0].find(FormatMsg(12009, 1, GetFolderMgr()->GetSpecialFolderName(SFR_Trash).c_str())),
              std::string::npos);
    EXPECT_EQ(asked[0].find(FormatMsg(12005, 1)), std::string::npos);
}

// The third argument of MoveMessages is 0 for a copy and 1 for a move. Text 11247 is asked when
// some of the rows are new to the target and 11245 when none is. Yes copies everything again, No
// copies the new rows only, and Cancel copies nothing.
TEST_F(TransferTest, CopiesAskAboutDuplicatesByHowManyThereAre)
{
    ASSERT_TRUE(Source().MoveMessages(BitSetOf({0, 2}), ArticleList::MakeKey(kTarget), 0, false, true, 0, nullptr,
                                      nullptr));
    EXPECT_EQ(Ids(kTarget), (std::vector<std::string>{"<a@x>", "<c@x>"}));
    EXPECT_EQ(Ids(kFolder), kAll);
    struct Case {
        std::vector<int> rows;
        int answer;
        bool result;
        std::string asked;
        size_t added;
    };
    // The cases build on each other, starting with <a> and <c> in the target. The sizes run 2, 2,
    // 3, 3, 6: the second case adds <e>, and the last adds <b> and second copies of <a> and <c>.
    // In the third, No leaves nothing to copy, so the call returns false. Reordering them changes
    // the expected numbers.
    const Case cases[] = {
        {{0, 2, 4}, ID_RESULT_CANCEL, false, "11247", 0},
        {{0, 2, 4}, ID_RESULT_NO, true, "11247", 1},  // <e> only
        {{0, 2}, ID_RESULT_NO, false, "11245", 0},
        {{0, 1, 2}, ID_RESULT_YES, true, "11247", 3},  // <b> and both copies again
    };
    for (const Case& c : cases) {
        const size_t before = Ids(kTarget).size();
        asked.clear();
        // Both questions get the same answer, so the id found in `asked` is the only sign of which
        // one was chosen.
        answers = {{11247, c.answer}, {11245, c.answer}};
        EXPECT_EQ(Source().MoveMessages(Rows(c.rows), ArticleList::MakeKey(kTarget), 0, false, true, 0, nullptr,
                                        nullptr),
                  c.result);
        EXPECT_EQ(asked, std::vector<std::string>{c.asked}) << Members(Rows(c.rows)).size() << " rows, answer "
                                                            << c.answer;
        EXPECT_EQ(Ids(kTarget).size(), before + c.added);
    }
    EXPECT_TRUE(tips.empty());
}

// One mail row with a body is enough to admit the whole selection. Rows 0 and 1 alone are news and
// are refused, but together with mail row 2 they go along into Junk.
TEST_F(TransferTest, OnlyMailWithABodyGoesToJunkAndThenWithoutTheDuplicateQuestion)
{
    EXPECT_FALSE(Source().MoveMessages(BitSetOf({0, 1}), ArticleList::MakeKey(kJunk), 1, false, true, 0, nullptr,
                                       nullptr));
    EXPECT_TRUE(Ids(kJunk).empty());
    EXPECT_EQ(Ids(kFolder), kAll);
    ASSERT_TRUE(Source().MoveMessages(BitSetOf({0}), ArticleList::MakeKey(kTarget), 0, false, true, 0, nullptr,
                                      nullptr));
    // The rows start unread so that the unread count of 0 in Junk shows that the move marked them
    // read.
    MarkAllUnread();
    asked.clear();
    EXPECT_TRUE(Source().MoveMessages(BitSetOf({0, 1, 2}), ArticleList::MakeKey(kJunk), 1, false, true, 0, nullptr,
                                      nullptr));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Ids(kJunk), (std::vector<std::string>{"<a@x>", "<b@x>", "<c@x>"}));
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<d@x>", "<e@x>"}));
    EXPECT_EQ(Unread(kJunk), 0u);
    // One entry after two attempts: the refused move reported nothing, the copy to kTarget is no
    // move into Junk, and the three rows that went together are reported once.
    EXPECT_EQ(routing.noted, std::vector<FolderId>{kJunk});
}

// Row 0 is kept and row 1 is busy. A copy takes both without a tip because nothing leaves the
// source. A move leaves only the busy row behind, unlike a delete, which holds back kept rows too.
TEST_F(TransferTest, BusyRowsStayOnAMoveButKeptRowsGoAndCopiesAreNeverBlocked)
{
    Source().SetKeep(BitSetOf({0}), true);
    Source().GetQueuedSet() = BitSetOf({1});
    EXPECT_TRUE(Source().MoveMessages(BitSetOf({0, 1}), ArticleList::MakeKey(kTarget), 0, false, true, 0, nullptr,
                                      nullptr));
    EXPECT_TRUE(tips.empty());
    EXPECT_EQ(Ids(kTarget), (std::vector<std::string>{"<a@x>", "<b@x>"}));

    unlink(HomePathOf(kTarget, "IDX").c_str());
    tipAnswer = ID_RESULT_OK;
    // Row 2 is in the selection because a move into Junk needs a mail row. Busy row 1 stays and
    // the other two go once tip 20539 is answered with OK.
    EXPECT_TRUE(Source().MoveMessages(BitSetOf({0, 1, 2}), ArticleList::MakeKey(kJunk), 1, false, true, 0, nullptr,
                                      nullptr));
    EXPECT_EQ(tips, std::vector<int>{20539});
    EXPECT_EQ(Ids(kJunk), (std::vector<std::string>{"<a@x>", "<c@x>"}));
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<b@x>", "<d@x>", "<e@x>"}));
    // The kept row came along kept.
    ArticleListView junk(ArticleList::MakeKey(kJunk), true, false);
    ArticleListLock lock(*junk.GetArticleList());
    // The set holds row numbers of Junk, not of the source: <a> arrived first and is row 0 there.
    EXPECT_EQ(Members(junk.GetArticleList()->GetData()->GetSets().keep.Bits()), std::vector<int>{0});

    tips.clear();
    // The rows have moved up since the move, so 0 and 1 now mean <b> and <d>. With both busy
    // nothing is left to move, which gives tip 20538 and false instead of 20539.
    Source().GetQueuedSet() = BitSetOf({0, 1});
    EXPECT_FALSE(Source().MoveMessages(BitSetOf({0, 1}), ArticleList::MakeKey(kTarget), 1, false, true, 0, nullptr,
                                       nullptr));
    EXPECT_EQ(tips, std::vector<int>{20538});
    Source().GetQueuedSet().ClearAll();
}

// Each operation that is given the undo list files one entry, and Undo takes back the latest
// first: the delete, then the move, then the copy.
TEST_F(TransferTest, CopyMoveAndDeleteToTrashAreUndoneNewestFirst)
{
    MoveUndoList undo;
    SetParamInt(PRM_Confirm_DeleteArticleToTrash, 0);
    ASSERT_TRUE(Source().MoveMessages(BitSetOf({0}), ArticleList::MakeKey(kTarget), 0, false, true, 0, nullptr,
                                      &undo));
    ASSERT_TRUE(Source().MoveMessages(BitSetOf({2}), ArticleList::MakeKey(kTarget), 1, false, true, 0, nullptr,
                                      &undo));
    // Row 2 is <d> at this point, because moving <c> away shifted the rows after it up by one.
    ASSERT_TRUE(Source().DeleteMessages(BitSetOf({2}), true, false, false, true, 0, &undo));  // <d>
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<a@x>", "<b@x>", "<e@x>"}));
    EXPECT_EQ(Ids(kTarget), (std::vector<std::string>{"<a@x>", "<c@x>"}));
    EXPECT_EQ(Ids(kTrash), (std::vector<std::string>{"<d@x>"}));
    ASSERT_EQ(undo.GetCount(), 3u);

    EXPECT_EQ(undo.GetUndoKind(), MUK_Delete);
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(Ids(kTrash).empty());
    // <d> was in front of <e> and comes back behind it. Return to a sorted position is covered
    // separately, with sort orders set explicitly.
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<a@x>", "<b@x>", "<e@x>", "<d@x>"}));
    EXPECT_EQ(undo.GetUndoKind(), MUK_Move);
    ASSERT_TRUE(undo.Undo());
    // Undoing the move removes <c> from the target only; <a> got there by the copy and has its own
    // entry.
    EXPECT_EQ(Ids(kTarget), (std::vector<std::string>{"<a@x>"}));
    EXPECT_EQ(Ids(kFolder).back(), "<c@x>");
    EXPECT_EQ(undo.GetUndoKind(), MUK_Copy);
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(Ids(kTarget).empty());
    // Undoing a copy only removes the copied row from the target, so the source keeps its five
    // rows and gains none.
    EXPECT_EQ(Ids(kFolder).size(), 5u);
    EXPECT_FALSE(undo.CanUndo());
    // The move back and the copies' removal asked nothing and recorded nothing.
    EXPECT_TRUE(asked.empty());
}

// Undo takes a message back as it was: a move into Junk and a delete into the Trash
// (with MarkDeletedRead) mark it read on purpose, and every move leaves its retrieval
// mark behind, but the undo gives back its read state, watch mark, kept flag and
// retrieval mark, and the folder's unread count, also when the folder is read again.
TEST_F(TransferTest, UndoGivesBackEveryFlagOfTheRowAsItWasBeforeTheMove)
{
    SetParamInt(PRM_Confirm_DeleteArticleToTrash, 0);
    SetParamInt(PRM_Trash_MarkDeletedRead, 1);
    // Collected in one struct with a defaulted comparison, so a single check covers the whole
    // state and a flag added here is compared without further code.
    struct Flags {
        bool unread, kept;
        int mark, retrieval;
        bool operator==(const Flags&) const = default;
    };
    // The row is found by Message-ID, not by number, because a row may return to another place
    // than the one it left. The position in `ids` then serves as the row number in all four sets.
    auto flagsOf = [this](const std::string& id) {
        const std::vector<std::string> ids = Ids(kFolder);
        ArticleListView view(ArticleList::MakeKey(kFolder), true, false);
        ArticleList& list = *view.GetArticleList();
        ArticleListLock lock(list);
        const int row = int(std::find(ids.begin(), ids.end(), id) - ids.begin());
        const FolderRowSets& sets = list.GetData()->GetSets();
        return Flags{sets.unread.Contains(row), sets.keep.Contains(row), sets.markMap.Get(row),
                     sets.retrievalMarks.Get(row)};
    };
    // In `mark`, 1 is watched and 2 ignored; in `retrieval`, 2 means marked twice. The delete
    // cases leave `kept` false because a kept row would block the delete. Retrieval marks are
    // given to row 1, the one without a body.
    const struct {
        const char* what;
        FolderId into;
        bool byDelete;
        int row;
        Flags flags;
    } cases[] = {
        {"mail moved to Junk: unread, watched, kept", kJunk, false, 2, {true, true, 1, 0}},
        {"mail moved to Junk: read, ignored", kJunk, false, 2, {false, false, 2, 0}},
        {"mail deleted to the Trash: unread, watched", kTrash, true, 2, {true, false, 1, 0}},
        {"headers deleted to the Trash: unread, marked for retrieval", kTrash, true, 1, {true, false, 0, 1}},
        {"headers deleted to the Trash: marked for retrieval twice", kTrash, true, 1, {false, false, 0, 2}},
        {"mail moved to a folder: unread, watched", kTarget, false, 2, {true, false, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_source.reset();
        Build(Specs());
        // All three possible targets are emptied, so the arriving message is the only row there
        // and can be addressed as row 0.
        for (FolderId folder : {kTarget, kTrash, kJunk}) {
            unlink(HomePathOf(folder, "IDX").c_str());
            unlink(HomePathOf(folder, "DAT").c_str());
        }
        m_source = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        // The case's row gets its flags; the others are left unread.
        MarkAllUnread();
        const BitSet row = BitSetOf({c.row});
        const std::string id = kAll[size_t(c.row)];
        Source().SetMark(row, c.flags.mark, false);
        // The third argument gives the second mark, so it is true only for a case that wants 2.
        if (c.flags.retrieval != 0)
            Source().MarkRows(row, true, c.flags.retrieval == 2, nullptr);
        // Set after the marks and after everything was made unread, so this call has the last word
        // on the row's read state.
        Source().SetReadRows(row, !c.flags.unread);
        if (c.flags.kept)
            Source().SetKeep(row, true);
        // Guards the setup: if one of the calls above had disturbed another flag, the comparison
        // after the undo would test the wrong state.
        ASSERT_EQ(flagsOf(id), c.flags);
        const uint32_t unread = Unread(kFolder);

        MoveUndoList undo;
        if (c.byDelete) {
            ASSERT_TRUE(Source().DeleteMessages(row, true, false, false, true, 0, &undo));
        } else {
            ASSERT_TRUE(Source().MoveMessages(row, ArticleList::MakeKey(c.into), 1, false, true, 0, nullptr, &undo));
        }
        ASSERT_EQ(Ids(c.into), std::vector<std::string>{id});
        if (c.into != kTarget) {
            EXPECT_EQ(Unread(c.into), 0u);  // marked read on the way in, as it should
        } else {
            // Read there meanwhile: the undo still brings it back as it left.
            ArticleListView target(ArticleList::MakeKey(kTarget), true, false);
            // The copy in the target is changed after the move, so an undo that took over the
            // flags found there would bring the row back read.
            target.GetArticleList()->SetReadRows(BitSetOf({0}), true);
        }
        ASSERT_TRUE(undo.Undo());
        EXPECT_TRUE(Ids(c.into).empty());
        // `m_source` still holds the folder open here, so this checks the list as it is in memory.
        // The same two checks after the reset show that the state was also written to disk.
        EXPECT_EQ(flagsOf(id), c.flags);
        EXPECT_EQ(Unread(kFolder), unread);
        // Read again from the folder's files.
        m_source.reset();
        EXPECT_EQ(flagsOf(id), c.flags);
        EXPECT_EQ(Unread(kFolder), unread);
    }
    EXPECT_TRUE(asked.empty());
}

// A row that comes back to its folder, by Undo Move or a restore from the Trash, takes
// its place in the folder's order, whatever the order's key and direction, and keeps
// it when the folder is opened again.
TEST_F(TransferTest, RowsThatComeBackTakeTheirPlaceInTheFoldersOrder)
{
    SetParamInt(PRM_Confirm_DeleteArticleToTrash, 0);
    // Dates and subjects in different orders, so that each order puts the rows its own way.
    std::vector<MessageSpec> specs(5);
    // By subject the middle row is "charlie", <r4@x>. By date, newest first, it is "echo", <r2@x>.
    // The dates rise by an hour per row, so no two rows tie.
    const char* subjects[] = {"delta", "alpha", "echo", "bravo", "charlie"};
    for (size_t i = 0; i < specs.size(); ++i) {
        specs[i].msgId = "<r" + std::to_string(i) + "@x>";
        specs[i].subject = subjects[i];
        specs[i].date = 1000000000 + int32_t(i) * 3600;
    }
    const struct {
        uint16_t code;
        const char* order;
    } orders[] = {{60, "threads by date"}, {52, "date, newest first"}, {49, "subject"}, {58, "subject, last first"}};
    for (const auto& order : orders) {
        m_source.reset();
        Build(specs);
        // Set after Build and before the view is opened, so the view starts with this order; the
        // resort below then settles the rows before they are recorded.
        GetFolderMgr()->SetSortOrder(kFolder, order.code);
        m_source = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        Source().ResortIfNeeded(-1);
        const std::vector<std::string> sorted = Ids(kFolder);
        ASSERT_EQ(sorted.size(), 5u) << order.order;

        for (const char* how : {"undo move", "restore"}) {
            // The row in the middle of the folder's order leaves and comes back.
            const std::string middle = sorted[2];
            if (std::string(how) == "undo move") {
                MoveUndoList undo;
                // The undo list is local to this branch and holds this one move. Both branches
                // leave the other folder empty again, so the next round can expect a single row
                // there.
                ASSERT_TRUE(Source().MoveMessages(BitSetOf({2}), ArticleList::MakeKey(kTarget), 1, false, true, 0,
                                                  nullptr, &undo))
                    << order.order;
                ASSERT_EQ(Ids(kTarget), std::vector<std::string>{middle}) << order.order;
                ASSERT_TRUE(undo.Undo()) << order.order;
                EXPECT_TRUE(Ids(kTarget).empty()) << order.order;
            } else {
                ASSERT_TRUE(Source().DeleteMessages(BitSetOf({2}), true, false, false, true, 0, nullptr))
                    << order.order;
                ASSERT_EQ(Ids(kTrash), std::vector<std::string>{middle}) << order.order;
                ArticleListView trash(ArticleList::MakeKey(kTrash), true, false);
                // Row 0 is the only row in the Trash, as the check above made sure. A restore
                // needs no target, because the row knows its former folder.
                trash.GetArticleList()->RestoreMessages(BitSetOf({0}));
                EXPECT_TRUE(Ids(kTrash).empty()) << order.order;
            }
            EXPECT_EQ(Ids(kFolder), sorted) << order.order << ", " << how;
        }
        // Read again from the folder's files.
        m_source.reset();
        EXPECT_EQ(Ids(kFolder), sorted) << order.order << ", opened again";
        m_source = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
    }
    EXPECT_TRUE(asked.empty());
}

// What the routing commands of a move changed besides the messages is one group of
// actions filed with the move's entry, undone with it in the order they were made; a
// move whose commands changed nothing files no group.
TEST_F(TransferTest, TheRoutingActionsOfAMoveAreUndoneWithIt)
{
    // The log is held by reference, so the vector has to outlive the undo list that owns the
    // actions. That holds here because `undone` is declared before `undo`.
    struct Logged : IUndoableAction {
        Logged(std::vector<int>& log, int n) : log(log), n(n) {}
        void Redo() override {}
        void Undo() override { log.push_back(n); }
        std::vector<int>& log;
        int n;
    };
    std::vector<int> undone;
    int made = 0;
    // The function refers to locals of this test, so it is valid only while the test runs. The
    // numbers come from `made`: 1 for the first row and 2 for the second.
    routing.addAction = [&] { return new Logged(undone, ++made); };
    MoveUndoList undo;
    ASSERT_TRUE(Source().MoveMessages(BitSetOf({2, 4}), ArticleList::MakeKey(kTarget), 1, false, true, 0, nullptr,
                                      &undo));
    EXPECT_EQ(made, 2);
    ASSERT_TRUE(undo.Undo());
    // Inside the group the order is 1, 2, the order of making, although the undo list itself works
    // through its entries from the newest back.
    EXPECT_EQ(undone, (std::vector<int>{1, 2}));

    routing.addAction = nullptr;
    ASSERT_TRUE(Source().MoveMessages(BitSetOf({0}), ArticleList::MakeKey(kTarget), 1, false, true, 0, nullptr,
                                      &undo));
    ASSERT_TRUE(undo.Undo());
    // Still two: the second move made no action, so its undo neither runs one nor repeats those of
    // the first move.
    EXPECT_EQ(undone.size(), 2u);
}

// A failing move has to leave both folders as they were: the source with all five rows, the target
// with its one row <e> and with no more space in use than before.
TEST_F(TransferTest, AFullTargetOrAFailedIndexWriteCopiesNothingAndLeaksNoBlock)
{
    ASSERT_TRUE(Source().MoveMessages(BitSetOf({4}), ArticleList::MakeKey(kTarget), 0, false, true, 0, nullptr,
                                      nullptr));
    uint64_t total = 0, usedBefore = 0, compact = 0;
    // Taken after <e> is in the target, so the later comparison sees only what the failed moves
    // left behind.
    GetFolderFileUsage(kTarget, total, usedBefore, compact);
    struct Case {
        const char* name;
        const char* limit;
        const char* failWrite;
        XErrorCode code;
    };
    // Has to be a string that outlives the table, because the case keeps only the pointer from
    // c_str().
    const std::string tid = FolderFileName(kTarget, "TID");
    // The first limit allows kTarget three rows. It holds one already, so there is room for two,
    // and the three selected rows would make four.
    const Case cases[] = {
        {"two rows of room for three", "00000051, 3, 0", "", 0x25C289F},
        {"the index cannot be written", "", tid.c_str(), articlelistdata::kWriteRecordsError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParamString(PRM_Debugging_LimitFolderSize, c.limit);
        SetIniString("Debugging", "FailWrite", c.failWrite);
        // Changing the setting is not enough: FileArrayBase takes it over in this call, which is
        // why each change of it is followed by one.
        FileArrayBase::ReloadFailWrite();
        // No view holds the target open: the transfer loads it afresh, with the limit.
        try {
            Source().MoveMessages(BitSetOf({0, 1, 2}), ArticleList::MakeKey(kTarget), 1, false, true, 0, nullptr,
                                  nullptr);
            ADD_FAILURE() << "no error";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetCode(), c.code);
        }
        // Both switches are turned off before the checks, so that those open and read the folders
        // under normal conditions.
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        SetParamString(PRM_Debugging_LimitFolderSize, "");
        // A move was requested, yet the source is complete: no row may leave it when the target
        // could not take the rows.
        EXPECT_EQ(Ids(kFolder), kAll);
        EXPECT_EQ(Ids(kTarget), std::vector<std::string>{"<e@x>"});
        uint64_t used = 0;
        GetFolderFileUsage(kTarget, total, used, compact);
        // Space taken for message bodies before the failure must have been given back, or the
        // usage would have grown.
        EXPECT_EQ(used, usedBefore);
    }
}

// Question 13235 reads its answers in an unusual way: Yes skips the failed row, No stops the whole
// move, and Cancel tries the row again.
TEST_F(TransferTest, AFailedRoutingCommandAsksAboutTheRestAndSkipsTheLastUnasked)
{
    struct Case {
        const char* name;
        std::vector<int> results;  // the command's answers, in call order
        int answer;                // to the question
        std::vector<std::string> moved;
        size_t questions;
    };
    // Rows 2 and 4 are <c> and <e>. With {0, 1}, <c> succeeds and <e> fails, but no row remains to
    // decide about, so nothing is asked. With {1, 0, 0} and Cancel, <c> fails, succeeds on the
    // retry, and <e> follows. In the stop case <e> is never tried.
    const Case cases[] = {
        {"the last one fails: skipped unasked", {0, 1}, ID_RESULT_YES, {"<c@x>"}, 0},
        {"the first fails, skipped", {1, 0}, ID_RESULT_YES, {"<e@x>"}, 1},
        {"the first fails, stop", {1}, ID_RESULT_NO, {}, 1},
        {"the first fails, retried", {1, 0, 0}, ID_RESULT_CANCEL, {"<c@x>", "<e@x>"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_source.reset();
        Build(Specs());
        // Removing the index empties the target, so each case counts only its own arrivals and
        // meets no duplicates.
        unlink(HomePathOf(kTarget, "IDX").c_str());
        m_source = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        routing.results = c.results;
        asked.clear();
        answers = {{13235, c.answer}};
        Source().MoveMessages(BitSetOf({2, 4}), ArticleList::MakeKey(kTarget), 1, false, true, 0, nullptr, nullptr);
        EXPECT_EQ(Ids(kTarget), c.moved);
        EXPECT_EQ(asked.size(), c.questions);
        // A row whose routing command failed must not leave the source: skipping one of the two
        // rows leaves four, stopping leaves five.
        EXPECT_EQ(Ids(kFolder).size(), 5 - c.moved.size());
    }
}

// DeleteRow takes the row whatever its kept flag says, where DeleteMessages would leave a kept row
// and show a tip.
TEST_F(TransferTest, DeleteRowRemovesAKeptRowAndRestoreToNoFolderChangesNothing)
{
    Source().SetKeep(BitSetOf({1}), true);
    EXPECT_TRUE(Source().DeleteRow(1));
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<a@x>", "<c@x>", "<d@x>", "<e@x>"}));
    // Rows that name no former folder stay where they are.
    EXPECT_FALSE(GetMessageTransfer()->MoveMessages(Source(), BitSetOf({0}), ArticleList::MakeKey(FolderId(-1)),
                                                    kTransferRestore, false, false, 0, nullptr));
    EXPECT_EQ(Ids(kFolder).size(), 4u);
}

} // namespace

// ---- emptying the Trash and the Junk folder --------------------------------------------

namespace {

constexpr int32_t kDay = 86400;

// The folder of the fixture is the Trash here. Rows: 0 dated 31 days ago, 1 dated 29
// days ago, 2 dated tomorrow, 3 dated yesterday but deleted 31 days ago, 4 dated 40
// days ago but deleted 29 days ago.
class EmptyTrashTest : public TransferTest {
protected:
    // The base fixture has already made kTrash the Trash and built the plain rows. Its view is
    // dropped and the folder rebuilt here with dates, with kFolder as the Trash instead.
    void SetUp() override
    {
        TransferTest::SetUp();
        m_confirm = GetParamInt(PRM_Confirm_EmptyTrash);
        for (ParamId id : kEmptyParams)
            m_savedEmpty[id] = GetParamInt(id);
        GetFolderMgr()->SetSpecialFolder(SFR_Trash, kFolder);
        m_source.reset();
        // Read once, so all dates are relative to the same moment. The rows lie a whole day on
        // either side of the 30 day limit, so the time the test takes cannot tip one over.
        const int32_t now = int32_t(std::time(nullptr));
        std::vector<MessageSpec> specs = Specs();
        const int32_t dates[] = {now - 31 * kDay, now - 29 * kDay, now + kDay, now - kDay, now - 40 * kDay};
        for (size_t i = 0; i < specs.size(); ++i)
            specs[i].date = dates[i];
        Build(specs);
        // Comes after Build because it replaces the text stored for the row by one with a lead
        // block in front.
        StoreWithDeletionTime(3, specs[3], now - 31 * kDay);
        StoreWithDeletionTime(4, specs[4], now - 29 * kDay);
        m_source = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
    }
    void TearDown() override
    {
        SetParamInt(PRM_Confirm_EmptyTrash, m_confirm);
        for (auto [id, value] : m_savedEmpty)
            SetParamInt(id, value);
        TransferTest::TearDown();
    }
    // Puts a 32 byte lead block before the message text. The deletion time sits in bytes 18 to 21,
    // lowest byte first: 1000000000, or 0x3B9ACA00, is stored as 00 CA 9A 3B.
    void StoreWithDeletionTime(int32_t row, const MessageSpec& spec, int32_t time)
    {
        std::string lead(32, '\0');
        lead[1] = 0x19;  // a lead block
        for (int i = 0; i < 4; ++i)
            lead[18 + i] = char(uint32_t(time) >> (8 * i));
        StoreRaw(row, lead + articlestest::StoredText(spec));
    }
    static constexpr ParamId kEmptyParams[] = {PRM_Trash_ManualEmpty, PRM_Trash_ManualKeepMsgs,
                                               PRM_Trash_ManualDaysToKeepMsgs, PRM_Junk_ManualEmpty,
                                               PRM_Junk_ManualKeepMsgs, PRM_Junk_ManualDaysToKeepMsgs};

private:
    int32_t m_confirm = 1;
    std::map<ParamId, int32_t> m_savedEmpty;
};

// With 30 days, <a> goes by its date of 31 days ago and <d> by its deletion 31 days ago although
// it is dated yesterday. <e> is dated 40 days ago but was deleted 29 days ago and stays. The
// second case works on the three rows left by the first and removes <b> and <e>.
TEST_F(EmptyTrashTest, RowsOlderThanTheDaysGoByDeletionTimeElseByDate)
{
    struct Case {
        const char* name;
        int32_t days;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"keep 30 days", 30, {"<b@x>", "<c@x>", "<e@x>"}},
        {"keep nothing: only the future row stays", 0, {"<c@x>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyTrashOnExit(true, c.days, true, 0);
        EXPECT_EQ(Ids(kFolder), c.left);
    }
    // Emptying on exit must run without a question or a tip.
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(tips.empty());
}

TEST_F(EmptyTrashTest, TheCommandAsksThroughTheDialogUnlessToldNotTo)
{
    // Asked and cancelled: nothing changes.
    SetParamInt(PRM_Confirm_EmptyTrash, 1);
    std::vector<std::string> dialogs;
    // Replaces the fixture's hook because the dialog is recognised by its name, which that hook
    // does not record. TearDown restores the hook from before the fixture, so nothing has to be
    // put back here.
    SetMessageBoxHook([&dialogs](const MessageBoxRequest& request) {
        dialogs.push_back(request.dialogName);
        return int(ID_RESULT_CANCEL);
    });
    EmptyTrashCommand();
    EXPECT_EQ(dialogs, std::vector<std::string>{"DLG_EMPTYTRASH"});
    EXPECT_EQ(Ids(kFolder).size(), 5u);

    // Not asked: every folder is emptied, each keeping what its keep parameters say,
    // whatever its empty parameter.
    SetParamInt(PRM_Confirm_EmptyTrash, 0);
    SetParamInt(PRM_Trash_ManualEmpty, 0);
    SetParamInt(PRM_Trash_ManualKeepMsgs, 1);
    SetParamInt(PRM_Trash_ManualDaysToKeepMsgs, 30);
    dialogs.clear();
    EmptyTrashCommand();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<b@x>", "<c@x>", "<e@x>"}));

    // Without a Junk folder nothing runs.
    GetFolderMgr()->SetSpecialFolder(SFR_Junk, 0);
    SetParamInt(PRM_Trash_ManualKeepMsgs, 0);
    // With keeping switched off, a run would have removed <b> and <e>. The three rows still
    // present show that without a Junk folder the Trash is left alone too.
    EmptyTrashCommand();
    EXPECT_EQ(Ids(kFolder).size(), 3u);
}

TEST_F(EmptyTrashTest, OneRowShowsNoProgressAndACancelledScanDeletesNothing)
{
    ProgressDlg progress(nullptr, "DLG_PROGRESS", 20258, 0, true, std::string());
    // Each call removes whatever is row 0 by then, so <a> to <d> go in turn and <e> remains. It
    // was deleted 29 days ago and so is old enough for a limit of 0 days.
    Source().DeleteRow(0);
    Source().DeleteRow(0);
    Source().DeleteRow(0);
    Source().DeleteRow(0);
    ASSERT_EQ(Source().GetRowCount(), 1);
    Source().EmptyOlderThan(0, progress);
    EXPECT_FALSE(progress.IsProgressShown());
    EXPECT_EQ(Source().GetRowCount(), 0);

    m_source.reset();
    Build(Specs());
    m_source = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
    ProgressDlg cancelled(nullptr, "DLG_PROGRESS", 20258, 0, true, std::string());
    // Cancelled before the scan starts, so it finds the cancel at once. No row may go, not even
    // those found old enough.
    cancelled.SendCancel();
    Source().EmptyOlderThan(0, cancelled);
    EXPECT_EQ(Source().GetRowCount(), 5);
}

// Each setting holds the folder, whether to empty it, whether to keep recent messages, and for how
// many days. The days can be edited only while both switches are on.
TEST_F(EmptyTrashTest, TheDialogGreysAFolderNotEmptiedAndWritesItsChoicesBack)
{
    EmptyTrashSettings settings[2];
    settings[0] = {ArticleList::MakeKey(kFolder), true, true, 30};
    settings[1] = {ArticleList::MakeKey(kJunk), true, false, 7};
    SetParamInt(PRM_Confirm_EmptyTrash, 1);
    {
        EmptyTrashDlg dlg(nullptr, settings);
        // Shown without a modal loop, so the test can go on working with the controls.
        dlg.Show();
        uitest::Screenshot(&dlg, "DLG_EMPTYTRASH");
        auto enabled = [&dlg](int id) { return dlg.FindControl(id)->IsEnabled(); };
        EXPECT_TRUE(enabled(EmptyTrashDlg::ID_TRASH_DAYS));
        EXPECT_FALSE(enabled(EmptyTrashDlg::ID_JUNK_DAYS));  // keep is off
        EXPECT_TRUE(enabled(EmptyTrashDlg::ID_JUNK_KEEP));
        EXPECT_NE(dlg.GetControlText(EmptyTrashDlg::ID_TRASH_EMPTY).find(GetFolderMgr()->GetSpecialFolderName(SFR_Trash)),
                  std::string::npos);
        dlg.SetCheck(EmptyTrashDlg::ID_JUNK_EMPTY, false);
        // Called by hand after the check was changed from code, so that the controls are enabled
        // or greyed from the new state.
        dlg.UpdateControls();
        EXPECT_FALSE(enabled(EmptyTrashDlg::ID_JUNK_KEEP));
        EXPECT_FALSE(enabled(EmptyTrashDlg::ID_JUNK_LABEL));
        EXPECT_FALSE(enabled(EmptyTrashDlg::ID_JUNK_DAYS));
        // The two folders are independent: switching Junk off must not grey the controls of the
        // Trash.
        EXPECT_TRUE(enabled(EmptyTrashDlg::ID_TRASH_KEEP));
        dlg.SetControlText(EmptyTrashDlg::ID_TRASH_DAYS, "12");
        dlg.SetCheck(EmptyTrashDlg::ID_DONT_ASK, true);
        // Until this call the choices live only in the controls. It writes them to `settings` and,
        // as "don't ask" is checked, turns the confirmation parameter off.
        ASSERT_TRUE(dlg.TransferDataFromWindow());
    }
    EXPECT_FALSE(settings[1].empty);
    EXPECT_EQ(settings[0].days, 12);
    EXPECT_FALSE(GetParamBool(PRM_Confirm_EmptyTrash));
}

} // namespace

// ---- naming rows and finding them again ------------------------------------------------

namespace {

// Rows: 0 <a@x> "subject 0", 1 without a Message-ID "Re: hello", 2 without one
// "hello" (same key, other subject), 3 a message of three sections, 4 <e@x>.
class ReferenceTest : public TransferTest {
protected:
    // The index is edited on disk by the two steps after Build, so the view is opened only when
    // they are done.
    void SetUp() override
    {
        TransferTest::SetUp();
        for (ParamId id : {PRM_URL_SearchGroup, PRM_URL_SearchServer, PRM_URL_SearchServerPrompt})
            m_url[id] = GetParamInt(id);
        m_source.reset();
        std::vector<MessageSpec> specs = Specs();
        specs[1].msgId = specs[2].msgId = "";
        specs[1].subject = "Re: hello";
        specs[2].subject = "hello";
        // The same size for both, so the two rows without a Message-ID are not told apart by it;
        // the subject has to do that.
        specs[1].size = specs[2].size = 12;
        Build(specs);
        sortfixture::SetThreadHashes(PathOf("IDX"), specs);
        StoreSections(3);
        m_source = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
    }
    void TearDown() override
    {
        for (auto [id, value] : m_url)
            SetParamInt(id, value);
        TransferTest::TearDown();
    }
    // Replaces the row by one message of three sections. Each section has its own Message-ID,
    // <s0@x> to <s2@x>, and article number, 200 to 202. The section index counts from 0 but the
    // subject from 1, so index 0 is "post (1/3)".
    void StoreSections(int32_t row)
    {
        std::ostringstream out;
        XrefList locations(1, "alt.test", 100);
        MsgHeader::WriteShort("post (1/3)", "author", "<post@x>", "", 3, locations, out);
        for (uint32_t s = 0; s < 3; ++s) {
            std::string id = "<s" + std::to_string(s) + "@x>";
            XrefList sectionLocations(1, "alt.test", 200 + s);
            std::string subject = "post (" + std::to_string(s + 1) + "/3)";
            MsgHeader::WriteFull("post (1/3)", "author", "<post@x>", &locations, s, subject.c_str(), "author",
                                 id.c_str(), "", 10, sectionLocations, out);
        }
        StoreRaw(row, std::move(out).str(), ArticleRec::FlagSections);
        FileArray<ArticleRec> index(PathOf("IDX"));
        ArticleRec rec;
        // Row n is record n + 1 of the index. The record is read and written back whole, so only
        // its status changes.
        ASSERT_TRUE(index.ReadOne(row + 1, rec));
        rec.SetStatus(0);
        index.WriteOne(row + 1, rec);
    }

private:
    std::map<ParamId, int32_t> m_url;
};

// A row with a Message-ID is named by it. A row without one is named by "$", its subject and
// further fields separated by tabs, so rows 1 and 2 get different names although they share a key.
// A row number past the end gives an empty text.
TEST_F(ReferenceTest, AReferenceTextFindsItsRowAgainWithOrWithoutAMessageId)
{
    EXPECT_EQ(Source().GetReferenceText(0), "<a@x>");
    const std::string reply = Source().GetReferenceText(1);
    EXPECT_EQ(reply.rfind("$\tRe: hello\t", 0), 0u) << reply;
    EXPECT_NE(reply, Source().GetReferenceText(2));
    EXPECT_EQ(Source().GetReferenceText(9), "");
    for (int32_t row : {0, 1, 2, 4}) {
        SCOPED_TRACE(row);
        const DocKey found = Source().FindRow(Source().GetReferenceText(row));
        ASSERT_FALSE(found.IsEmpty());
        EXPECT_EQ(found, Source().GetPosition(row));
        EXPECT_TRUE(Source().HasMessage(Source().GetReferenceText(row)));
    }
    // The size and the date are part of the name.
    std::string changed = reply;
    // Swaps the last character for another digit: a 9 becomes 8 and anything else becomes 9, so
    // the text is certain to differ and must find nothing.
    changed.back() = changed.back() == '9' ? '8' : '9';
    EXPECT_TRUE(Source().FindRow(changed).IsEmpty());
    EXPECT_FALSE(Source().HasMessage("<nowhere@x>"));
}

// For row 3 the cancels name the three sections, not <post@x> from the message's own header. A row
// that does not exist still gives one text, a bare "cancel" without an id.
TEST_F(ReferenceTest, EachSectionIsCancelledByItsOwnMessageId)
{
    EXPECT_EQ(Source().MakeCancelTexts(3),
              (std::vector<std::string>{"cancel <s0@x>", "cancel <s1@x>", "cancel <s2@x>"}));
    EXPECT_EQ(Source().MakeCancelTexts(0), std::vector<std::string>{"cancel <a@x>"});
    EXPECT_EQ(Source().MakeCancelTexts(9), std::vector<std::string>{"cancel"});
}

// <e> is moved to kTarget first, so looking in kFolder alone cannot find it and the settings
// decide how the search goes on.
TEST_F(ReferenceTest, AMessageOutsideItsFolderIsLookedForAsTheUrlSettingsSay)
{
    ASSERT_TRUE(Source().MoveMessages(BitSetOf({4}), ArticleList::MakeKey(kTarget), 1, false, true, 0, nullptr,
                                      nullptr));
    struct Case {
        const char* name;
        int searchGroup, searchServer;
        bool mailOnly;
        bool found;
        bool error;
    };
    // A group search of 2 finds <e> in kTarget. With both settings at 0 the search ends in an
    // error, unless it is for mail only: that case expects <e> to be found. When the server may be
    // searched but the question is declined, the result is an empty key and no error.
    const Case cases[] = {
        {"every folder", 2, 0, false, true, false},
        {"no folder search, no server: an error", 0, 0, false, false, true},
        {"mail folders only: not there, no error", 0, 0, true, true, false},
        {"server asked, declined", 0, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParamInt(PRM_URL_SearchGroup, c.searchGroup);
        SetParamInt(PRM_URL_SearchServer, c.searchServer);
        SetParamInt(PRM_URL_SearchServerPrompt, 1);
        asked.clear();
        answers = {{11198, ID_RESULT_NO}};
        try {
            const DocKey key = FindMessageByReference(ArticleList::MakeKey(kFolder), "<e@x>", c.mailOnly);
            // Reached only when nothing was thrown, so a case that expects the error fails here
            // instead of passing unnoticed.
            EXPECT_FALSE(c.error);
            EXPECT_EQ(!key.IsEmpty(), c.found);
            if (!key.IsEmpty()) {
                // Element 2 of the key is the folder, which shows that the row was found in
                // kTarget and not in the folder the search started from.
                EXPECT_EQ(key[2], kTarget);
            }
        } catch (const XError& e) {
            EXPECT_TRUE(c.error);
            EXPECT_EQ(e.GetMsgId(), 11323);
        }
        EXPECT_EQ(asked, c.searchServer ? std::vector<std::string>{"11198"} : std::vector<std::string>{});
    }
    // Its own folder first.
    const DocKey own = FindMessageByReference(ArticleList::MakeKey(kFolder), "<a@x>", false);
    EXPECT_EQ(own, Source().GetPosition(0));
}

} // namespace

namespace {

// The selection mixes rows that may lose their body with rows that may not, and is tried twice.
// Declining question 11120 leaves all of them as they were; agreeing strips news row 0 only.
TEST_F(TransferTest, BodiesGoOnlyFromRowsThatMayLoseThemAndOnlyWhenAgreed)
{
    // Row 0 is news with a body; 2 and 4 are mail, which keeps its body; 3 is outgoing.
    SetParamInt(PRM_Confirm_DeleteArticleBody, 1);
    // Taken beforehand, because an unchanged block number shows that the stored text of the mail
    // and the outgoing row was not replaced.
    const uint32_t mailBlock = Source().GetStoreBlock(2), outgoingBlock = Source().GetStoreBlock(3);
    answers = {{11120, ID_RESULT_NO}};
    Source().DeleteBodies(BitSetOf({0, 2, 3}));
    EXPECT_EQ(asked, std::vector<std::string>{"11120"});
    EXPECT_TRUE(Source().HasBody(0));
    answers = {{11120, ID_RESULT_YES}};
    Source().DeleteBodies(BitSetOf({0, 2, 3}));
    EXPECT_FALSE(Source().HasBody(0));
    EXPECT_TRUE(Source().HasBody(2));
    EXPECT_EQ(Source().GetStoreBlock(2), mailBlock);
    EXPECT_EQ(Source().GetStoreBlock(3), outgoingBlock);
    EXPECT_EQ(Ids(kFolder), kAll);  // the headers stay
}

// Passing nullptr for the rows runs the command over the whole folder. The first row fails and is
// skipped, not retried, so five rows make exactly five calls; after the second result the double
// answers 0.
TEST_F(TransferTest, TheRoutingCommandRunsOverTheRowsWithoutCopyingAny)
{
    routing.results = {1, 0};
    answers = {{13235, ID_RESULT_YES}};  // skip the failed one
    EXPECT_TRUE(Source().ApplyRoutingCommand(nullptr, ArticleList::MakeKey(kTarget), 1, nullptr));
    EXPECT_EQ(routing.calls.size(), 5u);
    EXPECT_EQ(asked, std::vector<std::string>{"13235"});
    EXPECT_TRUE(Ids(kTarget).empty());
    EXPECT_EQ(Ids(kFolder), kAll);
    // Into the Trash no routing runs.
    routing.calls.clear();
    EXPECT_TRUE(Source().ApplyRoutingCommand(nullptr, ArticleList::MakeKey(kTrash), 1, nullptr));
    EXPECT_TRUE(routing.calls.empty());
}

} // namespace

namespace {

// Rows deleted into the Trash remember where they came from and go back there; the
// restore of a folder deleted since is refused with its message.
TEST_F(TransferTest, RowsDeletedIntoTheTrashAreRestoredToTheirFolder)
{
    SetParamInt(PRM_Confirm_DeleteArticleToTrash, 0);
    ASSERT_TRUE(Source().DeleteMessages(BitSetOf({0, 2}), true, false, false, true, 0, nullptr));
    // Row 2 is <e> now, since <a> and <c> have left. It reaches the Trash by way of kTarget, so
    // its former folder differs from that of the other two.
    ASSERT_TRUE(Source().MoveMessages(BitSetOf({2}), ArticleList::MakeKey(kTarget), 1, false, true, 0, nullptr,
                                      nullptr));  // <e>
    // The temporary view lasts until the end of this statement, long enough for the delete, and
    // the target is closed again afterwards.
    ASSERT_TRUE(ArticleListView(ArticleList::MakeKey(kTarget), true, false)
                    .GetArticleList()
                    ->DeleteMessages(BitSetOf({0}), true, false, false, true, 0, nullptr));
    EXPECT_EQ(Ids(kTrash), (std::vector<std::string>{"<a@x>", "<c@x>", "<e@x>"}));
    ArticleListView trash(ArticleList::MakeKey(kTrash), true, false);
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_EQ(trash.GetArticleList()->GetRow(row, true).formerFolder, row < 2 ? kFolder : kTarget) << row;

    // The target folder is gone: its row stays, after the question.
    ASSERT_TRUE(GetFolderMgr()->FolderExists(kTarget));
    // Making the folder manager anew without kTarget stands for deleting that folder. The special
    // folders are lost with the old one and have to be named again.
    sortfixture::ResetFolderMgrWith({kFolder, kTrash, kJunk});
    GetFolderMgr()->SetSpecialFolder(SFR_Trash, kTrash);
    GetFolderMgr()->SetSpecialFolder(SFR_Junk, kJunk);
    answers = {{11216, ID_RESULT_YES}};
    trash.GetArticleList()->RestoreMessages(BitSetOf({0, 1, 2}));
    // One question for the one row without a folder; the two rows that can go back do so
    // regardless of it.
    EXPECT_EQ(asked, std::vector<std::string>{"11216"});
    EXPECT_EQ(Ids(kTrash), std::vector<std::string>{"<e@x>"});
    // <a> and <c> are added behind the rows that stayed, in the order they had in the Trash.
    EXPECT_EQ(Ids(kFolder), (std::vector<std::string>{"<b@x>", "<d@x>", "<a@x>", "<c@x>"}));
}

} // namespace

namespace {

TEST_F(TransferTest, AFilterMovesOneRowWithTheStatesItChose)
{
    MarkAllUnread();
    Source().SetKeep(BitSetOf({0}), true);
    struct Case {
        const char* name;
        // The values are the mark to set, whether to mark the row read, and whether to keep it.
        // Zero and false leave the row's own state: in the first case <a> arrives still unread and
        // kept.
        ArticleListData::FilterMove action;
        int mark;
        bool unread, kept;
    };
    // Each moves the source's first row (<a>, kept and unread, then <b>, <c>).
    const Case cases[] = {
        {"as it was: a kept row goes, kept", {0, false, false}, 0, true, true},
        {"read and watched", {1, true, false}, 1, false, false},
        {"kept by the filter", {0, false, true}, 0, true, true},
    };
    // Before a move this is the row number the message will get in the target, and after it the
    // number of rows there.
    int32_t expectedRows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ArticleListView target(ArticleList::MakeKey(kTarget), true, false);
            ArticleList& list = *target.GetArticleList();
            // The move works directly on the data of both lists, so both are locked for as long as
            // the data and the sets are used. The block ends before the folders are listed again.
            ArticleListLock sourceLock(Source());
            ArticleListLock targetLock(list);
            Source().GetData()->MoveRowByFilter(0, c.action, *list.GetData());
            FolderRowSets& sets = list.GetData()->GetSets();
            EXPECT_EQ(sets.markMap.Get(expectedRows), c.mark);
            EXPECT_EQ(sets.unread.Contains(expectedRows), c.unread);
            EXPECT_EQ(sets.keep.Contains(expectedRows), c.kept);
        }
        ++expectedRows;
        EXPECT_EQ(int32_t(Ids(kTarget).size()), expectedRows);
        EXPECT_EQ(Ids(kFolder).size(), size_t(5 - expectedRows));
    }
    EXPECT_EQ(Ids(kTarget), (std::vector<std::string>{"<a@x>", "<b@x>", "<c@x>"}));
}

} // namespace

namespace {

// Row 0 is news and row 2 is mail, copied together from a group with a name. Only the news copy
// may carry the group line, so the line has to depend on the message and not just on the folder.
TEST_F(TransferTest, ACopiedNewsMessageNamesTheGroupItCameFrom)
{
    // The program's parser of stored bodies, which writes the line among the header.
    BodyParserFactory previous = SetBodyParserFactory(nullptr);
    InstallBodyLineParser();
    // Restores the factory from a destructor, so that it also happens when an ASSERT leaves the
    // test early.
    struct Restore {
        BodyParserFactory factory;
        ~Restore() { SetBodyParserFactory(factory); }
    } restore{previous};
    GroupPropsBase props;
    Source().GetGroupProps(props, false);
    props.newsPlan.SetGroupName(true, "alt.source");
    ASSERT_TRUE(props.HasNamedNewsPlan());
    Source().SetGroupProps(props, false);
    ASSERT_TRUE(Source().MoveMessages(BitSetOf({0, 2}), ArticleList::MakeKey(kTarget), 0, false, true, 0, nullptr,
                                      nullptr));
    ArticleListView target(ArticleList::MakeKey(kTarget), true, false);
    ArticleList& list = *target.GetArticleList();
    ArticleListLock lock(list);
    BlkFile& data = list.GetData()->GetDataFile();
    // Reads the stored text of the copy, because the line is written into the message itself and
    // not kept as a property of the target row.
    const std::string copy = articlestest::ReadChain(data, list.GetStoreBlock(0));
    EXPECT_NE(copy.find("X-Pelbo-Group: alt.source\r\n"), std::string::npos);
    GroupPropsBase resolved;
    Source().GetGroupProps(resolved, true);
    EXPECT_TRUE(resolved.HasNamedNewsPlan());
    // Target row 1 is the mail <c>, copied after <a>.
    EXPECT_EQ(articlestest::ReadChain(data, list.GetStoreBlock(1)).find("X-Pelbo-Group"), std::string::npos)
        << "mail names no group";
}

} // namespace
