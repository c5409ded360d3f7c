// The document's read-state, mark and order entry points: what its views hear, and a
// re-sort that carries the document's own row sets along.
#include "articles/ArticleList.h"
#include "articles/ArticleListRowSource.h"
#include "articles/views/ThreadDisplayState.h"
#include "articles/views/UnreadToVisit.h"
#include "content/MsgFields.h"
#include "store/StoreStream.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "tests/articles/SortFixture.h"

namespace articlelistreadstatetest {

using articlestest::MessageSpec;

using Hints = sortfixture::HintLog;

MessageSpec Spec(const char* id, const char* subject, int32_t date, const char* refs = "")
{
    return sortfixture::Spec(id, subject, date, refs, false);
}

class ReadStateTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        sortfixture::ResetFolderMgrWith({kFolder});
        ForgetUnreadWithBody(kFolder);
    }
    void TearDown() override
    {
        m_view.reset();
        ForgetUnreadWithBody(kFolder);
        sortfixture::ResetFolderMgr();
        FolderTest::TearDown();
    }

    // Rows <c> 200, <b> 300 (a reply to <a>), <a> 100, stored flat by date descending.
    ArticleList& Open(bool pin = false)
    {
        std::vector<MessageSpec> specs = {Spec("<c>", "other", 200), Spec("<b>", "Re: topic", 300, "<a>"),
                                          Spec("<a>", "topic", 100)};
        Build(specs);
        sortfixture::SetThreadHashes(PathOf("IDX"), specs);
        {
            FileArray<ArticleRec> index(PathOf("IDX"));
            for (int32_t row = 1; row <= 3; ++row) {
                ArticleRec rec;
                index.ReadOne(row, rec);
                rec.SetListBit(ArticleRec::ThreadRoot | ArticleRec::ThreadEnd, true);
                index.WriteOne(row, rec);
            }
        }
        sortfixture::MarkIndexUnsorted(PathOf("IDX"), specs.size());
        m_view = std::make_unique<Hints>(ArticleList::MakeKey(kFolder), true, pin);
        return *m_view->GetArticleList();
    }

    std::unique_ptr<Hints> m_view;
};

TEST_F(ReadStateTest, EachChangedRowIsToldOnItsOwn)
{
    ArticleList& list = Open();
    list.SetRead(1, true);  // already read
    EXPECT_TRUE(m_view->seen.empty());
    list.SetRead(1, false);
    EXPECT_EQ(m_view->seen, (std::vector<Hints::Seen>{{ALH_Row, ALC_State, 1}}));
    EXPECT_TRUE(list.IsUnread(1));

    m_view->seen.clear();
    list.SetReadAll(false);
    EXPECT_EQ(m_view->seen, (std::vector<Hints::Seen>{{ALH_Row, ALC_State, 0}, {ALH_Row, ALC_State, 2}}));

    m_view->seen.clear();
    BitSet rows;
    rows.Set(0);
    rows.Set(2);
    EXPECT_EQ(list.SetMark(rows, 2, false).Count(), 2);
    EXPECT_EQ(m_view->seen.size(), 2u);
    EXPECT_FALSE(list.IsUnread(0));

    ArticleListRowSource source(list);
    bool unread = true, hasBody = true;
    source.GetDisplayRowState(1, unread, hasBody);
    EXPECT_TRUE(unread);
    EXPECT_FALSE(hasBody);
}

TEST_F(ReadStateTest, AResortCarriesTheRowSetsAndTellsTheRenumbering)
{
    ArticleList& list = Open();
    list.GetQueuedSet().Set(0);  // <c>
    list.SetRead(2, false);      // <a>
    m_view->seen.clear();

    // Threaded by date: <a>, <b> below it, <c>.
    EXPECT_EQ(list.ResortIfNeeded(0), 2);
    EXPECT_TRUE(list.GetQueuedSet().Test(2));
    EXPECT_FALSE(list.GetQueuedSet().Test(0));
    EXPECT_TRUE(list.IsUnread(0));
    ASSERT_EQ(m_view->maps.size(), 1u);
    EXPECT_EQ(m_view->maps[0].Get(1), 1);
    EXPECT_EQ(m_view->maps[0].Get(2), 0);
    EXPECT_EQ(list.GetRow(1, false).depth, 1);

    // Nothing more to do: the row keeps its number and nobody is told.
    m_view->seen.clear();
    EXPECT_EQ(list.ResortIfNeeded(2), 2);
    EXPECT_EQ(list.Resort(60, -1), -1);
    EXPECT_TRUE(m_view->seen.empty());

    ThreadDisplayState state;
    list.ApplyView(0, state);
    EXPECT_EQ(state.GetLineCount(), 2u);
}

