// The body line processor on messages made by tools nobody on the project wrote
// (sharutils uuencode, uuenview, mpack, Python's email package) and on small hand-made
// bodies for the edge cases. Every input is fed line by line and again in random
// blocks of 1 to 64 KiB; both must give the same output and the same part list.
#include "base/UiStrings.h"
#include "content/Base64.h"
#include "content/MimeDecoder.h"
#include "content/MimeTypes.h"
#include "platform/CodePage.h"
#include "sessions/BodyLineProcessor.h"
#include "settings/Params.h"
#include "tests/sessions/BodyFixtures.h"
#include "tests/support/ShippedLocales.h"
#include "tests/support/DamagedYenc.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <ostream>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

namespace bodylinetest {

using bodyfixtures::Crlf;
using bodyfixtures::DecoderFixture;
using bodyfixtures::Fixture;

// A comparable copy of those attachment fields that parsing alone decides; path, status and
// description are left out. Start and length count bytes of the output, not of the input. In the
// tests, kind 0 is a message, 1 a nested container and 2 a part with content.
struct Part {
    uint16_t kind;
    uint32_t start;
    uint32_t length;
    uint8_t encoding;
    uint16_t disposition;
    uint16_t level;
    bool alternative;
    std::string name;
    std::string contentType;
    std::string charset;
    // Compares the members in order, so a field added here takes part at once; Parts() and the
    // helpers that build expected entries must then supply it in the same position.
    bool operator==(const Part&) const = default;
};

// Lets a failed comparison print the parts in readable form. The encoding is a uint8_t and would
// be printed as a character without the cast.
std::ostream& operator<<(std::ostream& out, const Part& p)
{
    return out << "{kind " << p.kind << ", start " << p.start << ", length " << p.length << ", enc "
               << int(p.encoding) << ", disp " << p.disposition << ", level " << p.level << ", alt "
               << p.alternative << ", '" << p.name << "', " << p.contentType << ", '" << p.charset << "'}";
}

// Collects what the processor writes and reports. The base class calls the overrides with body
// text, positions and ends, while the part list is filled through the pointer given to its
// constructor.
class RecordingStream : public BodyTaskStreamBase {
public:
    // The base constructor receives the address of m_parts before that member has been
    // constructed, so it may keep the pointer but must not use the list yet.
    RecordingStream(bool withFolder, BodyFolderSettings settings = {}, bool keepPartialHeader = false,
                    bool extract = false, bool lineRuns = false)
        : BodyTaskStreamBase(&m_parts, keepPartialHeader, extract, false)
        , m_withFolder(withFolder)
        , m_settings(settings)
    {
        TakeLineRuns(lineRuns);
    }

    std::string out;
    std::vector<uint32_t> blocks; // the length of every OnBodyLine call
    // One entry for each finished message: its number of body lines.
    std::vector<uint32_t> ends;
    int headers = 0;
    int restarts = 0;

