// Read state, watch and ignore marks over threads and subthreads, retrieval marks, and
// the display rows a view gives a list window, on a threaded folder on disk.
#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/views/ThreadDisplayState.h"
#include "base/RowMap.h"
#include "settings/Params.h"
#include "store/FileArray.h"
#include "store/FolderServices.h"
#include "tests/support/BitSetSupport.h"
#include "tests/articles/SortFixture.h"
#include "ui/views/ViewFilter.h"

#include <map>

namespace articlelistmarkstest {
using testsupport::BitSetOf;
using testsupport::Members;

using articlestest::MessageSpec;
using sortfixture::Spec;

// Serves filters from a plain map keyed by view id. An id with no entry gets `none`, built with
// the same true argument as the filter that shows every row, so an unregistered view hides
// nothing. Callers receive pointers into the map; they stay valid while other ids are added,
// because std::map does not move its nodes.
class Views : public MsgViewMgrInterface {
public:
    uint32_t FindViewId(const std::string&) override { return 0; }
    const ViewFilter* GetViewFilter(uint32_t id) override
    {
        auto it = views.find(id);
        return it == views.end() ? &none : &it->second;
    }
    std::map<uint32_t, ViewFilter> views;
    ViewFilter none{true};
};

// Rows once threaded: 0 <r> (body), 1 <a> reply, 2 <b> its reply (incomplete),
// 3 <o> a thread of its own.
class ListMarksTest : public articlestest::FolderTest {
protected:
    // The collapse setting is saved but not changed here. DisplayRowsByTheCollapseRule changes it,
    // and TearDown puts it back whichever test ran.
    void SetUp() override
    {
        FolderTest::SetUp();
        m_flush = GetParamInt(PRM_Misc_FlushFileBuffers);
        m_collapse = GetParamInt(PRM_Browser_CollapseThreads);
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        m_previousViews = SetMsgViewMgr(&m_views);
    }
    void TearDown() override
    {
        // The list is destroyed first, while the test's view manager and settings are still in
        // place and before the base fixture tears the folder down.
        m_data.reset();
        SetMsgViewMgr(m_previousViews);
        SetParamInt(PRM_Misc_FlushFileBuffers, m_flush);
        SetParamInt(PRM_Browser_CollapseThreads, m_collapse);
        FolderTest::TearDown();
    }

    // The folder is built and the specs' thread hashes are written to its index before the list
    // opens it. The sort then places replies under their parents, which the row numbers in the
    // tests rely on. The position map the sort asks for is not used afterwards.
    ArticleListData& Threaded(const std::vector<MessageSpec>& specs)
    {
        Build(specs);
        sortfixture::SetThreadHashes(PathOf("IDX"), specs);
        m_data = std::make_unique<ArticleListData>(nullptr, ArticleListDocSets{&m_queued, &m_active, &m_second, {}},
                                                   kFolder);
        RowMap positions;
        m_data->SetSortOrder(60, positions);
        return *m_data;
    }

    // Row 1 is the one reply that is both complete and without a body: row 0 has its body and row
    // 2 is partial. The tests of retrieval marks rest on that difference.
    ArticleListData& Standard()
    {
        return Threaded({Spec("<r>", "topic", 100, "", true), Spec("<a>", "Re: topic", 200, "<r>", false),
                         Spec("<b>", "Re: topic", 300, "<a>", false, ArticleRec::FlagPartial),
                         Spec("<o>", "other", 400, "", false)});
    }

    // One value for each row, so a test compares the whole folder at once and also notices a row
    // marked by mistake: 0 is no mark, 1 watched, 2 ignored.
    std::vector<int> Marks()
    {
        std::vector<int> marks;
        for (int32_t row = 0; row < m_data->GetRowCount(); ++row)
            marks.push_back(m_data->GetSets().markMap.Get(row));
        return marks;
    }
    std::vector<int> RetrievalMarks()
    {
        std::vector<int> marks;
        for (int32_t row = 0; row < m_data->GetRowCount(); ++row)
            marks.push_back(m_data->GetSets().retrievalMarks.Get(row));
        return marks;
    }

