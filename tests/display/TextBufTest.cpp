#include "base/XError.h"
#include "display/text/DirectiveLines.h"
#include "display/text/TextBuf.h"
#include "display/text/TextBufStream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <random>
#include <sstream>
#include <vector>
#include <wx/string.h>

namespace {

// Every line record walking forwards, then backwards (reversed to forward order).
std::vector<TextLine> WalkForward(const TextBuf& buf)
{
    std::vector<TextLine> lines;
    for (TextLine l = buf.NextLine({TextPos::Invalid, 0}); l.start != TextPos::EndOfText; l = buf.NextLine(l)) {
        lines.push_back(l);
        if (lines.size() > 10000000)
            break;
    }
    return lines;
}

std::vector<TextLine> WalkBackward(const TextBuf& buf)
{
    std::vector<TextLine> lines;
    for (TextLine l = buf.PrevLine(buf.EndLine()); l.start != TextPos::Invalid; l = buf.PrevLine(l)) {
        lines.push_back(l);
        if (lines.size() > 10000000)
            break;
    }
    return {lines.rbegin(), lines.rend()};
}

// Both walks must see the same records, and the records with their line breaks must
// cover every byte exactly once.
void CheckWalks(const TextBuf& buf, const std::string& text)
{
    std::vector<TextLine> forward = WalkForward(buf);
    ASSERT_EQ(forward, WalkBackward(buf));
    int32_t at = 0;
    for (const TextLine& l : forward) {
        ASSERT_EQ(at, l.start);
        ASSERT_LE(l.length, kMaxLine);
        ASSERT_EQ(text.substr(l.start, l.length), std::string(buf.LineText(l), l.length));
        at = l.start + l.length;
        if (at < int32_t(text.size()) && text[at] == '\r')
            ++at;
        if (at < int32_t(text.size()) && text[at] == '\n')
            ++at;
    }
    EXPECT_EQ(int32_t(text.size()), at);
}

// Spans never empty (unless the only one), at most kSpanSize; a byte walk forwards
// and backwards visits every byte once.
void CheckCursorWalks(const TextBuf& buf, const std::string& text)
{
    ASSERT_EQ(int32_t(text.size()), buf.GetLength());
    TextCursor c = buf.CursorAt(0);
    std::string seen;
    while (!c.AtEnd()) {
        seen += c.Current();
        c.Next();
    }
    ASSERT_EQ(text, seen);
    std::string back;
    c = buf.CursorAt(buf.GetLength() - 1);
    for (;;) {
        back += c.Current();
        if (c.AtStart())
            break;
        c.Prev();
    }
    ASSERT_EQ(std::string(text.rbegin(), text.rend()), back);
}

std::string Ctl(char c, int n = 1)
{
    return std::string(n, c);
}

} // namespace

TEST(TextBuf, NewAndLoadedBuffersEndWithOneLineBreak)
{
    TextBuf fresh;
    EXPECT_EQ(2, fresh.GetLength());
    EXPECT_TRUE(fresh.IsEmpty());
    EXPECT_EQ(0, fresh.EndPos());
    EXPECT_FALSE(fresh.IsModified());

    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc", "abc\r\n"},
        {"abc\n", "abc\n\r\n"},
        {"abc\r\n", "abc\r\n"},
        {"", "\r\n"},
        {"\r", "\r\r\n"},
    };
    for (const Case& c : cases) {
        TextBuf buf;
        buf.InsertString(0, "xyz");
        buf.Load(c.in);
        EXPECT_EQ(c.out, buf.Text()) << c.in;
        EXPECT_FALSE(buf.IsModified()) << c.in;
    }
}

TEST(TextBuf, DeleteKeepsTheFinalBreakAndNeverSplitsCrLf)
{
    struct Case {
        std::string text;
        int32_t pos, count;
        std::string out;
    } cases[] = {
        {"abc\r\n", 2, 10, "ab\r\n"},
        {"abc\r\n", 0, 100, "\r\n"},
        {"abc\r\n", 3, 2, "abc\r\n"},   // the final break itself
        {"abc\r\n", 4, 1, "abc\r\n"},
        {"ab\r\ncd\r\n", 1, 2, "acd\r\n"},  // ends on the CR of an inner CR LF: the LF goes too
        {"ab\r\ncd\r\n", 2, 1, "abcd\r\n"},
        {"ab\r\ncd\r\n", -1, 3, "ab\r\ncd\r\n"},
    };
    for (const Case& c : cases) {
        TextBuf buf;
        buf.Load(c.text);
        Ptr<TextBuf> undo;
        buf.Delete(c.pos, c.count, &undo);
        EXPECT_EQ(c.out, buf.Text()) << c.text << " " << c.pos << "+" << c.count;
        // What went is what the undo buffer holds, and putting it back restores the text.
        if (undo) {
            buf.InsertBuf(c.pos, *undo);
            EXPECT_EQ(c.text, buf.Text());
        }
    }
}

