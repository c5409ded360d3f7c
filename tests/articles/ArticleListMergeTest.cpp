// Merging the headers of a retrieval into a folder: which old rows are purged, kept
// or stripped by the folder's settings, the mirror purge's few reads, the new rows'
// threading and limits, the sets and bodies to fetch after the merge, a failed merge
// leaving the folder and its chains as they were, and the finishing step on the UI
// thread that ends the update on every path.
#include "articles/ArticleList.h"
#include "articles/sort/ArticleSorters.h"
#include "articles/bodies/BodyRetrievalServices.h"
#include "articles/headers/FolderUpdateWait.h"
#include "articles/ui/UpdateDlg.h"
#include "articles/ui/UpdateMgr.h"
#include "base/Hash.h"
#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "content/StoredMessage.h"
#include "store/ChainValidator.h"
#include "store/StoredHeader.h"
#include "store/FileArray.h"
#include "store/StoreStream.h"
#include "tests/support/BitSetSupport.h"
#include "tests/articles/MergeFixture.h"
#include "tests/support/TestSupport.h"
#include "ui/Resources.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace articlelistmergetest {
using testsupport::Members;

using articlestest::MessageSpec;
using mergefixture::DaysAgo;
using mergefixture::MergeTest;
namespace ls = liststate;

// The subject is made from the id, so two messages do not share one unless a test sets it. A reply
// that should look like one needs its subject set to "Re: " and the parent's.
MessageSpec Msg(const std::string& id, int daysOld, bool body = false, const char* refs = "")
{
    MessageSpec spec;
    spec.msgId = id;
    spec.subject = "subject " + id;
    spec.date = DaysAgo(daysOld);
    spec.body = body;
    spec.refs = refs;
    return spec;
}


// ---- what happens to one old row ----

struct RowCase {
    const char* name;
    bool body;
    int daysOld;
    // The values used are 0 for a header alone, 1 for a stored body, and 2 for a row that is
    // purged even though the servers still have it.
    int status;  // -1: by the body
    bool unread;
    int mark;
    bool keep;
    bool retrievalMarked;
    uint16_t flags;
    // One mode for each group a row can fall into. The row's body and read state choose the slot,
    // and the other three must have no influence.
    uint16_t modes[4];  // header unread, body unread, header read, body read
    // Two inputs for the merge buffer come first, whether the servers still have the article and
    // whether an arriving header matched the row. The two after them are the expected results.
    bool available;
    bool matched;
    bool kept;
    bool retrieved;
};

TEST_F(MergeTest, EachOldRowIsPurgedOrKeptByTheSettingsOfItsGroup)
{
    const uint16_t kMail = ArticleRec::FlagMail;
    // In the cases that follow, header mode 0 purges what is unavailable, 1 goes by age, 2 purges
    // at once and 3 keeps; body mode 0 goes by age, 1 purges and 3 keeps. The slots that do not
    // apply usually hold the opposite outcome, so a row judged by the wrong slot fails. The
    // ignored row, for example, is unread, where mode 3 would keep it, but is purged by mode 2 of
    // the read slot.
    const RowCase cases[] = {
        {"unavailable header", false, 1, -1, true, 0, false, false, 0, {0, 3, 3, 3}, false, false, false, false},
        {"available header", false, 1, -1, true, 0, false, false, 0, {0, 3, 3, 3}, true, false, true, false},
        {"status 2 although available", false, 1, 2, true, 0, false, false, 0, {0, 3, 3, 3}, true, false, false, false},
        {"header older than its age", false, 40, -1, false, 0, false, false, 0, {3, 3, 1, 3}, true, false, false, false},
        {"header younger than its age", false, 20, -1, false, 0, false, false, 0, {3, 3, 1, 3}, true, false, true, false},
        {"header mode 2 purges", false, 1, -1, false, 0, false, false, 0, {3, 3, 2, 3}, true, false, false, false},
        {"header mode 3 keeps", false, 400, -1, false, 0, false, false, 0, {3, 3, 3, 3}, false, false, true, false},
        {"the keep set wins", false, 400, -1, false, 0, true, false, 0, {2, 1, 2, 1}, false, false, true, false},
        {"watched header waiting for its body", false, 1, 0, true, 1, false, false, 0, {2, 3, 2, 3}, true, false, true, true},
        {"marked header waiting for its body", false, 1, 0, true, 0, false, true, 0, {2, 3, 2, 3}, true, false, true, false},
        {"watched header that had a body", false, 1, 0, true, 1, false, false, ArticleRec::FlagHadBody, {2, 3, 2, 3}, true, false, false, false},
        {"body older than its age", true, 40, -1, true, 0, false, false, 0, {3, 0, 3, 3}, true, false, false, false},
        {"body younger than its age", true, 20, -1, true, 0, false, false, 0, {3, 0, 3, 3}, true, false, true, false},
        {"body mode 1 purges", true, 1, -1, false, 0, false, false, 0, {3, 3, 3, 1}, true, false, false, false},
        {"body mode 3 keeps", true, 900, -1, false, 0, false, false, 0, {3, 3, 3, 3}, true, false, true, false},
        {"a matched row stays", true, 1, -1, false, 0, false, false, 0, {3, 3, 3, 1}, true, true, true, false},
        {"an ignored row takes the read settings", false, 1, -1, true, 2, false, false, 0, {3, 3, 2, 3}, true, false, false, false},
        {"mail is not purged with news", false, 1, -1, false, 0, false, false, kMail, {2, 1, 2, 1}, true, false, true, false},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageSpec spec = Msg("<x@y>", c.daysOld, c.body);
        spec.status = c.status;
        spec.flags = c.flags;
        // The second row is a control. It is in the keep set, so it must survive each case
        // whatever the modes say.
        OpenFolder({spec, Msg("<other@y>", 1, true)});
        Sets().keep.Add(1);
        if (c.unread)
            Sets().unread.Add(0);
        if (c.mark)
            Sets().markMap.Set(0, c.mark);
        if (c.keep)
            Sets().keep.Add(0);
        if (c.retrievalMarked)
            Sets().retrievalMarks.Set(0, 1);
        // The buffer outlives one pass of the loop, so it is emptied before the availability and
        // matches of the next case are entered.
        m_buffer = {};
        if (c.available)
            m_buffer.available.insert("<x@y>");
        if (c.matched)
            m_buffer.matched.insert(0);
        const bool changed = Merge(Props(c.modes[0], c.modes[1], c.modes[2], c.modes[3]));
        // No new rows are added here, so the merge reports a change exactly when the row under
        // test was purged.
        EXPECT_EQ(changed, !c.kept);
        EXPECT_EQ(RowOf("<x@y>") >= 0, c.kept);
        EXPECT_GE(RowOf("<other@y>"), 0);
        int32_t row = RowOf("<x@y>");
        // The retrieval set is indexed by the rows after the merge, so the row is looked up again
        // first. A purged row gives a negative number, which must not reach Test.
        EXPECT_EQ(row >= 0 && m_retrieve.Test(row), c.retrieved);
        EXPECT_EQ(List().GetRowCount(), c.kept ? 2 : 1);
    }
}

