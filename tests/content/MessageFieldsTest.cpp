/*
 * Follows header fields from text to a MsgFields set. A table gives names, ids and flags;
 * MsgFields joins or replaces values according to the field and a mode; LineCopier splits header
 * text into fields and stops at the empty line; ReadStoredMessage does the same for a message kept
 * in a block file. Reply prefixes in subjects are tested on their own. The install test and the
 * prefix word test change process-wide state, so each saves what it replaces first and puts it
 * back after its checks.
 */
#include "content/ContentInstall.h"
#include "content/LineCopier.h"
#include "content/MsgFields.h"
#include "content/ReplyPrefixes.h"
#include "content/Rfc822Date.h"
#include "content/StoredMessage.h"
#include "settings/Params.h"
#include "store/BlkFile.h"
#include "store/FolderOpsServices.h"
#include "store/OutgoingFormat.h"
#include "store/StoreStream.h"
#include "store/StoredHeader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace messagefieldstest {

TEST(MsgFieldsTest, TableLookupsIgnoreCase)
{
    // From has the id 0, so an id must be compared with Unknown and can't be tested for being
    // nonzero.
    for (const char* name : {"From", "FROM", "from"})
        EXPECT_EQ(0, MsgField::FindId(name)) << name;
    EXPECT_EQ(MsgField::Unknown, MsgField::FindId("X-Foo"));
    EXPECT_EQ(72, MsgField::FindId("x-pelbo-format"));
    // The name comes back in the table's spelling, whatever case the lookup used.
    EXPECT_STREQ("X-Pelbo-Format", MsgField::GetName(72));
    EXPECT_TRUE(MsgField::HasFlags(MsgField::Cc, 0x20));
    EXPECT_FALSE(MsgField::HasFlags(MsgField::Subject, 0x20));
}

TEST(MsgFieldsTest, AddJoinsRepeatedLines)
{
    MsgFields fields;
    fields.Add("To", "a@x");
    fields.Add("to", "b@x");  // a list field: joined with a comma
    fields.Add("X-Foo", "x");
    fields.Add("X-Foo", "y");  // unknown: joined with a blank
    fields.Add("Subject", "");
    fields.Add("Subject", "s");  // an empty value is replaced
    EXPECT_EQ("a@x,b@x", fields.Get(MsgField::To));
    std::string foo;
    EXPECT_TRUE(fields.LookupByName("x-foo", foo));
    EXPECT_EQ("x y", foo);
    EXPECT_EQ("s", fields.Get(MsgField::Subject));
    // Six Adds leave three fields, To, X-Foo and Subject, because repeats go into the field that
    // is there.
    EXPECT_EQ(3u, fields.Count());
    // IsBlank is true for a missing field as well as for one that holds only white space; Has
    // tells the two apart.
    EXPECT_TRUE(fields.IsBlank(MsgField::Cc));
    fields.Set(MsgField::Cc, " \t\r\n", 0);
    EXPECT_TRUE(fields.Has(MsgField::Cc));
    EXPECT_TRUE(fields.IsBlank(MsgField::Cc));
}

// The last argument of Set decides whether an existing value gives way. Traced: mode 0 stores "a",
// mode 5 leaves it, mode 1 puts "c" over the state 0 value, a second mode 1 leaves "c", and mode 3
// replaces it with "e".
TEST(MsgFieldsTest, SetModes)
{
    MsgFields fields;
    fields.Set(MsgField::Subject, "a", 0);
    fields.Set(MsgField::Subject, "b", 5);  // never replaces
    EXPECT_EQ("a", fields.Get(MsgField::Subject));
    fields.Set(MsgField::Subject, "c", 1);  // state 0 is replaced, becomes state 1
    EXPECT_EQ("c", fields.Get(MsgField::Subject));
    fields.Set(MsgField::Subject, "d", 1);  // state 1 keeps its value
    EXPECT_EQ("c", fields.Get(MsgField::Subject));
    fields.Set(MsgField::Subject, "e", 3);
    EXPECT_EQ("e", fields.Get(MsgField::Subject));
    // A failed Lookup leaves the caller's string as it was, so a default set beforehand survives.
    std::string out = "unchanged";
    EXPECT_FALSE(fields.Lookup(MsgField::Date, out));
    EXPECT_EQ("unchanged", out);
}

