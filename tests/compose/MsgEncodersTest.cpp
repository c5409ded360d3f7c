// The content encoders of outgoing articles: exact bytes where the format is fixed,
// and every binary and text encoding read back by Python's own decoders.
#include "compose/format/MsgEncoders.h"

#include "base/XError.h"
#include "content/Base64.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "tests/compose/EncoderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using encodertest::RunPython;
using encodertest::ScopedParamInt;
using encodertest::ScopedParamString;

std::vector<std::string> Pieces(MsgEncoder& encoder)
{
    std::vector<std::string> out;
    size_t length = 0;
    while (const char* piece = encoder.Next(length)) {
        EXPECT_GT(length, 0u);
        out.emplace_back(piece, length);
    }
    EXPECT_EQ(length, 0u);
    return out;
}

std::string Drain(MsgEncoder& encoder)
{
    std::string out;
    for (const std::string& piece : Pieces(encoder))
        out += piece;
    return out;
}

// The lines of the encoder's output, each with its CR LF (pieces hold several).
std::vector<std::string> OutputLines(MsgEncoder& encoder)
{
    const std::string text = Drain(encoder);
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        end = end == std::string::npos ? text.size() : end + 2;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

Ptr<std::istream> StreamOf(const std::string& bytes) { return Ptr<std::istream>(new std::istringstream(bytes)); }

std::string RandomBytes(size_t count, uint32_t seed)
{
    std::string out(count, '\0');
    for (char& c : out)
        c = char((seed = seed * 1103515245u + 12345u) >> 23);
    return out;
}

std::string Hex8(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%08" PRIx32, value);
    return text;
}

uint32_t ZlibCrc(const std::string& bytes)
{
    return uint32_t(crc32(0, (const Bytef*)bytes.data(), uInt(bytes.size())));
}

// Decodes the yEnc text of one encoder (any number of parts) and checks each part's
// CRCs, and the whole file's on the last trailer, with zlib; prints the file.
const char* const kYencDecoder = R"(
import sys, zlib
data = open(sys.argv[1], 'rb').read()
out = bytearray(); part = bytearray()
for line in data.split(b'\r\n'):
    if line.startswith(b'=ybegin') or line.startswith(b'=ypart') or line == b'':
        continue
    if line.startswith(b'=yend'):
        fields = dict(f.split(b'=', 1) for f in line.split()[1:])
        assert int(fields[b'size']) == len(part), (fields, len(part))
        crc = fields.get(b'pcrc32', fields.get(b'crc32'))
        assert int(crc, 16) == zlib.crc32(part), 'part crc'
        out += part; part = bytearray()
        if b'crc32' in fields:
            assert int(fields[b'crc32'], 16) == zlib.crc32(out), 'file crc'
        continue
    i = 0
    while i < len(line):
        c = line[i]
        if c == 0x3d:
            i += 1; c = (line[i] - 64) & 255
        part.append((c - 42) & 255); i += 1
assert not part
sys.stdout.buffer.write(out)
)";

TEST(MsgEncodersTest, FixedTextsHeaderBlocksAndRawBlocks)
{
    StrEncoder text("abc");
    EXPECT_EQ(Pieces(text), (std::vector<std::string>{"abc"}));
    StrEncoder empty("");
    EXPECT_TRUE(Pieces(empty).empty());

    MsgFields fields;
    fields.Set(MsgField::Subject, "Hello", 4);
    fields.Set(MsgField::From, "a@b.example", 4);
    FieldsEncoder header(fields, nullptr);
    EXPECT_EQ(Pieces(header), (std::vector<std::string>{"From: a@b.example\r\nSubject: Hello\r\n", "\r\n"}));
    MsgFields none;
    FieldsEncoder bare(none, nullptr);
    EXPECT_EQ(Pieces(bare), (std::vector<std::string>{"\r\n"}));

    const std::string bytes = RandomBytes(2500, 7);
    RawEncoder raw(StreamOf(bytes));
    std::vector<std::string> blocks = Pieces(raw);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].size(), 1024u);
    EXPECT_EQ(blocks[2].size(), 452u);
    EXPECT_EQ(blocks[0] + blocks[1] + blocks[2], bytes);
    RawEncoder nothing{Ptr<std::istream>()};
    EXPECT_TRUE(Pieces(nothing).empty());
}

