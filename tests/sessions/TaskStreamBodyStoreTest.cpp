// The body line processor writing into a folder's data file: the stored message's
// lead block, prefix, text and part table; extracted files whose text is replaced in
// the store; and a restart in the middle of a message, which leaves no blocks behind.
#include "content/Attachment.h"
#include "content/Base64.h"
#include "sessions/BodyTaskStream.h"
#include "sessions/MailTaskStream.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "tests/sessions/BodyFixtures.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace bodystoretest {

using bodyfixtures::Crlf;
using bodyfixtures::DecoderFixture;
using bodyfixtures::Fixture;

const std::string kHeader = "From: a@example.com\nSubject: test\nMessage-ID: <t@example.com>\n\n";

class StoringStream : public BodyTaskStream {
public:
    StoringStream(BlkFile* file, bool extract, BodyFolderSettings settings = {}, bool withFolder = false)
        : BodyTaskStream(false, extract, false, true), m_file(file), m_settings(settings), m_withFolder(withFolder)
    {
    }

    std::string prefix = "subject\tauthor\t<t@example.com>\t\t0\t\r\n";
    bool store = true;
    bool drop = false;
    int created = 0;
    std::vector<std::pair<uint32_t, uint32_t>> stored;  // stream id, body lines

protected:
    StoreWriter* CreateWriter(const MsgFields&, uint32_t& prefixLength) override
    {
        ++created;
        if (drop) {
            SetActive(false);
            return nullptr;
        }
        if (!store)
            return nullptr;
        StoreWriter* writer = OpenWriter(m_file);
        writer->Write(prefix.data(), uint32_t(prefix.size()));
        prefixLength = uint32_t(prefix.size());
        return writer;
    }
    void OnStored(uint32_t streamId, uint32_t bodyLines) override { stored.emplace_back(streamId, bodyLines); }
    bool GetFolderSettings(BodyFolderSettings& settings) override
    {
        settings = m_settings;
        return m_withFolder;
    }

private:
    BlkFile* m_file;
    BodyFolderSettings m_settings;
    bool m_withFolder;
};

void FeedBlocks(BodyTaskStreamBase& stream, const std::string& input, unsigned seed = 5)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> size(1, 65536);
    for (size_t at = 0; at < input.size();) {
        size_t n = std::min(size(random), input.size() - at);
        stream.ConsumePlain(input.data() + at, n);
        at += n;
    }
}

class BodyStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("bodystore");
        m_file = std::make_unique<BlkFile>(m_dir + "/F.DAT", 2048, true);
        m_settings.attachmentDir = m_dir + "/files";
        std::filesystem::create_directory(m_settings.attachmentDir);
        m_baseline = Allocated();
    }
    void TearDown() override
    {
        m_file.reset();
        std::filesystem::remove_all(m_dir);
    }

    // The data blocks in use.
    int Allocated()
    {
        uint32_t blocks = uint32_t(m_file->GetLength() / m_file->GetBlockSize());
        int n = 0;
        for (uint32_t b = 0; b < blocks; ++b)
            n += m_file->IsBlockInState(b, true, false);
        return n;
    }

    std::string Chain(uint32_t id)
    {
        StoreReader reader(m_file.get(), id);
        std::string text(reader.GetLength(), '\0');
        text.resize(reader.Read(text.data(), uint32_t(text.size())));
        return text;
    }

    AttachmentList LoadParts(uint32_t id)
    {
        AttachmentList parts;
        StoreReader reader(m_file.get(), id);
        EXPECT_TRUE(parts.Load(id, reader, false, false, nullptr));
        return parts;
    }

    std::string m_dir;
    std::unique_ptr<BlkFile> m_file;
    BodyFolderSettings m_settings;
    int m_baseline = 0;
};