TEST_F(MergeTest, WithoutPurgingAvailabilityIsStillCheckedAndNothingGoes)
{
    // With purging off, header mode 0 removes nothing, but the availability check still runs; the
    // read counter proves it for both ways of checking.
    SetParamInt(PRM_Purging_PurgeOnNewHeaders, 0);
    for (bool mirror : {true, false}) {
        SCOPED_TRACE(mirror);
        SetParamInt(PRM_Purging_QuickAndDirtyMirrorPurge, mirror);
        OpenFolder({Msg("<a@x>", 3), Msg("<b@x>", 2), Msg("<c@x>", 1)});
        m_buffer = {};
        m_buffer.available = {"<c@x>"};
        EXPECT_FALSE(Merge(Props(0, 3, 0, 3)));
        EXPECT_EQ(Rows(), (std::vector<std::string>{"<a@x>", "<b@x>", "<c@x>"}));
        EXPECT_GT(m_buffer.availabilityReads, 0);
    }
    // Purging unavailable rows anyway, when the header mode asks for it.
    SetParamInt(PRM_Purging_AlwaysPurgeUnavailable2, 1);
    OpenFolder({Msg("<a@x>", 3), Msg("<b@x>", 2), Msg("<c@x>", 1)});
    m_buffer = {};
    m_buffer.available = {"<c@x>"};
    EXPECT_TRUE(Merge(Props(0, 3, 0, 3)));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"<c@x>"}));
}

