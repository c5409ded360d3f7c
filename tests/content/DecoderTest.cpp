#include "content/MimeDecoder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <zlib.h>

namespace {

std::string Fixture(const std::string& name)
{
    return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/content/fixtures/decoders/" + name);
}

// As a part arrives over NNTP or SMTP: lines end with CR LF.
std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

PartSource MemorySource(const std::string& data, size_t* position, size_t step = 4096)
{
    return [&data, position, step](void* buffer, uint32_t n) -> uint32_t {
        size_t take = std::min<size_t>({n, step, data.size() - *position});
        memcpy(buffer, data.data() + *position, take);
        *position += take;
        return uint32_t(take);
    };
}

struct Decoded {
    std::string bytes;
    bool ok;
};

Decoded DecodeAll(int type, const std::string& part, const DecodeOptions& options = DecodeOptions(), size_t step = 4096)
{
    size_t position = 0;
    std::ostringstream out;
    bool ok = DecodeToStream(type, nullptr, MemorySource(part, &position, step), out, options);
    return {out.str(), ok};
}

// One decoder fed line by line, as the part decoder feeds it.
Decoded DecodeLines(int type, const std::vector<std::string>& lines, bool option1 = false, bool option2 = false)
{
    MimeDecoderRef decoder(type, nullptr, option1, option2);
    std::string out;
    for (const std::string& line : lines) {
        std::vector<unsigned char> buffer(decoder.MaxOutput(line.size()) + 1);
        size_t n = decoder.Decode((const unsigned char*)line.data(), line.size(), buffer.data());
        out.append((const char*)buffer.data(), n);
    }
    decoder.Finish();
    return {out, !decoder.HadError()};
}

TEST(Crc32Test, StandardCheckValue)
{
    Crc32 crc;
    for (char c : std::string("123456789"))
        crc.Update((unsigned char)c);
    EXPECT_EQ(crc.Value(), 0xCBF43926u);
    std::string data = Fixture("data.bin");
    Crc32 block;
    block.Update((const unsigned char*)data.data(), data.size());
    EXPECT_EQ(block.Value(), uint32_t(crc32(0, (const Bytef*)data.data(), uInt(data.size()))));
}

// Files made by tools nobody on the project wrote decode to the original bytes.
TEST(DecoderTest, FilesOfOtherToolsDecodeByteExact)
{
    const std::string original = Fixture("data.bin");
    struct Case {
        const char* file;
        int type;
    };
    for (Case c : {Case{"sharutils.uue", 4}, Case{"uuenview.uue", 4}, Case{"coreutils.b64", 3}, Case{"qprint_bin.qp", 2}}) {
        for (bool crlf : {true, false}) {
            if (c.type == 2 && !crlf)
                continue;  // "=" before a bare LF is no soft line break
            std::string part = crlf ? Crlf(Fixture(c.file)) : Fixture(c.file);
            Decoded d = DecodeAll(c.type, part);
            EXPECT_TRUE(d.ok) << c.file << " crlf " << crlf;
            EXPECT_EQ(d.bytes.size(), original.size()) << c.file;
            EXPECT_TRUE(d.bytes == original) << c.file << " crlf " << crlf;
        }
    }
    // Text through qprint comes back with CR LF line ends.
    Decoded text = DecodeAll(2, Crlf(Fixture("qprint_text.qp")));
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(text.bytes, Crlf(Fixture("text.txt")));

    // The body of an mpack message.
    std::string message = Crlf(Fixture("mpack.msg"));
    size_t start = message.find("\r\n\r\n", message.find("Content-Transfer-Encoding: base64")) + 4;
    size_t end = message.find("\r\n-----", start);
    ASSERT_NE(end, std::string::npos);
    Decoded body = DecodeAll(3, message.substr(start, end - start + 2));
    EXPECT_TRUE(body.ok);
    EXPECT_TRUE(body.bytes == original);
}

TEST(DecoderTest, MultiPartYenc)
{
    const std::string original = Fixture("data.bin");
    std::string parts[3] = {Fixture("uuenview_yenc.001"), Fixture("uuenview_yenc.002"), Fixture("uuenview_yenc.003")};
    Decoded all = DecodeAll(8, Crlf(parts[0] + parts[1] + parts[2]));
    EXPECT_TRUE(all.ok);
    EXPECT_TRUE(all.bytes == original);
    // Lines with a bare LF lose no data byte.
    Decoded lf = DecodeAll(8, parts[0] + parts[1] + parts[2]);
    EXPECT_TRUE(lf.ok);
    EXPECT_TRUE(lf.bytes == original);

    // A missing part, and a damaged byte (the part and file CRCs no longer match).
    EXPECT_FALSE(DecodeAll(8, Crlf(parts[0] + parts[2])).ok);
    EXPECT_FALSE(DecodeAll(8, Crlf(parts[0] + parts[1])).ok);
    std::string damaged = parts[1];
    size_t data = damaged.find('\n', damaged.find("=ypart")) + 10;
    damaged[data] = damaged[data] == 'x' ? 'y' : 'x';
    EXPECT_FALSE(DecodeAll(8, Crlf(parts[0] + damaged + parts[2])).ok);
}

TEST(DecoderTest, SinglePartYenc)
{
    // "Hello" as yEnc: each byte + 42.
    std::string data;
    for (char c : std::string("Hello"))
        data += char(c + 42);
    Crc32 crc;
    for (char c : std::string("Hello"))
        crc.Update((unsigned char)c);
    char good[64], bad[64];
    snprintf(good, sizeof good, "=yend size=5 crc32=%08x\r\n", crc.Value());
    snprintf(bad, sizeof bad, "=yend size=5 crc32=%08x\r\n", crc.Value() ^ 1);
    std::string begin = "=ybegin line=128 size=5 name=a.txt\r\n";
    Decoded d = DecodeLines(8, {begin, data + "\r\n", good});
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.bytes, "Hello");
    EXPECT_FALSE(DecodeLines(8, {begin, data + "\r\n", bad}).ok);
    EXPECT_TRUE(DecodeLines(8, {begin, data + "\r\n", "=yend size=5\r\n"}).ok);
    EXPECT_FALSE(DecodeLines(8, {begin, data + "\r\n"}).ok);  // no =yend
    // Escapes: "=J" is 'J' - 64 - 42 = 0x20 - 42 + 256.
    Decoded esc = DecodeLines(8, {"=ybegin line=4 size=2 name=b\r\n", "=@\x2A\r\n", "=yend size=2\r\n"});
    EXPECT_TRUE(esc.ok);
    EXPECT_EQ(esc.bytes, std::string("\xD6\x00", 2));
    // A line one byte longer than the line length passes only with '=' at length-1.
    std::string four(4, char('a' + 42));
    EXPECT_TRUE(DecodeLines(8, {"=ybegin line=4 size=4 name=c\r\n", "kkk=" "J\r\n", "=yend size=4\r\n"}).bytes.size() == 4);
    EXPECT_FALSE(DecodeLines(8, {"=ybegin line=4 size=5 name=c\r\n", "kkkkk\r\n", "=yend size=5\r\n"}).ok);
    // A huge line value is refused.
    EXPECT_FALSE(DecodeLines(8, {"=ybegin line=4294967296 size=1 name=d\r\n", "k\r\n", "=yend size=1\r\n"}).ok);
}