// A list a window pins is put back in the folder's order after a removal.
TEST_F(ReadStateTest, APinnedListIsResortedAfterRowsWereRemoved)
{
    ArticleList& list = Open(true);
    RowMap same;
    same.Reset(3);
    for (int32_t row = 0; row < 3; ++row)
        same.Set(row, row);
    list.AfterRowsRemoved(same);
    // Stored flat by date descending, now threaded: <a>, <b> below it, <c>.
    ASSERT_EQ(m_view->maps.size(), 1u);
    EXPECT_EQ(m_view->maps[0].Get(2), 0);
    EXPECT_EQ(list.GetRow(1, false).depth, 1);
    EXPECT_FALSE(list.GetData()->NeedsSort(60));

    // Not pinned: the order stays as stored.
    m_view.reset();
    ArticleList& unpinned = Open(false);
    unpinned.AfterRowsRemoved(same);
    EXPECT_TRUE(m_view->maps.empty());
    EXPECT_EQ(unpinned.GetRow(1, false).depth, 0);
}

// The folder pane decides from the unread rows with a body a list last reported
// whether a restricted next-unread walk stops in the folder; every change of read
// state, bodies or rows has to reach that report, not only a fresh load.
TEST_F(ReadStateTest, TheUnreadRowsWithABodyAreReportedAsTheyChange)
{
    // Rows <c> (body), <b> (header only), <a> (body); all read.
    Build({sortfixture::Spec("<c>", "other", 200, "", true), sortfixture::Spec("<b>", "topic", 300, "", false),
           sortfixture::Spec("<a>", "topic", 100, "", true)});
    const DocKey folderKey = ArticleList::MakeKey(kFolder);
    EXPECT_EQ(KnownUnreadWithBody(kFolder), -1);
    m_view = std::make_unique<Hints>(ArticleList::MakeKey(kFolder), true, false);
    ArticleList& list = *m_view->GetArticleList();
    EXPECT_EQ(KnownUnreadWithBody(kFolder), 0);  // the load reports

    list.SetReadAll(false);
    EXPECT_EQ(KnownUnreadWithBody(kFolder), 2);
    EXPECT_TRUE(HasUnreadToVisit(folderKey, true));

    struct Step {
        const char* what;
        int32_t row;
        bool read;
        int64_t expected;
    };
    for (const Step& step : {Step{"body row read", 0, true, 1}, Step{"header-only row read", 1, true, 1},
                             Step{"header-only row unread", 1, false, 1}, Step{"last body row read", 2, true, 0},
                             Step{"body row unread again", 2, false, 1}}) {
        SCOPED_TRACE(step.what);
        list.SetRead(step.row, step.read);
        EXPECT_EQ(KnownUnreadWithBody(kFolder), step.expected);
    }
    BitSet bodyRows;
    bodyRows.Set(0);
    bodyRows.Set(2);
    list.SetReadRows(bodyRows, true);
    EXPECT_EQ(KnownUnreadWithBody(kFolder), 0);
    // Only the header-only row is unread: the folder has unread messages, but none a
    // restricted walk would stop at.
    EXPECT_TRUE(HasUnreadToVisit(folderKey, false));
    EXPECT_FALSE(HasUnreadToVisit(folderKey, true));

    // A new message with its body is stored unread.
    ArticleRec record;
    BlkFile* dataFile = nullptr;
    MsgFields fields;
    fields.Add("Subject", "new");
    fields.Add("Message-ID", "<n@x>");
    std::string line = list.PrepareMessage(fields, record, &dataFile, 0, false, 0, nullptr, 0, false, false);
    ASSERT_NE(dataFile, nullptr);
    StoreWriter writer;
    writer.Open(dataFile);
    const std::string text = line + "Subject: new\r\nMessage-ID: <n@x>\r\n\r\nBody\r\n";
    writer.Write(text.data(), uint32_t(text.size()));
    writer.CommitAndSync();
    const int32_t added = list.AddMessage(-1, writer.GetFirstBlock(), record, int32_t(text.size()));
    ASSERT_TRUE(list.IsUnread(added));
    EXPECT_EQ(KnownUnreadWithBody(kFolder), 1);
    EXPECT_TRUE(HasUnreadToVisit(folderKey, true));

    // The new row removed.
    BitSet gone;
    gone.Set(added);
    {
        ArticleListLock lock(list);
        ASSERT_TRUE(list.GetData()->DeleteRows(gone, true));
    }
    RowMap same;
    same.Reset(list.GetRowCount());
    for (int32_t row = 0; row < list.GetRowCount(); ++row)
        same.Set(row, row);
    list.AfterRowsRemoved(same);
    EXPECT_EQ(KnownUnreadWithBody(kFolder), 0);

    // Closed, the report stays; a fresh load of the saved state reports it again.
    list.SetRead(0, false);
    m_view.reset();
    EXPECT_EQ(KnownUnreadWithBody(kFolder), 1);
    ForgetUnreadWithBody(kFolder);
    m_view = std::make_unique<Hints>(ArticleList::MakeKey(kFolder), true, false);
    EXPECT_EQ(KnownUnreadWithBody(kFolder), 1);
}

} // namespace articlelistreadstatetest
