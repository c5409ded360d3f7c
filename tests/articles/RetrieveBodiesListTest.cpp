// The work list of a body retrieval over a real folder: which rows become items and
// how multi-part posts are gathered (with the questions and warnings about
// incomplete ones), how the list follows renumbering, and each item's section plan:
// the candidate servers per plan mode, the section states and what a missing
// section, an ended channel or a Message-ID that cannot be sent make of them.
#include "articles/ArticleList.h"
#include "articles/bodies/RetrieveBodiesList.h"
#include "base/ModalHook.h"
#include "base/RowMap.h"
#include "content/BodyStreams.h"
#include "content/Message.h"
#include "sessions/BodyLineProcessor.h"
#include "sessions/NewHeadersBuffer.h"
#include "store/GroupProps.h"
#include "store/PropsServices.h"
#include "store/FolderMgr.h"
#include "store/StoreStream.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/BitSetSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/lists/ListSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace retrievelisttest {

using articlestest::FolderTest;
using articlestest::MessageSpec;
using testsupport::BitSetOf;
using testsupport::Members;
using Item = RetrieveBodiesList::ItemRef;

MessageSpec Header(const std::string& subject, int32_t size = 10, const std::string& msgId = "<m@x>")
{
    MessageSpec spec;
    spec.subject = subject;
    spec.body = false;
    spec.size = size;
    spec.msgId = msgId;
    return spec;
}

MessageSpec Stored(const std::string& subject, int32_t size = 10)
{
    MessageSpec spec = Header(subject, size);
    spec.body = true;
    return spec;
}

class RetrieveListTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        sortfixture::ResetFolderMgrWith({kFolder});
        m_archive = std::make_unique<testsupport::ArchiveStrings>();
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            asked.push_back({uint32_t(request.textId), request.text});
            return answer;
        });
        m_previousPoster = SetViewBinaryPoster([this](uint32_t action, const DocKey& key) {
            viewed.push_back({action, key});
        });
    }
    void TearDown() override
    {
        SetViewBinaryPoster(m_previousPoster);
        SetMessageBoxHook(m_previousHook);
        m_view.reset();
        m_archive.reset();
        sortfixture::ResetFolderMgr();
        FolderTest::TearDown();
    }

    ArticleList& Open(const std::vector<MessageSpec>& specs)
    {
        Build(specs);
        m_view = std::make_unique<ArticleListView>(ArticleList::MakeKey(kFolder), true, false);
        return *m_view->GetArticleList();
    }
    std::unique_ptr<RetrieveBodiesList> Make(const BitSet& rows, bool expand, const BitSet* expansion = nullptr,
                                             BitSet* other = nullptr)
    {
        ArticleList& list = *m_view->GetArticleList();
        ArticleListLock lock(list);
        return std::make_unique<RetrieveBodiesList>(list, rows, other, expand, expansion);
    }
    static std::vector<std::vector<int32_t>> Items(const RetrieveBodiesList& work)
    {
        std::vector<std::vector<int32_t>> out;
        for (const RetrieveBodiesList::ItemInfo& info : work.GetItems())
            if (!info.cancelled)
                out.push_back(info.rows);
        return out;
    }
    static Item Next(RetrieveBodiesList& work, uint32_t* lines = nullptr, uint32_t* number = nullptr)
    {
        Item item;
        bool anyType = false, flag = false;
        uint32_t l = 0, n = 0;
        if (!work.GetNext(item, nullptr, nullptr, anyType, flag, l, n))
            return Item();
        if (lines)
            *lines = l;
        if (number)
            *number = n;
        return item;
    }

    struct Asked {
        uint32_t id;
        std::string text;
    };
    std::vector<Asked> asked;
    int answer = ID_RESULT_YES;
    struct Viewed {
        uint32_t action;
        DocKey key;
    };
    std::vector<Viewed> viewed;
    std::unique_ptr<ArticleListView> m_view;

private:
    std::unique_ptr<testsupport::ArchiveStrings> m_archive;
    MessageBoxHook m_previousHook;
    ViewBinaryPoster m_previousPoster;
};

// ---- Building ----------------------------------------------------------------------

