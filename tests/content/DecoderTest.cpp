#include "content/MimeDecoder.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "tests/support/DamagedYenc.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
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

// Long blocks take the folding paths: every length around their 256-, 64- and 16-byte
// steps, at odd addresses, and a running CRC carried from one block into the next.
TEST(Crc32Test, LongBlocksMatchZlibAtEveryLengthAndOffset)
{
    std::string data(1200, '\0');
    uint32_t seed = 12345;
    for (char& c : data)
        c = char((seed = seed * 1103515245 + 12345) >> 16);
    const auto* bytes = (const unsigned char*)data.data();
    for (size_t offset : {0, 1, 3, 7}) {
        for (size_t length = 0; length + offset <= 1100; ++length) {
            Crc32 crc;
            crc.Update(bytes + offset, length);
            ASSERT_EQ(crc.Value(), uint32_t(crc32(0, bytes + offset, uInt(length)))) << offset << " " << length;
        }
    }
    Crc32 running;
    running.Update(bytes, 100);
    running.Update(bytes + 100, 1100);
    EXPECT_EQ(running.Value(), uint32_t(crc32(0, bytes, 1200)));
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
    // A line past the line length is no damage, with or without a pair at its end:
    // what it brings is judged by the sizes and CRCs. An '=' that ends a line with
    // nothing behind it to escape is damage.
    std::string four(4, char('a' + 42));
    EXPECT_TRUE(DecodeLines(8, {"=ybegin line=4 size=4 name=c\r\n", "kkk=" "J\r\n", "=yend size=4\r\n"}).bytes.size() == 4);
    EXPECT_TRUE(DecodeLines(8, {"=ybegin line=4 size=5 name=c\r\n", "kkkkk\r\n", "=yend size=5\r\n"}).ok);
    EXPECT_FALSE(DecodeLines(8, {"=ybegin line=4 size=4 name=c\r\n", "kkkk=\r\n", "=yend size=4\r\n"}).ok);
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

// ---- the word-at-a-time loops against the plain rules ----------------------------------

uint32_t ZlibCrc(const std::string& data) { return uint32_t(crc32(0, (const Bytef*)data.data(), uInt(data.size()))); }

// Lines as a yEnc encoder writes them: each byte plus 42; NUL, LF, CR and '=' (and a
// blank or dot at a line's start) escaped as '=' and the byte plus 64.
std::vector<std::string> YencLines(const std::string& data, size_t lineLength)
{
    std::vector<std::string> lines;
    std::string line;
    for (unsigned char b : data) {
        unsigned char c = (unsigned char)(b + 42);
        if (c == 0 || c == '\n' || c == '\r' || c == '=' || (line.empty() && (c == ' ' || c == '.'))) {
            line += '=';
            c = (unsigned char)(c + 64);
        }
        line += char(c);
        if (line.size() >= lineLength) {
            lines.push_back(line + "\r\n");
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line + "\r\n");
    return lines;
}

Decoded DecodeSingleYenc(const std::string& data, size_t lineLength)
{
    std::vector<std::string> lines = YencLines(data, lineLength);
    lines.insert(lines.begin(), "=ybegin line=" + std::to_string(lineLength) + " size=" + std::to_string(data.size()) +
                                    " name=x.bin\r\n");
    char end[80];
    snprintf(end, sizeof end, "=yend size=%zu crc32=%08x\r\n", data.size(), ZlibCrc(data));
    lines.push_back(end);
    return DecodeLines(8, lines);
}

// Every critical byte at every place of lines of 1 to 72 bytes: escapes at the first
// and last byte of a word or a vector, across two of them, last on the line and in
// the bytes left after the last whole round.
TEST(DecoderWordLoopTest, YencEscapeAtEveryPlaceOfEveryLineLength)
{
    const unsigned char critical[] = {0xD6, 0xE0, 0xE3, 0x13, 0xF6, 0x04};  // NUL LF CR '=' ' ' '.' once encoded
    for (size_t length = 1; length <= 72; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            for (unsigned char b : critical) {
                std::string data;
                for (size_t i = 0; i < length; ++i)
                    data += char(i * 7 + 1);
                if (at < length)
                    data[at] = char(b);
                if (at + 1 < length)
                    data[at + 1] = char(b);  // two escapes in a row
                Decoded d = DecodeSingleYenc(data, 128);
                ASSERT_TRUE(d.ok) << "length " << length << " at " << at << " byte " << int(b);
                ASSERT_EQ(d.bytes, data) << "length " << length << " at " << at << " byte " << int(b);
            }
        }
    }
}

TEST(DecoderWordLoopTest, YencEscapedAndPlainBytesOfEveryValue)
{
    struct Case {
        std::string line;  // a data line of a one-line file
        std::string out;
        bool ok;
    };
    const Case cases[] = {
        // What follows '=' is the byte plus 106, whatever it is.
        {std::string("=\x00", 2), "\x96", true},
        {"=\xFF", "\x95", true},
        {"==", "\xD3", true},
        {"=.", "\xC4", true},
        {"=@", "\xD6", true},
        // And a byte after an escape is plain again.
        {std::string("=J\x00\xFF=..", 7), std::string("\xE0\xD6\xD5\xC4\x04", 5), true},
        // A line that starts with a dot (the transport has taken off the doubled one).
        {".kkkkkkkkkkkk", std::string("\x04") + std::string(12, 'A'), true},
        // '=' as the last byte of the line (and of a word) gives nothing.
        {"kkkkkkk=", std::string(7, 'A'), false},
        {"kkkkkkkkkkkkkkk=", std::string(15, 'A'), false},
        {"k=", "A", false},
    };
    for (const Case& c : cases) {
        Decoded d = DecodeLines(8, {"=ybegin line=128 size=" + std::to_string(c.out.size()) + " name=x\r\n",
                                    c.line + "\r\n", "=yend size=" + std::to_string(c.out.size()) + "\r\n"});
        EXPECT_EQ(d.bytes, c.out) << c.line;
        EXPECT_EQ(d.ok, c.ok) << c.line;
    }
    // Every byte value, escaped where an encoder escapes it, in one line.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    Decoded d = DecodeSingleYenc(all + all, 512);
    EXPECT_TRUE(d.ok);
    EXPECT_TRUE(d.bytes == all + all);
}

// Lines no encoder writes but a decoder meets: '=' at any place, "==" runs, escapes
// at the edges of every round, against the plain rule byte by byte.
TEST(DecoderWordLoopTest, YencDenseAndIrregularEscapesAgreeWithThePlainRule)
{
    std::mt19937 random(11);
    std::vector<std::string> lines;
    std::string expected;
    for (int n = 0; n < 3000; ++n) {
        size_t length = 1 + random() % 300;
        std::string line;
        while (line.size() < length) {
            unsigned r = random() % 100;
            char c = r < (n % 3 == 0 ? 45u : 8u) ? '=' : char(random() % 256);
            if (c == '\r' || c == '\n')
                continue;
            line += c;
        }
        if (line[0] == '=' && line.size() > 1 && line[1] == 'y')
            line[1] = 'z';
        if (line.back() == '=')
            line.back() = 'q';
        for (size_t i = 0; i < line.size(); ++i) {
            bool escape = line[i] == '=' && i + 1 < line.size();
            expected += char((unsigned char)line[escape ? ++i : i] - (escape ? 106 : 42));
        }
        lines.push_back(line + "\r\n");
    }
    // The size the lines decode to: nothing is given out past the declared size.
    lines.insert(lines.begin(), "=ybegin line=400 size=" + std::to_string(expected.size()) + " name=x\r\n");
    Decoded d = DecodeLines(8, lines);
    ASSERT_EQ(d.bytes.size(), expected.size());
    EXPECT_TRUE(d.bytes == expected);
}

// Quoted-printable lines thick with escapes, upper- and lower-case digits, broken
// escapes, "=" runs, soft line breaks and underscores, against the plain rule.
TEST(DecoderWordLoopTest, QuotedPrintableDenseEscapesAgreeWithThePlainRule)
{
    auto hex = [](unsigned char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    const std::string pieces[] = {"=4A", "=e9", "=Fc", "=", "==41", "=4", "=G1", "=\r\n", "_", "x", "y", "\xE9", " "};
    for (bool underscore : {false, true}) {
        std::mt19937 random(underscore ? 13 : 12);
        std::vector<std::string> lines;
        std::string expected;
        for (int n = 0; n < 3000; ++n) {
            std::string line;
            size_t length = 1 + random() % 120;
            while (line.size() < length)
                line += pieces[random() % (n % 2 ? 13 : 5)];
            line += random() % 3 ? "=\r\n" : "\r\n";
            lines.push_back(line);
            size_t i = 0, m = line.size();
            while (i < m) {
                unsigned char c = (unsigned char)line[i];
                if (c != '=') {
                    expected += c == '_' && underscore ? ' ' : char(c);
                    ++i;
                } else if (m - i == 1) {
                    expected += '=';
                    ++i;
                } else if (m - i == 2) {
                    expected += line.substr(i, 2);
                    i += 2;
                } else if (line[i + 1] == '\r' && line[i + 2] == '\n') {
                    i += 3;
                } else {
                    int h = hex((unsigned char)line[i + 1]), l = hex((unsigned char)line[i + 2]);
                    expected += h >= 0 && l >= 0 ? std::string(1, char(h << 4 | l)) : line.substr(i, 3);
                    i += 3;
                }
            }
        }
        Decoded d = DecodeLines(2, lines, false, underscore);
        ASSERT_EQ(d.bytes.size(), expected.size()) << underscore;
        EXPECT_TRUE(d.bytes == expected) << underscore;
    }
}

// The part and file CRCs over many lines of an odd length and over parts larger
// than the blocks the CRC is summed in; one changed byte anywhere is caught.
TEST(DecoderWordLoopTest, YencCrcAcrossLinesAndParts)
{
    std::mt19937 random(5);
    std::string data(100000, '\0');
    for (char& c : data)
        c = char(random() % 7 == 0 ? 0xD6 + random() % 4 * 5 : random());  // many escapes
    const size_t partSize = 40000, lineLength = 61;
    // The CRCs on the end lines are always those of the original data.
    auto encode = [&](const std::string& bytes) {
        std::string out;
        size_t parts = (bytes.size() + partSize - 1) / partSize;
        for (size_t p = 0; p < parts; ++p) {
            size_t begin = p * partSize, end = std::min(bytes.size(), begin + partSize);
            out += "=ybegin part=" + std::to_string(p + 1) + " total=" + std::to_string(parts) + " line=61 size=" +
                   std::to_string(bytes.size()) + " name=x.bin\r\n";
            out += "=ypart begin=" + std::to_string(begin + 1) + " end=" + std::to_string(end) + "\r\n";
            for (const std::string& line : YencLines(bytes.substr(begin, end - begin), lineLength))
                out += line;
            char tail[100];
            snprintf(tail, sizeof tail, "=yend size=%zu part=%zu pcrc32=%08x crc32=%08x\r\n", end - begin, p + 1,
                     ZlibCrc(data.substr(begin, end - begin)), ZlibCrc(data));
            out += tail;
        }
        return out;
    };
    std::string encoded = encode(data);
    for (size_t step : {4096u, 61u, 7u}) {
        Decoded d = DecodeAll(8, encoded, DecodeOptions(), step);
        EXPECT_TRUE(d.ok) << step;
        EXPECT_TRUE(d.bytes == data) << step;
    }
    for (size_t at : {0u, 39999u, 40000u, 65536u, 99999u}) {
        std::string changed = data;
        changed[at] = char(changed[at] + 1);
        Decoded d = DecodeAll(8, encode(changed));
        EXPECT_FALSE(d.ok) << at;
        EXPECT_TRUE(d.bytes == changed) << at;
    }
}

// Quoted-printable as the rules read it, a byte at a time: the reference the loop
// that reads words must match.
std::string PlainQuotedPrintable(const std::string& in, bool keepSoftBreaks, bool underscoreBlank)
{
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    std::string out;
    for (size_t i = 0; i < in.size();) {
        char c = in[i];
        if (c != '=') {
            out += c == '_' && underscoreBlank ? ' ' : c;
            ++i;
        } else if (i + 2 >= in.size()) {
            out += in.substr(i);
            i = in.size();
        } else if (in[i + 1] == '\r' && in[i + 2] == '\n') {
            if (keepSoftBreaks)
                out += "\r\n";
            i += 3;
        } else if (hex(in[i + 1]) && hex(in[i + 2])) {
            out += char(std::stoi(in.substr(i + 1, 2), nullptr, 16));
            i += 3;
        } else {
            out += in.substr(i, 3);
            i += 3;
        }
    }
    return out;
}

TEST(DecoderWordLoopTest, QuotedPrintableEdgesOfWords)
{
    struct Case {
        std::string line;
        bool keepSoft, underscore;
        std::string out;
    };
    const Case cases[] = {
        {"abcdefg=\r\n", false, false, "abcdefg"},          // soft break from the last byte of a word
        {"abcdefgh=\r\n", false, false, "abcdefgh"},        // from the first of the next
        {"abcdefghijklmno=\r\n", true, false, "abcdefghijklmno\r\n"},
        {"abcdefg=41bcdefgh", false, false, "abcdefgAbcdefgh"},
        {"abcdefg=4", false, false, "abcdefg=4"},
        {"abcdefghijklmno=", false, false, "abcdefghijklmno="},
        {"abcdefg=3d=3D", false, false, "abcdefg=="},
        {"==41", false, false, "==41"},                    // "==4" is no escape and is kept
        {"abcdefg_abcdefg_", false, true, "abcdefg abcdefg "},
        {"abcdefg_=5F_", false, true, "abcdefg _ "},
        {"abcdefg_", false, false, "abcdefg_"},
        {"abcdefg=\n", false, false, "abcdefg=\n"},        // no soft break before a bare LF
        {"abcdefghijklm=\r\nnopqrstuvwxyz=41=\r\n", false, false, "abcdefghijklmnopqrstuvwxyzA"},  // inside a round, in the tail
        {"abcdefghijklm=\r\nnopqrstuvwxyz=41=\r\n", true, false, "abcdefghijklm\r\nnopqrstuvwxyzA\r\n"},
        {"abcdefghijklmnopqrstuvwxyz=4", false, false, "abcdefghijklmnopqrstuvwxyz=4"},  // a cut escape in the tail
        {std::string("\x00\xFF=00abcdefgh=FF", 16), false, false, std::string("\x00\xFF\x00" "abcdefgh\xFF", 12)},
    };
    for (const Case& c : cases) {
        Decoded d = DecodeLines(2, {c.line}, c.keepSoft, c.underscore);
        EXPECT_EQ(d.bytes, c.out) << c.line;
        EXPECT_EQ(PlainQuotedPrintable(c.line, c.keepSoft, c.underscore), c.out) << c.line;
    }
    // Lines of random length over an alphabet thick with what needs handling: soft
    // breaks and escapes in whole rounds and in each length of a line's tail.
    std::mt19937 random(11);
    const char alphabet[] = "ab=_3DFG\r\n";
    for (int round = 0; round < 6000; ++round) {
        std::string line(random() % 72, ' ');
        for (char& c : line)
            c = alphabet[random() % 10];
        bool keep = round & 1, underscore = round & 2;
        ASSERT_EQ(DecodeLines(2, {line}, keep, underscore).bytes, PlainQuotedPrintable(line, keep, underscore)) << line;
    }
}

// Each quoted-printable loop this processor runs, on one input, against the plain
// rule; the output area is exactly as long as the input, and nothing past it moves.
std::string QpLoopName(QpLoop loop)
{
    return loop == QpLoop::Words ? "words" : loop == QpLoop::Shuffle32 ? "shuffle32" : "compress64";
}

void ExpectLoopsAgree(const std::string& in, bool keepSoft, bool underscore)
{
    const std::string expected = PlainQuotedPrintable(in, keepSoft, underscore);
    for (QpLoop loop : {QpLoop::Words, QpLoop::Shuffle32, QpLoop::Compress64}) {
        if (!QpLoopAvailable(loop))
            continue;
        std::vector<unsigned char> area(in.size() + 64, 0xA5);
        size_t n = DecodeQuotedPrintable(loop, (const unsigned char*)in.data(), in.size(), area.data(), keepSoft, underscore);
        ASSERT_LE(n, in.size()) << QpLoopName(loop) << ": " << testing::PrintToString(in);
        ASSERT_EQ(std::string((const char*)area.data(), n), expected)
            << QpLoopName(loop) << " keep " << keepSoft << " underscore " << underscore << ": " << testing::PrintToString(in);
        for (size_t k = in.size(); k < area.size(); ++k)
            ASSERT_EQ(area[k], 0xA5) << QpLoopName(loop) << " wrote past the output at " << k << ": "
                                     << testing::PrintToString(in);
    }
}

// Every kind of escape at every place of the first three 64-byte blocks (so across
// the edges of 8-, 16- and 64-byte steps), in the middle of a line and cut off at its
// end, with both options.
TEST(QpLoopTest, EscapesAtEveryPlaceAgreeWithThePlainRule)
{
    const std::string pieces[] = {
        "=4a", "=E9", "=fF", "=\r\n", "=\n", "=G1", "=4", "==41", "=3D=3d", "=_A", "=\r", "=", "=\r\n=41",
        "_", "=0a_", "=\x80\x41", "=4\xC1", "===", "=a=41",
    };
    for (const std::string& piece : pieces)
        for (size_t at = 0; at < 200; ++at)
            for (int options = 0; options < 4; ++options) {
                std::string before(at, 'x');
                for (size_t k = 5; k < at; k += 11)
                    before[k] = '_';  // plain underscores around the piece as well
                // the piece whole inside a line (with a block's worth after it, so the
                // widest loops reach it in a whole block); the line cut after each of its bytes
                ExpectLoopsAgree(before + piece + "abc_def" + std::string(64, 'y') + "\r\n", options & 1, options & 2);
                for (size_t cut = 1; cut <= piece.size(); ++cut)
                    ExpectLoopsAgree(before + piece.substr(0, cut), options & 1, options & 2);
            }
}

// A line ending in "=" CR without its LF (a long line cut into chunks) is decoded as
// it stands, and the chunk after it begins afresh.
TEST(QpLoopTest, SoftBreakSplitAcrossCalls)
{
    for (size_t length : {3u, 62u, 63u, 64u, 65u, 127u, 4095u}) {
        std::string first(length, 'a');
        first.replace(length - 2, 2, "=\r");
        Decoded d = DecodeLines(2, {first, "\n=41b"});
        EXPECT_EQ(d.bytes, std::string(length - 2, 'a') + "=\r\nAb") << length;
    }
}

// Random lines of every length up to several blocks over an alphabet thick with what
// needs handling: '=' runs, both cases of digits, bytes above 0x7F, CR and LF alone
// and together.
TEST(QpLoopTest, RandomLinesAgreeWithThePlainRule)
{
    std::mt19937 random(17);
    const char alphabet[] = "ab=_3DFdf9G \r\n\xE9\xFF";
    const size_t letters = sizeof alphabet - 1;
    for (int round = 0; round < 40000; ++round) {
        std::string line(random() % (round % 8 ? 90 : 400), ' ');
        // Some lines sparse in escapes, most dense.
        const unsigned plain = round % 3 == 0 ? 20 : 0;
        for (char& c : line)
            c = random() % (plain + 1) ? 'z' : alphabet[random() % letters];
        ExpectLoopsAgree(line, round & 1, round & 2);
        if (HasFailure())
            return;
    }
}

// Every count of bytes in a line, at full length and one character short, with '`'
// and ' ' for zero; a character out of range is an error and reads as zero.
TEST(DecoderWordLoopTest, UuencodeLinesOfEveryCount)
{
    std::mt19937 random(3);
    for (size_t count = 1; count <= 45; ++count) {
        std::string data(count, '\0');
        for (char& c : data)
            c = char(random() % 4 == 0 ? 0 : random());
        for (bool backquote : {true, false}) {
            std::string line(1, char(32 + count));
            std::string padded = data + std::string(2, '\0');
            for (size_t i = 0; i < count; i += 3) {
                uint32_t v = uint32_t((unsigned char)padded[i]) << 16 | uint32_t((unsigned char)padded[i + 1]) << 8 |
                             (unsigned char)padded[i + 2];
                for (int s = 18; s >= 0; s -= 6) {
                    unsigned x = (v >> s) & 63;
                    line += char(x == 0 && backquote ? '`' : x + 32);
                }
            }
            Decoded d = DecodeLines(4, {"begin 644 a.bin\r\n", line + "\r\n", "end\r\n"});
            EXPECT_TRUE(d.ok) << count;
            EXPECT_TRUE(d.bytes == data) << count;
            if (line.back() == ' ' || line.back() == '`') {
                // Without its last character (a zero): padded with a blank.
                Decoded cut = DecodeLines(4, {"begin 644 a.bin\r\n", line.substr(0, line.size() - 1) + "\r\n", "end\r\n"});
                EXPECT_TRUE(cut.bytes == data) << count;
            }
        }
    }
    // '~' is out of range: an error, read as zero.
    Decoded bad = DecodeLines(4, {"begin 644 a.bin\r\n", "#~~~~\r\n", "end\r\n"});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.bytes, std::string(3, '\0'));
}

// A full line with one byte out of range at each place (the words of the range check
// and the bytes after them): an error, and that character alone reads as zero.
TEST(DecoderWordLoopTest, UuencodeCharacterOutOfRangeAtEveryPlace)
{
    std::string chars;
    for (int i = 0; i < 60; ++i)
        chars += char(' ' + 1 + (i * 29 + 7) % 63);  // no zero: a changed character shows
    const std::string good = DecodeLines(4, {"begin 644 a.bin\r\n", "M" + chars + "\r\n", "end\r\n"}).bytes;
    ASSERT_EQ(good.size(), 45u);
    for (unsigned char outside : {0x00, 0x1F, 0x62, 0x7E, 0x7F, 0x80, 0xA0, 0xFF}) {
        for (size_t at = 0; at < chars.size(); ++at) {
            std::string line = chars, zero = chars;
            line[at] = char(outside);
            zero[at] = '`';
            Decoded d = DecodeLines(4, {"begin 644 a.bin\r\n", "M" + line + "\r\n", "end\r\n"});
            Decoded expected = DecodeLines(4, {"begin 644 a.bin\r\n", "M" + zero + "\r\n", "end\r\n"});
            ASSERT_FALSE(d.ok) << int(outside) << " at " << at;
            ASSERT_EQ(d.bytes, expected.bytes) << int(outside) << " at " << at;
            ASSERT_NE(d.bytes, good) << int(outside) << " at " << at;
        }
    }
}

} // namespace

