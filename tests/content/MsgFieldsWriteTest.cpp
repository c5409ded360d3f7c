/*
 * Checks how MsgFields stores, merges, drops and writes message header fields. Each field has a
 * value, a state and a mark; the tests set fields up with Set, Add or ParseStates and then look at
 * the written header or at the state text from FormatStates. In that text f, d and e stand for
 * states 0, 1 and 2, "*" means marked and "-" not marked, and fields in state 4 are left out. The
 * last test writes with a charset context, where non-ASCII text is encoded depending on the field.
 */
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "tests/content/CharsetEnv.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace msgfieldswritetest {

std::string Written(const MsgFields& fields)
{
    std::ostringstream out;
    fields.WriteAll(out);
    return out.str();
}

// Each set mode against an existing field of each origin (state 0, 1, 2, 4).
TEST(MsgFieldsWriteTest, SetModesAgainstEachOrigin)
{
    // Mode 5 keeps an existing value. Mode 1 replaces states 0 and 2 but leaves 1 and 4 alone.
    // Mode 3 changes the value and keeps the state. Mode 2 also marks the field: state 0 becomes
    // "f*".
    struct Case {
        int origin;
        int mode;
        const char* value;  // after setting "new"
        const char* states; // the field-state text after
    } cases[] = {
        {0, 0, "new", "Cc:f-"}, {0, 1, "new", "Cc:d-"}, {0, 2, "new", "Cc:f*"}, {0, 3, "new", "Cc:f-"},
        {0, 4, "new", ""},      {0, 5, "old", "Cc:f-"}, {1, 1, "old", "Cc:d-"}, {1, 0, "new", "Cc:f-"},
        {1, 5, "old", "Cc:d-"}, {2, 1, "new", "Cc:d-"}, {2, 2, "new", "Cc:e*"}, {4, 1, "old", ""},
        {4, 3, "new", ""},      {4, 2, "new", ""},
    };
    for (const Case& c : cases) {
        MsgFields fields;
        // The field doesn't exist yet, so this call creates it with the origin as its state; only
        // the second call meets an existing field.
        fields.Set(MsgField::Cc, "old", c.origin);
        fields.Set(MsgField::Cc, "new", c.mode);
        EXPECT_EQ(c.value, fields.Get(MsgField::Cc)) << c.origin << " " << c.mode;
        EXPECT_EQ(c.states, fields.FormatStates()) << c.origin << " " << c.mode;
    }
    MsgFields same;
    same.Set(MsgField::Cc, "x", 2);
    EXPECT_EQ("Cc:e*", same.FormatStates());
    // Mode 0 takes the field from "e*" back to "f-", so a mark seen after the next call could only
    // come from that call.
    same.Set(MsgField::Cc, "", 0);
    same.Set(MsgField::Cc, "", 2);
    EXPECT_EQ("Cc:f-", same.FormatStates());  // the same value: not marked
}

