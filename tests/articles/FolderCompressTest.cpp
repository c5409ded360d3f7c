#include "articles/folder/FolderMaint.h"
#include "base/XError.h"
#include "store/StoreStream.h"
#include "tests/articles/FolderFixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace foldercompresstest {

using articlestest::CountingProgress;
using articlestest::FolderTest;
using articlestest::MessageSpec;
using articlestest::ReadChain;
using articlestest::StoredText;

class CompressTest : public FolderTest {
protected:
    // Six messages of one to five blocks; the first, third and fourth are deleted,
    // leaving free blocks in front of and between the rest.
    void BuildWithHoles()
    {
        for (int i = 0; i < 6; ++i) {
            MessageSpec spec;
            spec.msgId = "<" + std::to_string(i) + "@x>";
            spec.bodyBytes = size_t(1 + i % 3) * 3000;
            m_specs.push_back(spec);
        }
        std::vector<uint32_t> blocks = Build(m_specs, {0, 2, 3});
        BlkFile data(PathOf("DAT"), 2048, true);
        for (size_t i : {0, 2, 3})
            FreeStoredMessage(&data, blocks[i]);
        data.Sync();
        m_kept = {m_specs[1], m_specs[4], m_specs[5]};
    }

    void MakeDirectoryAt(const char* extension)
    {
        ASSERT_EQ(0, mkdir(PathOf(extension).c_str(), 0700));
        testsupport::WriteFileText(PathOf(extension) + "/x", "x");
    }

    std::vector<MessageSpec> m_specs;
    std::vector<MessageSpec> m_kept;
};

TEST_F(CompressTest, LeavesATightFile)
{
    BuildWithHoles();
    auto& store = Open();
    store.GetSets().unread.Add(2);
    uint64_t total, used, compact;
    store.GetDataFile().GetUsage(total, used, compact);
    ASSERT_LT(compact, total);

    CountingProgress progress;
    Compress(store, progress);
    uint64_t newTotal, newUsed, newCompact;
    store.GetDataFile().GetUsage(newTotal, newUsed, newCompact);
    EXPECT_EQ(compact, newTotal);
    EXPECT_EQ(used, newUsed);
    EXPECT_EQ(used / 512, progress.range);
    uint64_t copied = 0;
    for (const MessageSpec& spec : m_kept)
        copied += StoredText(spec).size() / 512;
    EXPECT_EQ(copied, progress.position);

    std::vector<ArticleRec> records = store.ReadRecords();
    ASSERT_EQ(4u, records.size());
    for (size_t i = 0; i < m_kept.size(); ++i)
        EXPECT_EQ(StoredText(m_kept[i]), ReadChain(store.GetDataFile(), records[i + 1].GetStoreBlock())) << i;
    EXPECT_TRUE(store.ReadStoredSets().unread.Contains(2));
    EXPECT_EQ(1, store.allChanged);
    EXPECT_FALSE(testsupport::FileExists(PathOf("BDA")));
    EXPECT_FALSE(testsupport::FileExists(PathOf("TDA")));

    // Reopened from disk the folder reads the same.
    Close();
    auto& again = Open();
    records = again.ReadRecords();
    EXPECT_EQ(StoredText(m_kept[2]), ReadChain(again.GetDataFile(), records[3].GetStoreBlock()));
}

TEST_F(CompressTest, CancelledOrFailedLeavesBothFiles)
{
    BuildWithHoles();
    std::vector<uint8_t> index = Bytes("IDX"), data = Bytes("DAT");

    // Cancelled after the first message.
    {
        auto& store = Open();
        CountingProgress progress;
        progress.cancelAfter = 1;
        Compress(store, progress);
        EXPECT_EQ(0, store.allChanged);
        Close();
        EXPECT_EQ(index, Bytes("IDX"));
        EXPECT_EQ(data, Bytes("DAT"));
        EXPECT_FALSE(testsupport::FileExists(PathOf("TDA")));
    }
    // The data file cannot be replaced: its backup name is taken by a directory.
    {
        MakeDirectoryAt("BDA");
        auto& store = Open();
        CountingProgress progress;
        EXPECT_THROW(Compress(store, progress), XError);
        Close();
        EXPECT_EQ(index, Bytes("IDX"));
        EXPECT_EQ(data, Bytes("DAT"));
        EXPECT_FALSE(testsupport::FileExists(PathOf("TDA")));
        ASSERT_EQ(0, unlink((PathOf("BDA") + "/x").c_str()));
        ASSERT_EQ(0, rmdir(PathOf("BDA").c_str()));
    }
    // The data file was replaced but the index cannot be: the old data file returns.
    {
        MakeDirectoryAt("BID");
        auto& store = Open();
        CountingProgress progress;
        EXPECT_THROW(Compress(store, progress), XError);
        // The store reads its messages where they were.
        std::vector<ArticleRec> records = store.ReadRecords();
        EXPECT_EQ(StoredText(m_kept[0]), ReadChain(store.GetDataFile(), records[1].GetStoreBlock()));
        Close();
        EXPECT_EQ(index, Bytes("IDX"));
        EXPECT_EQ(data, Bytes("DAT"));
        EXPECT_FALSE(testsupport::FileExists(PathOf("BDA")));
    }
}

