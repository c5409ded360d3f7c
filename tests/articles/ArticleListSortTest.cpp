// Re-sorting a folder on disk: the index rewritten in the new order with its sets and
// thread bits, the stored code, a failed rewrite that leaves everything as it was,
// and an empty folder.
#include "articles/data/ArticleListData.h"
#include "articles/sort/ArticleSorters.h"
#include "base/ModalHook.h"
#include "base/RowMap.h"
#include "content/MsgHeader.h"
#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/FileArray.h"
#include "tests/articles/SortFixture.h"

#include <wx/app.h>

#include <cerrno>
#include <map>
#include <random>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace articlelistsorttest {

using articlestest::MessageSpec;
using sortfixture::Spec;

class ListSortTest : public articlestest::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        m_flush = GetParamInt(PRM_Misc_FlushFileBuffers);
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
    }
    void TearDown() override
    {
        m_data.reset();
        SetParamInt(PRM_Misc_FlushFileBuffers, m_flush);
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        FolderTest::TearDown();
    }

    // The messages with the hashes the index records carry.
    void BuildFolder(const std::vector<MessageSpec>& specs)
    {
        Build(specs);
        sortfixture::SetThreadHashes(PathOf("IDX"), specs);
    }

    ArticleListData& Load()
    {
        m_data.reset();
        m_data = std::make_unique<ArticleListData>(nullptr, ArticleListDocSets{&m_queued, &m_active, &m_second, {}},
                                                   kFolder);
        return *m_data;
    }

    // The message ids of the rows in index order, read back through the data file.
    std::vector<std::string> RowIds(ArticleListData& data)
    {
        std::vector<std::string> ids;
        ListDataHeaderReader reader(data);
        for (int32_t row = 0; row < data.GetRowCount(); ++row) {
            ArticleRec rec;
            MsgHeader header;
            MsgLead lead;
            if (!data.ReadRecord(row, rec) || !reader.ReadRowHead(rec, header, lead))
                ids.push_back("?");
            else
                ids.push_back(header.GetMsgId());
        }
        return ids;
    }

    bool Exists(const char* extension) const { return access(PathOf(extension).c_str(), F_OK) == 0; }

    BitSet m_queued, m_active, m_second;
    std::unique_ptr<ArticleListData> m_data;
    int32_t m_flush = 0;
};

using Ids = std::vector<std::string>;

