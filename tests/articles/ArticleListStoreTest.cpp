// Messages put into a folder: the record and short line made from a header, rows
// appended and replaced (and a failed write undone), further locations merged into a
// row, the sections of multi-part rows, retrieved bodies filed and bodies stripped.
#include "articles/data/ArticleListData.h"
#include "articles/folder/FolderMailList.h"
#include "articles/folder/FragmentFolderSet.h"
#include "base/Arena.h"
#include "base/Endian.h"
#include "base/Hash.h"
#include "base/XError.h"
#include "content/ComposedStore.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "content/MsgHeader.h"
#include "sessions/RetrievalParts.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/BlkFile.h"
#include "store/ChainFormat.h"
#include "store/FolderMgr.h"
#include "store/FileArray.h"
#include "store/StoreFileNames.h"
#include "store/StoreStream.h"
#include "tests/articles/FolderFixture.h"
#include "tests/articles/SortFixture.h"
#include "tests/support/BitSetSupport.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace articleliststoretest {

using articlestest::FolderTest;
using articlestest::ReadChain;

MsgFields Fields(std::initializer_list<std::pair<const char*, const char*>> list)
{
    MsgFields fields;
    for (const auto& [name, value] : list)
        fields.Add(name, value);
    return fields;
}

// The columns of a stored short line, split at its tabs (CR LF cut).
std::vector<std::string> Columns(const std::string& line)
{
    std::vector<std::string> out;
    std::string text = line.substr(0, line.find('\r'));
    size_t at = 0;
    for (;;) {
        size_t tab = text.find('\t', at);
        out.push_back(text.substr(at, tab - at));
        if (tab == std::string::npos)
            return out;
        at = tab + 1;
    }
}

class ListStoreTest : public FolderTest {
protected:
    // Runs the child's work in a forked process that writes each row it has stored
    // (or committed) to the report pipe; after its first report the process is killed
    // at a random moment. last: the last row it reported. False when the process could
    // not run, reported nothing or was not ended by the kill.
    static bool RunAndKill(std::mt19937& random, int32_t& last, const std::function<void(int report)>& work)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid_t pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            try {
                work(fds[1]);
            } catch (...) {
                _exit(2);
            }
            _exit(4);
        }
        close(fds[1]);
        int32_t row = -1;
        const bool reported = read(fds[0], &row, sizeof row) == ssize_t(sizeof row);
        if (reported)
            usleep(useconds_t(random() % 30000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        last = row;
        while (read(fds[0], &row, sizeof row) == ssize_t(sizeof row))
            last = row;
        close(fds[0]);
        return reported && WIFSIGNALED(status);
    }
    void SetUp() override
    {
        FolderTest::SetUp();
        m_flush = GetParamInt(PRM_Misc_FlushFileBuffers);
        m_join = GetParamInt(PRM_Attachment_DeleteAfterJoin);
        m_unkeep = GetParamInt(PRM_Groups_UnkeepUnavailable);
        SetParamInt(PRM_Misc_FlushFileBuffers, 0);
        for (const char* extension : {"IDX", "DAT"})
            unlink(PathOf(extension).c_str());
    }
    void TearDown() override
    {
        m_data.reset();
        SetParamInt(PRM_Misc_FlushFileBuffers, m_flush);
        SetParamInt(PRM_Attachment_DeleteAfterJoin, m_join);
        SetParamInt(PRM_Groups_UnkeepUnavailable, m_unkeep);
        SetIniString("Debugging", "FailWrite", "");
        FileArrayBase::ReloadFailWrite();
        FolderTest::TearDown();
    }

    ArticleListData& Load()
    {
        m_data.reset();
        m_data = std::make_unique<ArticleListData>(nullptr, ArticleListDocSets{&m_queued, &m_active, &m_second, {}},
                                                   kFolder);
        m_data->SetName("alt.test");
        return *m_data;
    }

    // A stored message of the given text, committed and synced.
    uint32_t Store(const std::string& text)
    {
        StoreWriter writer;
        writer.Open(&m_data->GetDataFile());
        writer.Write(text.data(), uint32_t(text.size()));
        writer.CommitAndSync();
        return writer.GetFirstBlock();
    }

    // The way new messages arrive: record and line from the header, the line and the
    // article stored, the row appended.
    int32_t Add(const MsgFields& fields, int kind = 0, const std::string& body = "Body\r\n")
    {
        ArticleRec record;
        BlkFile* file = nullptr;
        std::string line = m_data->MakeRecordFromFields(fields, record, &file, kind, false, 0, nullptr, 0, false, false);
        EXPECT_EQ(file, &m_data->GetDataFile());
        std::ostringstream header;
        fields.WriteAll(header);
        return m_data->StoreRecord(-1, Store(line + header.str() + "\r\n" + body), record, 3);
    }

    // A header-only row (status 0) with the given short line; section lines make it
    // a section list.
    int32_t AddHeaderOnly(const std::string& text, bool sections = false, int status = 0)
    {
        ArticleRec record;
        record.Init();
        record.SetStatus(status);
        record.SetFlag(ArticleRec::FlagSections, sections);
        record.SetSize(10);
        int32_t row = m_data->StoreRecord(-1, Store(text), record, 10);
        // StoreRecord files a row as having its body; a header-only row has none.
        m_data->GetSets().body.Remove(row);
        return row;
    }

    // A short line with locations "$alt.test #1 <article>" and `sections` section
    // lines (of which `lines` are written), each with its own Message-ID.
    static std::string SectionList(const std::string& msgId, uint32_t sections, uint32_t lines)
    {
        std::ostringstream out;
        XrefList locations(1, "alt.test", 100);
        MsgHeader::WriteShort("post (1/3)", "author", msgId.c_str(), "", sections, locations, out);
        for (uint32_t s = 0; s < lines; ++s) {
            std::string id = "<s" + std::to_string(s) + msgId.substr(1);
            XrefList sectionLocations(1, "alt.test", 200 + s);
            std::string subject = "post (" + std::to_string(s + 1) + "/3)";
            MsgHeader::WriteFull("post (1/3)", "author", msgId.c_str(), &locations, s, subject.c_str(), "author",
                                 id.c_str(), "", 10, sectionLocations, out);
        }
        return std::move(out).str();
    }

    // The folder's data the helpers read: the test's own, or a list's.
    ArticleListData& Current() { return m_current ? *m_current : *m_data; }

    std::string Chain(int32_t row)
    {
        ArticleRec record;
        EXPECT_TRUE(Current().ReadRecord(row, record));
        return ReadChain(Current().GetDataFile(), record.GetStoreBlock());
    }

    ArticleRec Record(int32_t row)
    {
        ArticleRec record{};
        EXPECT_TRUE(Current().ReadRecord(row, record));
        return record;
    }

    BitSet m_queued, m_active, m_second;
    std::unique_ptr<ArticleListData> m_data;
    ArticleListData* m_current = nullptr;
    int32_t m_flush = 0, m_join = 1, m_unkeep = 1;
};

// ---- records made from header fields ------------------------------------------------