TEST(MsgFieldsWriteTest, AddJoinsAndWriteOrder)
{
    MsgFields fields;
    fields.Add("X-Late", "1");
    fields.Add("subject", "Hello");
    fields.Add("To", "a@b");
    fields.Add("to", "c@d");
    fields.Add("Comments", "one");
    fields.Add("Comments", "two");
    fields.Add("From", "");
    fields.Add("From", "me@x");
    fields.Add("X-Early", "");
    EXPECT_EQ("a@b,c@d", fields.Get(MsgField::To));
    EXPECT_EQ("me@x", fields.Get(MsgField::From));
    // From, To and Subject come first in a fixed order, though they were added the other way
    // round; the rest keep the order they were added in. To joins with a comma, Comments with a
    // blank, and the empty From leaves no separator. The name keeps its first spelling, "subject".
    EXPECT_EQ("From: me@x\r\nTo: a@b,c@d\r\nsubject: Hello\r\n"
              "X-Late: 1\r\nComments: one two\r\nX-Early: \r\n",
              Written(fields));

    fields.KeepOnly(0x001);  // mail: unknown fields stay unless empty
    EXPECT_EQ("From: me@x\r\nTo: a@b,c@d\r\nsubject: Hello\r\nX-Late: 1\r\nComments: one two\r\n",
              Written(fields));
    MsgFields news;
    news.Set(MsgField::Date, "", 4);
    news.Set(MsgField::Newsgroups, "a.b", 0);
    news.Set(MsgField::InReplyTo, "<x@y>", 4);
    news.Set(MsgField::Properties, "p", 4);
    news.Set(MsgField::Cc, "", 0);
    // In-Reply-To and Properties go although they have values, as does the empty Cc; the empty
    // Date stays.
    news.KeepOnly(0x002);
    EXPECT_EQ("Newsgroups: a.b\r\nDate: \r\n", Written(news));
    news.Set(MsgField::Cc, "", 0);
    news.Set(MsgField::MessageId, "", 4);
    // The empty Cc, set with state 0, is dropped, while Date and Message-ID, set empty with state
    // 4, stay.
    news.DropEmpty();
    EXPECT_EQ("Newsgroups: a.b\r\nDate: \r\nMessage-ID: \r\n", Written(news));
    news.Remove(MsgField::Date);
    news.RemoveByName("message-id");
    EXPECT_EQ("Newsgroups: a.b\r\n", Written(news));
}

// A value that holds a line break (a decoded word, a pasted text) stays one line.
TEST(MsgFieldsWriteTest, LineBreaksInValuesNeverStartALine)
{
    MsgFields fields;
    fields.Set(MsgField::Subject, "x\r\nBcc: someone@example", 0);
    fields.SetByName("X-Note", "a\nb\rc", 0);
    // Each break character becomes one blank, so CR LF leaves two. Without this, "Bcc:" would
    // start a header line of its own.
    EXPECT_EQ("Subject: x  Bcc: someone@example\r\nX-Note: a b c\r\n", Written(fields));
    EXPECT_EQ("Subject: a b\r\n", MsgField::FormatLine(MsgField::Subject, "a\nb"));
}

TEST(MsgFieldsWriteTest, FieldStateTextRoundTrip)
{
    MsgFields fields;
    // Blanks and commas both separate entries, and digits work as well as letters: "1*" reads as
    // "d*" and "0*" as "e*". A name alone gives "d-", and a name with just a colon gives "e-". The
    // text written afterwards is sorted by name.
    fields.ParseStates("Cc:d* Keywords:e-,X-Own, Summary:f- Followup-To:1* Expires: Distribution:0*");
    EXPECT_EQ("Cc:d* Distribution:e* Expires:e- Followup-To:d* Keywords:e- Summary:f- X-Own:d-",
              fields.FormatStates());
    MsgFields copy;
    copy.ParseStates(fields.FormatStates());
    EXPECT_EQ(fields.FormatStates(), copy.FormatStates());
    // Fields present before get the listed default (0x400: state 1 and marked) or
    // state 4, which the text leaves out.
    MsgFields present;
    present.Set(MsgField::Cc, "a@b", 0);
    present.Set(MsgField::Subject, "s", 0);
    present.ParseStates("");
    EXPECT_EQ("Cc:d*", present.FormatStates());
    EXPECT_EQ("a@b", present.Get(MsgField::Cc));
}

// An empty name and 0x7F pass; a blank, a colon and 0x80 are refused.
TEST(MsgFieldsWriteTest, ValidNames)
{
    EXPECT_TRUE(MsgField::IsValidName("X-Own"));
    EXPECT_TRUE(MsgField::IsValidName(""));
    EXPECT_TRUE(MsgField::IsValidName("a\x7F"));
    EXPECT_FALSE(MsgField::IsValidName("a b"));
    EXPECT_FALSE(MsgField::IsValidName("a:b"));
    EXPECT_FALSE(MsgField::IsValidName("a\x80"));
}

