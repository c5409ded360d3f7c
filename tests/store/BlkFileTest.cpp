#include "tests/store/StoreTest.h"

#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/BlkFileView.h"
#include "store/FileArray.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <thread>

using namespace storetest;

namespace {

// A file image: zeros with the given bytes placed at their offsets.
struct Patch {
    uint64_t offset;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Image(size_t size, const std::vector<Patch>& patches)
{
    std::vector<uint8_t> image(size);
    for (const Patch& p : patches)
        std::copy(p.bytes.begin(), p.bytes.end(), image.begin() + long(p.offset));
    return image;
}

std::vector<uint8_t> LE32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

std::vector<uint8_t> Filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

class BlkFileTest : public StoreTest {
protected:
    // Allocates a block and writes a recognisable block to it.
    uint32_t AddBlock(BlkFile& file)
    {
        uint32_t block = file.AllocateBlock();
        std::vector<uint8_t> data(file.GetBlockSize(), uint8_t(block));
        file.WriteBlock(block, data.data());
        return block;
    }
};

TEST_F(BlkFileTest, NewFilesInEachFormatHaveTheirExactBytes)
{
    // The first allocation is block 2; Sync writes block 0 (header or map) and block
    // 1 (group 0's map); the data block makes the file three blocks long.
    struct Case {
        const char* name;
        uint32_t hint;
        bool headerMode;
        int largeBlocks;
        uint32_t blockSize;
        std::vector<Patch> header;
    };
    const Case cases[] = {
        {"large", 2048, true, 1, 2048, {{0, LE32(500)}, {511, {2}}}},
        {"classic", 2048, true, 0, 512, {}},
        {"classic from a small hint", 512, true, 1, 512, {}},
        {"raw", 64, false, 1, 64, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParamInt(PRM_Misc_DATFileLargeBlocks, c.largeBlocks);
        std::string path = PathOf(std::string(c.name) + ".DAT");
        {
            BlkFile file(path, c.hint, c.headerMode);
            ASSERT_EQ(file.GetBlockSize(), c.blockSize);
            ASSERT_EQ(file.AllocateBlock(), 2u);
            EXPECT_EQ(file.GetLength(), 0u);
            file.Sync();
            EXPECT_EQ(file.GetLength(), 2u * c.blockSize);
            std::vector<uint8_t> data(c.blockSize, 0xAB);
            file.WriteBlock(2, data.data());
            EXPECT_EQ(file.GetLength(), 3u * c.blockSize);
        }
        std::vector<Patch> patches = c.header;
        patches.push_back({c.blockSize, {0x01}});
        patches.push_back({2u * c.blockSize, Filled(c.blockSize, 0xAB)});
        EXPECT_EQ(ReadAll(path), Image(3 * c.blockSize, patches));
    }
}

TEST_F(BlkFileTest, AFullGroupRollsOverToTheNextGroup)
{
    SetParamInt(PRM_Misc_DATFileLargeBlocks, 0);
    std::string path = PathOf("roll.DAT");
    {
        BlkFile file(path, 2048, true);
        for (uint32_t i = 0; i < 4095; ++i)
            ASSERT_EQ(file.AllocateBlock(), 2 + i);
        // Block 4097 is group 1's map block.
        EXPECT_EQ(file.AllocateBlock(), 4098u);
        file.Sync();
    }
    EXPECT_EQ(ReadAt(path, 0, 2), (std::vector<uint8_t>{0x01, 0x00})) << "group 0 is marked full";
    EXPECT_EQ(ReadAt(path, 512, 512), Image(512, {{0, Filled(511, 0xFF)}, {511, {0x7F}}}));
    EXPECT_EQ(ReadAt(path, 4097 * 512, 2), (std::vector<uint8_t>{0x01, 0x00}));
    BlkFile reopened(path, 2048, true);
    EXPECT_EQ(reopened.AllocateBlock(), 4099u) << "the maps were kept";
}

TEST_F(BlkFileTest, AFullClassicFileIsExtendedWhenLargeFilesAreAllowed)
{
    // Every group of the classic map is full (the groups themselves are not there:
    // the top-level map alone decides).
    std::string path = PathOf("full.DAT");
    WriteAll(path, Image(512, {{0, Filled(511, 0xFF)}}));
    const uint32_t chain = 16744450;
    {
        BlkFile file(path, 2048, true);
        EXPECT_EQ(file.AllocateBlock(), chain + 16);
        file.Sync();
    }
    EXPECT_EQ(ReadAt(path, 0, 512), Image(512, {{0, LE32(chain)}, {4, LE32(16)}, {511, {1}}}));
    EXPECT_EQ(ReadAt(path, uint64_t(chain) * 512, 8192), Image(8192, {{0, Filled(511, 0xFF)}}));
    EXPECT_EQ(ReadAt(path, uint64_t(chain - 1) * 512, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0x01, 0x00}));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 1u << 20) << "the file stays sparse";