namespace {

using damagedyenc::Damage;

struct Verdict {
    std::string bytes;
    bool damaged;
    std::vector<DecodeFault> faults;
};

Verdict Judge(const std::string& text)
{
    MimeDecoderRef decoder(8, nullptr);
    std::string out;
    std::istringstream in(Crlf(text));
    for (std::string line; std::getline(in, line);) {
        line += "\n";
        std::vector<unsigned char> buffer(decoder.MaxOutput(line.size()) + 1);
        out.append((const char*)buffer.data(),
                   decoder.Decode((const unsigned char*)line.data(), line.size(), buffer.data()));
    }
    decoder.Finish();
    return {out, decoder.IsDamaged(), decoder.Faults()};
}

bool HasFault(const Verdict& v, DecodeFault::Kind kind, uint64_t a)
{
    for (const DecodeFault& f : v.faults)
        if (f.kind == kind && f.a == a)
            return true;
    return false;
}

} // namespace

// Damaged multi-part posts, decoded whole: each is damaged and says how, and nothing
// is ever given out past the size the =ybegin line names. Each part alone is judged as
// that part: a whole one is no damage, a damaged one is.
TEST(DecoderTest, DamagedYencSaysWhatIsWrongAndNeverGrowsPastItsSize)
{
    const std::string data = damagedyenc::FileBytes(9);
    struct Case {
        Damage damage;
        DecodeFault::Kind kind;
        uint64_t part;
        const char* text;
    } cases[] = {
        {Damage::None, DecodeFault::Data, 0, ""},
        {Damage::PartCrc, DecodeFault::PartCrc, 2, "part 2 has the wrong CRC"},
        {Damage::FileCrc, DecodeFault::FileCrc, 0, "the file has the wrong CRC"},
        {Damage::NoEnd, DecodeFault::NoEnd, 3, "part 3 ends without its =yend line"},
        {Damage::ShortPart, DecodeFault::PartSize, 2, "part 2 holds 6085 bytes, not 10000"},
        {Damage::PastSize, DecodeFault::PastSize, 3, "part 3 reaches past the file's size of 30000 bytes"},
        {Damage::Overlap, DecodeFault::Overlap, 2, "part 2 repeats bytes 5001 to 10000"},
        {Damage::MissingPart, DecodeFault::Gap, 2, "bytes 10001 to 20000 are missing (part 2)"},
    };
    testsupport::ArchiveStrings strings;  // the built table's texts
    for (const Case& c : cases) {
        SCOPED_TRACE(damagedyenc::DamageName(c.damage));
        std::vector<std::string> parts = damagedyenc::Parts(data, c.damage, "f.bin");
        std::string all;
        for (const std::string& part : parts)
            all += part;
        Verdict v = Judge(all);
        EXPECT_LE(v.bytes.size(), damagedyenc::kSize);
        EXPECT_EQ(DecodeAll(8, Crlf(all)).bytes, v.bytes);
        if (c.damage == Damage::None) {
            EXPECT_FALSE(v.damaged);
            EXPECT_TRUE(v.bytes == data);
            EXPECT_TRUE(DecodeAll(8, Crlf(all)).ok);
        } else {
            EXPECT_TRUE(v.damaged);
            EXPECT_FALSE(DecodeAll(8, Crlf(all)).ok);
            EXPECT_TRUE(HasFault(v, c.kind, c.part)) << DescribeDecodeFaults(v.faults);
            EXPECT_NE(DescribeDecodeFaults(v.faults).find(c.text), std::string::npos) << DescribeDecodeFaults(v.faults);
        }
        // Each part alone, as a folder that does not combine parts stores it.
        for (size_t p = 0; p < parts.size(); ++p) {
            Verdict alone = Judge(parts[p]);
            const bool damagedPart = (c.damage == Damage::PartCrc && p == 1) || (c.damage == Damage::NoEnd && p == 2) ||
                                     (c.damage == Damage::ShortPart && p == 1) ||
                                     (c.damage == Damage::PastSize && p == 2);
            EXPECT_EQ(alone.damaged, damagedPart) << "part " << p + 1 << ": " << DescribeDecodeFaults(alone.faults);
            EXPECT_LE(alone.bytes.size(), damagedyenc::kSize);
        }
    }
}

