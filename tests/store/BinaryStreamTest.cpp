/*
 * Checks the stored form of strings, a four-byte little-endian count followed by the text and a
 * zero byte, and the streams that carry it over a record file. The string tests write or
 * hand-build bytes in memory and read them back under a chosen ANSI code page, which affects both
 * directions. The fixture tests put the same reader and writer on top of a FileArray, then cover
 * appending, seeking, put-back and a forced write error. A last test compares the stored message
 * formats with the number of arguments expected for them.
 */
#include "tests/store/StoreTest.h"

#include "base/XError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/BinaryStream.h"
#include "store/FileArrayStream.h"
#include "tests/support/TestSupport.h"

#include <sstream>

using namespace storetest;

namespace {

// Takes ints so that values from 0x80 up can be listed without a narrowing error. Appending one
// char at a time keeps embedded zeros, which a C string literal would end at.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

// The result depends on the ANSI page in force during the call, so callers with non-ASCII text set
// the page first.
std::string Written(std::string_view text)
{
    std::ostringstream out;
    BinaryStreamWriter(out).WriteStreamString(text);
    return out.str();
}

TEST(BinaryStringTest, TextsAreWrittenCountedWithTheirZeroByte)
{
    // The stored bytes do not depend on the ANSI page: the same text in Windows-1252
    // and in UTF-8 is stored alike and read back in the page of the reader.
    struct Case {
        const char* text1252;
        const char* textUtf8;
        std::string bytes;
    };
    // The count includes the zero byte: the euro case has 1 + 3 + 1 text bytes plus the zero,
    // giving 6, and the empty text still has a count of 1.
    const Case cases[] = {
        {"abc", "abc", Bytes({4, 0, 0, 0, 0x61, 0x62, 0x63, 0})},
        {"\xE9", "\xC3\xA9", Bytes({3, 0, 0, 0, 0xC3, 0xA9, 0})},
        {"", "", Bytes({1, 0, 0, 0, 0})},
        {"a\x80z", "a\xE2\x82\xACz", Bytes({6, 0, 0, 0, 'a', 0xE2, 0x82, 0xAC, 'z', 0})},  // the euro sign
    };
    for (unsigned page : {1252u, 65001u}) {
        testsupport::ScopedAnsiCodePage scoped(page);
        for (const Case& c : cases) {
            const std::string text = page == 1252 ? c.text1252 : c.textUtf8;
            SCOPED_TRACE(text + " " + std::to_string(page));
            EXPECT_EQ(Written(text), c.bytes);
            std::istringstream in(c.bytes);
            std::string back;
            EXPECT_TRUE(BinaryStreamReader(in).ReadStreamString(back));
            EXPECT_EQ(back, text);
        }
    }
}

TEST(BinaryStringTest, EachUtf16UnitTakesAtMostThreeBytes)
{
    // U+1F600 is the surrogate pair D83D DE00: two three-byte forms.
    std::u16string units = u"\u00E9\u20AC\U0001F600";
    std::string bytes;
    EncodeStoredUnits(units, bytes);
    // Each surrogate is encoded on its own, so this is not standard UTF-8, which would use one
    // four-byte form. The lengths are 2 + 3 + 3 + 3 = 11 bytes.
    EXPECT_EQ(bytes, Bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
    std::u16string back;
    ASSERT_TRUE(DecodeStoredUnits(bytes, back));
    EXPECT_EQ(back, units);
    EXPECT_FALSE(DecodeStoredUnits(Bytes({'a', 0xE2, 0x82}), back)) << "a form cut short";
}

TEST(BinaryStringTest, ReadersToleranceAndLimits)
{
    // Bytes after the 0 are skipped up to the count.
    std::istringstream padded(Bytes({6, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 2, 0, 0, 0, 'z', 0}));
    BinaryStreamReader reader(padded);
    std::string text;
    ASSERT_TRUE(reader.ReadStreamString(text));
    EXPECT_EQ(text, "abc");
    ASSERT_TRUE(reader.ReadStreamString(text));
    EXPECT_EQ(text, "z");

    // A count above the largest fails without consuming the text.
    std::string big = Bytes({0x40, 0x06, 0, 0}) + std::string(1599, 'x') + '\0';
    std::istringstream tooLong(big);
    BinaryStreamReader limited(tooLong);
    char name[512];
    EXPECT_FALSE(limited.ReadStreamString(name, sizeof name, 1536));
    EXPECT_STREQ(name, "");
    // tellg returns -1 on a failed stream, so this also shows that the refusal leaves the stream
    // usable, just behind the count.
    EXPECT_EQ(tooLong.tellg(), 4);

    // Texts longer than the buffer are cut to its size − 1, between characters.
    std::string accents;
    for (int i = 0; i < 300; ++i)
        accents += "\xC3\xA9";
    std::string written;
    {
        testsupport::ScopedAnsiCodePage utf8(65001);
        // Both texts are stored with a count of 601, below the limit of 1536 but above either
        // buffer. Placing them back to back shows that a cut text is still consumed whole.
        written = Written(std::string(600, 'q')) + Written(accents);
    }
    std::istringstream longText(written);
    BinaryStreamReader cutter(longText);
    ASSERT_TRUE(cutter.ReadStreamString(name, sizeof name, 1536));
    EXPECT_EQ(std::string(name), std::string(511, 'q'));
    char small[8];
    {
        testsupport::ScopedAnsiCodePage utf8(65001);
        ASSERT_TRUE(cutter.ReadStreamString(small, sizeof small, 1536));
        // Seven bytes are usable, but three two-byte characters take 6 and a fourth would be
        // split.
        EXPECT_EQ(std::string(small), accents.substr(0, 6));
    }
    {
        testsupport::ScopedAnsiCodePage windows(1252);
        std::istringstream again(Written(std::string(300, '\xE9')));
        ASSERT_TRUE(BinaryStreamReader(again).ReadStreamString(small, sizeof small, 1536));
        // In Windows-1252 each accent is a single byte, so all seven usable places are filled.
        EXPECT_EQ(std::string(small), std::string(7, '\xE9'));
    }

    // A count longer than what is left, and a form cut short, fail with no text.
    for (const std::string& damaged : {Bytes({9, 0, 0, 0, 'a'}), Bytes({2, 0, 0, 0, 'a', 0xC3})}) {
        std::istringstream in(damaged);
        text = "before";
        EXPECT_FALSE(BinaryStreamReader(in).ReadStreamString(text));
        EXPECT_EQ(text, "");
    }
}

class FileArrayStreamTest : public StoreTest {};

TEST_F(FileArrayStreamTest, StringsRoundTripThroughARecordFile)
{
    testsupport::ScopedAnsiCodePage utf8(65001);
    std::string path = PathOf("folders.dat");
    std::vector<std::string> texts = {"alt.test", "", "Caf\xC3\xA9", std::string(3000, 'x')};
    {
        FileArray<char> file(path);
        FileArrayOStream out(file, false);
        BinaryStreamWriter writer(out);
        for (const std::string& t : texts)
            writer.WriteStreamString(t);
        // Four counts of 4 bytes, then each text with its zero: 8 + 1, 0 + 1, 5 + 1 and 3000 + 1.
        EXPECT_EQ(out.tellp(), std::streampos(4 * 4 + 9 + 1 + 6 + 3001));
        out.flush();
    }
    FileArray<char> file(path);
    FileArrayIStream in(file);
    BinaryStreamReader reader(in);
    for (const std::string& t : texts) {
        std::string back;
        ASSERT_TRUE(reader.ReadStreamString(back));
        EXPECT_EQ(back, t);
    }
    std::string extra;
    EXPECT_FALSE(reader.ReadStreamString(extra));
}

TEST_F(FileArrayStreamTest, OutputEmptiesOrAppends)
{
    std::string path = PathOf("log.txt");
    FileArray<char> file(path);
    {
        FileArrayOStream out(file, false);
        out << "first";
    }
    {
        FileArrayOStream out(file, true);
        out << " second";
        // The position counts from the start of the file, not from where this stream began: 5
        // bytes already there plus 7 new ones.
        EXPECT_EQ(out.tellp(), std::streampos(12));
        out.seekp(0);
        EXPECT_TRUE(out.fail()) << "only the position query is answered";
    }
    std::vector<uint8_t> bytes = ReadAll(path);
    // Neither stream was flushed explicitly, so the bytes must arrive by the time each stream is
    // gone, even after the failed seek.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first second");
    {
        // Opening without append is enough to empty the file; nothing is written.
        FileArrayOStream out(file, false);
    }
    EXPECT_EQ(FileSize(path), 0u);
}

TEST_F(FileArrayStreamTest, InputSeeksAndPutsBack)
{
    std::string path = PathOf("in.txt");
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += char('a' + i % 26);
    WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
    FileArray<char> file(path);
    FileArrayIStream in(file);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, text);

    in.clear();
    struct Case {
        std::streamoff off;
        std::ios_base::seekdir dir;
        std::streamoff at;
    };
    // The cases run in order on one stream, and the relative ones start where the previous case
    // ended: 5000 - 3 = 4997 and 4097 + 1 = 4098.
    for (Case c : {Case{5000, std::ios::beg, 5000}, Case{-3, std::ios::cur, 4997}, Case{-1, std::ios::end, 9999},
                   Case{4097, std::ios::beg, 4097}, Case{1, std::ios::cur, 4098}}) {
        in.seekg(c.off, c.dir);
        EXPECT_EQ(in.tellg(), c.at);
        EXPECT_EQ(in.peek(), text[size_t(c.at)]) << c.at;
        in.get();
        // Undoes the get, so the next relative case starts from c.at.
        in.seekg(-1, std::ios::cur);
    }
    in.seekg(10, std::ios::beg);
    in.get();
    in.putback('X');
    EXPECT_EQ(in.get(), 'X') << "a different byte put back replaces the buffered one";
}

TEST_F(FileArrayStreamTest, AFailedWriteReachesTheWriter)
{
    SetIniString("Debugging", "FailWrite", "pelboini.tmp");
    FileArrayBase::ReloadFailWrite();
    FileArray<char> file(PathOf("pelboini.tmp"));
    FileArrayOStream out(file, false);
    out << std::string(100, 'x');
    try {
        // The XError itself must come out of flush. A standard stream by default swallows an
        // exception from its buffer and only sets badbit.
        out.flush();
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetMsgId(), 11303);
    }
}

TEST(StoreStringsTest, FormatsTakeTheArgumentsTheirCallersPass)
{
    // Every conversion is %s: path and system text (11303), path, step and system
    // text (11304), path (11305), path and an empty detail (11307).
    const std::map<uint32_t, int> expected = {{11303, 2}, {11304, 3}, {11305, 1}, {11307, 2}};
    std::map<uint32_t, std::string> strings = StoreStrings();
    for (auto [id, count] : expected) {
        SCOPED_TRACE(id);
        // Must precede the lookup below, as operator[] would insert an empty format for a missing
        // id.
        ASSERT_TRUE(strings.count(id));
        const std::string& format = strings[id];
        int conversions = 0, strings_ = 0;
        // Stepping by two passes over the whole conversion, so "%%" counts once and then fails the
        // %s comparison. A format such as "%s: %d" would give 2 conversions but only 1 string.
        for (size_t at = format.find('%'); at != std::string::npos; at = format.find('%', at + 2)) {
            ++conversions;
            strings_ += format.compare(at, 2, "%s") == 0;
        }
        EXPECT_EQ(conversions, count);
        EXPECT_EQ(strings_, count);
    }
}

} // namespace
