/*
 * Tests the multi-byte character decoders and the interpreters that turn their characters into
 * pseudo-words such as "GB2312-B0A1". A decoder splits bytes into character codes, an interpreter
 * pulls from it and writes the text, and faults go to a reporter, here a reader that collects
 * them. Besides hand-picked cases, the tests run through whole character sets, using the charmaps
 * of glibc and the conversions of iconv as independent references. Those references have to be
 * installed, and the tests fail without them.
 */
#include "junk/AnnoyFilterError.h"
#include "junk/reader/MbcsDecoders.h"
#include "junk/reader/MessageReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iconv.h>
#include <zlib.h>

namespace {

// Stands in for the reader that normally receives the decoders' complaints and keeps them in order
// of arrival.
class MbcsReports : public messageReader {
public:
    void ReportDiagnostic(const std::string& text) override { reports.push_back(text); }
    std::vector<std::string> reports;
};

// Wires a fresh decoder and interpreter for one line, so nothing is carried over between calls.
// The decoder is declared first and therefore outlives the interpreter that points to it.
template <class Decoder, class Interpreter>
std::string Decode(const std::string& text, MbcsReports* reader = nullptr)
{
    Decoder decoder;
    decoder.SetReporter(reader);
    Interpreter interpreter;
    interpreter.SetDecoder(&decoder);
    return interpreter.DecodeLine(text);
}

std::string Hex(unsigned v)
{
    char b[16];
    // Uppercase and without leading zeros, as the pseudo-words are written: 0x416 gives "416".
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// iconv as the outside oracle; empty when the conversion fails.
std::string Convert(const char* to, const char* from, const std::string& text)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::string();
    // Four output bytes per input byte are more than enough for UCS-4 to UTF-8 or UTF-16, so a
    // failure means bad input and not a full buffer.
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return std::string();
    // iconv lowers outLeft by what it writes, so the remainder is the unused tail.
    out.resize(out.size() - outLeft);
    return out;
}

// The two-byte codes of a glibc charmap ("<U4E00> /xd2/xbb ...").
std::vector<unsigned> TwoByteCodes(const char* name)
{
    std::vector<unsigned> codes;
    std::string path = std::string("/usr/share/i18n/charmaps/") + name + ".gz";
    // A charmap that is not installed gives an empty list, which the caller reports as a failure.
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f)
        return codes;
    char line[512];
    bool inMap = false;
    while (gzgets(f, line, sizeof line)) {
        std::string s = line;
        // rfind with position 0 is a prefix test. The lines before this one are the charmap's own
        // header and hold no codes.
        if (s.rfind("CHARMAP", 0) == 0) {
            inMap = true;
            continue;
        }
        if (s.rfind("END CHARMAP", 0) == 0)
            break;
        if (!inMap || s[0] != '<')
            continue;
        size_t at = s.find("/x");
        if (at == std::string::npos)
            continue;
        unsigned b1 = 0, b2 = 0;
        char tail = 0;
        // The character after the second byte tells the code lengths apart. "/xd2/xbb " gives 0xD2
        // * 256 + 0xBB = 0xD2BB; a one-byte code fails at the second "/x", and a longer one has
        // "/" as its tail.
        if (std::sscanf(s.c_str() + at, "/x%2x/x%2x%c", &b1, &b2, &tail) == 3 && (tail == ' ' || tail == '\t'))
            codes.push_back(b1 * 256 + b2);
    }
    gzclose(f);
    return codes;
}

} // namespace