// Each message stored as lead block, prefix, text and part table; the table read back
// from the store equals the processor's list, and its positions find the parts' text.
TEST_F(BodyStoreTest, StoredMessagesCarryTheirPartTable)
{
    const std::string inputs[] = {DecoderFixture("mpack.msg"), Fixture("python_nested.eml"),
                                  Fixture("python_digest.eml")};
    StoringStream stream(m_file.get(), false);
    for (const std::string& input : inputs) {
        FeedBlocks(stream, input);
        stream.Finish();
    }
    ASSERT_EQ(stream.stored.size(), 3u);
    EXPECT_EQ(stream.created, 3);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        uint32_t id = stream.stored[i].first;
        std::string chain = Chain(id);
        AttachmentList parts = LoadParts(id);
        ASSERT_GE(parts.GetCount(), 2);
        EXPECT_EQ(parts.indexLength, int32_t(stream.prefix.size()));
        EXPECT_EQ(parts.articleStart, 32 + stream.prefix.size());
        EXPECT_EQ(chain.substr(32, stream.prefix.size()), stream.prefix);
        std::string text = chain.substr(parts.articleStart, parts.tableOffset - parts.articleStart);
        EXPECT_TRUE(text == Crlf(inputs[i]));
        // The message entry spans the header; the others lie inside the text.
        EXPECT_EQ(parts.GetAt(0).start, parts.articleStart);
        for (const Attachment& part : parts.Records())
            EXPECT_LE(part.start + part.length, parts.tableOffset);
    }
    // The mpack message's file decodes from where its entry points.
    AttachmentList parts = LoadParts(stream.stored[0].first);
    std::string chain = Chain(stream.stored[0].first);
    const Attachment* file = nullptr;
    for (const Attachment& part : parts.Records())
        if (part.encoding != 0 && part.kind != 0)
            file = &part;
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(DecodeBase64Text(chain.substr(file->start, file->length)) == DecoderFixture("data.bin"));
}

TEST_F(BodyStoreTest, SavedFileTextIsReplacedInTheStoreWithoutLeavingBlocks)
{
    const std::string original = DecoderFixture("data.bin");
    std::string input = kHeader + "Before.\n" + DecoderFixture("sharutils.uue") + "After.\n";
    m_settings.removeSavedText = true;
    StoringStream stream(m_file.get(), true, m_settings, true);
    FeedBlocks(stream, input);
    stream.Finish();
    ASSERT_EQ(stream.stored.size(), 1u);
    uint32_t id = stream.stored[0].first;
    AttachmentList parts = LoadParts(id);
    ASSERT_EQ(parts.GetTotal(), 4);  // message, text, file, text after it
    const Attachment& saved = parts.GetAtConst(2);
    EXPECT_TRUE(saved.external);
    EXPECT_EQ(saved.path, m_settings.attachmentDir + "/data.bin");
    EXPECT_TRUE(testsupport::ReadFileText(saved.path) == original);
    std::string chain = Chain(id);
    EXPECT_EQ(chain.substr(parts.articleStart, parts.tableOffset - parts.articleStart),
              Crlf(kHeader + "Before.\n") + FormatSavedNotice(saved) + "end\r\nAfter.\r\n");
    // The text cut back was given back: freeing the message frees everything.
    ASSERT_TRUE(FreeStoredMessage(m_file.get(), id));
    EXPECT_EQ(Allocated(), m_baseline);
}

// A message cut off (a restart, a dropped connection) gives back every block it
// took, also after a saved file's text was cut back.
TEST_F(BodyStoreTest, RestartWithAnOpenWriterFreesItsBlocks)
{
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += "line " + std::to_string(i) + " of a long body that spans many blocks\n";
    m_settings.removeSavedText = true;
    const std::string inputs[] = {kHeader + body, kHeader + "Before.\n" + DecoderFixture("sharutils.uue") + body};
    for (const std::string& input : inputs) {
        StoringStream stream(m_file.get(), true, m_settings, true);
        FeedBlocks(stream, input);
        ASSERT_NE(stream.GetWriter(), nullptr);
        EXPECT_GT(Allocated(), m_baseline + 10);
        stream.Restart(false);
        EXPECT_EQ(stream.GetWriter(), nullptr);
        EXPECT_EQ(Allocated(), m_baseline);
        EXPECT_TRUE(stream.stored.empty());
    }
    // Destroyed in the middle of a message: the same.
    {
        StoringStream stream(m_file.get(), false);
        FeedBlocks(stream, kHeader + body);
    }
    EXPECT_EQ(Allocated(), m_baseline);
}

