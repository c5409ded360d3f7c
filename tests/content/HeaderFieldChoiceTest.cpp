/*
 * Drives a HeaderFieldChoice through its life: a spec string or a parameter gives the ordered
 * entries, SetValue fills them from a message's fields, and the result is read back as header
 * text. Two ways of reading are held to the same expected string, Write in one go and the cursor
 * walk of Rewind and NextLine. The remaining tests look at the parsed entries, at reuse for a
 * second message after ClearValues, and at the single-field cursor Next.
 */
#include "content/HeaderFieldChoice.h"

#include "settings/Params.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace headerfieldchoicetest {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Written(const HeaderFieldChoice& list)
{
    std::ostringstream out;
    list.Write(out);
    return out.str();
}

// The lines the cursor walk gives; they must equal what Write writes.
std::string Walked(HeaderFieldChoice& list)
{
    // Lines are joined with nothing between them, so the match with Write holds only if NextLine
    // leaves the CRLF on each line. Rewinding first makes the result independent of where an
    // earlier walk stopped.
    std::string all, line;
    list.Rewind();
    while (list.NextLine(line))
        all += line;
    return all;
}

} // namespace headerfieldchoicetest

using namespace headerfieldchoicetest;

TEST(HeaderFieldChoiceTest, ShowsTheListedFieldsInTheListsOrder)
{
    // The message order differs from the spec's order on purpose: From comes first here but third
    // in the output, after To and Subject.
    const Fields fromSubjectDateCc = {
        {"From", "Jo <jo@example.com>"}, {"Subject", "Hello"}, {"Date", "Mon, 1 Jun 2026 10:00:00 +0000"}, {"Cc", "ann@x"}};
    struct Case {
        const char* name;
        const char* spec;
        Fields fields;
        std::string expected;
    } cases[] = {
        {"marked names show empty, unmarked absent ones not", "!To,!Subject,!From,!Date,Cc,Bcc", fromSubjectDateCc,
         "To: \r\nSubject: Hello\r\nFrom: Jo <jo@example.com>\r\nDate: Mon, 1 Jun 2026 10:00:00 +0000\r\nCc: ann@x\r\n"},
        {"names match without case and take the message's spelling", "cc, subject", {{"CC", "a@b"}, {"SUBJECT", "s"}},
         "CC: a@b\r\nSUBJECT: s\r\n"},
        {"a repeated field is written as one line per occurrence", "Cc",
         {{"Cc", "first@x"}, {"To", "t@x"}, {"cc", "second@x"}}, "Cc: first@x\r\ncc: second@x\r\n"},
        {"fields the list does not name are left out", "Subject", {{"From", "f"}, {"Received", "r"}}, ""},
        {"blanks and commas mixed and repeated", " To, ,Cc ,, ", {{"Cc", "c"}, {"To", "t"}}, "To: t\r\nCc: c\r\n"},
        {"a duplicate name takes no value: the first entry gets every occurrence", "To,To",
         {{"To", "a"}, {"To", "b"}}, "To: a\r\nTo: b\r\n"},
        {"case folds Windows-1252 letters too", "\xC4rger", {{"\xE4RGER", "v"}}, "\xE4RGER: v\r\n"},
        {"a marked name alone", "!X-Face", {}, "X-Face: \r\n"},
    };
    // Each case gets a fresh list, so no value or spelling carries over from the case before.
    for (auto& c : cases) {
        HeaderFieldChoice list(c.spec);
        for (const auto& [name, value] : c.fields)
            list.SetValue(name, value);
        EXPECT_EQ(Written(list), c.expected) << c.name;
        EXPECT_EQ(Walked(list), c.expected) << c.name;
    }
}

TEST(HeaderFieldChoiceTest, EntriesKeepTheirSpecAndMarks)
{
    HeaderFieldChoice list("!To, Cc,,!Subject");
    // An assertion that ends the test, because the indexing below needs three entries. The doubled
    // comma adds none.
    ASSERT_EQ(list.Entries().size(), 3u);
    EXPECT_EQ(list.Entries()[0].name, "To");
    EXPECT_TRUE(list.Entries()[0].always);
    EXPECT_EQ(list.Entries()[1].name, "Cc");
    EXPECT_FALSE(list.Entries()[1].always);
    EXPECT_TRUE(list.Entries()[2].always);
    EXPECT_FALSE(list.IsEmpty());

    for (const char* empty : {"", " ,, ,"}) {
        HeaderFieldChoice none(empty);
        EXPECT_TRUE(none.IsEmpty()) << '"' << empty << '"';
        EXPECT_EQ(Written(none), "");
    }
}

TEST(HeaderFieldChoiceTest, ClearValuesForgetsTheLastMessage)
{
    HeaderFieldChoice list("!To,Cc,Subject");
    list.SetValue("TO", "a@x");
    list.SetValue("Cc", "c@x");
    // A second Cc makes a repeat, so the check below also covers clearing of repeated values.
    list.SetValue("Cc", "d@x");
    list.ClearValues();
    list.SetValue("Subject", "second");
    // The name keeps the spelling the first message gave; its value and repeats are gone.
    EXPECT_EQ(Written(list), "TO: \r\nSubject: second\r\n");

    std::string name, value;
    list.Rewind();
    ASSERT_TRUE(list.Next(name, value));
    EXPECT_EQ(name, "TO");
    EXPECT_EQ(value, "");
    // Cc has no mark and no value now, so the walk passes over it and goes from TO straight to
    // Subject.
    ASSERT_TRUE(list.Next(name, value));
    EXPECT_EQ(value, "second");
    EXPECT_FALSE(list.Next(name, value));
    // The walk stays at its end until rewound.
    EXPECT_FALSE(list.Next(name, value));
}

TEST(HeaderFieldChoiceTest, TheParameterConstructorParsesItsText)
{
    const std::string saved = GetParamString(PRM_Article_MailBaseFields);
    SetParamString(PRM_Article_MailBaseFields, "!Subject Newsgroups");
    HeaderFieldChoice list(PRM_Article_MailBaseFields);
    // Restored before the list is used: the output below can only come from text parsed during
    // construction. The blank alone separates the two names.
    SetParamString(PRM_Article_MailBaseFields, saved);
    list.SetValue("newsgroups", "a.b");
    EXPECT_EQ(Written(list), "Subject: \r\nnewsgroups: a.b\r\n");
}