// Installed, the table answers the store's field questions, and a message's fields
// take the store's generated values as generated (a folder default no longer
// replaces them).
TEST(MsgFieldsTest, InstalledForTheStore)
{
    ContentServices* previousServices = GetContentServices();
    // The setter returns the reader it replaces. Clearing the slot first means that the non-null
    // result further down can only come from the install; that later call also puts the old reader
    // back.
    StoredHeaderReader previousReader = SetStoredHeaderReader(nullptr);
    InstallContentServices();
    EXPECT_EQ("X-Pelbo-Format", HeaderFieldName(FIELD_PELBO_FORMAT));
    EXPECT_EQ("", HeaderFieldName(81));
    EXPECT_TRUE(HeaderFieldHasFlags(FIELD_FROM, 0x100));
    EXPECT_FALSE(HeaderFieldHasFlags(FIELD_PELBO_FORMAT, 0x100));
    EXPECT_NE(nullptr, SetStoredHeaderReader(previousReader));
    SetContentServices(previousServices);
    // 14669 days of 86400 seconds lead to 1 March 2010, and 43200 more to noon: 1267444800.
    EXPECT_EQ(ParseRfc822Date("Mon, 01 Mar 2010 12:00:00 +0000").ToTimeT(), 1267444800);
    // The date parser has a setter of its own and is cleared separately from the services and the
    // reader.
    SetRfc822DateParser(nullptr);

    MsgFields fields;
    OutgoingFormat format;
    format.splitSize = 1024;
    format.WriteField(fields);
    std::string value;
    ASSERT_TRUE(fields.LookupByName("x-pelbo-format", value));
    EXPECT_EQ(FormatOutgoingFormat(format), value);
    // Mode 1 would replace a value in state 0, so this also shows that WriteField stores its value
    // in another state.
    fields.Set(FIELD_PELBO_FORMAT, "folder default", 1);
    EXPECT_EQ(value, fields.Get(FIELD_PELBO_FORMAT));
}

// A line without a colon is skipped together with its continuation, and so is a name with a blank
// in it. Each fold, the line end with the blank or tab after it, becomes one blank. Reading stops
// at the empty line, and NextLine then keeps answering BodyStart without moving into the body.
TEST(LineCopierTest, ReadsHeaderFieldsWithContinuations)
{
    std::istringstream text("Subject: a\r\n b\r\n\tc\r\n"
                            "no field line\r\n continued\r\n"
                            "Bad name: x\r\n"
                            "To: p@x\r\nTo:q@x\r\n"
                            "\r\n"
                            "Body: not a field\r\n");
    LineCopier copier(text);
    MsgFields fields;
    EXPECT_TRUE(copier.ReadFields(fields));
    EXPECT_EQ("a b c", fields.Get(MsgField::Subject));
    EXPECT_EQ("p@x,q@x", fields.Get(MsgField::To));
    EXPECT_FALSE(fields.HasByName("Bad name"));
    EXPECT_FALSE(fields.HasByName("Body"));
    EXPECT_EQ(2u, fields.Count());
    EXPECT_EQ(MsgField::BodyStart, copier.NextLine());
    EXPECT_EQ(MsgField::BodyStart, copier.NextLine());

    std::istringstream folded("Subject: a\r\n b\r\n\tc\r\n");
    LineCopier raw(folded);
    EXPECT_EQ(MsgField::Subject, raw.NextLine());
    // Mode 1 keeps the folds as they stand and drops only the last line end.
    EXPECT_EQ("a\r\n b\r\n\tc", raw.ReadHeaderField(1));
    // The text ends without an empty line, so the answer is TextEnd and not BodyStart.
    EXPECT_EQ(MsgField::TextEnd, raw.NextLine());
}

TEST(LineCopierTest, LongLinesAndLastLines)
{
    std::string lines(3000, 'x');
    lines.append("\nlast");
    std::istringstream text(lines);
    LineCopier copier(text);
    ASSERT_TRUE(copier.ReadLine());
    // Of the 3000 bytes, ReadLine keeps 1997 and drops the other 1003: after Consume the next line
    // is "last", not the remainder. A last line without a line end is still returned.
    EXPECT_EQ(1997u, copier.GetLine().size());
    copier.Consume();
    ASSERT_TRUE(copier.ReadLine());
    EXPECT_EQ("last", copier.GetLine());
    copier.Consume();
    EXPECT_FALSE(copier.ReadLine());
}