TEST_F(MergeTest, TheMirrorPurgeReadsALogarithmicNumberOfHeadersAndAgreesWithTheExactCheck)
{
    constexpr int kRows = 1000, kGone = 377;
    std::vector<MessageSpec> specs;
    for (int i = 0; i < kRows; ++i)
        specs.push_back(Msg("<m" + std::to_string(i) + "@x>", 0));
    // Dates rise with the row; the oldest kGone have left the servers.
    for (int i = 0; i < kRows; ++i)
        specs[size_t(i)].date = DaysAgo(10) + i;
    std::vector<std::vector<std::string>> results;
    for (bool mirror : {true, false}) {
        SCOPED_TRACE(mirror);
        SetParamInt(PRM_Purging_QuickAndDirtyMirrorPurge, mirror);
        OpenFolder(specs);
        m_buffer = {};
        for (int i = kGone; i < kRows; ++i)
            m_buffer.available.insert(specs[size_t(i)].msgId);
        EXPECT_TRUE(Merge(Props(0, 3, 0, 3)));
        // 1000 rows less the 377 that are gone leaves 623, and the first survivor is the message
        // numbered 377.
        EXPECT_EQ(List().GetRowCount(), kRows - kGone);
        EXPECT_EQ(Rows().front(), specs[kGone].msgId);
        // For 1000 rows log2 rounds up to 10, so the quick way may read at most 22 headers, while
        // the exact way reads all 1000.
        if (mirror)
            EXPECT_LE(m_buffer.availabilityReads, 2 * int(std::ceil(std::log2(kRows))) + 2);
        else
            EXPECT_EQ(m_buffer.availabilityReads, kRows);
        results.push_back(Rows());
    }
    // The first result comes from the quick purge and the second from the exact one. Both must
    // keep the same rows in the same order.
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(MergeTest, AnIgnoredReplyInAnIgnoredThreadGoesUnlessItHasABodyOrEndsTheThread)
{
    // A thread laid out as the folder shows it: root, three replies, the last one ends it.
    std::vector<MessageSpec> specs = {Msg("<root@x>", 1, true), Msg("<r1@x>", 1, false, "<root@x>"),
                                      Msg("<r2@x>", 1, true, "<root@x>"), Msg("<r3@x>", 1, false, "<root@x>"),
                                      Msg("<next@x>", 1, false)};
    // The list bits are set by hand, because the purge has to recognise which reply closes the
    // thread. The last message is a thread of one row and carries both bits.
    specs[0].listState = ls::ThreadRoot;
    specs[3].listState = ls::ThreadEnd;
    specs[4].listState = ls::ThreadRoot | ls::ThreadEnd;
    for (bool purging : {true, false}) {
        SCOPED_TRACE(purging);
        SetParamInt(PRM_Purging_PurgeOnNewHeaders, purging);
        OpenFolder(specs);
        for (int r = 0; r < 4; ++r)
            Sets().markMap.Set(r, 2);
        m_buffer = {};
        m_buffer.available = {"<r1@x>", "<r3@x>", "<next@x>"};
        // Mode 3 in each slot keeps everything, so a row that goes here goes for being an ignored
        // reply. Only <r1@x> does: <r2@x> has a body, <r3@x> ends the thread and <root@x> is its
        // root.
        Merge(Props(3, 3, 3, 3));
        std::vector<std::string> expected = {"<root@x>", "<r2@x>", "<r3@x>", "<next@x>"};
        // With purging off the ignored reply stays too, in its old place directly after the root.
        if (!purging)
            expected.insert(expected.begin() + 1, "<r1@x>");
        EXPECT_EQ(Rows(), expected);
    }
}

TEST_F(MergeTest, BodyModeTwoStripsTheBodyAndKeepsTheHeader)
{
    OpenFolder({Msg("<a@x>", 1, true), Msg("<b@x>", 1, true)});
    Sets().body.Add(0);
    Sets().body.Add(1);
    // The block is remembered so that the test can tell a newly written chain from the old one
    // edited in place.
    const uint32_t before = Data().GetStoreBlock(0);
    m_buffer.available = {"<a@x>", "<b@x>"};
    // An arriving header matched row 1: its body stays.
    m_buffer.matched = {1};
    // False although row 0 was rewritten: the result tells whether rows came, went or moved, and a
    // stripped row keeps its place.
    EXPECT_FALSE(Merge(Props(3, 2, 3, 2)));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"<a@x>", "<b@x>"}));
    ArticleRec rec;
    ASSERT_TRUE(Data().ReadRecord(0, rec));
    EXPECT_EQ(rec.GetBodyState(), 0);
    EXPECT_FALSE(Sets().body.Contains(0));
    EXPECT_TRUE(Sets().body.Contains(1));
    EXPECT_FALSE(Data().RowHasBody(0));
    EXPECT_TRUE(Data().RowHasBody(1));
    // The head line is all that is left, in a new chain; the old one is free.
    const uint32_t after = Data().GetStoreBlock(0);
    EXPECT_NE(after, before);
    // The chain must read exactly like the stored text of the same message built without a body.
    EXPECT_EQ(articlestest::ReadChain(Data().GetDataFile(), after),
              articlestest::StoredText([] {
                  MessageSpec s = Msg("<a@x>", 1, false);
                  return s;
              }()));
    EXPECT_TRUE(Data().GetDataFile().IsBlockInState(before, false, true));
    // Reopened, the folder says the same.
    m_view.reset();
    ArticleListData reread(nullptr, ArticleListDocSets{}, kFolder);
    ASSERT_TRUE(reread.ReadRecord(0, rec));
    EXPECT_EQ(rec.GetBodyState(), 0);
    EXPECT_FALSE(reread.GetSets().body.Contains(0));
}

TEST_F(MergeTest, NewRowsAreThreadedUnderOldOnesAndTheMapLeadsOldRowsToTheirPlaces)
{
    OpenFolder({Msg("<root@x>", 5), Msg("<lone@x>", 4)});
    Sets().unread.Add(1);
    m_buffer.available = {"<root@x>", "<lone@x>"};
    // A reply whose first reference is unknown here and whose second is the root.
    MessageSpec replySpec = Msg("<reply@x>", 1, false, "<root@x>");
    replySpec.subject = "Re: subject <root@x>";
    ArticleRec reply = NewRecord(replySpec);
    // The references are tried in order. The first is not in the folder, so the reply has to be
    // placed by the second.
    m_buffer.AddNew(reply, {uint32_t(HashStringPrime("<gone@x>")), uint32_t(HashStringPrime("<root@x>"))});
    ArticleRec fresh = NewRecord(Msg("<fresh@x>", 2));
    m_buffer.AddNew(fresh);
    EXPECT_TRUE(Merge(Props()));
    EXPECT_TRUE(m_buffer.released);
    EXPECT_EQ(m_buffer.appended, 2);
    // Threaded by date: root with its reply, lone, fresh.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"<root@x>", "<reply@x>", "<lone@x>", "<fresh@x>"}));
    ArticleRec rec;
    ASSERT_TRUE(Data().ReadRecord(1, rec));
    EXPECT_EQ(rec.GetDepth(), 1);
    EXPECT_FALSE(rec.HasListBit(ls::ThreadRoot));
    // The parent hash keeps the first reference although the row hangs under the second. Together
    // with FlagManyRefs this shows that a row's place in the thread need not agree with its parent
    // hash.
    EXPECT_EQ(rec.GetParentHash(), uint32_t(HashStringPrime("<gone@x>")));
    EXPECT_TRUE(rec.HasFlag(ArticleRec::FlagManyRefs));
    ASSERT_TRUE(Data().ReadRecord(3, rec));
    EXPECT_EQ(rec.GetParentHash(), 0u);
    EXPECT_FALSE(rec.HasFlag(ArticleRec::FlagManyRefs));
    // The map leads from an old row to its new one: the root stays at 0, and the lone row moves
    // from 1 to 2 because the reply was inserted before it.
    EXPECT_EQ(m_buffer.positions.Get(0), 0);
    EXPECT_EQ(m_buffer.positions.Get(1), 2);
    // The sets follow: the old unread row and the two new ones.
    EXPECT_EQ(Members(Sets().unread.Bits()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Data().GetUnreadCount(), 3u);
}

TEST_F(MergeTest, AFlatOrderSortsTheMergedRowsWithoutThreads)
{
    OpenFolder({Msg("<old@x>", 5), Msg("<older@x>", 9)}, 52);  // date descending, flat
    m_buffer.available = {"<old@x>", "<older@x>"};
    MessageSpec reply = Msg("<new@x>", 1, false, "<old@x>");
    reply.subject = "Re: subject <old@x>";
    // The reference leads to a row that is present, so a threaded order would have put the new row
    // under it. In the flat order it comes first by its date, and each row is its own thread.
    m_buffer.AddNew(NewRecord(reply), {uint32_t(HashStringPrime("<old@x>"))});
    EXPECT_TRUE(Merge(Props()));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"<new@x>", "<old@x>", "<older@x>"}));
    for (int32_t r = 0; r < 3; ++r) {
        ArticleRec rec;
        ASSERT_TRUE(Data().ReadRecord(r, rec));
        EXPECT_TRUE(rec.HasListBit(ls::ThreadRoot) && rec.HasListBit(ls::ThreadEnd)) << r;
        EXPECT_EQ(rec.GetDepth(), 0);
    }
}