    std::vector<Part> Parts() const
    {
        std::vector<Part> parts;
        for (const Attachment& a : m_parts.Records())
            parts.push_back(Part{a.kind, a.start, a.length, a.encoding, a.disposition, a.level, a.alternative,
                                 a.name, a.contentType, a.charset});
        return parts;
    }
    const AttachmentList& Records() const { return m_parts; }
    std::vector<std::string> Descriptions() const
    {
        std::vector<std::string> texts;
        for (const Attachment& a : m_parts.Records())
            texts.push_back(a.description);
        return texts;
    }

protected:
    void OnHeader(const MsgFields&) override { ++headers; }
    void OnHeaderDone() override {}
    void OnEnd(uint32_t bodyLines) override { ends.push_back(bodyLines); }
    void OnRestart() override { ++restarts; }
    // Positions are offsets into the collected output, which is why the tests can check starts and
    // lengths by searching in it.
    uint32_t GetPosition() override { return uint32_t(out.size()); }
    void OnBodyLine(const char* text, uint32_t length) override
    {
        out.append(text, length);
        blocks.push_back(length);
    }
    // Takes back text that was already written. Later positions continue from the cut, since
    // GetPosition reads the size of the same string.
    void TruncateTo(uint32_t position) override { out.resize(position); }
    // Fills in the settings in either case; the return value tells the processor whether there is
    // a folder to which they apply.
    bool GetFolderSettings(BodyFolderSettings& settings) override
    {
        settings = m_settings;
        return m_withFolder;
    }

private:
    AttachmentList m_parts;
    bool m_withFolder;
    BodyFolderSettings m_settings;
};

enum class Feeding { Lines, Blocks };

// Delivers the input in pieces and then finishes the message. Lines keep their line feed, and a
// last line without one is delivered as it is. Block sizes come from a generator with a fixed
// seed, so a failure can be repeated; an input shorter than the first block arrives in one piece.
void Feed(RecordingStream& stream, const std::string& input, Feeding feeding, unsigned seed = 7)
{
    if (feeding == Feeding::Lines) {
        for (size_t at = 0; at < input.size();) {
            size_t end = input.find('\n', at);
            end = end == std::string::npos ? input.size() : end + 1;
            stream.ConsumePlain(input.data() + at, end - at);
            at = end;
        }
    } else {
        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> size(1, 65536);
        for (size_t at = 0; at < input.size();) {
            // The last block is limited to what is left of the input.
            size_t n = std::min(size(random), input.size() - at);
            stream.ConsumePlain(input.data() + at, n);
            at += n;
        }
    }
    stream.Finish();
}

// Runs the input both ways, checks that both agree, and gives the line-fed stream's
// result.
struct Result {
    std::string out;
    std::vector<Part> parts;
    std::vector<std::string> descriptions;
    uint32_t bodyLines = 0;
};

// Uses a new stream for each way of feeding, so no state passes from one to the other. Output,
// parts and line count must agree; the descriptions are taken from the line-fed run without being
// compared.
Result Parse(const std::string& input, bool withFolder = true, BodyFolderSettings settings = {},
           bool keepPartialHeader = false)
{
    Result results[2];
    for (Feeding feeding : {Feeding::Lines, Feeding::Blocks}) {
        RecordingStream stream(withFolder, settings, keepPartialHeader);
        Feed(stream, input, feeding);
        Result& r = results[feeding == Feeding::Lines ? 0 : 1];
        r.out = stream.out;
        r.parts = stream.Parts();
        r.descriptions = stream.Descriptions();
        EXPECT_EQ(stream.ends.size(), 1u);
        r.bodyLines = stream.ends.empty() ? 0 : stream.ends[0];
        // Finish must leave the stream ready to take the header of a next message.
        EXPECT_EQ(stream.GetMode(), BodyTaskStreamBase::MODE_HEADER) << "restarted after the message";
    }
    EXPECT_EQ(results[0].out, results[1].out);
    EXPECT_EQ(results[0].parts, results[1].parts);
    EXPECT_EQ(results[0].bodyLines, results[1].bodyLines);
    return results[0];
}

// A miss is recorded as a failure but does not stop the test, and the value returned is then npos
// cut to 32 bits. Positions derived from it mean nothing, so the first failure reported is the one
// to look at.
uint32_t Find(const std::string& out, const std::string& text, size_t from = 0)
{
    size_t at = out.find(text, from);
    EXPECT_NE(at, std::string::npos) << "'" << text << "' not in the output";
    return uint32_t(at);
}

// The position after the line that holds text.
uint32_t AfterLine(const std::string& out, const std::string& text, size_t from = 0)
{
    // Looks for the line end from the text onwards and steps over its two characters, so the
    // result is the start of the following line.
    return uint32_t(out.find("\r\n", Find(out, text, from)) + 2);
}

// The output position of the first body line: behind the header's empty line.
uint32_t BodyStart(const std::string& out) { return Find(out, "\r\n\r\n") + 4; }

// The expected entry of the message itself. Its length covers the header with the last field's CR
// LF but not the empty line. For kHeader the body starts at 60, so the length is 60 - 4 + 2 = 58.
Part Message(const std::string& out, const std::string& type = "multipart/single")
{
    return Part{0, 0, BodyStart(out) - 4 + 2, 0, 1, 0, false, "", type, "us-ascii"};
}

// An expected text part from start up to, but not including, end. The charset is empty by default,
// as it is for articles without MIME fields.
Part Text(uint32_t start, uint32_t end, uint16_t level = 1, std::string charset = "")
{
    return Part{2, start, end - start, 1, 1, level, false, "", "text/plain", charset};
}

// An expected file part found in the body text. Such a file brings no type of its own, so its
// content type follows from its name.
Part Binary(uint32_t start, uint32_t end, uint8_t encoding, const std::string& name, uint16_t level = 1)
{
    return Part{2, start, end - start, encoding, 0, level, false, name, GetMimeTypeForFile(name), ""};
}

// Has no MIME fields, so what the tests find behind it is recognized from the body alone.
const std::string kHeader = "From: a@example.org\nSubject: test\nNewsgroups: alt.test\n\n";

class BodyLineProcessorTest : public ::testing::Test {
protected:
    void TearDown() override { SetParamInt(PRM_Article_ContentMeansMime, m_contentMeansMime); }
    // Read when the fixture is constructed, before the test body can change the parameter, and
    // written back in TearDown.
    int32_t m_contentMeansMime = GetParamInt(PRM_Article_ContentMeansMime);
};

// The only change to the output is the CR before each line feed. The text part runs from the empty
// line to the end of the output, and the header lines are not counted among the four body lines.
TEST_F(BodyLineProcessorTest, PlainArticleIsOneMessageEntryAndOneTextPart)
{
    Result r = Parse(kHeader + "one\ntwo\nthree\nfour\n");
    EXPECT_EQ(r.out, Crlf(kHeader + "one\ntwo\nthree\nfour\n"));
    EXPECT_EQ(r.parts, (std::vector<Part>{Message(r.out), Text(BodyStart(r.out), uint32_t(r.out.size()))}));
    EXPECT_EQ(r.bodyLines, 4u);
}

// With the parameter at 1 the Content-Type field counts even without MIME-Version, and the part
// gets its charset. At 0 the field is ignored, and the same article gives a text part with no
// charset.
TEST_F(BodyLineProcessorTest, ContentTypeWithoutMimeVersionFollowsContentMeansMime)
{
    const std::string input = "Subject: x\nContent-Type: text/plain; charset=iso-8859-2\n\nbody\n";
    SetParamInt(PRM_Article_ContentMeansMime, 1);
    Result mime = Parse(input);
    EXPECT_EQ(mime.parts, (std::vector<Part>{Message(mime.out), Text(BodyStart(mime.out), uint32_t(mime.out.size()),
                                                                     1, "iso-8859-2")}));
    SetParamInt(PRM_Article_ContentMeansMime, 0);
    Result plain = Parse(input);
    EXPECT_EQ(plain.parts,
              (std::vector<Part>{Message(plain.out), Text(BodyStart(plain.out), uint32_t(plain.out.size()))}));
}

TEST_F(BodyLineProcessorTest, UuencodedFilesFromTwoEncodersInsideText)
{
    for (const char* file : {"sharutils.uue", "uuenview.uue"}) {
        SCOPED_TRACE(file);
        Result r = Parse(kHeader + "Some text before.\n" + DecoderFixture(file) + "\nText after the file.\n");
        uint32_t begin = Find(r.out, "begin 644 data.bin");
        // The 7 steps over CR LF, "end" and CR LF, so the "end" line still belongs to the file.
        uint32_t end = Find(r.out, "\r\nend\r\n") + 7;
        // The empty line between the file and this text belongs to neither part, though the output
        // keeps it.
        uint32_t after = Find(r.out, "Text after the file.");
        EXPECT_EQ(r.parts, (std::vector<Part>{Message(r.out, "multipart/mixed"), Text(BodyStart(r.out), begin),
                                              Binary(begin, end, 4, "data.bin"),
                                              Text(after, uint32_t(r.out.size()))}));
        EXPECT_EQ(r.out, Crlf(kHeader + "Some text before.\n" + DecoderFixture(file) + "\nText after the file.\n"));
    }
}

// The encoded lines must then appear as ordinary text in one single part.
TEST_F(BodyLineProcessorTest, WithoutFolderOrDetectionUuencodeStaysText)
{
    std::string input = kHeader + DecoderFixture("sharutils.uue");
    BodyFolderSettings off;
    off.detectUuencode = false;
    for (bool folder : {false, true}) {
        Result r = Parse(input, folder, off);
        EXPECT_EQ(r.parts, (std::vector<Part>{Message(r.out), Text(BodyStart(r.out), uint32_t(r.out.size()))}));
    }
}

// Lines of a real encoder's output to build small cases from.
std::vector<std::string> UuLines()
{
    std::vector<std::string> lines;
    std::string text = DecoderFixture("sharutils.uue");
    for (size_t at = 0; at < text.size();) {
        // Relies on the fixture ending with a line feed: with npos here, end + 1 would wrap to 0
        // and the loop would start over.
        size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    return lines; // [0] begin, [1..] data, last two "`" and "end"
}

// One file and nothing else keeps the type multipart/single, the same as for plain text. A single
// line behind the file adds a second part and turns the message into multipart/mixed.
TEST_F(BodyLineProcessorTest, BodyStartingWithTheFileKeepsASingleEntry)
{
    std::string file = DecoderFixture("sharutils.uue");
    Result r = Parse(kHeader + file);
    EXPECT_EQ(r.parts, (std::vector<Part>{Message(r.out),
                                          Binary(BodyStart(r.out), uint32_t(r.out.size()), 4, "data.bin")}));

    Result more = Parse(kHeader + file + "A line after it.\n");
    uint32_t after = Find(more.out, "A line after it.");
    EXPECT_EQ(more.parts,
              (std::vector<Part>{Message(more.out, "multipart/mixed"), Binary(BodyStart(more.out), after, 4, "data.bin"),
                                 Text(after, uint32_t(more.out.size()))}));
}

// A begin line alone does not start a file; its form and the data behind it have to fit. An "M"
// announces 45 bytes, which take 60 characters, and "short" has only 5. When the line is rejected,
// it stays in the text with everything that follows.
TEST_F(BodyLineProcessorTest, ImplausibleBeginLinesStayText)
{
    std::vector<std::string> uu = UuLines();
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"data line of the wrong length", "begin 644 a.zip\nMshort\n" + uu[2]},
        {"mode but no name", "begin 644 \n" + uu[1] + uu[2]},
        {"letters for the mode", "begin abc a.zip\n" + uu[1] + uu[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = Parse(kHeader + "text\n" + c.body);
        EXPECT_EQ(r.parts, (std::vector<Part>{Message(r.out), Text(BodyStart(r.out), uint32_t(r.out.size()))}));
    }
}

// In strict mode the file ends before the stray line, and the rest becomes text, including the
// data line and the "end" that follow. Otherwise the stray line is passed over, and one entry
// reaches to the end of the body.
TEST_F(BodyLineProcessorTest, StrictUuencodeEndsTheFileAtAStrayLine)
{
    std::vector<std::string> uu = UuLines();
    std::string body = uu[0] + uu[1] + uu[2] + "a stray line of text\n" + uu[3] + "`\nend\n";
    BodyFolderSettings strict;
    strict.strictUuencode = true;
    Result s = Parse(kHeader + body, true, strict);
    uint32_t stray = Find(s.out, "a stray line");
    EXPECT_EQ(s.parts, (std::vector<Part>{Message(s.out, "multipart/mixed"), Binary(BodyStart(s.out), stray, 4, "data.bin"),
                                          Text(stray, uint32_t(s.out.size()))}));

    Result loose = Parse(kHeader + body);
    EXPECT_EQ(loose.parts,
              (std::vector<Part>{Message(loose.out), Binary(BodyStart(loose.out), uint32_t(loose.out.size()), 4, "data.bin")}));
}

// The opening marker is counted with the file, so it does not show up at the end of the intro
// text. The closing marker and the empty line after it belong to no part: the next text starts at
// "Closing words."
TEST_F(BodyLineProcessorTest, CutMarkersFrameTheFile)
{
    std::string body = "Intro.\nBEGIN --- CUT HERE --- cut\n" + DecoderFixture("sharutils.uue") +
                       "END --- CUT HERE --- cut\n\nClosing words.\n";
    BodyFolderSettings strict;
    strict.strictUuencode = true;
    for (bool isStrict : {false, true}) {
        SCOPED_TRACE(isStrict);
        Result r = Parse(kHeader + body, true, isStrict ? strict : BodyFolderSettings{});
        uint32_t marker = Find(r.out, "BEGIN --- CUT");
        uint32_t end = Find(r.out, "\r\nend\r\n") + 7;
        uint32_t closing = Find(r.out, "Closing words.");
        EXPECT_EQ(r.parts, (std::vector<Part>{Message(r.out, "multipart/mixed"), Text(BodyStart(r.out), marker),
                                              Binary(marker, end, 4, "data.bin"),
                                              Text(closing, uint32_t(r.out.size()))}));
    }
}

// A file in one piece runs from its =ybegin line to the end of its =yend line. With detection off
// the same lines stay text.
TEST_F(BodyLineProcessorTest, YencSingleAndMultiPartAreOneEntryEach)
{
    Result single = Parse(kHeader + "Before.\n" + Fixture("uuenview_single.yenc") + "After.\n");
    uint32_t begin = Find(single.out, "=ybegin ");
    uint32_t end = AfterLine(single.out, "=yend size=1000");
    EXPECT_EQ(single.parts,
              (std::vector<Part>{Message(single.out, "multipart/mixed"), Text(BodyStart(single.out), begin),
                                 Binary(begin, end, 8, "bl-y.bin"), Text(Find(single.out, "After."), uint32_t(single.out.size()))}));

    // Text between the pieces of one file is swallowed: the single entry reaches from the first
    // piece to the =yend line of the third, and "Between parts." gets no part of its own.
    std::string parts = DecoderFixture("uuenview_yenc.001") + "Between parts.\n" + DecoderFixture("uuenview_yenc.002") +
                        DecoderFixture("uuenview_yenc.003");
    Result multi = Parse(kHeader + parts + "After.\n");
    uint32_t last = AfterLine(multi.out, "=yend size=8800 part=3");
    EXPECT_EQ(multi.parts,
              (std::vector<Part>{Message(multi.out, "multipart/mixed"), Binary(BodyStart(multi.out), last, 8, "data.bin"),
                                 Text(Find(multi.out, "After."), uint32_t(multi.out.size()))}));

    BodyFolderSettings off;
    off.detectYenc = false;
    Result text = Parse(kHeader + Fixture("uuenview_single.yenc"), true, off);
    EXPECT_EQ(text.parts, (std::vector<Part>{Message(text.out), Text(BodyStart(text.out), uint32_t(text.out.size()))}));
}

TEST_F(BodyLineProcessorTest, MpackMessageHasPreambleAndOneBase64Part)
{
    Result r = Parse(DecoderFixture("mpack.msg"));
    // Content-MD5 is the part's last header field; the 2 steps over the empty line behind it.
    uint32_t partStart = AfterLine(r.out, "Content-MD5:") + 2;
    // The CR LF before a boundary belongs to the boundary, so the part ends in front of it. The
    // preamble is written to the output but is not listed.
    uint32_t partEnd = Find(r.out, "\r\n-----");
    EXPECT_EQ(r.parts, (std::vector<Part>{Message(r.out, "multipart/mixed"),
                                          Part{2, partStart, partEnd - partStart, 3, 1, 1, false, "data.bin",
                                               "application/octet-stream", "us-ascii"}}));
    EXPECT_EQ(r.out, Crlf(DecoderFixture("mpack.msg")));
}

TEST_F(BodyLineProcessorTest, NestedAlternativeFromPythonEmail)
{
    std::string input = Fixture("python_nested.eml");
    Result r = Parse(input);
    // The 10 is the length of the searched text, so the value starts right behind the opening
    // quote. The boundaries are read from the message because the fixture's generator chose them.
    std::string outer = r.out.substr(Find(r.out, "boundary=\"") + 10);
    outer = outer.substr(0, outer.find('"'));
    // The search starts behind the message header, where the nested container's own header is to
    // be found.
    uint32_t altHeader = Find(r.out, "multipart/alternative", BodyStart(r.out));
    std::string inner = r.out.substr(Find(r.out, "boundary=\"", altHeader) + 10);
    inner = inner.substr(0, inner.find('"'));
    uint32_t altStart = Find(r.out, "\r\n\r\n", altHeader) + 4;
    uint32_t plainStart = Find(r.out, "\r\n\r\n", Find(r.out, "text/plain")) + 4;
    uint32_t plainEnd = Find(r.out, "\r\n--" + inner, plainStart);
    uint32_t htmlStart = Find(r.out, "\r\n\r\n", Find(r.out, "text/html")) + 4;
    uint32_t htmlEnd = Find(r.out, "\r\n--" + inner + "--", htmlStart);
    uint32_t fileStart = Find(r.out, "\r\n\r\n", Find(r.out, "block.bin")) + 4;
    uint32_t fileEnd = Find(r.out, "\r\n--" + outer + "--", fileStart);
    // The parts inside the container are on level 2, the file beside it on level 1. Only the
    // second alternative is flagged as one: the first, text/plain, is the version that the others
    // could replace.
    EXPECT_EQ(r.parts,
              (std::vector<Part>{
                  Message(r.out, "multipart/mixed"),
                  // No preamble: the container ends where it starts, at its first boundary.
                  Part{1, altStart, 0, 1, 1, 1, false, "", "multipart/alternative", "us-ascii"},
                  Part{2, plainStart, plainEnd - plainStart, 0, 1, 2, false, "", "text/plain", "utf-8"},
                  Part{2, htmlStart, htmlEnd - htmlStart, 0, 1, 2, true, "", "text/html", "utf-8"},
                  Part{2, fileStart, fileEnd - fileStart, 3, 0, 1, false, "block.bin", "application/octet-stream",
                       "us-ascii"}}));
}

// A boundary line may have blanks at its end but must match in case, so "--O" stays in the first
// part's text. The closing line of the outer boundary also ends the inner container, which never
// had a closing line. The epilogue is kept in the output and listed nowhere.
TEST_F(BodyLineProcessorTest, BoundaryMatchingAndNesting)
{
    std::string input = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"o\"\n\n"
                        "preamble\n"
                        "--o  \n"                                        // trailing blanks still match
                        "Content-Type: multipart/alternative; boundary=i\n\n"
                        "--i\n\nfirst\n--O\n"                             // other case: text
                        "--i\n\nsecond\n"
                        "--o-- \n"                                       // closes both levels
                        "epilogue\n";
    Result r = Parse(input);
    // The container's entry has length 0 and starts behind its header, where its first boundary
    // line stands.
    uint32_t altStart = AfterLine(r.out, "boundary=i") + 2;
    uint32_t firstStart = Find(r.out, "first");
    uint32_t firstEnd = Find(r.out, "\r\n--i", firstStart);
    uint32_t secondStart = Find(r.out, "second");
    uint32_t secondEnd = Find(r.out, "\r\n--o--");
    EXPECT_EQ(r.parts,
              (std::vector<Part>{Message(r.out, "multipart/mixed"),
                                 Part{1, altStart, 0, 1, 1, 1, false, "",
                                      "multipart/alternative", "us-ascii"},
                                 Part{2, firstStart, firstEnd - firstStart, 1, 1, 2, false, "", "text/plain", "us-ascii"},
                                 Part{2, secondStart, secondEnd - secondStart, 1, 1, 2, true, "", "text/plain",
                                      "us-ascii"}}));
    EXPECT_EQ(r.out, Crlf(input));
}

// With a missing or empty boundary, the lines "--" and "-- " must not be taken for delimiters; the
// latter is the usual mark before a signature. The whole body is one text part and the message
// entry is multipart/single.
TEST_F(BodyLineProcessorTest, MultipartWithoutBoundaryIsText)
{
    for (const char* type : {"multipart/mixed", "multipart/mixed; boundary=\"\""}) {
        SCOPED_TRACE(type);
        std::string input = std::string("MIME-Version: 1.0\nContent-Type: ") + type + "\n\n-- \n--\nbody\n-- \n";
        Result r = Parse(input);
        EXPECT_EQ(r.parts, (std::vector<Part>{Message(r.out), Part{2, BodyStart(r.out),
                                                                    uint32_t(r.out.size()) - BodyStart(r.out), 1, 1,
                                                                    1, false, "", "text/plain", "us-ascii"}}));
        EXPECT_EQ(r.out, Crlf(input));
    }
}

// Parts of a digest are messages by default, so each gives an entry of kind 0 for its header and
// one of kind 2 for its text. The descriptions of the message entries hold their subjects.
TEST_F(BodyLineProcessorTest, DigestPartsAreEmbeddedMessages)
{
    Result r = Parse(Fixture("python_digest.eml"));
    std::vector<uint16_t> kinds;
    for (const Part& p : r.parts)
        kinds.push_back(p.kind);
    EXPECT_EQ(kinds, (std::vector<uint16_t>{0, 0, 2, 0, 2, 0, 2}));
    EXPECT_EQ(r.parts[0].contentType, "multipart/digest");
    EXPECT_EQ(r.descriptions, (std::vector<std::string>{"", "Message 1", "", "Message 2", "", "Message 3", ""}));
    for (int i = 1; i <= 3; ++i) {
        // Entry 0 is the digest itself, so message i has its header at 2i - 1 and its text at 2i:
        // for message 3 these are 5 and 6.
        const Part& header = r.parts[size_t(2 * i - 1)];
        const Part& body = r.parts[size_t(2 * i)];
        // The empty line before the boundary is the part's last line.
        std::string text = "Body of message " + std::to_string(i) + ".\r\n";
        // An enclosed header is measured like the outer one, up to and including the CR LF of its
        // last field.
        EXPECT_EQ(r.out.substr(header.start, header.length), r.out.substr(header.start, Find(r.out, "\r\n\r\n", header.start) + 2 - header.start));
        EXPECT_EQ(r.out.substr(body.start, body.length), text);
    }
}

// Attachments named only in the extended form current mail programs write: one
// section, numbered sections, and a name that the plain form only stands in for.
TEST_F(BodyLineProcessorTest, AttachmentsNamedByExtendedParametersHaveTheirNames)
{
    // The first name gives its charset and percent-coded bytes: %E2%82%AC is the euro sign in
    // UTF-8. The second is joined from a coded section and a quoted one, which is taken literally.
    // In the third, the extended form wins over the plain "_.zip".
    const std::string input = "From: a@example.org\n"
                              "Subject: rates\n"
                              "MIME-Version: 1.0\n"
                              "Content-Type: multipart/mixed; boundary=\"b\"\n"
                              "\n"
                              "--b\n"
                              "Content-Type: text/plain\n"
                              "\n"
                              "See attached.\n"
                              "--b\n"
                              "Content-Type: application/pdf\n"
                              "Content-Disposition: attachment;\n"
                              " filename*=utf-8''%E2%82%AC%20rates.pdf\n"
                              "Content-Transfer-Encoding: base64\n"
                              "\n"
                              "JVBERi0=\n"
                              "--b\n"
                              "Content-Type: text/plain; name*0*=iso-8859-1''Gr%FC%DFe%20an;\n"
                              " name*1=\" alle.txt\"\n"
                              "Content-Disposition: attachment\n"
                              "\n"
                              "Hallo.\n"
                              "--b\n"
                              "Content-Type: application/octet-stream\n"
                              "Content-Disposition: attachment; filename=\"_.zip\";\n"
                              " filename*=UTF-8''..%2F..%2Fcaf%C3%A9.zip\n"
                              "\n"
                              "x\n"
                              "--b--\n";
    Result r = Parse(input);
    std::vector<std::string> names;
    for (const Part& p : r.parts)
        if (!p.name.empty())
            names.push_back(p.name);
    // Decoded here; the file-name rules of saving make the last one safe.
    // (No code files here: the ISO-8859-1 name keeps its bytes, which the program reads
    // as Windows-1252 under any page.)
    EXPECT_EQ(names, (std::vector<std::string>{platform::Utf8ToAnsi("\xE2\x82\xAC rates.pdf"), "Gr\xFC\xDF" "e an alle.txt",
                                               platform::Utf8ToAnsi("../../caf\xC3\xA9.zip")}));
}

// A list digest as list servers write it: a table of contents in a text part of its
// own, then the messages, one with its type given and one left to the default.
TEST_F(BodyLineProcessorTest, DigestPartWithItsOwnTypeKeepsIt)
{
    // The first part names its own type and must not be parsed as a message. The last part has no
    // header at all, only the empty line, and falls back to the digest's default.
    const std::string input = "From: list-request@lists.example.org\n"
                              "Subject: Hikers Digest, Vol 12, Issue 3\n"
                              "MIME-Version: 1.0\n"
                              "Content-Type: multipart/digest; boundary=\"==d\"\n"
                              "\n"
                              "--==d\n"
                              "Content-Type: text/plain; charset=us-ascii\n"
                              "Content-Description: Today's Topics (2 messages)\n"
                              "\n"
                              "Today's Topics:\n"
                              "   1. Trail closed (Ann)\n"
                              "\n"
                              "--==d\n"
                              "Content-Type: message/rfc822\n"
                              "\n"
                              "From: Ann <ann@example.org>\n"
                              "Subject: Trail closed\n"
                              "\n"
                              "The north trail is closed.\n"
                              "\n"
                              "--==d\n"
                              "\n"
                              "From: Bob <bob@example.org>\n"
                              "Subject: Re: Trail closed\n"
                              "\n"
                              "Thanks.\n"
                              "\n"
                              "--==d--\n";
    Result r = Parse(input);
    std::vector<std::string> types;
    for (const Part& p : r.parts)
        types.push_back(std::to_string(p.kind) + " " + p.contentType);
    EXPECT_EQ(types, (std::vector<std::string>{"0 multipart/digest", "2 text/plain", "0 multipart/single",
                                               "2 text/plain", "0 multipart/single", "2 text/plain"}));
    // The contents keep their first paragraph as text; the messages keep their headers.
    const Part& contents = r.parts[1];
    // The line starting with "Today's Topics:" looks much like a header field, and it has to be
    // kept as text. The empty line before the boundary is cut off, since its CR LF belongs to the
    // boundary.
    EXPECT_EQ(r.out.substr(contents.start, contents.length), "Today's Topics:\r\n   1. Trail closed (Ann)\r\n");
    EXPECT_EQ(r.descriptions[2], "Trail closed");
    EXPECT_EQ(r.descriptions[4], "Re: Trail closed");
    EXPECT_EQ(r.out.substr(r.parts[5].start, r.parts[5].length), "Thanks.\r\n");
}

// The first piece of a split message contains the header of the original one. The merged header
// must take Message-ID and Content-Type from the enclosed header and drop those of the outer one.
TEST_F(BodyLineProcessorTest, FirstPartOfAPartialMessageMergesTheHeaders)
{
    std::string first = Fixture("mpack_partial.01");
    Result r = Parse(first);
    std::string header = r.out.substr(0, BodyStart(r.out) - 2);
    // The fixture starts with the outer Message-ID, so its first line is the one that must
    // disappear.
    std::string outerId = first.substr(0, first.find('\n'));
    // The enclosed header begins right after the outer header's empty line; the 2 steps over both
    // line feeds.
    size_t innerAt = first.find("\n\nMessage-ID: ") + 2;
    std::string innerId = first.substr(innerAt, first.find('\n', innerAt) - innerAt);
    EXPECT_EQ(header.find(outerId), std::string::npos);
    EXPECT_NE(header.find(innerId + "\r\n"), std::string::npos);
    EXPECT_EQ(header.find("message/partial"), std::string::npos);
    EXPECT_EQ(header.rfind("Subject: Split file (01/02)\r\n", 0), std::string::npos);
    EXPECT_NE(header.find("Subject: Split file (01/02)\r\n"), std::string::npos);
    EXPECT_NE(header.find("Content-Type: multipart/mixed; boundary=\"-\"\r\n"), std::string::npos);
    EXPECT_EQ(r.parts[0].contentType, "multipart/mixed");
    // The merged header is measured like any other: up to the body without the empty line.
    EXPECT_EQ(r.parts[0].length, BodyStart(r.out) - 2);

    // Kept as it is: a text part under the outer header.
    Result kept = Parse(first, true, {}, true);
    EXPECT_EQ(kept.parts, (std::vector<Part>{Message(kept.out), Part{2, BodyStart(kept.out),
                                                                     uint32_t(kept.out.size()) - BodyStart(kept.out), 1,
                                                                     1, 1, false, "", "text/plain", "us-ascii"}}));

    // A later piece carries no enclosed header, so nothing is merged and its body is one text
    // part.
    Result second = Parse(Fixture("mpack_partial.02"));
    EXPECT_EQ(second.parts, (std::vector<Part>{Message(second.out),
                                               Part{2, BodyStart(second.out),
                                                    uint32_t(second.out.size()) - BodyStart(second.out), 1, 1, 1,
                                                    false, "", "text/plain", "us-ascii"}}));
}

TEST_F(BodyLineProcessorTest, OversizedMergedPartialHeaderKeepsWholeLines)
{
    // Fields written without a blank after the colon grow by one character each when
    // the header is rebuilt: the rebuilt header no longer fits.
    std::string outer = "MIME-Version: 1.0\nContent-Type: message/partial; number=1; total=2; id=\"x\"\n";
    // Stops less than 200 characters below the limit. An X-Long line has 69 characters with its CR
    // LF and 70 once a blank is put behind the colon, so enough of them push the rebuilt header
    // over the limit.
    while (Crlf(outer).size() < BodyTaskStreamBase::kHeaderBufferSize - 200)
        outer += "X-Long:" + std::string(60, 'v') + "\n";
    std::string input = outer + "\nSubject: inner\nContent-Type: text/plain\n\nbody\n";
    Result r = Parse(input);
    // The header block: whole rebuilt lines up to the buffer's size. The enclosed
    // header no longer fits behind it and follows as text, lost nowhere.
    uint32_t headerEnd = r.parts[0].length;
    EXPECT_LE(headerEnd, BodyTaskStreamBase::kHeaderBufferSize);
    EXPECT_GT(headerEnd, BodyTaskStreamBase::kHeaderBufferSize - 100);
    const std::string tail = "Subject: inner\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
    std::string rest = r.out.substr(headerEnd);
    // Part of the enclosed header still fitted. The assertion also keeps the subtraction below
    // from wrapping.
    ASSERT_LT(rest.size(), tail.size());
    // The number of characters of the enclosed message that went into the header block. The two
    // checks that follow prove that the header ends with exactly that beginning and the body holds
    // exactly the remainder.
    size_t inHeader = tail.size() - rest.size();
    EXPECT_EQ(rest, tail.substr(inHeader));
    EXPECT_EQ(r.out.substr(headerEnd - inHeader, inHeader), tail.substr(0, inHeader));
    std::string header = r.out.substr(0, headerEnd);
    // Walks through the header block line by line; a line cut in the middle would match none of
    // the permitted ones.
    for (size_t at = 0; at < header.size();) {
        size_t end = header.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string line = header.substr(at, end - at);
        EXPECT_TRUE(line == "MIME-Version: 1.0" || line == "X-Long: " + std::string(60, 'v') ||
                    line == "Subject: inner" || line == "Content-Type: text/plain")
            << line;
        at = end + 2;
    }

}

TEST_F(BodyLineProcessorTest, OversizedHeaderEndsWhereItNoLongerFitsAndLosesNothing)
{
    std::string input = "Subject: big\n";
    // The filler lines have 94 to 96 characters with their CR LF, about 38,000 together, which is
    // more than the header buffer takes.
    for (int i = 0; i < 400; ++i)
        input += "X-Filler-" + std::to_string(i) + ": " + std::string(80, 'x') + "\n";
    input += "\nbody\n";
    Result r = Parse(input);
    EXPECT_EQ(r.out, Crlf(input));
    ASSERT_GE(r.parts.size(), 2u);
    EXPECT_LE(r.parts[0].length, BodyTaskStreamBase::kHeaderBufferSize);
    // No filler line is longer than 96 characters, so a gap of 100 or more would mean that the
    // header ended before it had to.
    EXPECT_GT(r.parts[0].length, BodyTaskStreamBase::kHeaderBufferSize - 100);
    EXPECT_EQ(r.parts[1].start, r.parts[0].length + 2);
}

// The missing empty line is supplied, so the output is a complete message. Its text part is still
// listed, with length 0 at the very end, and no body line is counted.
TEST_F(BodyLineProcessorTest, FinishInsideTheHeaderEndsItWithAnEmptyLine)
{
    Result r = Parse("From: a@example.org\nSubject: s\n");
    EXPECT_EQ(r.out, Crlf("From: a@example.org\nSubject: s\n\n"));
    EXPECT_EQ(r.parts, (std::vector<Part>{Message(r.out), Text(uint32_t(r.out.size()), uint32_t(r.out.size()))}));
    EXPECT_EQ(r.bodyLines, 0u);
}

// For a message that arrives in sections, each with a header of its own. The second header goes
// neither into the output nor into the line count, and the body continues: there is one end with
// two lines, and the one restart comes from Finish.
TEST_F(BodyLineProcessorTest, SkippedSectionHeaderIsDroppedAndUncounted)
{
    RecordingStream stream(true);
    std::string first = kHeader + "line one\n";
    stream.ConsumePlain(first.data(), first.size());
    stream.SkipSectionHeader();
    std::string next = "Path: x\nSubject: again\n\nline two\n";
    stream.ConsumePlain(next.data(), next.size());
    stream.Finish();
    EXPECT_EQ(stream.out, Crlf(kHeader + "line one\nline two\n"));
    EXPECT_EQ(stream.ends, (std::vector<uint32_t>{2}));
    EXPECT_EQ(stream.restarts, 1);
}

// Runs the stream with extraction switched on, saving into a new temporary directory for each
// test. A test changes m_settings before it calls Extract, because the stream takes its copy when
// it is constructed.
class ExtractionTest : public BodyLineProcessorTest {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("extract");
        m_settings.attachmentDir = m_dir;
    }
    void TearDown() override
    {
        // Removes the files first and then lets the base class put its parameter back.
        std::filesystem::remove_all(m_dir);
        BodyLineProcessorTest::TearDown();
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        // A directory is iterated in no particular order, so the names are sorted before they are
        // compared. Links are listed by their own names, even when their target is missing.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The stream reported one file that was not saved, to be saved under that path.
    static void ExpectOneFailure(RecordingStream& stream, const std::string& path)
    {
        std::vector<BodyTaskStreamBase::SaveFailure> failures = stream.TakeSaveFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].path, path);
        EXPECT_FALSE(failures[0].reason.empty());
        // The first call emptied the list, so a failure is reported once and not again.
        EXPECT_TRUE(stream.TakeSaveFailures().empty());
    }
    // Saving is complete when this returns, since Feed also finishes the message. The stream is
    // handed back so that the test can look at its output and records.
    std::unique_ptr<RecordingStream> Extract(const std::string& input)
    {
        auto stream = std::make_unique<RecordingStream>(true, m_settings, false, true);
        Feed(*stream, input, Feeding::Blocks);
        return stream;
    }