TEST_F(BodyStoreTest, MessagesWithoutAWriterStoreNothing)
{
    StoringStream stream(m_file.get(), false);
    stream.store = false;
    FeedBlocks(stream, kHeader + "text\n");
    stream.Finish();
    EXPECT_EQ(stream.created, 1);
    EXPECT_TRUE(stream.stored.empty());

    // A dropped message ignores its rest; the next one is stored as usual.
    stream.store = true;
    stream.drop = true;
    FeedBlocks(stream, kHeader + "begin 644 x.bin\ntext\n");
    EXPECT_FALSE(stream.IsActive());
    stream.Finish();
    EXPECT_TRUE(stream.stored.empty());
    stream.drop = false;
    FeedBlocks(stream, kHeader + "one\ntwo\n");
    stream.Finish();
    ASSERT_EQ(stream.stored.size(), 1u);
    EXPECT_EQ(stream.stored[0].second, 2u);
    ASSERT_TRUE(FreeStoredMessage(m_file.get(), stream.stored[0].first));
    EXPECT_EQ(Allocated(), m_baseline);
}

// A folder that takes every message into one data file and records where each
// append ran.
class RecordingFolder : public MailFolderList {
public:
    explicit RecordingFolder(BlkFile* file) : m_file(file) {}

    FolderId GetFolderId() const override { return 7; }
    bool GetFolderSettings(BodyFolderSettings& settings) override
    {
        settings.splitDigests = true;
        return true;
    }
    std::string PrepareMessage(const MsgFields&, int kind, FragmentFolderSet*, int, bool, bool, MailRecord& record,
                               BlkFile*& dataFile) override
    {
        record.bytes[0] = uint8_t(kind);
        dataFile = m_file;
        return "line\r\n";
    }
    int32_t AddMessage(int32_t position, uint32_t streamId, MailRecord& record, uint32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(position, -1);
        EXPECT_EQ(record.bytes[0], 2);
        appends.push_back({streamId, std::this_thread::get_id()});
        return int32_t(appends.size()) - 1;
    }

    std::mutex mutex;
    std::vector<std::pair<uint32_t, std::thread::id>> appends;

private:
    BlkFile* m_file;
};

// The running task manager carries the posted messages; the fixture puts the
// program's UI target back afterwards.
class DigestThreadTest : public sessiontest::SessionFixture {
protected:
    void TearDown() override
    {
        sessiontest::SessionFixture::TearDown();
        m_file.reset();
        std::filesystem::remove_all(m_dir);
    }
    std::string m_dir = testsupport::MakeTempDir("digestthread");
    std::unique_ptr<BlkFile> m_file = std::make_unique<BlkFile>(m_dir + "/D.DAT", 2048, true);
};

// A digest split on a worker thread: each of its messages is appended on the UI
// thread after the worker stored it; the digest itself is appended where it was read.
TEST_F(DigestThreadTest, DigestMessagesAreAppendedOnTheUiThread)
{
    auto folder = std::make_shared<RecordingFolder>(m_file.get());
    std::thread worker([&] {
        MailTaskStream stream(folder, nullptr, true, false, false);
        std::string digest = Fixture("python_digest.eml");
        stream.ConsumePlain(digest.data(), digest.size());
        stream.Finish();
    });
    std::thread::id workerId = worker.get_id();
    worker.join();
    auto count = [&] {
        std::lock_guard<std::mutex> lock(folder->mutex);
        return folder->appends.size();
    };
    ASSERT_TRUE(tasktest::PumpUntil([&] { return count() == 4; }));
    std::vector<std::string> texts;
    int onUi = 0;
    for (const auto& [id, thread] : folder->appends) {
        std::string chain;
        StoreReader reader(m_file.get(), id);
        chain.resize(reader.GetLength());
        chain.resize(reader.Read(chain.data(), uint32_t(chain.size())));
        if (thread == std::this_thread::get_id()) {
            ++onUi;
            size_t at = chain.find("Subject: ");
            texts.push_back(at == std::string::npos ? "?" : chain.substr(at + 9, 9));
        } else {
            EXPECT_EQ(thread, workerId);
            EXPECT_NE(chain.find("Subject: Digest of three"), std::string::npos);
        }
    }
    EXPECT_EQ(onUi, 3);
    EXPECT_EQ(texts, (std::vector<std::string>{"Message 1", "Message 2", "Message 3"}));
}

} // namespace bodystoretest