    BlkFile reopened(path, 2048, true);
    std::vector<uint8_t> data(512, 0x5A);
    reopened.WriteBlock(chain + 16, data.data());
    EXPECT_EQ(reopened.AllocateBlock(), chain + 17);
    std::vector<uint8_t> buf(512);
    EXPECT_FALSE(reopened.ReadBlock(chain, buf.data())) << "map-chain blocks are not data blocks";
    EXPECT_TRUE(reopened.ReadBlock(chain + 16, buf.data()));
    reopened.FreeBlock(chain + 3);
    EXPECT_TRUE(reopened.IsBlockInState(chain + 16, true, false));
    EXPECT_EQ(reopened.AllocateBlock(), chain + 18) << "a map-chain block is never freed";
}

// A process killed after an extension but before its maps were synced leaves a header
// naming the chain and a map of group 4088 that does not list the chain's blocks yet.
TEST_F(BlkFileTest, TheMapChainIsNeverHandedOutAfterAnUnsyncedExtension)
{
    std::string path = PathOf("full.DAT");
    WriteAll(path, Image(512, {{0, Filled(511, 0xFF)}}));
    const uint32_t chain = 16744450;
    {
        BlkFile file(path, 2048, true);
        EXPECT_EQ(file.AllocateBlock(), chain + 16);
    }  // no Sync
    EXPECT_EQ(ReadAt(path, 0, 512), Image(512, {{0, LE32(chain)}, {4, LE32(16)}, {511, {1}}}));
    BlkFile reopened(path, 2048, true);
    EXPECT_EQ(reopened.AllocateBlock(), chain + 16);
}

TEST_F(BlkFileTest, AFullFileRaisesWhenItCannotBeExtended)
{
    struct Case {
        const char* name;
        bool largeFiles;
        int extend;
    };
    for (Case c : {Case{"no large files", false, 1}, Case{"extension off", true, 0}}) {
        SCOPED_TRACE(c.name);
        SetLargeFileSystem(c.largeFiles);
        SetParamInt(PRM_Misc_DATFileExtendSmallBlocks, c.extend);
        std::string path = PathOf("full.DAT");
        WriteAll(path, Image(512, {{0, Filled(511, 0xFF)}}));
        BlkFile file(path, 2048, true);
        try {
            file.AllocateBlock();
            ADD_FAILURE() << "no error";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 11307);
            EXPECT_EQ(FormatErrorCode(e.GetCode()), "[002.089.01169]");
            EXPECT_NE(e.GetText().find(path), std::string::npos);
        }
        EXPECT_EQ(FileSize(path), 512u);
    }
}

TEST_F(BlkFileTest, FreeBlockIgnoresNumbersThatNameNoDataBlock)
{
    BlkFile file(PathOf("raw.DAT"), 64, false);  // groups of 512 blocks
    for (int i = 0; i < 600; ++i)
        AddBlock(file);
    file.Sync();
    std::vector<uint8_t> before = ReadAll(PathOf("raw.DAT"));
    for (uint32_t block : {0u, 1u, 513u, 603u, 100000u})
        file.FreeBlock(block);
    file.Sync();
    EXPECT_EQ(ReadAll(PathOf("raw.DAT")), before);
    EXPECT_EQ(file.AllocateBlock(), 603u);

    file.FreeBlock(100);
    EXPECT_TRUE(file.IsBlockInState(100, false, true));
    EXPECT_EQ(file.AllocateBlock(), 100u) << "a freed block is reused first";
}