// Good posts as posters write yEnc, in each of their styles, decode byte for byte with
// no damage; each style's lines are checked to hold what sets it apart (lines past
// the length, blanks escaped at the ends, a leading dot left raw), so that the case
// shows what it stands for. The same post with one data character changed in part 3
// is damaged, and said so of part 3.
TEST(DecoderTest, GoodPostsOfEveryPosterStyleAreNoDamage)
{
    using damagedyenc::Style;
    const std::string data = damagedyenc::PosterFile(31, 200000);
    struct Case {
        Style style;
        size_t longest;      // the longest data line
        bool pastLength;     // lines past the length without a pair at its last place
        bool leadingDot;     // lines that begin with a raw '.'
    } cases[] = {
        {Style::LeadingEscapes, 129, false, false},
        {Style::EndsEscapedAfterCut, 130, true, true},
        {Style::LastPlaceEscaped, 129, false, true},
        {Style::PairToNextLine, 128, false, false},
    };
    testsupport::ArchiveStrings strings;
    for (const Case& c : cases) {
        SCOPED_TRACE(damagedyenc::StyleName(c.style));
        std::vector<std::string> parts;
        for (size_t p = 0; p < 5; ++p)
            parts.push_back(damagedyenc::WholePart(data, p, 5, "f.bin", c.style));
        size_t longest = 0, pastLength = 0, leadingDot = 0, shorter = 0;
        for (const std::string& part : parts) {
            std::vector<std::string> lines;
            std::istringstream in(part);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("=y", 0) != 0)
                    lines.push_back(line);
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                longest = std::max(longest, line.size());
                pastLength += line.size() > damagedyenc::kLine && line[damagedyenc::kLine - 1] != '=';
                leadingDot += line[0] == '.';
                // A part's last line may be of any length.
                shorter += i + 1 < lines.size() && line.size() < damagedyenc::kLine;
            }
        }
        EXPECT_EQ(longest, c.longest);
        EXPECT_EQ(pastLength != 0, c.pastLength);
        EXPECT_EQ(leadingDot != 0, c.leadingDot);
        EXPECT_EQ(shorter != 0, c.style == Style::PairToNextLine);
        std::string all;
        for (const std::string& part : parts)
            all += part;
        Verdict v = Judge(all);
        EXPECT_FALSE(v.damaged) << DescribeDecodeFaults(v.faults);
        EXPECT_TRUE(v.bytes == data);

        // One data character of part 3's fifth line one higher.
        std::string& third = parts[2];
        size_t at = 0;
        for (int line = 0; line < 6; ++line)
            at = third.find('\n', at) + 1;
        at += 40;
        while (third[at] == '=' || third[at - 1] == '=' || third[at] + 1 == '=' || third[at] + 1 == '\n' ||
               third[at] + 1 == '\r' || third[at] + 1 == 0)
            ++at;
        third[at] = char(third[at] + 1);
        all.clear();
        for (const std::string& part : parts)
            all += part;
        Verdict damaged = Judge(all);
        EXPECT_TRUE(damaged.damaged);
        EXPECT_EQ(DescribeDecodeFaults(damaged.faults), "part 3 has the wrong CRC; the file has the wrong CRC");
    }
}

