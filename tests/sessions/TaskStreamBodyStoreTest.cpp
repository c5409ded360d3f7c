// The body line processor writing into a folder's data file: the stored message's
// lead block, prefix, text and part table; extracted files whose text is replaced in
// the store; and a restart in the middle of a message, which leaves no blocks behind.
#include "content/Attachment.h"
#include "content/Base64.h"
#include "sessions/BodyTaskStream.h"
#include "store/BlkFile.h"
#include "store/StoreStream.h"
#include "tests/sessions/BodyFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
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

} // namespace bodystoretest