TEST_F(BlkFileTest, ClosingCutsTheFileBehindItsLastAllocatedBlock)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> keep;  // of blocks 2 … 602
        uint64_t length;
    };
    const Case cases[] = {
        {"last block of group 1 freed", {2, 3, 600}, 601 * 64},
        {"group 1 emptied", {2, 300}, 301 * 64},
        {"everything freed", {}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = PathOf("trim.DAT");
        WriteAll(path, {});
        {
            BlkFile file(path, 64, false);
            for (int i = 0; i < 600; ++i)
                AddBlock(file);
            file.Sync();
            EXPECT_EQ(file.GetLength(), 603u * 64);
            for (uint32_t block = 2; block <= 602; ++block)
                if (std::find(c.keep.begin(), c.keep.end(), block) == c.keep.end())
                    file.FreeBlock(block);
            file.Sync();
        }
        EXPECT_EQ(FileSize(path), c.length);
    }
}

TEST_F(BlkFileTest, UsageCountsAllocatedBlocksAndThePackedSize)
{
    BlkFile file(PathOf("use.DAT"), 64, false);
    uint64_t total, used, compact;
    EXPECT_EQ(file.GetUsage(total, used, compact), 64u);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(compact, 0u);
    for (int i = 0; i < 600; ++i)
        AddBlock(file);
    file.Sync();
    for (uint32_t block = 2; block < 102; ++block)
        file.FreeBlock(block);
    file.GetUsage(total, used, compact);
    EXPECT_EQ(total, 603u * 64);
    EXPECT_EQ(used, 500u * 64);
    // 500 blocks, the map block 0, and one group map per started group.
    EXPECT_EQ(compact, 500u * 64 + 64 + 64);
}

TEST_F(BlkFileTest, SetBlockStatesRebuildsTheMaps)
{
    std::string path = PathOf("states.DAT");
    BlkFile file(path, 64, false);
    for (int i = 0; i < 600; ++i)
        AddBlock(file);
    file.Sync();
    BlockSet used;
    used.Add(5);
    used.Add(550);
    file.SetBlockStates(used, true);
    EXPECT_TRUE(file.IsBlockInState(600, true, false)) << "add-only frees nothing";

    file.SetBlockStates(used, false);
    for (uint32_t block : {2u, 4u, 6u, 512u, 514u, 602u})
        EXPECT_TRUE(file.IsBlockInState(block, false, true)) << block;
    EXPECT_TRUE(file.IsBlockInState(5, true, false));
    EXPECT_TRUE(file.IsBlockInState(550, true, false));
    EXPECT_EQ(ReadAt(path, 0, 1)[0], 0x00) << "group 0 is no longer full";

    file.SetBlockStates(BlockSet(), false);
    uint64_t total, inUse, compact;
    file.GetUsage(total, inUse, compact);
    EXPECT_EQ(inUse, 0u);
    EXPECT_EQ(file.AllocateBlock(), 2u);
}

TEST_F(BlkFileTest, ClearEmptiesTheFile)
{
    std::string path = PathOf("clear.DAT");
    WriteAll(path, Image(512, {{0, Filled(511, 0xFF)}}));
    BlkFile file(path, 2048, true);
    file.AllocateBlock();  // extends the file
    file.Clear();
    EXPECT_EQ(FileSize(path), 0u);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(file.AllocateBlock(), 2u);
    file.Sync();
    EXPECT_EQ(ReadAll(path), Image(1024, {{512, {0x01}}})) << "back to the classic form";
}

TEST_F(BlkFileTest, BlockSetVisitsItsMembersInOrder)
{
    BlockSet a, b;
    for (uint32_t n : {70000u, 3u, 65535u, 3u})
        a.Add(n);
    b.Add(1u << 20);
    b.Add(4);
    a.AddAll(b);
    std::vector<uint32_t> seen;
    a.ForEach([&](uint32_t n) { seen.push_back(n); });
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 4, 65535, 70000, 1u << 20}));
    EXPECT_TRUE(a.Contains(70000));
    EXPECT_FALSE(a.Contains(70001));
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
}

// After a failed flush the system may have dropped the written pages: a sync that
// cannot flush raises the write error with the cause. (A character device takes the
// writes but cannot be flushed.)
TEST_F(BlkFileTest, AFailedFlushIsRaised)
{
    const std::string sink = PathOf("sink.DAT");
    ASSERT_EQ(symlink("/dev/null", sink.c_str()), 0);
    const int flush = GetParamInt(PRM_Misc_FlushFileBuffers);
    SetParamInt(PRM_Misc_FlushFileBuffers, 1);
    BlkFile file(sink, 512, false);
    std::vector<uint8_t> block(512, 0x5A);
    file.WriteBlock(file.AllocateBlock(), block.data());
    try {
        file.Sync();
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11303);
        EXPECT_NE(e.GetText().find(strerror(EINVAL)), std::string::npos) << e.GetText();
    }
    SetParamInt(PRM_Misc_FlushFileBuffers, flush);
}