TEST_F(ListStoreTest, RecordsAndLinesFromHeaderFields)
{
    ArticleListData& data = Load();
    struct Case {
        const char* name;
        MsgFields fields;
        int kind;
        bool outgoing;
        bool mail;
        const char* author;
    };
    const Case cases[] = {
        {"kind 2, Bcc only", Fields({{"From", "a@x"}, {"Bcc", "b@y"}}), 2, false, true, "a@x"},
        {"kind 2, blank To", Fields({{"From", "a@x"}, {"To", "  "}}), 2, false, false, "a@x"},
        {"kind 1 without recipients", Fields({{"From", "a@x"}}), 1, false, true, "a@x"},
        {"kind 0 with To", Fields({{"From", "a@x"}, {"To", "b@y"}}), 0, false, false, "a@x"},
        {"outgoing news with To", Fields({{"Newsgroups", "alt.test"}, {"To", "b@y"}, {"From", "me"}}), 2, true, true,
         "b@y"},
        {"outgoing news", Fields({{"Newsgroups", "alt.test,alt.x"}, {"From", "me"}}), 0, true, false,
         "alt.test,alt.x"},
        {"outgoing news with To, kind 0", Fields({{"Newsgroups", "alt.test"}, {"To", "b@y"}}), 0, true, false,
         "alt.test, b@y"},
        {"outgoing mail, Apparently-To", Fields({{"Apparently-To", "c@z"}}), 1, true, true, "c@z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArticleRec record;
        std::string line = data.MakeRecordFromFields(c.fields, record, nullptr, c.kind, c.outgoing, 7, nullptr, 0,
                                                     false, false);
        EXPECT_EQ(record.IsMail(), c.mail);
        EXPECT_EQ(record.IsOutgoing(), c.outgoing);
        EXPECT_EQ(Columns(line).at(1), c.author);
        EXPECT_EQ(record.GetLocale(), 7);
    }
}

TEST_F(ListStoreTest, RecordOfAReplyWithTabsInItsSubject)
{
    ArticleListData& data = Load();
    MsgFields fields = Fields({{"Subject", "Re: a\tb"},
                               {"From", "x@y"},
                               {"Message-ID", " <m@x> "},
                               {"References", "<a@x> <b@x>"},
                               {"In-Reply-To", "<c@x>"},
                               {"Date", "Sat, 1 Jan 2000 00:00:00 +0000"}});
    ArticleRec record;
    std::string line = data.MakeRecordFromFields(fields, record, nullptr, 0, false, 0, nullptr, 2, true, true);
    std::vector<std::string> columns = Columns(line);
    EXPECT_EQ(columns.at(0), "Re: a b");
    EXPECT_EQ(columns.at(2), "<m@x>");
    EXPECT_EQ(columns.at(4), "0");
    // In-Reply-To joins the references as the newest: it is the parent.
    EXPECT_EQ(record.GetParentHash(), uint32_t(HashStringPrime("<c@x>")));
    EXPECT_EQ(columns.at(3).substr(0, 4), "#  3");
    EXPECT_TRUE(record.HasFlag(ArticleRec::FlagManyRefs));
    EXPECT_EQ(record.GetMsgIdHash(), HashStringPrime("<m@x>"));
    EXPECT_TRUE(record.IsReplySubject());
    EXPECT_EQ(record.GetDate(), 946684800);
    EXPECT_EQ(record.GetBodyState(), 1);
    EXPECT_EQ(record.GetListState() & 0x1C13, 0x1000 | 0x0800 | 0x0003);  // keep, ignored, no unread, own thread

    // A reply whose In-Reply-To is among its references adds nothing.
    MsgFields again = Fields({{"References", "<a@x>"}, {"In-Reply-To", "<a@x>"}});
    data.MakeRecordFromFields(again, record, nullptr, 0, false, 0, nullptr, 0, false, false);
    EXPECT_FALSE(record.HasFlag(ArticleRec::FlagManyRefs));
    EXPECT_EQ(record.GetParentHash(), uint32_t(HashStringPrime("<a@x>")));
    EXPECT_TRUE(record.HasListBit(0x0010));
}

TEST_F(ListStoreTest, FragmentsOfAPartialMessage)
{
    ArticleListData& data = Load();
    FragmentFolderSet collector;
    const char* type = "message/partial; id=\"whole@x\"; number=3; total=3";
    MsgFields fields = Fields({{"Message-ID", "<frag3@x>"}, {"Content-Type", type}});
    ArticleRec record;
    std::string line = data.MakeRecordFromFields(fields, record, nullptr, 1, false, 0, &collector, 0, false, false);
    EXPECT_EQ(Columns(line).at(4), "2");
    EXPECT_EQ(Columns(line).at(2), "whole@x");
    EXPECT_EQ(record.GetMsgIdHash(), HashStringPrime("whole@x"));
    EXPECT_TRUE(record.HasFlag(ArticleRec::FlagPartial));
    EXPECT_TRUE(record.HasFlag(ArticleRec::FlagB3));
    EXPECT_TRUE(collector.Contains(DocKey(DK_ArticleList, 0, kFolder)));

    // The first of three is not the last; a second fragment names the folder once.
    MsgFields first = Fields({{"Content-Type", "message/partial; id=\"whole@x\"; number=1; total=3"}});
    line = data.MakeRecordFromFields(first, record, nullptr, 1, false, 0, &collector, 0, false, false);
    EXPECT_EQ(Columns(line).at(4), "0");
    EXPECT_FALSE(record.HasFlag(ArticleRec::FlagB3));
    EXPECT_EQ(collector.GetCount(), 1u);

    // Without a collector a fragment is an ordinary message.
    line = data.MakeRecordFromFields(fields, record, nullptr, 1, false, 0, nullptr, 0, false, false);
    EXPECT_EQ(Columns(line).at(2), "<frag3@x>");
    EXPECT_FALSE(record.HasFlag(ArticleRec::FlagPartial));

    static std::vector<uint32_t> combined;
    combined.clear();
    FragmentFolderSet::Combiner old = FragmentFolderSet::SetCombiner([](const DocKey& key) {
        combined.push_back(key[2]);
        return int32_t(0);
    });
    collector.CombineAll();
    FragmentFolderSet::SetCombiner(old);
    EXPECT_EQ(combined, (std::vector<uint32_t>{kFolder}));
}

// ---- rows written -------------------------------------------------------------------------

TEST_F(ListStoreTest, AppendedRowsAreInTheIndexAndStateAfterReopening)
{
    ArticleListData& data = Load();
    ASSERT_EQ(Add(Fields({{"Subject", "one"}, {"Message-ID", "<1@x>"}})), 0);
    ASSERT_EQ(Add(Fields({{"Subject", "two"}, {"Message-ID", "<2@x>"}, {"To", "me"}}), 1), 1);
    EXPECT_EQ(data.GetUnreadCount(), 2u);
    EXPECT_TRUE(data.GetSets().body.Contains(1));
    Load();
    ArticleListData& again = *m_data;
    ASSERT_EQ(again.GetRowCount(), 2);
    EXPECT_EQ(again.GetUnreadCount(), 2u);
    EXPECT_TRUE(again.GetDamagedCopy().empty());
    EXPECT_EQ(Record(1).GetSize(), 3);
    EXPECT_TRUE(Record(1).IsMail());
    EXPECT_EQ(Chain(1).substr(0, 8), "two\t\t<2@");
    EXPECT_NE(Chain(1).find("\r\n\r\nBody\r\n"), std::string::npos);
}

TEST_F(ListStoreTest, ReplacingARowFreesItsOldMessageOnlyAfterTheIndexIsWritten)
{
    ArticleListData& data = Load();
    Add(Fields({{"Subject", "one"}, {"Message-ID", "<1@x>"}}));
    ArticleRec record = Record(0);
    uint32_t oldBlock = record.GetStoreBlock();
    uint32_t newBlock = Store("new\t\t<1@x>\t\t0\t\r\n");

    // A failed index write keeps the old message and row; the new message is the
    // caller's.
    SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "TID"));
    FileArrayBase::ReloadFailWrite();
    ArticleRec replacement = record;
    replacement.SetListBit(0x1000, true);
    EXPECT_THROW(data.StoreRecord(0, newBlock, replacement, 5), XError);
    EXPECT_EQ(data.GetRowCount(), 1);
    EXPECT_FALSE(data.GetSets().keep.Contains(0));
    EXPECT_EQ(Record(0).GetStoreBlock(), oldBlock);
    EXPECT_EQ(Chain(0).substr(0, 4), "one\t");

    // A failed append leaves no row behind and no unread count.
    ArticleRec fresh = record;
    EXPECT_THROW(data.StoreRecord(-1, newBlock, fresh, 5), XError);
    EXPECT_EQ(data.GetRowCount(), 1);
    EXPECT_FALSE(data.GetSets().unread.Contains(1));
    EXPECT_EQ(data.GetUnreadCount(), 1u);

    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    EXPECT_EQ(data.StoreRecord(0, newBlock, replacement, 5), 0);
    EXPECT_TRUE(data.GetSets().keep.Contains(0));
    EXPECT_EQ(Chain(0).substr(0, 4), "new\t");
    EXPECT_TRUE(data.GetDataFile().IsBlockInState(oldBlock, false, true));
    Load();
    EXPECT_EQ(m_data->GetRowCount(), 1);
    EXPECT_EQ(Record(0).GetSize(), 5);
    EXPECT_TRUE(m_data->GetSets().keep.Contains(0));
}