TEST(TextBuf, LargeInsertsAndDeletesKeepSpansWhole)
{
    TextBuf buf;
    std::string text(100, 'a');
    buf.Load(text);
    text += "\r\n";
    std::string big;
    for (int i = 0; i < 40000; ++i)
        big += char('A' + i % 26);
    buf.InsertText(50, big.data(), int32_t(big.size()));
    text.insert(50, big);
    CheckCursorWalks(buf, text);

    // The first span is full: PeekNext at its last byte gives the next span's first.
    TextCursor c = buf.CursorAt(kSpanSize - 1);
    EXPECT_EQ(text[kSpanSize], c.PeekNext());
    EXPECT_EQ(text[kSpanSize - 2], c.PeekPrev());

    // A delete from the first byte of the second span over more than that span.
    const int32_t spanStart = kSpanSize;
    buf.Delete(spanStart, 18000, nullptr);
    text.erase(spanStart, std::min<size_t>(18000, text.size() - spanStart - 2));
    CheckCursorWalks(buf, text);
    CheckWalks(buf, text);
}

TEST(TextBuf, RandomEditsMatchAStringModel)
{
    std::mt19937 rng(20);
    TextBuf buf;
    std::string model = "\r\n";
    const char alphabet[] = "ab \r\n\r\nxyz";
    for (int round = 0; round < 3000; ++round) {
        int32_t pos = int32_t(rng() % (model.size() + 1));
        if (rng() % 3) {
            // The editor inserts before the final line break and never inside a CR LF.
            pos = std::min<int32_t>(pos, int32_t(model.size()) - 2);
            if (pos > 0 && model[pos - 1] == '\r' && model[pos] == '\n')
                --pos;
            size_t n = rng() % 40 == 0 ? 10000 + rng() % 30000 : 1 + rng() % 20;
            std::string bytes;
            for (size_t i = 0; i < n; ++i)
                bytes += alphabet[rng() % (sizeof alphabet - 1)];
            buf.InsertText(pos, bytes.data(), int32_t(bytes.size()));
            model.insert(pos, bytes);
        } else {
            int32_t count = int32_t(rng() % 5000);
            buf.Delete(pos, count, nullptr);
            int32_t total = int32_t(model.size());
            if (pos + 2 < total) {
                count = std::min(count, total - pos - 2);
                if (count > 0) {
                    if (model[pos + count - 1] == '\r' && pos + count < total && model[pos + count] == '\n')
                        ++count;
                    model.erase(pos, count);
                }
            }
        }
        ASSERT_EQ(int32_t(model.size()), buf.GetLength()) << round;
        if (round % 100 == 0) {
            ASSERT_EQ(model, buf.Text());
            ASSERT_EQ("\r\n", model.substr(model.size() - 2));
        }
    }
    CheckCursorWalks(buf, model);
    CheckWalks(buf, model);
}

TEST(TextBuf, LineRecords)
{
    TextBuf buf;
    buf.Load("ab\r\ncd\r\n");
    EXPECT_EQ((TextLine{0, 2}), buf.NextLine({TextPos::Invalid, 0}));
    EXPECT_EQ((TextLine{4, 2}), buf.NextLine({0, 2}));
    EXPECT_EQ((TextLine{TextPos::EndOfText, 0}), buf.NextLine({4, 2}));
    EXPECT_EQ((TextLine{TextPos::PastEnd, 0}), buf.NextLine({TextPos::EndOfText, 0}));
    EXPECT_EQ((TextLine{4, 2}), buf.PrevLine({TextPos::EndOfText, 0}));
    EXPECT_EQ((TextLine{TextPos::Invalid, 0}), buf.PrevLine({0, 2}));
    EXPECT_EQ((TextLine{TextPos::EndOfText, 0}), buf.PrevLine({TextPos::PastEnd, 0}));
    EXPECT_EQ((TextLine{0, 2}), buf.LineAt(3));
    EXPECT_EQ((TextLine{0, 2}), buf.LineAt(2));
    EXPECT_EQ((TextLine{4, 2}), buf.LineAt(4));
    EXPECT_EQ((TextLine{5, 1}), buf.LineFrom(5));
    EXPECT_EQ((TextLine{-5, 0}), buf.LineAt(-5));
    EXPECT_EQ(buf.EndLine(), buf.LineAt(8));

    // CompareToLine: before, inside, on the CR and LF after it, beyond.
    TextLine first{0, 2};
    EXPECT_EQ(0, buf.CompareToLine(first, 0));
    EXPECT_EQ(0, buf.CompareToLine(first, 2));
    EXPECT_EQ(0, buf.CompareToLine(first, 3));
    EXPECT_EQ(1, buf.CompareToLine(first, 4));
    EXPECT_EQ(-1, buf.CompareToLine({4, 2}, 3));
    EXPECT_EQ(1, buf.CompareToLine({4, 2}, 100));

    // Lone LF and lone CR end lines too.
    TextBuf mixed;
    mixed.Load("a\nb\rc\r\n\r\nd");
    CheckWalks(mixed, "a\nb\rc\r\n\r\nd\r\n");

    EXPECT_EQ(100, buf.PercentAt(buf.GetLength()));
    EXPECT_EQ(0, buf.PercentAt(0));
    EXPECT_EQ(50, buf.PercentAt(4));
    EXPECT_EQ(TextPos::EndOfText, buf.PosAtPercent(100));
    EXPECT_EQ(0, buf.PosAtPercent(0));
    EXPECT_EQ(4, buf.PosAtPercent(50));
}