TEST_F(RetrieveListTest, GroupingCases)
{
    struct Case {
        const char* name;
        std::vector<MessageSpec> folder;
        std::vector<int> rows;
        std::vector<std::vector<int32_t>> items;
        uint32_t askedId;  // 0: nothing asked
        std::string askedText;
        bool declined;
        int answer = ID_RESULT_YES;
    } cases[] = {
        {"plain rows are single items in row order",
         {Header("one", 5), Header("two", 40), Header("three", 7)},
         {2, 0, 1},
         {{0}, {1}, {2}},
         0, "", false},
        {"the neighbour scan completes a group; parts in part order",
         {Header("x"), Header("pics.rar (1/3)"), Header("pics.rar (3/3)"), Header("y"), Header("pics.rar (2/3)")},
         {1, 2},
         {{1, 4, 2}},
         0, "", false},
        {"the backward scan finds a part before the first row",
         {Header("pics.rar (1/2)"), Header("x"), Header("pics.rar (2/2)")},
         {2},
         {{0, 2}},
         0, "", false},
        {"a group missing a part everywhere: warning 11193, nothing taken",
         {Header("pics.rar (1/3)"), Header("x"), Header("pics.rar (3/3)")},
         {0, 2},
         {},
         kMsgRetrieveIncompleteGroup,
         "The multi-part message is not complete: 2 of its 3 parts were found. It is not retrieved.", true},
        {"two complete groups and an incomplete one: Yes takes the complete ones",
         {Header("a.rar (1/2)"), Header("a.rar (2/2)"), Header("b.rar (1/2)"), Header("b.rar (2/2)"),
          Header("c.rar (1/2)")},
         {0, 1, 2, 3, 4},
         {{0, 1}, {2, 3}},
         kMsgRetrieveCompleteOnly,
         "1 of the 3 messages to retrieve are multi-part messages with missing parts. Retrieve only the 2 "
         "complete ones?",
         false},
        {"the same answered No: declined",
         {Header("a.rar (1/2)"), Header("a.rar (2/2)"), Header("b.rar (1/2)"), Header("b.rar (2/2)"),
          Header("c.rar (1/2)")},
         {0, 1, 2, 3, 4},
         {},
         kMsgRetrieveCompleteOnly, "", true, ID_RESULT_NO},
        {"one single row and one incomplete group: the question names the one complete item",
         {Header("plain"), Header("c.rar (1/2)")},
         {0, 1},
         {{0}},
         kMsgRetrieveCompleteOnly,
         "1 of the 2 messages to retrieve are multi-part messages with missing parts. Retrieve only the complete "
         "one?",
         false},
        {"two posts of the same part: the later row wins and the group counts once",
         {Header("a.rar (1/2)"), Header("a.rar (2/2)"), Header("a.rar (2/2)"), Header("plain")},
         {0, 1, 2, 3},
         {{0, 2}, {3}},
         0, "", false},
        {"rows whose bodies are unavailable take no part",
         [] {
             std::vector<MessageSpec> specs{Header("a.rar (1/2)"), Header("a.rar (2/2)"), Header("a.rar (2/2)")};
             specs[2].status = 2;
             return specs;
         }(),
         {0, 1, 2},
         {{0, 1}},
         0, "", false},
        {"no group is complete: warning 11192 with every group's counts",
         {Header("a.rar (1/3)"), Header("b.rar (1/2)")},
         {0, 1},
         {},
         kMsgRetrieveNoCompleteGroup,
         "None of the multi-part messages is complete: 2 of their 5 parts were found. Nothing is retrieved.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        answer = c.answer;
        Open(c.folder);
        BitSet selected;
        for (int row : c.rows)
            selected.Set(row);
        auto work = Make(selected, true);
        EXPECT_EQ(Items(*work), c.items);
        EXPECT_EQ(work->GetCount(), uint32_t(c.items.size()));
        EXPECT_EQ(work->IsDeclined(), c.declined);
        if (c.askedId == 0) {
            EXPECT_TRUE(asked.empty());
        } else {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].id, c.askedId);
            if (!c.askedText.empty()) {
                EXPECT_EQ(asked[0].text, c.askedText);
            }
        }
        std::vector<int> rows;
        for (const auto& item : c.items)
            rows.insert(rows.end(), item.begin(), item.end());
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(Members(work->GetRows()), rows);
        work.reset();
        m_view.reset();
    }
}

