/*
 * Writes letter patterns into a VirtualBuffer and reads them back, to pin down when the data move
 * from memory to a temporary file, how seeks behave and how a failed file read shows. The fixture
 * points the temporary directory at a fresh one, so that a test can find the file and check it.
 * The last test reads through VirtualBufferInputStream, the wxWidgets stream over the same kind of
 * buffer.
 */
#include "base/XError.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "tasks/net/VirtualBuffer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The letters step by 7 modulo 26: a, h, o, v, c and so on. As 7 and 26 share no factor, the
// pattern repeats only after 26 bytes, so data read from a slightly wrong offset do not compare
// equal.
std::string Pattern(size_t n)
{
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i)
        data[i] = char('a' + i * 7 % 26);
    return data;
}

// Reads from the current read position until sgetn returns 0. An exception from the buffer passes
// through to the caller, which the failed-read test relies on.
std::string ReadAll(std::streambuf& buffer)
{
    std::string out;
    char chunk[1000];
    std::streamsize n;
    while ((n = buffer.sgetn(chunk, sizeof chunk)) > 0)
        out.append(chunk, size_t(n));
    return out;
}

class VirtualBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_temp = testsupport::MakeTempDir("vbuf");
        SetParamString(PRM_Directories_Temp, m_temp + "/");
        SetParamInt(PRM_Directories_TempRoot, 2);
    }
    void TearDown() override
    {
        SetParamString(PRM_Directories_Temp, m_savedTemp);
        SetParamInt(PRM_Directories_TempRoot, m_savedRoot);
    }
    std::string m_temp;
    // Read while the fixture is constructed, thus before SetUp overwrites the parameters.
    std::string m_savedTemp = GetParamString(PRM_Directories_Temp);
    int m_savedRoot = GetParamInt(PRM_Directories_TempRoot);
};

TEST_F(VirtualBufferTest, OneBlockStaysInMemoryAndOneByteMoreGoesToAPrivateFile)
{
    const size_t kBlock = 4096;
    struct Case {
        size_t size;
        bool spills;
    } cases[] = {{0, false}, {1, false}, {kBlock, false}, {kBlock + 1, true}, {5 * kBlock + 17, true}};
    for (const Case& c : cases) {
        std::string data = Pattern(c.size);
        // Declared outside the inner scope, so that the name is still there once the buffer is
        // destroyed.
        std::string file;
        {
            VirtualBuffer buffer(nullptr, kBlock);
            std::ostream out(&buffer);
            out.write(data.data(), std::streamsize(data.size()));
            EXPECT_EQ(buffer.GetWrittenSize(), c.size);
            EXPECT_EQ(buffer.HasFile(), c.spills) << c.size;
            EXPECT_EQ(ReadAll(buffer), data) << c.size;
            if (c.spills) {
                file = buffer.GetFileName();
                // rfind with position 0 tries only the start of the name, which makes it a prefix
                // test.
                EXPECT_EQ(file.rfind(m_temp + "/FA", 0), 0u) << file;
                struct stat info;
                ASSERT_EQ(stat(file.c_str(), &info), 0);
                // The mask drops the file type bits; 0600 lets only the owner read and write.
                EXPECT_EQ(info.st_mode & 0777, 0600u);
                EXPECT_EQ(uint64_t(info.st_size), c.size);
            }
            // Back to the start: the data again, from the file when they went there.
            EXPECT_EQ(buffer.pubseekpos(0, std::ios_base::in), std::streampos(0));
            EXPECT_EQ(ReadAll(buffer), data) << c.size;
            // An empty read is the end of the stream.
            char byte;
            EXPECT_EQ(buffer.sgetn(&byte, 1), 0);
        }
        if (!file.empty()) {
            EXPECT_NE(access(file.c_str(), F_OK), 0) << "the temporary file outlived the buffer";
        }
    }
}