// Messages appended by a process killed at any moment: every row it reported as
// stored is there after reopening, with its message.
TEST_F(ListStoreTest, KilledWhileAppendingKeepsEveryCommittedMessage)
{
    Load();
    m_data.reset();
    std::mt19937 random(11);
    int32_t committed = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int32_t last = -1;
        ASSERT_TRUE(RunAndKill(random, last, [&](int report) {
            Load();
            for (int i = 0;; ++i) {
                std::string id = "<" + std::to_string(i) + "@k>";
                int32_t row = Add(Fields({{"Subject", "k"}, {"Message-ID", id.c_str()}}));
                if (write(report, &row, sizeof row) != sizeof row)
                    _exit(3);
            }
        }));
        ArticleListData& data = Load();
        EXPECT_TRUE(data.GetDamagedCopy().empty());
        ASSERT_GT(data.GetRowCount(), last);
        EXPECT_GE(last, committed);
        for (int32_t r = 0; r <= last; ++r) {
            std::string text = Chain(r);
            ASSERT_EQ(text.substr(0, 2), "k\t") << r;
        }
        EXPECT_EQ(data.GetUnreadCount(), uint32_t(data.GetRowCount()));
        committed = data.GetRowCount();
        m_data.reset();
        if (HasFailure())
            return;
    }
}

// An append batch holds new rows in memory: they read as rows at once and reach the
// index file at the batch's commit, before anything else goes through the file, and
// at its end; a failed commit keeps them for the next.
TEST_F(ListStoreTest, AppendBatchCommitsTheIndexOncePerBatch)
{
    ArticleListData& data = Load();
    Add(Fields({{"Subject", "first"}, {"Message-ID", "<0@x>"}}));
    auto onDisk = [] { return ArticleListData::ReadRowCountFromFile(kFolder); };

    data.BeginAppends();
    data.BeginAppends();  // batches nest: only the outer end commits
    for (int i = 1; i <= 3; ++i) {
        std::string id = "<" + std::to_string(i) + "@x>";
        ASSERT_EQ(Add(Fields({{"Subject", "held"}, {"Message-ID", id.c_str()}})), i);
    }
    EXPECT_EQ(onDisk(), 1);
    EXPECT_EQ(data.GetRowCount(), 4);
    EXPECT_EQ(data.GetHeldRowCount(), 3);
    EXPECT_EQ(data.GetUnreadCount(), 4u);
    EXPECT_EQ(Chain(3).substr(0, 5), "held\t");
    data.EndAppends();
    EXPECT_EQ(onDisk(), 1);

    // The file read directly names every row.
    ArticleRec last;
    EXPECT_TRUE(data.GetIndexFile().ReadOne(4, last));
    EXPECT_EQ(last.GetStoreBlock(), Record(3).GetStoreBlock());
    EXPECT_EQ(onDisk(), 4);
    EXPECT_EQ(data.GetHeldRowCount(), 0);

    // A row written over commits the held ones first, then itself.
    Add(Fields({{"Subject", "five"}, {"Message-ID", "<5@x>"}}));
    ArticleRec over = Record(4);
    over.SetListBit(0x1000, true);
    ASSERT_EQ(data.StoreRecord(1, Store("over\t\t<1@x>\t\t0\t\r\n"), over, 7), 1);
    EXPECT_EQ(onDisk(), 5);

    // A failed commit leaves the rows held and readable; the next one writes them.
    Add(Fields({{"Subject", "six"}, {"Message-ID", "<6@x>"}}));
    SetIniString("Debugging", "FailWrite", FolderFileName(kFolder, "TID"));
    FileArrayBase::ReloadFailWrite();
    EXPECT_THROW(data.CommitAppends(), XError);
    EXPECT_EQ(data.GetHeldRowCount(), 1);
    EXPECT_EQ(data.GetRowCount(), 6);
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    data.EndAppends();
    EXPECT_EQ(data.GetHeldRowCount(), 0);
    EXPECT_EQ(onDisk(), 6);

    Load();
    ASSERT_EQ(m_data->GetRowCount(), 6);
    EXPECT_TRUE(m_data->GetDamagedCopy().empty());
    EXPECT_EQ(m_data->GetUnreadCount(), 6u);
    EXPECT_TRUE(m_data->GetSets().keep.Contains(1));
    EXPECT_EQ(Record(1).GetSize(), 7);
    const char* subjects[] = {"first", "over", "held", "held", "five", "six"};
    for (int32_t r = 0; r < 6; ++r)
        EXPECT_EQ(Chain(r).substr(0, strlen(subjects[r]) + 1), std::string(subjects[r]) + "\t") << r;
}

