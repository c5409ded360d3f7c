/*
 * Checks the stored form of short strings and how it is read back. Each test works on its own file
 * in a temporary folder. WritePascalString appends records at the file position and
 * ReadPascalString takes them in the same order, reporting the end through its flag and not
 * through the returned text, since an empty string is a valid record. Failed writes have to
 * surface as XError.
 */
#include "base/PascalString.h"
#include "base/XError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(PascalString, StoredFormAndReadBack)
{
    std::string path = testsupport::MakeTempDir("pstr") + "/words.dat";
    uint32_t err = 0;
    platform::FileHandle file = platform::OpenFileAlways(path, &err);
    ASSERT_NE(file, platform::kInvalidFile);
    WritePascalString(file, "");
    WritePascalString(file, std::string("abc"));
    WritePascalString(file, std::string(254, 'x'));
    WritePascalString(file, std::string(300, 'y'));
    platform::CloseFile(file);

    std::string bytes = testsupport::ReadFileText(path);
    // A record is a length byte, the text and a zero, and the length counts that zero: "" takes 2
    // bytes, "abc" 5, 254 characters 256.
    ASSERT_EQ(bytes.size(), 2u + 5u + 256u + 256u);
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x01\0\x04" "abc\0", 7));
    EXPECT_EQ(uint8_t(bytes[7]), 255);
    // The third record starts at 7 (2 + 5); its zero lies 255 bytes on, at 262, so the fourth
    // starts at 263.
    EXPECT_EQ(bytes[7 + 255], 0);
    EXPECT_EQ(uint8_t(bytes[263]), 255);  // 300 characters cut to 254
    EXPECT_EQ(bytes.substr(264, 254), std::string(254, 'y'));

    file = platform::OpenFileAlways(path, &err);
    bool atEnd = false;
    EXPECT_EQ(ReadPascalString(file, atEnd), "");
    EXPECT_EQ(ReadPascalString(file, atEnd), "abc");
    EXPECT_EQ(ReadPascalString(file, atEnd), std::string(254, 'x'));
    EXPECT_EQ(ReadPascalString(file, atEnd), std::string(254, 'y'));
    EXPECT_FALSE(atEnd);
    // The flag turns true only with the read that finds nothing, not with the one that takes the
    // last text.
    EXPECT_EQ(ReadPascalString(file, atEnd), "");
    EXPECT_TRUE(atEnd);
    platform::CloseFile(file);
}

TEST(PascalString, LengthByteZeroEndsReading)
{
    std::string path = testsupport::MakeTempDir("pstr") + "/zero.dat";
    testsupport::WriteFileText(path, std::string("\x02" "a\0" "\0" "\x02" "b\0", 7));
    uint32_t err = 0;
    platform::FileHandle file = platform::OpenFileAlways(path, &err);
    bool atEnd = false;
    EXPECT_EQ(ReadPascalString(file, atEnd), "a");
    // The zero length byte ends the reading although the record of "b" follows it.
    EXPECT_EQ(ReadPascalString(file, atEnd), "");
    EXPECT_TRUE(atEnd);
    platform::CloseFile(file);
}

TEST(PascalString, FailedWriteIsRaised)
{
    std::string path = testsupport::MakeTempDir("pstr") + "/readonly.dat";
    testsupport::WriteFileText(path, "");
    // Writing to a descriptor opened for reading only fails with EBADF, whose system text the
    // message must carry.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    testsupport::ScopedStrings strings({{11303, "Cannot write the file %s: %s."}});
    try {
        WritePascalString(fd, "abc");
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11303);
        EXPECT_EQ(e.GetText(), "Cannot write the file " + path + ": Bad file descriptor.");
    }
    close(fd);
    // A full disk: /dev/full takes no byte.
    fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    // Skipped where the device cannot be opened.
    if (fd >= 0) {
        EXPECT_THROW(WritePascalString(fd, "abc"), XError);
        close(fd);
    }
}

} // namespace