TEST_F(ListSortTest, TheIndexIsRewrittenInTheNewOrderAndTheSetsFollowTheRows)
{
    BuildFolder({Spec("<c>", "other", 200), Spec("<b>", "Re: topic", 300, "<a>"), Spec("<a>", "topic", 100)});
    ArticleListData& data = Load();
    data.GetSets().unread.Add(1);  // <b>
    data.GetSets().keep.Add(0);    // <c>
    data.GetSets().markMap.Set(2, 1);
    data.RecountUnread();

    RowMap positions;
    EXPECT_TRUE(data.SetSortOrder(52, positions));  // flat, date descending
    EXPECT_EQ(positions.Get(0), 1);
    EXPECT_EQ(positions.Get(1), 0);
    EXPECT_EQ(positions.Get(2), 2);
    EXPECT_FALSE(data.IsDirty());
    EXPECT_EQ(data.GetUnreadCount(), 1u);

    ArticleListData& flat = Load();
    EXPECT_EQ(RowIds(flat), (Ids{"<b>", "<c>", "<a>"}));
    EXPECT_EQ(flat.GetSortCode(), 52);
    EXPECT_TRUE(flat.GetSets().unread.Contains(0));
    EXPECT_TRUE(flat.GetSets().keep.Contains(1));
    EXPECT_EQ(flat.GetSets().markMap.Get(2), 1);
    for (int32_t row = 0; row < 3; ++row) {
        ArticleRec rec;
        ASSERT_TRUE(flat.ReadRecord(row, rec));
        EXPECT_TRUE(rec.HasListBit(liststate::ThreadRoot) && rec.HasListBit(liststate::ThreadEnd));
        EXPECT_EQ(rec.GetDepth(), 0);
    }

    // Threaded: <b> hangs below <a>; the watch on <a> covers its thread.
    EXPECT_TRUE(flat.SetSortOrder(60, positions));
    ArticleListData& threaded = Load();
    EXPECT_EQ(RowIds(threaded), (Ids{"<a>", "<b>", "<c>"}));
    ArticleRec a, b, c;
    ASSERT_TRUE(threaded.ReadRecord(0, a) && threaded.ReadRecord(1, b) && threaded.ReadRecord(2, c));
    EXPECT_TRUE(a.HasListBit(liststate::ThreadRoot));
    EXPECT_FALSE(a.HasListBit(liststate::ThreadEnd));
    EXPECT_EQ(b.GetDepth(), 1);
    EXPECT_TRUE(b.HasListBit(liststate::ThreadEnd));
    EXPECT_TRUE(c.HasListBit(liststate::ThreadRoot) && c.HasListBit(liststate::ThreadEnd));
    EXPECT_EQ(threaded.GetSets().markMap.Get(0), 1);
    EXPECT_EQ(threaded.GetSets().markMap.Get(1), 1);
    EXPECT_TRUE(threaded.GetSets().unread.Contains(1));
    EXPECT_TRUE(threaded.GetSets().keep.Contains(2));

    // By subject, from the stored heads.
    EXPECT_TRUE(threaded.SetSortOrder(58, positions));  // flat, subject descending
    EXPECT_EQ(RowIds(Load()), (Ids{"<b>", "<a>", "<c>"}));
}

// The subject keys made by one sort stay with the loaded rows for the next one,
// wherever the rows have moved in between.
TEST_F(ListSortTest, TextKeysStayWithTheLoadedRowsBetweenSorts)
{
    BuildFolder({Spec("<c>", "Re: Beta", 200), Spec("<b>", "gamma", 300), Spec("<a>", "ALPHA", 100)});
    ArticleListData& data = Load();
    RowMap positions;
    data.SetSortOrder(49, positions);  // flat, subject
    EXPECT_EQ(RowIds(data), (Ids{"<a>", "<c>", "<b>"}));
    EXPECT_EQ(data.GetSortKeys().GetCount(SortKeyCache::SubjectKeys), 3u);
    data.SetSortOrder(52, positions);  // flat, date descending
    EXPECT_EQ(RowIds(data), (Ids{"<b>", "<c>", "<a>"}));
    data.SetSortOrder(58, positions);  // flat, subject descending
    EXPECT_EQ(RowIds(data), (Ids{"<b>", "<c>", "<a>"}));
    EXPECT_EQ(data.GetSortKeys().GetCount(SortKeyCache::SubjectKeys), 3u);
}