// Messages appended in batches by a process killed at any moment: every row of a
// batch it had committed is there after reopening, with its message, and the held
// rows it had not committed leave neither a row nor a damaged index.
TEST_F(ListStoreTest, KilledWhileAppendingInBatchesKeepsEveryCommittedBatch)
{
    Load();
    m_data.reset();
    std::mt19937 random(12);
    int32_t committed = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int32_t last = -1;
        ASSERT_TRUE(RunAndKill(random, last, [&](int report) {
            ArticleListData& data = Load();
            data.BeginAppends();
            for (int i = 0;; ++i) {
                std::string id = "<" + std::to_string(i) + "@k>";
                MsgFields fields = Fields({{"Subject", "k"}, {"Message-ID", id.c_str()}});
                ArticleRec record;
                BlkFile* file = nullptr;
                std::string line =
                    data.MakeRecordFromFields(fields, record, &file, 0, false, 0, nullptr, 0, false, false);
                // Committed, not synced: the batch commit syncs the data file.
                StoreWriter writer;
                writer.Open(file);
                writer.Write(line.data(), uint32_t(line.size()));
                writer.Write("\r\nBody\r\n", 8);
                writer.Commit();
                int32_t row = data.StoreRecord(-1, writer.GetFirstBlock(), record, 3);
                if (i % 5 == 4) {
                    data.CommitAppends();
                    if (write(report, &row, sizeof row) != sizeof row)
                        _exit(3);
                }
            }
        }));
        ArticleListData& data = Load();
        EXPECT_TRUE(data.GetDamagedCopy().empty());
        ASSERT_GT(data.GetRowCount(), last);
        EXPECT_GT(data.GetRowCount(), committed);
        for (int32_t r = 0; r < data.GetRowCount(); ++r) {
            std::string text = Chain(r);
            ASSERT_EQ(text.substr(0, 2), "k\t") << r;
            ASSERT_NE(text.find("\r\nBody\r\n"), std::string::npos) << r;
        }
        EXPECT_EQ(data.GetUnreadCount(), uint32_t(data.GetRowCount()));
        committed = data.GetRowCount();
        m_data.reset();
        if (HasFailure())
            return;
    }
}

// ---- locations merged -----------------------------------------------------------------

TEST_F(ListStoreTest, MergingLocationsOfAnArticle)
{
    ArticleListData& data = Load();
    std::ostringstream line;
    XrefList first(1, "alt.test", 100);
    MsgHeader::WriteShort("s", "a", "<h@x>", "", 0, first, line);
    int32_t headerOnly = AddHeaderOnly(line.str());
    int32_t withBody = Add(Fields({{"Message-ID", "<b@x>"}}));
    int32_t sectioned = AddHeaderOnly(SectionList("<p@x>", 3, 3), true);

    EXPECT_EQ(data.MergeLocation(nullptr, headerOnly, "<other@x>", "alt.test", 2, 7), 0);
    EXPECT_EQ(data.MergeLocation(nullptr, withBody, nullptr, "alt.test", 2, 7), 1);
    EXPECT_EQ(data.MergeLocation(nullptr, sectioned, nullptr, "alt.test", 2, 7), 0);
    EXPECT_EQ(data.MergeLocation(nullptr, 99, nullptr, "alt.test", 2, 7), 0);

    // A second server: the line is rewritten with both locations.
    EXPECT_EQ(data.MergeLocation(nullptr, headerOnly, "<h@x>", "alt.test", 2, 7), 3);
    std::string merged = Chain(headerOnly);
    EXPECT_EQ(Columns(merged).at(5), "$alt.test #1 100 #2 7");
    EXPECT_EQ(Columns(merged).at(2), "<h@x>");
    // The same again: known, nothing written.
    EXPECT_EQ(data.MergeLocation(nullptr, headerOnly, "<h@x>", "alt.test", 2, 7), 2);
    EXPECT_EQ(Chain(headerOnly), merged);
    // Another group of the first server.
    ArticleRec record = Record(headerOnly);
    EXPECT_EQ(data.MergeLocation(&record, headerOnly, "<h@x>", "alt.other", 1, 5), 3);
    EXPECT_NE(Chain(headerOnly).find("$alt.other #1 5"), std::string::npos);
}

// ---- sections -------------------------------------------------------------------------------

TEST_F(ListStoreTest, SectionsOfAMultiPartRow)
{
    ArticleListData& data = Load();
    int32_t row = AddHeaderOnly(SectionList("<p@x>", 3, 3), true);
    int32_t broken = AddHeaderOnly(SectionList("<q@x>", 3, 2), true);
    int32_t plain = Add(Fields({{"Subject", "plain"}, {"Message-ID", "<n@x>"}}));

    uint32_t count = 0, lines = 0;
    BitSet numbers;
    data.GetSectionNumbers(row, count, &lines, &numbers);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(numbers.Count(), 3);
    EXPECT_TRUE(numbers.Test(0) && numbers.Test(2));
    data.GetSectionNumbers(broken, count, &lines, &numbers);
    EXPECT_EQ(lines, 2u);
    count = 77;
    data.GetSectionNumbers(plain, count);
    EXPECT_EQ(count, 77u);
    EXPECT_FALSE(data.SectionsBroken(Record(row)));
    EXPECT_TRUE(data.SectionsBroken(Record(broken)));
    EXPECT_FALSE(data.SectionsBroken(Record(plain)));

    Arena arena;
    ArticleListData::JoinItem* items = nullptr;
    std::vector<std::string> subjects;
    ASSERT_EQ(data.GetSectionList(row, arena, items, subjects), 3u);
    EXPECT_EQ(items[2].row, row);
    EXPECT_EQ(items[2].section, 2u);
    EXPECT_EQ(subjects, (std::vector<std::string>{"post (1/3)", "post (2/3)", "post (3/3)"}));
    ASSERT_EQ(data.GetSectionList(broken, arena, items, subjects), 3u);
    EXPECT_EQ(items[2].row, -1);
    ASSERT_EQ(data.GetSectionList(plain, arena, items, subjects), 1u);
    EXPECT_EQ(subjects.at(0), "plain");
    m_queued.Set(plain);
    EXPECT_EQ(data.GetSectionList(plain, arena, items, subjects), 0u);
    m_queued.ClearAll();
    EXPECT_EQ(data.GetSectionList(10, arena, items, subjects), 0u);

    MsgHeader header;
    bool isList = false;
    ArticleRec record;
    ASSERT_TRUE(data.ReadPartHeader(row, 1, header, isList, record));
    EXPECT_TRUE(isList);
    EXPECT_STREQ(header.GetMsgId(), "<s1p@x>");
    EXPECT_STREQ(header.GetSubject(), "post (2/3)");
    EXPECT_FALSE(data.ReadPartHeader(broken, 2, header, isList, record));
    ASSERT_TRUE(data.ReadPartHeader(plain, 5, header, isList, record));
    EXPECT_FALSE(isList);
    EXPECT_STREQ(header.GetSubject(), "plain");

    NamePool pool;
    RetrievalPartList parts;
    int32_t size = 0;
    ASSERT_TRUE(data.GetRetrievalParts(row, pool, arena, parts, size, false));
    ASSERT_EQ(parts.GetCount(), 3u);
    EXPECT_TRUE(parts.sections);
    EXPECT_STREQ(parts.parts[1].msgId, "<s1p@x>");
    ASSERT_EQ(parts.parts[1].locations.GetCount(), 1u);
    EXPECT_EQ(parts.parts[1].locations.GetEntry(0).GetArticle(), 201u);
    EXPECT_STREQ(parts.parts[1].locations.GetEntry(0).GetGroup(), "alt.test");
    EXPECT_EQ(size, 10);
    // A row with its body: only when asked, and then nothing to fetch.
    EXPECT_FALSE(data.GetRetrievalParts(plain, pool, arena, parts, size, false));
    ASSERT_TRUE(data.GetRetrievalParts(plain, pool, arena, parts, size, true));
    ASSERT_EQ(parts.GetCount(), 1u);
    EXPECT_EQ(parts.parts[0].msgId, nullptr);
}

