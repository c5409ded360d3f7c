#include "base/ByteString.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <wx/string.h>

namespace {
void PutInt32(ByteString& s, uint32_t v)
{
    unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    s.Append(b, 4);
}
} // namespace

TEST(ByteString, GrowthAndTerminator)
{
    ByteString s;
    EXPECT_STREQ(s.Terminate(), "");
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.Capacity(), 1u);

    ByteString empty;
    empty.Append("", 0);
    EXPECT_EQ(empty.Capacity(), 1u);

    ByteString r;
    r.Reserve(9); // capacity 10
    const char* before = r.Data();
    r.Reserve(9);
    EXPECT_EQ(r.Data(), before);
    EXPECT_EQ(r.Capacity(), 10u);
    r.Reserve(10);
    EXPECT_EQ(r.Capacity(), 11u);

    // Appending a part of itself survives the move of the buffer.
    ByteString self;
    self.Append("abc", 3);
    self.Append(self.Data() + 1, 2);
    EXPECT_EQ(std::string(self.Data(), self.Length()), "abcbc");

    ByteString copy(self);
    copy = copy;
    EXPECT_EQ(std::string(copy.Data(), copy.Length()), "abcbc");
    copy.Assign("\0x", 2);
    EXPECT_EQ(copy.Length(), 2u);
    EXPECT_EQ(std::string(self.Data(), self.Length()), "abcbc");
}

TEST(ByteString, DisplayStringShowsNulAsBlank)
{
    ByteString s;
    s.Append("a\0b", 3);
    EXPECT_EQ(s.ToDisplayString(), wxString("a b"));
}

TEST(ByteString, ReaderValuesAndOverflow)
{
    ByteString s;
    PutInt32(s, 0x01020304);
    s.Append("\x7f", 1);
    const unsigned char date[16] = {0xEA, 0x07, 12, 0, 5, 0, 11, 0, 17, 0, 5, 0, 9, 0, 0x2C, 0x01};
    s.Append(date, 16);
    PutInt32(s, 0);
    PutInt32(s, 3);
    s.Append("xyz", 3);

    ByteStringReader reader(s);
    EXPECT_EQ(reader.ReadInt32(), 0x01020304);
    EXPECT_EQ(reader.ReadByte(), 0x7f);
    auto dt = reader.ReadDateTime();
    EXPECT_EQ(dt.year, 2026);
    EXPECT_EQ(dt.day, 11);
    EXPECT_EQ(dt.second, 9);
    EXPECT_EQ(dt.milliseconds, 300);
    size_t at = reader.Position();
    EXPECT_EQ(reader.ReadString(), "");
    EXPECT_EQ(reader.Position(), at + 4);
    EXPECT_EQ(reader.ReadString(), "xyz");
    EXPECT_TRUE(reader.AtEnd());
    // Reading past the end is an error, never a read of foreign memory.
    EXPECT_THROW(reader.ReadByte(), SerializerError);

    ByteString bad;
    PutInt32(bad, 5);
    bad.Append("abcd", 4);
    ByteStringReader badReader(bad);
    try {
        badReader.ReadString();
        FAIL() << "no error";
    } catch (const SerializerError& e) {
        EXPECT_STREQ(e.what(),
                     "Overflow error. ByteString is corrupted. Attempt to read more characters than are present");
    }
    ByteString shortInt;
    shortInt.Append("ab", 2);
    ByteStringReader shortReader(shortInt);
    EXPECT_THROW(shortReader.ReadInt32(), SerializerError);
}

TEST(ByteString, ReaderPositioning)
{
    // An empty buffer is at its end at once; so is a reader bound to nothing.
    ByteString empty;
    EXPECT_TRUE(ByteStringReader(empty).AtEnd());
    EXPECT_TRUE(ByteStringReader().AtEnd());

    ByteString s;
    PutInt32(s, 3);
    s.Append("abc", 3);
    PutInt32(s, 7);
    ByteStringReader reader(s);
    reader.ReadString();
    // Back to an earlier field, and onto a later one by its offset.
    reader.Seek(0);
    EXPECT_EQ(reader.ReadString(), "abc");
    reader.Seek(7);
    EXPECT_EQ(reader.ReadInt32(), 7);
    EXPECT_TRUE(reader.AtEnd());
    // Beyond the end it is at its end, and a read there fails cleanly.
    reader.Seek(100);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_THROW(reader.ReadByte(), SerializerError);
    // Init binds another buffer and starts at its beginning.
    ByteString other;
    other.Append("\x05", 1);
    reader.Init(other);
    EXPECT_EQ(reader.Position(), 0u);
    EXPECT_EQ(reader.ReadByte(), 5);
}

TEST(ByteString, ReadFile)
{
    std::string dir = testsupport::MakeTempDir("bytes");
    EXPECT_EQ(ReadFileToByteString(dir + "/missing").Length(), 0u);
    std::ofstream(dir + "/empty").close();
    EXPECT_EQ(ReadFileToByteString(dir + "/empty").Length(), 0u);
    std::string content("a\0b\xff", 4);
    std::ofstream(dir + "/data", std::ios::binary) << content;
    ByteString s = ReadFileToByteString(dir + "/data");
    EXPECT_EQ(std::string(s.Data(), s.Length()), content);
}