// A five-part file whose parts come in another order, as when a server answers the
// command for one part with another's body: the verdict names the parts that came out
// of order, where their bytes went, and only the bytes that really are missing.
TEST(DecoderTest, PartsOutOfOrderNameWhatIsMissingAndWhereTheStrayPartWent)
{
    const std::string data = damagedyenc::FileBytes(13);  // 30000 bytes: parts of 6000
    struct Case {
        std::vector<size_t> order;  // the parts as they come, from 1
        const char* faults;
    } cases[] = {
        {{1, 2, 3, 4, 5}, ""},
        {{1, 5, 3, 4, 5},
         "the file has the wrong CRC; part 5 came out of order, in the place of bytes 6001 to 12000; "
         "bytes 6001 to 12000 are missing (part 2)"},
        {{1, 3, 2, 4, 5}, "the file has the wrong CRC; part 3 came out of order, in the place of bytes 6001 to 12000"},
        // Written one after the other, the file is short by the missing part, but its
        // end is not: only the part is named.
        {{1, 2, 4, 5}, "bytes 12001 to 18000 are missing (part 3)"},
        {{2, 3, 4, 5}, "bytes 1 to 6000 are missing (part 1)"},
        {{1, 2, 3}, "bytes 18001 to 30000 are missing (parts 4 to 5)"},
        // Five parts counted, the file is done: part 5 after them is not read.
        {{1, 2, 2, 3, 4, 5}, "part 2 repeats bytes 6001 to 12000; bytes 24001 to 30000 are missing (part 5)"},
    };
    testsupport::ArchiveStrings strings;
    for (const Case& c : cases) {
        std::string all;
        for (size_t part : c.order)
            all += damagedyenc::WholePart(data, part - 1, 5, "f.bin");
        SCOPED_TRACE(::testing::PrintToString(c.order));
        Verdict v = Judge(all);
        EXPECT_EQ(v.damaged, *c.faults != 0);
        if (*c.faults)
            EXPECT_EQ(DescribeDecodeFaults(v.faults), c.faults);
        else
            EXPECT_TRUE(v.bytes == data);
    }
}