// The keys made before the folder closed serve its next opening while its data file
// is as it was; a data file written since leaves them out, and only the folders
// closed last keep theirs.
TEST_F(ListSortTest, TextKeysOutliveTheClosingWhileTheDataFileStays)
{
    BuildFolder({Spec("<c>", "Re: Beta", 200), Spec("<b>", "gamma", 300), Spec("<a>", "ALPHA", 100)});
    RowMap positions;
    Load().SetSortOrder(49, positions);
    ArticleListData& again = Load();
    EXPECT_EQ(again.GetSortKeys().GetCount(SortKeyCache::SubjectKeys), 3u);
    again.SetSortOrder(58, positions);  // flat, subject descending
    EXPECT_EQ(RowIds(again), (Ids{"<b>", "<c>", "<a>"}));

    // The same messages with other subjects, written anew: the keys kept are not theirs.
    m_data.reset();
    BuildFolder({Spec("<c>", "zeta", 200), Spec("<b>", "gamma", 300), Spec("<a>", "ALPHA", 100)});
    ArticleListData& rebuilt = Load();
    EXPECT_EQ(rebuilt.GetSortKeys().GetCount(SortKeyCache::SubjectKeys), 0u);
    rebuilt.SetSortOrder(49, positions);
    EXPECT_EQ(RowIds(rebuilt), (Ids{"<a>", "<b>", "<c>"}));

    ArticleRec record;
    record.SetStoreBlock(5);
    record.SetMsgIdHash(7);
    auto someKeys = [&record] {
        auto keys = std::make_shared<SortKeyCache>();
        keys->Prepare(SortKeyCache::SubjectKeys, 0, 1);
        keys->Keep(SortKeyCache::SubjectKeys, record, "key");
        return keys;
    };
    const std::string data = PathOf("DAT");
    constexpr uint32_t kFirst = 0x500;
    const uint32_t last = kFirst + uint32_t(SortKeyCache::kKeptFolders);
    for (uint32_t folder = kFirst; folder <= last; ++folder)
        SortKeyCache::KeepForFolder(folder, data, someKeys());
    EXPECT_EQ(SortKeyCache::TakeForFolder(kFirst, data), nullptr);
    for (uint32_t folder = kFirst + 1; folder <= last; ++folder) {
        std::shared_ptr<SortKeyCache> keys = SortKeyCache::TakeForFolder(folder, data);
        ASSERT_NE(keys, nullptr) << folder;
        EXPECT_STREQ(keys->Find(SortKeyCache::SubjectKeys, record), "key");
        // Taken means gone.
        EXPECT_EQ(SortKeyCache::TakeForFolder(folder, data), nullptr);
    }
}

// Subjects and authors in other scripts (Cyrillic, Japanese, emoji; UTF-8, folded
// beyond ASCII) sort the same from the keys kept over a closing as from a cold sort.
TEST_F(ListSortTest, KeptKeysInOtherScriptsSortAsAColdSort)
{
    const struct {
        const char* id;
        const char* subject;
        const char* author;
    } rows[] = {
        {"<1>", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD <i@x>"},
        {"<2>", "Re: \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",
         "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD <j@x>"},
        {"<3>", "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\"\xE5\xB1\xB1\xE7\x94\xB0\" <y@x>"},
        {"<4>", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE4\xBB\xB6\xE5\x90\x8D", "\xF0\x9F\x98\x80 <e@x>"},
        {"<5>", "\xF0\x9F\x98\x80 smile", "Zed <z@x>"},
        {"<6>", "zeta \xF0\x9F\x8E\x89", "\xE5\xB1\xB1\xE7\x94\xB0 <y@y>"},
        {"<7>", "\xE3\x81\x82", "ann <a@x>"},
    };
    std::vector<MessageSpec> specs;
    int32_t date = 100;
    for (const auto& row : rows) {
        specs.push_back(Spec(row.id, row.subject, date));
        specs.back().author = row.author;
        date += 10;
    }
    BuildFolder(specs);
    RowMap positions;
    for (uint16_t code : {49, 58, 50, 59}) { // subject and author, up and down
        SCOPED_TRACE(code);
        SortKeyCache::DropForFolder(kFolder);
        ArticleListData& first = Load();
        first.SetSortOrder(51, positions);
        const Ids byDate = RowIds(first);
        first.SetSortOrder(code, positions);
        const Ids cold = RowIds(first);
        EXPECT_NE(cold, byDate);
        // Back by date and closed: the reopening sorts from the keys kept.
        first.SetSortOrder(51, positions);
        ArticleListData& warm = Load();
        EXPECT_GT(warm.GetSortKeys().GetCount(code == 49 || code == 58 ? SortKeyCache::SubjectKeys
                                                                       : SortKeyCache::AuthorKeys),
                  0u);
        warm.SetSortOrder(code, positions);
        EXPECT_EQ(RowIds(warm), cold);
    }
}

TEST_F(ListSortTest, AFailedRewriteLeavesTheIndexFileAndTheHeader)
{
    BuildFolder({Spec("<c>", "other", 200), Spec("<a>", "topic", 100)});
    ArticleListData& data = Load();
    data.GetSets().unread.Add(0);
    data.RecountUnread();
    std::vector<uint8_t> before = Bytes("IDX");
    uint16_t code = data.GetSortCode();

    SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "TID"));
    FileArrayBase::ReloadFailWrite();
    RowMap positions;
    try {
        data.SetSortOrder(51, positions);
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), kSortedRowsError);
    }
    EXPECT_EQ(Bytes("IDX"), before);
    EXPECT_EQ(data.GetSortCode(), code);
    EXPECT_TRUE(data.GetSets().unread.Contains(0));
    EXPECT_FALSE(data.GetSets().unread.Contains(1));
    EXPECT_EQ(access(PathOf("TID").c_str(), F_OK), -1);

    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    EXPECT_TRUE(data.SetSortOrder(51, positions));
    EXPECT_EQ(RowIds(Load()), (Ids{"<a>", "<c>"}));
    EXPECT_TRUE(m_data->GetSets().unread.Contains(1));
}

