#include "base/Address.h"
#include "content/LineCopier.h"
#include "content/Rfc822Date.h"
#include "content/MsgFields.h"
#include "settings/Params.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace linecopiercopytest {

std::string Copy(const std::string& text, int mode)
{
    std::istringstream in(text);
    std::ostringstream out;
    LineCopier copier(in);
    copier.CopyTo(out, mode);
    return out.str();
}

TEST(LineCopierCopyTest, DotStuffingAndMboxQuoting)
{
    const std::string longLine(2500, 'h');
    struct Case {
        const char* what;
        std::string text;
        int mode;
        std::string expected;
    } cases[] = {
        {"stuff", ".\n..x\na\n", LineCopier::kStuff, "\r\n..\r\n...x\r\na\r\n.\r\n"},
        {"unstuff", "..x\r\n.\r\na\r\n", LineCopier::kUnstuff, ".x\r\na\r\n"},
        {"unstuff keeps a bare CR", "a\rb\r\n", LineCopier::kUnstuff, "a\rb\r\n"},
        {"stuff an empty text", "", LineCopier::kStuff, "\r\n.\r\n"},
        {"mbox quoting", "From me: x\nFrom you\nFromage: y\n", LineCopier::kMboxWrite,
         ">From me: x\r\nFrom you\r\nFromage: y\r\n"},
        {"mbox read stops at a separator", "a\nFrom x@y: Sat Jan  3 01:05:34 1996\nb\n", LineCopier::kMboxRead,
         "a\r\n"},
        {"mbox read: a From line without a date is text", "a\nFrom me: hello\nb\n", LineCopier::kMboxRead,
         "a\r\nFrom me: hello\r\nb\r\n"},
        // Past the 1997 bytes that header parsing sees, a line copies whole in every mode.
        {"long line stuffed", "." + longLine + "\n", LineCopier::kStuff, "\r\n.." + longLine + "\r\n.\r\n"},
        {"long line unstuffed", "." + longLine + "\n", LineCopier::kUnstuff, longLine + "\r\n"},
        {"long line mbox", longLine + "\n", LineCopier::kMboxWrite, longLine + "\r\n"},
        {"long line mbox read", longLine, LineCopier::kMboxRead, longLine + "\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Copy(c.text, c.mode)) << c.what;
}

TEST(LineCopierCopyTest, MboxSeparators)
{
    struct Case {
        const char* line;
        bool plain;
        bool dated;
        int64_t seconds;  // UTC with AssumeLocal off
    } cases[] = {
        {"From a@b Sat Jan  3 01:05:34 1996", true, true, 820631134},
        {"From a@b Sat Jan  3 01:05:34 PST 1996", true, true, 820631134 + 8 * 3600},
        {"From a@b Sat Jan  3 01:05:34 -0100 1996", true, true, 820631134 + 3600},
        {"From MAILER-DAEMON Sun Dec 13 17:50:00 2026", true, true, 1797184200},
        {"From me: hello", true, false, 0},
        {"From a@Sat Jan  3 01:05:34 1996", true, false, 0},  // the date words follow an '@'
        {"From a@b Sat Foo  3 01:05:34 1996", true, false, 0},
        {"From a@b Sat Jan  3 01-05-34 1996", false, false, 0},
        {"from a@b Sat Jan  3 01:05:34 1996", false, false, 0},
        {">From a@b Sat Jan  3 01:05:34 1996", false, false, 0},
    };
    const int32_t assumeLocal = GetParamInt(PRM_TimeZone_AssumeLocal);
    SetParamInt(PRM_TimeZone_AssumeLocal, 0);
    for (const Case& c : cases) {
        std::istringstream in(c.line);
        LineCopier copier(in);
        ASSERT_TRUE(copier.ReadLine());
        EXPECT_EQ(c.plain, copier.IsMboxSeparator(false)) << c.line;
        AbsDate date;
        EXPECT_EQ(c.dated, copier.IsMboxSeparator(true, &date)) << c.line;
        if (c.dated) {
            EXPECT_EQ(c.seconds, date.ToTimeT()) << c.line;
        }
    }
    SetParamInt(PRM_TimeZone_AssumeLocal, assumeLocal);
}

// Each message's subject and, copied by mode 4, its body; date ends as the last
// separator's.
void SplitMbox(const std::string& mbox, std::vector<std::string>& subjects, std::vector<std::string>& bodies,
               AbsDate& date)
{
    std::istringstream in(mbox);
    LineCopier copier(in);
    while (copier.FindMboxSeparator(date)) {
        MsgFields fields;
        ASSERT_TRUE(copier.ReadFields(fields));
        subjects.push_back(fields.Get(MsgField::Subject));
        std::ostringstream body;
        copier.CopyTo(body, LineCopier::kMboxRead);
        bodies.push_back(body.str());
    }
}

// An mbox written by Python's mailbox module: three messages, a quoted ">From " body
// line, a body line with a leading dot and one of 2,500 bytes.
TEST(LineCopierCopyTest, SplitsAnMboxWrittenByPython)
{
    const std::string mbox =
        testsupport::ReadFileText(testsupport::SourceDir() + "/tests/content/fixtures/mbox/python.mbox");
    ASSERT_FALSE(mbox.empty());
    std::vector<std::string> subjects, bodies;
    AbsDate date;
    SplitMbox(mbox, subjects, bodies, date);
    ASSERT_EQ(3u, subjects.size());
    EXPECT_EQ("Message 2", subjects[2]);
    EXPECT_EQ("First body.\r\n>From here on: a quoted line\r\n.leading dot\r\n\r\n", bodies[0]);
    EXPECT_EQ("Second body\r\n" + std::string(2500, 'h') + "\r\n\r\n", bodies[1]);
    EXPECT_EQ("Third.\r\n\r\n", bodies[2]);
    EXPECT_EQ(1797184320, date.ToTimeT());  // the last separator's date

    // Written back in mbox form, the body's own "From " line is quoted once more.
    std::istringstream again(bodies[0]);
    std::ostringstream out;
    LineCopier(again).CopyTo(out, LineCopier::kMboxWrite);
    EXPECT_EQ("First body.\r\n>From here on: a quoted line\r\n.leading dot\r\n\r\n", out.str());
}

TEST(LineCopierCopyTest, LineEndMarksSkipAndRawLines)
{
    const std::string text = std::string("a\r\x02") + "b\x01" + "c\rd\n.\nrest\n";
    std::istringstream in(text);
    LineCopier marks(in, false, 0, true);
    std::vector<std::string> lines;
    const char* raw;
    size_t length;
    while (marks.NextRawLine(&raw, &length))
        lines.emplace_back(raw, length);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c\rd", ".", "rest"}), lines);

    std::istringstream plain(text);
    LineCopier noMarks(plain);
    ASSERT_TRUE(noMarks.NextRawLine(&raw, &length));
    EXPECT_EQ(std::string("a\r\x02") + "b\x01" + "c\rd", std::string(raw, length));

    std::istringstream dots("x\n.\ny\n");
    LineCopier skipper(dots);
    EXPECT_TRUE(skipper.SkipLines(true));
    EXPECT_TRUE(skipper.IsDotLine());
    EXPECT_FALSE(skipper.SkipLines(false));
}

// The mbox written by procmail's formail (two blanks after the sender, body "From "
// lines quoted, one of them with a colon) split by copy mode 4: each body keeps the
// empty line before the next separator, which mode 4 leaves to its reader.
TEST(LineCopierCopyTest, SplitsAnMboxWrittenByFormail)
{
    const std::string mbox =
        testsupport::ReadFileText(testsupport::SourceDir() + "/tests/content/fixtures/mbox/formail.mbox");
    ASSERT_FALSE(mbox.empty());
    std::vector<std::string> subjects, bodies;
    AbsDate date;
    SplitMbox(mbox, subjects, bodies, date);
    EXPECT_EQ((std::vector<std::string>{"First", "Second", "Third", "Fourth", "Fifth"}), subjects);
    EXPECT_EQ((std::vector<std::string>{
                  "Line one\r\n\r\nLine two\r\n\r\n",
                  "Ends in two empty lines\r\n\r\n\r\n",
                  ">From someone: this has a colon but no date\r\n>From already quoted\r\n"
                  ">From the start of a sentence\r\nlast\r\n\r\n",
                  "\r\n\r\n\r\n",
                  "Final message\r\nwithout blank at end\r\n\r\n",
              }),
              bodies);
}

// Attach and Reset start over: a header read to its end (state 2, a line ready, the
// source at its end) reads again from the top of the same source or of another one.
TEST(LineCopierCopyTest, AttachAndResetStartOver)
{
    std::istringstream first("Subject: one\nX-A: a\n\nbody\n");
    LineCopier copier(first);
    MsgFields fields;
    EXPECT_TRUE(copier.ReadFields(fields));
    EXPECT_EQ(MsgField::BodyStart, copier.NextLine());
    std::ostringstream body;
    copier.CopyTo(body, LineCopier::kUnstuff);
    EXPECT_EQ("body\r\n", body.str());
    EXPECT_TRUE(first.eof());

    // The same source, moved back by its owner.
    first.clear();
    first.seekg(0);
    first.setstate(std::ios::eofbit);
    copier.Reset();
    EXPECT_EQ(0u, copier.GetLineNumber());
    EXPECT_FALSE(first.eof());
    std::string name;
    EXPECT_EQ(MsgField::Subject, copier.NextLine(&name));
    EXPECT_EQ("one", copier.ReadHeaderField(0));
    EXPECT_EQ(2u, copier.GetLineNumber());  // the next field's line is ready

    // Another source in the middle of a header: nothing of the old one is left.
    std::istringstream second("X-B: b\n c\n\n");
    EXPECT_EQ(MsgField::Unknown, copier.NextLine(&name));
    copier.Attach(second);
    MsgFields other;
    EXPECT_TRUE(copier.ReadFields(other));
    EXPECT_EQ("X-B: b c\r\n", [&] {
        std::ostringstream out;
        other.WriteAll(out);
        return out.str();
    }());
    EXPECT_EQ(3u, copier.GetLineNumber());
}

TEST(LineCopierCopyTest, DecodesValuesWhenAsked)
{
    std::istringstream in("Subject: =?us-ascii?Q?x=0D=0ABcc:_someone@example?=\n\n");
    LineCopier copier(in, true);
    MsgFields fields;
    ASSERT_TRUE(copier.ReadFields(fields));
    const std::string subject = fields.Get(MsgField::Subject);
    EXPECT_EQ(std::string::npos, subject.find_first_of("\r\n")) << subject;
    EXPECT_NE(std::string::npos, subject.find("Bcc:")) << subject;
}

} // namespace linecopiercopytest

namespace linecopiercopytest {

class CountingHandler : public AddressHandler {
public:
    void OnAddress(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&, int, int) override
    {
        ++count;
    }
    int count = 0;
};

// The message files of Python's e-mail tests (Debian's libpython3.11-testsuite):
// every address and date field reads without a crash, and the plain ones read.
TEST(LineCopierCopyTest, PythonTestMessagesReadWithoutCrash)
{
    const std::string dir = "/usr/lib/python3.11/test/test_email/data";
    int messages = 0, dates = 0, datesRead = 0, addresses = 0;
    for (int i = 1; i < 100; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/msg_%02d.txt", i);
        std::ifstream file(dir + name, std::ios::binary);
        if (!file)
            continue;
        ++messages;
        LineCopier copier(file, true);
        MsgFields fields;
        copier.ReadFields(fields);
        std::string value;
        if (fields.Lookup(MsgField::Date, value)) {
            ++dates;
            AbsDate date;
            datesRead += TryParseRfc822(value.c_str(), date);
        }
        for (const char* field : {"From", "To", "Cc", "Reply-To"})
            if (fields.LookupByName(field, value)) {
                CountingHandler handler;
                ADRSParser parser;
                parser.Parse(value.c_str(), &handler);
                addresses += handler.count;
            }
    }
    ASSERT_GT(messages, 0) << "no sample mails: the package libpython3.11-testsuite brings them";
    EXPECT_GT(messages, 40);
    EXPECT_GT(datesRead, dates * 9 / 10) << datesRead << " of " << dates;
    EXPECT_GT(addresses, messages);
}

} // namespace linecopiercopytest