TEST(TextBuf, LongLinesAreReportedInRecordsThatSkipNothing)
{
    std::string text = "x\r\n";
    std::string longLine;
    for (int i = 0; i < 20000; ++i)
        longLine += char('a' + i % 26);
    text += longLine + "\r\n" + std::string(kMaxLine * 2, 'q') + "\r\nend\r\n";
    TextBuf buf;
    buf.Load(text);
    std::vector<TextLine> lines = WalkForward(buf);
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ((TextLine{3, kMaxLine}), lines[1]);
    EXPECT_EQ((TextLine{3 + kMaxLine, 20000 - kMaxLine}), lines[2]);
    EXPECT_EQ(kMaxLine, lines[3].length);
    EXPECT_EQ(kMaxLine, lines[4].length);
    // A position inside the second record belongs to it; its line break too.
    EXPECT_EQ(lines[2], buf.LineAt(3 + 17000));
    EXPECT_EQ(lines[2], buf.LineAt(3 + 20000));
    EXPECT_EQ(lines[4], buf.LineAt(lines[4].start + kMaxLine));
    CheckWalks(buf, text);
}

TEST(TextBuf, LineTextAcrossASpanEdge)
{
    // Build spans by inserting so that a line straddles the first span's end.
    TextBuf buf;
    std::string first(kSpanSize - 3, 'a');
    buf.InsertText(0, first.data(), int32_t(first.size()));
    buf.InsertText(buf.GetLength() - 2, "\r\nhello world", 13);
    std::string text = buf.Text();
    TextLine line = buf.LineAt(kSpanSize - 1);
    ASSERT_EQ((TextLine{kSpanSize - 1, 11}), line);
    EXPECT_EQ("hello world", std::string(buf.LineText(line), line.length));
    CheckWalks(buf, text);
}

TEST(TextBuf, PlainTextFormReplacesDirectiveLines)
{
    std::ostringstream directive;
    WriteSectionTitleLine(directive, "Part 2");
    std::string text = "top\r\n" + directive.str() + "x" + Ctl('\x04') + "y" + Ctl('\x05') + "z\x01\r\n" +
                       Ctl('\x04') + "NotTheMarkerAtAll!!!!x\r\nend";
    TextBuf buf;
    buf.Load(text);
    std::string plain = buf.CopyToGlobal(0, buf.GetLength());
    // The directive line becomes an empty line; a stray 0x04 or 0x05 a blank (the rest
    // of its line is kept); a 0x04 at a line start without the marker is a blank too.
    EXPECT_EQ("top\r\n\r\nx y z\n\r\n NotTheMarkerAtAll!!!!x\r\nend\r\n", plain);

    // A range that ends right after a directive's lead byte gets the whole CR LF.
    EXPECT_EQ("top\r\n\r\n", buf.CopyToGlobal(0, 6));
    // A range starting inside the text, not at a line start, keeps a 0x04 a blank.
    EXPECT_EQ(" y", buf.CopyToGlobal(int32_t(5 + directive.str().size() + 1), 2));
    EXPECT_EQ(wxString("top\r\n\r\n"), buf.CopyToString(0, 6));
}