TEST_F(RetrieveListTest, SizesOtherRowsAndExpansionRows)
{
    Open({Header("one", 5), Stored("two", 40), Header("three", 7), Header("a.rar (1/2)", 30),
          Header("a.rar (2/2)", 25), Header("b.rar (1/2)", 3), Header("x"), Header("b.rar (2/2)", 3)});
    // Without expand every row is an item; stored rows go to the other rows.
    BitSet other;
    auto plain = Make(BitSetOf({0, 1, 2}), false, nullptr, &other);
    EXPECT_EQ(Items(*plain), (std::vector<std::vector<int32_t>>{{0}, {2}}));
    EXPECT_EQ(Members(other), (std::vector<int>{1}));
    EXPECT_EQ(plain->GetMaxLines(), 7u);
    EXPECT_TRUE(plain->HasRowsToFetch());

    // A group's size is the sum of its parts; it is taken between the single rows.
    auto grouped = Make(BitSetOf({0, 2, 3, 4}), true);
    EXPECT_EQ(Items(*grouped), (std::vector<std::vector<int32_t>>{{0}, {2}, {3, 4}}));
    EXPECT_EQ(grouped->GetMaxLines(), 55u);
    EXPECT_EQ(Members(grouped->GetPartRows()), (std::vector<int>{3, 4}));

    // Expansion rows: only they are gathered, no neighbour is looked at and nothing
    // is asked, even though b.rar stays incomplete.
    BitSet expansion = BitSetOf({3, 4, 5});
    auto limited = Make(BitSetOf({0, 3, 4, 5}), true, &expansion);
    EXPECT_EQ(Items(*limited), (std::vector<std::vector<int32_t>>{{0}, {3, 4}}));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(limited->IsDeclined());

    // What the article list queues: expand only with expansion rows, and nothing at
    // all when no item is left.
    {
        ArticleListLock lock(*m_view->GetArticleList());
        BitSet onlyB = BitSetOf({5});
        EXPECT_EQ(MakeRetrieveBodiesList(*m_view->GetArticleList(), BitSetOf({5}), &onlyB), nullptr);
        auto queued = MakeRetrieveBodiesList(*m_view->GetArticleList(), BitSetOf({0, 3, 4, 5}), &expansion);
        ASSERT_NE(queued, nullptr);
        EXPECT_EQ(Members(queued->GetRows()), (std::vector<int>{0, 3, 4}));
        auto flat = MakeRetrieveBodiesList(*m_view->GetArticleList(), BitSetOf({3, 5}), nullptr);
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(Items(*flat), (std::vector<std::vector<int32_t>>{{3}, {5}}));
    }
    EXPECT_TRUE(asked.empty());
}

// ---- Renumbering -------------------------------------------------------------------

TEST_F(RetrieveListTest, RenumberingKeepsWholeGroupsOrTheirFirstPart)
{
    ArticleList& list = Open({Header("plain"), Header("a.rar (1/2)"), Header("a.rar (2/2)"), Header("b.rar (1/3)"),
                              Header("b.rar (2/3)"), Header("b.rar (3/3)"), Header("c.rar (1/2)"),
                              Header("c.rar (2/2)"), Header("last")});
    auto work = Make(BitSetOf({0, 1, 2, 3, 4, 5, 6, 7, 8}), true);
    ASSERT_EQ(work->GetCount(), 5u);
    // Row 0 and the second part of a.rar go, b.rar loses its middle part, c.rar keeps
    // both; the remaining rows move up.
    RowMap map;
    map.Reset(9);
    const int32_t newRows[9] = {-1, 0, -1, 1, -1, 2, 3, 4, 5};
    for (int32_t i = 0; i < 9; ++i)
        map.Set(i, newRows[i]);
    list.MapRowSets(map, false);

    std::vector<RetrieveBodiesList::ItemInfo> items = work->GetItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[0].cancelled);
    EXPECT_FALSE(items[1].cancelled);
    EXPECT_FALSE(items[1].group);  // a.rar: only its first part is left
    EXPECT_EQ(items[1].rows, (std::vector<int32_t>{0}));
    EXPECT_TRUE(items[2].cancelled);  // b.rar lost a middle part
    EXPECT_FALSE(items[3].cancelled);
    EXPECT_EQ(items[3].rows, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(items[4].rows, (std::vector<int32_t>{5}));
    EXPECT_EQ(Members(work->GetRows()), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Members(work->GetPartRows()), (std::vector<int>{0, 1, 2, 3, 4}));

    // The cancelled items are passed over; the others are handed out in order with
    // their running numbers. (The folder itself was not changed: the rows the items
    // name now are read as they stand.)
    work->SetServers({{1, 2}}, 0, true);
    std::vector<int32_t> firstRows;
    std::vector<uint32_t> numbers;
    for (;;) {
        uint32_t number = 0;
        Item item = Next(*work, nullptr, &number);
        if (!item.IsValid())
            break;
        firstRows.push_back(item.GetFirstRow());
        numbers.push_back(number);
    }
    EXPECT_EQ(firstRows, (std::vector<int32_t>{0, 3, 5}));
    EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 4, 5}));
}