// Blanks are part of the result: ideographs get one on both sides and so become separate words,
// while Korean syllables are joined until the text itself has a blank. U+00E9 fits Latin-1 and
// stays one byte; U+0416 becomes a word without added blanks.
TEST(JunkMbcs, PseudoWordsOfTheEdgeList)
{
    EXPECT_EQ(" GB2312-B0A1  GB2312-B0A2 ",
              (Decode<EUC_MBCSdecoder, GB2312_MBCSinterpreter>("\xB0\xA1\xB0\xA2")));
    EXPECT_EQ("KR-B0A1KR-B0A2 KR-B0A3", (Decode<EUC_MBCSdecoder, KR_MBCSinterpreter>("\xB0\xA1\xB0\xA2 \xB0\xA3")));
    EXPECT_EQ("caf\xE9", (Decode<UTF_8_Unicode_MBCSdecoder, Unicode_MBCSinterpreter>("caf\xC3\xA9")));
    EXPECT_EQ(" UCS-4E2D ", (Decode<UTF_8_Unicode_MBCSdecoder, Unicode_MBCSinterpreter>("\xE4\xB8\xAD")));
    EXPECT_EQ("UCS-416", (Decode<UTF_8_Unicode_MBCSdecoder, Unicode_MBCSinterpreter>("\xD0\x96")));
    EXPECT_EQ("TM...", (Decode<Shift_JIS_MBCSdecoder, Shift_JIS_MBCSinterpreter>("\xFE\xFF")));
    EXPECT_EQ("\\SJIS-KA9SJIS-KB1 SJIS-8140 ",
              (Decode<Shift_JIS_MBCSdecoder, Shift_JIS_MBCSinterpreter>("\x80\xFD\xB1\x81\x40")));
    EXPECT_EQ(" Big5-A440 x", (Decode<Big5_MBCSdecoder, Big5_MBCSinterpreter>("\xA4\x40x")));
}

TEST(JunkMbcs, BadSequencesEndTheLineWithAReport)
{
    MbcsReports r;
    // The text before the fault is kept and the rest of the line is given up, so "cd" is missing.
    // The literal is split to keep the "c" out of the hex escape.
    EXPECT_EQ("ab", (Decode<UTF_8_Unicode_MBCSdecoder, Unicode_MBCSinterpreter>("ab\xFF" "cd", &r)));
    ASSERT_EQ(1u, r.reports.size());
    EXPECT_EQ("UTF_8_Unicode_MBCSdecoder: Invalid first byte 0xFF in UTF-8 encoded string", r.reports[0]);

    r.reports.clear();
    // A wrong second byte leaves the first in the output, whereas a line that ends after a first
    // byte, as in the next case, drops it.
    EXPECT_EQ("\xA1", (Decode<EUC_MBCSdecoder, GB2312_MBCSinterpreter>("\xA1\x41 more", &r)));
    ASSERT_EQ(1u, r.reports.size());
    EXPECT_EQ("EUC_MBCSdecoder: Invalid second byte in two byte character: 0xA1 0x41.", r.reports[0]);

    r.reports.clear();
    EXPECT_EQ("x", (Decode<EUC_MBCSdecoder, GB2312_MBCSinterpreter>("x\xB0", &r)));
    ASSERT_EQ(1u, r.reports.size());
    EXPECT_EQ("EUC_MBCSdecoder: Premature end of line in two byte character.", r.reports[0]);

    r.reports.clear();
    EXPECT_EQ("a", (Decode<UTF_8_Unicode_MBCSdecoder, Unicode_MBCSinterpreter>("a\xE4\xB8", &r)));
    EXPECT_EQ("UTF_8_Unicode_MBCSdecoder: Premature end of line in UTF-8 character.", r.reports.at(0));

    // UCS-2: odd length reports once, even length never.
    r.reports.clear();
    // Five bytes are two whole characters and a lone byte. The explicit length is needed because
    // the text starts with a NUL.
    Decode<UCS_2_Unicode_MBCSdecoder, Unicode_MBCSinterpreter>(std::string("\0a\0b\0", 5), &r);
    EXPECT_EQ(1u, r.reports.size());
    r.reports.clear();
    EXPECT_EQ("ab", (Decode<UCS_2_Unicode_MBCSdecoder, Unicode_MBCSinterpreter>(std::string("\0a\0b", 4), &r)));
    EXPECT_TRUE(r.reports.empty());

    // Broken wiring and arguments.
    GB2312_MBCSinterpreter lonely;
    // An interpreter that was given no decoder must throw rather than return text.
    EXPECT_THROW(lonely.DecodeLine("x"), AnnoyFilterError);
    EUC_MBCSdecoder d;
    std::string text = "abcd";
    d.SetSource(text);
    // Asking for five bytes is an error of the caller, not of the data. It must consume nothing,
    // as the next call still gets all four bytes, the first one highest.
    EXPECT_THROW(d.NextBytes(5), AnnoyFilterError);
    EXPECT_EQ(0x61626364, d.Next4Bytes());
    EXPECT_EQ(-1, d.Next2Bytes());
}

