#include "tests/store/StoreTest.h"

#include "base/BitSet.h"
#include "base/XError.h"
#include "settings/IniFile.h"
#include "store/BlkFile.h"
#include "store/ChainFormat.h"
#include "store/ChainValidator.h"
#include "store/FileArray.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sys/mman.h>
#include <unistd.h>

using namespace storetest;

namespace storestreamtest {

std::string ChainPattern(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return s;
}

uint32_t Store(BlkFile& file, const std::string& bytes)
{
    StoreWriter writer;
    writer.Open(&file);
    writer.Write(bytes.data(), uint32_t(bytes.size()));
    writer.CommitAndSync();
    return writer.GetFirstBlock();
}

std::string Load(BlkFile& file, uint32_t first, uint32_t start = 0)
{
    StoreReader reader(&file, first, start);
    std::string s(reader.GetLength() - reader.GetPosition(), '\0');
    s.resize(reader.Read(s.data(), uint32_t(s.size())));
    return s;
}

// The space a record of L bytes takes: its first block, and for a chain the data
// blocks and the index blocks that list them.
uint64_t StoredSize(uint64_t L, uint32_t B)
{
    if (L <= B - 8)
        return B;
    uint64_t dataBlocks = (L + B - 1) / B;
    uint64_t entries = (B - 8) / 4;
    return (dataBlocks + (dataBlocks + entries - 1) / entries) * B;
}

uint64_t Used(BlkFile& file)
{
    uint64_t total, used, compact;
    file.GetUsage(total, used, compact);
    return used;
}

std::vector<uint8_t> Block(BlkFile& file, uint32_t block)
{
    std::vector<uint8_t> bytes(file.GetBlockSize());
    EXPECT_TRUE(file.ReadBlock(block, bytes.data()));
    return bytes;
}

class StoreStreamTest : public StoreTest {
protected:
    // 512-byte blocks: 126 entries per index block. 2048-byte blocks: 510.
    std::unique_ptr<BlkFile> Small() { return std::make_unique<BlkFile>(PathOf("small.DAT"), 512, true); }
    std::unique_ptr<BlkFile> Large() { return std::make_unique<BlkFile>(PathOf("large.DAT"), 2048, true); }
};

TEST_F(StoreStreamTest, RecordsRoundTripAcrossTheInlineAndIndexBlockBoundaries)
{
    auto small = Small();
    auto large = Large();
    struct Case {
        BlkFile* file;
        uint32_t length;
        bool inlineRecord;
        bool secondIndexBlock;
    };
    const Case cases[] = {
        {small.get(), 0, true, false},
        {small.get(), 504, true, false},
        {small.get(), 505, false, false},
        {small.get(), 512, false, false},
        {small.get(), 126 * 512, false, false},
        {small.get(), 126 * 512 + 1, false, true},
        {small.get(), 300 * 512 + 7, false, false},
        {large.get(), 2040, true, false},
        {large.get(), 2041, false, false},
        {large.get(), 510 * 2048, false, false},
        {large.get(), 510 * 2048 + 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "B=" << c.file->GetBlockSize() << " length=" << c.length);
        uint32_t B = c.file->GetBlockSize();
        uint64_t usedBefore = Used(*c.file);
        std::string bytes = ChainPattern(c.length, c.length);
        StoreWriter writer;
        writer.Open(c.file);
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        uint64_t storedSize = writer.GetStoredSize();
        writer.CommitAndSync();
        uint32_t first = writer.GetFirstBlock();

        EXPECT_EQ(Load(*c.file, first), bytes);
        EXPECT_EQ(storedSize, StoredSize(c.length, B));
        EXPECT_EQ(Used(*c.file) - usedBefore, storedSize);
        std::vector<uint8_t> head = Block(*c.file, first);
        EXPECT_EQ(GetLE32(head.data()), c.length);
        if (c.inlineRecord) {
            EXPECT_EQ(memcmp(bytes.data(), head.data() + 8, bytes.size()), 0);
            continue;
        }
        // The record's first bytes moved out to the first data block.
        std::vector<uint8_t> data0 = Block(*c.file, chain::Entry(head.data(), 0));
        EXPECT_EQ(memcmp(data0.data(), bytes.data(), std::min<uint32_t>(B, c.length)), 0);
        if (c.secondIndexBlock) {
            // The second index block lists the data block that holds the last bytes.
            uint32_t entries = chain::EntriesPerIndexBlock(B);
            std::vector<uint8_t> index1 = Block(*c.file, GetLE32(head.data() + 4));
            uint32_t last = (c.length - 1) / B;
            std::vector<uint8_t> tail = Block(*c.file, chain::Entry(index1.data(), last - entries));
            EXPECT_EQ(tail[(c.length - 1) % B], uint8_t(bytes.back()));
        }
    }
}

// A short record stored straight into its block is the record a writer stores: the
// same block bytes, read back the same, counted as used; one that does not fit is left
// to a writer and takes nothing. Inside a write batch the block waits in the run and
// reads see it at once.
TEST_F(StoreStreamTest, AShortRecordStoredAtOnceIsTheRecordAWriterStores)
{
    for (bool batched : {false, true}) {
        auto small = Small();
        auto large = Large();
        if (batched) {
            small->BeginWriteBatch();
            large->BeginWriteBatch();
        }
        for (BlkFile* file : {small.get(), large.get()}) {
            const uint32_t B = file->GetBlockSize();
            for (uint32_t length : {0u, 1u, 300u, B - 8}) {
                SCOPED_TRACE(testing::Message() << "batched=" << batched << " B=" << B << " length=" << length);
                const std::string bytes = ChainPattern(length, length + B);
                const uint64_t usedBefore = Used(*file);
                const uint32_t first = StoreShortRecord(*file, bytes.data(), length);
                ASSERT_NE(first, 0u);
                EXPECT_EQ(Used(*file) - usedBefore, B);
                EXPECT_EQ(Load(*file, first), bytes);
                const uint32_t byWriter = Store(*file, bytes);
                EXPECT_EQ(Block(*file, first), Block(*file, byWriter));
            }
            const std::string tooLong = ChainPattern(B - 7, 3);
            const uint64_t usedBefore = Used(*file);
            EXPECT_EQ(StoreShortRecord(*file, tooLong.data(), B - 7), 0u);
            EXPECT_EQ(Used(*file), usedBefore);
        }
        if (batched) {
            small->EndWriteBatch();
            large->EndWriteBatch();
        }
    }
}

// A short record whose block cannot be written raises the file's write error and
// gives its block back.
TEST_F(StoreStreamTest, AShortRecordThatCannotBeWrittenRaisesAndTakesNoBlock)
{
    SetIniString("Debugging", "FailWrite", "failing.DAT");
    FileArrayBase::ReloadFailWrite();
    BlkFile file(PathOf("failing.DAT"), 512, true);
    const uint64_t usedBefore = Used(file);
    const std::string bytes = ChainPattern(100, 9);
    try {
        StoreShortRecord(file, bytes.data(), uint32_t(bytes.size()));
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11303);
    }
    EXPECT_EQ(Used(file), usedBefore);
}

