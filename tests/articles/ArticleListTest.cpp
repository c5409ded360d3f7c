// The document of a folder's message list: opening and closing, the rows it hands
// out, the changes its views hear and when, and the row sets it renumbers.
#include "articles/ArticleList.h"
#include "articles/bodies/BodyRetrievalServices.h"
#include "articles/ComposeServices.h"
#include "articles/FolderEntryPoints.h"
#include "articles/headers/FolderUpdateWait.h"
#include "base/Hash.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "content/Message.h"
#include "sessions/RetrievalParts.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "store/FolderMgr.h"
#include "base/ModuleStatics.h"
#include "store/StoreStream.h"
#include "tests/support/BitSetSupport.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/RecordingRetrieval.h"
#include "tests/articles/SortFixture.h"
#include "ui/Resources.h"

#include <cstring>
#include <dirent.h>
#include <sstream>
#include <thread>
#include <tuple>

namespace articlelisttest {
using testsupport::BitSetOf;
using testsupport::Members;

using articlestest::FolderTest;
using articlestest::MessageSpec;

using sortfixture::ResetFolderMgr;

using sortfixture::HintLog;



// The common ground for the document's tests: one folder on disk, one logging view in m_view, and
// saved copies of the three parameters that tests change. A test first builds the folder, then
// calls View(), because List() and Data() both go through m_view.
class ArticleListTest : public FolderTest {
protected:
    // The parameters are program-wide, so their values are read here, before a test can change
    // them, and put back in TearDown.
    void SetUp() override
    {
        FolderTest::SetUp();
        // Record() dereferences what the folder manager finds for kFolder, so the folder has to be
        // known to the manager before any test runs.
        sortfixture::ResetFolderMgrWith({kFolder});
        m_showFull = GetParamInt(PRM_Article_ShowFullAddress);
        m_groupDefault = GetParamInt(PRM_Sort_GroupDefault);
        m_folderDefault = GetParamInt(PRM_Sort_FolderDefault);
    }
    void TearDown() override
    {
        // The view goes first, while the parameters, the folder manager and the folder's files
        // that closing the list may need are still in place.
        m_view.reset();
        SetParamInt(PRM_Article_ShowFullAddress, m_showFull);
        SetParamInt(PRM_Sort_GroupDefault, m_groupDefault);
        SetParamInt(PRM_Sort_FolderDefault, m_folderDefault);
        // Cleared here as well as in the tests, because an assertion that ends a test early would
        // otherwise leave writes failing for the tests after it. The reload makes the changed
        // setting count.
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        ResetFolderMgr();
        FolderTest::TearDown();
    }

    // The folder's state behind the records: none (default properties, empty sets).
    void ClearState(uint16_t levelWord = 0x4000)
    {
        FileArray<ArticleRec> index(PathOf("IDX"));
        ArticleRec header;
        ASSERT_TRUE(index.ReadOne(0, header));
        // The level word is stored low byte first: 0x4000 becomes 0x00 in byte 18 and 0x40 in byte
        // 19.
        header.bytes[18] = uint8_t(levelWord);
        header.bytes[19] = uint8_t(levelWord >> 8);
        index.WriteOne(0, header);
        // Writing zero bytes at the record count and cutting there drops whatever the index held
        // behind its records, which is where the properties and row sets are kept.
        index.WriteBytesAndCut(int32_t(indexheader::GetCount(header)), "", 0);
    }
    void BuildAndClear(const std::vector<MessageSpec>& specs)
    {
        Build(specs);
        ClearState();
    }

    // Puts a new logging view into m_view. The new view is constructed before the old one is
    // destroyed, so a second call keeps the folder's document in use throughout; a test that needs
    // a fresh load resets m_view first. With open false the document exists but nothing is loaded
    // until OpenList or Open.
    HintLog& View(bool open = true)
    {
        m_view = std::make_unique<HintLog>(ArticleList::MakeKey(kFolder), open, false);
        return *m_view;
    }
    // Valid only after View(), and the reference should not be kept beyond the life of m_view.
    ArticleList& List() { return *m_view->GetArticleList(); }
    ArticleListData& Data() { return *List().GetData(); }

    // Copies the record while holding the folder manager's lock, so a test compares a snapshot and
    // not a record that may still change.
    FolderRec Record()
    {
        CritSectLock lock(GetFolderMgr()->GetLock());
        return *GetFolderMgr()->FindRec(kFolder);
    }

    std::unique_ptr<HintLog> m_view;
    int32_t m_showFull = 0, m_groupDefault = 0, m_folderDefault = 0;
};

TEST_F(ArticleListTest, TwoOpensOneCloseKeepItLoadedAndTheLastCloseSaves)
{
    BuildAndClear(std::vector<MessageSpec>(3));
    HintLog& first = View();
    HintLog second(ArticleList::MakeKey(kFolder, NewArticleListToken(), 7), true, true);
    // One document per folder, whatever the opener's token and number.
    ASSERT_EQ(second.GetArticleList(), &List());
    EXPECT_EQ(List().GetOpenCount(), 2u);
    EXPECT_TRUE(List().IsPinned());
    // The set is changed directly, behind the document's back, so SetModified has to tell it that
    // there is something to save when the last view closes.
    Data().GetSets().unread.Add(1);
    Data().SetModified();

    first.CloseList();
    EXPECT_TRUE(List().IsLoaded());
    EXPECT_EQ(List().GetRowCount(), 3);
    // A second close of the same view counts nothing.
    first.CloseList();
    // Had the repeated close been counted, the count would be 0 here and the second view would
    // have lost its rows while still open.
    EXPECT_EQ(List().GetOpenCount(), 1u);

    second.CloseList();
    EXPECT_FALSE(List().IsLoaded());
    EXPECT_EQ(List().GetRowCount(), 0);
    // A separate data object reads the folder from disk, so the unread row found here can only
    // come from what the last close wrote.
    ArticleListData reread(nullptr, ArticleListDocSets{}, kFolder);
    EXPECT_TRUE(reread.GetSets().unread.Contains(1));
    EXPECT_EQ(reread.GetUnreadCount(), 1u);
}

// The folder holds two records on disk, yet until an open loads them each query gives a harmless
// answer instead of failing.
TEST_F(ArticleListTest, AClosedListAnswersNeutrally)
{
    BuildAndClear(std::vector<MessageSpec>(2));
    View(false);
    List().Close();  // without an open: nothing
    EXPECT_EQ(List().GetOpenCount(), 0u);
    ArticleRow row = List().GetRow(0, true);
    EXPECT_EQ(row.rowState, ARS_NoRow);
    // The header pointer can be used even for a row that does not exist; it leads to an empty
    // subject, so callers need no null check.
    EXPECT_STREQ(row.header->GetSubject(), "");
    EXPECT_EQ(row.date, 0);
    EXPECT_EQ(List().GetMessage(0), nullptr);
    EXPECT_EQ(List().GetStoreBlock(0), 0u);
    EXPECT_TRUE(List().IsThreadEnd(0));
    EXPECT_TRUE(List().GetPropsFlag());
    GroupPropsBase props;
    List().GetGroupProps(props, false);
    // Without loaded properties the answer falls back on the ones built from the folder itself, so
    // the name is still right.
    EXPECT_EQ(props.folderName, BuildFolderProps(kFolder).folderName);
}

// Forces the first load to throw and then opens the same document again. The failed open must take
// back its count and leave nothing half loaded, or the second opener would find a count above zero
// and not load at all.
TEST_F(ArticleListTest, ALoadThatFailsLetsTheNextOpenerLoad)
{
    // An old-format index whose conversion must write the data file.
    BuildAndClear(std::vector<MessageSpec>(2));
    uint32_t propsBlock;
    {
        // The inner block closes the data file and the index before the view opens them. The
        // properties are committed first, because the index header needs the number of their first
        // block.
        BlkFile file(PathOf("DAT"), 2048, true);
        GroupPropsBase props(true);
        props.folderName = "Converted";
        std::ostringstream out;
        props.Write(out);
        std::string bytes = out.str();
        StoreWriter writer;
        writer.Open(&file);
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        writer.Commit();
        propsBlock = writer.GetFirstBlock();
        file.Sync();
        FileArray<ArticleRec> index(PathOf("IDX"));
        ArticleRec header;
        ASSERT_TRUE(index.ReadOne(0, header));
        // Zero in bytes 4 to 7 makes the header count as the old format. Bytes 16 to 19 then take
        // the properties' block number, low byte first, so block 0x0203 is stored as 03 02 00 00.
        // This overwrites the level word that ClearState put into bytes 18 and 19.
        memset(header.bytes + 4, 0, 4);
        for (int i = 0; i < 4; ++i)
            header.bytes[16 + i] = uint8_t(propsBlock >> (8 * i));
        index.WriteOne(0, header);
    }
    // Only the data file is named, so reading the old index works and the error arises when the
    // conversion writes.
    SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "DAT"));
    FileArrayBase::ReloadFailWrite();
    View(false);
    EXPECT_THROW(m_view->OpenList(), std::exception);
    EXPECT_FALSE(m_view->HasOpened());
    EXPECT_EQ(List().GetOpenCount(), 0u);
    EXPECT_FALSE(List().IsLoaded());

    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    m_view->OpenList();
    ASSERT_TRUE(List().IsLoaded());
    EXPECT_EQ(List().GetOpenCount(), 1u);
    GroupPropsBase props;
    List().GetGroupProps(props, false);
    // The name was stored only in the old-format properties block, so finding it proves that the
    // second open ran the conversion to its end.
    EXPECT_EQ(props.folderName, "Converted");
}