TEST(JunkMbcs, EveryTwoByteCodeOfTheCharmaps)
{
    struct Map {
        const char* charmap;
        // The lambdas capture nothing and so convert to plain function pointers, which lets one
        // table hold different decoder and interpreter pairs.
        std::string (*decode)(const std::string&);
        std::string prefix, name, suffix;
    } maps[] = {
        {"GB2312", [](const std::string& t) { return Decode<EUC_MBCSdecoder, GB2312_MBCSinterpreter>(t); }, " ",
         "GB2312-", " "},
        {"EUC-KR", [](const std::string& t) { return Decode<EUC_MBCSdecoder, KR_MBCSinterpreter>(t); }, "", "KR-",
         ""},
        {"BIG5", [](const std::string& t) { return Decode<Big5_MBCSdecoder, Big5_MBCSinterpreter>(t); }, " ",
         "Big5-", " "},
        {"SHIFT_JIS",
         [](const std::string& t) { return Decode<Shift_JIS_MBCSdecoder, Shift_JIS_MBCSinterpreter>(t); }, " ",
         "SJIS-", " "},
    };
    for (const Map& m : maps) {
        std::vector<unsigned> codes = TwoByteCodes(m.charmap);
        if (codes.empty()) {
            ADD_FAILURE() << "no glibc charmap " << m.charmap << " (package locales)";
            continue;
        }
        // Guards against a charmap that was parsed only in part, which would make the loop below
        // pass with little tested.
        EXPECT_GT(codes.size(), 5000u) << m.charmap;
        for (unsigned code : codes) {
            // High byte first: 0xB0A1 becomes the bytes B0 A1 and must come back as "B0A1" between
            // the set's prefix and suffix.
            std::string bytes{char(code >> 8), char(code & 0xFF)};
            ASSERT_EQ(m.prefix + m.name + Hex(code) + m.suffix, m.decode(bytes)) << m.charmap << " " << Hex(code);
        }
    }
}

TEST(JunkMbcs, AllUnicodeCodePointsAgreeWithIconv)
{
    // UTF-8 and UTF-16BE made by iconv from UCS-4 are decoded back to each code point.
    std::string ucs4;
    std::vector<unsigned> points;
    for (unsigned cp = 1; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not characters of their own, and UTF-8 has no valid form for them.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        points.push_back(cp);
        // Four bytes with the highest first, to match the "UCS-4BE" given to iconv.
        ucs4 += {char(cp >> 24), char(cp >> 16), char(cp >> 8), char(cp)};
    }
    std::string utf8 = Convert("UTF-8", "UCS-4BE", ucs4);
    ASSERT_FALSE(utf8.empty());
    UTF_8_Unicode_MBCSdecoder d;
    d.SetSource(utf8);
    // Decoded in one pass over the whole text, so a character of the wrong length would also upset
    // those after it. The assertion stops at the first mismatch instead of printing a million.
    for (unsigned cp : points)
        ASSERT_EQ(int(cp), d.NextChar()) << std::hex << cp;
    EXPECT_EQ(-1, d.NextChar());

    // UCS-2: the basic plane, from iconv -t UTF-16BE.
    std::string bmp;
    std::vector<unsigned> bmpPoints;
    for (unsigned cp : points)
        if (cp <= 0xFFFF) {
            bmpPoints.push_back(cp);
            bmp += {char(cp >> 24), char(cp >> 16), char(cp >> 8), char(cp)};
        }
    std::string utf16 = Convert("UTF-16BE", "UCS-4BE", bmp);
    // Two bytes for each point prove that iconv wrote neither a byte order mark nor surrogate
    // pairs, so the loop below can pair characters and points one to one.
    ASSERT_EQ(bmpPoints.size() * 2, utf16.size());
    UCS_2_Unicode_MBCSdecoder ucs2(true);
    ucs2.SetSource(utf16);
    for (unsigned cp : bmpPoints)
        ASSERT_EQ(int(cp), ucs2.NextChar());
    // Interpreted: the ideographic range gets its blanks.
    EXPECT_EQ(" UCS-D7FF UCS-D800", (Decode<UCS_2_Unicode_MBCSdecoder, Unicode_MBCSinterpreter>(std::string("\xD7\xFF\xD8\x00", 4))));
}