    std::string m_dir;
    BodyFolderSettings m_settings;
    // The reasons of failed saves are the program's texts.
    testsupport::ArchiveStrings m_strings;
};

TEST_F(ExtractionTest, UuencodedFileIsSavedAndItsTextReplaced)
{
    const std::string original = DecoderFixture("data.bin");
    std::string input = kHeader + "Before.\n" + DecoderFixture("sharutils.uue") + "After.\n";
    // The encoded lines give way to a notice naming the saved file; only the "end" line remains
    // behind it. An undamaged file is treated the same under both decode-error actions.
    m_settings.removeSavedText = true;
    for (int action : {0, 1}) {
        SCOPED_TRACE(action);
        m_settings.decodeErrorAction = action;
        auto stream = Extract(input);
        // Entry 0 is the message, 1 the text before the file and 2 the file.
        const Attachment& file = stream->Records().GetAtConst(2);
        ASSERT_EQ(file.path, m_dir + "/data.bin");
        EXPECT_TRUE(testsupport::ReadFileText(file.path) == original);
        EXPECT_EQ(file.status, 0);
        EXPECT_TRUE(file.external);
        std::string notice = FormatSavedNotice(file);
        EXPECT_NE(notice.find(file.path), std::string::npos);
        EXPECT_EQ(stream->out, Crlf(kHeader + "Before.\n") + notice + "end\r\nAfter.\r\n");
        EXPECT_EQ(Files(), std::vector<std::string>{"data.bin"});
        // Frees the name for the next round, which expects data.bin again and not a numbered
        // variant.
        std::filesystem::remove(file.path);
    }
    // Kept text: the output is the whole input and the file is saved beside it.
    m_settings.removeSavedText = false;
    auto kept = Extract(input);
    EXPECT_EQ(kept->out, Crlf(input));
    EXPECT_TRUE(testsupport::ReadFileText(m_dir + "/data.bin") == original);
    EXPECT_FALSE(kept->Records().GetAtConst(2).external);
}