TEST_F(ArticleListTest, RowStatesAndFlags)
{
    std::vector<MessageSpec> specs(7);
    // A row without a body and without a status of its own shows state 0, one with status 2 shows
    // 2, and a row with a body shows 1. These plain states appear only where no queue, send step
    // or mark covers them.
    specs[3].body = false;
    specs[4].status = 2;
    specs[4].body = false;
    specs[5].flags = ArticleRec::FlagPartial;
    BuildAndClear(specs);
    View();
    FolderRowSets& sets = Data().GetSets();
    // Row 0: queued and marked; 1: sending and marked; 2: marked; 3: header only;
    // 4: not available; 5: partial; 6: queued first. 0 unread; 1 unread but ignored.
    List().GetQueuedSet().Set(0);
    List().GetQueuedSet().Set(6);
    List().GetActiveSet().Set(6);
    // Row 1 is also marked for retrieval below. Being sent outranks the mark, just as being queued
    // outranks it for row 0.
    List().GetSecondSendSet().Set(1);
    for (int row : {0, 1, 2})
        sets.retrievalMarks.Set(row, 1);
    sets.unread.Add(0);
    // Row 1 is in the unread set but gets mark 2, ignored, on the next line, so it must be
    // reported as read.
    sets.unread.Add(1);
    sets.markMap.Set(1, 2);
    sets.keep.Add(2);

    struct Case {
        int32_t row;
        int32_t state;
        bool unread, marked, kept, incomplete, active;
    };
    // The expected answers follow the order of precedence: sending or queued hides marked, and
    // marked hides the body's own state. Rows 7 and -1 lie just outside the seven rows at either
    // end.
    const Case cases[] = {
        {0, ARS_Queued, true, true, false, false, false},
        {1, ARS_Sending, false, true, false, false, false},
        {2, ARS_Marked, false, true, true, false, false},
        {3, 0, false, false, false, false, false},
        {4, 2, false, false, false, false, false},
        {5, 1, false, false, false, true, false},
        {6, ARS_Queued, false, false, false, false, true},
        {7, ARS_NoRow, false, false, false, false, false},
        {-1, ARS_NoRow, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ArticleRow row = List().GetRow(c.row, true);
        EXPECT_EQ(row.rowState, c.state);
        EXPECT_EQ(row.unread, c.unread);
        EXPECT_EQ(row.retrievalMarked, c.marked);
        EXPECT_EQ(row.kept, c.kept);
        EXPECT_EQ(row.incomplete, c.incomplete);
        EXPECT_EQ(row.active, c.active);
        // A row that does not exist has neither subject nor date to compare, so the two outside
        // rows skip this part.
        if (c.state != ARS_NoRow) {
            EXPECT_STREQ(row.header->GetSubject(), "subject");
            EXPECT_EQ(row.date, 1000000000);
        }
    }
    // Ignoring a row changes how its unread state is reported but not the stored mark, which is
    // still handed out.
    EXPECT_EQ(List().GetRow(1, false).mark, 2);
    EXPECT_FALSE(List().IsUnread(1));
    EXPECT_TRUE(List().IsUnread(0));

    // A collapsed thread of rows 2, 1 (ignored unread) and 0 (unread, queued): unread
    // because row 0 is, queued by row 0 although its first row is only marked.
    ArticleRow thread = List().GetThreadRow({2, 1, 0}, false);
    EXPECT_TRUE(thread.unread);
    EXPECT_EQ(thread.rowState, ARS_Queued);
    EXPECT_FALSE(thread.active);
    // A thread whose only unread row is ignored is read; state 7 never shows.
    thread = List().GetThreadRow({1, 3}, false);
    EXPECT_FALSE(thread.unread);
    EXPECT_EQ(thread.rowState, ARS_Marked);
    // A thread made up of a row beyond the list is answered like a single row that does not exist.
    EXPECT_EQ(List().GetThreadRow({9}, false).rowState, ARS_NoRow);
}

TEST_F(ArticleListTest, LeadBlockValuesAndOutgoingInfo)
{
    std::vector<MessageSpec> specs(3);
    specs[1].flags = ArticleRec::FlagB15;
    specs[2].flags = ArticleRec::FlagOutgoing | ArticleRec::FlagB3;
    specs[2].status = 4;
    BuildAndClear(specs);
    // Row 0 gets a lead block: flags 0b101, time 1234, former folder 0x77.
    std::string lead(32, '\0');
    lead[0] = 0x00;
    lead[1] = 0x19;
    lead[16] = 0x05;
    lead[18] = char(1234 & 0xFF);
    lead[19] = char(1234 >> 8);
    lead[22] = 0x77;
    StoreRaw(0, lead + articlestest::StoredText(MessageSpec()));
    View();

    ArticleRow copied = List().GetRow(0, true);
    EXPECT_EQ(copied.formerFolder, 0x77u);
    EXPECT_EQ(copied.time, 1234u);
    EXPECT_TRUE(copied.leadFlags[0] && !copied.leadFlags[1] && copied.leadFlags[2]);
    // The subject must still be found, which shows that the reader steps over the 32 bytes before
    // it parses the header.
    EXPECT_STREQ(copied.header->GetSubject(), "subject");
    // Without the header the lead block is not read.
    EXPECT_EQ(List().GetRow(0, false).formerFolder, 0u);
    // No lead block: no folder, time 0, the flags are the record's flag 15 with a body.
    ArticleRow plain = List().GetRow(1, true);
    EXPECT_EQ(plain.formerFolder, 0u);
    EXPECT_EQ(plain.time, 0u);
    EXPECT_TRUE(plain.leadFlags[0] && plain.leadFlags[1] && plain.leadFlags[2]);
    EXPECT_FALSE(List().GetRow(2, true).leadFlags[0]);

    std::unique_ptr<Message> message;
    // Each entry starts as the opposite of what the successful call must give, so a flag that the
    // call forgot to write would show.
    bool flags[4] = {true, true, false, true};
    EXPECT_FALSE(List().GetOutgoingInfo(1, message, flags));  // not outgoing
    EXPECT_EQ(message, nullptr);
    ASSERT_TRUE(List().GetOutgoingInfo(2, message, flags));
    EXPECT_FALSE(flags[0] || flags[1] || flags[3]);
    EXPECT_TRUE(flags[2]);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->IsStored());
    // A row whose sending has started answers nothing.
    List().GetSecondSendSet().Set(2);
    // The message from the successful call is dropped first; otherwise the null check below would
    // say nothing about the refused call.
    message.reset();
    EXPECT_FALSE(List().GetOutgoingInfo(2, message, flags));
    EXPECT_EQ(message, nullptr);

    std::unique_ptr<Message> stored = List().GetMessage(0);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->IsStored());
    // A stored message is identified by the block its row's data starts at, so the two numbers
    // have to agree.
    EXPECT_EQ(stored->GetStreamId(), List().GetStoreBlock(0));
}

