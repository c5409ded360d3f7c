// The old out-box moved into folders: the golden files of tests/compose/fixtures/oldoutbox
// (written from the layout, not by this program) give each message its folder, row
// state and flags; an empty out-box leaves no file; a damaged one is copied aside,
// what reads of it is moved, and a message that cannot be stored keeps both files.
#include "articles/ArticleList.h"
#include "articles/data/ArticleListData.h"
#include "articles/data/ArticleRec.h"
#include "articles/folder/OutboxMgr.h"
#include "base/BitSet.h"
#include "base/ProgressHook.h"
#include "compose/send/OldOutbox.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/FolderOpsServices.h"
#include "store/GroupProps.h"
#include "tests/compose/FolderTestSupport.h"
#include "tests/compose/IdentityTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace oldoutboxtest {

constexpr FolderId kOutbox = 0x20;
constexpr FolderId kSent = 0x21;
constexpr FolderId kDrafts = 0x22;
// The outgoing record's bits the conversion sets: 1, 2, 3 (posted), 7 and 15 (mailed).
constexpr uint16_t kRowFlags = 0x0002 | 0x0004 | 0x0008 | 0x0080 | 0x8000;

using composetest::AddFolder;
using composetest::DestroyFolders;

class CountingProgress : public ProgressWindow {
public:
    explicit CountingProgress(std::map<std::string, uint32_t>& seen) : m_seen(seen) {}
    void Show() override { ++m_seen["shown"]; }
    void SetRange(uint32_t n) override { m_seen["range"] = n; }
    void Advance(uint32_t n) override { m_seen["position"] += n; }
    bool IsCancelled() override { return false; }

private:
    std::map<std::string, uint32_t>& m_seen;
};

// One row as the conversion filed it.
struct Row {
    FolderId folder;
    std::string subject;
    int state;
    bool mail;
    uint16_t flags;
    int32_t date;
    int locale;
};

class OldOutboxTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        StartWith("");
        m_previousProgress = SetProgressHook([this](const ProgressRequest& request) {
            requests.push_back(request);
            return std::make_unique<CountingProgress>(progress);
        });
        DestroyFolders();
        GetFolderMgr()->MarkLoaded();
        AddFolder(kOutbox, "Outbox");
        AddFolder(kSent, "Sent");
        AddFolder(kDrafts, "Drafts");
        GetFolderMgr()->SetSpecialFolder(SFR_Outbox, kOutbox);
        m_savedDefaults.AssignDefaults();
        UseFilingFolders(kSent, kDrafts);
    }
    void TearDown() override
    {
        GetOutboxMgr().Close();
        SetDefaultGroupProps(m_savedDefaults);
        SetProgressHook(m_previousProgress);
        DestroyFolders();
        IdentityTest::TearDown();
    }
    // The default properties' sent-mail and draft folders (special roles 4 and 5).
    void UseFilingFolders(FolderId sent, FolderId drafts)
    {
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        defaults.Set32(GP_FILING2 + 2, sent);
        defaults.Set32(GP_FILING2 + 6, drafts);
        SetDefaultGroupProps(defaults);
        ASSERT_EQ(GetFolderMgr()->GetSpecialFolder(SFR_SentFiling2), sent);
        ASSERT_EQ(GetFolderMgr()->GetSpecialFolder(SFR_DraftFiling2), drafts);
    }
    static std::string Golden(const std::string& name)
    {
        return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/compose/fixtures/oldoutbox/" + name);
    }
    void PutOldOutbox(const std::string& index, const std::string& data)
    {
        testsupport::WriteFileText(PathOf("outbox.idx"), index);
        testsupport::WriteFileText(PathOf("outbox.dat"), data);
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }
    // The copies set aside of the file: their contents.
    std::vector<std::string> CopiesOf(const std::string& name) const
    {
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().filename().string().rfind(name + ".damaged-", 0) == 0)
                copies.push_back(testsupport::ReadFileText(entry.path().string()));
        return copies;
    }
    // Every row of the three folders, in folder then row order; the body of each
    // message by its subject.
    std::vector<Row> Rows(std::map<std::string, std::string>* bodies = nullptr)
    {
        std::vector<Row> rows;
        for (FolderId folder : {kOutbox, kSent, kDrafts}) {
            ArticleListView view(ArticleList::MakeKey(folder), true, false);
            ArticleList* list = view.GetArticleList();
            EXPECT_TRUE(list && view.HasOpened());
            if (!list)
                continue;
            for (int32_t row = 0; row < list->GetRowCount(); ++row) {
                ArticleRec record;
                {
                    ArticleListLock lock(*list);
                    EXPECT_TRUE(list->GetData()->ReadRecord(row, record));
                }
                std::unique_ptr<Message> message = list->GetMessage(row);
                EXPECT_NE(message, nullptr);
                if (!message)
                    continue;
                const std::string subject = message->GetFields().GetByName("Subject");
                rows.push_back({folder, subject, record.GetBodyState(), record.IsMail(),
                                uint16_t(record.GetFlags() & kRowFlags), record.GetDate(), record.GetLocale()});
                if (bodies) {
                    std::ostringstream out;
                    message->DecodePart(false, out);
                    (*bodies)[subject] = out.str();
                }
            }
        }
        return rows;
    }

    std::vector<ProgressRequest> requests;
    std::map<std::string, uint32_t> progress;
    ProgressHook m_previousProgress;
    GroupPropsBase m_savedDefaults;
};