TEST_F(RetrieveListTest, CancellingAndClearingQueuedMarks)
{
    ArticleList& list = Open({Header("one"), Header("two"), Header("three")});
    auto work = Make(BitSetOf({0, 1, 2}), false);
    work->SetServers({{1, 2}}, 0, true);
    Item first = Next(*work);
    ASSERT_TRUE(first.IsValid());
    // The list cancels only the items not handed out; the task cancels its own.
    EXPECT_EQ(work->CancelRows(BitSetOf({0, 2})), 1u);
    EXPECT_EQ(work->CancelRows(BitSetOf({0, 2})), 0u);
    EXPECT_FALSE(first.IsCancelled());
    EXPECT_FALSE(first.CancelIfIn(BitSetOf({1, 2})));
    EXPECT_TRUE(first.CancelIfIn(BitSetOf({0})));
    EXPECT_FALSE(first.CancelIfIn(BitSetOf({0})));
    // The next item says whether its row is among the task's any-type and flag rows.
    ListSet anyType(BitSetOf({1})), flagRows(BitSetOf({0, 2}));
    Item second;
    bool inAnyType = false, inFlagRows = true;
    uint32_t lines = 0, number = 0;
    ASSERT_TRUE(work->GetNext(second, &anyType, &flagRows, inAnyType, inFlagRows, lines, number));
    EXPECT_EQ(second.GetFirstRow(), 1);
    EXPECT_TRUE(inAnyType);
    EXPECT_FALSE(inFlagRows);
    EXPECT_EQ(lines, 10u + 12u);
    EXPECT_EQ(number, 2u);
    EXPECT_FALSE(Next(*work).IsValid());

    {
        ArticleListLock lock(list);
        list.GetQueuedSet() = BitSetOf({0, 1, 2, 5});
    }
    work->ClearQueuedMarks();
    EXPECT_EQ(Members(list.GetQueuedSet()), (std::vector<int>{5}));
}

// ---- Section plans -----------------------------------------------------------------

class UsableServers : public NewsServerServices {
public:
    bool IsNewsServerUsable(uint32_t server) override { return server != 4; }
};

TEST_F(RetrieveListTest, PrepareTakesTheFolderNewsPlan)
{
    MessageSpec bare = Header("bare"), listed = Header("listed");
    bare.locations = "";
    listed.locations = "$alt.test #1 5";
    ArticleList& list = Open({bare, listed});
    UsableServers usable;
    struct Services {
        NewsServerServices* usable;
        GroupServersLookup lookup;
        ~Services()
        {
            SetGroupServersLookup(lookup);
            SetNewsServerServices(usable);
        }
    } previous{SetNewsServerServices(&usable),
               // The group directory knows server 2 (only) to carry the group.
               SetGroupServersLookup([](const std::string& group, std::set<uint32_t>& servers) {
                   if (group == "alt.test")
                       servers.insert(2);
               })};
    GroupPropsBase props;
    list.GetGroupProps(props, true);
    props.newsPlan.newsgroupMark = 0;
    NewsPlan& plan = props.newsPlan.GetPlan();
    plan.groupName = "alt.test";
    plan.state = 0;
    plan.useGroupDir = true;
    plan.bodiesLikeHeaders = true;
    plan.bodyMode = NewsPlan::BODIES_KNOWN_THEN_LISTED;
    plan.tryAllBodyServers = false;
    // Server 3 is not ticked and server 4 is not usable: neither is asked.
    plan.headerServers = {{1, true}, {2, true}, {3, false}, {4, true}};
    list.SetGroupProps(props, false);

    auto work = Make(BitSetOf({0, 1}), false);
    std::string group;
    EXPECT_TRUE(work->Prepare(group));
    EXPECT_EQ(group, "alt.test");
    // Server 1 has kind 1 (the directory does not list the group there): it is
    // asked only where a location names it.
    Item first = Next(*work);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first.GetSectionServers(0), (std::vector<uint32_t>{2}));
    Item second = Next(*work);
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(second.GetSectionServers(0), (std::vector<uint32_t>{1}));

    // No server ticked: nothing to ask, the group name still goes out.
    plan.headerServers = {{1, false}};
    list.SetGroupProps(props, false);
    EXPECT_FALSE(work->Prepare(group));
    EXPECT_EQ(group, "alt.test");
}