// The largest section count is taken by the join, the retrieval and the look-up of
// one section line; a larger one is damage: the row is one part.
TEST_F(ListStoreTest, SectionCountLimits)
{
    ArticleListData& data = Load();
    const uint32_t kMax = articlelistdata::kMaxSections;
    int32_t full = AddHeaderOnly(SectionList("<f@x>", kMax, 3), true);
    int32_t over = AddHeaderOnly(SectionList("<o@x>", kMax + 1, 3), true);
    Arena arena;
    ArticleListData::JoinItem* items = nullptr;
    std::vector<std::string> subjects;
    EXPECT_EQ(data.GetSectionList(full, arena, items, subjects), kMax);
    EXPECT_EQ(data.GetSectionList(over, arena, items, subjects), 1u);
    NamePool pool;
    RetrievalPartList parts;
    int32_t size = 0;
    ASSERT_TRUE(data.GetRetrievalParts(full, pool, arena, parts, size, false));
    EXPECT_EQ(parts.GetCount(), kMax);
    ASSERT_TRUE(data.GetRetrievalParts(over, pool, arena, parts, size, false));
    EXPECT_EQ(parts.GetCount(), 1u);
    EXPECT_STREQ(parts.parts[0].msgId, "<o@x>");
    MsgHeader header;
    bool isList = false;
    ArticleRec record;
    EXPECT_TRUE(data.ReadPartHeader(full, 1, header, isList, record));
    EXPECT_TRUE(isList);
    EXPECT_FALSE(data.ReadPartHeader(over, 1, header, isList, record));
}

// ---- retrieved bodies -----------------------------------------------------------------------

class RetrievedBodyTest : public ListStoreTest {
protected:
    // Three header-only part rows and the joined message built from them.
    void BuildParts()
    {
        Load();
        for (int i = 0; i < 3; ++i) {
            std::ostringstream line;
            XrefList locations(1, "alt.test", uint64_t(10 + i));
            std::string subject = "file (" + std::to_string(i + 1) + "/3)";
            std::string id = "<part" + std::to_string(i) + "@x>";
            MsgHeader::WriteShort(subject.c_str(), "poster", id.c_str(), "", 0, locations, line);
            AddHeaderOnly(line.str());
            m_data->GetSets().unread.Add(i);
        }
        m_parts.sections = true;
        m_parts.parts.resize(3);
        for (int i = 0; i < 3; ++i)
            m_parts.parts[size_t(i)].row = i;
        m_data->GetSets().retrievalMarks.Set(1, 1);
        m_queued.Set(2);
        m_data->RecountUnread();
    }

    // The joined body as body retrieval stores it: the section message and the text.
    uint32_t Joined(uint32_t& sections)
    {
        std::unique_ptr<StoreWriter> writer = m_data->BuildSectionMessage(0, m_parts, sections);
        static const char body[] = "From: poster\r\n\r\njoined\r\n";
        writer->Write(body, sizeof body - 1);
        writer->CommitAndSync();
        return writer->GetFirstBlock();
    }

    RetrievalPartList m_parts;
};

TEST_F(RetrievedBodyTest, AJoinedBodyIsStoredInTheFirstRowAndThePartRowsGo)
{
    BuildParts();
    SetParamInt(PRM_Attachment_DeleteAfterJoin, 1);
    uint32_t sections = 0;
    uint32_t block = Joined(sections);
    std::string text = ReadChain(m_data->GetDataFile(), block);
    // The lead area, the short line counting three sections, one line per part.
    std::istringstream in(text.substr(32));
    MsgHeader head(in, 0);
    EXPECT_EQ(head.GetSections(), 3u);
    EXPECT_STREQ(head.GetMsgId(), "<part0@x>");
    EXPECT_EQ(sections, uint32_t(text.find('\n') + 1 - 32));
    std::string servers = head.GetServers();
    XrefList locations(servers.data(), "alt.test", 0);
    for (uint32_t i = 0; i < 3; ++i) {
        MsgHeader line(head, locations, in, 0);
        EXPECT_EQ(line.GetSectionNumber(), i);
        EXPECT_EQ(std::string(line.GetMsgId()), "<part" + std::to_string(i) + "@x>");
    }

    uint32_t oldBlock = Record(0).GetStoreBlock();
    EXPECT_TRUE(m_data->StoreRetrievedBody(0, m_parts, block, false, 42));
    ASSERT_EQ(m_data->GetRowCount(), 1);
    ArticleRec record = Record(0);
    EXPECT_EQ(record.GetStoreBlock(), block);
    EXPECT_EQ(record.GetBodyState(), 1);
    EXPECT_EQ(record.GetSize(), 42);
    EXPECT_TRUE(record.HasSections());
    EXPECT_TRUE(m_data->GetSets().body.Contains(0));
    EXPECT_TRUE(m_data->GetSets().unread.Contains(0));
    EXPECT_EQ(m_data->GetUnreadCount(), 1u);
    EXPECT_TRUE(m_data->GetDataFile().IsBlockInState(oldBlock, false, true));
    EXPECT_NE(Chain(0).find("joined"), std::string::npos);
}

TEST_F(RetrievedBodyTest, WithoutDeleteAfterJoinThePartRowsStayRead)
{
    BuildParts();
    SetParamInt(PRM_Attachment_DeleteAfterJoin, 0);
    m_data->GetSets().unread.Remove(0);
    uint32_t sections = 0;
    uint32_t block = Joined(sections);
    EXPECT_FALSE(m_data->StoreRetrievedBody(0, m_parts, block, true, 42));
    ASSERT_EQ(m_data->GetRowCount(), 3);
    // keep-read: the first row stays read, as it was; the part rows are read.
    EXPECT_EQ(m_data->GetUnreadCount(), 0u);
    EXPECT_FALSE(m_data->GetSets().retrievalMarks.IsMarked(1));
    EXPECT_FALSE(m_queued.Test(2));
    EXPECT_EQ(Record(1).GetBodyState(), 0);
}

