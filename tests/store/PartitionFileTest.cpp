/*
 * Tests a file format that keeps numbered byte partitions behind two copies of a digest-protected
 * header. Data goes through output streams attached to a writer, then Commit makes it current, and
 * the result is checked through the PartitionFile object, through the raw bytes on disk or through
 * a second object on the same path. One writer builds a temporary file that replaces the old one,
 * the other rewrites chosen partitions inside the existing file. Streams are closed before Commit
 * because their destructors can still write data. Other tests damage headers, make writes fail or
 * end the process during a commit, and check what stays readable.
 */
#include "tests/store/StoreTest.h"

#include "base/Md5.h"
#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/PartitionFile.h"

#include <cerrno>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include <iterator>

using namespace storetest;

namespace {

constexpr uint32_t kMagic = PartitionMagic("Fvek");

// The text repeats after 23 characters, and 4096 is not a multiple of 23, so data shifted by one
// block fails a comparison. With seed 'a', index 22 gives 'w' and index 23 gives 'a' again.
std::string Pattern(char seed, size_t n)
{
    std::string text(n, 0);
    for (size_t i = 0; i < n; ++i)
        text[i] = char(seed + i % 23);
    return text;
}

void WritePartitions(PartitionFileWriter& writer, const std::vector<std::string>& parts)
{
    for (uint32_t i = 0; i < parts.size(); ++i) {
        // The stream is destroyed at the end of each turn, before the next one opens. The copy
        // writer hands out slots as streams close, so this is what makes slot i hold parts[i].
        OPartitionFileStream out(writer, i);
        out << parts[i];
    }
}

void Rewrite(PartitionFile& file, const std::vector<std::string>& parts)
{
    // The old file stays as it is until Commit. All partitions are replaced, so a part missing
    // from the list is gone afterwards.
    PartitionFileCopyWriter writer(file, nullptr, "folders.tmp");
    WritePartitions(writer, parts);
    writer.Commit();
}

std::string ReadPartition(PartitionFile& file, uint32_t index)
{
    IPartitionFileStream in(file, index);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Contents(PartitionFile& file)
{
    // The count comes from the header the object has read, so a file without a valid header gives
    // an empty vector.
    std::vector<std::string> parts;
    for (uint32_t i = 0; i < file.GetPartitionCount(); ++i)
        parts.push_back(ReadPartition(file, i));
    return parts;
}

// Stores v with the lowest byte first: 17 becomes the bytes 17, 0, 0, 0. The vector must already
// reach at + 4.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = uint8_t(v >> (8 * k));
}

// A header copy with a correct digest over whatever the fields say.
void Seal(std::vector<uint8_t>& bytes, size_t at)
{
    // The digest covers the first 144 bytes of a copy and fills the 16 bytes behind them, which
    // makes a copy 160 bytes long. Seal therefore has to run after the last change to a field.
    Md5 md5(bytes.data() + at, 144);
    const Md5::Digest& digest = md5.Final();
    std::copy(digest.begin(), digest.end(), bytes.begin() + long(at + 144));
}

class PartitionFileTest : public StoreTest {};

TEST_F(PartitionFileTest, OnePartitionFileIsByteExact)
{
    std::string path = PathOf("folders.dat");
    {
        PartitionFile file(path, kMagic, 2);
        EXPECT_EQ(file.GetPartitionCount(), 0u);
        Rewrite(file, {"0123456789"});
        // The object was reopened by the commit and reads the new header.
        EXPECT_EQ(file.GetPartitionCount(), 1u);
        // Data starts at 4096, behind the block that holds both header copies. Ten bytes still
        // occupy a whole block, so the data ends at 4096 + 4096 = 8192.
        EXPECT_EQ(file.GetPartitionOffset(0), 4096u);
        EXPECT_EQ(file.GetPartitionSize(0), 10u);
        // Index 1 is past the count of 1, and 17 is past the sixteen entries a header can hold.
        // Both are answered with size 0 instead of an error.
        EXPECT_EQ(file.GetPartitionSize(1), 0u);
        EXPECT_EQ(file.GetPartitionSize(17), 0u);
        EXPECT_EQ(file.GetEndOfData(), 8192u);
    }
    std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 8192u);
    // Computed independently: magic "Fvek", 0, version 2, count 1, {4096, 10}, then
    // the MD5 of those 144 bytes.
    std::vector<uint8_t> header(160, 0);
    // The words are stored lowest byte first: 0, 0x10, 0, 0 is the offset 4096 and 10, 0, 0, 0 the
    // size. The other fifteen table entries stay zero.
    const uint8_t fields[] = {'F', 'v', 'e', 'k', 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0x10, 0, 0, 10, 0, 0, 0};
    std::copy(std::begin(fields), std::end(fields), header.begin());
    const uint8_t digest[] = {0xa9, 0x44, 0x03, 0xdc, 0xf8, 0x55, 0xd6, 0x87,
                              0x0a, 0x01, 0xd0, 0xa0, 0xe9, 0x75, 0x16, 0xd6};
    std::copy(std::begin(digest), std::end(digest), header.begin() + 144);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 160), header);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 160, bytes.begin() + 320), header);
    EXPECT_TRUE(std::all_of(bytes.begin() + 320, bytes.begin() + 4096, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(std::string(bytes.begin() + 4096, bytes.begin() + 4106), "0123456789");
    // The block is padded with zeros behind the ten data bytes, from 4106 to the end of the file.
    EXPECT_TRUE(std::all_of(bytes.begin() + 4106, bytes.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(PartitionFileTest, DamagedCopyZeroIsReadFromCopyOneAndRepairedByTheNextWrite)
{
    std::string path = PathOf("folders.dat");
    {
        PartitionFile file(path, kMagic, 2);
        Rewrite(file, {"alpha", Pattern('a', 5000), ""});
    }
    std::vector<uint8_t> bytes = ReadAll(path);
    bytes[150] ^= 0xFF;  // the digest of copy 0
    WriteAll(path, bytes);

    PartitionFile file(path, kMagic, 2);
    EXPECT_EQ(Contents(file), (std::vector<std::string>{"alpha", Pattern('a', 5000), ""}));
    EXPECT_EQ(file.GetPartitionOffset(1), 8192u);
    // The empty partition gets an offset too, the end of the data before it: 8192 + 2 * 4096 =
    // 16384.
    EXPECT_EQ(file.GetPartitionOffset(2), 16384u);  // 5000 bytes take two blocks

    // The table repeats the layout already on disk, because only the header is to be rewritten
    // while the data stays in place.
    PartitionEntry table[3] = {{4096, 5}, {8192, 5000}, {16384, 0}};
    file.WriteHeader(table, 3);
    bytes = ReadAll(path);
    // The copies differed at byte 150 before, so their equality shows that copy 0 was written
    // again.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 160, bytes.begin() + 160));
    PartitionFile again(path, kMagic, 2);
    EXPECT_EQ(again.GetPartitionSize(1), 5000u);
}

TEST_F(PartitionFileTest, HeaderValidityTable)
{
    std::string path = PathOf("groupdir.dat");
    {
        PartitionFile file(path, PartitionMagic("Gzor"), 3);
        Rewrite(file, {"x"});
    }
    const std::vector<uint8_t> good = ReadAll(path);
    struct Case {
        const char* what;
        // Byte offset inside one header copy: 0 is the magic, 4 a word that has to be zero, 8 the
        // version and 12 the partition count.
        size_t field;
        uint32_t value;
        bool valid;
    } cases[] = {
        {"as written", 8, 3, true},
        {"later version", 8, 7, true},
        {"older version", 8, 2, false},
        {"other magic", 0, PartitionMagic("Fvek"), false},
        {"word at 4", 4, 1, false},
        {"16 partitions", 12, 16, true},
        {"17 partitions", 12, 17, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // Both copies get the same change, since the file would still open from the other one if
        // just one were bad.
        for (size_t copy : {0u, 160u}) {
            Put32(bytes, copy + c.field, c.value);
            // With a fresh digest the changed field is the only thing left that can make the
            // header invalid.
            Seal(bytes, copy);
        }
        WriteAll(path, bytes);
        PartitionFile file(path, PartitionMagic("Gzor"), 3);
        // A rejected header shows as a count of zero. The accepted rows have a count of 1 or 16,
        // so the count is enough to tell the two apart.
        EXPECT_EQ(file.GetPartitionCount() != 0, c.valid) << c.what;
        EXPECT_EQ(file.GetMagic(), PartitionMagic("Gzor")) << c.what;
        EXPECT_EQ(file.GetVersion(), 3u) << c.what;
    }

    // A later version is accepted and stamped with the writer's version.
    std::vector<uint8_t> bytes = good;
    for (size_t copy : {0u, 160u}) {
        Put32(bytes, copy + 8, 9);
        Seal(bytes, copy);
    }
    WriteAll(path, bytes);
    {
        PartitionFile file(path, PartitionMagic("Gzor"), 3);
        EXPECT_EQ(ReadPartition(file, 0), "x");
        Rewrite(file, {"y"});
    }
    // Byte 8 is the lowest byte of the version word, which held 9 before the rewrite.
    EXPECT_EQ(ReadAll(path)[8], 3);
}

// A header write whose flush fails raises the write error before the new header is
// taken (a character device takes the writes but cannot be flushed).
TEST_F(PartitionFileTest, AFailedFlushOfTheHeaderIsRaised)
{
    const std::string sink = PathOf("sink.dat");
    ASSERT_EQ(symlink("/dev/null", sink.c_str()), 0);
    const int flush = GetParamInt(PRM_Misc_FlushFileBuffers);
    SetParamInt(PRM_Misc_FlushFileBuffers, 1);
    // The device reads as empty, so the object starts without a header and with a count of zero.
    PartitionFile file(sink, kMagic, 2);
    PartitionEntry entry{4096, 10};
    try {
        file.WriteHeader(&entry, 1);
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11303);
        EXPECT_NE(e.GetText().find(strerror(EINVAL)), std::string::npos) << e.GetText();
    }
    // The count would be 1 if the object had taken over the new table before the flush succeeded.
    EXPECT_EQ(file.GetPartitionCount(), 0u);
    SetParamInt(PRM_Misc_FlushFileBuffers, flush);
}

TEST_F(PartitionFileTest, CopyWriterFillsSlotsInCompletionOrder)
{
    PartitionFile file(PathOf("folders.dat"), kMagic, 2);
    {
        PartitionFileCopyWriter writer(file, nullptr, "folders.tmp");
        {
            // The inner stream closes first and takes slot 0 although it was opened with index 1,
            // and the outer one then gets slot 1. Code that needs index and slot to agree has to
            // close streams in index order.
            OPartitionFileStream first(writer, 0);
            first << "first";
            {
                OPartitionFileStream second(writer, 1);
                second << "second";
                EXPECT_EQ(second.tellp(), 6);
                second.seekp(0);
                EXPECT_TRUE(second.fail());  // only the position query is answered
            }
        }
        writer.Commit();
    }
    EXPECT_EQ(Contents(file), (std::vector<std::string>{"second", "first"}));
}

TEST_F(PartitionFileTest, UncommittedOrFailedCopyLeavesTheOldFile)
{
    std::string path = PathOf("folders.dat");
    PartitionFile file(path, kMagic, 2);
    Rewrite(file, {"old"});
    std::vector<uint8_t> before = ReadAll(path);
    {
        PartitionFileCopyWriter writer(file, nullptr, "folders.tmp");
        WritePartitions(writer, {"new"});
        EXPECT_EQ(access(PathOf("folders.tmp").c_str(), F_OK), 0);
    }
    // Leaving the block destroys the writer without a Commit, and that removes the temporary file.
    EXPECT_NE(access(PathOf("folders.tmp").c_str(), F_OK), 0);
    EXPECT_EQ(ReadAll(path), before);

    // A write that fails inside a stream's destructor cannot be raised there; the
    // commit raises it instead of storing a partial partition.
    SetIniString("Debugging", "FailWrite", "folders.tmp");
    // The reload makes the new setting take effect for the writes below. It names the temporary
    // file, not folders.dat.
    FileArrayBase::ReloadFailWrite();
    {
        PartitionFileCopyWriter writer(file, nullptr, "folders.tmp");
        // Three characters stay in the stream's buffer until its destructor writes them, so this
        // call is expected to return normally.
        WritePartitions(writer, {"new"});
        try {
            writer.Commit();
            ADD_FAILURE() << "commit succeeded";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetMsgId(), 11303);
        }
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(ReadPartition(file, 0), "old");
}

TEST_F(PartitionFileTest, StreamsCrossBufferBoundariesAndSeek)
{
    PartitionFile file(PathOf("folders.dat"), kMagic, 2);
    std::string big = Pattern('A', 3 * 4096 + 100);
    Rewrite(file, {"", big});
    EXPECT_EQ(ReadPartition(file, 0), "");
    EXPECT_EQ(ReadPartition(file, 1), big);

    IPartitionFileStream in(file, 1);
    in.seekg(-10, std::ios::end);
    std::string tail(10, 0);
    in.read(tail.data(), 10);
    EXPECT_EQ(tail, big.substr(big.size() - 10));
    in.clear();
    // Two bytes are left before the boundary at 4096, so the four bytes read next come from both
    // sides of it.
    in.seekg(4094);
    char two[4] = {};
    in.read(two, 4);  // across a refill
    EXPECT_EQ(std::string(two, 4), big.substr(4094, 4));
    // The read ended at 4098, and two steps back give 4096. This works only while the buffer still
    // holds bytes 4096 and 4097.
    in.unget();
    in.unget();
    EXPECT_EQ(in.tellg(), 4096);
    EXPECT_EQ(char(in.get()), big[4096]);
    // The get above moved the position to 4097, so this seek lands on 0.
    in.seekg(-4097, std::ios::cur);
    EXPECT_EQ(char(in.get()), big[0]);
    // The big partition has 12388 bytes and takes four blocks, the empty one takes none, so the
    // data ends at 4096 + 16384 = 20480.
    EXPECT_EQ(file.GetEndOfData(), 4096u + 4u * 4096);
}

// In-place rewrites.

class InPlaceTest : public PartitionFileTest {
protected:
    void SetUp() override
    {
        PartitionFileTest::SetUp();
        m_path = PathOf("inplace.dat");
        PartitionFile file(m_path, kMagic, 2);
        Rewrite(file, m_old);
    }

    std::string m_path;
    // These sizes take two, one and three blocks. Packed from 4096, the partitions start at 4096,
    // 12288 and 16384, and the file ends at 28672. The offsets expected in the tests below follow
    // from this.
    std::vector<std::string> m_old{Pattern('a', 5000), Pattern('b', 100), Pattern('c', 9000)};
};

TEST_F(InPlaceTest, RewritesChosenPartitionsAndCompacts)
{
    PartitionFile file(m_path, kMagic, 2);
    std::string grown = Pattern('x', 8000), shrunk = "tiny";
    {
        PartitionFileInPlaceWriter writer(file);
        // The new sizes are given before a stream is opened, since the writer lays out the room
        // for a partition from them. A partition without a call keeps its current size.
        writer.SetPartitionSize(1, uint32_t(grown.size()));
        writer.SetPartitionSize(0, uint32_t(shrunk.size()));
        WritePartitions(writer, {shrunk, grown});
        writer.Commit();
    }
    EXPECT_EQ(Contents(file), (std::vector<std::string>{shrunk, grown, m_old[2]}));
    // Packed from 4096 in index order, and nothing behind the last partition.
    EXPECT_EQ(file.GetPartitionOffset(0), 4096u);
    // "tiny" takes one block and the 8000 bytes take two: 4096 + 4096 = 8192, then 8192 + 8192 =
    // 16384 for the partition that was not rewritten.
    EXPECT_EQ(file.GetPartitionOffset(1), 8192u);
    EXPECT_EQ(file.GetPartitionOffset(2), 16384u);
    EXPECT_EQ(FileSize(m_path), 16384u + 3 * 4096);

    // A slot is written with at most the room it was laid out with (here its current
    // size, one block): the write fails, so does the commit, and the file keeps its
    // partitions.
    {
        PartitionFileInPlaceWriter writer(file);
        EXPECT_THROW(WritePartitions(writer, {Pattern('y', 5000)}), XError);
        // The writer remembers the failure, so a caller that has caught the first error still
        // cannot commit a partial partition.
        EXPECT_THROW(writer.Commit(), XError);
    }
    EXPECT_EQ(Contents(file), (std::vector<std::string>{shrunk, grown, m_old[2]}));
    EXPECT_EQ(FileSize(m_path), 16384u + 3 * 4096);
}

TEST_F(PartitionFileTest, InPlaceMoveOntoItsOwnWorkDataStopsCompacting)
{
    // Moving the grown partition down from 8192 to 4096 would overwrite the first
    // half of its own source while the header still names it.
    PartitionFile file(PathOf("grow.dat"), kMagic, 2);
    // The small partition fills the block from 4096 to 8192, so the grown copy is first written
    // behind it, at 8192.
    Rewrite(file, {"small"});
    std::string grown = Pattern('g', 8000);
    PartitionFileInPlaceWriter writer(file);
    writer.SetPartitionSize(0, uint32_t(grown.size()));
    WritePartitions(writer, {grown});
    writer.Commit();
    EXPECT_EQ(Contents(file), std::vector<std::string>{grown});
    // The commit succeeds all the same. The partition stays where it was written, and the block at
    // 4096 is left as a gap in front of it.
    EXPECT_EQ(file.GetPartitionOffset(0), 8192u);
}

TEST_F(InPlaceTest, AKillDuringTheCommitLeavesOldOrNewData)
{
    // The writer's header writes are counted; the child dies right after the n-th,
    // before anything else reaches the file.
    struct Dying : PartitionFile {
        Dying(const std::string& path, int n) : PartitionFile(path, kMagic, 2), dieAfter(n) {}
        void WriteHeader(const PartitionEntry* table, uint32_t count) override
        {
            // The base call comes first, so the n-th header is already written when the process
            // ends.
            PartitionFile::WriteHeader(table, count);
            // _exit runs no destructors, so neither the writer nor the file object gets a chance
            // to tidy up, much as in a real kill.
            if (++written == dieAfter)
                _exit(0);
        }
        int dieAfter;
        int written = 0;
    };
    std::string replaced = Pattern('z', 6000);
    const std::vector<uint8_t> start = ReadAll(m_path);
    // Header 1 ends the first phase; headers 2 and 3 follow the moves of partitions 1
    // and 2 to their final places.
    for (int dieAfter = 1; dieAfter <= 4; ++dieAfter) {
        // Each round starts from the same bytes and not from the layout the last child left. If
        // the commit writes just three headers, the child of the fourth round runs to its end and
        // a finished commit is checked.
        WriteAll(m_path, start);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Dying file(m_path, dieAfter);
            PartitionFileInPlaceWriter writer(file);
            writer.SetPartitionSize(1, uint32_t(replaced.size()));
            {
                OPartitionFileStream out(writer, 1);
                out << replaced;
            }
            writer.Commit();
            // The child must not return into the test runner, where it would go on with the loop
            // as a second process.
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        PartitionFile file(m_path, kMagic, 2);
        // The new data is expected in each round, even the first, because the first header already
        // names it.
        EXPECT_EQ(Contents(file), (std::vector<std::string>{m_old[0], replaced, m_old[2]})) << dieAfter;
        if (dieAfter == 1) {
            // The original data ends at 28672, so an offset from there on is the place behind the
            // old data where the new partition was first written.
            EXPECT_GE(file.GetPartitionOffset(1), 28672u) << "still in the work area";
        }
        if (dieAfter >= 3) {
            // The 6000 bytes take two blocks from 12288, one more than the old partition, so
            // partition 2 goes from 16384 to 12288 + 8192 = 20480.
            EXPECT_EQ(file.GetPartitionOffset(2), 20480u);
            EXPECT_EQ(FileSize(m_path), 20480u + 3 * 4096);
        }
    }
}

} // namespace
