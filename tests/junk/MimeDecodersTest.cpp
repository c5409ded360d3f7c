/*
 * Feeds encoded texts, and files encoded by Python, through the MIME decoders and checks the bytes
 * or lines that come out, the reports raised and the state left behind. A decoder gets its stream,
 * its reader and its boundary from Activate and is then drained by character, by line or into a
 * file. Reports go to the reader, so the tests pass in one that stores them. Error counts live in
 * the decoder and outlast an activation, while the stream's position shows how far a part was
 * read.
 */
#include "junk/Dictionary.h"
#include "junk/reader/MessageReader.h"
#include "junk/reader/MimeDecoders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <sys/stat.h>

namespace {

// Records what the decoders report.
class MimeReports : public messageReader {
public:
    // Stores the reports in order of arrival, so a test can check their number as well as their
    // wording.
    void ReportDiagnostic(const std::string& text) override { reports.push_back(text); }
    std::vector<std::string> reports;
};

std::string DecodeAll(MIMEdecoder& d, std::istream& in, messageReader* reader, const std::string& sentinel = "")
{
    d.Activate(&in, reader, sentinel);
    std::string out;
    // c stays an int until the end test: byte 0xE9 has to arrive as 233, since as a negative char
    // it would end the loop like the end mark -1.
    for (int c = d.NextDecodedChar(); c >= 0; c = d.NextDecodedChar())
        out += char(c);
    EXPECT_EQ(-1, d.NextDecodedChar());  // and so on after the end
    return out;
}

std::string Data(const std::string& name)
{
    return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/junk/data/" + name);
}

} // namespace

TEST(JunkMimeDecoders, Base64AgainstTheStandardVectors)
{
    // The last two cases split the four-character groups with blanks, a tab and line ends, which
    // must be skipped without a report. "Zg==" carries 25 and 32, the bits 011001 100000, whose
    // first eight are 0x66, 'f'.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},  // RFC 4648
        {"SGVsbG8=", "Hello"}, {"SGVsbA==", "Hell"},
        {"SGVs\r\n bG8\t=\r\n", "Hello"}, {"S\nG\nV\ns\nb\nG\n8\n=", "Hello"},
    };
    for (const Case& c : cases) {
        // A new decoder for each case, because the error count would otherwise carry over from the
        // case before.
        base64MIMEdecoder d;
        MimeReports r;
        std::istringstream in(c.in);
        EXPECT_EQ(c.out, DecodeAll(d, in, &r)) << c.in;
        EXPECT_TRUE(r.reports.empty()) << c.in;
        EXPECT_EQ(0u, d.ErrorCount());
    }
}

TEST(JunkMimeDecoders, Base64OfPythonEncodedRandomBytes)
{
    // Encoded by Python's base64 with line breaks, CRs and blanks put in.
    base64MIMEdecoder d;
    MimeReports r;
    std::istringstream in(Data("b64_random.txt"));
    EXPECT_EQ(Data("b64_random.bin"), DecodeAll(d, in, &r));
    EXPECT_TRUE(r.reports.empty());
    // True because the decoder ran out of input; a part stopped by its boundary leaves this false.
    EXPECT_TRUE(d.HitEndOfFile());
}

TEST(JunkMimeDecoders, Base64Errors)
{
    base64MIMEdecoder d;
    MimeReports r;
    // '!' is character 33. It is reported and dropped without disturbing its group, so the decoder
    // still sees SGVs and bG8=.
    std::istringstream bad("SG!VsbG8=");
    EXPECT_EQ("Hello", DecodeAll(d, bad, &r));
    ASSERT_EQ(1u, r.reports.size());
    EXPECT_EQ("Illegal character '33' in Base64 input stream.", r.reports[0]);
    EXPECT_EQ(1u, d.ErrorCount());

    r.reports.clear();
    // Two whole groups give "Hel" and "lo!". The left over "SG" holds 12 bits, enough for an 'H',
    // but an unfinished group is reported and not delivered.
    std::istringstream cut("SGVsbG8hSG");
    EXPECT_EQ("Hello!", DecodeAll(d, cut, &r));
    ASSERT_EQ(1u, r.reports.size());
    EXPECT_EQ("Unexpected end of file in Base64 decoding.", r.reports[0]);
    EXPECT_EQ(2u, d.ErrorCount());  // not reset by activation
    d.ResetErrorCount();
    EXPECT_EQ(0u, d.ErrorCount());

    EXPECT_EQ("Hello", decodeBase64Text("SGVsbG8=", &r));
}

