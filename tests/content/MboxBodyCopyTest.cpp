/*
 * Walks mbox text with a LineCopier in the order a caller needs: find the separator, read the
 * header fields, copy the body, then consume the next separator. CopyMboxBody passes the lines to
 * an MboxBodyStream and stops at a dated "From " line or at the end of the text, leaving out one
 * empty line just before it. ReadMbox does this walk for whole files, while later tests call the
 * copy directly to check the line it stops at and how often it calls the yield hook.
 */
#include "content/LineCopier.h"

#include "content/MimeDecoder.h"
#include "content/MsgFields.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Finish is counted rather than flagged, so a second call for the same body would show up too.
class RecordingBody : public MboxBodyStream {
public:
    void PutLine(const char* text, size_t length) override { lines.emplace_back(text, length); }
    void Finish() override { ++finished; }
    std::vector<std::string> lines;
    int finished = 0;
};

using Lines = std::vector<std::string>;

// Reads every message of an mbox: its subject and the body lines the copy passes on.
std::vector<std::pair<std::string, Lines>> ReadMbox(const std::string& text)
{
    std::istringstream in(text);
    LineCopier reader(in);
    std::vector<std::pair<std::string, Lines>> messages;
    AbsDate date;
    // Without any separator the text holds no message, and the result is empty.
    if (!reader.FindMboxSeparator(date))
        return messages;
    for (;;) {
        std::string subject;
        std::string name;
        for (;;) {
            // BodyStart marks the empty line after a header; TextEnd covers a header that runs to
            // the end of the text without one.
            const int id = reader.NextLine(&name);
            if (id == MsgField::BodyStart || id == MsgField::TextEnd)
                break;
            // The value of each field is read, wanted or not, which takes its continuation lines
            // along.
            std::string value = reader.ReadHeaderField(0);
            if (name == "Subject" || id == MsgField::Subject)
                subject = value;
        }
        RecordingBody body;
        reader.CopyMboxBody(body);
        EXPECT_EQ(body.finished, 1);
        messages.emplace_back(subject, body.lines);
        // The copy leaves the separator as the ready line, so ReadLine returns that same line here
        // and fails only when the text has ended.
        if (!reader.ReadLine())
            break;
        EXPECT_TRUE(reader.IsMboxSeparator(true)) << reader.GetLine();
        // Without this the next round would meet the separator again instead of the first header
        // field.
        reader.Consume();
    }
    return messages;
}

// The hook is a plain function without arguments, so its count has to live in a global.
int g_yields = 0;
void CountYield() { ++g_yields; }

// The yield hook is process-wide. SetUp keeps the one it replaces and TearDown puts it back, so
// tests outside this fixture are not counted.
class MboxBodyCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_yields = 0;
        m_previous = SetDecodeYieldHook(&CountYield);
    }
    void TearDown() override { SetDecodeYieldHook(m_previous); }

    DecodeYieldHook m_previous = nullptr;
};

TEST_F(MboxBodyCopyTest, BodiesOfMboxesWrittenByFormailAndPython)
{
    const std::vector<std::pair<std::string, Lines>> expected = {
        {"First", {"Line one", "", "Line two"}},
        {"Second", {"Ends in two empty lines", ""}},
        {"Third",
         {">From someone: this has a colon but no date", ">From already quoted", ">From the start of a sentence",
          "last"}},
        {"Fourth", {"", ""}},
        {"Fifth", {"Final message", "without blank at end"}},
    };
    const std::string dir = testsupport::SourceDir() + "/tests/content/fixtures/mbox/";
    EXPECT_EQ(ReadMbox(testsupport::ReadFileText(dir + "formail.mbox")), expected);
    // Python's mailbox adds an empty line after every message: the copy drops it.
    auto python = expected;
    // In this file the first, second and fourth bodies still end in one empty line more than in
    // the formail copy: "Second" has two instead of one. The third and fifth are the same in both.
    python[0].second.push_back("");
    python[1].second.push_back("");
    python[3].second.push_back("");
    EXPECT_EQ(ReadMbox(testsupport::ReadFileText(dir + "python-bodies.mbox")), python);
}