TEST_F(ArticleListTest, FirstSectionSubjectIsTheLowestSectionsSubject)
{
    BuildAndClear(std::vector<MessageSpec>(2));
    std::ostringstream out;
    XrefList locations(1, "alt.test", 10);
    // The short line carries the subject of part 2 of 3. An answer taken from it would be wrong,
    // which makes the test tell the two sources apart.
    MsgHeader::WriteShort("Trip (2/3)", "poster", "<p2>", "", 3, locations, out);
    std::istringstream shortIn(out.str());
    MsgHeader shortLine(shortIn, 0);
    const char* subjects[] = {"Trip (1/3)", "Trip (2/3)", "Trip (3/3)"};
    // The sections are written in the order 2, 0, 1. Section 0 is neither the first nor the last
    // one stored, so the lookup has to compare section numbers instead of relying on position.
    for (uint32_t section : {2u, 0u, 1u}) {
        XrefList here(1, "alt.test", 10 + section);
        MsgHeader::WriteFullAfter(shortLine, &locations, section, subjects[section], "poster", "<p>", "", 100, here,
                                  out);
    }
    StoreRaw(0, out.str(), ArticleRec::FlagSections);
    View();
    EXPECT_EQ(List().GetFirstSectionSubject(0), "Trip (1/3)");
    // A message without sections answers its own subject; no row, nothing.
    EXPECT_EQ(List().GetFirstSectionSubject(1), "subject");
    EXPECT_EQ(List().GetFirstSectionSubject(5), "");
    EXPECT_EQ(List().GetMsgIdText(1), "<m@x>");
}

// Row 1 is the only row that is both asked for and in status 2. Row 2 is asked for but has status
// 3, and row 3 has status 2 but is not asked for, so both must keep their state.
TEST_F(ArticleListTest, ClearUnavailableResetsOnlyStatusTwoAndTellsItsRows)
{
    std::vector<MessageSpec> specs(4);
    specs[1].status = 2;
    specs[1].body = false;
    specs[2].status = 3;
    specs[2].body = false;
    specs[3].status = 2;
    specs[3].body = false;
    BuildAndClear(specs);
    HintLog& log = View();
    BitSet rows;
    for (int row : {0, 1, 2})
        rows.Set(row);
    List().ClearUnavailable(rows);
    // A log entry holds the kind of hint, the kind of change and the row. A single entry means
    // that the untouched rows were not announced.
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{ALH_Row, ALC_Status, 1}}));
    const int expected[] = {1, 0, 3, 2};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(List().GetRow(row, false).rowState, expected[row]) << row;
    // Written at once.
    m_view.reset();
    articlestest::TestFolderStore& store = Open();
    // Record 0 of the index is its header, so row 1 is found in record 2. The view is dropped
    // beforehand so that the store can be opened on its own.
    EXPECT_EQ(store.ReadRecords()[2].GetBodyState(), 0);
}

TEST_F(ArticleListTest, LocalesAndOutgoingStatesAreWrittenAndTold)
{
    std::vector<MessageSpec> specs(4);
    specs[1].flags = specs[2].flags = ArticleRec::FlagSections | ArticleRec::FlagB3 | ArticleRec::FlagB15;
    specs[1].status = specs[2].status = 6;
    specs[3].status = 5;
    BuildAndClear(specs);
    HintLog& log = View();

    List().GetData()->SetLocale(BitSetOf({0, 1}), 3);
    // Row 9 does not exist in a folder of four rows and must be passed over, while rows 0 and 1
    // have the value already.
    List().GetData()->SetLocale(BitSetOf({0, 1, 9}), 3);  // nothing changes: nothing told
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{0, 1, 0}, {0, 1, 1}}));
    EXPECT_EQ(List().GetData()->GetLocale(1), 3);

    BitSet sent;
    List().GetData()->CollectStatus6(sent);
    EXPECT_EQ(Members(sent), (std::vector<int>{1, 2}));
    log.seen.clear();
    // Row 1 keeps state 6 but loses its three flags. Row 2 has the same state and flags and is
    // left out of the set on purpose, so its flag must survive. Row 3 has status 5 and is
    // nevertheless told, since telling follows the rows asked for.
    List().GetData()->ResetStatus6(BitSetOf({1, 3}));
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{0, 2, 1}, {0, 2, 3}}));
    ArticleRec record;
    ASSERT_TRUE(List().GetData()->ReadRecord(1, record));
    EXPECT_EQ(record.GetBodyState(), 6);
    EXPECT_FALSE(record.HasFlag(ArticleRec::FlagSections | ArticleRec::FlagB3 | ArticleRec::FlagB15));
    ASSERT_TRUE(List().GetData()->ReadRecord(2, record));
    EXPECT_TRUE(record.HasFlag(ArticleRec::FlagB15));

    // Only outgoing rows take a send step.
    EXPECT_FALSE(List().GetData()->UpdateOutgoing(0, 2, false, 0));
    // Row 3 goes from status 5 back to 6 by this step, and the true result says that the row waits
    // to be sent again.
    EXPECT_TRUE(List().GetData()->UpdateOutgoing(3, 2, false, 0));
    ASSERT_TRUE(List().GetData()->ReadRecord(3, record));
    EXPECT_EQ(record.GetBodyState(), 6);

    // Written at once: a fresh read of the index sees them.
    m_view.reset();
    std::vector<ArticleRec> records = Open().ReadRecords();
    // The header takes record 0, so records 2 and 4 belong to rows 1 and 3.
    EXPECT_EQ(records[2].GetLocale(), 3);
    EXPECT_EQ(records[4].GetBodyState(), 6);
}

TEST_F(ArticleListTest, FindTextLooksAtShownRowsAndTheAuthorAsShown)
{
    std::vector<MessageSpec> specs(3);
    specs[0].subject = "weather";
    specs[1].subject = "lunch";
    specs[2].subject = "dinner";
    Build(specs);
    ClearState();
    // Authors: row 1 "Ann Smith <ann@home.example>", row 2 the same person.
    for (int row : {1, 2}) {
        // The author is replaced inside the ready-made stored text and written before the view
        // opens, so the load already sees the new authors.
        std::string text = articlestest::StoredText(specs[size_t(row)]);
        text.replace(text.find("author"), 6, "Ann Smith <ann@home.example>");
        StoreRaw(row, text);
    }
    View();
    // Folds the two results into one: the row that was found, or -1 when the search failed,
    // whatever the output variable holds.
    auto find = [&](const std::string& text, int32_t from, std::function<bool(int32_t)> shown) {
        int32_t found = -1;
        return Data().FindText(text, from, shown, nullptr, found) ? found : -1;
    };
    SetParamInt(PRM_Article_ShowFullAddress, 0);
    EXPECT_EQ(find("LUNCH", 0, nullptr), 1);
    EXPECT_EQ(find("smith", 0, nullptr), 1);
    // Row 1 matches as well but the filter hides it, so the search has to go on to row 2 instead
    // of giving up.
    EXPECT_EQ(find("smith", 0, [](int32_t row) { return row != 1; }), 2);
    // With full addresses off the lists show only the name, and a hit on text the user cannot see
    // would be puzzling.
    EXPECT_EQ(find("home.example", 0, nullptr), -1);
    SetParamInt(PRM_Article_ShowFullAddress, 1);
    // Rows 1 and 2 both match. Starting at row 2 and getting row 2 shows that the starting row is
    // itself examined.
    EXPECT_EQ(find("home.example", 2, nullptr), 2);
    int32_t found = -1;
    // The last callback asks whether to stop. It says yes at once, so the search ends without a
    // hit although row 2 holds the word.
    EXPECT_FALSE(Data().FindText("dinner", 0, nullptr, [] { return true; }, found));
}

// Changes reported under the list lock are held back and delivered when the lock object goes out
// of scope. A view may therefore call into the list, or wait for a thread that does, without a
// deadlock.
TEST_F(ArticleListTest, ViewsHearChangesAfterTheLockIsReleased)
{
    BuildAndClear(std::vector<MessageSpec>(3));
    HintLog& log = View();
    bool lockFree = false;
    int rowsSeen = -1;
    log.onChange = [&] {
        // Another thread could take the lock now, and the view may call back in.
        std::thread probe([&] {
            lockFree = List().GetLock().TryEnter();
            if (lockFree)
                List().GetLock().Leave();
        });
        probe.join();
        rowsSeen = List().GetRowCount();
    };
    {
        ArticleListLock lock(List());
        List().NotifyRow(2, ALC_State);
        List().NotifyRow(0, ALC_Status);
        EXPECT_TRUE(log.seen.empty());
    }
    // Delivery keeps the order of the calls, row 2 before row 0; it is not sorted by row.
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{ALH_Row, ALC_State, 2}, {ALH_Row, ALC_Status, 0}}));
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(rowsSeen, 3);
}