TEST(JunkMimeDecoders, QuotedPrintable)
{
    // The last column is the number of reports. "\xE9" "A" is written as two literals because a
    // hex escape takes in every hex digit that follows, and would swallow the A.
    struct Case {
        std::string in, out;
        size_t reports;
    } cases[] = {
        {"caf=E9 ok=\nnext\n", "caf\xE9 oknext\n", 0},
        {"soft=\r\nbreak\n", "softbreak\n", 0},                   // the CR kept in the line
        {"a=  \nb\n", "ab\n", 0},                                  // blanks after '=' pad a soft break
        {"a= x\nb\n", "ab\n", 1},                                  // anything else there is dropped
        {"bad=ZZ escape\n", "bad=ZZ escape\n", 1},                 // delivered as it was
        {"low=e9=41\n", "low\xE9" "A\n", 0},
        {"\nempty\n", "\nempty\n", 0},
        {"end=", "end", 0},                                        // the last line's '=' breaks softly
        {"end=4", "end=4\n", 1},                                  // cut by the line end: delivered as read
    };
    for (const Case& c : cases) {
        quotedPrintableMIMEdecoder d;
        MimeReports r;
        std::istringstream in(c.in);
        std::string out = DecodeAll(d, in, &r);
        EXPECT_EQ(c.out, out) << c.in;
        EXPECT_EQ(c.reports, r.reports.size()) << c.in;
    }
    // The table only counts reports; here their exact wording is checked, with one decoder used
    // for two streams in turn.
    quotedPrintableMIMEdecoder d;
    MimeReports r;
    std::istringstream bad("x=G1\n");
    DecodeAll(d, bad, &r);
    ASSERT_EQ(1u, r.reports.size());
    EXPECT_EQ("Invalid escape sequence '=G1' in Quoted-Printable MIME part.", r.reports[0]);
    std::istringstream after("a= x\n");
    r.reports.clear();
    DecodeAll(d, after, &r);
    ASSERT_EQ(1u, r.reports.size());
    EXPECT_EQ("Invalid character 'x' after soft line break in Quoted-Printable MIME part.", r.reports[0]);
}

TEST(JunkMimeDecoders, QuotedPrintableOfPythonEncodedLatin1)
{
    quotedPrintableMIMEdecoder d;
    MimeReports r;
    std::istringstream in(Data("qp_random.txt"));
    EXPECT_EQ(Data("qp_random.bin"), DecodeAll(d, in, &r));
    EXPECT_TRUE(r.reports.empty());
}

TEST(JunkMimeDecoders, PartsEndAtTheirBoundaryOrTheNextMessage)
{
    // The boundary is passed to Activate without its leading dashes. The match is by prefix, so
    // the closing "--b--" and the longer "--bc" end the part just as "--b" does.
    for (const char* end : {"--b", "--b--", "--bc"}) {
        identityMIMEdecoder d;
        MimeReports r;
        std::istringstream in(std::string("one\ntwo\n") + end + "\nafter\n");
        d.Activate(&in, &r, "b");
        std::string line;
        ASSERT_TRUE(d.NextDecodedLine(line));
        EXPECT_EQ("one", line);
        ASSERT_TRUE(d.NextDecodedLine(line));
        EXPECT_EQ("two", line);
        EXPECT_FALSE(d.NextDecodedLine(line));
        // The line that ended the part is kept whole, which lets a caller tell a closing boundary
        // from one that opens another part.
        EXPECT_EQ(end, d.EndLine());
        // The boundary line itself is not counted.
        EXPECT_EQ(2u, d.LinesRead());
        EXPECT_FALSE(d.HitEndOfFile());
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ("after", rest);  // the stream is left after the boundary
    }
    identityMIMEdecoder d;
    MimeReports r;
    // Boundary "b" never comes here. The "From " line ends the part in its place, so a part left
    // open can't swallow the next message.
    std::istringstream in("text\nFrom someone\nnext message\n");
    d.Activate(&in, &r, "b");
    std::string line;
    EXPECT_TRUE(d.NextDecodedLine(line));
    EXPECT_FALSE(d.NextDecodedLine(line));
    EXPECT_EQ("From someone", d.EndLine());
    ASSERT_EQ(1u, r.reports.size());
    EXPECT_EQ("Unterminated MIME sentinel at end of message.", r.reports[0]);
    // Holds although the line before the "From " line was "text" and not a blank one.
    EXPECT_TRUE(r.PreviousLineBlank());

    sinkMIMEdecoder sink;
    std::istringstream sunk("a\nb\n--b\nc\n");
    sink.Activate(&sunk, &r, "b");
    // A sink delivers no line, yet it has read past "a" and "b" to the boundary.
    EXPECT_FALSE(sink.NextDecodedLine(line));
    EXPECT_EQ("--b", sink.EndLine());
}

TEST(JunkMimeDecoders, LinesFromDecodedBytes)
{
    base64MIMEdecoder d;
    // CR LF and LF CR each count as one line end, or an empty line would show up between the
    // letters. The final "c" has no line end and is still delivered.
    std::istringstream in("YQ0KYgoNYw==");  // a CR LF b LF CR c
    d.Activate(&in, nullptr, "");
    std::string line;
    std::vector<std::string> lines;
    while (d.NextDecodedLine(line))
        lines.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), lines);
}

TEST(JunkMimeDecoders, DumpAndEscapedText)
{
    std::string path = testsupport::MakeTempDir("junk") + "/dump.bin";
    base64MIMEdecoder d;
    std::istringstream in("SGVsbG8=");
    d.Activate(&in, nullptr, "");
    d.DumpToFile(path);
    // Read back while the decoder is still alive, so DumpToFile itself must have written
    // everything out.
    EXPECT_EQ("Hello", testsupport::ReadFileText(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask removes the file type bits from st_mode. What remains must let only the owner read
    // and write the decoded content.
    EXPECT_EQ(0600u, st.st_mode & 0777);

    // The '=' made from "=3D" is not taken as the start of a new escape, and a trailing '=' is
    // kept, where the quoted-printable decoder treats it as a soft break.
    EXPECT_EQ("a=b=", decodeEscapedText("a=3Db="));
    EXPECT_EQ("=ZZ", decodeEscapedText("=ZZ"));
    // An underscore stays as it is, unlike in the Q encoding of mail headers, where it stands for
    // a space. Lower case hex digits are accepted.
    EXPECT_EQ("a_b\xE9", decodeEscapedText("a_b=e9"));
    EXPECT_EQ("=", decodeEscapedText("="));
}