TEST(MsgFieldsWriteTest, SequencesListsAndCompaction)
{
    MsgFields fields;
    fields.ParseStates("Cc:d* Keywords:d- Summary:e* Organization:e- X-A:f-");
    fields.Set(MsgField::MessageId, "<i@x>", 4);
    fields.Set(MsgField::To, " a@b,, c@d\te@f ", 0);
    fields.NormalizeList(MsgField::To);
    EXPECT_EQ("a@b,c@d,e@f", fields.Get(MsgField::To));
    // Numbers follow the order of creation: ParseStates made 0 to 4, Message-ID is 5 and To is 6.
    // Names are looked up in any case.
    EXPECT_EQ(6, fields.IndexOfName("to"));
    EXPECT_EQ("Keywords", fields.NameAt(1));
    EXPECT_EQ("<i@x>", fields.ValueAt(5));
    EXPECT_EQ("", fields.NameAt(99));
    EXPECT_EQ(-1, fields.IndexOfName("Bcc"));
    std::set<std::string> listed, a, b;
    // Message-ID is missing from the names because it is in state 4.
    fields.ListNames(listed);
    EXPECT_EQ((std::set<std::string>{"Cc", "Keywords", "Organization", "Summary", "To", "X-A"}), listed);
    // The first set gets the marked state-1 field, the second every marked field and those in
    // state 0. Keywords (d-) and Organization (e-) are in neither.
    fields.SplitNames(a, b);
    EXPECT_EQ((std::set<std::string>{"Cc"}), a);
    EXPECT_EQ((std::set<std::string>{"Cc", "Summary", "To", "X-A"}), b);

    MsgFields kept = fields;
    kept.Compact(true, {});  // unmarked state-1 fields go
    EXPECT_FALSE(kept.HasByName("Keywords"));
    EXPECT_EQ(6u, kept.Count());
    // Compaction closes the gap left by Keywords, so Summary moves from 2 to 1; numbers taken
    // before it no longer hold.
    EXPECT_EQ("Summary", kept.NameAt(1));
    // Keywords goes without being named, since it is unmarked and in state 1. With Cc gone too, 7
    // - 2 = 5 fields are left.
    fields.Compact(false, {"Cc"});  // also marked ones named in the set
    EXPECT_FALSE(fields.HasByName("Cc"));
    EXPECT_FALSE(fields.HasByName("Keywords"));
    EXPECT_EQ("Summary", fields.NameAt(0));
    EXPECT_EQ(5u, fields.Count());
}

class EncodedWriteTest : public CharsetEnv {};

TEST_F(EncodedWriteTest, EncodesByKind)
{
    MimeMapRef context;
    context.SetLocaleCharset(LocaleCharset("cp1252,ascii,latin1"), false, nullptr, false);
    MsgFields fields;
    fields.Set(MsgField::Subject, "Re: Caf\xE9", 0);
    fields.Set(MsgField::From, "Jos\xE9 <j@x>", 0);
    fields.SetByName("Organization", "Caf\xE9", 0);
    fields.SetByName("X-Raw", "Caf\xE9", 0);
    fields.Set(MsgField::Date, "Caf\xE9", 0);
    std::ostringstream out;
    fields.WriteAllEncoded(out, &context);
    // Only the words with non-ASCII characters are encoded: "Re:" and the address stay readable.
    // Organization is encoded although it was set by name, while Date and the unknown X-Raw keep
    // their raw byte.
    EXPECT_EQ("From: =?iso-8859-1?Q?Jos=E9?= <j@x>\r\n"
              "Subject: Re: =?iso-8859-1?Q?Caf=E9?=\r\n"
              "Date: Caf\xE9\r\n"
              "Organization: =?iso-8859-1?Q?Caf=E9?=\r\n"
              "X-Raw: Caf\xE9\r\n",
              out.str());
}

} // namespace msgfieldswritetest