TEST_F(MergeTest, MarkReadModeOneReadsKeptRowsButNotTheGroupersOrTheNewOnes)
{
    OpenFolder({Msg("<a@x>", 3), Msg("<b@x>", 2)});
    Sets().unread.Add(0);
    Sets().unread.Add(1);
    m_buffer.available = {"<a@x>", "<b@x>"};
    // The part grouper completed row 1 in this retrieval.
    m_buffer.grouper = [](ArticleRec* rows, int32_t count) {
        ASSERT_EQ(count, 2);
        rows[1].SetListBit(ls::NewRow | ls::UnreadShown, true);
    };
    m_buffer.AddNew(NewRecord(Msg("<n@x>", 1)));
    GroupPropsBase props = Props();
    // Switches on the mode that marks old rows as read. Row 0 loses its unread state; row 1 keeps
    // it through the bits the grouper set, and row 2 because it is new.
    props.Set16(2, 1);
    EXPECT_TRUE(Merge(props));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"<a@x>", "<b@x>", "<n@x>"}));
    EXPECT_EQ(Members(Sets().unread.Bits()), (std::vector<int>{1, 2}));
}

TEST_F(MergeTest, TheRowLimitDropsTheEarliestNewRowsNeverKeptOnes)
{
    const std::string limit = GetParamString(PRM_Debugging_LimitFolderSize);
    // Limits the folder to 12 rows. The setting is put back straight after the folder is opened,
    // so the list must have taken the limit at that point.
    SetParamString(PRM_Debugging_LimitFolderSize, "0000002A, 12, 0");
    std::vector<MessageSpec> specs;
    for (int i = 0; i < 10; ++i)
        specs.push_back(Msg("<old" + std::to_string(i) + "@x>", 30 - i));
    OpenFolder(specs);
    SetParamString(PRM_Debugging_LimitFolderSize, limit);
    for (const MessageSpec& s : specs)
        m_buffer.available.insert(s.msgId);
    // Ten old and five new rows are three over the limit. The new ones are 10 down to 6 days old,
    // so the first three are dropped and <new3@x> and <new4@x> remain. The old rows are all older
    // than these and still stay.
    for (int i = 0; i < 5; ++i)
        m_buffer.AddNew(NewRecord(Msg("<new" + std::to_string(i) + "@x>", 10 - i)));
    EXPECT_TRUE(Merge(Props()));
    std::vector<std::string> expected;
    for (const MessageSpec& s : specs)
        expected.push_back(s.msgId);
    expected.push_back("<new3@x>");
    expected.push_back("<new4@x>");
    EXPECT_EQ(Rows(), expected);
}

TEST_F(MergeTest, NothingPurgedNothingNewInAThreadedOrderLeavesTheIndexAlone)
{
    // The rows are deliberately out of date order: a merge that rewrote the index would sort them
    // and change its bytes.
    OpenFolder({Msg("<b@x>", 1), Msg("<a@x>", 2)});  // not in date order
    Sets().markMap.Set(1, 1);
    m_buffer.available = {"<a@x>", "<b@x>"};
    const std::vector<uint8_t> before = Bytes("IDX");
    EXPECT_FALSE(Merge(Props()));
    EXPECT_EQ(Bytes("IDX"), before);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"<b@x>", "<a@x>"}));
    // The watched header is fetched and marked.
    EXPECT_EQ(Members(m_retrieve), (std::vector<int>{1}));
    EXPECT_EQ(Sets().retrievalMarks.Get(1), 1);
    EXPECT_TRUE(Data().IsDirty());
}