// The three yEnc pieces are joined into one file. The encoded text stays in the output, as nothing
// here asks for its removal.
TEST_F(ExtractionTest, MultiPartYencAndMimePartsAreSaved)
{
    const std::string original = DecoderFixture("data.bin");
    std::string yenc = kHeader + DecoderFixture("uuenview_yenc.001") + DecoderFixture("uuenview_yenc.002") +
                       DecoderFixture("uuenview_yenc.003");
    auto y = Extract(yenc);
    EXPECT_TRUE(testsupport::ReadFileText(m_dir + "/data.bin") == original);
    EXPECT_EQ(y->out, Crlf(yenc));
    // Otherwise the MIME attachment of the same name could not be saved as data.bin.
    std::filesystem::remove(m_dir + "/data.bin");

    auto mime = Extract(DecoderFixture("mpack.msg"));
    EXPECT_TRUE(testsupport::ReadFileText(m_dir + "/data.bin") == original);
    EXPECT_EQ(Files(), std::vector<std::string>{"data.bin"});
}

// A yEnc file saved as it arrives with damage, under each decode-error action: the
// stream tells the damage (what was wrong, where the file went), the file is kept,
// kept with its text replaced, or deleted, and nothing is saved past its size.
TEST_F(ExtractionTest, ADamagedFileIsToldAndTreatedAsTheFolderSays)
{
    const std::string data = damagedyenc::FileBytes(3);
    for (damagedyenc::Damage damage : {damagedyenc::Damage::PartCrc, damagedyenc::Damage::Overlap,
                                       damagedyenc::Damage::PastSize, damagedyenc::Damage::MissingPart}) {
        for (int action : {0, 1, 2}) {
            SCOPED_TRACE(std::string(damagedyenc::DamageName(damage)) + " " + std::to_string(action));
            std::string input = kHeader;
            for (const std::string& part : damagedyenc::Parts(data, damage, "d.bin"))
                input += part;
            m_settings.decodeErrorAction = action;
            auto stream = Extract(input);
            // Reported apart from the save failures: a damaged file was written, whereas a failed
            // save leaves no file from this message.
            std::vector<BodyTaskStreamBase::DamagedFile> damaged = stream->TakeDamagedFiles();
            ASSERT_EQ(damaged.size(), 1u) << ::testing::PrintToString(Files());
            EXPECT_EQ(damaged[0].path, m_dir + "/d.bin");
            EXPECT_EQ(damaged[0].action, action);
            EXPECT_FALSE(damaged[0].faults.empty());
            if (action == 2) {
                EXPECT_TRUE(Files().empty()) << ::testing::PrintToString(Files());
            } else {
                ASSERT_EQ(Files(), std::vector<std::string>{"d.bin"});
                EXPECT_LE(std::filesystem::file_size(m_dir + "/d.bin"), damagedyenc::kSize);
            }
            // Only action 1 lets a note take the place of the encoded text.
            EXPECT_EQ(stream->out == Crlf(input), action != 1);
            // Action 0 and 1 leave d.bin behind, so the directory is emptied and made again to
            // give each combination the same start.
            std::filesystem::remove_all(m_dir);
            std::filesystem::create_directories(m_dir);
        }
    }
}