// The decoder's output as a file whose writer puts each run at its place, then makes
// the file what the layout says (AttachmentSaver and the hand save do the same on the
// disk; a hole reads as zeros).
namespace {

struct PlacedResult {
    std::string bytes;
    bool damaged;
    std::vector<DecodeFault> faults;
    PlacedLayout layout;
};

PlacedResult DecodePlaced(const std::string& text, bool joined)
{
    MimeDecoderRef decoder(8, nullptr);
    decoder.PlaceOutput(joined);
    std::string file;
    std::istringstream in(Crlf(text));
    for (std::string line; std::getline(in, line);) {
        line += "\n";
        std::vector<unsigned char> buffer(decoder.MaxOutput(line.size()) + 1);
        const size_t n = decoder.Decode((const unsigned char*)line.data(), line.size(), buffer.data());
        if (n == 0)
            continue;
        const uint64_t at = decoder.OutputOffset();
        if (file.size() < at + n)
            file.resize(at + n, '\0');
        file.replace(at, n, (const char*)buffer.data(), n);
    }
    decoder.Finish();
    PlacedResult placed{file, decoder.IsDamaged(), decoder.Faults(), decoder.PlacedFile()};
    if (placed.layout.placed) {
        placed.bytes = file.size() > placed.layout.from ? file.substr(placed.layout.from) : std::string();
        placed.bytes.resize(placed.layout.size, '\0');
    }
    return placed;
}

} // namespace