    using Ints = std::vector<int>;
    Views m_views;
    MsgViewMgrInterface* m_previousViews = nullptr;
    // The list is given pointers to these sets, so they are declared before m_data and therefore
    // destroyed after it.
    BitSet m_queued, m_active, m_second;
    std::unique_ptr<ArticleListData> m_data;
    int32_t m_flush = 0, m_collapse = 1;
};

TEST_F(ListMarksTest, ReadStateCountsOnlyRowsThatAreNotIgnored)
{
    ArticleListData& data = Standard();
    // Rows 1 and 3 are unread but row 3 is ignored, so the recount gives 1 and not 2.
    data.GetSets().unread.Apply(BitSetOf({1, 3}), true);
    data.GetSets().markMap.Set(3, 2);
    data.RecountUnread();
    // Saving clears the dirty state, so the later IsDirty check can only be answered by the
    // SetRead call between them.
    data.Save();
    ASSERT_EQ(data.GetUnreadCount(), 1u);
    ASSERT_FALSE(data.IsDirty());

    // The ignored row leaves the set, but the count stays.
    EXPECT_FALSE(data.SetRead(3, true));
    EXPECT_FALSE(data.GetSets().unread.Contains(3));
    EXPECT_TRUE(data.IsDirty());
    EXPECT_EQ(data.GetUnreadCount(), 1u);

    // The return value follows the count, not the set: row 3 above left the set and still gave
    // false, while row 1 lowers the count from 1 to 0 and gives true.
    EXPECT_TRUE(data.SetRead(1, true));
    EXPECT_EQ(data.GetUnreadCount(), 0u);
    EXPECT_FALSE(data.SetRead(1, true));  // already read
    EXPECT_FALSE(data.SetRead(9, false));  // out of range

    // A null set stands for all rows. All four become unread, but ignored row 3 is left out of
    // both the returned rows and the count, which is why the count is 3.
    EXPECT_EQ(Members(data.SetReadRows(nullptr, false)), (Ints{0, 1, 2}));
    EXPECT_EQ(data.GetUnreadCount(), 3u);
    EXPECT_TRUE(data.GetSets().unread.Contains(3));
    BitSet some = BitSetOf({0, 3});
    EXPECT_EQ(Members(data.SetReadRows(&some, true)), (Ints{0}));

    data.GetSets().markMap.Set(1, 1);
    data.GetSets().retrievalMarks.Set(2, 1);
    EXPECT_EQ(Members(data.GetUnreadToMarkRead(false)), Ints{});  // 1 watched, 2 marked
    data.GetSets().markMap.Set(1, 0);
    // Row 1 is no longer watched and now counts as having a body. It is offered when the argument
    // is false and held back when it is true.
    data.GetSets().body.Add(1);
    EXPECT_EQ(Members(data.GetUnreadToMarkRead(false)), (Ints{1}));
    EXPECT_EQ(Members(data.GetUnreadToMarkRead(true)), Ints{});
}

TEST_F(ListMarksTest, WatchingARowWatchesItsThreadAndIgnoringTakesTheRetrievalMarksAway)
{
    ArticleListData& data = Standard();
    // With the last argument false the mark spreads over the whole thread from whichever row was
    // picked, here a reply in the middle, and the changed rows come back. Row 3 belongs to another
    // thread and stays as it was.
    EXPECT_EQ(Members(data.SetMark(BitSetOf({1}), 1, false)), (Ints{0, 1, 2}));
    EXPECT_EQ(Marks(), (Ints{1, 1, 1, 0}));
    // Only the row without a body that is complete is marked for retrieval.
    EXPECT_EQ(RetrievalMarks(), (Ints{0, 1, 0, 0}));
    EXPECT_TRUE(data.IsDirty());

    EXPECT_EQ(Members(data.SetMark(BitSetOf({0}), 2, false)), (Ints{0, 1, 2}));
    EXPECT_EQ(Marks(), (Ints{2, 2, 2, 0}));
    EXPECT_EQ(RetrievalMarks(), (Ints{0, 0, 0, 0}));

    // Clearing the whole thread again.
    data.SetMark(BitSetOf({2}), 0, false);
    EXPECT_EQ(Marks(), (Ints{0, 0, 0, 0}));
}

// In a subthread, setting mark 0 means falling back to what the row above has, not plainly
// erasing. With row 0 ignored, clearing at row 1 turns rows 1 and 2 from watched to ignored.
TEST_F(ListMarksTest, ClearingASubthreadTakesTheMarkOfTheRowAboveIt)
{
    ArticleListData& data = Standard();
    TriStateRowMap& marks = data.GetSets().markMap;
    marks.Set(0, 2);
    marks.Set(1, 1);
    marks.Set(2, 1);
    data.SetMark(BitSetOf({1}), 0, true);
    EXPECT_EQ(Marks(), (Ints{2, 2, 2, 0}));

    // Cleared from its lowest row, the watched subthread is cleared from its top.
    marks.Set(0, 0);
    marks.Set(1, 1);
    marks.Set(2, 1);
    data.SetMark(BitSetOf({2}), 0, true);
    EXPECT_EQ(Marks(), (Ints{0, 0, 0, 0}));
}

TEST_F(ListMarksTest, TwoAdjacentSubthreadsAreBothMarked)
{
    ArticleListData& data =
        Threaded({Spec("<r>", "topic", 100, "", true), Spec("<s1>", "Re: topic", 200, "<r>", false),
                  Spec("<s1a>", "Re: topic", 300, "<r> <s1>", false), Spec("<s2>", "Re: topic", 400, "<r>", false),
                  Spec("<o>", "other", 500, "", false)});
    // Row 1's subthread ends at row 2, directly before the second picked row. Row 3 must start a
    // subthread of its own rather than be lost at that border, and the root above both stays
    // unmarked.
    EXPECT_EQ(Members(data.SetMark(BitSetOf({1, 3}), 1, true)), (Ints{1, 2, 3}));
    EXPECT_EQ(Marks(), (Ints{0, 1, 1, 1, 0}));
}

TEST_F(ListMarksTest, RetrievalMarksOfTheSecondKindWithExceptions)
{
    ArticleListData& data = Standard();
    BitSet except = BitSetOf({3});
    // The third argument picks the second kind, stored as 2. Row 3 is also in the exception set
    // and gets 3 instead.
    EXPECT_EQ(Members(data.SetRetrievalMarks(BitSetOf({0, 1, 3}), true, true, &except)), (Ints{1, 3}));
    EXPECT_EQ(RetrievalMarks(), (Ints{0, 2, 0, 3}));  // row 0 has its body
    // These calls return the rows they changed, not the rows they were given: row 2 had no
    // retrieval mark to lose, and in the last call row 2 was already kept.
    EXPECT_EQ(Members(data.SetRetrievalMarks(BitSetOf({1, 2}), false, false, nullptr)), (Ints{1}));
    EXPECT_EQ(Members(data.SetKeep(BitSetOf({1, 2}), true)), (Ints{1, 2}));
    EXPECT_EQ(Members(data.SetKeep(BitSetOf({2, 3}), true)), (Ints{3}));
}

TEST_F(ListMarksTest, DisplayRowsByTheCollapseRule)
{
    ArticleListData& data = Standard();
    data.GetSets().unread.Apply(BitSetOf({0, 1, 3}), true);
    data.GetSets().markMap.Set(3, 2);
    struct Case {
        int32_t collapse;
        Ints expanded;
    } cases[] = {{0, {0, 1, 2, 3}}, {1, {}}, {2, {0, 1}}, {3, {0}}};
    for (const Case& c : cases) {
        SetParamInt(PRM_Browser_CollapseThreads, c.collapse);
        // A fresh state for each setting, so that no expansion carries over from the case before.
        ThreadDisplayState state;
        data.BuildDisplayRows(0, nullptr, state);
        Ints expanded;
        for (uint32_t row = 0; row < 4; ++row)
            if (state.GetRowFlags(row) & ThreadDisplayState::Expanded)
                expanded.push_back(int(row));
        EXPECT_EQ(expanded, c.expanded) << c.collapse;
        // The mask leaves out the Expanded bit, which row 0 has in some cases and lacks in others;
        // the remaining bits must be the same under each setting.
        EXPECT_EQ(state.GetRowFlags(0) & 0x0F, ThreadDisplayState::ThreadStart | ThreadDisplayState::Shown |
                                                   ThreadDisplayState::Unread);
        EXPECT_EQ(state.GetRowFlags(2) & 0x03, ThreadDisplayState::ThreadEnd);
        // Row 3 is a thread by itself, so it carries the start and the end bit together.
        EXPECT_EQ(state.GetRowFlags(3) & 0x0B, ThreadDisplayState::ThreadStart | ThreadDisplayState::ThreadEnd);
    }
}

TEST_F(ListMarksTest, ViewsDecideTheShownRows)
{
    ArticleListData& data = Standard();
    data.GetSets().unread.Apply(BitSetOf({1, 3}), true);
    data.RecountUnread();
    // 7 shows every row: its program, which would show none, is never run.
    ViewFilter all(true);
    // Read in postfix order this is "not flag 1, and flag 1", which no row can satisfy. Had it
    // run, the shown count below would be 0 instead of 4.
    all.program = {VIEWOP_FLAG0 + 1, VIEWOP_NOT, VIEWOP_FLAG0 + 1, VIEWOP_AND, VIEWOP_END};
    all.usesFlag[1] = true;
    m_views.views[7] = all;
    // 8: the read rows, marked.
    ViewFilter read;
    read.program = {VIEWOP_FLAG0 + 0, VIEWOP_MARK, VIEWOP_END};
    read.usesFlag[0] = true;
    m_views.views[8] = read;
    // 9: rows with a body.
    ViewFilter bodies;
    bodies.program = {VIEWOP_FLAG0 + 1, VIEWOP_END};
    bodies.usesFlag[1] = true;
    m_views.views[9] = bodies;

    ThreadDisplayState state;
    data.ApplyView(7, state);
    EXPECT_EQ(state.GetShownCount(), 4u);
    EXPECT_EQ(state.GetLineCount(), 2u);  // two collapsed threads

    // The view's mark asks for the whole thread: the unread row 1 of the first
    // thread is shown with it, the unread row 3 is not.
    data.ApplyView(8, state);
    EXPECT_EQ(state.GetShownCount(), 3u);
    EXPECT_TRUE(state.GetRowFlags(0) & ThreadDisplayState::WholeThread);
    EXPECT_FALSE(state.GetRowFlags(1) & ThreadDisplayState::WholeThread);
    EXPECT_TRUE(state.IsRowShown(1));
    EXPECT_FALSE(state.IsRowShown(3));
    // A match is judged on the row alone. Row 1 is shown under view 8 because its thread was asked
    // for, yet it does not match the view itself.
    EXPECT_TRUE(data.RowMatchesView(0, 8));
    EXPECT_FALSE(data.RowMatchesView(1, 8));
    // View 7 accepts every row, so the false answer comes from row 7 lying beyond the four rows.
    EXPECT_FALSE(data.RowMatchesView(7, 7));

    // Unread rows in the folder's view.
    ASSERT_TRUE(data.SetViewId(9) || data.GetViewId() == 9);
    EXPECT_EQ(data.GetViewId(), 9u);
    EXPECT_FALSE(data.HasUnreadInView(false));  // neither unread row has a body
    data.SetViewId(7);
    EXPECT_TRUE(data.HasUnreadInView(false));
    EXPECT_FALSE(data.HasUnreadInView(true));

    // Only the rows of a set, merged into the old state.
    ThreadDisplayState merged;
    std::vector<int32_t> lineMap;
    // An identity map: no row has moved between the old state and the new one.
    RowMap same;
    same.Reset(4);
    for (int32_t row = 0; row < 4; ++row)
        same.Set(row, row);
    data.ApplyViewToRows(false, 7, BitSetOf({3}), true, merged, lineMap, same, state);
    EXPECT_EQ(merged.GetShownCount(), 1u);
    EXPECT_TRUE(merged.IsRowShown(3));
}

} // namespace articlelistmarkstest