TEST_F(RetrieveListTest, CandidateServersPerPlanModeAndTryAll)
{
    // Servers 1..4 in plan order; server 3 has kind 1 (known not to carry the group).
    // The part's locations name servers 2 and 4.
    const std::vector<BodyServer> servers{{1, 2}, {2, 2}, {3, 1}, {4, 0}};
    struct Case {
        const char* locations;
        int mode;
        bool tryAll;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"$alt.test #2 5 #4 6", 0, true, {2, 4}},
        {"$alt.test #2 5 #4 6", 0, false, {2}},
        {"$alt.test #2 5 #4 6", 1, true, {1, 2, 4}},
        {"$alt.test #2 5 #4 6", 1, false, {1}},
        {"$alt.test #2 5 #4 6", 2, true, {2, 4, 1}},
        {"$alt.test #2 5 #4 6", 2, false, {2}},
        // Without locations the part is asked of every eligible server, whatever the mode.
        {"", 0, true, {1, 2, 4}},
        {"", 2, false, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locations) + " mode " + std::to_string(c.mode) + (c.tryAll ? " all" : " first"));
        MessageSpec spec = Header("one");
        spec.locations = c.locations;
        Open({spec});
        auto work = Make(BitSetOf({0}), false);
        work->SetServers(servers, c.mode, c.tryAll);
        Item item = Next(*work);
        ASSERT_TRUE(item.IsValid());
        EXPECT_EQ(item.GetSectionServers(0), c.expected);
        EXPECT_EQ(item.GetSectionState(0), RetrieveBodiesList::SS_NotFetched);
        work.reset();
        m_view.reset();
    }

    // No locations and every server of kind 1: unavailable from the start.
    MessageSpec bare = Header("one");
    bare.locations = "";
    Open({bare});
    auto work = Make(BitSetOf({0}), false);
    work->SetServers({{1, 1}, {2, 1}}, 2, true);
    Item item = Next(*work);
    ASSERT_TRUE(item.IsValid());
    EXPECT_TRUE(item.GetSectionServers(0).empty());
    EXPECT_EQ(item.GetSectionState(0), RetrieveBodiesList::SS_Unavailable);
    EXPECT_EQ(item.CountUnavailableSections(), 1u);
}