TEST_F(RetrievedBodyTest, NoBodyMarksAHeaderOnlyRowUnavailable)
{
    BuildParts();
    RetrievalPartList one;
    one.parts.resize(1);
    one.parts[0].row = 1;
    struct Case {
        int status;
        bool unkeep;
        int expected;
        bool kept;
    };
    for (const Case& c : {Case{0, true, 2, false}, Case{0, false, 2, true}, Case{3, true, 3, true}}) {
        SCOPED_TRACE(c.status * 10 + c.unkeep);
        ArticleRec record = Record(1);
        record.SetStatus(c.status);
        m_data->WriteRecord(1, record);
        m_data->GetSets().keep.Add(1);
        SetParamInt(PRM_Groups_UnkeepUnavailable, c.unkeep);
        EXPECT_FALSE(m_data->StoreRetrievedBody(1, one, 0, false, 0));
        EXPECT_EQ(Record(1).GetBodyState(), c.expected);
        EXPECT_EQ(m_data->GetSets().keep.Contains(1), c.kept);
        EXPECT_FALSE(m_data->GetSets().unread.Contains(1));
    }
    // A body for a row that is gone is freed, not left without a row.
    uint32_t block = Store("orphan");
    EXPECT_FALSE(m_data->StoreRetrievedBody(9, one, block, false, 1));
    EXPECT_TRUE(m_data->GetDataFile().IsBlockInState(block, false, true));
}

TEST_F(ListStoreTest, StrippingBodies)
{
    ArticleListData& data = Load();
    int32_t plain = Add(Fields({{"Subject", "plain"}, {"Message-ID", "<p@x>"}}));
    int32_t kept = Add(Fields({{"Subject", "kept"}}));
    int32_t mail = Add(Fields({{"Subject", "mail"}}), 1);
    ArticleRec record;
    std::string line = data.MakeRecordFromFields(Fields({{"Subject", "out"}, {"Newsgroups", "alt.test"}}), record,
                                                 nullptr, 0, true, 0, nullptr, 0, false, false);
    int32_t outgoing = data.StoreRecord(-1, Store(line + "\r\nbody\r\n"), record, 1);
    int32_t headerOnly = AddHeaderOnly("h\t\t<h@x>\t\t0\t\r\n");
    data.GetSets().keep.Add(kept);

    for (int32_t row : {kept, mail, outgoing, headerOnly})
        EXPECT_FALSE(data.StripBodyIfAllowed(row)) << row;
    m_queued.Set(plain);
    EXPECT_FALSE(data.StripBodyIfAllowed(plain));
    m_queued.ClearAll();
    EXPECT_TRUE(Record(outgoing).HasBody());

    uint32_t block = Record(plain).GetStoreBlock();
    ASSERT_TRUE(data.StripBodyIfAllowed(plain));
    EXPECT_EQ(Record(plain).GetBodyState(), 0);
    EXPECT_EQ(Record(plain).GetStoreBlock(), block);
    EXPECT_FALSE(data.GetSets().body.Contains(plain));
    EXPECT_EQ(Chain(plain), "plain\t\t<p@x>\t\t0\r\n");

    // A section list whose lines are incomplete becomes "sections missing".
    int32_t broken = AddHeaderOnly(SectionList("<q@x>", 3, 2) + "Subject: x\r\n\r\nbody\r\n", true, 1);
    record = Record(broken);
    ASSERT_TRUE(data.StripBody(record, broken));
    EXPECT_EQ(record.GetBodyState(), 3);
}

// ---- a damaged chain naming another message's block -------------------------------------

// Row 0's message names the first data block of row 1's message in its chain (a damaged
// data file). However row 0's message goes (its body replaced, its row replaced or
// deleted, its body stripped), the messages written next leave row 1's byte for byte.
TEST_F(ListStoreTest, AChainNamingAnotherMessagesBlockNeverFreesIt)
{
    enum Way { kBodyReplaced, kRowReplaced, kRowDeleted, kBodyStripped };
    const struct {
        const char* what;
        Way way;
    } ways[] = {
        {"its retrieved body replaced", kBodyReplaced},
        {"its row replaced", kRowReplaced},
        {"its row deleted", kRowDeleted},
        {"its body stripped", kBodyStripped},
    };
    const std::string body(6000, 'b');
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        for (const char* extension : {"IDX", "DAT"})
            unlink(PathOf(extension).c_str());
        ArticleListData& data = Load();
        Add(Fields({{"From", "a@x"}, {"Subject", "damaged"}, {"Message-ID", "<a@x>"}}), 0, std::string(5000, 'a'));
        Add(Fields({{"From", "b@x"}, {"Subject", "kept"}, {"Message-ID", "<b@x>"}}), 0, body);
        const std::string kept = Chain(1);
        BlkFile& file = data.GetDataFile();
        std::vector<uint8_t> first(file.GetBlockSize()), other(file.GetBlockSize());
        ASSERT_TRUE(file.ReadBlock(Record(0).GetStoreBlock(), first.data()));
        ASSERT_TRUE(file.ReadBlock(Record(1).GetStoreBlock(), other.data()));
        const uint32_t named = chain::Entry(other.data(), 0);
        PutLE32(first.data() + 8 + 4, named);
        file.WriteBlock(Record(0).GetStoreBlock(), first.data());
        file.Sync();
        // The folder is opened again, as after the damage happened on disk.
        Load();

        switch (w.way) {
        case kBodyReplaced: {
            RetrievalPartList parts;
            m_data->StoreRetrievedBody(0, parts, Store(std::string(300, 'n')), false, 1);
            break;
        }
        case kRowReplaced: {
            ArticleRec record = Record(0);
            m_data->StoreRecord(0, Store(std::string(300, 'n')), record, 1);
            break;
        }
        case kRowDeleted:
            ASSERT_TRUE(m_data->DeleteRows(testsupport::BitSetOf({0}), true));
            break;
        case kBodyStripped: {
            ArticleRec record = Record(0);
            m_data->StripBody(record, 0);
            break;
        }
        }
        EXPECT_TRUE(m_data->GetDataFile().IsBlockInState(named, true, false));
        for (const char* id : {"<x@x>", "<y@x>", "<z@x>"})
            Add(Fields({{"From", "c@x"}, {"Message-ID", id}}), 0, std::string(8000, id[1]));
        const int32_t keptRow = w.way == kRowDeleted ? 0 : 1;
        EXPECT_EQ(Chain(keptRow), kept);
    }
}

// ---- mail and digest streams filing into a folder ---------------------------------------

// Filters that send every message to one folder with one action, and record the size
// they were given.
class FixedFilters : public MailFilterRun {
public:
    void Process(const MsgFields&, uint32_t size, MailFilterResult& result, FolderId& destination) override
    {
        result = decision;
        destination = target;
        sizes.push_back(size);
    }
    MailFilterResult decision;
    FolderId target = 0;
    std::vector<uint32_t> sizes;
};