TEST_F(MboxBodyCopyTest, EmptyLinesAndFromLines)
{
    struct Case {
        const char* what;
        std::string body;  // after the header's empty line
        Lines lines;
    };
    const std::string next = "From b@example.org Sun Dec 13 18:00:00 2026\nSubject: next\n\nx\n";
    // Only one empty line is dropped, so three of them leave two, and a body without one loses
    // nothing. An hour of 99 is no valid date, which turns that From line into body text. Quoted
    // ">From" lines keep their ">". The 2500 byte line shows that the copy does not share the cut
    // at 1997 bytes that ReadLine makes.
    const Case cases[] = {
        {"text, empty, text, empty, separator", "one\n\ntwo\n\n" + next, {"one", "", "two"}},
        {"two empty lines before the separator", "one\n\n\n" + next, {"one", ""}},
        {"only empty lines to the end", "\n\n\n", {"", ""}},
        {"the end without a separator", "one\ntwo\n\n", {"one", "two"}},
        {"the end without a line end", "one\ntwo", {"one", "two"}},
        {"a From line without a date is body text",
         "From me: no date here\nFrom b@example.org Sun Dec 13 99:00:00 2026\n>From quoted\n\n" + next,
         {"From me: no date here", "From b@example.org Sun Dec 13 99:00:00 2026", ">From quoted"}},
        {"a line past 1997 bytes is passed whole", std::string(2500, 'x') + "\n", {std::string(2500, 'x')}},
        {"CR LF line ends", "one\r\n\r\ntwo\r\n\r\n" + next, {"one", "", "two"}},
    };
    for (const Case& c : cases) {
        const std::string text = "From a@example.org Sun Dec 13 17:00:00 2026\nSubject: s\n\n" + c.body;
        auto messages = ReadMbox(text);
        ASSERT_FALSE(messages.empty()) << c.what;
        // Only the first message is compared; the one in next is there to supply a separator.
        EXPECT_EQ(messages[0].second, c.lines) << c.what;
    }
}

TEST_F(MboxBodyCopyTest, SeparatorStaysTheReadyLineAndIsNotCounted)
{
    std::istringstream in("one\n\nFrom b@example.org Sun Dec 13 18:00:00 2026\nSubject: next\n");
    LineCopier reader(in);
    RecordingBody body;
    reader.CopyMboxBody(body);
    EXPECT_EQ(body.lines, (Lines{"one"}));
    // "one" and the dropped empty line make 2, although only one line was passed on.
    EXPECT_EQ(reader.GetLineNumber(), 2u);
    ASSERT_TRUE(reader.ReadLine());
    EXPECT_EQ(reader.GetLine(), "From b@example.org Sun Dec 13 18:00:00 2026");
    reader.Consume();
    // The header of the next message reads from a ready state.
    std::string name;
    EXPECT_EQ(reader.NextLine(&name), MsgField::Subject);
}

TEST_F(MboxBodyCopyTest, YieldsAtTheFirstLineAndAfterEach1000Bytes)
{
    // Twenty lines of 60 characters: the first line yields; the seventeen after it
    // reach 1020 bytes at the eighteenth line; none follows within the twenty.
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text.append(60, char('a' + i));
        text += '\n';
    }
    std::vector<int> yieldsAt;
    // Noting the hook's count inside PutLine shows that a yield comes before its line is passed
    // on: the first line already sees 1.
    struct Watch : MboxBodyStream {
        std::vector<int>* at;
        int lines = 0;
        void PutLine(const char*, size_t) override
        {
            ++lines;
            at->push_back(g_yields);
        }
        void Finish() override {}
    } watch;
    watch.at = &yieldsAt;
    std::istringstream in(text);
    LineCopier reader(in);
    reader.CopyMboxBody(watch);
    ASSERT_EQ(yieldsAt.size(), 20u);
    EXPECT_EQ(yieldsAt[0], 1);
    // The seventeenth line stands for 16 lines after the first, or 960 bytes, still short of 1000.
    EXPECT_EQ(yieldsAt[16], 1);
    EXPECT_EQ(yieldsAt[17], 2);
    EXPECT_EQ(yieldsAt[19], 2);
}

} // namespace