// The three rows of the folders below and their sets: <b> unread, <c> kept.
std::vector<MessageSpec> ThreeRows()
{
    return {Spec("<c>", "other", 200), Spec("<b>", "Re: topic", 300, "<a>"), Spec("<a>", "topic", 100)};
}

size_t RowOfId(const Ids& ids, const char* id) { return size_t(std::find(ids.begin(), ids.end(), id) - ids.begin()); }

// The sorted index is read at once while its file takes the index's name; when it
// cannot, the folder's close tries again, and says so when that fails too, leaving
// the index on disk as it was.
TEST_F(ListSortTest, ASortedIndexThatCannotTakeItsNameIsTriedAgainAtTheCloseAndToldWhenItStillCannot)
{
    BuildFolder(ThreeRows());
    std::vector<std::string> told;
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
        if (request.IsModalRun())
            return request.runDialog();
        told.push_back(request.text);
        return DefaultMessageBoxAnswer(request.style);
    });
    const std::string idx = PathOf("IDX"), aside = idx + ".aside";
    // A folder in the index's place: nothing can be renamed over it.
    auto block = [&] {
        ASSERT_EQ(rename(idx.c_str(), aside.c_str()), 0);
        ASSERT_EQ(mkdir(idx.c_str(), 0700), 0);
        testsupport::WriteFileText(idx + "/inside", "x");
    };
    // The index comes back only where the sorted one has not taken the name meanwhile:
    // the replacement runs on a thread of its own and may try again just then.
    auto unblock = [&] {
        ASSERT_EQ(unlink((idx + "/inside").c_str()), 0);
        ASSERT_EQ(rmdir(idx.c_str()), 0);
        if (link(aside.c_str(), idx.c_str()) != 0)
            ASSERT_EQ(errno, EEXIST);
        ASSERT_EQ(unlink(aside.c_str()), 0);
    };

    ArticleListData& data = Load();
    data.GetSets().unread.Add(1);
    data.RecountUnread();
    block();
    RowMap positions;
    EXPECT_TRUE(data.SetSortOrder(51, positions));
    EXPECT_EQ(RowIds(data), (Ids{"<a>", "<c>", "<b>"}));
    EXPECT_TRUE(data.GetIndexFile().IsReplacePending());
    unblock();
    m_data.reset();
    EXPECT_TRUE(told.empty());
    ArticleListData& sorted = Load();
    EXPECT_EQ(RowIds(sorted), (Ids{"<a>", "<c>", "<b>"}));
    EXPECT_EQ(sorted.GetSortCode(), 51);
    EXPECT_TRUE(sorted.GetSets().unread.Contains(2));
    EXPECT_FALSE(Exists("TID"));

    const std::vector<uint8_t> before = Bytes("IDX");
    block();
    EXPECT_TRUE(sorted.SetSortOrder(52, positions));
    EXPECT_EQ(RowIds(sorted), (Ids{"<b>", "<c>", "<a>"}));
    m_data.reset();
    EXPECT_EQ(told.size(), 1u) << "the close says the sorted index was not stored";
    unblock();
    EXPECT_EQ(Bytes("IDX"), before);
    EXPECT_FALSE(Exists("TID"));
    EXPECT_EQ(RowIds(Load()), (Ids{"<a>", "<c>", "<b>"}));
    SetMessageBoxHook(previous);
}