TEST_F(RetrieveListTest, LocatingSectionsAndMessageIdsThatCannotBeSent)
{
    struct Case {
        const char* msgId;
        const char* locations;
        uint32_t server;
        int answer;
        const char* group;
        uint64_t article;
    } cases[] = {
        {"<a@x>", "$alt.one #1 17 $alt.two #2 33", 2, RetrieveBodiesList::LA_ByNumber, "alt.two", 33},
        {"<a@x>", "$alt.one #1 17", 2, RetrieveBodiesList::LA_ByMessageId, "", 0},
        {"<a@x>", "$alt.one #1 4294967295", 1, RetrieveBodiesList::LA_ByMessageId, "alt.one", 4294967295u},
        {"<a@x>", "$alt.one #1 17", 9, RetrieveBodiesList::LA_ByNumber, "bogus", 1},  // outside the plan
        {"<a@x>\fQUIT", "$alt.one #1 17", 1, RetrieveBodiesList::LA_Unavailable, "", 0},
        {"<a@x> QUIT", "$alt.one #1 17", 1, RetrieveBodiesList::LA_Unavailable, "", 0},
        {"<a b@x>", "$alt.one #1 17", 1, RetrieveBodiesList::LA_Unavailable, "", 0},
        {"<a<b@x>", "", 1, RetrieveBodiesList::LA_Unavailable, "", 0},
        {"a@x", "", 1, RetrieveBodiesList::LA_Unavailable, "", 0},
        {"<>", "", 1, RetrieveBodiesList::LA_Unavailable, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.msgId) + " " + c.locations);
        MessageSpec spec = Header("one", 10, c.msgId);
        spec.locations = c.locations;
        Open({spec});
        auto work = Make(BitSetOf({0}), false);
        work->SetServers({{1, 2}, {2, 2}}, 2, true);
        Item item = Next(*work);
        ASSERT_TRUE(item.IsValid());
        std::string msgId, group;
        uint64_t article = 0;
        EXPECT_EQ(item.LocateSection(0, c.server, msgId, group, article), c.answer);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(article, c.article);
        const bool sendable = c.answer != RetrieveBodiesList::LA_Unavailable;
        EXPECT_EQ(msgId, sendable && c.server != 9 ? c.msgId : "");
        // A Message-ID that cannot be sent leaves the section to no server at all.
        EXPECT_EQ(item.GetSectionState(0),
                  sendable ? RetrieveBodiesList::SS_NotFetched : RetrieveBodiesList::SS_Unavailable);
        EXPECT_EQ(item.GetSectionServers(0).empty(), !sendable);
        work.reset();
        m_view.reset();
    }
}

TEST_F(RetrieveListTest, SectionStateTransitions)
{
    MessageSpec spec = Header("one");
    spec.locations = "$alt.test #1 5 #2 6";
    Open({spec});
    auto work = Make(BitSetOf({0}), false);
    // Mode 0: only the listing servers 1 and 2 count; server 3 is in the plan only.
    work->SetServers({{1, 2}, {2, 2}, {3, 2}}, 0, true);
    Item item = Next(*work);
    ASSERT_TRUE(item.IsValid());
    using L = RetrieveBodiesList;

    item.MarkSectionPending(0);
    EXPECT_EQ(item.GetSectionState(0), L::SS_Pending);
    // Missing on server 1: server 2 is left.
    EXPECT_EQ(item.MarkSectionMissing(0, 1), L::MA_TryAnother);
    EXPECT_EQ(item.GetSectionState(0), L::SS_NotFetched);
    EXPECT_EQ(item.GetSectionServers(0), (std::vector<uint32_t>{2}));
    // A channel that ends without release only puts the section back.
    item.MarkSectionPending(0);
    EXPECT_FALSE(item.OnChannelEnded(0, false, 2));
    EXPECT_EQ(item.GetSectionState(0), L::SS_NotFetched);
    // A server outside the plan: abort, and a channel end reports it.
    EXPECT_EQ(item.MarkSectionMissing(0, 77), L::MA_Abort);
    EXPECT_TRUE(item.OnChannelEnded(-1, true, 77));
    // Missing on server 2 too: unavailable.
    EXPECT_EQ(item.MarkSectionMissing(0, 2), L::MA_Unavailable);
    EXPECT_EQ(item.GetSectionState(0), L::SS_Unavailable);
    EXPECT_TRUE(item.GetSectionServers(0).empty());
    EXPECT_EQ(item.CountUnavailableSections(), 1u);

    // A stored section reads back from the temporary file at its block.
    item.SetSectionStored(0, 0);  // back to not fetched
    EXPECT_EQ(item.GetSectionState(0), L::SS_NotFetched);
    BlkFile temp(PathOf("TMP"), 2048, true);
    StoreWriter writer;
    writer.Open(&temp);
    writer.Write("line\r\n", 6);
    writer.Commit();
    item.SetSectionStored(0, writer.GetFirstBlock());
    EXPECT_EQ(item.GetSectionState(0), L::SS_Stored);
    uint32_t block = 0;
    std::unique_ptr<IStreamStore> reader = item.OpenSectionReader(0, &temp, block);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(block, writer.GetFirstBlock());
    std::string text;
    std::getline(*reader, text);
    EXPECT_EQ(text, "line\r");

    // Once its plan is released the item answers as having no sections.
    item.ReleaseSections();
    EXPECT_EQ(item.GetSectionCount(), 0u);
}