TEST(MsgEncodersTest, Base64LinesOf76DecodeWithPython)
{
    Base64Encoder man(StreamOf("Man"));
    EXPECT_EQ(Drain(man), "TWFu\r\n");
    Base64Encoder one(StreamOf("M"));
    EXPECT_EQ(Drain(one), "TQ==\r\n");
    Base64Encoder two(StreamOf("Ma"));
    EXPECT_EQ(Drain(two), "TWE=\r\n");
    Base64Encoder empty(StreamOf(""));
    EXPECT_EQ(Drain(empty), "");

    for (size_t size : {56, 57, 58, 114, 1000}) {
        const std::string bytes = RandomBytes(size, uint32_t(size));
        Base64Encoder encoder(StreamOf(bytes));
        std::vector<std::string> lines = OutputLines(encoder);
        ASSERT_EQ(lines.size(), (size + 56) / 57) << size;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i].size(), 78u) << size;
        std::string text;
        for (const std::string& line : lines)
            text += line;
        EXPECT_EQ(RunPython("import base64,sys\n"
                            "sys.stdout.buffer.write(base64.b64decode(open(sys.argv[1],'rb').read()))\n",
                            text),
                  bytes)
            << size;
    }
}

TEST(MsgEncodersTest, UuencodeBlocksAndTheirBeginLine)
{
    ScopedParamString mode(PRM_Attachment_FileMode, "600");
    UUEncoder empty(StreamOf(""), "empty.bin");
    EXPECT_EQ(Drain(empty), "\r\nbegin 600 empty.bin\r\n`\r\nend\r\n");

    // A name can never end the begin line early.
    UUEncoder named(StreamOf(""), std::string("a\r\nb\0c", 6));
    EXPECT_EQ(Drain(named), "\r\nbegin 600 a  b c\r\n`\r\nend\r\n");

    // 45 bytes a line; a zero 6-bit value is written as a grave accent.
    UUEncoder zeros(StreamOf(std::string(3, '\0')), "z");
    EXPECT_EQ(Drain(zeros), "\r\nbegin 600 z\r\n#````\r\n`\r\nend\r\n");

    const std::string bytes = RandomBytes(1000, 99);
    UUEncoder encoder(StreamOf(bytes), "data.bin");
    std::vector<std::string> pieces = OutputLines(encoder);
    // The empty line and the begin line, 23 lines of data, the empty one and "end".
    ASSERT_EQ(pieces.size(), 2u + 23u + 2u);
    EXPECT_EQ(pieces[2].size(), 1u + 60u + 2u);
    std::string text;
    for (const std::string& piece : pieces)
        text += piece;
    EXPECT_EQ(RunPython("import binascii,sys\n"
                        "lines=open(sys.argv[1],'rb').read().split(b'\\r\\n')\n"
                        "assert lines[0]==b'' and lines[1]==b'begin 600 data.bin', lines[:2]\n"
                        "body=lines[2:lines.index(b'end')]\n"
                        "sys.stdout.buffer.write(b''.join(binascii.a2b_uu(l) for l in body))\n",
                        text),
              bytes);
}