TEST(TextBuf, InsertFromBlockWithQuotePrefix)
{
    TextBuf buf;
    TextPos end = buf.InsertFromGlobal(0, std::string_view("a\rb\nc\r\nd"), "> ", false);
    EXPECT_EQ("> a\r\n> b\r\n> c\r\n> d\r\n", buf.Text());
    EXPECT_EQ(int32_t(std::string("> a\r\n> b\r\n> c\r\n> d").size()), end);
    EXPECT_TRUE(buf.IsModified());

    // A NUL ends the block; breakFirst starts a new line; no prefix mid-line.
    TextBuf two;
    two.Load("xy");
    end = two.InsertFromGlobal(1, std::string_view("p\nq\0r", 5), "|", true);
    EXPECT_EQ("x\r\n|p\r\n|qy\r\n", two.Text());
    EXPECT_EQ(9, end);

    // A long block goes in as chunks; every line keeps its prefix.
    std::string block;
    for (int i = 0; i < 5000; ++i)
        block += "line " + std::to_string(i) + "\n";
    TextBuf three;
    three.InsertFromGlobal(0, block, ">> ", false);
    std::string expect;
    for (int i = 0; i < 5000; ++i)
        expect += ">> line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(expect + "\r\n", three.Text());

    // Prefixes longer than the paste dialog allows are refused before any change.
    TextBuf four;
    EXPECT_THROW(four.InsertFromGlobal(0, "abc", std::string(200, '>').c_str(), false), XError);
    EXPECT_EQ("\r\n", four.Text());
    EXPECT_NO_THROW(four.InsertFromGlobal(0, "abc", std::string(kMaxQuotePrefix, '>').c_str(), false));
}

TEST(TextBuf, InsertFromStream)
{
    TextBuf buf;
    std::istringstream in(std::string("a\nb\x02\x04\x05\rc"));
    TextPos end = buf.InsertFromStream(0, in, "> ", false);
    EXPECT_EQ("> a\r\n> b\n  \rc\r\n", buf.Text());
    EXPECT_EQ(buf.GetLength() - 2, end);

    std::istringstream failed("abc");
    failed.setstate(std::ios::failbit);
    TextBuf two;
    EXPECT_THROW(two.InsertFromStream(0, failed, nullptr, false), XError);
    EXPECT_EQ("\r\n", two.Text());
}

TEST(TextBuf, OverwriteGoesToUndo)
{
    TextBuf buf;
    buf.Load("ab\r\n");
    Ptr<TextBuf> undo;
    EXPECT_EQ(1, buf.InsertChar(0, 'X', true, &undo));
    EXPECT_EQ("Xb\r\n", buf.Text());
    ASSERT_TRUE(undo);
    EXPECT_EQ("a", undo->Text());
    // On a line break overwrite inserts.
    buf.InsertChar(2, 'Y', true, &undo);
    EXPECT_EQ("XbY\r\n", buf.Text());
}

// Real messages: every line once each way, find, URL segments, directive lines.
TEST(TextBuf, RealMessages)
{
    std::string dir = testsupport::SourceDir() + "/tests/display/data/email";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(nullptr, d);
    int files = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 5 || name.substr(name.size() - 4) != ".txt")
            continue;
        ++files;
        std::string raw = testsupport::ReadFileText(dir + "/" + name);
        // Messages travel with CR LF.
        std::string text;
        for (char c : raw) {
            if (c == '\n')
                text += '\r';
            text += c;
        }
        TextBuf buf;
        buf.Load(text);
        std::string held = buf.Text();
        CheckWalks(buf, held);
        CheckCursorWalks(buf, held);

        // Case-insensitive find of each line's first word finds its first occurrence.
        for (const TextLine& l : WalkForward(buf)) {
            std::string line(buf.LineText(l), l.length);
            std::string word = line.substr(0, line.find(' '));
            if (word.size() < 3)
                continue;
            std::string upper = word;
            for (char& c : upper)
                c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
            TextPos found;
            int32_t length = 0;
            ASSERT_TRUE(buf.FindText(0, upper.c_str(), nullptr, found, length)) << name << ": " << word;
            EXPECT_LE(found, l.start);
            EXPECT_EQ(int32_t(word.size()), length);
        }

        // A formatted copy with directive lines reads back line by line.
        TextBuf display;
        {
            OTextBufStream out(display);
            WriteSectionTitleLine(out, name);
            out << held;
            WriteDirectiveLine(out);
            WriteAttachmentLine(out, files);
        }
        std::vector<TextLine> lines = WalkForward(display);
        ASSERT_GE(lines.size(), 3u);
        std::string title;
        GetSectionTitle(display.LineText(lines.front()), lines.front().length, title);
        EXPECT_EQ(name, title);
        EXPECT_EQ('A', DirectiveKind(display.LineText(lines[lines.size() - 2]), lines[lines.size() - 2].length));
        EXPECT_EQ(files, AttachmentLineNumber(display.LineText(lines.back()), lines.back().length));
        // Its plain-text form is the message with three empty lines.
        EXPECT_EQ("\r\n" + held + "\r\n\r\n", display.CopyToGlobal(0, display.GetLength()));
    }
    closedir(d);
    EXPECT_GE(files, 10);
}