TEST(DecoderTest, QuotedPrintable)
{
    struct Case {
        std::vector<std::string> lines;
        bool keepSoft, underscore;
        std::string out;
    };
    const Case cases[] = {
        {{"=41=62c"}, false, false, "Abc"},
        {{"x=4"}, false, false, "x=4"},
        {{"=G1"}, false, false, "=G1"},
        {{"a=\r\n", "b"}, false, false, "ab"},
        {{"a=\r\n", "b"}, true, false, "a\r\nb"},
        {{"a=\n", "b"}, false, false, "a=\nb"},
        {{"a_b"}, false, true, "a b"},
        {{"a_b=5F"}, false, false, "a_b_"},
        {{"="}, false, false, "="},
    };
    for (const Case& c : cases) {
        Decoded d = DecodeLines(2, c.lines, c.keepSoft, c.underscore);
        EXPECT_EQ(d.bytes, c.out);
        EXPECT_TRUE(d.ok);
    }
}

TEST(DecoderTest, Base64)
{
    struct Case {
        std::vector<std::string> lines;
        std::string out;
        bool ok;
    };
    const Case cases[] = {
        // RFC 4648 test vectors.
        {{""}, "", true},
        {{"Zg=="}, "f", true},
        {{"Zm8="}, "fo", true},
        {{"Zm9v"}, "foo", true},
        {{"Zm9vYg=="}, "foob", true},
        {{"Zm9vYmE="}, "fooba", true},
        {{"Zm9vYmFy"}, "foobar", true},
        {{"QUJD"}, "ABC", true},
        {{"QUJ", "D"}, "ABC", true},
        {{" \t\r\n"}, "", true},
        {{"QUI=", "QUJD\r\n"}, "AB", false},
        {{"QUI=", "\r\n"}, "AB", true},
        {{"Q!JD"}, "@\x02" "C", false},
        {{"QU=D"}, "A?\x03", false},
    };
    for (const Case& c : cases) {
        Decoded d = DecodeLines(3, c.lines);
        EXPECT_EQ(d.bytes, c.out) << c.lines[0];
        EXPECT_EQ(d.ok, c.ok) << c.lines[0];
    }
}