struct RetrieveCase {
    const char* name;
    // The three settings under test: whether new bodies are retrieved, whether a size limit
    // applies, and the limit itself. The limit is inclusive: with 100, a size of 100 is fetched
    // and 101 is not.
    int16_t retrieveNew, limited;
    uint16_t limit;
    int32_t size;
    uint16_t listState;
    bool read;
    bool retrieved;
};

TEST_F(MergeTest, NewRowsArePickedForRetrievalBySizeMarksAndFilters)
{
    const RetrieveCase cases[] = {
        {"retrieval off", 0, 0, 0, 10, 0, false, false},
        {"retrieval on", 1, 0, 0, 5000, 0, false, true},
        {"within the limit", 1, 1, 100, 100, 0, false, true},
        {"over the limit", 1, 1, 100, 101, 0, false, false},
        {"ignored", 1, 0, 0, 10, 0x0800, false, false},
        {"watched without retrieval", 0, 0, 0, 10, 0x0400, false, true},
        {"a filter asked for the body", 0, 0, 0, 10, ls::BodyWanted, true, true},
    };
    for (const RetrieveCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFolder({Msg("<old@x>", 3, true)});
        m_buffer = {};
        m_buffer.available = {"<old@x>"};
        ArticleRec rec = NewRecord(Msg("<n@x>", 1));
        rec.SetSize(c.size);
        rec.SetListBit(c.listState, true);
        // A new row counts as unread through this list bit, so a row that a filter has already
        // read must arrive without it.
        rec.SetListBit(ls::UnreadShown, !c.read);
        m_buffer.AddNew(rec);
        GroupPropsBase props = Props();
        // Offsets 83, 85 and 87 of the group's properties take the three settings of the case, in
        // the order of the struct.
        props.Set16(83, uint16_t(c.retrieveNew));
        props.Set16(85, uint16_t(c.limited));
        props.Set16(87, c.limit);
        EXPECT_TRUE(Merge(props));
        int32_t row = RowOf("<n@x>");
        ASSERT_EQ(row, 1);
        EXPECT_EQ(m_retrieve.Test(row), c.retrieved);
        // The second set holds the picked rows that are already read. In these cases that is the
        // row whose body a filter asked for.
        EXPECT_EQ(m_readRetrieve.Test(row), c.retrieved && c.read);
        EXPECT_EQ(Sets().retrievalMarks.Get(row) == 1, c.retrieved);
        // The old row has its body, so no combination of settings may pick it.
        EXPECT_FALSE(m_retrieve.Test(0));
    }
}

// ---- failures ----

class ChainCheck : public ChainRepairContext {
public:
    // A context for validating without repairing: it refuses fixes and truncation, so a broken
    // chain is reported and left as found. The file is borrowed and must outlive the check.
    explicit ChainCheck(BlkFile& file) : m_file(file) {}
    BlkFile& GetFile() override { return m_file; }
    uint64_t GetFileLength() override { return m_file.GetLength(); }
    bool IsLogging() override { return false; }
    bool IsCancelled() override { return false; }
    BlockSet& GetClaimed() override { return claimed; }
    BlockSet& GetInUse() override { return inUse; }
    void AddMessage(uint32_t, const StoredHeader&) override {}
    void AdvanceProgress(uint32_t) override {}
    bool WriteFixes() override { return false; }
    bool SkipHeaderOnly() override { return false; }
    bool NeverTruncate() override { return true; }
    BlockSet claimed, inUse;

private:
    BlkFile& m_file;
};

// The merge is stopped at two points, when reading the merged rows and when replacing the index.
// In both cases a stripped body and a purged row are already due, so a merge that freed the old
// chains too early would leave the old index pointing at blocks that are gone.
TEST_F(MergeTest, AFailedRewriteLeavesTheFolderAndEveryChainOfTheOldIndexIntact)
{
    for (bool failRead : {false, true}) {
        SCOPED_TRACE(failRead ? "the merged rows cannot be read" : "the index cannot be replaced");
        std::vector<MessageSpec> specs = {Msg("<gone@x>", 1), Msg("<strip@x>", 2, true), Msg("<stay@x>", 3)};
        OpenFolder(specs);
        Sets().body.Add(1);
        Sets().unread.Add(2);
        m_buffer = {};
        m_buffer.available = {"<strip@x>", "<stay@x>"};
        m_buffer.failRead = failRead;
        m_buffer.AddNew(NewRecord(Msg("<new@x>", 0)));
        // Where each row's chain starts and what it reads are recorded before the merge. Comparing
        // both later shows a moved chain as well as an overwritten one.
        std::vector<uint32_t> blocks;
        std::vector<std::string> texts;
        for (int32_t r = 0; r < 3; ++r) {
            blocks.push_back(Data().GetStoreBlock(r));
            texts.push_back(articlestest::ReadChain(Data().GetDataFile(), blocks.back()));
        }
        const std::vector<uint8_t> index = Bytes("IDX");
        uint64_t total = 0, usedBefore = 0, usedAfter = 0, compact = 0;
        Data().GetDataFile().GetUsage(total, usedBefore, compact);
        if (!failRead) {
            // Makes writing the named file fail. The setting takes effect through ReloadFailWrite,
            // so it is reloaded after being set and again after being cleared.
            SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "TID"));
            FileArrayBase::ReloadFailWrite();
        }
        // Row 0 is purged (unavailable), row 1 stripped.
        EXPECT_THROW(Merge(Props(0, 2, 0, 2)), XError);
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();

        // Compares the bytes on disk first, then the rows and sets in memory, because a failed
        // merge must leave both as they were.
        EXPECT_EQ(Bytes("IDX"), index);
        EXPECT_EQ(Rows(), (std::vector<std::string>{"<gone@x>", "<strip@x>", "<stay@x>"}));
        EXPECT_EQ(Members(Sets().body.Bits()), (std::vector<int>{1}));
        EXPECT_EQ(Members(Sets().unread.Bits()), (std::vector<int>{2}));
        // The validator reads each head through the content layer's reader.
        StoredHeaderReader previousReader = SetStoredHeaderReader(nullptr);
        InstallStoredMessageReader();
        ChainCheck check(Data().GetDataFile());
        for (int32_t r = 0; r < 3; ++r) {
            EXPECT_EQ(Data().GetStoreBlock(r), blocks[size_t(r)]);
            EXPECT_TRUE(ValidateStoredMessage(blocks[size_t(r)], check, false, false)) << r;
            EXPECT_EQ(articlestest::ReadChain(Data().GetDataFile(), blocks[size_t(r)]), texts[size_t(r)]) << r;
        }
        SetStoredHeaderReader(previousReader);
        // The chain the strip wrote is free again; the new row's stays for its owner.
        Data().GetDataFile().GetUsage(total, usedAfter, compact);
        EXPECT_EQ(usedAfter, usedBefore);
    }
}