TEST_F(BlkFileTest, WriteFailuresNameTheOwnersText)
{
    class OwnText : public BlkFile {
    public:
        using BlkFile::BlkFile;
        void FormatError(std::string& out, uint32_t msgId, const std::string&) const override
        {
            out = "folder text " + std::to_string(msgId);
        }
    };
    SetIniString("Debugging", "FailWrite", "own.DAT");
    FileArrayBase::ReloadFailWrite();
    OwnText file(PathOf("own.DAT"), 2048, true);
    file.AllocateBlock();
    try {
        file.Sync();
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetText(), "folder text 11303");
    }
}

} // namespace

namespace {

// An extended header whose map chain is named anywhere but the start of group 4088
// (the only place the chain is ever put) is damaged: its map would otherwise be read
// from and written over block 0, a group's map, stored blocks, or far beyond the file.
TEST_F(BlkFileTest, AnExtendedHeaderNamingAnotherChainIsTakenAsDamaged)
{
    const uint32_t chain = 16744450;
    for (uint32_t start : {0u, 1u, 2u, 4097u, chain - 1, 0x7FFFFFF0u, 0xFFFFFFF8u}) {
        SCOPED_TRACE(start);
        std::string path = PathOf("ext.DAT");
        unlink(path.c_str());
        std::vector<uint32_t> blocks;
        {
            BlkFile file(path, 512, true);
            for (int i = 0; i < 20; ++i)
                blocks.push_back(AddBlock(file));
            file.Sync();
        }
        std::vector<uint8_t> groupMap = ReadAt(path, 512, 512);
        std::vector<uint8_t> image = ReadAll(path);
        std::vector<uint8_t> header = Image(512, {{0, LE32(start)}, {4, LE32(16)}, {511, {1}}});
        std::copy(header.begin(), header.end(), image.begin());
        WriteAll(path, image);
        {
            BlkFile file(path, 512, true);
            uint32_t block = AddBlock(file);
            EXPECT_EQ(std::count(blocks.begin(), blocks.end(), block), 0);
            blocks.push_back(block);
            file.Sync();
        }
        EXPECT_EQ(ReadAt(path, 0, 512), Image(512, {{0, LE32(chain)}, {4, LE32(16)}, {511, {1}}}));
        EXPECT_LE(FileSize(path), (uint64_t(chain) + 16) * 512);
        // The chain's blocks are allocated in group 4088, so no data lands on them.
        EXPECT_EQ(ReadAt(path, uint64_t(chain - 1) * 512, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00}));
        BlkFile reopened(path, 512, true);
        for (uint32_t b : blocks) {
            std::vector<uint8_t> data(512);
            EXPECT_TRUE(reopened.ReadBlock(b, data.data()));
            EXPECT_EQ(data, std::vector<uint8_t>(512, uint8_t(b))) << b;
            EXPECT_TRUE(reopened.IsBlockInState(b, true, false)) << b;
        }
    }
}

TEST_F(BlkFileTest, TheGroupLimitBoundsAllocation)
{
    BlkFile file(PathOf("limit.DAT"), 64, false);
    file.SetGroupLimit(1);
    for (int i = 0; i < 511; ++i)
        file.AllocateBlock();
    EXPECT_THROW(file.AllocateBlock(), XError);
}