// Parts of a five-part file as a folder gets them, some missing or out of order,
// placed: every part's bytes stand at the offset its =ypart line names, a missing
// part is a hole of zeros, and the file is the size its =ybegin line names, its end
// too when the last part is missing. The verdict names each missing part, the first
// and the last too, without counting one gap twice; a part out of order is no damage.
TEST(DecoderTest, PlacedPartsKeepTheirOffsetsAndMissingPartsAreNamed)
{
    const std::string data = damagedyenc::FileBytes(17); // 30000 bytes: parts of 6000
    struct Case {
        std::vector<size_t> order; // the parts as they come, from 1
        const char* faults;
    } cases[] = {
        {{1, 2, 3, 4, 5}, ""},
        {{1, 3, 2, 4, 5}, ""},
        {{2, 3, 4}, "bytes 1 to 6000 are missing (part 1); bytes 24001 to 30000 are missing (part 5)"},
        {{2, 4},
         "bytes 1 to 6000 are missing (part 1); bytes 12001 to 18000 are missing (part 3); "
         "bytes 24001 to 30000 are missing (part 5)"},
        {{1, 4, 5}, "bytes 6001 to 18000 are missing (parts 2 to 3)"},
        {{5, 1, 3}, "bytes 6001 to 12000 are missing (part 2); bytes 18001 to 24000 are missing (part 4)"},
        {{1, 2, 2, 3, 4, 5}, "part 2 repeats bytes 6001 to 12000"},
    };
    testsupport::ArchiveStrings strings;
    for (const bool joined : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.order) + (joined ? " joined" : ""));
            std::string all;
            for (size_t part : c.order)
                all += damagedyenc::WholePart(data, part - 1, 5, "f.bin");
            const PlacedResult f = DecodePlaced(all, joined);
            EXPECT_EQ(f.damaged, *c.faults != 0);
            EXPECT_EQ(f.damaged ? DescribeDecodeFaults(f.faults) : "", c.faults);
            ASSERT_TRUE(f.layout.placed);
            EXPECT_EQ(f.layout.from, 0u);
            ASSERT_EQ(f.bytes.size(), data.size());
            for (size_t p = 1; p <= 5; ++p) {
                const bool came = std::count(c.order.begin(), c.order.end(), p) != 0;
                const std::string at = f.bytes.substr((p - 1) * 6000, 6000);
                EXPECT_TRUE(came ? at == data.substr((p - 1) * 6000, 6000) : at == std::string(6000, '\0'))
                    << "part " << p;
            }
        }
    }
    // A part that brings more bytes than its =ypart line names stops at its own end:
    // the next part, come before it, keeps its bytes.
    {
        const std::string first = data.substr(0, 6000), longer = first + std::string(10, 'x');
        const std::string all = damagedyenc::WholePart(data, 1, 5, "f.bin") +
                                damagedyenc::PartText(1, 5, data.size(), "f.bin", 1, 6000, longer, longer.size(),
                                                      damagedyenc::Crc(longer), damagedyenc::Crc(data));
        const PlacedResult f = DecodePlaced(all, true);
        EXPECT_TRUE(f.damaged);
        ASSERT_EQ(f.bytes.size(), data.size());
        EXPECT_TRUE(f.bytes.substr(0, 12000) == data.substr(0, 12000));
    }
    // One part alone is that part from the start of its file, and no damage; the
    // same part as all that came of a joined post is the post with holes.
    const std::string third = damagedyenc::WholePart(data, 2, 5, "f.bin");
    const PlacedResult alone = DecodePlaced(third, false);
    EXPECT_FALSE(alone.damaged) << DescribeDecodeFaults(alone.faults);
    EXPECT_EQ(alone.layout.from, 12000u);
    EXPECT_TRUE(alone.bytes == data.substr(12000, 6000));
    const PlacedResult joined = DecodePlaced(third, true);
    EXPECT_TRUE(joined.damaged);
    EXPECT_EQ(DescribeDecodeFaults(joined.faults),
              "bytes 1 to 12000 are missing (parts 1 to 2); bytes 18001 to 30000 are missing (parts 4 to 5)");
    ASSERT_EQ(joined.bytes.size(), data.size());
    EXPECT_TRUE(joined.bytes.substr(12000, 6000) == data.substr(12000, 6000));
    EXPECT_TRUE(joined.bytes.substr(0, 12000) == std::string(12000, '\0'));
    // A file of one part, without =ypart lines, is its lines one after the other.
    const std::string single = "=ybegin line=128 size=30000 name=f.bin\n" + damagedyenc::Lines(data) +
                               Format("=yend size=30000 crc32=%08x\n", damagedyenc::Crc(data));
    const PlacedResult one = DecodePlaced(single, true);
    EXPECT_FALSE(one.damaged) << DescribeDecodeFaults(one.faults);
    EXPECT_FALSE(one.layout.placed);
    EXPECT_TRUE(one.bytes == data);
}