// A MIME message whose one part carries the name.
std::string NamedPart(const std::string& name, const std::string& subject = "s")
{
    // There is no preamble, so the part is always entry 1 behind the message's entry 0. The
    // payload is the same for each name, which lets the tests check the content without regard to
    // the name.
    return "Subject: " + subject + "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
           "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
           "Content-Disposition: attachment; filename=\"" + name + "\"\n\n" + EncodeBase64(std::string("payload")) +
           "\n--b--\n";
}

TEST_F(ExtractionTest, NamesFromOutsideStayInTheDirectory)
{
    // Climbing paths with either kind of slash, the two directory names, a leading dash that
    // commands would take for an option, a name longer than file systems allow, and an absolute
    // path.
    const std::string cases[] = {"../../x", "..\\..\\x", ".", "..", "-rf", std::string(400, 'n') + ".txt",
                                 "/etc/passwd"};
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        auto stream = Extract(NamedPart(name));
        std::vector<std::string> files = Files();
        ASSERT_EQ(files.size(), 1u);
        const std::string& saved = files[0];
        // 255 bytes is the usual limit for one name on Linux file systems, so the 400 characters
        // have to be shortened before the file is created.
        EXPECT_LE(saved.size(), 255u);
        EXPECT_NE(saved[0], '.');
        EXPECT_NE(saved[0], '-');
        EXPECT_EQ(testsupport::ReadFileText(m_dir + "/" + saved), "payload");
        EXPECT_EQ(stream->Records().GetAtConst(1).path, m_dir + "/" + saved);
        std::filesystem::remove(m_dir + "/" + saved);
    }
    // Named after a hostile subject: the subject's last component only, the name's
    // extension kept.
    m_settings.nameAfterSubject = true;
    // The subject supplies "evil" and the attachment's own name supplies ".bin".
    auto stream = Extract(NamedPart("a.bin", "../../../tmp/evil"));
    EXPECT_EQ(Files(), std::vector<std::string>{"evil.bin"});
}