// The rules every yEnc line follows, whatever the data: inside a part 128 characters
// (129 when the last is an escape pair) but for the part's last line, no critical byte
// unescaped, and no TAB or space at either end of a line.
void CheckYencLines(const std::string& text)
{
    size_t start = 0;
    std::vector<std::string> part;
    int parts = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string line = text.substr(start, end - start);
        if (line.empty() || line.rfind("=ybegin", 0) == 0 || line.rfind("=ypart", 0) == 0)
            continue;
        if (line.rfind("=yend", 0) == 0) {
            ++parts;
            for (size_t i = 0; i + 1 < part.size(); ++i) {
                const std::string& full = part[i];
                EXPECT_TRUE(full.size() == 128 || (full.size() == 129 && full[127] == '='))
                    << "part " << parts << " line " << i << " has " << full.size();
            }
            if (!part.empty()) {
                EXPECT_LE(part.back().size(), 129u);
            }
            part.clear();
            continue;
        }
        for (size_t i = 0; i < line.size(); ++i) {
            unsigned char c = (unsigned char)line[i];
            ASSERT_TRUE(c != 0 && c != '\r' && c != '\n') << "part " << parts;
            if (c == '=')
                ++i;
        }
        ASSERT_TRUE(line[0] != ' ' && line[0] != '\t') << "part " << parts;
        ASSERT_TRUE(line.back() != ' ' && line.back() != '\t') << "part " << parts;
        part.push_back(line);
    }
    EXPECT_TRUE(part.empty()) << "lines after the last trailer";
    EXPECT_GT(parts, 0);
    EXPECT_EQ(start, text.size());
}

TEST(MsgEncodersTest, YencSinglePartEscapesAndCrc)
{
    // Every byte 0xD6 becomes NUL: "=" and 0x40, 64 bytes to a line.
    const std::string d6(150, '\xD6');
    YencEncoder all(StreamOf(d6), "d6.bin", 150, false, 0);
    std::string pairs;
    for (int i = 0; i < 64; ++i)
        pairs += "=@";
    EXPECT_EQ(Drain(all), "\r\n=ybegin line=128 size=150 name=d6.bin\r\n" + pairs + "\r\n" + pairs + "\r\n" +
                              pairs.substr(0, 44) + "\r\n=yend size=150 crc32=" + Hex8(ZlibCrc(d6)) + "\r\n");

    // TAB (0xDF) and space (0xF6) are escaped at the first and last position of a line
    // and as the last byte, and left as they are elsewhere; the four critical values always.
    std::string bytes = "\xDF";
    bytes += std::string(60, '\x37') + "\xDF\xF6" + std::string(63, '\x37') + "\xF6"; // position 127
    bytes += "\x13\xE0\xE3\xD6\xF6";                                                  // the last byte of the file
    std::string expected = "\r\n=ybegin line=128 size=" + std::to_string(bytes.size()) + " name=t\r\n";
    expected += "=I" + std::string(60, 'a') + "\t " + std::string(63, 'a') + "=`\r\n";
    expected += "=}=J=M=@=`\r\n=yend size=" + std::to_string(bytes.size()) + " crc32=" + Hex8(ZlibCrc(bytes)) + "\r\n";
    YencEncoder rules(StreamOf(bytes), "t", uint32_t(bytes.size()), false, 0);
    EXPECT_EQ(Drain(rules), expected);

    // A name cannot forge a trailer line.
    YencEncoder empty(StreamOf(""), "e\r\n=yend", 0, false, 0);
    EXPECT_EQ(Drain(empty), "\r\n=ybegin line=128 size=0 name=e  =yend\r\n=yend size=0 crc32=00000000\r\n");

    // Large random data (the block path) and data dense in critical bytes, decoded by Python.
    std::string dense;
    for (int i = 0; i < 40000; ++i)
        dense += "\x13\xE0\xE3\xD6\xDF\xF6\x37\x38"[(i * 7 + i / 3) % 8];
    for (const std::string& data : {RandomBytes(300000, 5), dense}) {
        YencEncoder encoder(StreamOf(data), "r.bin", uint32_t(data.size()), false, 0);
        std::string text = Drain(encoder);
        CheckYencLines(text);
        EXPECT_TRUE(RunPython(kYencDecoder, text) == data);
    }
}