TEST_F(BlkFileTest, ThreadsAllocatingTogetherGetDistinctBlocks)
{
    // Each thread writes its tag into the blocks it gets and frees every third one
    // again; the blocks it keeps must be its own.
    BlkFile file(PathOf("threads.DAT"), 2048, true);
    std::vector<std::vector<uint32_t>> kept(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kept.size(); ++t)
        threads.emplace_back([&file, &kept, t] {
            std::vector<uint8_t> data(2048, uint8_t(t + 1));
            for (int i = 0; i < 1500; ++i) {
                uint32_t block = file.AllocateBlock();
                file.WriteBlock(block, data.data());
                if (i % 3 == 0)
                    file.FreeBlock(block);
                else
                    kept[t].push_back(block);
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<uint8_t> read(2048);
    std::set<uint32_t> all;
    for (size_t t = 0; t < kept.size(); ++t)
        for (uint32_t block : kept[t]) {
            ASSERT_TRUE(all.insert(block).second) << block;
            ASSERT_TRUE(file.ReadBlock(block, read.data()));
            ASSERT_EQ(read[0], t + 1) << block;
        }
}

} // namespace

namespace {

// One script of writes run on a file with a batch open and on one without: reads see
// every write at once, a block inside the file on disk is written at once, and the
// files end byte for byte the same. The script runs past one collected run, rewrites
// blocks on disk and collected ones, and syncs in the middle.
TEST_F(BlkFileTest, ABatchedFileEndsAsTheSameWritesUnbatched)
{
    SetParamInt(PRM_Misc_DATFileLargeBlocks, 1);
    auto run = [](const std::string& path, bool batched) {
        BlkFile file(path, 2048, true);
        std::map<uint32_t, std::vector<uint8_t>> contents;
        auto write = [&](uint32_t block, int pass) {
            contents[block] = std::vector<uint8_t>(2048, uint8_t(block * 7 + pass));
            file.WriteBlock(block, contents[block].data());
        };
        std::vector<uint32_t> blocks;
        for (int i = 0; i < 10; ++i) {
            blocks.push_back(file.AllocateBlock());
            write(blocks.back(), 0);
        }
        file.Sync();  // ten blocks on disk before the batch
        if (batched)
            file.BeginWriteBatch();
        std::vector<uint8_t> read(2048);
        // Short records of changing lengths: a block of the run that held a longer
        // one before must still read as the record and zeros.
        auto writeNew = [&](int i) {
            const uint8_t head[8] = {uint8_t(i), 1, 2, 3, 4, 5, 6, 7};
            const std::vector<uint8_t> data(size_t(i * 613 % 2040), uint8_t(0xA0 + i % 50));
            const uint32_t block = file.WriteNewBlock(head, sizeof head, data.data(), uint32_t(data.size()));
            std::vector<uint8_t> bytes(head, head + sizeof head);
            bytes.insert(bytes.end(), data.begin(), data.end());
            bytes.resize(2048, 0);
            contents[block] = bytes;
            blocks.push_back(block);
        };
        for (int i = 0; i < 300; ++i) {  // 1.2 MiB: more than one run
            blocks.push_back(file.AllocateBlock());
            write(blocks.back(), 1);
            writeNew(i);
            if (i % 50 == 7) {
                const uint32_t old = blocks[size_t(i / 50)];
                write(old, 2);
                EXPECT_EQ(ReadAt(path, uint64_t(old) * 2048, 2048), contents[old]) << "on disk at once";
                write(blocks[blocks.size() - 2], 3);
            }
            if (i == 150)
                file.Sync();
            const uint32_t back = blocks[size_t(i) % blocks.size()];
            ASSERT_TRUE(file.ReadBlock(back, read.data())) << back;
            EXPECT_EQ(read, contents[back]) << back;
        }
        for (const auto& [block, bytes] : contents) {
            ASSERT_TRUE(file.ReadBlock(block, read.data())) << block;
            EXPECT_EQ(read, bytes) << block;
        }
        if (batched)
            file.EndWriteBatch();
        file.Sync();
    };
    const std::string plainPath = PathOf("plain.DAT");
    const std::string batchPath = PathOf("batch.DAT");
    run(plainPath, false);
    run(batchPath, true);
    EXPECT_EQ(ReadAll(batchPath), ReadAll(plainPath));
    EXPECT_EQ(FileSize(batchPath), uint64_t(2 + 610) * 2048);
}

// The collected blocks are written at the batch's end, whose failure is raised; a
// file closed inside a batch writes them as it closes.
TEST_F(BlkFileTest, TheEndOfABatchWritesTheRunOrRaises)
{
    std::vector<uint8_t> data(512, 0x3C);
    {
        BlkFile file(PathOf("closed.DAT"), 512, false);
        file.BeginWriteBatch();
        file.WriteBlock(file.AllocateBlock(), data.data());
    }
    EXPECT_EQ(ReadAt(PathOf("closed.DAT"), 2 * 512, 512), data);

    SetIniString("Debugging", "FailWrite", "fails.DAT");
    FileArrayBase::ReloadFailWrite();
    BlkFile file(PathOf("fails.DAT"), 512, false);
    file.BeginWriteBatch();
    file.BeginWriteBatch();
    file.WriteBlock(file.AllocateBlock(), data.data());
    file.EndWriteBatch();  // an inner end writes nothing
    EXPECT_THROW(file.EndWriteBatch(), XError);
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
}

// A batch of many runs (more than wait for the disk at once): every block reads back
// what was written while its run is on its way, blocks of such runs written again
// end as their last write, and the file ends as the same writes unbatched, whether
// the batch ends or the file closes inside it. A failed run is raised by the writes
// that follow it, within a few runs.
TEST_F(BlkFileTest, RunsWrittenBehindReadBackAndEndAsUnbatched)
{
    SetParamInt(PRM_Misc_DATFileLargeBlocks, 1);
    constexpr int kBlocks = 3000;  // 6 MiB: 24 runs
    auto run = [](const std::string& path, int mode) {  // 0 unbatched, 1 batched, 2 closed inside the batch
        BlkFile file(path, 2048, true);
        if (mode > 0)
            file.BeginWriteBatch();
        std::map<uint32_t, std::vector<uint8_t>> contents;
        std::vector<uint32_t> blocks;
        std::vector<uint8_t> read(2048);
        for (int i = 0; i < kBlocks; ++i) {
            const uint8_t head[8] = {uint8_t(i), uint8_t(i >> 8), 2, 3, 4, 5, 6, 7};
            const std::vector<uint8_t> data(size_t(i * 613 % 2040), uint8_t(0xA0 + i % 50));
            const uint32_t block = file.WriteNewBlock(head, sizeof head, data.data(), uint32_t(data.size()));
            std::vector<uint8_t> bytes(head, head + sizeof head);
            bytes.insert(bytes.end(), data.begin(), data.end());
            bytes.resize(2048, 0);
            contents[block] = bytes;
            blocks.push_back(block);
            if (i % 97 == 96) {  // a block some runs back: on its way or on disk
                const uint32_t again = blocks[size_t(i - (i % 2 && i > 400 ? 340 : 40))];
                contents[again] = std::vector<uint8_t>(2048, uint8_t(i));
                file.WriteBlock(again, contents[again].data());
            }
            const uint32_t back = blocks[size_t(i * 7919 % (i + 1))];
            ASSERT_TRUE(file.ReadBlock(back, read.data())) << back;
            ASSERT_EQ(read, contents[back]) << back;
        }
        for (const auto& [block, bytes] : contents) {
            ASSERT_TRUE(file.ReadBlock(block, read.data())) << block;
            ASSERT_EQ(read, bytes) << block;
        }
        if (mode == 1)
            file.EndWriteBatch();
        if (mode < 2)
            file.Sync();
    };
    run(PathOf("plain.DAT"), 0);
    run(PathOf("batch.DAT"), 1);
    run(PathOf("closed.DAT"), 2);
    const std::vector<uint8_t> plain = ReadAll(PathOf("plain.DAT"));
    EXPECT_EQ(plain.size(), uint64_t(2 + kBlocks) * 2048);
    EXPECT_TRUE(ReadAll(PathOf("batch.DAT")) == plain);
    // Closed without a sync: its data blocks are all there, its maps are not.
    const std::vector<uint8_t> closed = ReadAll(PathOf("closed.DAT"));
    ASSERT_EQ(closed.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin() + 2 * 2048, plain.end(), closed.begin() + 2 * 2048));

    SetIniString("Debugging", "FailWrite", "fails.DAT");
    FileArrayBase::ReloadFailWrite();
    {
        BlkFile file(PathOf("fails.DAT"), 2048, true);
        file.BeginWriteBatch();
        const std::vector<uint8_t> data(1000, 0x5A);
        int written = 0;
        try {
            for (; written < kBlocks; ++written)
                file.WriteNewBlock(data.data(), 8, data.data(), uint32_t(data.size()));
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), kWriteErrorMsg);
        }
        EXPECT_LT(written, 128 * 12);
        EXPECT_THROW(file.EndWriteBatch(), XError);  // the runs after the first failed too
    }
    SetIniString("Debugging", "FailWrite", "");
    FileArrayBase::ReloadFailWrite();
}