// Removing rows 0 and 1 moves each later row down by two, so old row 3 becomes 1 and old row 4
// becomes 2. Every set the document keeps by row number has to follow, or it would point at other
// messages.
TEST_F(ArticleListTest, RemovedRowsRenumberTheDocumentsSets)
{
    // Each message gets its own Message-ID, so that after the removal the test can tell which
    // record ended up at which row.
    std::vector<MessageSpec> specs(5);
    for (size_t i = 0; i < specs.size(); ++i)
        specs[i].msgId = "<m" + std::to_string(i) + "@x>";
    BuildAndClear(specs);
    HintLog& log = View();
    List().GetQueuedSet().Set(4);
    List().GetActiveSet().Set(4);
    List().GetThirdSendSet().Set(3);
    List().GetSelectionSet().Set(3);
    // Row 1 is about to be deleted, so its entry must vanish instead of being carried over to
    // another row.
    List().GetFirstSendSet().Set(1);
    Data().GetSets().unread.Add(3);
    BitSet rows;
    rows.Set(0);
    rows.Set(1);
    {
        // DeleteRows runs under the list lock, and the views get the row map when the inner block
        // ends, which is why the log is examined after it.
        ArticleListLock lock(List());
        ASSERT_TRUE(Data().DeleteRows(rows, false));
    }
    EXPECT_EQ(List().GetRowCount(), 3);
    EXPECT_TRUE(List().GetQueuedSet().Test(2) && !List().GetQueuedSet().Test(4));
    EXPECT_TRUE(List().GetActiveSet().Test(2));
    EXPECT_TRUE(List().GetThirdSendSet().Test(1) && List().GetSelectionSet().Test(1));
    EXPECT_TRUE(List().GetFirstSendSet().IsEmpty());
    EXPECT_EQ(List().GetMsgIdText(2), "<m4@x>");
    ASSERT_EQ(log.maps.size(), 1u);
    // The map is indexed by the old row and gives the new one, with -1 for a row that is gone: 0
    // gives -1 and 3 gives 1.
    EXPECT_EQ(log.maps[0].Get(0), -1);
    EXPECT_EQ(log.maps[0].Get(3), 1);
    EXPECT_EQ(log.seen.front(), (HintLog::Seen{ALH_Renumbered, 0, 0}));

    // The counts reach the folder manager once the lock is released.
    List().AfterRowsRemoved(log.maps[0]);
    // Counter 0 is the number of rows, 5 - 2 = 3. Counter 1 is the number of unread rows, here the
    // former row 3 alone.
    EXPECT_EQ(Record().counters[0], 3u);
    EXPECT_EQ(Record().counters[1], 1u);
    // A map that keeps every row renumbers nothing.
    log.maps.clear();
    RowMap same;
    same.InitForInsert(3, 3, 0);
    List().AfterRowsRemoved(same);
    EXPECT_TRUE(log.maps.empty());
}

TEST_F(ArticleListTest, AFolderWithoutOrderGetsItsDefaultOnlyOnTheUiThread)
{
    BuildAndClear({});
    ClearState(0);  // format level 0, no sort code
    SetParamInt(PRM_Sort_FolderDefault, 12);
    {
        CritSectLock lock(GetFolderMgr()->GetLock());
        // A value different from the default of 12 is planted, so an order left alone can be told
        // from one that was set.
        GetFolderMgr()->FindRec(kFolder)->sortOrder = 60;
    }
    View(false);
    // The open on the other thread loads the list without touching the sort order. Its close
    // brings the count back to 0 and unloads the list, so that the later open on the test's main
    // thread is a full load again.
    std::thread other([&] {
        List().Open();
        List().Close();
    });
    other.join();
    EXPECT_EQ(Record().sortOrder, 60);
    m_view->OpenList();
    EXPECT_EQ(Record().sortOrder, 12);
}

TEST_F(ArticleListTest, ADamagedStateIsToldOnceAndSetAsideOnce)
{
    BuildAndClear(std::vector<MessageSpec>(2));
    {
        // A whole state (properties, an empty name list, seven empty sets) and then a
        // byte that belongs to nothing.
        GroupPropsBase props(true);
        std::ostringstream out;
        props.Write(out);
        // The lengths are passed along because these literals contain zero bytes, and a string
        // built from the bare literal would end at the first of them. Each of the seven sets takes
        // 6 bytes, 42 in all.
        std::string state = out.str() + std::string("\x02\x00\x00\x00", 4) + std::string(32, '\0');
        for (int set = 0; set < 7; ++set)
            state += std::string("\xFF\xFF\x00\x00\x00\x00", 6);
        state += "Z";
        FileArray<ArticleRec> index(PathOf("IDX"));
        // Position 3 is right behind the header record and the two message records, where the
        // state begins.
        index.WriteBytesAndCut(3, state.data(), uint32_t(state.size()));
    }
    std::vector<uint32_t> told;
    // Message boxes go to this recorder, which answers OK, so the test does not wait for a user
    // and can check which text was shown.
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
        told.push_back(request.textId);
        return wxOK;
    });
    // Counts the files in the folder's directory whose name contains the mark of a copy set aside.
    // A directory that cannot be opened counts as 0.
    auto copies = [&] {
        int n = 0;
        DIR* dir = opendir(m_dir.c_str());
        while (dirent* entry = dir ? readdir(dir) : nullptr)
            n += strstr(entry->d_name, ".damaged-") != nullptr;
        if (dir)
            closedir(dir);
        return n;
    };
    View();
    EXPECT_EQ(told, (std::vector<uint32_t>{kDamagedStateMsg}));
    EXPECT_EQ(copies(), 1);
    // The damage lies in the state behind the records, so the messages themselves must still be
    // listed.
    EXPECT_EQ(List().GetRowCount(), 2);
    // Closing and loading again must neither repeat the message nor make a second copy, which the
    // two counts at the end confirm.
    m_view->CloseList();
    m_view->OpenList();
    m_view->CloseList();
    // The hook refers to the local vector told, so it has to be taken out before the test returns.
    SetMessageBoxHook(previous);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(copies(), 1);
}

// Kept outside the test because the alert clearer is a lambda without captures and can reach only
// variables of static life.
int g_alertsCleared = 0;