// Every line kernel this processor runs writes the lines the portable one writes:
// random data, data dense in escapes, and every way a part can end inside a line.
TEST(MsgEncodersTest, YencLineKernelsAgree)
{
    std::string dense;
    for (int i = 0; i < 5000; ++i)
        dense += "\x13\xE0\xE3\xD6\xDF\xF6\x37\x38\x39"[(i * 7 + i / 5) % 9];
    // Escapes now and then, so that blocks end at every position of a line.
    std::string sparse = RandomBytes(20000, 13);
    for (size_t i = 0; i < sparse.size(); ++i)
        if (sparse[i] == '\xD6' || sparse[i] == '\xE0' || sparse[i] == '\xE3' || sparse[i] == '\x13')
            sparse[i] = 'x';
    for (size_t i = 5; i < sparse.size(); i += 5 + i % 37)
        sparse[i] = "\x13\xE0\xE3\xD6\xDF\xF6"[i % 6];
    const std::vector<YencLineKernel> kernels = YencLineKernels();
    ASSERT_STREQ(kernels.back().name, "portable");
    for (const YencLineKernel& kernel : kernels) {
        for (const std::string& data : {RandomBytes(20000, 9), dense, sparse}) {
            const auto* in = (const unsigned char*)data.data();
            for (size_t start = 0; start + 200 < data.size(); start += 97) {
                for (size_t n : {size_t(1), size_t(17), size_t(33), size_t(100), size_t(126), size_t(127), size_t(200)}) {
                    for (bool partEnds : {false, true}) {
                        char fast[kYencLineRoom], portable[kYencLineRoom];
                        size_t usedFast = 0, usedPortable = 0;
                        size_t a = kernel.encode(in + start, n, partEnds, fast, usedFast);
                        size_t b = EncodeYencLinePortable(in + start, n, partEnds, portable, usedPortable);
                        ASSERT_EQ(std::string(fast, a), std::string(portable, b))
                            << kernel.name << " " << start << " " << n << " " << partEnds;
                        ASSERT_EQ(usedFast, usedPortable) << kernel.name;
                        ASSERT_TRUE(a == 128 || a == 129 || usedFast == n) << kernel.name << " " << a;
                    }
                }
            }
        }
    }
    // The encoder takes the first.
    const std::string data = RandomBytes(300, 17);
    char first[kYencLineRoom], chosen[kYencLineRoom];
    size_t usedFirst = 0, usedChosen = 0;
    size_t a = kernels.front().encode((const unsigned char*)data.data(), 300, false, first, usedFirst);
    size_t b = EncodeYencLine((const unsigned char*)data.data(), 300, false, chosen, usedChosen);
    EXPECT_EQ(std::string(first, a), std::string(chosen, b));
}

TEST(MsgEncodersTest, YencPartsEndTheirArticlesAndCarryBothCrcs)
{
    const std::string bytes = RandomBytes(1000, 11);
    YencEncoder encoder(StreamOf(bytes), "big \"x\".bin", 1000, true, 400);
    std::string all;
    const char* const ranges[] = {"begin=1 end=400", "begin=401 end=800", "begin=801 end=1000"};
    for (int part = 0; part < 3; ++part) {
        std::string text = Drain(encoder);
        EXPECT_EQ(text.rfind("\r\n=ybegin part=" + std::to_string(part + 1) +
                                 " total=3 line=128 size=1000 name=big \"x\".bin\r\n=ypart " + ranges[part] + "\r\n",
                             0),
                  0u)
            << part;
        const std::string piece = bytes.substr(size_t(part) * 400, part == 2 ? 200 : 400);
        std::string trailer = "=yend size=" + std::to_string(piece.size()) + " part=" + std::to_string(part + 1) +
                              " pcrc32=" + Hex8(ZlibCrc(piece));
        if (part == 2)
            trailer += " crc32=" + Hex8(ZlibCrc(bytes));
        EXPECT_EQ(text.substr(text.size() - trailer.size() - 2), trailer + "\r\n") << part;
        all += text;
        // The article ends after each part but the last, once; the written size is not asked.
        EXPECT_EQ(encoder.IsPartFull(0, 1), part < 2) << part;
        EXPECT_FALSE(encoder.IsPartFull(1000000, 1)) << part;
    }
    size_t length = 0;
    EXPECT_EQ(encoder.Next(length), nullptr);
    CheckYencLines(all);
    EXPECT_TRUE(RunPython(kYencDecoder, all) == bytes);

    // Other encoders end an article by its size.
    StrEncoder plain("x");
    EXPECT_FALSE(plain.IsPartFull(99, 100));
    EXPECT_TRUE(plain.IsPartFull(100, 100));
}