// A base64 group split over two lines: one byte of input completes three bytes.
TEST(DecoderTest, Base64GroupSplitOverLinesFitsTheOutput)
{
    MimeDecoderRef decoder(3, nullptr);
    std::vector<unsigned char> out(decoder.MaxOutput(3));
    EXPECT_EQ(decoder.Decode((const unsigned char*)"QUJ", 3, out.data()), 0u);
    out.assign(decoder.MaxOutput(1), 0);
    ASSERT_GE(out.size(), 3u);
    ASSERT_EQ(decoder.Decode((const unsigned char*)"D", 1, out.data()), 3u);
    EXPECT_EQ(std::string((const char*)out.data(), 3), "ABC");
}

TEST(DecoderTest, Uuencode)
{
    std::string full = "M" + std::string(60, '!') + "\r\n";  // 45 bytes of 0x04 0x10 0x41 ...
    Decoded d = DecodeLines(4, {"begin 644 a.bin\r\n", full, "`\r\n", "end\r\n"});
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.bytes.size(), 45u);
    // One character short: padded with a blank, still 45 bytes.
    std::string shortLine = "M" + std::string(59, '!') + "\r\n";
    Decoded padded = DecodeLines(4, {"begin 644 a.bin\r\n", shortLine, "end\r\n"});
    EXPECT_EQ(padded.bytes.size(), 45u);
    EXPECT_EQ(padded.bytes.substr(0, 42), d.bytes.substr(0, 42));
    // Cut markers and other lines between data lines are skipped.
    Decoded cut = DecodeLines(4, {"begin 644 a.bin\r\n", full, "BEGIN --- CUT HERE ---\r\n", "section 2 of 3\r\n",
                                  "[ part 2 ]\r\n", full, "end\r\n"});
    EXPECT_EQ(cut.bytes.size(), 90u);
    EXPECT_TRUE(cut.ok);
    // No end line: an error at the end; a begin line shorter than 10 bytes is no begin.
    EXPECT_FALSE(DecodeLines(4, {"begin 644 a.bin\r\n", full}).ok);
    EXPECT_EQ(DecodeLines(4, {"begin 6\r\n", full, "end\r\n"}).bytes, "");
}

TEST(DecoderTest, SentFormAndStreamRules)
{
    Decoded sent = DecodeAll(7, std::string("a\x01" "b\x04" "c\r\x02" "d", 8));
    EXPECT_EQ(sent.bytes, "a\nb c\r\nd");

    DecodeOptions quote;
    quote.quoteFrom = true;
    EXPECT_EQ(DecodeAll(0, "From me: x\r\nFrom you\r\n", quote).bytes, ">From me: x\r\nFrom you\r\n");

    // A 10000-byte line without a line end goes in chunks of 4096, 4096 and 1808.
    std::string line(10000, 'a');
    Decoded chunks = DecodeAll(0, line);
    EXPECT_EQ(chunks.bytes, line);
    DecodeOptions end;
    end.endWithLineBreak = true;
    EXPECT_EQ(DecodeAll(0, "abc", end).bytes, "abc\r\n");
    EXPECT_EQ(DecodeAll(0, "abc\n", end).bytes, "abc\n");
    // A byte limit.
    DecodeOptions limit;
    limit.limit = 5;
    EXPECT_EQ(DecodeAll(0, "abcdefgh\n", limit).bytes, "abcde");

    // A cancelled decode writes no partial line and calls no Finish (no error).
    bool cancel = true;
    DecodeOptions cancelled;
    cancelled.cancel = &cancel;
    Decoded c = DecodeAll(4, "begin 644 a\r\nM!!!", cancelled, 13);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.bytes, "");

    EXPECT_TRUE(IsFromLine((const unsigned char*)"From a:b", 8));
    EXPECT_FALSE(IsFromLine((const unsigned char*)"From ab", 7));
}

} // namespace