// A process killed while it sorts leaves the index whole in one of the orders, its
// sets following their rows and its stored code naming that order.
TEST_F(ListSortTest, AKilledSortLeavesOneWholeOrder)
{
    BuildFolder(ThreeRows());
    {
        ArticleListData& data = Load();
        data.GetSets().unread.Add(1);
        data.GetSets().keep.Add(0);
        data.SetModified();
        data.Save();
        m_data.reset();
    }
    const std::map<int, Ids> orders = {
        {51, {"<a>", "<c>", "<b>"}}, {52, {"<b>", "<c>", "<a>"}}, {60, {"<a>", "<b>", "<c>"}}};
    std::mt19937 random(20261217);
    std::map<int, int> seen;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        int begun[2];
        ASSERT_EQ(pipe(begun), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(begun[0]);
            // The child shares the parent's display connection: a busy cursor sent on
            // it mixes the two processes' replies and the toolkit ends the child.
            wxApp::SetInstance(nullptr);
            try {
                ArticleListData data(nullptr, ArticleListDocSets{}, kFolder);
                if (write(begun[1], "b", 1) != 1)
                    _exit(4);
                for (int i = 0;; ++i) {
                    RowMap positions;
                    data.SetSortOrder(i % 3 == 0 ? 52 : i % 3 == 1 ? 60 : 51, positions);
                    if (write(begun[1], "s", 1) != 1)
                        _exit(4);
                }
            } catch (...) {
                _exit(2);
            }
        }
        close(begun[1]);
        // The kill falls after a chosen number of finished sorts, so that the rounds
        // end in different orders however slowly a loaded machine sorts.
        const int finished = round % 4;
        for (int got = 0; got < 1 + finished;) {
            char byte = 0;
            const ssize_t n = read(begun[0], &byte, 1);
            if (n == 1)
                ++got;
            else if (n == 0 || errno != EINTR)
                break;
        }
        usleep(useconds_t(random() % 20001));
        kill(pid, SIGKILL);
        close(begun[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

        ArticleListData& data = Load();
        const Ids ids = RowIds(data);
        auto order = orders.find(data.GetSortCode());
        if (order != orders.end()) {
            ++seen[order->first];
            EXPECT_EQ(ids, order->second);
        } else {
            EXPECT_EQ(ids, (Ids{"<c>", "<b>", "<a>"})) << "code " << data.GetSortCode();
        }
        EXPECT_EQ(data.GetSets().unread.GetCount(), 1u);
        EXPECT_TRUE(data.GetSets().unread.Contains(int(RowOfId(ids, "<b>"))));
        EXPECT_EQ(data.GetSets().keep.GetCount(), 1u);
        EXPECT_TRUE(data.GetSets().keep.Contains(int(RowOfId(ids, "<c>"))));
        EXPECT_FALSE(Exists("TID"));
        EXPECT_FALSE(Exists("BID"));
        m_data.reset();
        if (HasFailure())
            return;
    }
    EXPECT_GE(seen.size(), 2u) << "the kills never fell between two sorts";
}

TEST_F(ListSortTest, AnEmptyFolderOnlyStoresTheCode)
{
    ArticleListData& data = Load();
    RowMap positions;
    EXPECT_TRUE(data.SetSortOrder(27, positions));
    EXPECT_EQ(data.GetSortCode(), 27);
    EXPECT_TRUE(data.IsDirty());
    EXPECT_EQ(positions.GetCount(), 0);
    EXPECT_EQ(access(PathOf("IDX").c_str(), F_OK), -1);
    EXPECT_FALSE(data.SetSortOrder(27, positions));
}

} // namespace articlelistsorttest