TEST(ReplyPrefixesTest, DefaultSettingStripsRe)
{
    // A prefix is a word followed directly by a colon, so "Re :" and "Re[2]:" stay. Prefixes are
    // removed repeatedly along with the blanks after them, but a tab after the colon belongs to
    // the rest.
    struct Case {
        const char* subject;
        const char* rest;
    } cases[] = {
        {"Re: x", "x"},   {"RE: x", "x"},       {"re:x", "x"},      {"Re: Re:  x", "x"},
        {"Re : x", "Re : x"}, {"Re[2]: x", "Re[2]: x"}, {"Re:", ""},    {": x", ": x"},
        {"Re:\tx", "\tx"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.rest, SkipReplyPrefixes(c.subject)) << c.subject;
    EXPECT_TRUE(HasReplyPrefix("Re: x"));
    EXPECT_FALSE(HasReplyPrefix("Rex"));
    // IsReplyPrefix takes the bare word, whereas HasReplyPrefix takes a subject and needs the
    // colon in it.
    EXPECT_TRUE(IsReplyPrefix("RE"));
    EXPECT_FALSE(IsReplyPrefix("Re:"));
    // All leading prefixes go and a single "Re: " is put in front.
    EXPECT_EQ("Re: x", MakeReplySubject("re: Re: x"));
}

// The words are read once per run: the test reloads them and puts the default back.
TEST(ReplyPrefixesTest, WordsOfTheSetting)
{
    const std::string saved = GetParamString(PRM_Article_ReplyPrefixes);
    const std::string longWord(100, 'w');
    // Commas and blanks both separate words, and the empty entry in ",," adds none, which is why
    // the empty word is refused below.
    SetParamString(PRM_Article_ReplyPrefixes, "re, aw,,sv  " + longWord);
    // Destroy discards the words already read, so the next call takes them from the setting. It
    // has to follow each change of the setting, including the one that restores it.
    g_replyPrefixes.Destroy();
    EXPECT_STREQ("x", SkipReplyPrefixes("AW: Sv: x"));
    EXPECT_EQ("Re: x", MakeReplySubject("AW: Sv: x"));
    EXPECT_STREQ("x", SkipReplyPrefixes((std::string(100, 'W') + ": x").c_str()));
    EXPECT_TRUE(IsReplyPrefix("sv"));
    EXPECT_FALSE(IsReplyPrefix(""));
    // A word must match in full; the first letter of "re" is not enough.
    EXPECT_FALSE(IsReplyPrefix("r"));
    EXPECT_STREQ("a,b: x", SkipReplyPrefixes("a,b: x"));
    SetParamString(PRM_Article_ReplyPrefixes, saved);
    g_replyPrefixes.Destroy();
    EXPECT_FALSE(IsReplyPrefix("aw"));
}

TEST(StoredFieldsTest, ReadsTheArticleHeaderOfAStoredMessage)
{
    std::string dir = testsupport::MakeTempDir("fields");
    BlkFile file(dir + "/msgs.DAT", 2048, true);
    const std::string line = "S\tA\t<i@x>\t\t0\t\r\n";
    const std::string article = "From: a@b\r\nTo: c@d\r\nSubject: s\r\n t\r\n\r\nTo: not a field\r\n";
    std::string lead(32, '\0');
    // With a line of 15 bytes and an article of 55, the article starts at 47 and ends at 102, both
    // counted from the start of the lead.
    uint32_t start = uint32_t(32 + line.size());
    uint32_t end = start + uint32_t(article.size());
    lead[0] = '\0', lead[1] = '\x19', lead[6] = char(line.size());
    // Both offsets are stored with the low byte first, the end at bytes 8 to 11 and the start at
    // bytes 12 to 15.
    for (int i = 0; i < 4; ++i) {
        lead[size_t(8 + i)] = char(end >> (8 * i));
        lead[size_t(12 + i)] = char(start >> (8 * i));
    }
    // Three layouts are read: the line with the article right behind it, a lead whose offsets mark
    // off the article from the "parts" after it, and a line alone, which has no body.
    for (const std::string& record : {line + article, lead + line + article + "parts", line}) {
        StoreWriter writer;
        writer.Open(&file);
        writer.Write(record.data(), uint32_t(record.size()));
        writer.Commit();
        StoredHeader header;
        MsgFields fields;
        ReadStoredMessage(file, writer.GetFirstBlock(), header, fields);
        EXPECT_EQ("<i@x>", header.msgId);
        if (!header.hasBody) {
            EXPECT_EQ(0u, fields.Count());
            continue;
        }
        // "parts" lies past the end offset and must not count towards the body size.
        EXPECT_EQ(article.size(), header.bodySize);
        EXPECT_EQ("c@d", fields.Get(MsgField::To));
        EXPECT_EQ("s t", fields.Get(MsgField::Subject));
        // A "To" read from behind the empty line would not raise this count; it would show up in
        // the joined To value instead.
        EXPECT_EQ(3u, fields.Count());
    }
}

} // namespace messagefieldstest