bool operator==(const Row& a, const Row& b)
{
    return a.folder == b.folder && a.subject == b.subject && a.state == b.state && a.mail == b.mail &&
           a.flags == b.flags && a.date == b.date && a.locale == b.locale;
}

std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << "{folder " << r.folder << ", \"" << r.subject << "\", state " << r.state << ", mail " << r.mail
               << ", flags 0x" << std::hex << r.flags << std::dec << ", date " << r.date << ", locale " << r.locale
               << "}";
}

// What the golden out-box becomes: waiting messages in the Outbox, sent ones in the
// sent-mail folder, held ones in the drafts folder, each kind in record order.
const std::vector<Row> kGoldenRows = {
    {kOutbox, "queued mail", 6, true, 0, 1700000000, 3},
    // Detail bits: the extra flag (7), bit 5 (2) and posted (3).
    {kOutbox, "queued news with a copy", 6, false, 0x0080 | 0x0004 | 0x0008, 1700000100, 0},
    {kSent, "sent long mail", 5, true, 0x8000, 1700000300, 0},
    {kSent, "sent news", 5, false, 0x0002 | 0x0008, 1700000400, 0},
    // With the detail bits, "posted" is what they say, not what the transport implies.
    {kSent, "sent mail, detail says posted", 5, true, 0x0008, 1700000500, 0},
    {kDrafts, "held news", 4, false, 0x0002, 1700000200, 0},
};

TEST_F(OldOutboxTest, TheOldOutboxMovesIntoTheThreeFoldersWithItsFlags)
{
    PutOldOutbox(Golden("outbox.idx"), Golden("outbox.dat"));
    // Through the folder manager's hook, as the conversion of an old store runs it.
    ConvertOldOutbox();

    std::map<std::string, std::string> bodies;
    EXPECT_EQ(Rows(&bodies), kGoldenRows);
    // The text is the one written then, the long one across its blocks whole.
    EXPECT_NE(bodies["queued mail"].find("Queued text."), std::string::npos) << bodies["queued mail"];
    EXPECT_NE(bodies["sent long mail"].find("Line 00 of a message"), std::string::npos);
    EXPECT_NE(bodies["sent long mail"].find("Line 19 of a message longer than one block."), std::string::npos)
        << bodies["sent long mail"];
    // The message's date is the record's, and a copy's recipient stays.
    {
        ArticleListView view(ArticleList::MakeKey(kOutbox), true, false);
        std::unique_ptr<Message> message = view.GetArticleList()->GetMessage(1);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetFields().GetByName("To"), "c@example.com");
        EXPECT_EQ(message->GetFields().GetByName("Message-ID"), "<q2@example.com>");
        EXPECT_NE(message->GetFields().GetByName("Date").find("2023"), std::string::npos)
            << message->GetFields().GetByName("Date");
    }
    // The waiting ones are the out-box's queue.
    GetOutboxMgr().Open();
    EXPECT_EQ(GetOutboxMgr().QueuedCount(), 2);

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].layout, "DLG_PROGRESSNOCANCEL");
    EXPECT_EQ(requests[0].helpId, 20525u);
    EXPECT_EQ(requests[0].titleId, 12047u);
    EXPECT_EQ(progress["range"], 6u);
    EXPECT_EQ(progress["position"], 6u);
    EXPECT_FALSE(Exists("outbox.idx"));
    EXPECT_FALSE(Exists("outbox.dat"));
    EXPECT_TRUE(CopiesOf("outbox.idx").empty());
}

TEST_F(OldOutboxTest, AnEmptyOldOutboxLeavesNoFiles)
{
    struct Case {
        const char* what;
        bool withData;
    };
    for (const Case& c : {Case{"both files", true}, Case{"the index alone", false}}) {
        testsupport::WriteFileText(PathOf("outbox.idx"), "");
        if (c.withData)
            testsupport::WriteFileText(PathOf("outbox.dat"), std::string(1024, '\0'));
        const OldOutboxResult result = ConvertOldOutBox(m_dir);
        EXPECT_TRUE(result.removed) << c.what;
        EXPECT_FALSE(Exists("outbox.idx")) << c.what;
        EXPECT_FALSE(Exists("outbox.dat")) << c.what;
        EXPECT_TRUE(requests.empty()) << c.what;
        EXPECT_TRUE(Rows().empty()) << c.what;
    }
    // No out-box at all: nothing is made.
    const OldOutboxResult none = ConvertOldOutBox(m_dir);
    EXPECT_FALSE(none.removed);
    EXPECT_FALSE(Exists("outbox.idx"));
    EXPECT_FALSE(Exists("outbox.dat"));
}