// The folders of these tests are article lists known to the folder manager, opened
// through the lists' documents as mail streams open them.
class MailStreamTest : public ListStoreTest {
protected:
    void SetUp() override
    {
        ListStoreTest::SetUp();
        sortfixture::ResetFolderMgr();
        GetFolderMgr()->MarkLoaded();
        for (FolderId id : {kFolder, kOther}) {
            unlink(HomePath(FolderFileName(id, "IDX")).c_str());
            unlink(HomePath(FolderFileName(id, "DAT")).c_str());
            FolderRec rec;
            rec.id = id;
            rec.name = id == kFolder ? "Inbox" : "Other";
            rec.state = FOLDER_LOADED;
            CritSectLock lock(GetFolderMgr()->GetLock());
            GetFolderMgr()->InsertRecord(rec);
        }
        m_markOld = GetParamInt(PRM_EMail_MarkOldRead);
        m_estimate = GetParamInt(PRM_EMailFilters_EstimateLines);
        m_chars = GetParamInt(PRM_EMailFilters_CharsPerLine);
        m_previousOpener = SetMailFolderOpener(&OpenMailFolder);
    }
    void TearDown() override
    {
        m_current = nullptr;
        m_inbox.reset();
        SetParamInt(PRM_EMail_MarkOldRead, m_markOld);
        SetParamInt(PRM_EMailFilters_EstimateLines, m_estimate);
        SetParamInt(PRM_EMailFilters_CharsPerLine, m_chars);
        SetMailFolderOpener(m_previousOpener);
        sortfixture::ResetFolderMgr();
        ListStoreTest::TearDown();
    }

    // The inbox opened as a list; the helpers read its data.
    ArticleListData& OpenInbox()
    {
        m_inbox = std::make_shared<FolderMailList>(kFolder);
        m_current = m_inbox->GetList().GetData();
        return *m_current;
    }

    // As the POP3 task does: Init before each message, the text, Finish.
    static void Receive(MailTaskStream& stream, const std::string& text, uint64_t size = 0)
    {
        stream.Init(nullptr, false);
        stream.SetMessageSize(size);
        stream.ConsumePlain(text.data(), text.size());
        stream.Finish();
    }

    static constexpr FolderId kOther = 0x2B;
    std::shared_ptr<FolderMailList> m_inbox;
    MailFolderOpener m_previousOpener = nullptr;
    int32_t m_markOld = 0, m_estimate = 1, m_chars = 50;
};

TEST_F(MailStreamTest, MailIsFiledCountedAndMarkedAsTheFiltersSay)
{
    ArticleListData& data = OpenInbox();
    FixedFilters filters;
    MailTaskStream stream(&filters, false);
    stream.SetFolder(m_inbox);
    SetParamInt(PRM_EMailFilters_EstimateLines, 1);
    SetParamInt(PRM_EMailFilters_CharsPerLine, 50);

    Receive(stream, "From: a@x\r\nTo: me@x\r\nSubject: one\r\nMessage-ID: <1@x>\r\n\r\nHello.\r\n", 5000);
    ASSERT_EQ(data.GetRowCount(), 1);
    EXPECT_EQ(filters.sizes, std::vector<uint32_t>{100});
    EXPECT_TRUE(Record(0).IsMail());
    EXPECT_EQ(Record(0).GetSize(), 1);
    EXPECT_EQ(Chain(0).substr(32, 10), "one\ta@x\t<1");
    EXPECT_TRUE(data.GetSets().unread.Contains(0));
    EXPECT_TRUE(stream.HasNewUnread());

    // An old message with a read mark is stored as read when MarkOldRead is on.
    SetParamInt(PRM_EMail_MarkOldRead, 1);
    Receive(stream, "From: b@x\r\nSubject: two\r\nStatus: RO\r\n\r\nOld.\r\n");
    ASSERT_EQ(data.GetRowCount(), 2);
    EXPECT_FALSE(data.GetSets().unread.Contains(1));
    EXPECT_EQ(stream.GetStoredAsRead(), 1u);

    // Discarded: nothing stored, counted, and deleted from the server when asked.
    filters.decision.action = 0;
    filters.decision.deleteFromServer = true;
    Receive(stream, "From: spam@x\r\nSubject: buy\r\n\r\nNow.\r\n");
    EXPECT_EQ(data.GetRowCount(), 2);
    EXPECT_TRUE(stream.GetDeleteFromServer());
    EXPECT_EQ(stream.GetReceived(), 3u);
    EXPECT_EQ(stream.GetDiscarded(), 1u);
    EXPECT_TRUE(stream.HasNewUnread());

    // Mail that is to be kept but has no folder is an error, not lost in silence.
    filters.decision = MailFilterResult();
    MailTaskStream homeless(&filters, false);
    EXPECT_THROW(Receive(homeless, "From: a@x\r\nSubject: lost\r\n\r\nText.\r\n"), XError);
    EXPECT_EQ(homeless.GetReceived(), 0u);

    std::string first, second;
    EXPECT_FALSE(stream.ReportCounts(1, false, first, second));
    static uint32_t counts[3];
    MailSummaryHook old = SetMailSummaryHook([](uint32_t, bool, uint32_t r, uint32_t a, uint32_t d, std::string& f,
                                                std::string&) {
        counts[0] = r, counts[1] = a, counts[2] = d;
        f = "summary";
        return true;
    });
    EXPECT_TRUE(stream.ReportCounts(1, false, first, second));
    SetMailSummaryHook(old);
    EXPECT_EQ(first, "summary");
    EXPECT_EQ(counts[0] * 100 + counts[1] * 10 + counts[2], 311u);
}

TEST_F(MailStreamTest, FiltersSendAMessageToAnotherFolder)
{
    ArticleListData& data = OpenInbox();
    FixedFilters filters;
    filters.target = kOther;
    MailTaskStream stream(&filters, false);
    stream.SetFolder(m_inbox);
    Receive(stream, "From: a@x\r\nSubject: moved\r\n\r\nText.\r\n");
    EXPECT_EQ(data.GetRowCount(), 0);
    ASSERT_EQ(stream.GetFolder()->GetFolderId(), kOther);
    std::shared_ptr<MailFolderList> otherList = stream.GetFolder();
    auto* other = static_cast<FolderMailList*>(otherList.get());
    EXPECT_EQ(other->GetList().GetRowCount(), 1);

    // A folder that is not in the folder tree keeps the message in the stream's own
    // folder, and so does a message the filters send nowhere: not the folder the
    // previous message went to.
    for (FolderId target : {FolderId(0x77), FolderId(0)}) {
        filters.target = kOther;
        Receive(stream, "From: a@x\r\nSubject: moved\r\n\r\nText.\r\n");
        filters.target = target;
        Receive(stream, "From: a@x\r\nSubject: kept\r\n\r\nText.\r\n");
        EXPECT_EQ(stream.GetFolder(), m_inbox) << target;
    }
    EXPECT_EQ(other->GetList().GetRowCount(), 3);
    EXPECT_EQ(data.GetRowCount(), 2);
}