TEST_F(RetrieveListTest, ReleasingAServerOnAFatalChannelError)
{
    // Two parts of a group: part 1 only on server 1, part 2 on servers 1 and 2.
    std::vector<MessageSpec> specs{Header("a.rar (1/2)"), Header("a.rar (2/2)")};
    specs[0].locations = "$alt.test #1 5";
    specs[1].locations = "$alt.test #1 6 #2 7";
    Open(specs);
    auto work = Make(BitSetOf({0, 1}), true);
    work->SetServers({{1, 2}, {2, 2}}, 0, true);
    uint32_t lines = 0;
    Item item = Next(*work, &lines);
    ASSERT_TRUE(item.IsValid());
    ASSERT_EQ(item.GetSectionCount(), 2u);
    EXPECT_EQ(lines, 10u + 10u + 2 * 12u);
    using L = RetrieveBodiesList;

    // A fatal end on server 2 releases it: part 2 still has server 1.
    EXPECT_FALSE(item.OnChannelEnded(1, true, 2));
    EXPECT_EQ(item.GetSectionServers(1), (std::vector<uint32_t>{1}));
    // A fatal end on server 1 leaves both parts without a server.
    item.MarkSectionPending(0);
    EXPECT_TRUE(item.OnChannelEnded(-1, true, 1));
    // The part pending elsewhere is not counted exhausted until it is back.
    EXPECT_TRUE(item.GetSectionServers(0).empty());
    // A part that loses its last chance through a released server ends the retrieval.
    EXPECT_EQ(item.MarkSectionMissing(1, 1), L::MA_Abort);
}

TEST_F(RetrieveListTest, StoringTheBodyOrRecordingNone)
{
    std::vector<MessageSpec> specs{Header("a.rar (1/2)"), Stored("a.rar (2/2)"), Header("plain"), Header("other")};
    ArticleList& list = Open(specs);
    // Stored messages are parsed into their parts as the program does.
    struct ParserScope {
        BodyParserFactory previous = SetBodyParserFactory(nullptr);
        ParserScope() { InstallBodyLineParser(); }
        ~ParserScope() { SetBodyParserFactory(previous); }
    } parser;
    auto work = Make(BitSetOf({0, 1, 2, 3}), true);
    work->SetServers({{1, 2}}, 0, true);
    ASSERT_EQ(Items(*work), (std::vector<std::vector<int32_t>>{{0, 1}, {2}, {3}}));
    EXPECT_TRUE(work->HasRowsToFetch());

    Item group = Next(*work);
    ASSERT_TRUE(group.IsValid());
    using L = RetrieveBodiesList;
    // The part whose row has its body is already there and reads from the folder.
    EXPECT_EQ(group.GetSectionState(0), L::SS_NotFetched);
    EXPECT_EQ(group.GetSectionState(1), L::SS_Stored);
    uint32_t block = 99;
    std::unique_ptr<IStreamStore> stored = group.OpenSectionReader(1, nullptr, block);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(block, 0u);
    std::string line;
    std::getline(*stored, line);
    EXPECT_EQ(line, "Message-ID: <m@x>\r");

    Item single = Next(*work);
    ASSERT_TRUE(single.IsValid());
    single.StoreNoBody();
    EXPECT_EQ(list.GetRow(2, false).rowState, 2);
    EXPECT_TRUE(viewed.empty());

    // A fetched body is filed in the row; to be viewed, the binary's message goes to
    // the application.
    Item fetched = Next(*work);
    ASSERT_TRUE(fetched.IsValid());
    uint32_t sections = 0;
    std::unique_ptr<StoreWriter> writer = fetched.OpenBodyWriter(sections);
    ASSERT_NE(writer, nullptr);
    const std::string article = "Message-ID: <m@x>\r\nSubject: other\r\n\r\nbody\r\n";
    writer->Write(article.data(), uint32_t(article.size()));
    writer->Commit();
    fetched.StoreBody(writer->GetFirstBlock(), false, 1, true);
    EXPECT_EQ(list.GetRow(3, false).rowState, 1);
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_EQ(viewed[0].action, 2u);
    EXPECT_TRUE(viewed[0].key == list.GetPosition(3));
}

} // namespace retrievelisttest