TEST_F(StoreStreamTest, ReadsFromAnyOffsetAndWithinARange)
{
    auto file = Small();
    std::string bytes = ChainPattern(300 * 512 + 7, 1);
    uint32_t first = Store(*file, bytes);
    for (uint32_t start : {0u, 1u, 504u, 512u, 513u, 126u * 512 - 1, 126u * 512, 126u * 512 + 1, 252u * 512,
                           uint32_t(bytes.size()) - 1, uint32_t(bytes.size()), uint32_t(bytes.size()) + 9}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(Load(*file, first, start), bytes.substr(std::min<size_t>(start, bytes.size())));
    }

    StoreReader reader(file.get(), first);
    reader.SetRange(first, 126 * 512 - 3, 10);
    char buffer[32];
    ASSERT_EQ(reader.Read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), bytes.substr(126 * 512 - 3, 10));
    reader.SetRange(first, 100, 0);
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0u);
    reader.Seek(100);
    EXPECT_EQ(reader.GetLength(), bytes.size());
    ASSERT_EQ(reader.Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), bytes.substr(100, 5));
}

TEST_F(StoreStreamTest, DamagedChainsReadShort)
{
    auto file = Small();
    std::string bytes = ChainPattern(3 * 512, 2);
    uint32_t first = Store(*file, bytes);
    std::vector<uint8_t> head = Block(*file, first);

    // Data block 1 names a map block, which is never readable as data.
    std::vector<uint8_t> broken = head;
    PutLE32(broken.data() + 8 + 4, 1);
    file->WriteBlock(first, broken.data());
    StoreReader reader(file.get(), first);
    std::string got(bytes.size(), '\0');
    EXPECT_EQ(reader.Read(got.data(), uint32_t(got.size())), 512u);
    EXPECT_EQ(got.substr(0, 512), bytes.substr(0, 512));
    EXPECT_EQ(reader.GetLength(), 512u);
    EXPECT_EQ(reader.Read(got.data(), 1), 0u);

    // A length that does not fit in the file reads as an empty record.
    PutLE32(broken.data(), uint32_t(file->GetLength()));
    file->WriteBlock(first, broken.data());
    EXPECT_EQ(StoreReader(file.get(), first).GetLength(), 0u);
    // So does a first block that is not a data block, and no file at all, whatever
    // range is asked of them.
    StoreReader none(file.get(), 0);
    EXPECT_EQ(none.GetLength(), 0u);
    none.SetRange(0, 100, 50);
    EXPECT_EQ(none.GetLength(), 0u);
    EXPECT_EQ(none.Read(got.data(), 10), 0u);
    EXPECT_EQ(StoreReader(nullptr, first).GetLength(), 0u);
}

TEST_F(StoreStreamTest, PatchStartLandsOnlyAtCommit)
{
    auto file = Small();
    for (uint32_t length : {100u, 3 * 512u + 9}) {
        SCOPED_TRACE(length);
        std::string bytes = ChainPattern(length, length);
        uint32_t first = Store(*file, bytes);

        StoreWriter writer;
        writer.OpenAppend(file.get(), first, length);
        writer.Write("tail", 4);
        writer.PatchStart("HEAD", 4);
        EXPECT_EQ(Load(*file, first), bytes);  // the committed record is untouched
        writer.CommitAndSync();
        EXPECT_EQ(Load(*file, first), "HEAD" + bytes.substr(4) + "tail");
    }
}