// Routing's destination is stored read where that folder's read-marking switch (its
// own setting) asks for routed mail read; a filter's filing into the same folder and
// routing into a folder without the switch leave the message unread.
TEST_F(MailStreamTest, RoutedMailIsStoredReadWhereTheFolderAsksForIt)
{
    ArticleListData& inbox = OpenInbox();
    {
        FolderMailList other(kOther);
        GroupPropsBase props(true);
        other.GetList().GetGroupProps(props, false);
        props.Set16(630, 0);  // the folder's own setting, not the defaults'
        props.Set16(632, 1);
        other.GetList().SetGroupProps(props, false);
    }
    FixedFilters filters;
    MailTaskStream stream(&filters, false);
    stream.SetFolder(m_inbox);
    struct Case {
        FolderId folder;
        bool routed;
        bool read;
    } cases[] = {{kOther, false, false}, {kOther, true, true}, {kFolder, true, false}};
    uint32_t storedAsRead = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.folder << " routed " << c.routed);
        filters.target = c.folder;
        filters.decision = MailFilterResult();
        filters.decision.routed = c.routed;
        Receive(stream, "From: a@x\r\nSubject: filed\r\n\r\nText.\r\n");
        ASSERT_EQ(stream.GetFolder()->GetFolderId(), c.folder);
        ArticleList& list = static_cast<FolderMailList*>(stream.GetFolder().get())->GetList();
        ArticleListData* data = list.GetData();
        ASSERT_GT(data->GetRowCount(), 0);
        EXPECT_EQ(!data->GetSets().unread.Contains(data->GetRowCount() - 1), c.read);
        storedAsRead += c.read ? 1 : 0;
        EXPECT_EQ(stream.GetStoredAsRead(), storedAsRead);
    }
    EXPECT_EQ(inbox.GetRowCount(), 1);
}

TEST_F(MailStreamTest, AddedRowsReadyToSendAreOfferedForSending)
{
    OpenInbox();
    ArticleList& list = m_inbox->GetList();
    auto add = [&](int status) {
        ArticleRec record;
        BlkFile* file = nullptr;
        std::string line = list.PrepareMessage(Fields({{"Newsgroups", "alt.test"}, {"Subject", "out"}}), record,
                                               &file, 0, true, 0, nullptr, 0, false, false);
        EXPECT_NE(file, nullptr);
        StoreWriter writer;
        writer.Open(file);
        writer.Write(line.data(), uint32_t(line.size()));
        writer.CommitAndSync();
        record.SetStatus(status);
        return list.AddMessage(-1, writer.GetFirstBlock(), record, 1);
    };
    int32_t ready = add(6);
    EXPECT_TRUE(list.GetThirdSendSet().Test(ready));
    EXPECT_TRUE(list.GetSelectionSet().Test(ready));
    list.GetFirstSendSet().Set(ready + 1);
    int32_t sent = add(6);
    EXPECT_TRUE(list.GetThirdSendSet().Test(sent));
    EXPECT_FALSE(list.GetSelectionSet().Test(sent));
    int32_t draft = add(4);
    EXPECT_FALSE(list.GetThirdSendSet().Test(draft));
    EXPECT_EQ(list.GetRowCount(), 3);
    EXPECT_TRUE(Record(draft).IsOutgoing());
}

// The composition's part as a plain line copier: the folder's part is under test here
// (the composition's own writer is tested with it in tests/compose).
class CopyingText : public ComposedTextServices {
public:
    int WriteLines(std::istream& text, std::ostream& out, bool) override
    {
        int lines = 0;
        for (std::string line; std::getline(text, line); ++lines)
            out << line << "\n";
        return lines;
    }
    std::string GetSignatureText(const MsgPropsLine&) override { return {}; }
    std::string GetVersionText() override { return "Test/1"; }
    std::string GetPostingTagline() override { return {}; }
};

TEST_F(MailStreamTest, AComposedMessageBecomesAnOutgoingRowWithItsPartTable)
{
    OpenInbox();
    ArticleList& list = m_inbox->GetList();
    CopyingText text;
    ComposedTextServices* previous = SetComposedTextServices(&text);
    Ptr<MsgFields> fields(new MsgFields);
    fields->SetByName("To", "bob@example.test", 0);
    fields->SetByName("Subject", "composed", 0);
    Message message(true, fields, Ptr<std::string>(new std::string("One\r\nTwo\r\n")), 0);
    EXPECT_EQ(message.StoreComposed(*fields, &list, -1, 0), 0);
    EXPECT_EQ(message.StoreComposed(*fields, &list, -1, 0), 1);
    // A position names the row the message is stored into (a draft saved again).
    EXPECT_EQ(message.StoreComposed(*fields, &list, 1, ArticleRec::FlagSections), 1);
    SetComposedTextServices(previous);

    ASSERT_EQ(list.GetRowCount(), 2);
    const ArticleRec record = Record(1);
    EXPECT_TRUE(record.IsOutgoing());
    EXPECT_TRUE(record.HasFlag(ArticleRec::FlagMail));
    EXPECT_TRUE(record.HasFlag(ArticleRec::FlagSections));  // the caller's flag
    EXPECT_FALSE(Record(0).HasFlag(ArticleRec::FlagSections));
    EXPECT_EQ(record.GetSize(), 2);  // the body's lines

    Message stored(&list, &m_current->GetDataFile(), true, true, record.GetStoreBlock(), 0, false);
    EXPECT_TRUE(stored.GetParts().hasTable);
    EXPECT_EQ(stored.GetParts().sourceId, 0xFFFFFFFFu);
    EXPECT_EQ(stored.GetFields().Get(MsgField::Subject), "composed");
    EXPECT_EQ(stored.GetFields().Get(23), "Test/1");
}

// A three-message digest split: the digest and each of its messages become rows of
// the folder, each message stored with its own header and body.
TEST_F(MailStreamTest, DigestMessagesBecomeRowsOfTheirOwn)
{
    ArticleListData& data = OpenInbox();
    BodyFolderSettings settings;
    settings.splitDigests = true;
    settings.attachmentDir = m_dir;
    m_inbox->OverrideSettings(settings);
    FixedFilters filters;
    MailTaskStream stream(&filters, true);
    stream.SetFolder(m_inbox);
    std::string digest = testsupport::ReadFileText(testsupport::SourceDir() +
                                                   "/tests/sessions/fixtures/bodylines/python_digest.eml");
    Receive(stream, digest);
    ASSERT_EQ(data.GetRowCount(), 4);
    std::vector<std::string> subjects;
    for (int32_t row = 0; row < 4; ++row) {
        std::string chain = Chain(row);
        std::istringstream in(chain);
        MsgHeader head;
        ReadMsgHead(in, &head);
        subjects.push_back(head.GetSubject());
    }
    // Each message is filed when the boundary after it ends it; the digest last.
    EXPECT_EQ(subjects, (std::vector<std::string>{"Message 1", "Message 2", "Message 3", "Digest of three"}));
    EXPECT_NE(Chain(1).find("From: p2@example.org\r\nSubject: Message 2\r\n\r\nBody of message 2.\r\n"),
              std::string::npos);
    EXPECT_EQ(Chain(1).find("digest-b"), std::string::npos);
    EXPECT_EQ(stream.GetReceived(), 1u);
    EXPECT_EQ(data.GetUnreadCount(), 4u);

    // Without splitting the digest stays one message.
    settings.splitDigests = false;
    m_inbox->OverrideSettings(settings);
    Receive(stream, digest);
    EXPECT_EQ(data.GetRowCount(), 5);
}

} // namespace articleliststoretest
