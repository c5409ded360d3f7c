#include "base/HeaderFieldList.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields Read(const std::string& text, bool keepLineBreaks = false)
{
    HeaderFieldList list;
    list.Read(text.c_str(), keepLineBreaks);
    return Fields(list.begin(), list.end());
}

TEST(HeaderFieldList, ReadsUntilTheEmptyLine)
{
    EXPECT_EQ(Read("From: a\nTo: b\n\nBody: no\n"), (Fields{{"From", "a"}, {"To", "b"}}));
    EXPECT_EQ(Read("From: a\r\nTo: b\r\n\r\nBody: no\r\n"), (Fields{{"From", "a"}, {"To", "b"}}));
    // A line of white space ends the block too; a line without ':' is dropped.
    EXPECT_EQ(Read("A: 1\nnocolon\nB:2\n \t\nC: 3\n"), (Fields{{"A", "1"}, {"B", "2"}}));
    // Names keep their case and blanks before the colon; empty values stay.
    EXPECT_EQ(Read("X-Name :\nX-Name: again"), (Fields{{"X-Name ", ""}, {"X-Name", "again"}}));
}

TEST(HeaderFieldList, UnfoldsContinuationLines)
{
    EXPECT_EQ(Read("Subject: one\n  two\n\tthree\nTo: x\n"), (Fields{{"Subject", "one two three"}, {"To", "x"}}));
    EXPECT_EQ(Read("Subject: one\n  two\n", true), (Fields{{"Subject", "one\ntwo"}}));
    // With CR LF lines a single-line value loses its CR; a folded value keeps the
    // CR of its last line.
    EXPECT_EQ(Read("A: 1\r\nB: 2\r\n 3\r\n\r\n"), (Fields{{"A", "1"}, {"B", "2 3\r"}}));
}

TEST(HeaderFieldList, OverLongLineIsCutAndReadingGoesOn)
{
    std::string longValue(70000, 'x');
    std::string text = "Subject: " + longValue + "\r\nFrom: a@b\r\nList-Id: <l.x>\r\nMessage-ID: <1@x>\r\n\r\nbody";
    HeaderFieldList list;
    list.Read(text.c_str(), false);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].first, "Subject");
    EXPECT_EQ(list[0].second.size(), HeaderFieldList::kMaxLine - strlen("Subject: "));
    EXPECT_EQ(list[1], (std::pair<std::string, std::string>{"From", "a@b"}));
    EXPECT_EQ(list[3].second, "<1@x>");

    // A first line of exactly the longest length is whole.
    std::string exact = "A: " + std::string(HeaderFieldList::kMaxLine - 3, 'y') + "\nB: 2\n";
    Fields fields = Read(exact);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].second.size(), HeaderFieldList::kMaxLine - 3);
}

TEST(HeaderFieldList, AppendsToWhatItHolds)
{
    HeaderFieldList list;
    list.AddField("X", "1");
    std::istringstream in("Y: 2\n");
    list.ReadStream(in, false);
    char line[] = "Z:   3";
    EXPECT_TRUE(list.AddLine(line));
    char bad[] = "no colon";
    EXPECT_FALSE(list.AddLine(bad));
    EXPECT_EQ(Fields(list.begin(), list.end()), (Fields{{"X", "1"}, {"Y", "2"}, {"Z", "3"}}));
}

} // namespace