TEST_F(ArticleListTest, ReadingIncomingMailClearsTheNewMailAlert)
{
    std::vector<MessageSpec> specs(4);
    specs[0].flags = ArticleRec::FlagMail;                            // incoming mail
    specs[2].flags = ArticleRec::FlagMail | ArticleRec::FlagOutgoing; // sent mail
    specs[2].status = 4;
    specs[3].flags = ArticleRec::FlagMail;                            // read already
    BuildAndClear(specs);
    NewMailAlertFn previous = SetNewMailAlertClearer([] { ++g_alertsCleared; });
    HintLog& log = View();
    // Row 3 is left out and so counts as read from the start, which its entry in the table relies
    // on.
    for (int row : {0, 1, 2})
        Data().GetSets().unread.Add(row);
    // The unread set was filled directly, so the count has to be brought into line before SetRead
    // starts changing it.
    Data().RecountUnread();
    struct Case {
        int32_t row;
        bool read;
        int cleared;
        bool told;
    };
    // The cases build on each other. Row 0 is still unread when it is asked to become unread,
    // which changes nothing, and is read only in the last case, the one that clears the alert.
    const Case cases[] = {
        {1, true, 0, true},   // news
        {2, true, 0, true},   // outgoing
        {3, true, 0, false},  // no change: nothing told, nothing cleared
        {0, false, 0, false}, // unread already
        {0, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        g_alertsCleared = 0;
        log.seen.clear();
        List().SetRead(c.row, c.read);
        EXPECT_EQ(g_alertsCleared, c.cleared);
        EXPECT_EQ(log.seen.size(), c.told ? 1u : 0u);
    }
    // Rows 1, 2 and 0 were read one after the other, so the folder manager's unread count has gone
    // from 3 to 0.
    EXPECT_EQ(Record().counters[1], 0u);
    SetNewMailAlertClearer(previous);
}

// Records the waits for folder updates.
class Waiter : public FolderUpdateWaiter {
public:
    void WaitForUpdate(FolderId folder) override { waited.push_back(folder); }
    void Done(FolderId folder) override { done.push_back(folder); }
    std::vector<FolderId> waited, done;
};

TEST_F(ArticleListTest, AnUpdatingFolderIsWaitedForOnlyOnTheUiThread)
{
    BuildAndClear(std::vector<MessageSpec>(1));
    Waiter waiter;
    FolderUpdateWaiter* previous = SetFolderUpdateWaiter(&waiter);
    View(false);
    List().BeginUpdate();
    // This thread opens and closes the list in the middle of the update. Having closed it, it
    // leaves a full load for the open on the main thread, which is the one that must wait.
    std::thread merge([&] {
        List().Open();
        List().Close();
    });
    merge.join();
    EXPECT_TRUE(waiter.waited.empty());
    m_view->OpenList();
    EXPECT_EQ(waiter.waited, std::vector<FolderId>{kFolder});
    List().EndUpdate();
    EXPECT_FALSE(List().IsUpdating());
    EXPECT_EQ(waiter.done, std::vector<FolderId>{kFolder});
    // Not updating: no wait.
    m_view->CloseList();
    m_view->OpenList();
    EXPECT_EQ(waiter.waited.size(), 1u);
    // The waiter is a local object, so the previous one has to be back before it goes away.
    SetFolderUpdateWaiter(previous);
}

TEST_F(ArticleListTest, PositionsAndTheEmptyGroupAction)
{
    BuildAndClear(std::vector<MessageSpec>(2));
    uint32_t token = NewArticleListToken();
    HintLog view(ArticleList::MakeKey(kFolder, token, 3), true, false);
    // A position key names a row in several ways: the folder in field 2, the block of its stored
    // data in 3, the opener's token in 4 and the row number in 6.
    DocKey position = view.GetArticleList()->GetPosition(1);
    EXPECT_EQ(position.GetKind(), uint32_t(DK_Article));
    EXPECT_EQ(position[2], kFolder);
    EXPECT_EQ(position[3], view.GetArticleList()->GetStoreBlock(1));
    // Without this check the comparison above would also hold if both sides were 0.
    EXPECT_NE(position[3], 0u);
    EXPECT_EQ(position[4], token);
    EXPECT_EQ(position[6], 1u);
    EXPECT_NE(token, NewArticleListToken());

    // A list with rows, or one of no newsgroup, asks for nothing.
    int32_t saved = GetParamInt(PRM_Groups_ViewEmptyAction);
    SetParamInt(PRM_Groups_ViewEmptyAction, 2);
    // The parameter asks for action 2, but the folder still has two rows, so the answer is 0.
    EXPECT_EQ(view.GetViewEmptyAction(), 0);
    view.CloseList();
    // The folder is rebuilt without messages while the list is closed, so the next open reads the
    // new files instead of keeping the old rows.
    BuildAndClear({});
    view.OpenList();
    EXPECT_EQ(view.GetViewEmptyAction(), 0);
    GroupPropsBase props;
    view.GetArticleList()->GetGroupProps(props, false);
    props.newsPlan.SetGroupName(true, "alt.test");
    view.GetArticleList()->SetGroupProps(props, false);
    // Only the group name has been added since the last check, so it is what turns the answer from
    // 0 into the parameter's value.
    EXPECT_EQ(view.GetViewEmptyAction(), 2);
    SetParamInt(PRM_Groups_ViewEmptyAction, saved);
}

// Error 11303 is shown with text 13775 and error 11307 with text 13776, while 11305 uses the text
// of its own number. Each text has two places, for the folder and for the detail, and an empty
// detail leaves its place blank.
TEST_F(ArticleListTest, DataFileErrorsNameTheFolder)
{
    testsupport::ScopedStrings strings({{13775, "Cannot write the folder %s: %s."},
                                        {13776, "The folder %s is full.%s"},
                                        {11305, "Other %s %s"}});
    FolderDatFile file(PathOf("DAT"), kFolder);
    std::string text;
    file.FormatError(text, 11303, "disk full");
    // No tree here: the folder is named by its name.
    std::string path = "Folder";
    EXPECT_EQ(text, "Cannot write the folder " + path + ": disk full.");
    file.FormatError(text, 11307, "");
    EXPECT_EQ(text, "The folder " + path + " is full.");
    file.FormatError(text, 11305, "x");
    EXPECT_EQ(text, "Other " + path + " x");
}

TEST_F(ArticleListTest, ANewMessageIsAddressedToTheBoundFolder)
{
    struct Recorder : FolderComposer {
        std::vector<std::pair<FolderId, bool>> calls;
        void ComposeInFolder(FolderId folder, bool mail) override { calls.emplace_back(folder, mail); }
    } recorder;
    BuildAndClear(std::vector<MessageSpec>(1));
    ArticleListView unbound;
    // A view with no list has no folder to address, so neither this call nor the one after the
    // recorder is installed may reach a composer; the final list of calls holds only the two from
    // bound views.
    unbound.ComposeInFolder();
    FolderComposer* previous = SetFolderComposer(&recorder);
    unbound.ComposeInFolder();
    View().ComposeInFolder();
    View().ComposeInFolder(true);
    SetFolderComposer(previous);
    EXPECT_EQ(recorder.calls, (std::vector<std::pair<FolderId, bool>>{{kFolder, false}, {kFolder, true}}));
}

// A news server in the master list for the length of a test.
class ScopedNewsServer {
public:
    explicit ScopedNewsServer(const char* host)
    {
        // The list is copied twice: one copy is kept untouched for the destructor, the other gets
        // the new server and replaces the master list.
        NewsServerMgrX::CopyServers(m_saved);
        NewsServers copy;
        NewsServerMgrX::CopyServers(copy);
        uid = copy.AddServer("News", host).GetUid();
        NewsServerMgrX::ReplaceServers(copy);
    }
    ~ScopedNewsServer() { NewsServerMgrX::ReplaceServers(m_saved); }
    uint32_t uid = 0;

private:
    NewsServers m_saved;
};

TEST_F(ArticleListTest, RowReportsSayWhereAMessageCanBeFetched)
{
    testsupport::ScopedStrings strings({{12204, "[part %d]\r\n"}, {12205, "[part %d missing]\r\n"}});
    ScopedNewsServer server("news.example.com");
    // Stands for a server that was removed while messages still carry its number. Its location
    // must be left out of the report without disturbing the ones around it.
    const uint32_t gone = server.uid + 1000;  // no such server: no address
    std::vector<MessageSpec> specs(3);
    for (MessageSpec& spec : specs)
        spec.body = false;
    BuildAndClear(specs);

    // A single message: its Message-ID and one address per known server.
    {
        std::ostringstream out;
        XrefList locations(server.uid, "alt.test", 42);
        locations.Add(gone, "alt.test", 43);
        locations.Add(server.uid, "alt.other", 7);
        MsgHeader::WriteShort("Single", "poster", "<one@x>", "", 0, locations, out);
        StoreRaw(0, out.str());
    }
    // Three parts, the second never seen.
    {
        std::ostringstream out;
        XrefList locations(server.uid, "alt.bin", 10);
        MsgHeader::WriteShort("Trip (1/3)", "poster", "<p1@x>", "", 3, locations, out);
        std::istringstream shortIn(out.str());
        MsgHeader shortLine(shortIn, 0);
        // Section 1 is left out and 2 is written before 0. The report must still go through the
        // parts in order and mention the gap. Sections count from 0 and parts from 1, so section
        // 2, with article number 10 + 2 = 12, is reported as part 3.
        for (uint32_t section : {2u, 0u}) {
            XrefList here(server.uid, "alt.bin", 10 + section);
            std::string id = "<p" + std::to_string(section + 1) + "@x>";
            MsgHeader::WriteFullAfter(shortLine, &locations, section, "Trip", "poster", id.c_str(), "", 100, here,
                                      out);
        }
        StoreRaw(1, out.str(), ArticleRec::FlagSections);
    }
    View();
    std::ostringstream single;
    List().WriteRowReport(0, single);
    std::string host = "\tnntp://news.example.com/";
    EXPECT_EQ(single.str(), "\r\nMessage-ID: <one@x>\r\n\r\n" + host + "alt.test/42\r\n" + host + "alt.other/7\r\n");

    std::ostringstream parts;
    List().WriteRowReport(1, parts);
    EXPECT_EQ(parts.str(), "[part 1]\r\nMessage-ID: <p1@x>\r\n\r\n" + host + "alt.bin/10\r\n" +
                               "[part 2 missing]\r\n" +
                               "[part 3]\r\nMessage-ID: <p3@x>\r\n\r\n" + host + "alt.bin/12\r\n");

    // A row that cannot be read says so; the others report what they hold.
    std::ostringstream missing;
    List().WriteRowDump(7, missing);
    // The list has three rows, so row 7 has nothing to read and the dump consists of this sentence
    // alone.
    EXPECT_EQ(missing.str(), "unable to read msg index 7");
    std::ostringstream dump;
    List().WriteRowDump(1, dump);
    std::string text = dump.str();
    // A header-only row shows its stored data verbatim before the separator.
    std::string stored = "Trip (1/3)\tposter\t<p1@x>";
    size_t separator = text.find("\r\n====\r\n");
    ASSERT_NE(separator, std::string::npos);
    EXPECT_NE(text.substr(0, separator).find(stored), std::string::npos);
    for (const char* line : {"Stat:     0\r\n", "Subject:  Trip (1/3)\r\n", "MsgId:    <p1@x>\r\n",
                             "Sections: 3\r\n", "\r\nSection 0\r\n", "\r\nSection 2\r\n", "Servers:  $alt.bin #1 12\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // In contrast to the row report, the dump has no line for a section that was never stored.
    EXPECT_EQ(text.find("\r\nSection 1\r\n"), std::string::npos) << text;

    EXPECT_EQ(EstimateSegmentBytes(5, 128), 200u);
    EXPECT_EQ(EstimateSegmentBytes(11, 128), 528u);
}

// An nntp: link names a message by its server's host, a group and its number there:
// the row whose locations hold all three, the names compared without case.
TEST_F(ArticleListTest, AMessageIsFoundByTheNumberItHasOnAServer)
{
    ScopedNewsServer server("news.example.com");
    ScopedNewsServer other("news.other.example");
    std::vector<MessageSpec> specs(3);
    for (MessageSpec& spec : specs)
        spec.body = false;
    BuildAndClear(specs);
    // One entry per row, each with its server, group and number. Neighbouring rows differ in a
    // single part: rows 0 and 1 hold different numbers for the same server and group, rows 0 and 2
    // different servers for the same group and number. A search that ignored one part would find
    // the wrong row.
    const std::vector<std::vector<std::tuple<uint32_t, const char*, uint64_t>>> rows = {
        {{server.uid, "alt.test", 42}, {other.uid, "alt.test", 43}, {server.uid, "alt.other", 7}},
        {{server.uid, "alt.test", 43}},
        {{other.uid, "alt.test", 42}},
    };
    for (size_t row = 0; row < rows.size(); ++row) {
        const auto& [first, group, number] = rows[row][0];
        // A location list is started with its first location and the others are added to it, so
        // the loop below begins at 1.
        XrefList locations(first, group, number);
        for (size_t i = 1; i < rows[row].size(); ++i)
            locations.Add(std::get<0>(rows[row][i]), std::get<1>(rows[row][i]), std::get<2>(rows[row][i]));
        std::ostringstream out;
        const std::string id = "<row" + std::to_string(row) + "@x>";
        MsgHeader::WriteShort("Row", "poster", id.c_str(), "", 0, locations, out);
        StoreRaw(int32_t(row), out.str());
    }
    View();
    struct Case {
        const char* host;
        const char* group;
        uint64_t number;
        int32_t row;  // -1: none
    } cases[] = {
        {"news.example.com", "alt.test", 42, 0},
        {"NEWS.Example.com", "ALT.TEST", 42, 0},
        {"news.example.com", "alt.other", 7, 0},
        {"news.other.example", "alt.test", 43, 0},
        {"news.example.com", "alt.test", 43, 1},
        {"news.other.example", "alt.test", 42, 2},
        {"news.example.com", "alt.test", 44, -1},
        {"news.example.com", "alt.other", 42, -1},
        {"news.nowhere.example", "alt.test", 42, -1},
        {"", "alt.test", 42, -1},
        {"news.example.com", "", 42, -1},
    };
    for (const Case& c : cases) {
        const DocKey key = List().FindRowByLocation(c.host, c.group, c.number);
        const std::string link = std::string(c.host) + "/" + c.group + "/" + std::to_string(c.number);
        if (c.row < 0)
            EXPECT_TRUE(key.IsEmpty()) << link;
        else
            EXPECT_EQ(key.IsEmpty() ? -1 : int32_t(key[6]), c.row) << link;
    }
}

TEST_F(ArticleListTest, RowReportsNameTheNewsPlansGroupForABareLocation)
{
    // A location stored with a bare "$" names the folder's own group: the group of its
    // news plan, here other than the folder's name, in every report alike.
    testsupport::ScopedStrings strings({{12204, "[part %d]\r\n"}, {12205, "[part %d missing]\r\n"}});
    ScopedNewsServer server("news.example.com");
    std::vector<MessageSpec> specs(2);
    for (MessageSpec& spec : specs)
        spec.body = false;
    BuildAndClear(specs);
    {
        std::ostringstream out;
        // An empty group name here gives the bare form, so nothing in the stored message says
        // which group it came from.
        XrefList locations(server.uid, "", 42);
        MsgHeader::WriteShort("Single", "poster", "<one@x>", "", 0, locations, out);
        StoreRaw(0, out.str());
    }
    {
        std::ostringstream out;
        XrefList locations(server.uid, "", 10);
        MsgHeader::WriteShort("Pair (1/2)", "poster", "<p1@x>", "", 2, locations, out);
        std::istringstream shortIn(out.str());
        MsgHeader shortLine(shortIn, 0);
        for (uint32_t section : {0u, 1u}) {
            std::string id = "<p" + std::to_string(section + 1) + "@x>";
            XrefList here(server.uid, "", 10 + section);
            MsgHeader::WriteFullAfter(shortLine, &locations, section, "Pair", "poster", id.c_str(), "", 100, here,
                                      out);
        }
        StoreRaw(1, out.str(), ArticleRec::FlagSections);
    }
    View();
    GroupPropsBase props;
    List().GetGroupProps(props, false);
    // If the folder already had this name, a report that wrongly used the folder's name would pass
    // as well.
    ASSERT_NE(props.folderName, "alt.plan");
    props.newsPlan.SetGroupName(true, "alt.plan");
    List().SetGroupProps(props, false);

    const std::string url = "\tnntp://news.example.com/alt.plan/";
    std::ostringstream single, parts, singleDump, partsDump;
    List().WriteRowReport(0, single);
    EXPECT_EQ(single.str(), "\r\nMessage-ID: <one@x>\r\n\r\n" + url + "42\r\n");
    List().WriteRowReport(1, parts);
    EXPECT_EQ(parts.str(), "[part 1]\r\nMessage-ID: <p1@x>\r\n\r\n" + url + "10\r\n" +
                               "[part 2]\r\nMessage-ID: <p2@x>\r\n\r\n" + url + "11\r\n");

    // The dump's address lines close its record block and each section block.
    List().WriteRowDump(0, singleDump);
    std::string text = singleDump.str();
    EXPECT_NE(text.find("Nest:     0\r\n\r\n" + url + "42\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("/Folder/"), std::string::npos) << text;
    List().WriteRowDump(1, partsDump);
    text = partsDump.str();
    const std::vector<std::string> blocks = {"\r\nSection 0\r\n", "OldNum:   0\r\n\r\n" + url + "10\r\n",
                                             "\r\nSection 1\r\n", "OldNum:   0\r\n\r\n" + url + "11\r\n"};
    for (const std::string& block : blocks)
        EXPECT_NE(text.find(block), std::string::npos) << block << text;
    EXPECT_EQ(text.find("/Folder/"), std::string::npos) << text;
}

// Adds a recording retrieval service and a folder of five rows with and without bodies, so the
// tests can see what the list asks for without a server.
class RetrievalTest : public ArticleListTest {
protected:
    void SetUp() override
    {
        ArticleListTest::SetUp();
        m_previous = SetBodyRetrieval(&m_retrieval);
        // Rows 0 and 3 have bodies; 1, 2 and 4 not (4 has sections missing).
        std::vector<MessageSpec> specs(5);
        specs[1].body = specs[2].body = specs[4].body = false;
        specs[4].status = 3;
        BuildAndClear(specs);
    }
    void TearDown() override
    {
        // The recorder is a member of this object, so the former service is reinstated before the
        // object goes, and before the base class drops the view.
        SetBodyRetrieval(m_previous);
        ArticleListTest::TearDown();
    }
    articlestest::RecordingRetrieval m_retrieval;
    BodyRetrieval* m_previous = nullptr;
};

TEST_F(RetrievalTest, RowsWithoutBodiesAreQueuedAnnouncedAndFetched)
{
    HintLog& log = View();
    // The service may add rows of its own to a request. Row 2 is not asked for but comes back in
    // the work list, while row 0 falls out because it has a body.
    m_retrieval.extra = BitSetOf({2});
    List().RetrieveBodies(BitSetOf({0, 1, 4}), true, 1, true);
    ASSERT_EQ(m_retrieval.started.size(), 1u);
    const articlestest::RecordingRetrieval::Start& start = m_retrieval.started[0];
    EXPECT_EQ(start.folder, kFolder);
    EXPECT_EQ(Members(start.rows), (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(start.priority && start.top);
    EXPECT_EQ(start.taskType, 1);
    // The work list's rows are queued, first, and each one is told.
    EXPECT_EQ(Members(List().GetQueuedSet()), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(Members(List().GetActiveSet()), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{0, 1, 1}, {0, 1, 2}, {0, 1, 4}}));
    EXPECT_EQ(List().GetRow(2, false).rowState, ARS_Queued);
    EXPECT_TRUE(List().GetRow(2, false).active);

    // Rows that have bodies or are queued already start nothing and change nothing.
    log.seen.clear();
    // Without this row 2 would be offered again, and the test could not show that the request
    // itself has nothing left to do.
    m_retrieval.extra = BitSet();
    List().RetrieveBodies(BitSetOf({0, 1, 3, 4}), false, 0, false);
    EXPECT_EQ(m_retrieval.started.size(), 1u);
    EXPECT_EQ(Members(List().GetQueuedSet()), (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(log.seen.empty());

    // Cancelling reaches the tasks for the queued rows only; their answer clears them.
    List().CancelRetrieval(BitSetOf({0, 2}));
    ASSERT_EQ(m_retrieval.cancelled.size(), 1u);
    // Of rows 0 and 2 only row 2 is queued. The next call names no queued row at all, so it does
    // not reach the service and the number of cancellations stays at 1.
    EXPECT_EQ(Members(m_retrieval.cancelled[0]), (std::vector<int>{2}));
    List().CancelRetrieval(BitSetOf({0, 3}));
    EXPECT_EQ(m_retrieval.cancelled.size(), 1u);
    // Cancelling alone leaves the queue as it was; this call takes the rows out and tells the
    // views. Row 0 was not queued, so it is not announced.
    List().ClearQueuedRows(BitSetOf({0, 2}));
    EXPECT_EQ(Members(List().GetQueuedSet()), (std::vector<int>{1, 4}));
    EXPECT_EQ(Members(List().GetActiveSet()), (std::vector<int>{1, 4}));
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{0, 1, 2}}));
}

TEST_F(RetrievalTest, MarkedRowsAreFetchedAndUnreadRowsMarkedReadAsThePropertiesSay)
{
    View();
    FolderRowSets& sets = Data().GetSets();
    sets.retrievalMarks.Set(1, 1);  // first set only
    sets.retrievalMarks.Set(2, 3);  // second set only: its group is completed
    sets.retrievalMarks.Set(4, 2);  // both
    // Rows 0 and 3 have bodies; row 0 is taken out of the body set (its body is not
    // counted as kept). Marked rows stay unread: they are being fetched.
    sets.body.Remove(0);
    struct Case {
        uint16_t setting;
        std::vector<int> unreadAfter;
    };
    // Setting 0 leaves the unread rows alone. Setting 2 marks row 0 as read, whose body is not in
    // the body set, and setting 1 also row 3, whose body is. Row 1 is marked for retrieval and
    // stays unread in all three cases.
    const Case cases[] = {{0, {0, 1, 3}}, {2, {1, 3}}, {1, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        for (int row : {0, 1, 3})
            sets.unread.Add(row);
        Data().RecountUnread();
        // The previous case queued the marked rows, and queued rows are not requested again, so
        // the queue is emptied to give each case the same start.
        List().GetQueuedSet().ClearAll();
        GroupPropsBase props;
        List().GetGroupProps(props, false);
        props.SetGroupFlag(0, 0);
        props.Set16(4, c.setting);
        List().SetGroupProps(props, false);
        List().RetrieveMarked(false);
        ASSERT_FALSE(m_retrieval.started.empty());
        // The recorder keeps the requests of the earlier cases too, so the newest one is taken
        // from the back.
        EXPECT_EQ(Members(m_retrieval.started.back().rows), (std::vector<int>{1, 2, 4}));
        // Row 2, marked for its second set alone, is the one whose group is completed. The rows
        // accepted with any type are 2 and 4, the two whose mark includes the second set.
        EXPECT_EQ(Members(m_retrieval.expandRows.back()), (std::vector<int>{2}));
        EXPECT_EQ(Members(m_retrieval.anyTypes.back()), (std::vector<int>{2, 4}));
        EXPECT_EQ(m_retrieval.started.back().taskType, 0);
        EXPECT_FALSE(m_retrieval.started.back().priority);
        EXPECT_EQ(Members(sets.unread.Bits()), c.unreadAfter);
    }
}

TEST_F(RetrievalTest, WatchAndIgnoreFlipTheMark)
{
    // The tip's layout comes from the built archive (with its strings).
    m_strings.reset();
    Resources::Install();
    Resources::InitFrom({testsupport::BuildDir()}, "");
    View();
    int32_t saved = GetParamInt(PRM_Browser_IgnoreSubthread);
    std::vector<long> tips;
    // Notes only the boxes that are really run as dialogs and answers OK, so each tip can be
    // counted and none blocks the test.
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
        if (request.IsModalRun())
            tips.push_back(request.MessageId());
        return wxID_OK;
    });
    struct Case {
        int current, kind;
        bool flip, ignoreSubthread;
        int markAfter;
        bool tip;
    };
    // Asking for the mark that a row already has takes it away. For ignoring, the whole thread or
    // the subthread is meant depending on whether flip and the parameter differ: true with false,
    // or false with true, gives the subthread and its tip, while two equal values give the thread.
    // The stored mark is 2 either way.
    const Case cases[] = {
        {0, 1, true, false, 1, false},  // watch: the subthread flag does not count
        {1, 1, false, false, 0, false}, // watched: cleared
        {0, 2, false, false, 2, false}, // ignore the thread
        {2, 2, false, false, 0, false}, // ignored: cleared
        {0, 2, true, false, 2, true},   // ignore the subthread: the tip
        {0, 2, true, true, 2, false},   // the parameter turns the flag round
        {0, 2, false, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.kind << " " << c.flip << " " << c.ignoreSubthread);
        SetParamInt(PRM_Browser_IgnoreSubthread, c.ignoreSubthread);
        // SetWatch is told the current mark by its caller, so the row is given that same mark to
        // keep the two consistent.
        Data().GetSets().markMap.Set(1, c.current);
        tips.clear();
        List().SetWatch(BitSetOf({1}), c.current, c.kind, c.flip);
        EXPECT_EQ(List().GetRow(1, false).mark, c.markAfter);
        EXPECT_EQ(tips, c.tip ? std::vector<long>{long(kIgnoreSubthreadTip)} : std::vector<long>{});
    }
    SetMessageBoxHook(previous);
    SetParamInt(PRM_Browser_IgnoreSubthread, saved);
}

TEST_F(RetrievalTest, MarkRowsTellsTheChangedRows)
{
    HintLog& log = View();
    List().MarkRows(BitSetOf({0, 1, 2}), true, false, nullptr);  // row 0 has a body
    // Row 0 has its body already and is neither marked nor told, so the folder's third counter is
    // 2 and not 3.
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{0, 2, 1}, {0, 2, 2}}));
    EXPECT_EQ(Record().counters[2], 2u);
    log.seen.clear();
    List().MarkRows(BitSetOf({1}), false, false, nullptr);
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{0, 2, 1}}));
    EXPECT_EQ(List().GetRow(1, false).rowState, 0);
}