// One run of the program: a home directory of its own, a fresh folder manager and
// the folder's list opened over it.
class ListSession : public articlestest::FolderTest {
public:
    // Runs the fixture's SetUp by hand, because a session is created inside a test body and the
    // test framework does not drive it.
    void Start()
    {
        SetUp();
        Build({sortfixture::Spec("<r>", "topic", 100)});
        sortfixture::ResetFolderMgrWith({kFolder});
        m_data = std::make_unique<ArticleListData>(nullptr, ArticleListDocSets{&m_queued, &m_active, &m_second, {}},
                                                   kFolder);
    }
    void End()
    {
        // Undone in the reverse order of Start: the list, then the folder manager, then the home.
        m_data.reset();
        sortfixture::ResetFolderMgr();
        TearDown();
    }
    // Overridden only so that the class can be instantiated; the framework's test body is pure
    // virtual.
    void TestBody() override {}

    BitSet m_queued, m_active, m_second;
    std::unique_ptr<ArticleListData> m_data;
};

// Both sessions open a folder of the same name, so a view id remembered outside the first home
// would show up as 9 in the second. The global setting is compared as well, since it must end as
// it began.
TEST(ListViewIdTest, AViewSetInOneHomeIsNotSeenFromTheNext)
{
    const std::string before = GetParamString(PRM_Browser_MessageViews);
    {
        ListSession first;
        first.Start();
        ASSERT_EQ(first.m_data->GetViewId(), 0u);
        first.m_data->SetViewId(9);
        ASSERT_EQ(first.m_data->GetViewId(), 9u);
        first.End();
    }
    {
        ListSession next;
        next.Start();
        EXPECT_EQ(next.m_data->GetViewId(), 0u);
        next.End();
    }
    EXPECT_EQ(GetParamString(PRM_Browser_MessageViews), before);
}