// ---- the finishing step and the update's end ----

class RecordingRetrieval : public BodyRetrieval {
public:
    class List : public BodyRetrievalList {
    public:
        // Keeps its own copy of the rows, so what was asked for can be checked after the merge's
        // sets have changed.
        explicit List(const BitSet& rows) : m_rows(rows) {}
        BitSet GetRows() const override { return m_rows; }

    private:
        BitSet m_rows;
    };
    std::shared_ptr<BodyRetrievalList> MakeList(ArticleList&, const BitSet& rows, const BitSet*) override
    {
        return std::make_shared<List>(rows);
    }
    // Records the request and fetches nothing. The rows and the flagged rows are stored at the
    // same index, so entry 0 of both belongs to the same call.
    void StartBodyTask(const DocKey&, std::shared_ptr<BodyRetrievalList> work, const BitSet& flagRows, bool, int,
                       const BitSet&, bool, const std::string&, bool) override
    {
        started.push_back(work->GetRows());
        flags.push_back(flagRows);
    }
    void CancelBodies(const DocKey&, const BitSet&) override {}
    std::vector<BitSet> started, flags;
};

// Runs merges together with the real update manager as the waiter, while a recording object stands
// in for body retrieval. Each replaced global is remembered in SetUp and put back in TearDown.
class FinishMergeTest : public MergeTest {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        m_previousRetrieval = SetBodyRetrieval(&m_retrieval);
        m_previousWaiter = SetFolderUpdateWaiter(&UpdateMgr::Get());
        m_sleep = UpdateMgr::SetPassSleep(10);
    }
    void TearDown() override
    {
        UpdateMgr::SetPassSleep(m_sleep);
        SetFolderUpdateWaiter(m_previousWaiter);
        SetBodyRetrieval(m_previousRetrieval);
        // Checked after every test of this fixture: an update that was begun and never ended would
        // still have an entry here.
        EXPECT_EQ(UpdateMgr::Get().GetEntryCount(), 0u);
        MergeTest::TearDown();
    }
    // The update as the header task runs it: begun on the UI thread (entering the
    // wait when a window pins the list), merged on a worker, finished on the UI thread.
    void RunUpdate(const GroupPropsBase& props)
    {
        List().BeginUpdate();
        // Lives on this stack frame and is captured by reference, written by the worker and then
        // read by the queued step. The step must therefore have run before this function returns,
        // which the wait below sees to.
        bool moved = false;
        std::thread worker([&] {
            // An exception leaving a thread's function would end the program, so the failure is
            // recorded. The finishing step is queued either way, with moved still false after a
            // failed merge, because that step ends the update.
            try {
                moved = Merge(props);
            } catch (const XError&) {
                failed = true;
            }
            // Hands the finish to the UI thread, where it runs once that thread processes events.
            wxTheApp->CallAfter([this, &moved] {
                try {
                    List().FinishMerge(m_buffer, moved, m_buffer.positions, m_retrieve, m_readRetrieve);
                } catch (const std::exception&) {
                    finishFailed = true;
                }
                finished = true;
            });
        });
        // A second opener on the UI thread waits for the update.
        sortfixture::HintLog second(ArticleList::MakeKey(kFolder), true, false);
        worker.join();
        EXPECT_TRUE(finished);
        EXPECT_FALSE(List().IsUpdating());
        EXPECT_TRUE(second.HasOpened());
    }

    RecordingRetrieval m_retrieval;
    BodyRetrieval* m_previousRetrieval = nullptr;
    FolderUpdateWaiter* m_previousWaiter = nullptr;
    uint32_t m_sleep = 250;
    bool failed = false, finishFailed = false, finished = false;
};

