/*
 * Checks an input stream that reads a given text in place and an output stream that collects text
 * in blocks and hands it out as one string. The output stream has a fixed order of use: Str gives
 * the text once, and after that only Reset makes the stream writable again. A failed seek or read
 * leaves the stream in a failed state, so the tests call clear before they go on.
 */
#include "base/CharStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The pattern repeats every 26 characters, which does not divide 1024, so a lost, doubled or
// swapped block changes the text.
std::string Pattern(size_t n)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + i % 26);
    return s;
}

// Reads until get fails, which leaves both eofbit and failbit set.
std::string Rest(std::istream& in)
{
    std::string s;
    char c;
    while (in.get(c))
        s.push_back(c);
    return s;
}

TEST(ConstCharIStream, ReadsTextInPlaceUpToItsLength)
{
    const char text[] = "12 abc\0hidden";
    // The length of 6 ends the text before the NUL, so "hidden" stays out of reach.
    ConstCharIStream in(text, 6);
    int n = 0;
    std::string word;
    in >> n >> word;
    EXPECT_EQ(12, n);
    EXPECT_EQ("abc", word);
    EXPECT_TRUE(in.eof());

    ConstCharIStream c("xyz");
    EXPECT_EQ("xyz", Rest(c));
    ConstCharIStream empty(nullptr);
    EXPECT_EQ("", Rest(empty));
}

TEST(ConstCharIStream, SeeksWithinTheTextOnly)
{
    ConstCharIStream in("0123456789");
    // The position just behind the last character is allowed; 11 is the first one refused.
    EXPECT_EQ(10, in.seekg(10).tellg());
    in.seekg(4);
    in.seekg(11);
    EXPECT_TRUE(in.fail());
    in.clear();
    EXPECT_EQ(4, in.tellg()) << "a failed seek leaves the position";
    in.seekg(-1, std::ios_base::cur);
    EXPECT_EQ(3, in.tellg());
    in.seekg(-3, std::ios_base::end);
    EXPECT_EQ("789", Rest(in));
    // Without this the check below would pass on the failbit left by Rest, whatever the seek did.
    in.clear();
    in.seekg(-1, std::ios_base::beg);
    EXPECT_TRUE(in.fail());
}

TEST(ConstCharIStream, SetBufferClearsEndOfFileAndStartsOver)
{
    ConstCharIStream in;
    EXPECT_EQ("", Rest(in));
    EXPECT_TRUE(in.eof());
    in.SetBuffer("next", 4);
    EXPECT_TRUE(in.good());
    EXPECT_EQ("next", Rest(in));
}

TEST(ConstCharIStream, PutBackNeverWritesIntoTheText)
{
    const char text[] = "ab";
    ConstCharIStream in(text);
    EXPECT_EQ('a', in.get());
    // The character differs from the 'a' just read, so accepting it would mean changing the
    // caller's text.
    in.putback('z');
    EXPECT_TRUE(in.fail());
    EXPECT_STREQ("ab", text);
}

TEST(FastCharOStream, EmptyStreamGivesEmptyText)
{
    FastCharOStream out;
    EXPECT_EQ(0u, out.Length());
    const char* s = out.Str();
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ("", s);
    out.Reset();
    out << "again";
    EXPECT_STREQ("again", out.Str());
}

TEST(FastCharOStream, CollectsTextAcrossBlocks)
{
    // One block with room (returned in place), a full block, several blocks, and
    // single-character writes that cross a block boundary.
    for (size_t n : {1u, 1023u, 1024u, 1025u, 2500u, 4096u}) {
        SCOPED_TRACE(n);
        const std::string expected = Pattern(n);
        FastCharOStream bulk;
        bulk.write(expected.data(), std::streamsize(n));
        FastCharOStream byChar;
        for (char c : expected)
            byChar.put(c);
        EXPECT_EQ(n, bulk.Length());
        EXPECT_EQ(n, byChar.Length());
        EXPECT_EQ(expected, std::string(bulk.Str()));
        EXPECT_EQ(expected, std::string(byChar.Str()));
        EXPECT_EQ(n, bulk.Length());
    }
}

TEST(FastCharOStream, StrFreezesUntilReset)
{
    FastCharOStream out;
    out << "frozen";
    const char* first = out.Str();
    EXPECT_STREQ("frozen", first);
    // The text is handed out once; a second call gives null, while the first pointer stays valid.
    EXPECT_EQ(nullptr, out.Str());
    EXPECT_EQ(6u, out.Length());
    out << "more";
    EXPECT_TRUE(out.bad()) << "a frozen stream takes no output";
    EXPECT_STREQ("frozen", first);
    EXPECT_EQ(-1, out.tellp());

    out.Reset();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(0u, out.Length());
    out << 42 << ' ' << "x";
    EXPECT_STREQ("42 x", out.Str());
}

TEST(FastCharOStream, SeekTruncatesOutput)
{
    FastCharOStream out;
    const std::string text = Pattern(3000);
    out << text;
    EXPECT_EQ(3000, out.tellp());
    out.seekp(3001);
    EXPECT_TRUE(out.fail());
    out.clear();
    // 2048 is exactly two blocks, so the next character has to start a block.
    out.seekp(2048);
    EXPECT_EQ(2048u, out.Length());
    out << "!";
    EXPECT_EQ(text.substr(0, 2048) + "!", std::string(out.Str()));

    out.Reset();
    out << text;
    out.seekp(-1000, std::ios_base::end);
    // 3000 - 1000 = 2000; the text behind the new position is dropped.
    EXPECT_EQ(2000u, out.Length());
    out.seekp(0);
    EXPECT_EQ(0u, out.Length());
    out << "fresh";
    EXPECT_STREQ("fresh", out.Str());

    out.Reset();
    out << text;
    out.seekp(5);
    out << "|";
    EXPECT_EQ(text.substr(0, 5) + "|", std::string(out.Str()));
}

} // namespace
