// The line wrapper: wrapping at the wrap column and the longest column, quoted lines,
// quoted-printable mode, the line ends it reads and WriteLines' marks and prefixes.
#include "compose/format/LineWrapper.h"
#include "content/MimeMapRef.h"
#include "settings/Params.h"
#include "tests/compose/EncoderTestSupport.h"
#include "tests/content/CharsetEnv.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using encodertest::ScopedParamInt;
using encodertest::ScopedParamString;

// Every line of GetLine, joined.
std::string AllLines(const std::string& text, bool wrap, bool plainBreak, bool qp, bool editorBreaks = false)
{
    std::istringstream in(text);
    LineWrapper wrapper(&in, wrap, plainBreak, qp, editorBreaks, nullptr);
    std::string out;
    size_t length = 0;
    // A null pointer ends the loop. The bytes are appended by length, so a zero byte in a line
    // would not cut it short.
    while (const char* line = wrapper.GetLine(length))
        out.append(line, length);
    return out;
}

// Blanks stand only between the words, so n four-letter words take 5n - 1 characters: 69 for 14,
// 99 for 20, 199 for 40. The expected breaks in the tests rest on these lengths.
std::string Words(int count, const char* word = "word")
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + std::string(word);
    return out;
}

TEST(LineWrapperTest, WrapsAtTheLastBlankBeforeTheWrapColumn)
{
    ScopedParamInt length(PRM_Message_LineLength, 70);
    // 20 words of four letters: 99 characters; the blank at 69 is where it breaks.
    const std::string text = Words(20);
    // The first 14 words fill positions 0 to 68. The 15th would end at 74, past column 70, so the
    // break falls on the blank at 69 and that blank is not written.
    const std::string expected = Words(14) + "\r\n" + Words(6) + "\r\n";
    EXPECT_EQ(AllLines(text, true, true, false), expected);
    // The blank at the break is dropped however many there are, and a line end right
    // after a wrap gives no empty line.
    EXPECT_EQ(AllLines(Words(14) + "    " + Words(6) + "\r\n", true, true, false), expected);
    // With its two blanks the first line is 71 long, so it is wrapped just before its own CR LF.
    // That line end must then be used up with the wrap.
    EXPECT_EQ(AllLines(Words(14) + "  \r\nnext\r\n", true, true, false), Words(14) + "\r\nnext\r\n");
}

TEST(LineWrapperTest, WrapColumnCases)
{
    struct Case {
        const char* name;
        int lineLength;
        std::string text;
        bool wrap;
        bool plainBreak;
        std::string expected;
    };
    // Long enough to be cut once at 998 but not twice, which leaves a rest of 202, or 203 when a
    // ">" stands in front.
    const std::string longWord(1200, 'x');
    const std::string quoted = ">" + Words(25); // 125 characters
    // Input that lacks a final line end still gets CR LF after its last line, while empty input
    // gives nothing at all. The 199 characters of Words(40) stay whole with LineLength 0 or with
    // wrapping off, since they are below 998. LineLength 5 behaves as 10: "aaaa bbbb" is 9 long
    // and fits, "cccc" does not.
    const Case cases[] = {
        // A word longer than the line waits for a blank ...
        {"long word, then a blank", 70, std::string(80, 'y') + " tail", true, true,
         std::string(80, 'y') + "\r\ntail\r\n"},
        // ... and is cut at the longest column at the latest.
        {"word past the longest column", 70, longWord, true, true,
         std::string(998, 'x') + "\r\n" + std::string(202, 'x') + "\r\n"},
        {"quoted line not wrapped at 70", 70, quoted + "\r\nabc", true, true, quoted + "\r\nabc\r\n"},
        // Without a plain break (quoted-printable or base64 text) a quoted line is not
        // cut at all: the pieces continue one output line.
        {"quoted line beyond the longest column, no plain break", 70, ">" + longWord, true, false,
         ">" + longWord + "\r\n"},
        {"quoted line beyond the longest column, plain break", 70, ">" + longWord, true, true,
         ">" + std::string(997, 'x') + "\r\n" + std::string(203, 'x') + "\r\n"},
        {"LineLength 5 wraps at 10", 5, "aaaa bbbb cccc", true, true, "aaaa bbbb\r\ncccc\r\n"},
        {"LineLength 0 wraps only at the longest column", 0, Words(40), true, true, Words(40) + "\r\n"},
        {"wrap off", 70, Words(40), false, true, Words(40) + "\r\n"},
        {"empty input", 70, "", true, true, ""},
        {"empty lines kept", 70, "\r\n\r\na", true, true, "\r\n\r\na\r\n"},
        {"CR, LF and CR LF each end one line", 70, "a\rb\nc\r\nd", true, true, "a\r\nb\r\nc\r\nd\r\n"},
    };
    for (const Case& c : cases) {
        ScopedParamInt length(PRM_Message_LineLength, c.lineLength);
        EXPECT_EQ(AllLines(c.text, c.wrap, c.plainBreak, false), c.expected) << c.name;
    }
}