TEST_F(FinishMergeTest, TheFinishQueuesAndStartsTheBodiesTakesTheNamesAndTellsTheViews)
{
    OpenFolder({Msg("<old@x>", 3)});
    m_buffer.available = {"<old@x>"};
    ArticleRec rec = NewRecord(Msg("<n@x>", 1));
    // A row that is already read but whose body a filter wants ends up both in the retrieval set
    // and in the set of read rows, so the finish has something to pass for each.
    rec.SetListBit(ls::BodyWanted, true);
    rec.SetListBit(ls::UnreadShown, false);
    m_buffer.AddNew(rec);
    m_buffer.keyedNamesOn = true;
    RangeList numbers;
    numbers.Add(7);
    m_buffer.names.Set(3, "alt.test", numbers);
    m_buffer.newestDate = 12345;
    m_view->seen.clear();
    RunUpdate(Props());
    EXPECT_FALSE(failed);
    EXPECT_EQ(Members(List().GetQueuedSet()), (std::vector<int>{1}));
    ASSERT_EQ(m_retrieval.started.size(), 1u);
    EXPECT_EQ(Members(m_retrieval.started[0]), (std::vector<int>{1}));
    EXPECT_EQ(Members(m_retrieval.flags[0]), (std::vector<int>{1}));
    EXPECT_EQ(Data().GetKeyedNames().GetNewestDate(), 12345u);
    // Stored as "alt.test" and looked up in capitals, so the name has to be matched without regard
    // to case.
    EXPECT_EQ(Data().GetKeyedNames().Get(3, "ALT.TEST").GetCount(), 1u);
    ASSERT_FALSE(m_view->maps.empty());
    EXPECT_EQ(m_view->maps.back().Get(0), 0);
}

TEST_F(FinishMergeTest, TheUpdateEndsWhenTheMergeOrTheFinishFails)
{
    // Case 0 fails in the merge on the worker, case 1 in the finish on the UI thread. The update
    // has to end both times.
    for (int failure : {0, 1}) {
        SCOPED_TRACE(failure == 0 ? "the index cannot be replaced" : "the finish raises");
        OpenFolder({Msg("<old@x>", 3), Msg("<gone@x>", 4)});
        m_buffer = {};
        m_buffer.available = {"<old@x>"};
        m_buffer.AddNew(NewRecord(Msg("<n@x>", 1)));
        m_buffer.keyedNamesOn = failure == 1;
        m_buffer.throwOnNames = failure == 1;
        // RunUpdate only ever sets these flags to true, so they are cleared before each pass.
        failed = finishFailed = finished = false;
        if (failure == 0) {
            SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "TID"));
            FileArrayBase::ReloadFailWrite();
        }
        RunUpdate(Props(0, 3, 0, 3));
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        EXPECT_EQ(failed, failure == 0);
        EXPECT_EQ(finishFailed, failure == 1);
        EXPECT_EQ(UpdateMgr::Get().GetEntryCount(), 0u);
        // The merge failed: the folder as it was; the finish failed: merged anyway.
        EXPECT_EQ(List().GetRowCount(), 2);
    }
}

TEST_F(FinishMergeTest, TheUpdatingWindowShowsDuringASlowMergeAndClosesAtItsEnd)
{
    OpenFolder({Msg("<old@x>", 3)});
    UpdateMgr::SetPassSleep(250);
    m_buffer.available = {"<old@x>"};
    m_buffer.AddNew(NewRecord(Msg("<n@x>", 1)));
    // Slows the buffer's reads so that the merge lasts long enough for the updating window to
    // appear.
    m_buffer.readDelayMs = 1800;
    bool sawWindow = false, cancelIgnored = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        UpdateDlg* dialog = UpdateMgr::Get().GetDialog();
        // The timer fires repeatedly during the wait. It does nothing until the window exists and
        // acts once, so cancel is sent a single time.
        if (!dialog || sawWindow)
            return;
        sawWindow = true;
        dialog->SendCancel();
        // The same window must still be there and visible after the cancel, since the merge cannot
        // be broken off from it.
        cancelIgnored = UpdateMgr::Get().GetDialog() == dialog && dialog->IsShown();
    });
    timer.Start(20);
    // A window holds the list pinned: the update's beginning waits on the UI thread.
    m_view->GetArticleList()->Pin();
    List().BeginUpdate();
    std::thread worker([&] {
        bool moved = Merge(Props());
        // Captured by value, because moved belongs to the worker's function and may be gone when
        // the UI thread runs this.
        wxTheApp->CallAfter([this, moved] {
            List().FinishMerge(m_buffer, moved, m_buffer.positions, m_retrieve, m_readRetrieve);
        });
    });
    // Blocks the UI thread until the update has ended while still handling events, so the timer,
    // the window and the queued finish all run inside this call.
    UpdateMgr::BeginFolderUpdate(kFolder);
    timer.Stop();
    worker.join();
    List().Unpin();
    EXPECT_TRUE(sawWindow);
    EXPECT_TRUE(cancelIgnored);
    EXPECT_EQ(UpdateMgr::Get().GetDialog(), nullptr);
    EXPECT_FALSE(List().IsUpdating());
    EXPECT_EQ(List().GetRowCount(), 2);
}