TEST_F(RetrievalTest, ANewSortOrderOfTheFolderReSortsTheList)
{
    HintLog& log = View();
    // The order is set at the folder manager and not at the list, so the new sort code shows that
    // the open document hears of it. The row map in the log shows that the views were told how the
    // rows moved.
    GetFolderMgr()->SetSortOrder(kFolder, 3);
    EXPECT_EQ(Data().GetSortCode(), 3);
    EXPECT_FALSE(log.maps.empty());
}

TEST_F(RetrievalTest, ARetrievedBodyIsToldAlsoWhenStoringItFails)
{
    HintLog& log = View();
    RetrievalPartList parts;
    parts.parts.resize(1);
    parts.parts[0].row = 1;
    // No body came: the row becomes unavailable and is told.
    EXPECT_FALSE(List().StoreRetrievedBody(1, parts, 0, false, 0));
    EXPECT_EQ(List().GetRow(1, false).rowState, 2);
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{0, 1, 1}}));

    // A body whose record cannot be written: the error passes on after the row was
    // told.
    m_view.reset();
    SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "IDX"));
    FileArrayBase::ReloadFailWrite();
    HintLog& again = View();
    uint32_t block;
    {
        // The body goes into the list's own data file under the list lock, which gives the next
        // call a real block. This works because the failure is set for the index alone.
        ArticleListLock lock(List());
        StoreWriter writer;
        writer.Open(&Data().GetDataFile());
        std::string text = articlestest::StoredText(MessageSpec());
        writer.Write(text.data(), uint32_t(text.size()));
        writer.Commit();
        block = writer.GetFirstBlock();
    }
    parts.parts[0].row = 2;
    // The record update fails and the exception leaves the call, but the log shows that the row
    // was announced all the same, so a view is not left with an outdated row.
    EXPECT_THROW(List().StoreRetrievedBody(2, parts, block, false, 10), std::exception);
    EXPECT_EQ(again.seen, (std::vector<HintLog::Seen>{{0, 1, 2}}));
    // TearDown drops the view before it resets this setting, so writes have to work again by now
    // for the closing list to save.
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
}