TEST(LineWrapperTest, TheResultsTellWrapsFromLineEndsAndPieces)
{
    ScopedParamInt length(PRM_Message_LineLength, 70);
    // The first line holds 99 characters and gives one wrap and one line end. The quoted one holds
    // 1001 and, without a plain break, comes as a piece of 998 that is to be continued and a rest
    // of 3.
    std::istringstream in(Words(20) + "\r\n>" + std::string(1000, 'q'));
    LineWrapper wrapper(&in, true, false, false, false, nullptr);
    EXPECT_EQ(wrapper.NextLine(), LineWrapper::Wrapped);
    EXPECT_EQ(wrapper.NextLine(), LineWrapper::LineEnd);
    EXPECT_EQ(wrapper.NextLine(), LineWrapper::Continued);
    // After NextLine the output holds the bare text; the CR LF seen in the results of GetLine is
    // not part of it or of its length.
    EXPECT_EQ(std::string(wrapper.Output(), wrapper.OutputLength()), ">" + std::string(997, 'q'));
    // The input stops here without a line end, yet the last piece is reported as LineEnd. End
    // comes with the following call, when nothing is left.
    EXPECT_EQ(wrapper.NextLine(), LineWrapper::LineEnd);
    EXPECT_EQ(wrapper.OutputLength(), 3u);
    EXPECT_EQ(wrapper.NextLine(), LineWrapper::End);
}

TEST(LineWrapperTest, EditorMarksEndLinesOnlyWhenAsked)
{
    // The pair CR and 1 must end one line, not two; 2 and 3 end a line without any CR before them.
    const std::string text = "one\r\x01two\x02three\x03";
    EXPECT_EQ(AllLines(text, false, true, false, true), "one\r\ntwo\r\nthree\r\n");
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(AllLines("a\x01"
                       "b",
                       false, true, false, false),
              "a\x01"
              "b\r\n");
}