TEST(MsgEncodersTest, YencOfAFileShorterThanItsSizeFailsNamingIt)
{
    testsupport::ArchiveStrings strings;
    YencEncoder encoder(StreamOf(std::string(300, 'a')), "short.bin", 301, false, 0);
    size_t length = 0;
    try {
        while (encoder.Next(length)) {
        }
        FAIL() << "no error";
    } catch (const XError& error) {
        EXPECT_EQ(error.GetMsgId(), 11310);
        EXPECT_NE(error.GetText().find("short.bin"), std::string::npos) << error.GetText();
    }
}

TEST(MsgEncodersTest, TextEncodingsWrapConvertAndDecode)
{
    ScopedParamInt length(PRM_Message_LineLength, 70);
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += (i ? " " : "") + std::string("w=\xE9") + std::to_string(i);
    const std::string text = words + "\r\nFrom here\r\n>" + words + "\r\nend \r\n";

    // The body wraps in 7bit and 8bit text, and in quoted-printable only with WrapQP.
    std::istringstream body(text);
    TextEncoder plain(&body, 1, nullptr, true);
    std::vector<std::string> lines = Pieces(plain);
    ASSERT_GE(lines.size(), 5u);
    for (const std::string& line : lines) {
        if (line[0] != '>') {
            EXPECT_LE(line.size(), 72u) << line;
        }
    }

    for (int wrapQp : {0, 1}) {
        ScopedParamInt wrap(PRM_Message_WrapQP, wrapQp);
        std::istringstream in(text);
        TextEncoder qp(&in, 2, nullptr, true);
        std::string out = Drain(qp);
        EXPECT_NE(out.find("w=3D=E90"), std::string::npos);
        EXPECT_NE(out.find("\r\n=46rom here\r\n"), std::string::npos);
        EXPECT_NE(out.find("\r\nend=20\r\n"), std::string::npos);
        std::string decoded = RunPython("import quopri,sys\n"
                                        "sys.stdout.buffer.write(quopri.decodestring(open(sys.argv[1],'rb').read()))\n",
                                        out);
        // Wrapped at 70 the first line breaks into several; else only the soft breaks of
        // the encoding, which decoding removes.
        EXPECT_EQ(decoded.find(words + "\r\n") == 0, wrapQp == 0) << wrapQp;
    }

    // Base64 text: the wrapped lines with CR LF, then base64 lines.
    std::istringstream in64(text);
    TextEncoder b64(&in64, 3, nullptr, false);
    EXPECT_EQ(RunPython("import base64,sys\n"
                        "sys.stdout.buffer.write(base64.b64decode(open(sys.argv[1],'rb').read()))\n",
                        Drain(b64)),
              text);

    // An attached text part is never wrapped, and takes no editor line marks.
    TextEncoder part(StreamOf(words + "\x01" + "x"), 0, nullptr);
    EXPECT_EQ(Drain(part), words + "\x01" + "x\r\n");

    // The signature is not wrapped either, but its editor marks end lines.
    SignatureEncoder signature("-- \x01" + words, 0, nullptr);
    EXPECT_EQ(Drain(signature), "-- \r\n" + words + "\r\n");
}