// Goes through three ways a save can fail, each with its own status: 4 when the name is already
// reserved, 2 when a file is in the way, and 1 when no file can be created. The text stays in the
// output each time, so the attachment is not lost.
TEST_F(ExtractionTest, FailuresLeaveTheTextAndRecordAStatus)
{
    std::string input = NamedPart("a.bin");
    // A reserved name under the mode that only tests it.
    m_settings.uniqueMode = UniqueMgr::MODE_TEST;
    {
        // Holds the reservation until the end of this block; the extraction must run inside it to
        // find the name taken.
        UniqueName holder;
        ASSERT_TRUE(UniqueMgr::Instance().MakeUniqueName(m_dir, "a.bin", UniqueMgr::MODE_TEST, holder));
        auto stream = Extract(input);
        EXPECT_EQ(stream->Records().GetAtConst(1).status, 4);
        EXPECT_EQ(stream->out, Crlf(input));
        ExpectOneFailure(*stream, m_dir + "/a.bin");
    }
    // A file that appeared under a name taken without testing is never replaced: the
    // save fails and the text stays, even where saved text is to be replaced.
    m_settings.uniqueMode = UniqueMgr::MODE_ACCEPT;
    m_settings.removeSavedText = true;
    m_settings.decodeErrorAction = 1;
    testsupport::WriteFileText(m_dir + "/a.bin", "someone else's");
    {
        auto stream = Extract(input);
        EXPECT_EQ(stream->Records().GetAtConst(1).status, 2);
        EXPECT_EQ(stream->out, Crlf(input));
        EXPECT_EQ(testsupport::ReadFileText(m_dir + "/a.bin"), "someone else's");
        // The failed attempt must not leave a temporary file next to the existing one.
        EXPECT_EQ(Files(), std::vector<std::string>{"a.bin"});
        ExpectOneFailure(*stream, m_dir + "/a.bin");
        std::filesystem::remove(m_dir + "/a.bin");
    }
    // A directory where no file can be created.
    m_settings.uniqueMode = UniqueMgr::MODE_NUMBER;
    m_settings.attachmentDir = m_dir + "/missing";
    auto stream = Extract(input);
    EXPECT_EQ(stream->Records().GetAtConst(1).status, 1);
    EXPECT_EQ(stream->out, Crlf(input));
    // The missing directory was not created either: it would be listed here by its name.
    EXPECT_EQ(Files(), std::vector<std::string>{});
    ExpectOneFailure(*stream, m_dir + "/missing/a.bin");
}