TEST_F(StoreStreamTest, AnUncommittedWriterFreesItsBlocksAndLeavesTheOldRecord)
{
    auto file = Small();
    {
        StoreWriter writer;
        writer.Open(file.get());
        std::string bytes = ChainPattern(4 * 512, 3);  // the first block and four data blocks
        writer.Write(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(Used(*file), 5u * 512);
    }
    EXPECT_EQ(Used(*file), 0u);
    file.reset();
    file = Small();  // the freed maps reached the disk
    EXPECT_EQ(Used(*file), 0u);

    // A writer that appends to a committed record and is dropped before its commit
    // must not free the blocks the record still names on disk.
    std::string bytes = ChainPattern(3 * 512 + 100, 4);
    uint32_t first = Store(*file, bytes);
    {
        StoreWriter writer;
        writer.OpenAppend(file.get(), first, 600);
        writer.Write("x", 1);
    }
    {
        StoreWriter writer;
        writer.OpenReplace(file.get(), first);
        writer.Write("y", 1);
    }
    uint32_t other = Store(*file, ChainPattern(8 * 512, 5));
    EXPECT_EQ(Load(*file, first), bytes);
    EXPECT_EQ(Load(*file, other), ChainPattern(8 * 512, 5));
}

TEST_F(StoreStreamTest, ReopenKeepsThePrefixAndFreesTheRest)
{
    const uint32_t B = 512;
    const uint32_t e = 126;
    const std::string bytes = ChainPattern((e + 3) * B + 17, 6);
    const uint32_t L = uint32_t(bytes.size());
    for (uint32_t keep : {0u, 10u, B - 8, B - 7, B, B + 1, 2 * B, e * B - 1, e * B, e * B + 1, e * B + B, L, L + 50}) {
        for (uint32_t tail : {0u, 5u, 2 * B + 3}) {
            SCOPED_TRACE(testing::Message() << "keep=" << keep << " tail=" << tail);
            unlink(PathOf("small.DAT").c_str());
            auto file = Small();
            uint32_t first = Store(*file, bytes);
            std::string appended = ChainPattern(tail, keep + tail);

            StoreWriter writer;
            writer.OpenAppend(file.get(), first, keep);
            EXPECT_EQ(writer.GetLength(), std::min(keep, L));
            writer.Write(appended.data(), tail);
            uint64_t storedSize = writer.GetStoredSize();
            writer.CommitAndSync();

            EXPECT_EQ(Load(*file, first), bytes.substr(0, keep) + appended);
            // Only the new record's blocks stay allocated.
            EXPECT_EQ(Used(*file), storedSize);
        }
    }
}

TEST_F(StoreStreamTest, CommitAndReopenContinuesALongRecord)
{
    auto file = Small();
    StoreWriter writer;
    writer.Open(file.get());
    std::string all;
    for (uint32_t i = 0; i < 5; ++i) {
        std::string piece = ChainPattern(40 * 512 + 33 * i, i);
        writer.Write(piece.data(), uint32_t(piece.size()));
        all += piece;
        writer.CommitAndReopen(writer.GetLength());
        EXPECT_EQ(Load(*file, writer.GetFirstBlock()), all);
    }
    uint64_t storedSize = writer.GetStoredSize();
    writer.CommitAndSync();
    EXPECT_EQ(Used(*file), storedSize);
}

TEST_F(StoreStreamTest, ReplacingARangeKeepsTheFirstBlockAndFreesWhatWasDropped)
{
    auto file = Small();
    const std::string bytes = ChainPattern(130 * 512 + 3, 7);
    struct Case {
        uint32_t offset, oldLength, newLength;
    };
    for (const Case& c : {Case{0, 0, 10}, Case{5, 600, 3}, Case{700, 100, 3000}, Case{126 * 512 - 2, 9, 0},
                          Case{0, uint32_t(bytes.size()), 4}}) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.oldLength << " " << c.newLength);
        uint32_t first = Store(*file, bytes);
        std::string replacement = ChainPattern(c.newLength, c.offset);
        ReplaceStoredRange(file.get(), first, c.offset, c.oldLength, replacement.data(), c.newLength);
        std::string expected = bytes.substr(0, c.offset) + replacement + bytes.substr(c.offset + c.oldLength);
        EXPECT_EQ(Load(*file, first), expected);
        EXPECT_EQ(Used(*file), StoredSize(expected.size(), 512));
        FreeStoredMessage(file.get(), first);
    }
    EXPECT_EQ(Used(*file), 0u);
}

TEST_F(StoreStreamTest, ReopeningAnUnreadableChainRaises)
{
    auto file = Small();
    std::string bytes = ChainPattern(200 * 512, 8);
    uint32_t first = Store(*file, bytes);
    std::vector<uint8_t> head = Block(*file, first);
    PutLE32(head.data() + 4, 1);  // the second index block is a map block
    file->WriteBlock(first, head.data());

    struct Case {
        uint32_t block;
        uint32_t keep;
        const char* code;
    };
    for (const Case& c : {Case{first, 150 * 512, "[002.081.00616]"}, Case{1, 10, "[002.081.00735]"}}) {
        StoreWriter writer;
        try {
            writer.OpenAppend(file.get(), c.block, c.keep);
            ADD_FAILURE() << "no error";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 11305);
            EXPECT_EQ(FormatErrorCode(e.GetCode()), c.code);
            EXPECT_NE(e.GetText().find(PathOf("small.DAT")), std::string::npos);
        }
    }
}

TEST_F(StoreStreamTest, StandardStreamsReadWriteSeekAndPutBack)
{
    auto file = Small();
    StoreWriter writer;
    writer.Open(file.get());
    std::string expected;
    {
        OStreamStore out(writer);
        for (int i = 0; i < 300; ++i) {
            out << "line " << i << '\n';
            expected += "line " + std::to_string(i) + "\n";
        }
        std::string big = ChainPattern(1500, 9);  // larger than the stream's area
        out.write(big.data(), std::streamsize(big.size()));
        expected += big;
        EXPECT_EQ(uint64_t(out.tellp()), expected.size());
        out.seekp(0);
        EXPECT_TRUE(out.fail());
        out.clear();
        out.flush();
    }
    writer.CommitAndSync();
    EXPECT_EQ(Load(*file, writer.GetFirstBlock()), expected);

    IStreamStore in(file.get(), writer.GetFirstBlock());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "line 0");
    EXPECT_EQ(in.tellg(), 7);
    in.seekg(-2, std::ios_base::cur);  // inside the buffer
    EXPECT_EQ(in.get(), '0');
    in.seekg(2000, std::ios_base::beg);  // beyond it
    EXPECT_EQ(in.get(), uint8_t(expected[2000]));
    in.seekg(-1, std::ios_base::end);
    EXPECT_EQ(in.get(), uint8_t(expected.back()));
    EXPECT_EQ(in.get(), EOF);
    in.clear();
    in.seekg(5);
    char c = char(in.get());
    in.putback(char(c + 1));  // a different byte overwrites the buffered one
    EXPECT_EQ(in.get(), c + 1);
}