// Overwrites the u32 at the offset of the 16-byte slot (a record, or a piece of a block).
void Put32(std::string& index, int record, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        index[size_t(record * 16 + offset + i)] = char(value >> (8 * i));
}

TEST_F(OldOutboxTest, ADamagedOldOutboxIsCopiedAsideAndWhatReadsIsMoved)
{
    struct Case {
        const char* what;
        std::function<void(std::string& index, std::string& data)> damage;
        bool dataKept;  // outbox.dat is there to be copied
        int moved;
        int unreadable;
        std::vector<std::string> missing;  // subjects not moved
    };
    const Case cases[] = {
        {"a record cut short", [](std::string& index, std::string&) { index += std::string("\x02\0\0\0\x01", 5); }, true, 6, 0, {}},
        {"a first block beyond the file", [](std::string& index, std::string&) { Put32(index, 2, 0, 40); }, true, 5, 1,
         {"held news"}},
        {"a data block the map calls free",
         [](std::string&, std::string& data) { data[512] = char(data[512] & ~0x10); },  // block 6
         true, 5, 1, {"sent long mail"}},
        {"two records on one chain", [](std::string& index, std::string&) { Put32(index, 1, 0, 2); }, true, 5, 1,
         {"queued news with a copy"}},
        {"a chain crossing another's blocks",
         [](std::string&, std::string& data) { Put32(data, 5 * 512 / 16, 12, 2); },  // block 5's second entry -> 2
         true, 5, 1, {"sent long mail"}},
        {"a kind 3", [](std::string& index, std::string&) { index[4 * 16 + 4] |= 3; }, true, 5, 1, {"sent news"}},
        {"no data file", nullptr, false, 0, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string index = Golden("outbox.idx");
        std::string data = Golden("outbox.dat");
        if (c.damage)
            c.damage(index, data);
        testsupport::WriteFileText(PathOf("outbox.idx"), index);
        if (c.dataKept)
            testsupport::WriteFileText(PathOf("outbox.dat"), data);

        const OldOutboxResult result = ConvertOldOutBox(m_dir);
        EXPECT_EQ(result.moved, c.moved);
        EXPECT_EQ(result.unreadable, c.unreadable);
        EXPECT_EQ(result.failed, 0);
        EXPECT_TRUE(result.setAside);
        // The copies hold the damaged files as they were; only then do they go.
        EXPECT_EQ(CopiesOf("outbox.idx"), std::vector<std::string>{index});
        EXPECT_EQ(CopiesOf("outbox.dat"), c.dataKept ? std::vector<std::string>{data} : std::vector<std::string>{});
        EXPECT_FALSE(Exists("outbox.idx"));
        EXPECT_FALSE(Exists("outbox.dat"));
        std::vector<Row> rows = Rows();
        EXPECT_EQ(int(rows.size()), c.moved);
        if (c.dataKept)
            for (const Row& expected : kGoldenRows) {
                bool missing = std::find(c.missing.begin(), c.missing.end(), expected.subject) != c.missing.end();
                EXPECT_EQ(std::find(rows.begin(), rows.end(), expected) == rows.end(), missing) << expected;
            }

        // The next case starts from empty folders and no copies.
        for (FolderId folder : {kOutbox, kSent, kDrafts}) {
            ArticleListView view(ArticleList::MakeKey(folder), true, false);
            ArticleList* list = view.GetArticleList();
            ArticleListLock lock(*list);
            BitSet all;
            for (int32_t row = 0; row < list->GetData()->GetRowCount(); ++row)
                all.Set(row);
            list->GetData()->DeleteRows(all, true);
        }
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                std::filesystem::remove(entry.path());
    }
}

TEST_F(OldOutboxTest, AMessageThatCannotBeStoredKeepsBothFilesAsTheyAre)
{
    // No drafts folder: the held message has nowhere to go.
    UseFilingFolders(kSent, 0);
    PutOldOutbox(Golden("outbox.idx"), Golden("outbox.dat"));
    const OldOutboxResult result = ConvertOldOutBox(m_dir);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.moved, 5);
    EXPECT_FALSE(result.removed);
    EXPECT_EQ(testsupport::ReadFileText(PathOf("outbox.idx")), Golden("outbox.idx"));
    EXPECT_EQ(testsupport::ReadFileText(PathOf("outbox.dat")), Golden("outbox.dat"));
    EXPECT_TRUE(CopiesOf("outbox.idx").empty());
}

} // namespace oldoutboxtest