// A symbolic link in the folder takes its name, even one whose target is missing: the
// file goes to a numbered name beside it, and nothing is written through the link.
TEST_F(ExtractionTest, ABrokenLinkInTheFolderTakesItsName)
{
    // Both links point to the same missing target. A write through either of them would create a
    // file called "missing" in the directory, which is what the checks below look for.
    for (const char* name : {"evil.bin", "TEMP.TMP"})
        ASSERT_EQ(symlink("missing", (m_dir + "/" + name).c_str()), 0);
    auto stream = Extract(NamedPart("evil.bin"));
    const Attachment& file = stream->Records().GetAtConst(1);
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.path, m_dir + "/evil1.bin");
    EXPECT_EQ(testsupport::ReadFileText(m_dir + "/evil1.bin"), "payload");
    EXPECT_TRUE(stream->TakeSaveFailures().empty());
    // Both links are still in place, and the numbered file is the only addition.
    EXPECT_EQ(Files(), (std::vector<std::string>{"TEMP.TMP", "evil.bin", "evil1.bin"}));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/missing"));

    // Where the name may not be numbered, the save fails, and says so.
    m_settings.uniqueMode = UniqueMgr::MODE_TEST;
    stream = Extract(NamedPart("evil.bin"));
    EXPECT_EQ(stream->Records().GetAtConst(1).status, 4);
    ExpectOneFailure(*stream, m_dir + "/evil.bin");
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/missing"));
}

// The name is decoded as the sender wrote it before the file-name rules apply, also
// for the file-type test; on disk it is UTF-8.
TEST_F(ExtractionTest, NamesAreSavedAsSendersWriteThem)
{
    // Restricts saving to the listed extensions. The encoded names end in "?=", so they pass this
    // test only if they are decoded first.
    m_settings.fileTypes = 2;
    m_settings.extensions = "txt exe";
    // Two cases contain U+202E, which reverses the display direction: "report-" followed by it and
    // "fdp.exe" is shown like "report-exe.pdf". The character is removed from the saved name, so
    // the real extension is visible.
    const struct {
        std::string name;
        std::string saved;
    } cases[] = {
        {"=?UTF-8?B?R3LDvMOfZS50eHQ=?=", "Gr\xC3\xBC\xC3\x9F" "e.txt"},
        {"=?iso-8859-1?Q?caf=E9.txt?=", "caf\xC3\xA9.txt"},
        {"report-\xE2\x80\xAE" "fdp.exe", "report-fdp.exe"},
        {"=?UTF-8?B?cmVwb3J0LeKArmZkcC5leGU=?=", "report-fdp.exe"},
        {"=?utf-8?Q?..=2F..=2Fnotes.txt?=", "notes.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = Extract(NamedPart(c.name));
        EXPECT_EQ(Files(), std::vector<std::string>{c.saved});
        EXPECT_EQ(testsupport::ReadFileText(m_dir + "/" + c.saved), "payload");
        std::filesystem::remove(m_dir + "/" + c.saved);
    }
}

// An attachment named only in the extended form (RFC 2231) is saved under its decoded
// name, whole or in numbered sections, and the file-name rules still hold for it. The
// locales are those of a first start. Under UTF-8 the name is kept as the sender wrote
// it; under an 8-bit page a name in a script the page lacks keeps that page (its
// characters become '_'), never another locale's bytes.
TEST_F(ExtractionTest, NamesGivenOnlyInTheExtendedFormNameTheSavedFile)
{
    // Page 65001 is UTF-8 and 1252 the Western Windows page. The euro sign and the accented
    // letters exist in both, so those names are expected unchanged; the two Japanese characters
    // are missing from 1252 and become two underscores.
    for (unsigned page : {65001u, 1252u}) {
        // Lives for one pass of the loop, so the locales are set up anew for each page.
        testsupport::ShippedLocales locales(page);
        struct Case {
            const char* disposition;
            const char* saved;  // UTF-8, as the file system holds it
        } cases[] = {
            {"attachment; filename*=utf-8''%E2%82%AC%20rates.pdf", "\u20AC rates.pdf"},
            {"attachment;\n filename*0*=iso-8859-1''Gr%FC%DFe%20an;\n filename*1=\" alle.txt\"",
             "Gr\u00FC\u00DFe an alle.txt"},
            {"attachment; filename*0=\"long \"; filename*1=\"name \"; filename*2=\"in three.txt\"",
             "long name in three.txt"},
            {"attachment; filename=\"_.zip\"; filename*=UTF-8''..%2F..%2Fcaf%C3%A9.zip", "caf\u00E9.zip"},
            {"attachment; filename*=utf-8''%E8%A1%A8%E7%A4%BA.pdf", page == 65001 ? "\u8868\u793A.pdf" : "__.pdf"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.disposition) + " " + std::to_string(page));
            const std::string input = "Subject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                                      "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
                                      "Content-Disposition: " + std::string(c.disposition) + "\n\n" +
                                      EncodeBase64(std::string("payload")) + "\n--b--\n";
            auto stream = Extract(input);
            // An assertion rather than an expectation, because the next lines open and remove the
            // file under this name.
            ASSERT_EQ(Files(), std::vector<std::string>{c.saved});
            EXPECT_EQ(testsupport::ReadFileText(m_dir + "/" + c.saved), "payload");
            std::filesystem::remove(m_dir + "/" + c.saved);
        }
    }
}

TEST_F(ExtractionTest, FileTypesOutsideTheListAreNotExtracted)
{
    m_settings.fileTypes = 2;
    // The list may be separated by commas, blanks or tabs, an extension may have a leading dot,
    // and case does not matter: ".ZIP" admits a.zip.
    m_settings.extensions = "jpg, .ZIP\tgif";
    Extract(NamedPart("a.bin"));
    EXPECT_EQ(Files(), std::vector<std::string>{});
    Extract(NamedPart("a.zip"));
    EXPECT_EQ(Files(), std::vector<std::string>{"a.zip"});
}

// A yEnc file in two parts as an encoder that leaves line-start dots alone writes
// it (every fifth line begins with one), each part with its CRCs.
std::string YencTwoParts(std::string& data)
{
    // A fixed seed, so the bytes and the positions derived from them are the same on each run.
    std::mt19937 random(11);
    data.resize(5000);
    for (char& c : data)
        c = char(random());
    // The first part holds bytes 1 to 2600 and the second 2601 to 5000. The =ypart line counts
    // from 1 and includes its end, hence begin + 1 next to an unchanged end.
    const size_t half = 2600;
    Crc32 file;
    std::string text;
    for (int part = 1; part <= 2; ++part) {
        const size_t begin = part == 1 ? 0 : half, end = part == 1 ? half : data.size();
        text += "=ybegin part=" + std::to_string(part) + " total=2 line=64 size=" + std::to_string(data.size()) +
                " name=run.bin\n=ypart begin=" + std::to_string(begin + 1) + " end=" + std::to_string(end) + "\n";
        std::string line;
        int lines = 0;
        for (size_t i = begin; i < end; ++i) {
            if (line.empty() && ++lines % 5 == 2)
                data[i] = char('.' - 42);
            const unsigned char b = static_cast<unsigned char>(data[i] + 42);
            // These four values cannot stand in a line as they are. They are written as "=" and
            // the value plus 64: an encoded "=" (61) becomes "=" and "}" (125).
            if (b == 0 || b == '\n' || b == '\r' || b == '=')
                line += '=', line += char(b + 64);
            else
                line += char(b);
            // An escaped pair at the end may bring a line to 65 characters, since a pair is never
            // split between lines.
            if (line.size() >= 64 || i + 1 == end) {
                text += line + "\n";
                line.clear();
            }
        }
        // The checksums are taken after the loop above, which may still have changed bytes of this
        // part. One covers the part, the other runs on through both parts.
        Crc32 crc;
        crc.Update(reinterpret_cast<const unsigned char*>(data.data() + begin), end - begin);
        file.Update(reinterpret_cast<const unsigned char*>(data.data() + begin), end - begin);
        char crcs[64];
        snprintf(crcs, sizeof crcs, " pcrc32=%08x", crc.Value());
        text += "=yend size=" + std::to_string(end - begin) + " part=" + std::to_string(part) + crcs;
        if (part == 2) {
            snprintf(crcs, sizeof crcs, " crc32=%08x", file.Value());
            text += crcs;
        }
        text += "\n";
    }
    return text;
}