TEST_F(CompressTest, InterruptedCompressIsResolvedWhenTheFolderIsUsed)
{
    BuildWithHoles();
    std::vector<uint8_t> oldIndex = Bytes("IDX"), oldData = Bytes("DAT");
    {
        auto& store = Open();
        CountingProgress progress;
        Compress(store, progress);
        Close();
    }
    std::vector<uint8_t> newIndex = Bytes("IDX"), newData = Bytes("DAT");
    ASSERT_NE(oldData, newData);
    auto write = [&](const char* extension, const std::vector<uint8_t>& bytes) {
        testsupport::WriteFileText(PathOf(extension), std::string(bytes.begin(), bytes.end()));
    };

    // Stopped after the data file was replaced, before the index was: the old data
    // file is put back under the old index.
    write("IDX", oldIndex);
    write("BDA", oldData);
    EXPECT_EQ(CompressRecovery::Restored, ResolveInterruptedCompress(Open()));
    std::vector<ArticleRec> records = m_store->ReadRecords();
    EXPECT_EQ(StoredText(m_kept[1]), ReadChain(m_store->GetDataFile(), records[2].GetStoreBlock()));
    Close();
    EXPECT_EQ(oldData, Bytes("DAT"));
    EXPECT_FALSE(testsupport::FileExists(PathOf("BDA")));

    // Stopped after both were replaced: only the backup is left over.
    write("IDX", newIndex);
    write("DAT", newData);
    write("BDA", oldData);
    EXPECT_EQ(CompressRecovery::Completed, ResolveInterruptedCompress(Open()));
    Close();
    EXPECT_EQ(newData, Bytes("DAT"));
    EXPECT_FALSE(testsupport::FileExists(PathOf("BDA")));

    // Neither file matches the index: both stay for a repair, and a compress refuses.
    write("IDX", oldIndex);
    write("BDA", newData);
    EXPECT_EQ(CompressRecovery::NeedsRepair, ResolveInterruptedCompress(Open()));
    CountingProgress progress;
    EXPECT_THROW(Compress(*m_store, progress), XError);
    Close();
    EXPECT_TRUE(testsupport::FileExists(PathOf("BDA")));
    EXPECT_EQ(newData, Bytes("DAT"));
}

TEST_F(CompressTest, InterruptedCompressIsToldApartBeyondTheSampledRecords)
{
    // Twenty one-block messages with a hole only before the last: compressing moves
    // the last message alone, so every record but the last reads the same from both
    // data files.
    std::vector<MessageSpec> specs(21);
    for (size_t i = 0; i < specs.size(); ++i)
        specs[i].msgId = "<" + std::to_string(i) + "@x>";
    std::vector<uint32_t> blocks = Build(specs, {19});
    {
        BlkFile data(PathOf("DAT"), 2048, true);
        FreeStoredMessage(&data, blocks[19]);
        data.Sync();
    }
    std::vector<uint8_t> oldIndex = Bytes("IDX"), oldData = Bytes("DAT");
    {
        auto& store = Open();
        CountingProgress progress;
        Compress(store, progress);
        std::vector<ArticleRec> records = store.ReadRecords();
        ASSERT_EQ(21u, records.size());
        ASSERT_NE(blocks[20], records[20].GetStoreBlock());
        Close();
    }
    std::vector<uint8_t> newIndex = Bytes("IDX"), newData = Bytes("DAT");
    auto write = [&](const char* extension, const std::vector<uint8_t>& bytes) {
        testsupport::WriteFileText(PathOf(extension), std::string(bytes.begin(), bytes.end()));
    };

    // Stopped before the index was replaced, the old data file belongs to it; after,
    // the new one does. Either way the last message reads back.
    for (bool indexReplaced : {false, true}) {
        SCOPED_TRACE(indexReplaced);
        write("IDX", indexReplaced ? newIndex : oldIndex);
        write("DAT", newData);
        write("BDA", oldData);
        EXPECT_EQ(indexReplaced ? CompressRecovery::Completed : CompressRecovery::Restored,
                  ResolveInterruptedCompress(Open()));
        std::vector<ArticleRec> records = m_store->ReadRecords();
        EXPECT_EQ(StoredText(specs[20]), ReadChain(m_store->GetDataFile(), records.at(20).GetStoreBlock()));
        Close();
        EXPECT_EQ(indexReplaced ? newData : oldData, Bytes("DAT"));
        EXPECT_FALSE(testsupport::FileExists(PathOf("BDA")));
    }
}

} // namespace foldercompresstest