TEST_F(RetrievalTest, AStoredBodyIsToldForItsSectionRows)
{
    HintLog& log = View();
    List().NotifySectionRows(3, {-1, 3, 1, 4}, false);
    // The list of section rows may hold -1 for a section without a row, and the main row itself.
    // Both are passed over: row 3 is told once, as the main row, and rows 1 and 4 get the other
    // kind of change.
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{0, 1, 3}, {0, 2, 1}, {0, 2, 4}}));
    log.seen.clear();
    List().NotifySectionRows(0, {1, 2}, true);
    // With the last argument true the section rows are not told one by one; the main row is the
    // only entry in the log.
    EXPECT_EQ(log.seen, (std::vector<HintLog::Seen>{{0, 1, 0}}));
    EXPECT_EQ(Record().counters[0], 5u);
}

// Runs without the folder fixture, so it saves and restores the address parameter itself.
TEST(ArticleRowAuthorTest, AuthorTexts)
{
    int32_t saved = GetParamInt(PRM_Article_ShowFullAddress);
    struct Case {
        const char* author;
        const char* name;
    };
    // The name is taken from in front of the angle brackets or from the parentheses. An address
    // without a name stands for itself, and of several authors the first one counts.
    const Case cases[] = {
        {"Ann Smith <ann@x.example>", "Ann Smith"},
        {"bob@x.example (Bob)", "Bob"},
        {"bob@x.example", "bob@x.example"},
        {"First <a@x>, Second <b@x>", "First"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuthorDisplayName(c.author), c.name) << c.author;
    SetParamInt(PRM_Article_ShowFullAddress, 1);
    EXPECT_EQ(AuthorText("Ann Smith <ann@x.example>"), "Ann Smith <ann@x.example>");
    SetParamInt(PRM_Article_ShowFullAddress, 0);
    EXPECT_EQ(AuthorText("Ann Smith <ann@x.example>"), "Ann Smith");
    SetParamInt(PRM_Article_ShowFullAddress, saved);
}

} // namespace articlelisttest