// Bulk reads give each block what a read of that block gives: from the disk, from a
// batch's run not yet written, or nothing for a number that names no data block;
// several threads read at once.
TEST_F(BlkFileTest, SharedReadsGiveWhatSingleReadsGive)
{
    SetParamInt(PRM_Misc_DATFileLargeBlocks, 1);
    BlkFile file(PathOf("bulk.DAT"), 2048, true);
    const uint32_t B = file.GetBlockSize();
    std::vector<uint32_t> written;
    for (int i = 0; i < 40; ++i)
        written.push_back(AddBlock(file));
    file.Sync();
    file.BeginWriteBatch();
    for (int i = 0; i < 6; ++i)
        written.push_back(AddBlock(file));  // collected, not on disk yet
    const uint32_t end = written.back() + 1;
    ASSERT_EQ(end, 2 + written.size());  // blocks 2 … end − 1, in order
    ASSERT_LT(FileSize(PathOf("bulk.DAT")), uint64_t(end) * B);

    // Runs across the disk's end into the collected blocks, single blocks, repeats,
    // and numbers naming the header, the first map, and nothing past the end.
    std::vector<uint32_t> blocks = {0, 1, 2, 3, 4, 9, 9, 10};
    for (uint32_t b = written[35]; b < end + 2; ++b)
        blocks.push_back(b);
    blocks.push_back(5);
    blocks.push_back(1 + 8 * B);  // the second group's map, past the end
    std::vector<uint8_t> expected(blocks.size() * B);
    std::vector<bool> readable(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        readable[i] = file.ReadBlock(blocks[i], expected.data() + i * B);

    BlkFile::SharedReads reads(file);
    EXPECT_EQ(reads.GetBlockSize(), B);
    EXPECT_EQ(reads.GetLength(), uint64_t(end) * B);
    auto check = [&](int) {
        std::vector<uint8_t> out(blocks.size() * B, 0xEE);
        std::unique_ptr<bool[]> ok(new bool[blocks.size()]);
        reads.ReadBlocks(blocks.data(), blocks.size(), out.data(), ok.get());
        int mismatches = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            mismatches += ok[i] != readable[i];
            mismatches += ok[i] && memcmp(out.data() + i * B, expected.data() + i * B, B) != 0;
        }
        return mismatches;
    };
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(readable[i], blocks[i] >= 2 && blocks[i] < end) << blocks[i];
    EXPECT_EQ(check(0), 0);
    std::vector<int> results(4, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { results[size_t(t)] = check(t); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0}));

    // A view in place holds what the reads give for the blocks on disk, and none of
    // the collected ones, the maps or what lies past the end.
    const BlkFileView view(reads);
    ASSERT_TRUE(view.IsMapped());
    const uint64_t onDisk = FileSize(PathOf("bulk.DAT"));
    for (size_t i = 0; i < blocks.size(); ++i) {
        const uint8_t* at = view.GetBlock(blocks[i]);
        EXPECT_EQ(at != nullptr, readable[i] && (uint64_t(blocks[i]) + 1) * B <= onDisk) << blocks[i];
        if (at) {
            EXPECT_EQ(memcmp(at, expected.data() + i * B, B), 0) << blocks[i];
        }
    }
}