TEST_F(MergeTest, AReaderOnAnotherThreadSeesTheOldFolderOrTheNewOneNeverAMix)
{
    std::vector<MessageSpec> specs;
    for (int i = 0; i < 300; ++i)
        specs.push_back(Msg("<o" + std::to_string(i) + "@x>", 20 + i % 7));
    OpenFolder(specs);
    std::set<int32_t> oldHashes, newHashes;
    for (const MessageSpec& s : specs)
        oldHashes.insert(HashStringPrime(s.msgId.c_str()));
    // The even rows stay available, so 150 of the 300 old rows survive. With 200 new ones the
    // merged folder has 350 rows.
    for (int i = 0; i < 300; i += 2)
        m_buffer.available.insert(specs[size_t(i)].msgId);
    for (int i = 0; i < 200; ++i) {
        MessageSpec s = Msg("<n" + std::to_string(i) + "@x>", i % 5);
        m_buffer.AddNew(NewRecord(s));
        newHashes.insert(HashStringPrime(s.msgId.c_str()));
    }
    // Unread old rows use the unavailable purge; every odd one has gone.
    for (int r = 0; r < 300; ++r)
        Sets().unread.Add(r);
    std::atomic<bool> done{false};
    std::atomic<int> oldSeen{0}, newSeen{0}, mixed{0};
    std::thread reader([&] {
        while (!done) {
            // Held for the whole pass, so the row count and all the records read belong to one
            // state of the folder.
            ArticleListLock lock(List());
            int32_t n = Data().GetRowCount();
            int fromOld = 0, fromNew = 0;
            for (int32_t r = 0; r < n; ++r) {
                ArticleRec rec;
                if (!Data().ReadRecord(r, rec))
                    continue;
                fromOld += oldHashes.count(rec.GetMsgIdHash()) != 0;
                fromNew += newHashes.count(rec.GetMsgIdHash()) != 0;
            }
            // Exactly two states are allowed: 300 rows, all old, or 350 rows with 150 old and 200
            // new. Any other combination is a half-finished merge seen from outside.
            if (n == 300 && fromOld == 300 && fromNew == 0)
                ++oldSeen;
            else if (n == 350 && fromNew == 200 && fromOld == 150)
                ++newSeen;
            else
                ++mixed;
        }
    });
    // The exact check is needed, because gone and available rows alternate and there is no single
    // border for the quick purge to find.
    SetParamInt(PRM_Purging_QuickAndDirtyMirrorPurge, 0);
    std::thread merger([&] { Merge(Props(0, 3, 0, 3)); });
    merger.join();
    // The reader has looked at the final state at least once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The merge may finish between two passes of the reader, so it is given time to see the
    // result, but no more than ten seconds in case it never does.
    while (newSeen == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(newSeen.load(), 0);
    EXPECT_EQ(List().GetRowCount(), 350);
}

} // namespace articlelistmergetest

namespace articlelistmergetest {

TEST_F(MergeTest, KeptRecordsOfOlderFormatLevelsAreRewrittenAtTheCurrentOne)
{
    std::vector<MessageSpec> specs = {Msg("<zero@x>", 2, true), Msg("<one@x>", 1)};
    OpenFolder(specs);
    // The list is closed before its index is edited on disk and opened again afterwards, so it
    // loads the altered records.
    m_view.reset();
    {
        // Row 0 at level 0 (the status in the hash field), row 1 at level 1 with the
        // flags that level used otherwise.
        FileArray<ArticleRec> index(PathOf("IDX"));
        ArticleRec rec;
        // Records in the file are one ahead of the rows: record 1 is row 0 and record 2 is row 1.
        ASSERT_TRUE(index.ReadOne(1, rec));
        // The low three bits of this byte hold the format level. Clearing them gives level 0, and
        // the other five bits are preserved.
        rec.bytes[23] &= 0xF8;
        rec.SetMsgIdHash(1);
        rec.SetSubjectHash(0);
        index.WriteOne(1, rec);
        ASSERT_TRUE(index.ReadOne(2, rec));
        rec.bytes[23] = uint8_t((rec.bytes[23] & 0xF8) | 1);
        // At level 1 these bits did not have their present meaning, so the conversion has to drop
        // them rather than carry them over.
        rec.SetFlags(uint16_t(rec.GetFlags() | ArticleRec::FlagReplySubject | ArticleRec::FlagSections));
        index.WriteOne(2, rec);
    }
    m_view = std::make_unique<sortfixture::HintLog>(ArticleList::MakeKey(kFolder), true, false);
    m_buffer.available = {"<zero@x>", "<one@x>"};
    // A new row forces the index to be rewritten. Without a change the merge would leave it alone,
    // old records included.
    m_buffer.AddNew(NewRecord(Msg("<new@x>", 0)));
    EXPECT_TRUE(Merge(Props()));
    ASSERT_EQ(Rows(), (std::vector<std::string>{"<zero@x>", "<one@x>", "<new@x>"}));
    ArticleRec zero, one;
    ASSERT_TRUE(Data().ReadRecord(0, zero));
    ASSERT_TRUE(Data().ReadRecord(1, one));
    EXPECT_EQ(zero.GetFormatLevel(), 6);
    EXPECT_EQ(zero.GetBodyState(), 1);
    // The record held the status 1 in this field and no subject hash, so both hashes have to be
    // worked out again from the stored message, while the 1 becomes the body state.
    EXPECT_EQ(zero.GetMsgIdHash(), HashStringPrime("<zero@x>"));
    EXPECT_NE(zero.GetSubjectHash(), 0u);
    EXPECT_TRUE(zero.HasFlag(ArticleRec::FlagHadBody));
    EXPECT_EQ(one.GetFormatLevel(), 6);
    EXPECT_FALSE(one.HasFlag(ArticleRec::FlagReplySubject | ArticleRec::FlagSections));
    EXPECT_FALSE(one.HasFlag(ArticleRec::FlagHadBody));
}

} // namespace articlelistmergetest