TEST_F(VirtualBufferTest, SeeksStayWithinTheDataAndTheWriteSideAnswersOnlyItsSize)
{
    // 60 bytes fit in one block and 1000 do not, so the same seeks run against memory and against
    // the file.
    const size_t kBlock = 100;
    for (size_t size : {size_t(60), size_t(1000)}) {
        std::string data = Pattern(size);
        VirtualBuffer buffer(nullptr, kBlock);
        buffer.sputn(data.data(), std::streamsize(data.size()));
        // Offset 0 from the current position is what tellp asks for; any other seek tried on the
        // write side gives -1.
        EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::out), std::streampos(std::streamoff(size)));
        EXPECT_EQ(buffer.pubseekoff(5, std::ios_base::beg, std::ios_base::out), std::streampos(-1));
        EXPECT_EQ(buffer.pubseekoff(-10, std::ios_base::end, std::ios_base::in), std::streampos(std::streamoff(size - 10)));
        EXPECT_EQ(ReadAll(buffer), data.substr(size - 10));
        EXPECT_EQ(buffer.pubseekoff(1, std::ios_base::end, std::ios_base::in), std::streampos(-1));
        EXPECT_EQ(buffer.pubseekoff(-1, std::ios_base::beg, std::ios_base::in), std::streampos(-1));
        EXPECT_EQ(buffer.pubseekpos(std::streampos(std::streamoff(size / 2)), std::ios_base::in),
                  std::streampos(std::streamoff(size / 2)));
        char chunk[20];
        ASSERT_EQ(buffer.sgetn(chunk, 20), 20);
        EXPECT_EQ(std::string(chunk, 20), data.substr(size / 2, 20));
        // For 1000 bytes: the seek went to 500, reading 20 led to 520, and 5 back is 515, which is
        // size / 2 + 15.
        EXPECT_EQ(buffer.pubseekoff(-5, std::ios_base::cur, std::ios_base::in),
                  std::streampos(std::streamoff(size / 2 + 15)));
        EXPECT_EQ(buffer.sgetc(), data[size / 2 + 15]);
    }
}

TEST_F(VirtualBufferTest, AFailedReadFromTheFileFailsTheReaderInsteadOfEndingTheData)
{
    const size_t kBlock = 512;
    std::string data = Pattern(3 * kBlock);
    VirtualBuffer buffer(nullptr, kBlock);
    buffer.sputn(data.data(), std::streamsize(data.size()));
    char first[10];
    ASSERT_EQ(buffer.sgetn(first, 10), 10);
    // The file loses its end behind the buffer's back.
    ASSERT_EQ(truncate(buffer.GetFileName().c_str(), std::streamoff(kBlock + 10)), 0);
    std::istream in(&buffer);
    std::string rest(data.size(), '\0');
    in.read(rest.data(), std::streamsize(rest.size()));
    // istream::read catches what the buffer throws and sets badbit; a plain end of data would set
    // only eofbit and failbit.
    EXPECT_TRUE(in.bad());
    // Of the 1536 bytes 10 were already read, so an intact file would have given 1526 more.
    EXPECT_LT(size_t(in.gcount()), data.size() - 10);
    buffer.pubseekpos(0, std::ios_base::in);
    EXPECT_THROW(ReadAll(buffer), XError);
}

TEST_F(VirtualBufferTest, TheInputStreamReadsSeeksAndReportsItsEnd)
{
    std::string data = Pattern(700);
    VirtualBufferInputStream stream(256);
    stream.GetBuffer().sputn(data.data(), std::streamsize(data.size()));
    EXPECT_EQ(stream.GetLength(), 700);
    EXPECT_TRUE(stream.IsSeekable());
    std::string got(700, '\0');
    stream.Read(got.data(), 700);
    EXPECT_EQ(stream.LastRead(), 700u);
    EXPECT_EQ(got, data);
    char more[4];
    stream.Read(more, 4);
    // The read that took the last byte was a full one; the end is reported by the next read, which
    // gets nothing.
    EXPECT_EQ(stream.LastRead(), 0u);
    EXPECT_EQ(stream.GetLastError(), wxSTREAM_EOF);
    // The end is not final: a seek back makes the stream readable again.
    EXPECT_EQ(stream.SeekI(100, wxFromStart), 100);
    EXPECT_EQ(stream.TellI(), 100);
    EXPECT_EQ(stream.GetC(), data[100]);
    EXPECT_EQ(stream.SeekI(-1, wxFromStart), wxInvalidOffset);
}

} // namespace
