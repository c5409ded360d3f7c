#include "tests/store/StoreTest.h"

#include "base/XError.h"
#include "settings/IniFile.h"
#include "store/BlkFile.h"
#include "store/FileArray.h"
#include "store/StoreStream.h"

using namespace storetest;

namespace storereadercopytest {

std::string CopyPattern(size_t n)
{
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return s;
}

uint32_t StoreRecord(BlkFile& file, const std::string& bytes)
{
    StoreWriter writer;
    writer.Open(&file);
    writer.Write(bytes.data(), uint32_t(bytes.size()));
    writer.CommitAndSync();
    return writer.GetFirstBlock();
}

std::string LoadRecord(BlkFile& file, uint32_t first)
{
    StoreReader reader(&file, first);
    std::string s(reader.GetLength(), '\0');
    s.resize(reader.Read(s.data(), uint32_t(s.size())));
    return s;
}

uint64_t UsedSpace(BlkFile& file)
{
    uint64_t total, used, compact;
    file.GetUsage(total, used, compact);
    return used;
}

int g_yields = 0;

// Counts the yields of the copies and puts the previous hook back.
class StoreReaderCopyTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        g_yields = 0;
        m_previous = SetCopyYieldHook([] { ++g_yields; });
    }
    void TearDown() override
    {
        SetCopyYieldHook(m_previous);
        StoreTest::TearDown();
    }
    CopyYieldHook m_previous = nullptr;
};

// Records on both sides of the inline limit and of the first index block's reach
// (126 entries of 512 bytes) copy byte for byte into a file of another block size;
// the size is the new record's space in whole blocks, the source stays as it was.
TEST_F(StoreReaderCopyTest, CopiesIntoAnotherFileWithTheStoredSize)
{
    BlkFile source(PathOf("source.DAT"), 512, true);
    BlkFile target(PathOf("target.DAT"), 2048, true);
    struct Case {
        size_t length;
        uint64_t size;  // in the 2048-byte file: 510 entries per index block
    } cases[] = {
        {0, 2048}, {100, 2048}, {2040, 2048}, {2041, 2 * 2048}, {126 * 512 + 1, 33 * 2048}, {600000, 294 * 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string bytes = CopyPattern(c.length);
        const uint32_t first = StoreRecord(source, bytes);
        StoreReader reader(&source, first);
        const uint64_t usedBefore = UsedSpace(target);
        uint64_t size = 0;
        g_yields = 0;
        const uint32_t copy = reader.CopyToFile(&target, size);
        EXPECT_NE(0u, copy);
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(usedBefore + size, UsedSpace(target));
        EXPECT_EQ(bytes, LoadRecord(target, copy));
        EXPECT_EQ(bytes, LoadRecord(source, first));
        // One yield per piece of 4096 bytes.
        EXPECT_EQ(int((c.length + 4095) / 4096), g_yields);
    }
}

// A reader moved into its record copies the rest; CopyAllTo appends to what the
// writer holds and yields only when asked.
TEST_F(StoreReaderCopyTest, CopiesTheRestAndAppends)
{
    BlkFile file(PathOf("one.DAT"), 512, true);
    const std::string bytes = CopyPattern(10000);
    const uint32_t first = StoreRecord(file, bytes);
    StoreReader reader(&file, first, 9000);
    uint64_t size = 0;
    const uint32_t rest = reader.CopyToFile(&file, size);
    EXPECT_EQ(bytes.substr(9000), LoadRecord(file, rest));
    EXPECT_EQ(3u * 512, size);  // 1000 bytes: two data blocks and the first

    StoreReader again(&file, first);
    StoreWriter writer;
    writer.Open(&file);
    writer.Write("head:", 5);
    g_yields = 0;
    again.CopyAllTo(writer);
    writer.CommitAndSync();
    EXPECT_EQ(0, g_yields);
    EXPECT_EQ("head:" + bytes, LoadRecord(file, writer.GetFirstBlock()));
}

// A target that cannot be written raises the file's error, and the blocks the copy
// had taken are given back.
TEST_F(StoreReaderCopyTest, AFailedCopyRaisesAndLeavesNoBlocks)
{
    BlkFile source(PathOf("source.DAT"), 512, true);
    const std::string bytes = CopyPattern(50000);
    const uint32_t first = StoreRecord(source, bytes);
    SetIniString("Debugging", "FailWrite", "failing.DAT");
    FileArrayBase::ReloadFailWrite();
    {
        BlkFile target(PathOf("failing.DAT"), 512, true);
        const uint64_t usedBefore = UsedSpace(target);
        StoreReader reader(&source, first);
        uint64_t size = 7;
        try {
            reader.CopyToFile(&target, size);
            ADD_FAILURE() << "no error";
        } catch (const XError& e) {
            EXPECT_EQ(11303, e.GetMsgId());
        }
        EXPECT_EQ(7u, size);
        EXPECT_EQ(usedBefore, UsedSpace(target));
    }
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
    EXPECT_EQ(bytes, LoadRecord(source, first));
}

} // namespace storereadercopytest