// Text as a server sends it: line-start dots doubled, the end line behind.
std::string Dotted(const std::string& crlf)
{
    std::string out;
    for (size_t at = 0; at < crlf.size();) {
        size_t end = crlf.find('\n', at);
        end = end == std::string::npos ? crlf.size() : end + 1;
        // Doubles a dot at the start of a line, as the mail and news protocols require, because a
        // line with a single dot marks the end. That end line is added on return.
        if (crlf[at] == '.')
            out += '.';
        out.append(crlf, at, end - at);
        at = end;
    }
    return out + ".\r\n";
}

// yEnc data taken in runs of lines (one write to the output, the decoder line by
// line) gives what the line-at-a-time path gives, wherever the received blocks are
// cut: the stored text, the part list, the line count, the saved file and its status.
TEST_F(ExtractionTest, YencRunsGiveWhatLinesGive)
{
    std::string data;
    const std::string whole = YencTwoParts(data);
    const size_t firstEnd = whole.find("=yend");
    const size_t firstEndLine = whole.find('\n', firstEnd) + 1;
    // Four line ends on from the =ypart line: the first ends that line itself, so the position
    // lies behind three data lines.
    const size_t thirdData = [&] {
        size_t at = whole.find("=ypart");
        for (int i = 0; i < 4; ++i)
            at = whole.find('\n', at) + 1;
        return at;
    }();
    // The first digit of the second part's own checksum; the 7 is the length of "pcrc32=".
    const size_t badCrc = whole.find("pcrc32=", whole.find("part=2 pcrc32")) + 7;
    struct Case {
        const char* name;
        std::string body;
        bool fileWhole; // the saved file holds the original bytes
        bool decodes;
    };
    // In the second case a digit is replaced by one that surely differs, so the bytes are right
    // but the status is not. "<CR>" in the last case is a placeholder that becomes a bare carriage
    // return further down.
    const Case cases[] = {
        {"whole", whole, true, true},
        {"a bad part CRC", whole.substr(0, badCrc) + (whole[badCrc] == '0' ? "1" : "0") + whole.substr(badCrc + 1),
         true, false},
        {"a part without its end line", whole.substr(0, firstEnd) + whole.substr(firstEndLine), false, false},
        {"lines the run leaves to the line path",
         whole.substr(0, thirdData) + "abc<CR>def\n" + std::string(9000, 'x') + "\n=yjunk and more text\n" +
             whole.substr(thirdData),
         false, false},
    };
    // What two runs have to agree on. The status stays -1 when no yEnc file was saved.
    struct Outcome {
        std::string out;
        std::vector<Part> parts;
        std::vector<uint32_t> ends;
        std::string file;
        int status = -1;
        bool operator==(const Outcome&) const = default;
    };
    // Feeds the text in two blocks cut at `cut` (or line by line, cut npos).
    auto run = [&](const std::string& text, bool dotted, bool runs, size_t cut) {
        RecordingStream stream(true, m_settings, false, true, runs);
        // Leaves out empty pieces, which arise when the cut lies at the start or the end of the
        // text. The last argument tells the stream whether the dots are still doubled.
        auto consume = [&](size_t at, size_t n) {
            if (n != 0)
                stream.Consume(text.data() + at, n, !dotted);
        };
        if (cut == std::string::npos) {
            for (size_t at = 0; at < text.size();) {
                // If no line feed is left, find gives npos, the minimum becomes the last index,
                // and the piece ends exactly at the end of the text.
                size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
                consume(at, end - at);
                at = end;
            }
        } else {
            consume(0, cut);
            consume(cut, text.size() - cut);
        }
        stream.Finish();
        Outcome o{stream.out, stream.Parts(), stream.ends, {}};
        for (const Attachment& a : stream.Records().Records())
            if (a.encoding == 8 && !a.path.empty()) {
                o.file = testsupport::ReadFileText(a.path);
                o.status = a.status;
                // The next run has to find the name free again, or it would save under another one
                // and its part list or status could differ.
                std::filesystem::remove(a.path);
            }
        return o;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text after the file shows whether the stream finds its way back to normal lines.
        // Crlf drops the carriage returns, so the one inside a line is put in afterwards.
        std::string plain = Crlf(kHeader + c.body + "After.\n");
        // A carriage return inside a line (Crlf drops them all).
        if (size_t at = plain.find("<CR>"); at != std::string::npos)
            plain.replace(at, 4, "\r");
        const std::string dotted = Dotted(plain);
        // The reference: plain text, line by line, without runs. It is checked against the table
        // first, so the later comparisons do not merely show that the runs agree with each other.
        const Outcome expected = run(plain, false, false, std::string::npos);
        ASSERT_EQ(expected.file == data, c.fileWhole);
        // Status 0 stands for a file that decoded without a fault, 3 for one that was saved
        // although something was wrong.
        EXPECT_EQ(expected.status, c.decodes ? 0 : 3);
        // A cut at the very end makes this a single block, so undoing the doubled dots is tested
        // apart from cutting.
        EXPECT_EQ(run(dotted, true, false, dotted.size()), expected);
        EXPECT_EQ(run(plain, false, true, std::string::npos), expected);
        // Cuts inside a line's CR LF, inside "=y", at a stuffed dot and the byte
        // behind it, and around the lines the run does not take.
        std::vector<size_t> cuts;
        // Adding 1 puts the cut between the CR and the LF. The first 24 line ends are enough for
        // this; they cover the headers and the start of the data.
        for (size_t at = dotted.find("\r\n"); at != std::string::npos && cuts.size() < 24;
             at = dotted.find("\r\n", at + 2))
            cuts.push_back(at + 1);
        // Each mark is cut before it and one and two bytes further on, wherever it occurs in the
        // text.
        for (const char* mark : {"=y", "\n.", "\r\n..", "abc", "xxx\r\n="})
            for (size_t at = dotted.find(mark); at != std::string::npos; at = dotted.find(mark, at + 1))
                for (size_t d = 0; d <= 2; ++d)
                    cuts.push_back(at + d);
        for (size_t cut : cuts) {
            SCOPED_TRACE(cut);
            ASSERT_EQ(run(dotted, true, true, cut), expected);
            // The plain text is shorter than the dotted one, so the cut is limited to its size.
            // The same numbers fall on somewhat different places there, which adds further cuts.
            const size_t plainCut = std::min(cut, plain.size());
            ASSERT_EQ(run(plain, false, true, plainCut), expected);
        }
    }
}

// A uuencoded line states its byte count in its first character, as the code minus 32: "M" is 77
// and gives 45. The grave accent stands for zero, as the blank does. The result 100 is more than a
// line can hold and marks characters that state no count.
TEST(UuLineCountIndexTest, Table)
{
    EXPECT_EQ(UuLineCountIndex('`'), 0);
    EXPECT_EQ(UuLineCountIndex(' '), 0);
    EXPECT_EQ(UuLineCountIndex('a'), 1);
    EXPECT_EQ(UuLineCountIndex('M'), 45);
    EXPECT_EQ(UuLineCountIndex('b'), 100);
    EXPECT_EQ(UuLineCountIndex('\x1f'), 100);
}

} // namespace bodylinetest