// A source that gives 10 bytes at a time, then fails as a lost disk would.
class FailingStream : public std::istream {
public:
    explicit FailingStream(size_t good) : std::istream(nullptr), m_buf(good) { rdbuf(&m_buf); }

private:
    struct Buf : std::streambuf {
        explicit Buf(size_t good) : left(good) {}
        int_type underflow() override
        {
            if (left == 0)
                throw std::ios_base::failure("read error");
            size_t n = std::min<size_t>(10, left);
            left -= n;
            setg(chunk, chunk, chunk + n);
            return traits_type::to_int_type(chunk[0]);
        }
        size_t left;
        char chunk[10] = {'a', 'b', 'c', 'd', 'e', ' ', 'f', 'g', 'h', 'i'};
    } m_buf;
};

// A source that fails ends the encoder's output as its end would, never with an exception.
TEST(MsgEncodersTest, ASourceThatFailsEndsTheOutput)
{
    RawEncoder raw{Ptr<std::istream>(new FailingStream(3000))};
    size_t total = 0;
    for (const std::string& block : Pieces(raw))
        total += block.size();
    EXPECT_LE(total, 3000u);
    Base64Encoder base64{Ptr<std::istream>(new FailingStream(100))};
    EXPECT_LE(Pieces(base64).size(), 2u);
    ScopedParamInt length(PRM_Message_LineLength, 70);
    FailingStream text(95);
    LineWrapper wrapper(&text, true, true, false, false, nullptr);
    std::ostringstream out;
    EXPECT_EQ(wrapper.WriteLines(out, false, false, false, false), 2); // wrapped once at 70
    EXPECT_EQ(out.str().size(), 95u - 1u + 4u);
    // yEnc counts a failed read as a file shorter than its size.
    testsupport::ArchiveStrings strings;
    YencEncoder yenc{Ptr<std::istream>(new FailingStream(100)), "gone.bin", 200, false, 0};
    EXPECT_THROW(Drain(yenc), XError);
}

// A source whose reads give at most 7 bytes (a pipe, a socket).
class TrickleStream : public std::istream {
public:
    explicit TrickleStream(std::string data) : std::istream(nullptr), m_buf(std::move(data)) { rdbuf(&m_buf); }

private:
    struct Buf : std::streambuf {
        explicit Buf(std::string bytes) : data(std::move(bytes))
        {
            setg(data.data(), data.data(), data.data() + data.size());
        }
        std::streamsize xsgetn(char* out, std::streamsize n) override
        {
            std::streamsize take = std::min<std::streamsize>({n, 7, egptr() - gptr()});
            memcpy(out, gptr(), size_t(take));
            gbump(int(take));
            return take;
        }
        std::string data;
    } m_buf;
};

TEST(MsgEncodersTest, ShortReadsStillGiveWholeLines)
{
    const std::string bytes = RandomBytes(500, 21);
    Base64Encoder encoder{Ptr<std::istream>(new TrickleStream(bytes))};
    std::vector<std::string> lines = OutputLines(encoder);
    ASSERT_EQ(lines.size(), 9u);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].size(), 78u);
        }
        text += lines[i].substr(0, lines[i].size() - 2);
    }
    EXPECT_EQ(DecodeBase64Text(text), bytes);
    YencEncoder yenc{Ptr<std::istream>(new TrickleStream(bytes)), "t.bin", 500, false, 0};
    CheckYencLines(Drain(yenc));
}

TEST(MsgEncodersTest, DecodeBase64TakesWholeValues)
{
    for (const std::string& value : {std::string(""), std::string("a"), RandomBytes(100, 3)}) {
        std::string encoded = EncodeBase64(value);
        std::string out;
        EXPECT_EQ(DecodeBase64(encoded.data(), encoded.size(), out), int(value.size()));
        EXPECT_EQ(out, value);
    }
}

} // namespace