TEST(LineWrapperTest, QuotedPrintableEncodesAndKeepsLinesWithin76)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // An F is encoded at the start of a line, so "Fig" in the middle stays. Blanks and tabs are
    // encoded at a line's end and left alone inside it, as the tab before " ok" shows. In the last
    // case the 69 characters, the blank and the soft "=" make 71. LineLength is not set here, so
    // that break rests on the value the parameter already has.
    const Case cases[] = {
        {"equals sign", "a=b", "a=3Db\r\n"},
        {"F at a line start", "From me\r\nFine Fig", "=46rom me\r\n=46ine Fig\r\n"},
        {"trailing space and tab", "end \r\ntab\t", "end=20\r\ntab=09\r\n"},
        {"control and 8-bit bytes", std::string("\x01\x7F\xE9\x1F\t ok"), "=01=7F=E9=1F\t ok\r\n"},
        // A soft break keeps the blank before it.
        {"wrapped at a blank", Words(20), Words(14) + " =\r\n" + Words(6) + "\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllLines(c.text, true, false, true), c.expected) << c.name;

    // Long lines of every kind: each output line (its soft "=" included) within 76.
    std::string text;
    // Every seventh character is "=", which grows to three when encoded, with blanks and letters
    // between, so the breaks meet escapes at many different places. The 500 high bytes after it
    // are escapes without a gap: 25 of them take 75 columns and leave one for the soft "=". The
    // 200 letters offer no blank to break at.
    for (int i = 0; i < 300; ++i)
        text += char(i % 7 == 0 ? '=' : i % 11 == 0 ? ' ' : 'a' + i % 26);
    text += "\r\n" + std::string(500, '\xE4') + "\r\n" + std::string(200, 'z');
    std::string out = AllLines(text, true, false, true);
    size_t start = 0;
    // The length leaves out the CR LF itself, and the next search begins two bytes after it.
    for (size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 76u) << out.substr(start, end - start);
    // Holds only if the output ends in CR LF, so no unended rest has escaped the length check.
    EXPECT_EQ(start, out.size());
    const std::string expected = text + "\r\n";
    // An independent decoder undoes the soft breaks and escapes, so equality shows that no byte
    // was lost, added or moved. The script works in binary to keep the line ends as they are.
    EXPECT_EQ(encodertest::RunPython("import quopri,sys\n"
                                     "d=quopri.decodestring(open(sys.argv[1],'rb').read())\n"
                                     "sys.stdout.buffer.write(d)\n",
                                     out),
              expected);
}

TEST(LineWrapperTest, WriteLinesMarksPrefixesAndDirectives)
{
    ScopedParamInt length(PRM_Message_LineLength, 10);
    // The prefix is put on after the wrap and not counted: "> aaaa bbbb" is 11 long although the
    // lines wrap at 10.
    ScopedParamString prefix(PRM_Message_QuotePrefix, "> ");
    struct Case {
        const char* name;
        std::string text;
        bool editorMarks;
        bool quote;
        bool skipDirectives;
        std::string expected;
        int lines;
    };
    // Skipping removes the text of this line but not its line end, so an empty line is left in its
    // place and the count stays 2.
    const std::string directive = "\x04TarvoKelmingOsterbayA";
    // With editor marks, CR and 1 stand after a wrapped line, CR and 2 after a real line end.
    // Empty input still gets its closing mark although the count is 0. The count is of lines
    // written, not read: "aaaa bbbb cccc" and "d" are two lines that give 3.
    const Case cases[] = {
        {"empty input with editor marks", "", true, false, false, "\r\x02", 0},
        {"empty input", "", false, false, false, "", 0},
        {"wrapped line with editor marks", "aaaa bbbb cccc", true, false, false,
         "aaaa bbbb\r\x01"
         "cccc\r\x02",
         2},
        {"wrapped line", "aaaa bbbb cccc\r\nd", false, false, false, "aaaa bbbb\r\ncccc\r\nd\r\n", 3},
        {"quoted", "aaaa bbbb cccc", false, true, false, "> aaaa bbbb\r\n> cccc\r\n", 2},
        {"directive kept", directive + "\r\nx", false, false, false, directive + "\r\nx\r\n", 2},
        {"directive skipped", directive + "\r\nx", false, false, true, "\r\nx\r\n", 2},
    };
    for (const Case& c : cases) {
        // Reading uses up the input, so each case needs its own stream and wrapper.
        std::istringstream in(c.text);
        LineWrapper wrapper(&in, true, true, false, true, nullptr);
        std::ostringstream out;
        EXPECT_EQ(wrapper.WriteLines(out, false, c.editorMarks, c.quote, c.skipDirectives), c.lines) << c.name;
        EXPECT_EQ(out.str(), c.expected) << c.name;
    }
}

TEST(LineWrapperTest, StreamHandsOutLinesAndStepsBack)
{
    ScopedParamInt length(PRM_Message_LineLength, 10);
    std::istringstream in("aaaa bbbb cccc\r\ndd");
    LineWrapperStream stream(&in, true, true, false, false, nullptr);
    std::string first;
    // getline stops at the LF and drops it, so the CR of the line end stays in the string.
    std::getline(stream, first);
    EXPECT_EQ(first, "aaaa bbbb\r");
    EXPECT_EQ(stream.get(), 'c');
    // A different character put back replaces the one read.
    EXPECT_TRUE(stream.putback('x'));
    // The "x" now stands where the "c" was, and reading goes on from there across the line end
    // into "dd", which gets a CR LF of its own.
    std::string rest((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, "xccc\r\ndd\r\n");

    // Nothing before the start of the line in hand.
    std::istringstream again("ab");
    LineWrapperStream second(&again, false, true, false, false, nullptr);
    EXPECT_EQ(second.get(), 'a');
    // Takes back the one character read; the position is then at the start of the line and the
    // next unget must fail.
    EXPECT_TRUE(second.unget());
    EXPECT_FALSE(second.unget());
}

class LineWrapperCharsetTest : public CharsetEnv {};

// Each line is converted into the message charset, and a line is cut where its
// converted form could pass 998 bytes: a third of that for UTF-8 from a one-byte charset.
TEST_F(LineWrapperCharsetTest, LinesAreConvertedAndCutWithinTheTargetLimit)
{
    ScopedParamInt length(PRM_Message_LineLength, 70);
    // A short word, a blank and 400 bytes without a break: the first line tests the wrap, the long
    // word the cut.
    const std::string text = "caf\xE9 " + std::string(400, '\xE9');
    MimeMapRef map;
    map.SetLocaleCharset(LocaleCharset("cp1252,ascii,utf8list"), false, GetCharsetMgr().GetUtf8(), false);
    map.ResetUsed();
    // The text has to be marked after the reset and before the choice, because ChooseCharset goes
    // by what was marked.
    map.MarkUsed(text);
    map.ChooseCharset();
    // Fatal, since the column and all lines below hold for UTF-8 alone.
    ASSERT_EQ(map.GetCharsetName(), "utf-8");

    std::istringstream in(text);
    LineWrapper wrapper(&in, true, true, false, false, &map);
    // Counted in bytes of the source text. A full line of this letter, two bytes each in UTF-8,
    // comes out as 666 bytes and so stays below 998.
    EXPECT_EQ(wrapper.MaxColumn(), 333);
    std::string utf8;
    for (int i = 0; i < 333; ++i)
        utf8 += "\xC3\xA9";
    size_t n = 0;
    const char* line = wrapper.GetLine(n);
    ASSERT_TRUE(line);
    // The blank after the short word is the last one before column 70, so the line breaks there.
    EXPECT_EQ(std::string(line, n), "caf\xC3\xA9\r\n");
    line = wrapper.GetLine(n);
    ASSERT_TRUE(line);
    EXPECT_EQ(std::string(line, n), utf8 + "\r\n");
    line = wrapper.GetLine(n);
    ASSERT_TRUE(line);
    // Of the 400 letters 333 are gone, which leaves 67. substr counts bytes, hence the factor 2.
    EXPECT_EQ(std::string(line, n), utf8.substr(0, 67 * 2) + "\r\n");
    EXPECT_EQ(wrapper.GetLine(n), nullptr);
}

} // namespace