TEST_F(StoreStreamTest, AWriteErrorPassesThroughTheStream)
{
    SetIniString("Debugging", "FailWrite", "failing.DAT");
    FileArrayBase::ReloadFailWrite();
    BlkFile file(PathOf("failing.DAT"), 512, true);
    StoreWriter writer;
    writer.Open(&file);
    OStreamStore out(writer);
    std::string big = ChainPattern(3 * 512, 15);
    try {
        out.write(big.data(), std::streamsize(big.size()));
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11303);
    }
}

// The chain's length has 32 bits: a record that would reach 4 GiB is refused with the
// file's write error before any of its bytes is taken, never wrapped to a short one.
TEST_F(StoreStreamTest, ARecordOf4GiBOrMoreIsRefused)
{
    const std::string sink = PathOf("sink.DAT");
    ASSERT_EQ(symlink("/dev/null", sink.c_str()), 0);
    BlkFile file(sink, 512, true);
    const uint64_t kFour = uint64_t(1) << 32;
    // Readable zero pages, so that a writer that took the bytes could read them.
    void* zeros = mmap(nullptr, kFour + 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    struct Case {
        uint64_t written, more;
        bool refused;
    };
    const Case cases[] = {{0, kFour - 1, false}, {0, kFour, true}, {10, kFour - 10, true}, {10, kFour - 11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        SCOPED_TRACE(c.more);
        StoreWriter writer;
        writer.Open(&file);
        writer.Write(zeros, uint32_t(c.written));
        if (c.refused) {
            EXPECT_THROW(writer.Reserve(c.more), XError);
        } else {
            EXPECT_NO_THROW(writer.Reserve(c.more));
        }
    }
    {
        StoreWriter writer;
        writer.Open(&file);
        writer.Write(zeros, 10);
        try {
            writer.Write(zeros, uint32_t(kFour - 10));
            ADD_FAILURE() << "no error";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 11303);
            EXPECT_NE(e.GetText().find(strerror(EFBIG)), std::string::npos) << e.GetText();
        }
        EXPECT_EQ(writer.GetLength(), 10u);
    }
    {
        StoreWriter writer;
        writer.Open(&file);
        OStreamStore out(writer);
        EXPECT_THROW(out.write(static_cast<const char*>(zeros), std::streamsize(kFour + 1)), XError);
        EXPECT_EQ(writer.GetLength(), 0u);
    }
    munmap(zeros, kFour + 4096);
}

// ---- the chain validator -----------------------------------------------------------

// Stands in for the message-content reader: the index line is the record's first
// line, taken as its Message-ID; a body is whatever follows.
void ReadTestHeader(BlkFile& file, uint32_t first, StoredHeader& out)
{
    StoreReader reader(&file, first);
    char c;
    while (reader.Read(&c, 1) == 1 && c != '\n')
        out.msgId += c;
    out.parsed = !out.msgId.empty();
    out.subject = out.msgId;
    out.hasBody = reader.GetPosition() < reader.GetLength();
    out.bodySize = reader.GetLength() - reader.GetPosition();
}

class TestContext : public ChainRepairContext {
public:
    explicit TestContext(BlkFile& file) : m_file(file) {}
    BlkFile& GetFile() override { return m_file; }
    uint64_t GetFileLength() override { return m_file.GetLength(); }
    bool IsLogging() override { return false; }
    bool IsCancelled() override { return cancelled; }
    BlockSet& GetClaimed() override { return claimed; }
    BlockSet& GetInUse() override { return inUse; }
    void AddMessage(uint32_t firstBlock, const StoredHeader& header) override
    {
        added.push_back(firstBlock);
        EXPECT_TRUE(header.parsed);
    }
    void AdvanceProgress(uint32_t blocks) override { progress += blocks; }
    bool WriteFixes() override { return writeFixes; }
    bool SkipHeaderOnly() override { return skipHeaderOnly; }
    bool NeverTruncate() override { return neverTruncate; }

    bool cancelled = false;
    bool writeFixes = true;
    bool skipHeaderOnly = false;
    bool neverTruncate = false;
    BlockSet claimed, inUse;
    std::vector<uint32_t> added;
    uint32_t progress = 0;

private:
    BlkFile& m_file;
};

size_t CountOf(const BlockSet& set)
{
    size_t n = 0;
    set.ForEach([&](uint32_t) { ++n; });
    return n;
}

class ChainValidatorTest : public StoreStreamTest {
protected:
    void SetUp() override
    {
        StoreStreamTest::SetUp();
        m_previous = SetStoredHeaderReader(&ReadTestHeader);
        m_file = Small();
    }
    void TearDown() override
    {
        SetStoredHeaderReader(m_previous);
        StoreStreamTest::TearDown();
    }
    // Points data entry i (of the first block's entries) at another block.
    void SetEntry(uint32_t first, uint32_t i, uint32_t block)
    {
        std::vector<uint8_t> head = Block(*m_file, first);
        PutLE32(head.data() + 8 + 4 * i, block);
        m_file->WriteBlock(first, head.data());
    }

    StoredHeaderReader m_previous = nullptr;
    std::unique_ptr<BlkFile> m_file;
};

TEST_F(ChainValidatorTest, IntactMessagesAreClaimedAndAdded)
{
    std::string message = "<a@b>\n" + ChainPattern(130 * 512, 10);  // two index blocks
    uint32_t first = Store(*m_file, message);
    uint32_t small = Store(*m_file, "<c@d>\nshort body");
    TestContext context(*m_file);
    EXPECT_TRUE(ValidateStoredMessage(first, context, false, true));
    EXPECT_TRUE(ValidateStoredMessage(small, context, false, true));
    // 131 data blocks, the second index block and both first blocks.
    EXPECT_EQ(context.progress, 131u + 1 + 1 + 1);
    EXPECT_EQ(CountOf(context.inUse), 134u);
    EXPECT_EQ(CountOf(context.claimed), 134u);
    EXPECT_EQ(context.added, (std::vector<uint32_t>{first, small}));
    // A second look finds its blocks in use already.
    EXPECT_FALSE(ValidateStoredMessage(first, context, false, false));
}

TEST_F(ChainValidatorTest, ABrokenChainIsCutBackToItsGoodPart)
{
    const std::string message = "<m@x>\n" + ChainPattern(6 * 512, 11);
    uint32_t other = Store(*m_file, "<other@x>\n" + ChainPattern(2 * 512, 12));
    struct Case {
        const char* name;
        uint32_t badEntry;
        int target;  // 0: a block of another message, 1: an earlier block of the chain, 2: a map block
        bool neverTruncate;
        bool writeFixes;
        bool intact;
    };
    const Case cases[] = {
        {"in use elsewhere", 3, 0, false, true, true},
        {"loop", 4, 1, false, true, true},
        {"map block", 2, 2, false, false, true},
        {"first entry bad", 0, 2, false, true, false},
        {"never truncate", 3, 0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t first = Store(*m_file, message);
        std::vector<uint8_t> head = Block(*m_file, first);
        uint32_t target = c.target == 0 ? chain::Entry(Block(*m_file, other).data(), 0)
                          : c.target == 1 ? chain::Entry(head.data(), 0)
                                          : 1;
        SetEntry(first, c.badEntry, target);
        // The reader stops at the bad block too, unless it is readable data.
        if (c.target == 2) {
            EXPECT_EQ(Load(*m_file, first), message.substr(0, c.badEntry * 512));
        }

        TestContext context(*m_file);
        if (c.target == 0)
            context.inUse.Add(target);
        context.neverTruncate = c.neverTruncate;
        context.writeFixes = c.writeFixes;
        EXPECT_EQ(ValidateStoredMessage(first, context, false, true), c.intact);
        EXPECT_TRUE(context.claimed.Contains(first));
        if (c.intact) {
            EXPECT_EQ(context.progress, 1 + c.badEntry);
            EXPECT_TRUE(context.inUse.Contains(first));
            EXPECT_EQ(context.added, std::vector<uint32_t>{first});
            uint32_t stored = GetLE32(Block(*m_file, first).data());
            EXPECT_EQ(stored, c.writeFixes ? c.badEntry * 512 : message.size());
            if (c.writeFixes) {
                EXPECT_EQ(Load(*m_file, first), message.substr(0, c.badEntry * 512));
            }
        } else {
            EXPECT_EQ(context.progress, 1u);
            EXPECT_EQ(CountOf(context.claimed), 1u);
            EXPECT_FALSE(context.inUse.Contains(first));
            EXPECT_TRUE(context.added.empty());
        }
    }
}

TEST_F(ChainValidatorTest, CandidatesThatHoldNoMessage)
{
    uint32_t headerOnly = Store(*m_file, "<only@x>");
    uint32_t noHeader = Store(*m_file, "\n" + ChainPattern(600, 13));
    uint32_t tooShort = Store(*m_file, "<a>");
    uint32_t tooLong = Store(*m_file, "<long@x>\nbody");
    std::vector<uint8_t> head = Block(*m_file, tooLong);
    PutLE32(head.data(), uint32_t(m_file->GetLength()));
    m_file->WriteBlock(tooLong, head.data());

    for (uint32_t block : {noHeader, tooShort, tooLong, 0u, 1u}) {
        SCOPED_TRACE(block);
        TestContext context(*m_file);
        EXPECT_FALSE(ValidateStoredMessage(block, context, false, true));
        EXPECT_EQ(context.progress, 1u);
        EXPECT_TRUE(context.claimed.Contains(block));
        EXPECT_TRUE(context.added.empty());
    }

    // A message without a body is kept out of the index on request, but its blocks
    // are claimed.
    TestContext context(*m_file);
    context.skipHeaderOnly = true;
    EXPECT_TRUE(ValidateStoredMessage(headerOnly, context, false, true));
    EXPECT_TRUE(context.claimed.Contains(headerOnly));
    EXPECT_FALSE(context.inUse.Contains(headerOnly));
    EXPECT_TRUE(context.added.empty());
}

TEST_F(ChainValidatorTest, FreeOnlyRunsAndCancelledRuns)
{
    uint32_t first = Store(*m_file, "<m@x>\n" + ChainPattern(200 * 512, 14));

    // The chain's blocks are allocated, so a run over free blocks accepts none.
    TestContext freeOnly(*m_file);
    EXPECT_FALSE(ValidateStoredMessage(first, freeOnly, true, true));

    // Once its blocks are free (a deleted message), the same run recovers it: the
    // first block, 201 data blocks and the second index block.
    FreeStoredMessage(m_file.get(), first);
    TestContext recovered(*m_file);
    EXPECT_TRUE(ValidateStoredMessage(first, recovered, true, true));
    EXPECT_EQ(recovered.progress, 1u + 201 + 1);

    // A run cancelled when the walk reaches the second index block changes nothing.
    TestContext cancelled(*m_file);
    cancelled.cancelled = true;
    EXPECT_FALSE(ValidateStoredMessage(first, cancelled, false, true));
    EXPECT_EQ(cancelled.progress, 0u);
    EXPECT_TRUE(cancelled.claimed.IsEmpty());
    EXPECT_TRUE(cancelled.inUse.IsEmpty());
}

// ---- damaged chains ----------------------------------------------------------------

constexpr uint32_t kB = 512;
constexpr uint32_t kFuzzEntries = (kB - 8) / 4;

// Every block a committed record names, read the way the writer laid them out.
std::vector<uint32_t> ChainBlocks(BlkFile& file, uint32_t first)
{
    std::vector<uint32_t> blocks{first};
    std::vector<uint8_t> index(kB);
    if (!file.ReadBlock(first, index.data()))
        return blocks;
    uint32_t length = GetLE32(index.data());
    if (length <= kB - 8 || length >= file.GetLength())
        return blocks;
    uint32_t dataBlocks = (length + kB - 1) / kB;
    for (uint32_t i = 0; i < dataBlocks; ++i) {
        if (i > 0 && i % kFuzzEntries == 0) {
            uint32_t next = GetLE32(index.data() + 4);
            blocks.push_back(next);
            if (!file.ReadBlock(next, index.data()))
                break;
        }
        blocks.push_back(chain::Entry(index.data(), i % kFuzzEntries));
    }
    return blocks;
}

void ExpectAllocated(BlkFile& file, uint32_t first)
{
    for (uint32_t block : ChainBlocks(file, first))
        EXPECT_TRUE(file.IsBlockInState(block, true, false)) << "record " << first << " block " << block;
}

void ReadAnything(BlkFile& file, uint32_t first, std::vector<char>& out)
{
    StoreReader reader(&file, first);
    uint32_t length = reader.GetLength();
    ASSERT_LT(length, file.GetLength());
    out.resize(length);
    EXPECT_LE(reader.Read(out.data(), length), length);
    reader.Seek(length / 2 + 1);
    EXPECT_LE(reader.Read(out.data(), length), length);
}

// The validator's fixture, for chains damaged on purpose.
class DamagedChainTest : public ChainValidatorTest {};

// A record whose chain names its own first block, one of its blocks twice, or a free
// block, and is then rewritten: the rewritten record keeps every block it uses.
TEST_F(DamagedChainTest, ARewriteOfADamagedChainGivesNoneOfItsBlocksAway)
{
    enum Names { kFirstBlock, kFirstEntry, kFreeBlock };
    struct Case {
        const char* what;
        uint32_t length;  // of the stored record
        uint32_t field;   // byte offset in the first block that is overwritten
        Names names;      // what the field is made to name
        uint32_t keep;    // bytes kept by the rewrite; UINT32_MAX: OpenReplace
    };
    const Case cases[] = {
        {"entry names the first block, replaced", 3 * kB, 8 + 4, kFirstBlock, UINT32_MAX},
        {"next index names the first block, replaced", 130 * kB, 4, kFirstBlock, UINT32_MAX},
        {"entry names the first block, cut to inline", 3 * kB, 8 + 4, kFirstBlock, 100},
        {"entry repeats the first entry, appended", 3 * kB, 8 + 8, kFirstEntry, kB + 10},
        {"entry names a free block, replaced", 3 * kB, 8 + 4, kFreeBlock, UINT32_MAX},
        {"entry names a free block, appended", 3 * kB, 8 + 8, kFreeBlock, kB + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlkFile file(PathOf(std::string("loop") + std::to_string(&c - cases) + ".DAT"), 512, true);
        uint32_t deleted = Store(file, "gone");
        uint32_t first = Store(file, ChainPattern(c.length, c.length));
        FreeStoredMessage(&file, deleted);
        std::vector<uint8_t> head(kB);
        ASSERT_TRUE(file.ReadBlock(first, head.data()));
        uint32_t named = c.names == kFirstBlock ? first : c.names == kFirstEntry ? chain::Entry(head.data(), 0) : deleted;
        PutLE32(head.data() + c.field, named);
        file.WriteBlock(first, head.data());

        std::string tail = ChainPattern(2 * kB + 5, 99);
        {
            StoreWriter writer;
            if (c.keep == UINT32_MAX)
                writer.OpenReplace(&file, first);
            else
                writer.OpenAppend(&file, first, c.keep);
            writer.Write(tail.data(), uint32_t(tail.size()));
            writer.CommitAndSync();
        }
        ExpectAllocated(file, first);
        // New records never land on the rewritten record's blocks.
        uint32_t other = Store(file, ChainPattern(20 * kB, 5));
        std::vector<uint32_t> mine = ChainBlocks(file, first);
        for (uint32_t block : ChainBlocks(file, other))
            EXPECT_EQ(std::count(mine.begin(), mine.end(), block), 0) << block;
        StoreReader reader(&file, first);
        std::string got(reader.GetLength(), '\0');
        reader.Read(got.data(), uint32_t(got.size()));
        EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
    }
}

// A chain that fails its check frees none of its blocks, its first block included:
// the blocks it names may belong to another record, and the repair reclaims them.
TEST_F(DamagedChainTest, FreeingADamagedChainFreesNothing)
{
    enum Damage { kOthersFirstData, kFreeBlock, kOwnFirstBlock, kNamedTwice, kNextIndexIsAMap, kLengthBeyondFile };
    struct Case {
        const char* what;
        Damage damage;
        uint32_t length;  // of the damaged record
    };
    const Case cases[] = {
        {"an entry names the other record's first data block", kOthersFirstData, 3 * kB},
        {"an entry names a free block", kFreeBlock, 3 * kB},
        {"an entry names the record's own first block", kOwnFirstBlock, 3 * kB},
        {"two entries name one block", kNamedTwice, 3 * kB},
        {"the next index block is a map block", kNextIndexIsAMap, 130 * kB},
        {"the length is beyond the file", kLengthBeyondFile, 3 * kB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlkFile file(PathOf("free" + std::to_string(&c - cases) + ".DAT"), 512, true);
        const std::string other = ChainPattern(4 * kB, 7);
        uint32_t gone = Store(file, "gone");
        uint32_t b = Store(file, other);
        uint32_t a = Store(file, ChainPattern(c.length, 8));
        ASSERT_TRUE(FreeStoredMessage(&file, gone));
        std::vector<uint32_t> aBlocks = ChainBlocks(file, a);
        std::vector<uint8_t> head = Block(file, a);
        switch (c.damage) {
        case kOthersFirstData: PutLE32(head.data() + 8 + 4, chain::Entry(Block(file, b).data(), 0)); break;
        case kFreeBlock: PutLE32(head.data() + 8 + 4, gone); break;
        case kOwnFirstBlock: PutLE32(head.data() + 8 + 4, a); break;
        case kNamedTwice: PutLE32(head.data() + 8 + 8, chain::Entry(head.data(), 0)); break;
        case kNextIndexIsAMap: PutLE32(head.data() + 4, 1); break;
        case kLengthBeyondFile: PutLE32(head.data(), uint32_t(file.GetLength())); break;
        }
        file.WriteBlock(a, head.data());
        file.Sync();

        BlockSet live;
        AddLiveBlocks(file, b, live);
        EXPECT_FALSE(FreeStoredMessage(&file, a, &live));
        for (uint32_t block : aBlocks)
            EXPECT_TRUE(file.IsBlockInState(block, true, false)) << block;
        // New records take none of the damaged chain's blocks, so the other record
        // stays whole.
        uint32_t fresh = Store(file, ChainPattern(20 * kB, 9));
        for (uint32_t block : ChainBlocks(file, fresh))
            EXPECT_EQ(std::count(aBlocks.begin(), aBlocks.end(), block), 0) << block;
        EXPECT_EQ(Load(file, b), other);
    }

    // The same chains whole are freed, and the file's other records are no obstacle.
    BlkFile file(PathOf("whole.DAT"), 512, true);
    uint32_t b = Store(file, ChainPattern(4 * kB, 7));
    uint32_t a = Store(file, ChainPattern(130 * kB, 8));
    std::vector<uint32_t> aBlocks = ChainBlocks(file, a);
    BlockSet live;
    AddLiveBlocks(file, b, live);
    EXPECT_TRUE(FreeStoredMessage(&file, a, &live));
    for (uint32_t block : aBlocks)
        EXPECT_FALSE(file.IsBlockInState(block, true, false)) << block;
}

// A file whose owner names its live records: a chain that names another record's
// first data block gives it away in none of the ways a record lets its blocks go, and
// the records written next leave the other record as it was.
TEST_F(DamagedChainTest, NoWayOfLettingADamagedChainGoFreesAnotherRecordsBlock)
{
    enum Way { kFreeNamed, kFreeUnnamed, kReplace, kAppendShorter, kReplaceRange, kFreeDataBlocks };
    const struct {
        const char* what;
        Way way;
    } ways[] = {
        {"freed while the owner still names it", kFreeNamed},
        {"freed after the owner dropped it", kFreeUnnamed},
        {"replaced in place", kReplace},
        {"cut to inline by an append", kAppendShorter},
        {"a range replaced", kReplaceRange},
        {"its data blocks freed", kFreeDataBlocks},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        BlkFile file(PathOf("live" + std::to_string(&w - ways) + ".DAT"), 512, true);
        const std::string other = ChainPattern(4 * kB, 7);
        const uint32_t b = Store(file, other);
        const uint32_t a = Store(file, ChainPattern(3 * kB, 8));
        const uint32_t bData = chain::Entry(Block(file, b).data(), 0);
        std::vector<uint8_t> head = Block(file, a);
        PutLE32(head.data() + 8 + 4, bData);
        file.WriteBlock(a, head.data());
        file.Sync();
        // The file as its owner opens it, the damage on disk: the live blocks are
        // counted from the chains before the first block is handed out or freed.
        std::set<uint32_t> named = {a, b};
        file.SetLiveRecordSource([&](const std::function<void(uint32_t)>& add) {
            for (uint32_t first : named)
                add(first);
        });

        StoreWriter writer;
        switch (w.way) {
        case kFreeNamed:
            EXPECT_FALSE(FreeStoredMessage(&file, a));
            break;
        case kFreeUnnamed:
            named.erase(a);
            EXPECT_FALSE(FreeStoredMessage(&file, a));
            break;
        case kReplace:
            writer.OpenReplace(&file, a);
            writer.Write("new", 3);
            writer.CommitAndSync();
            break;
        case kAppendShorter:
            writer.OpenAppend(&file, a, 100);
            writer.CommitAndSync();
            break;
        case kReplaceRange:
            ReplaceStoredRange(&file, a, 10, 3 * kB, "x", 1);
            break;
        case kFreeDataBlocks:
            FreeMessageBlocks(&file, a, nullptr);
            break;
        }
        EXPECT_TRUE(file.IsBlockInState(bData, true, false));
        for (uint32_t seed = 9; seed < 12; ++seed)
            Store(file, ChainPattern(8 * kB, seed));
        EXPECT_EQ(Load(file, b), other);
    }

    // Whole chains of counted records are freed to the last block, and a freed record's
    // blocks serve the next records again.
    BlkFile file(PathOf("livewhole.DAT"), 512, true);
    std::set<uint32_t> named;
    file.SetLiveRecordSource([&](const std::function<void(uint32_t)>& add) {
        for (uint32_t first : named)
            add(first);
    });
    const uint32_t b = Store(file, ChainPattern(4 * kB, 7));
    const uint32_t a = Store(file, ChainPattern(130 * kB, 8));
    named = {a, b};
    const std::vector<uint32_t> aBlocks = ChainBlocks(file, a);
    EXPECT_TRUE(FreeStoredMessage(&file, a));
    for (uint32_t block : aBlocks)
        EXPECT_FALSE(file.IsBlockInState(block, true, false)) << block;
    named.erase(a);
    // Written after the counts were built: counted as its writer commits.
    const uint32_t c = Store(file, ChainPattern(4 * kB, 9));
    named.insert(c);
    const std::vector<uint32_t> cBlocks = ChainBlocks(file, c);
    {
        StoreWriter writer;
        writer.OpenReplace(&file, c);
        writer.Write("short", 5);
        writer.CommitAndSync();
    }
    // The record keeps its first block and nothing else.
    for (size_t i = 1; i < cBlocks.size(); ++i)
        EXPECT_FALSE(file.IsBlockInState(cBlocks[i], true, false)) << cBlocks[i];
    const std::vector<uint32_t> bBlocks = ChainBlocks(file, b);
    EXPECT_TRUE(FreeStoredMessage(&file, c));
    EXPECT_TRUE(FreeStoredMessage(&file, b));
    EXPECT_FALSE(file.IsBlockInState(c, true, false));
    for (uint32_t block : bBlocks)
        EXPECT_FALSE(file.IsBlockInState(block, true, false)) << block;
}

// An owner whose list holds numbers that are no record (bytes past its last record,
// a damaged row) names first blocks far past the file's end: the counts stay as large
// as the file and the frees go on as before.
TEST_F(DamagedChainTest, FirstBlocksPastTheFilesEndAreNotCounted)
{
    BlkFile file(PathOf("livepast.DAT"), 512, true);
    std::set<uint32_t> named;
    file.SetLiveRecordSource([&](const std::function<void(uint32_t)>& add) {
        for (uint32_t first : named)
            add(first);
    });
    const uint32_t a = Store(file, ChainPattern(4 * kB, 7));
    const uint32_t b = Store(file, ChainPattern(4 * kB, 8));
    named = {a, b, 0xFFFFFFF0u, 0x7FFFFFFFu, uint32_t(file.GetLength() / file.GetBlockSize())};
    const std::vector<uint32_t> aBlocks = ChainBlocks(file, a);
    EXPECT_TRUE(FreeStoredMessage(&file, a));
    EXPECT_FALSE(file.IsBlockInState(a, true, false));
    for (uint32_t block : aBlocks)
        EXPECT_FALSE(file.IsBlockInState(block, true, false)) << block;
    EXPECT_EQ(Load(file, b), ChainPattern(4 * kB, 8));
}

// Random damage to lengths, links and entries: every operation ends, stays within its
// buffers and the file, and whatever a writer commits stays allocated.
TEST_F(DamagedChainTest, RandomlyDamagedChainsAreHandledSafely)
{
    const std::string path = PathOf("fuzz.DAT");
    std::vector<uint32_t> firsts;
    {
        BlkFile file(path, 512, true);
        firsts.push_back(Store(file, "<inline@x>\n" + ChainPattern(200, 1)));
        firsts.push_back(Store(file, "<short@x>\n" + ChainPattern(3 * kB, 2)));
        firsts.push_back(Store(file, "<long@x>\n" + ChainPattern(130 * kB, 3)));
        firsts.push_back(Store(file, "<mid@x>\n" + ChainPattern(9 * kB + 7, 4)));
    }
    const std::vector<uint8_t> pristine = ReadAll(path);
    const uint32_t blocks = uint32_t(pristine.size() / kB);

    std::mt19937 random(20261213);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    std::vector<char> buffer;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> image = pristine;
        for (int i = 0, n = 1 + int(pick(4)); i < n; ++i) {
            // Mostly the fields of first and index blocks, sometimes anywhere.
            uint32_t block = pick(3) ? firsts[pick(uint32_t(firsts.size()))] : 2 + pick(blocks - 2);
            uint32_t field = pick(2) ? pick(3) * 4 : 8 + 4 * pick(kFuzzEntries);
            const uint32_t values[] = {0,           1,          2,          firsts[pick(4)], blocks - 1, blocks,
                                       blocks + 1, 4097,       0x7FFFFFFF, 0x80000000,      0xFFFFFFFF, uint32_t(random()),
                                       kB - 8,       kB - 7,      uint32_t(pristine.size()) - 1, 2 + pick(blocks)};
            PutLE32(&image[size_t(block) * kB + field], values[pick(std::size(values))]);
        }
        WriteAll(path, image);

        BlkFile file(path, 512, true);
        for (uint32_t first : firsts)
            ReadAnything(file, first, buffer);
        {
            TestContext context(file);
            for (uint32_t first : firsts)
                ValidateStoredMessage(first, context, pick(2) == 0, true);
        }
        uint32_t target = firsts[pick(4)];
        std::vector<bool> allocatedBefore(blocks + 400);
        for (uint32_t b = 0; b < allocatedBefore.size(); ++b)
            allocatedBefore[b] = file.IsBlockInState(b, true, false);
        try {
            StoreWriter writer;
            switch (pick(3)) {
            case 0:
                writer.OpenReplace(&file, target);
                break;
            case 1:
                writer.OpenAppend(&file, target, pick(140 * kB));
                break;
            default: {
                BitSet collect;
                FreeMessageBlocks(&file, target, &collect);
                writer.OpenAppend(&file, target, pick(140 * kB));
                break;
            }
            }
            std::string tail = ChainPattern(pick(3 * kB), uint32_t(round));
            writer.Write(tail.data(), uint32_t(tail.size()));
            writer.CommitAndSync();
            // Entries the damage pointed at free blocks may stay so, but the rewrite
            // frees nothing the committed record names.
            for (uint32_t block : ChainBlocks(file, target)) {
                if (block < allocatedBefore.size() && allocatedBefore[block]) {
                    EXPECT_TRUE(file.IsBlockInState(block, true, false)) << block;
                }
            }
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 11305);  // a chain that cannot be read raises its message
        }
        ReadAnything(file, target, buffer);
        // The file never grows beyond what the writers actually wrote.
        EXPECT_LT(file.GetLength(), pristine.size() + 200 * kB);
    }
}

} // namespace storestreamtest