// A file cut short behind the open file's back (another program, a damaged disk):
// the blocks past the cut, and the block it halves, are neither read nor viewed, so
// no read reaches past what the file holds.
TEST_F(BlkFileTest, BlocksPastAFileCutShortAreNotReadInPlace)
{
    SetParamInt(PRM_Misc_DATFileLargeBlocks, 1);
    BlkFile file(PathOf("cut.DAT"), 2048, true);
    const uint32_t B = file.GetBlockSize();
    std::vector<uint32_t> written;
    for (int i = 0; i < 40; ++i)
        written.push_back(AddBlock(file));
    file.Sync();
    const uint32_t cut = written[20];
    ASSERT_EQ(truncate(PathOf("cut.DAT").c_str(), off_t(cut) * B + B / 2), 0);

    BlkFile::SharedReads reads(file);
    const BlkFileView view(reads);
    ASSERT_TRUE(view.IsMapped());
    std::vector<uint8_t> out(written.size() * B);
    std::unique_ptr<bool[]> ok(new bool[written.size()]);
    reads.ReadBlocks(written.data(), written.size(), out.data(), ok.get());
    for (size_t i = 0; i < written.size(); ++i) {
        const uint32_t block = written[i];
        const uint8_t* at = view.GetBlock(block);
        EXPECT_EQ(at != nullptr, block < cut) << block;
        EXPECT_EQ(ok[i], block < cut) << block;
        if (at) {
            EXPECT_EQ(at[B - 1], uint8_t(block)) << block;
        }
    }
}

} // namespace