namespace articlelisttest {

// Follows rows through three sets: the first holds those open for editing, the second those being
// sent, the third those still waiting, which the selection mirrors. SetSendState takes a row out
// of the queue, and UpdateOutgoing or ClearSendState decides whether it comes back.
TEST_F(ArticleListTest, TheOutboxSendSetsFollowEachSendStep)
{
    // Rows 0-2 wait to be sent (status 6), row 3 is held (4); 1 is mail, 2 news that
    // also goes by mail.
    std::vector<MessageSpec> specs(4);
    for (MessageSpec& spec : specs) {
        spec.status = 6;
        spec.flags = ArticleRec::FlagOutgoing;
    }
    specs[1].flags |= ArticleRec::FlagMail;
    specs[2].flags |= ArticleRec::FlagPartial;
    specs[3].status = 4;
    BuildAndClear(specs);
    View();
    List().CollectSent();
    EXPECT_EQ(Members(List().GetSelection()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Members(List().GetThirdSendSet()), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(List().HasSelection());

    // Open for editing, then being sent: out of the queue either way; unmarked, back.
    List().SetSendState(0, true);
    EXPECT_TRUE(List().GetFirstSendSet().Test(0));
    List().SetSendState(0, false);
    EXPECT_TRUE(List().GetSecondSendSet().Test(0) && !List().GetFirstSendSet().Test(0));
    // Row 0 has moved from editing to sending and is counted in neither case, which leaves rows 1
    // and 2.
    EXPECT_EQ(List().SelectionCount(), 2);
    List().ClearSendState(0);
    EXPECT_EQ(List().SelectionCount(), 3);
    EXPECT_TRUE(List().GetSecondSendSet().IsEmpty());

    // The steps run in order on the same rows. A failed post (kind 1) waits again with status 6, a
    // finished one gets 5. Row 2 needs two successes: after the post it still waits for its mail
    // copy, and the mail step then ends it. After the last step no row is left waiting.
    const struct {
        const char* what;
        int32_t row;
        int kind;
        bool mail;
        bool waits;
        int status;
    } steps[] = {
        {"a post that failed", 0, 1, false, true, 6},
        {"a post", 0, 0, false, false, 5},
        {"a mail", 1, 0, true, false, 5},
        {"the post of an article with a mail copy", 2, 0, false, true, 6},
        {"then its mail copy", 2, 0, true, false, 5},
        {"a held row", 3, 0, false, false, 5},
    };
    for (const auto& s : steps) {
        // Each step begins as a real one does, with the row marked as being sent, so the checks
        // below also show that the result clears that mark.
        List().SetSendState(s.row, false);
        EXPECT_EQ(List().UpdateOutgoing(s.row, s.kind, s.mail, 1000000000), s.waits) << s.what;
        EXPECT_EQ(List().GetSelection().Test(s.row), s.waits) << s.what;
        EXPECT_EQ(List().GetThirdSendSet().Test(s.row), s.waits) << s.what;
        EXPECT_FALSE(List().GetSecondSendSet().Test(s.row)) << s.what;
        EXPECT_EQ(List().GetRow(s.row, false).GetBodyState(), s.status) << s.what;
    }
    EXPECT_FALSE(List().HasSelection());

    // Rows outside the list change nothing.
    for (int32_t row : {-1, 4, 100}) {
        List().SetSendState(row, true);
        List().ClearSendState(row);
        EXPECT_FALSE(List().UpdateOutgoing(row, 1, false, 0)) << row;
        EXPECT_TRUE(List().GetFirstSendSet().IsEmpty()) << row;
        EXPECT_FALSE(List().HasSelection()) << row;
    }

    // Taking the queue back: the waiting rows lose their send flags and the queue empties.
    List().SetSendState(0, false);
    // Row 0 had status 5 after the steps above. Reporting a failed post puts it back into the
    // queue, which gives ResetSent something to take out.
    List().UpdateOutgoing(0, 1, false, 0);
    EXPECT_EQ(List().SelectionCount(), 1);
    List().ResetSent();
    EXPECT_FALSE(List().HasSelection());
    EXPECT_TRUE(List().GetThirdSendSet().IsEmpty());
    // Emptying the queue changes the state of the messages but removes none of them.
    EXPECT_EQ(List().GetRowCount(), 4);
}

} // namespace articlelisttest