// Numbers from outside place nothing outside the file: a part that says it reaches
// past the file's size is cut at it and named, one that begins past it or at byte 0
// gives nothing, and a size too large for a file's offsets is not placed at all.
TEST(DecoderTest, PlacedPartsStayInsideTheFileTheyName)
{
    const std::string data = damagedyenc::FileBytes(19);
    std::vector<std::string> parts = damagedyenc::Parts(data, Damage::PastSize, "f.bin");
    std::string all;
    for (const std::string& part : parts)
        all += part;
    testsupport::ArchiveStrings strings;
    PlacedResult past = DecodePlaced(all, true);
    EXPECT_TRUE(past.damaged);
    EXPECT_NE(DescribeDecodeFaults(past.faults).find("part 3 reaches past the file's size of 30000 bytes"),
              std::string::npos)
        << DescribeDecodeFaults(past.faults);
    EXPECT_TRUE(past.bytes == data);
    ASSERT_EQ(past.layout.size, damagedyenc::kSize);

    const std::string bytes = data.substr(0, 1000);
    for (const char* place : {"begin=40001 end=41000", "begin=0 end=999"}) {
        SCOPED_TRACE(place);
        const std::string stray = "=ybegin part=2 total=3 line=128 size=30000 name=f.bin\n=ypart " +
                                  std::string(place) + "\n" + damagedyenc::Lines(bytes) + "=yend size=1000 part=2\n";
        const PlacedResult f = DecodePlaced(damagedyenc::WholePart(data, 0, 3, "f.bin") + stray, true);
        EXPECT_TRUE(f.damaged);
        EXPECT_EQ(f.bytes.size(), damagedyenc::kSize);
        EXPECT_TRUE(f.bytes.substr(0, 10000) == data.substr(0, 10000));
        EXPECT_TRUE(f.bytes.substr(10000) == std::string(20000, '\0'));
    }

    const std::string huge = "=ybegin part=1 total=2 line=128 size=18446744073709551000 name=f.bin\n"
                             "=ypart begin=18446744073709550000 end=18446744073709550999\n" +
                             damagedyenc::Lines(bytes) + "=yend size=1000 part=1\n";
    const PlacedResult f = DecodePlaced(huge, true);
    EXPECT_FALSE(f.layout.placed);
    EXPECT_TRUE(f.bytes == bytes);
}

TEST(DecoderTest, FaultTextsTakeTheirArguments)
{
    testsupport::ArchiveStrings strings;
    const std::pair<uint32_t, const char*> cases[] = {
        {14979, "s"},   {14980, "s"},   {14981, ""},     {14982, "sss"}, {14983, "sss"},
        {14984, "sss"}, {14985, "ss"},  {14986, "s"},    {14987, ""},    {14988, "ss"},
        {14989, ""},    {14994, "sss"}, {14965, "ssss"}, {14966, "sss"}, {14967, "ss"},
    };
    for (const auto& [id, conversions] : cases) {
        const std::string text = Resources::GetString(id);
        EXPECT_FALSE(text.empty()) << id;
        EXPECT_EQ(FormatConversions(text), conversions) << id << ": " << text;
    }
}
