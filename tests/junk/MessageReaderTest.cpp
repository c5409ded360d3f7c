/*
 * Tests the reader that turns a mail folder into lines, bytes and tokens. It covers where messages
 * start, how headers are unfolded and filtered, how MIME parts are found and decoded, and which
 * faults are reported. Most cases build a small message as text, run it to the end and compare the
 * lines or tokens; some drive a reader by hand to look at its state on the way. That state follows
 * the line just delivered, so it is asked for before the next one is read. Verbose mode and the
 * diagnostic stream are process-wide and are put back after use.
 */
#include "junk/AnnoyFilterError.h"
#include "junk/Dictionary.h"
#include "junk/reader/MessageReader.h"
#include "tests/junk/ReaderSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using readertest::Lines;
using readertest::Tokens;
using readertest::VerboseCapture;

namespace {

using LineList = std::vector<std::string>;

// The lines delivered with a '*' in front of each line that started a message.
LineList MarkedLines(const std::string& text)
{
    std::istringstream in(text);
    messageReader reader(&in, 0);
    LineList lines;
    std::string line;
    // The mark is asked for inside the loop because it describes the line just delivered.
    while (reader.NextLine(line))
        lines.push_back((reader.FirstLineOfMessage() ? "*" : "") + line);
    return lines;
}

bool Has(const LineList& list, const std::string& item)
{
    // Compares whole lines, so "inner" is not found in "Subject: inner".
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string ReaderData(const std::string& name)
{
    return testsupport::ReadFileText(testsupport::SourceDir() + "/tests/junk/data/" + name);
}

} // namespace

// A "From " line counts as a separator only after an empty line, and that empty line is still
// delivered as the end of the body before it. Text in front of the first header line comes through
// unmarked.
TEST(JunkMessageReader, WhereMessagesStart)
{
    struct Case {
        std::string text;
        LineList lines;
    } cases[] = {
        // A stream that begins with a header line starts its message there.
        {"Subject: hi\n\nbody\n", {"*Subject: hi", "", "body"}},
        // A "From " line without an empty line before it is body text.
        {"From a@b\nSubject: x\n\nline\nFrom b\n", {"*From a@b", "Subject: x", "", "line", "From b"}},
        {"From a@b\nSubject: x\n\nline\n\nFrom b\nSubject: y\n\nz\n",
         {"*From a@b", "Subject: x", "", "line", "", "*From b", "Subject: y", "", "z"}},
        // Nothing starts a message before its first line that is not blank.
        {"\n  indented\nSubject: s\n\nb\n", {"", "  indented", "*Subject: s", "", "b"}},
        // Line ends and trailing blanks go; 0xA0 is not white space.
        {"Subject: a \t\r\n\r\nb\xA0\r\n", {"*Subject: a", "", "b\xA0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, MarkedLines(c.text)) << c.text;
}

TEST(JunkMessageReader, HeaderLinesAreUnfoldedWithoutSeparator)
{
    // The line break and the blanks that start a continuation both go, so "word", "second" and
    // "third" run together. In the body, leading blanks are content and stay.
    EXPECT_EQ((LineList{"Subject: wordsecondthird", "X: y", "", "  body"}),
              Lines("Subject: word\n  second\n\tthird\nX: y\n\n  body\n"));
    // The continuation's CR stays out of the line.
    EXPECT_EQ((LineList{"Subject: ab", "", "body"}), Lines("Subject: a\r\n b\r\n\r\nbody\r\n"));
    // A folded header at the end of the stream.
    EXPECT_EQ((LineList{"Subject: ab"}), Lines("Subject: a\n b"));
}

// A sender could add headers that look like a classifier's verdict, so lines with such names are
// withheld from the message header. The same text in the body is ordinary content and must come
// through.
TEST(JunkMessageReader, ClassifierHeadersAreDroppedFromTheMessageHeaderOnly)
{
    struct Case {
        std::string line;
        bool delivered;
    } cases[] = {
        {"X-Annoyance-Filter-Class: junk", false},
        {"x-ANNOYANCE-filter-: 1", false},
        {"X-Annoyance-Filter: 1", true},  // no hyphen after the name
        {"X-Text-Classification: spam", false},
        {"x-popfile-link: http://x", false},
        {"X-Pelbo-Junk-Probability: 0.9", false},
        {"x-pelbo:", false},
        {"X-Pelbo", true},  // exactly seven bytes
        {"X-Pelbo  ", true},
        {"X-Pelbox", false},
    };
    for (const Case& c : cases) {
        // The reader strips trailing blanks, so the expected line is stripped too: "X-Pelbo  " is
        // delivered as "X-Pelbo".
        std::string trimmed = c.line.substr(0, c.line.find_last_not_of(' ') + 1);
        // The line stands once in the header and once in the body, between neighbours that show
        // nothing else was lost.
        LineList lines = Lines("Subject: s\n" + c.line + "\nTo: t\n\n" + c.line + "\n");
        LineList expected{"Subject: s"};
        if (c.delivered)
            expected.push_back(trimmed);
        expected.insert(expected.end(), {"To: t", "", trimmed});  // a body line always
        EXPECT_EQ(expected, lines) << c.line;
    }
    // The rejected line is unfolded before it is reported.
    VerboseCapture verbose;
    EXPECT_EQ((LineList{"Subject: s", "", "b"}), Lines("Subject: s\nX-Annoyance-Filter-A: yes\n  no\n\nb\n"));
    // The first line of the message names it, and its faults follow, indented. "yes" and "no" are
    // joined because unfolding comes before the check.
    EXPECT_EQ("Subject: s\n    Spoofed header rejected: X-Annoyance-Filter-A: yesno\n", verbose.Text());
}

// A quoted boundary ends at the closing quote, or at the end of the line if there is none. An
// unquoted one takes the rest of the line, so "abc; charset=x" is one boundary. The field has to
// stand at the start of the line and name a multipart type.
TEST(JunkMessageReader, MultipartBoundaries)
{
    struct Case {
        std::string header;
        bool mime;
        std::string boundary;
    } cases[] = {
        {"Content-Type: multipart/mixed; boundary=\"abc\"", true, "abc"},
        {"Content-Type: multipart/mixed; boundary=abc", true, "abc"},
        {"Content-Type: multipart/mixed; boundary=abc; charset=x", true, "abc; charset=x"},
        {"Content-Type: Multipart/Mixed; BOUNDARY=\"AbC\"", true, "AbC"},
        {"Content-Type: multipart/mixed;\n\tboundary=\"a b\"", true, "a b"},
        {"Content-Type: multipart/mixed; boundary=\"open", true, "open"},
        {"Content-Type: multipart/mixed", false, ""},
        {"Content-Type: text/plain; boundary=abc", false, ""},
        {"X-Content-Type: multipart/mixed; boundary=abc", false, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in("From a\n" + c.header + "\n\nbody\n");
        messageReader reader(&in, 0);
        std::string line;
        // Stops at the empty line that ends the header, when the Content-Type line has been
        // evaluated and the body has not yet been touched.
        while (reader.NextLine(line) && !line.empty()) {
        }
        EXPECT_EQ(c.mime, reader.IsMime()) << c.header;
        EXPECT_EQ(c.boundary, reader.Boundary()) << c.header;
    }
    // A CRLF message with the boundary on a continuation line still finds its parts.
    LineList lines = Lines("Content-Type: multipart/mixed;\r\n boundary=abc\r\n\r\n--abc\r\n"
                           "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\naGk=\r\n--abc--\r\n");
    // The decoded "hi" can appear only if the boundary on the folded line was recognised;
    // otherwise the base64 text would come through as it stands.
    EXPECT_TRUE(Has(lines, "hi"));
}

// The type, the file name and the transfer encoding together decide how a part is read: as text,
// as a byte stream searched for strings, or not at all. An executable file name turns an audio
// part into a byte stream, but does not bring back a skipped image.
TEST(JunkMessageReader, HowEachKindOfPartIsRead)
{
    // "word kernel32 GetProcAddress" with binary bytes around it, in base64.
    const std::string binary = "AAFQRQAAd29yZCBrZXJuZWwzMiBHZXRQcm9jQWRkcmVzcwAxMjM0NQA=";
    struct Case {
        std::string partHeader;
        std::string body;
        // The tokens are lowercase. For the image, the absent list also holds the base64 text
        // itself in lowercase, to show that the part is not read undecoded either.
        LineList present, absent;
    } cases[] = {
        {"Content-Type: image/gif; name=\"a.exe\"\nContent-Transfer-Encoding: base64", binary, {},
         {"word", "kernel32", "aafqrqaad29yzcbrzxjuzwwzmibhzxrqcm9jqwrkcmvzcwaxmjm0nqa"}},
        {"Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64", binary,
         {"kernel32", "getprocaddress"}, {"word", "pe", "12345"}},
        {"Content-Type: audio/wav; name=\"a.scr\"\nContent-Transfer-Encoding: base64", binary,
         {"kernel32", "getprocaddress"}, {"word"}},
        {"Content-Type: audio/wav\nContent-Disposition: attachment; filename=\"A.SCR\"\n"
         "Content-Transfer-Encoding: base64",
         binary, {"kernel32"}, {"word"}},
        {"Content-Type: audio/wav; name=\"a.wav\"", "rawwav words", {"rawwav", "words"}, {}},
        {"Content-Type: video/mpeg", "hidden words", {}, {"hidden", "words"}},
        {"Content-Type: image/jpeg", "hidden words", {}, {"hidden", "words"}},
        {"Content-Type: text/plain\nContent-Transfer-Encoding: x-uuencode", "hidden words", {}, {"hidden"}},
        {"Content-Type: plain/txt\nContent-Transfer-Encoding: base64", "aGVsbG8gd29ybGQ=", {"hello", "world"}, {}},
        {"Content-Type: text/html\nContent-Transfer-Encoding: 7BIT", "<b>bold</b>", {"bold"}, {}},
    };
    for (const Case& c : cases) {
        // A plain part follows the one under test. Its word "after" must be found whatever
        // happened to the part before it.
        std::string message = "From a\nSubject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n" +
                              c.partHeader + "\n\n" + c.body + "\n--b\nContent-Type: text/plain\n\nafter\n--b--\n";
        LineList tokens = Tokens(message);
        for (const std::string& t : c.present)
            EXPECT_TRUE(Has(tokens, t)) << c.partHeader << ": " << t;
        for (const std::string& t : c.absent)
            EXPECT_FALSE(Has(tokens, t)) << c.partHeader << ": " << t;
        EXPECT_TRUE(Has(tokens, "after")) << c.partHeader;  // the next part is read as before
    }
}

// The transfer encoding is undone first, then the character set is interpreted. A set such as
// iso-8859-1 leaves the bytes unchanged.
TEST(JunkMessageReader, TextPartsAreDecodedAndRewritten)
{
    struct Case {
        std::string partHeader, body, line;
    } cases[] = {
        {"Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable", "caf=C3=A9",
         "caf\xE9"},
        {"Content-Type: text/plain; charset=\"UTF-8\"", "\xE4\xB8\xAD!", " UCS-4E2D !"},
        {"Content-Type: text/plain; charset=gb2312", "\xB0\xA1\xB0\xA2", " GB2312-B0A1  GB2312-B0A2 "},
        {"Content-Type: text/plain; charset=GB2312-80", "\xB0\xA1", " GB2312-B0A1 "},
        {"Content-Type: text/plain; charset=euc-kr", "\xB0\xA1\xB0\xA2 \xB0\xA3", "KR-B0A1KR-B0A2 KR-B0A3"},
        {"Content-Type: text/plain; charset=big5", "\xA4\x40x", " Big5-A440 x"},
        {"Content-Type: text/plain; charset=iso-8859-1", "\xB0\xA1", "\xB0\xA1"},
        {"Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64", "5Lit", " UCS-4E2D "},
    };
    for (const Case& c : cases) {
        // The epilogue repeats bytes that a GB2312 or Korean part would rewrite, so an interpreter
        // left in place after its part would show.
        LineList lines = Lines("Content-Type: multipart/mixed; boundary=b\n\n--b\n" + c.partHeader + "\n\n" + c.body +
                               "\n--b--\nepilogue \xB0\xA1\n");
        EXPECT_TRUE(Has(lines, c.line)) << c.partHeader;
        EXPECT_TRUE(Has(lines, "epilogue \xB0\xA1")) << c.partHeader;  // rewriting ends with its part
    }
}

TEST(JunkMessageReader, DecoderCasesThroughTheReader)
{
    // The decoders' own cases once more, as the body of a quoted-printable part.
    struct Case {
        std::string in;
        LineList lines;
        // The number of faults, without the line that names the message.
        size_t reports;
    } cases[] = {
        {"caf=E9 ok=\nnext\n", {"caf\xE9 oknext"}, 0},
        {"soft=\r\nbreak\n", {"softbreak"}, 0},
        {"a=  \nb\n", {"ab"}, 0},
        {"a= x\nb\n", {"ab"}, 1},
        {"bad=ZZ escape\n", {"bad=ZZ escape"}, 1},
        {"low=e9=41\n", {"low\xE9" "A"}, 0},
        {"\nempty\n", {"", "empty"}, 0},
    };
    for (const Case& c : cases) {
        VerboseCapture verbose;
        // The whole message is a single part here, so the header lines come out in front of the
        // decoded body.
        LineList lines = Lines("Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n" + c.in);
        LineList expected{"Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable", ""};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("");  // the end of the stream ends the part
        EXPECT_EQ(expected, lines) << c.in;
        const std::string text = verbose.Text();
        // A report starts with one line naming the message, which is taken off when faults are
        // expected. One fault thus means two line ends in the text; no fault means no text.
        EXPECT_EQ(c.reports, size_t(std::count(text.begin(), text.end(), '\n')) - (c.reports ? 1 : 0)) << text;
    }

    // Bytes of a base64 part in byte-stream mode: random bytes encoded by Python.
    readertest::Definitions defs;
    std::istringstream in("Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n" +
                          ReaderData("b64_random.txt"));
    messageReader reader(&in, 0);
    // The reader keeps a pointer to the definition, which is declared before the reader and so
    // outlives it.
    reader.SetBinaryTokenDefinition(&defs.binary);
    std::string line;
    // The mode is checked before each line, so the loop stops as soon as the header has switched
    // the reader to bytes, with none of the body read as lines.
    while (!reader.ByteStreamMode() && reader.NextLine(line)) {
    }
    ASSERT_TRUE(reader.ByteStreamMode());
    std::string bytes;
    // A negative value is the end of the part. Bytes arrive as 0 to 255, so a NUL or 0xFF in the
    // data does not end the loop.
    for (int c = reader.NextByte(); c >= 0; c = reader.NextByte())
        bytes += char(c);
    EXPECT_EQ(ReaderData("b64_random.bin"), bytes);
    // Reaching the end of the part takes the reader out of byte mode by itself, and lines can be
    // read again.
    EXPECT_FALSE(reader.ByteStreamMode());
    EXPECT_TRUE(reader.NextLine(line));  // the part's end
    EXPECT_EQ("", line);
    EXPECT_FALSE(reader.NextLine(line));

    messageReader idle;
    // A reader that was given no stream is not in byte mode, and asking it for a byte must throw.
    EXPECT_THROW(idle.NextByte(), AnnoyFilterError);
}

// The inner multipart replaces the boundary of the outer one until it is closed. If the outer one
// were not restored, "--outer" would be taken for text and the last part would not be decoded.
TEST(JunkMessageReader, NestedAlternativeRestoresTheOuterBoundary)
{
    std::istringstream in("From a\nContent-Type: multipart/mixed; boundary=\"outer\"\n\npreamble\n"
                          "--outer\nContent-Type: multipart/alternative; boundary=\"inner\"\n\n"
                          "--inner\nContent-Type: text/plain\n\nalpha\n"
                          "--inner\nContent-Type: text/html\nContent-Transfer-Encoding: base64\n\n"
                          "PHA+YmV0YTwvcD4=\n--inner--\n"
                          "--outer\nContent-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n"
                          "gam=6Da\n--outer--\nepilogue\n");
    messageReader reader(&in, 0);
    LineList lines;
    std::string line;
    while (reader.NextLine(line))
        lines.push_back(line);
    EXPECT_TRUE(Has(lines, "alpha"));
    EXPECT_TRUE(Has(lines, "<p>beta</p>"));
    // The escape =6D is the letter "m", so "gam=6Da" becomes "gamma".
    EXPECT_TRUE(Has(lines, "gamma"));
    EXPECT_TRUE(Has(lines, "epilogue"));
    // Closing the outermost multipart does not clear its boundary, which can still be read after
    // the epilogue.
    EXPECT_EQ("outer", reader.Boundary());
    EXPECT_FALSE(Has(lines, "gam=6Da"));
}

// Without a Content-Type line the transfer encoding is ignored and the base64 text is delivered as
// it stands. With one the body is decoded, and an empty line marks the end of the part if the
// stream ends there. When another message follows instead, its first line comes directly after the
// decoded text.
TEST(JunkMessageReader, SinglePartMessagesWithATransferEncoding)
{
    EXPECT_EQ((LineList{"Subject: x", "Content-Transfer-Encoding: base64", "", "aGVsbG8gd29ybGQ="}),
              Lines("Subject: x\nContent-Transfer-Encoding: base64\n\naGVsbG8gd29ybGQ=\n"));
    EXPECT_EQ((LineList{"Content-Type: text/plain", "Content-Transfer-Encoding: base64", "", "hello world", ""}),
              Lines("Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\naGVsbG8gd29ybGQ=\n"));
    // A decoded body that ends at the next message's "From " line ends its message.
    EXPECT_EQ((LineList{"*From a", "Content-Type: text/plain", "Content-Transfer-Encoding: base64", "", "hi",
                        "*From b", "Subject: two", "", "x"}),
              MarkedLines("From a\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\naGk=\n\n"
                          "From b\nSubject: two\n\nx\n"));
}

// When a line holds an encoded word that can be decoded, the text around the words is lowercased
// and the payload keeps its case. Words that touch are joined, and a blank between two words
// stays. An unknown character set is reported and its bytes pass through unchanged. A malformed
// word leaves the whole line as received, capitals included.
TEST(JunkMessageReader, EncodedWords)
{
    struct Case {
        std::string line, delivered, report;
    } cases[] = {
        {"Subject: =?iso-8859-1?q?caf=E9?= Ok", "subject: caf\xE9 ok", ""},
        {"Subject: =?ISO-8859-1?Q?a_b?=", "subject: a_b", ""},
        {"Subject: =?UTF-8?B?Q2Fm?=", "subject: Caf", ""},  // the payload as received
        {"Subject: =?utf-8?b?5Lit5paH?=", "subject:  UCS-4E2D  UCS-6587 ", ""},
        {"Subject: =?gb2312?b?sKE=?=x", "subject:  GB2312-B0A1 x", ""},
        {"Subject: =?us-ascii?q?A?==?us-ascii?q?B?=", "subject: AB", ""},
        {"Subject: =?utf-8?b?QQ==?= =?iso-8859-1?q?B?=", "subject: A B", ""},
        {"Subject: =?koi8-r?q?abc?=", "subject: abc", "Header line: no interpreter for (koi8-r) character set."},
        {"Subject: =?x?q?abc", "Subject: =?x?q?abc", ""},           // no closing: left as it is
        {"Subject: =?x?z?abc?= Y", "Subject: =?x?z?abc?= Y", ""},   // no encoding: left as it is
    };
    for (const Case& c : cases) {
        VerboseCapture verbose;
        // The body repeats the form of an encoded word, which has a meaning only in headers and
        // must stay as it is.
        EXPECT_EQ((LineList{c.delivered, "", "=?iso-8859-1?q?body?="}), Lines(c.line + "\n\n=?iso-8859-1?q?body?=\n"))
            << c.line;
        // The report names the message by its first line as received, not by the decoded and
        // lowercased one.
        EXPECT_EQ(c.report.empty() ? "" : c.line + "\n    " + c.report + "\n", verbose.Text()) << c.line;
    }
}

// A message/rfc822 part opens a second header inside the body. The reader treats it as a message
// header, so classifier headers are dropped there too, and its identifier and boundary take the
// place of the outer ones.
TEST(JunkMessageReader, EnclosedMessages)
{
    std::istringstream in("From a\nMessage-ID: <Outer@X>\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                          "--b\nContent-Type: message/rfc822\n\n"
                          "Message-ID: <Inner@Y> more\nSubject: inner\nX-Pelbo-Folder: 1\n"
                          "Content-Type: multipart/mixed; boundary=\"c\"\n\n"
                          "--c\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\naW5uZXI=\n--c--\n--b--\n");
    messageReader reader(&in, 0);
    LineList lines;
    std::string line;
    while (reader.NextLine(line)) {
        lines.push_back(line);
        if (line == "Subject: inner") {
            EXPECT_TRUE(reader.InMessageHeader());
        }
    }
    EXPECT_TRUE(Has(lines, "inner"));
    EXPECT_FALSE(Has(lines, "X-Pelbo-Folder: 1"));
    // The identifier is lowercased and ends at the ">", so the word after it is left out.
    EXPECT_EQ("<inner@y>", reader.MessageId());
    EXPECT_EQ("c", reader.Boundary());
}

TEST(JunkMessageReader, DiagnosticsNameTheirMessageOnce)
{
    // The first message ends with two multiparts still open, "o" and "i". The next "From " line
    // must end both, and the second message is read as plain text again.
    const std::string text = "From a\nMessage-ID: <A@B>\nContent-Type: multipart/mixed; boundary=\"o\"\n\n"
                             "--o\nContent-Type: multipart/alternative; boundary=\"i\"\n\n"
                             "--i\nContent-Type: text/plain\n\nfirst\n\n"
                             "From b\nX-Annoyance-Filter-X: 1\nSubject: second\n\nbody\n";
    {
        VerboseCapture verbose;
        EXPECT_EQ((LineList{"*From a", "Message-ID: <A@B>", "Content-Type: multipart/mixed; boundary=\"o\"", "",
                            "--o", "Content-Type: multipart/alternative; boundary=\"i\"", "", "--i",
                            "Content-Type: text/plain", "", "first", "", "*From b", "Subject: second", "", "body"}),
                  MarkedLines(text));
        // The first message is named by its first line and its identifier, the second by its first
        // line alone because it has none. Its two faults share that one heading. The outer
        // boundary left over is noticed only when the second message has begun, so it is told
        // there.
        EXPECT_EQ("From a\nMessage-ID: <a@b>:\n    Unterminated MIME sentinel at end of message.\n"
                  "From b\n    Orphaned part boundary on stack: \"o\"\n"
                  "    Spoofed header rejected: X-Annoyance-Filter-X: 1\n",
                  verbose.Text());
    }
    // Verbose off: nothing anywhere.
    std::ostringstream stream;
    // The setter returns the stream that was in use, which is put back below so that later tests
    // are not affected.
    std::ostream* previous = SetJunkDiagnosticStream(&stream);
    testing::internal::CaptureStderr();
    // The same faulty text as above, now read with verbose off: neither the stream nor standard
    // error may receive anything.
    Tokens(text);
    std::string err = testing::internal::GetCapturedStderr();
    SetJunkDiagnosticStream(previous);
    EXPECT_EQ("", err);
    EXPECT_EQ("", stream.str());
    // Without a diagnostic stream they go to standard error.
    SetJunkFilterVerbose(true);
    testing::internal::CaptureStderr();
    // The first line belongs to the message and not to the fault, but it is printed here too,
    // because without it a report on standard error could not be traced.
    Lines("Subject: s\nX-Annoyance-Filter-X: 1\n");
    err = testing::internal::GetCapturedStderr();
    SetJunkFilterVerbose(false);
    EXPECT_EQ("Subject: s\n    Spoofed header rejected: X-Annoyance-Filter-X: 1\n", err);
}

// A hostile message repeats its faults: an encoded word of a thousand bad escapes and
// a part of bad multi-byte characters are told once each, a flood of different faults
// stops after eight lines, and the next message is told afresh.
TEST(JunkMessageReader, BadInputIsToldOncePerMessage)
{
    std::string escapes;
    // Cycles through 26 different bad escapes, "=Za" to "=Zz", yet the message may report just the
    // first one.
    for (int i = 0; i < 1000; ++i)
        escapes += "=Z" + std::string(1, char('a' + i % 26));
    std::string spoofed;
    // The number makes each header a different fault, so here the limit per message has to stop
    // them and not the check for repeats.
    for (int i = 0; i < 50; ++i)
        spoofed += "X-Annoyance-Filter-" + std::to_string(i) + ": 1\n";
    // The subject of the second message is also faulty but comes after the fifty headers, when the
    // limit has long been reached.
    const std::string text = "From a\nSubject: =?iso-8859-1?q?" + escapes + "?= =?iso-8859-1?q?" + escapes +
                             "?=\n\nbody\n\nFrom b\n" + spoofed + "Subject: =?iso-8859-1?q?=ZZ?=\n\nbody\n";
    VerboseCapture verbose;
    Tokens(text);
    const std::string told = verbose.Text();
    size_t lines = std::count(told.begin(), told.end(), '\n');
    EXPECT_EQ(told.find("From a\n    decodeEscapedText: invalid escape sequence \"=Za\"\n"), 0u) << told;
    // From a, its one fault; From b, eight faults and the line that ends them.
    EXPECT_EQ(lines, 2u + 1u + 8u + 1u) << told;
    EXPECT_NE(told.find("From b\n    Spoofed header rejected: X-Annoyance-Filter-0: 1\n"), std::string::npos) << told;
    EXPECT_NE(told.find("    Further problems of this message are not shown.\n"), std::string::npos) << told;
    // Numbers 0 to 7 are the eight faults shown, so 8 is the first that must be missing.
    EXPECT_EQ(told.find("X-Annoyance-Filter-8:"), std::string::npos) << told;
}
