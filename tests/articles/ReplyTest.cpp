// Replies, follow-ups, forwards and cancels of a folder's stored messages: the fields,
// body and window kind each hands to the composition, the questions on the way, and
// the pieces they are built from (References, the intro line).
#include "articles/ArticleList.h"
#include "articles/ArticleListReply.h"
#include "articles/ReplyServices.h"
#include "articles/data/ArticleRec.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "content/MsgFields.h"
#include "content/MsgHeader.h"
#include "content/MessageText.h"
#include "content/MsgProps.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/support/BitSetSupport.h"
#include "ui/Resources.h"

#include <map>
#include <optional>
#include <sstream>
#include <wx/app.h>

namespace {

using testsupport::Members;

// A row whose head line names the id, subject and author.
ArticleRow RowOf(const std::string& id, const std::string& subject = "row subject",
                 const std::string& author = "Row Author <row@x.org>", int32_t date = 1000000000)
{
    // The head line is built as tab-separated text and read by the header's own parser, so
    // subject, author and id must not contain tabs. The date is set on the row afterwards.
    std::istringstream line(subject + "\t" + author + "\t" + id + "\t\t0\t\r\n");
    ArticleRow row;
    row.header->ReadShort(line, 0);
    row.date = date;
    return row;
}

MsgFields FieldsOf(const std::vector<std::pair<const char*, std::string>>& values)
{
    MsgFields fields;
    for (const auto& [name, value] : values)
        fields.SetByName(name, value, 0);
    return fields;
}

// Makes count ids of exactly length characters, joined by single blanks. For number 8 and length
// 20 the start "<8@" has 3 characters, then come 16 x and ">". The length must be at least the
// digits plus three, because the subtraction is unsigned and would wrap.
std::string Ids(int first, int count, size_t length)
{
    std::string text;
    for (int i = first; i < first + count; ++i) {
        std::string id = "<" + std::to_string(i) + "@";
        id += std::string(length - id.size() - 1, 'x') + ">";
        text += (text.empty() ? "" : " ") + id;
    }
    return text;
}

TEST(ReplyReferencesTest, TheChainKeepsTheNewestIdsWithinTheLimitAndTheNewIdLast)
{
    // 498 letters and the two brackets make 500 characters, more than the limit of 480 by itself.
    const std::string longId = "<" + std::string(498, 'l') + ">";
    struct Case {
        const char* name;
        std::string rowId, references, inReplyTo;
        std::optional<std::string> expected;  // none: nothing set
    };
    const Case cases[] = {
        {"a row without id sets nothing", "", "<a@x>", "", std::nullopt},
        {"no chain: the id alone", "<n@x>", "", "", "<n@x>"},
        {"the chain then the id", "<n@x>", "<a@x> <b@x>", "", "<a@x> <b@x> <n@x>"},
        {"a missing In-Reply-To id joins the chain", "<n@x>", "<a@x>", "<b@x>", "<a@x> <b@x> <n@x>"},
        {"an In-Reply-To id already there is not repeated", "<n@x>", "<a@x> <b@x>", "see <b@x>",
         "<a@x> <b@x> <n@x>"},
        {"text around the ids is cut", "<n@x>", "junk <a@x> trailer", "", "<a@x> <n@x>"},
        // 30 ids of 20 characters: 629 with the blanks; with the new id of 6 the
        // newest 22 fit (22 * 21 - 1 + 1 + 6 = 468, 23 would give 489).
        {"30 ids over 480 characters keep the newest", "<n@x>", Ids(0, 30, 20), "", Ids(8, 22, 20) + " <n@x>"},
        {"a 500-character id stands alone", longId, "<a@x> <b@x>", "", longId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgFields source = FieldsOf({{"References", c.references}});
        // The field is set when the case has a value, so the other cases test a source without
        // In-Reply-To and not one with an empty field.
        if (!c.inReplyTo.empty())
            source.SetByName("In-Reply-To", c.inReplyTo, 0);
        MsgFields out;
        // The return value tells whether References was set, so the row without an id must give
        // false and leave the field out, even though its source has a chain.
        EXPECT_EQ(SetReplyReferences(RowOf(c.rowId), source, out), c.expected.has_value());
        if (c.expected) {
            const std::string refs = out.Get(MsgField::References);
            EXPECT_EQ(refs, *c.expected);
            // The limit gives way for one thing, the row's own id. That id is never cut or
            // dropped, so with the 500-character id the bound is 500 instead of 480.
            EXPECT_LE(refs.size(), std::max<size_t>(480, c.rowId.size()));
        } else {
            EXPECT_FALSE(out.Has(MsgField::References));
        }
    }
}

TEST(ReplyOriginalFieldsTest, TheSourcesFieldsAreCopiedAndWhatItLacksComesFromTheRow)
{
    // The time stamp is 1 March 2010, 11:00 UTC. The row's subject, author and id differ from the
    // source's, so the result shows which of the two a value was taken from.
    const ArticleRow row = RowOf("<r@x>", "row subject", "Row Author <row@x.org>", 1267441200);
    MsgFields full = FieldsOf({{"From", "a@x"},         {"Reply-To", "r@x"},     {"Sender", "s@x"},
                               {"Apparently-From", "p@x"}, {"To", "t@x"},         {"Cc", "c@x"},
                               {"Bcc", "b@x"},          {"Subject", "S"},       {"Date", "D"},
                               {"Newsgroups", "g.a"},   {"Followup-To", "g.b"}, {"Organization", "O"},
                               {"Message-ID", "<m@x>"}, {"X-No-Archive", "yes"}, {"Keywords", "k"}});
    MsgFields out;
    // The group "g.c" must lose against the Newsgroups of the source: the loop expects "g.a" in
    // the copy.
    CopyOriginalFields(row, full, "g.c", out);
    for (const char* name : {"From", "Reply-To", "Sender", "Apparently-From", "To", "Cc", "Bcc", "Subject", "Date",
                             "Newsgroups", "Followup-To", "Organization", "Message-ID", "X-No-Archive"})
        EXPECT_EQ(out.GetByName(std::string("X-Original-") + name), full.GetByName(name)) << name;
    // The copied names are a fixed set; a field outside it, such as Keywords, is left behind even
    // when the source has it.
    EXPECT_FALSE(out.HasByName("X-Original-Keywords"));

    MsgFields bare;
    CopyOriginalFields(row, FieldsOf({{"Cc", "c@x"}}), "g.c", bare);
    EXPECT_EQ(bare.GetByName("X-Original-Subject"), "row subject");
    EXPECT_EQ(bare.GetByName("X-Original-Message-ID"), "<r@x>");
    EXPECT_EQ(bare.GetByName("X-Original-From"), "Row Author <row@x.org>");
    EXPECT_EQ(bare.GetByName("X-Original-Newsgroups"), "g.c");
    // The first 16 characters are the weekday and date. The time is left out of the comparison
    // because it depends on the zone the date is written in, while noon-like hours keep the day
    // the same.
    EXPECT_EQ(bare.GetByName("X-Original-Date").substr(0, 16), "Mon, 01 Mar 2010");
    EXPECT_EQ(bare.GetByName("X-Original-Cc"), "c@x");
    EXPECT_FALSE(bare.HasByName("X-Original-To"));
    // Without a group no Newsgroups is made up.
    MsgFields mail;
    CopyOriginalFields(row, MsgFields(), "", mail);
    EXPECT_FALSE(mail.HasByName("X-Original-Newsgroups"));
}

TEST(ReplyIntroTest, TheIntroExpandsAndItsHeaderCopyDecodesToTheSameText)
{
    // The values are chosen for their awkward parts: a quoted name with an address, a line break
    // inside a value and a backslash.
    const MsgFields source = FieldsOf({{"From", "\"Ann Smith\" <ann@x.org>"},
                                       {"Date", "Mon, 01 Mar 2010 12:00:00 +0100"},
                                       {"Organization", "Line\r\nbreak"},
                                       {"X-Path", "C:\\dir"}});
    // For each template, body is the text written to the stream, header the quoted copy in the
    // outgoing fields and decoded what DecodeIntroField makes of that copy. A template's \n
    // becomes a CR LF pair in the body, stays an escape in the header and decodes to a bare line
    // feed.
    struct Case {
        const char* name;
        std::string templ, body, header, decoded;
    };
    const Case cases[] = {
        {"date and name", "On %Date%, %full-name% wrote:\\n",
         "On Mon, 01 Mar 2010 12:00:00 +0100, Ann Smith wrote:\r\n",
         "\"On Mon, 01 Mar 2010 12:00:00 +0100, Ann Smith wrote:\\n\"",
         "On Mon, 01 Mar 2010 12:00:00 +0100, Ann Smith wrote:\n"},
        {"names without case, the group", "%FULL-NAME% in %newsgroup% and %Newsgroups%", "Ann Smith in alt.g and alt.g",
         "\"Ann Smith in alt.g and alt.g\"", "Ann Smith in alt.g and alt.g"},
        {"percent and tab", "100%% \\tdone\\N", "100% \tdone\r\n", "\"100% \tdone\\n\"", "100% \tdone\n"},
        {"an escaped character stands for itself", "a\\b\\\\c", "ab\\c", "\"ab\\\\c\"", "ab\\c"},
        {"a field's backslash is doubled in the copy", "%X-Path%", "C:\\dir", "\"C:\\\\dir\"", "C:\\dir"},
        // A line break inside a field's value never reaches the header.
        {"an unclosed percent names the rest", "see %Organization", "see Line\r\nbreak", "\"see Line  break\"",
         "see Line  break"},
        {"an absent field is empty", "[%X-None%]", "[]", "\"[]\"", "[]"},
        {"a backslash at the end writes nothing", "end\\", "end", "\"end\"", "end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        MsgFields outgoing;
        // One call fills both results, the stream and the header field. They differ by design: the
        // organization's line break stays in the body but becomes two blanks in the header, as a
        // raw break there would end the field.
        EXPECT_TRUE(ExpandIntro(source, c.templ, RowOf("<r@x>"), "alt.g", out, &outgoing));
        EXPECT_EQ(out.str(), c.body);
        const std::string header = outgoing.Get(MsgField::Intro);
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(DecodeIntroField(header), c.decoded);
    }
    std::ostringstream none;
    MsgFields untouched;
    // An empty template means no intro at all: the call returns false, writes nothing and sets no
    // Intro field.
    EXPECT_FALSE(ExpandIntro(source, "", RowOf("<r@x>"), "alt.g", none, &untouched));
    EXPECT_EQ(none.str(), "");
    EXPECT_FALSE(untouched.Has(MsgField::Intro));

    // Without a From the row's author names the writer.
    std::ostringstream fromRow;
    // The last argument may be null when no header copy is wanted.
    ExpandIntro(MsgFields(), "%full-name%", RowOf("<r@x>"), "", fromRow, nullptr);
    EXPECT_EQ(fromRow.str(), "Row Author");
}

TEST(ReplyIntroTest, DecodingDropsTheQuotesAndTheEscapes)
{
    // The decoder knows one escape, \n. Any other escaped character stands for itself, so \t gives
    // "t" and \N gives "N", although a template takes \N as a line break. Quotes are optional and
    // need not be paired, and a lone backslash at the end is dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"\"a\\nb\"", "a\nb"}, {"a\\tb", "atb"}, {"\"x\\\\y\"", "x\\y"}, {"\"end\\", "end"}, {"\"\"", ""},
        {"no quotes", "no quotes"}, {"\"open", "open"}, {"\\N", "N"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(DecodeIntroField(value), text) << value;
}

// The composition's quoting writer stands in as a marker of the quoting asked for.
int MarkQuoted(std::istream& text, bool quoting, std::ostream& out)
{
    // Writes the lines with or without ">" and returns how many there were. The ">" is fixed and
    // does not follow the prefix setting, so a result with another prefix was not written by this
    // function.
    int lines = 0;
    for (std::string line; std::getline(text, line); ++lines)
        out << (quoting ? ">" : "") << line << "\r\n";
    return lines;
}

// What the composition was asked to open.
struct Opened {
    // Holds copies of what the service was handed, so a test can look at the fields and body after
    // the call has returned.
    bool mail = false;
    MsgFields fields;
    std::string body;
};

// Rows of the folder, each stored whole as the mail check stores it; the news rows
// then lose the mail flag:
//  0 news <a@x> from Ann to alt.test, References <r1@x>
//  1 news <b@x> Followup-To: poster, alt.other
//  2 news <c@x> posted to three groups
//  3 mail <d@x> with Reply-To, To and Cc
//  4 mail <e@x> without From, Subject or Date
//  5 news <f@x> header only
//  6 outgoing news <g@x> of the user's
//  7 news <h@x> by a stranger
//  8 outgoing news without Message-ID
class ReplyTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        m_strings.reset();
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        // The settings are global, so their values are read before SetUp changes them and TearDown
        // writes them back.
        for (ParamId id : kParams)
            m_saved[id] = GetParamInt(id);
        m_savedPrefix = GetParamString(PRM_Message_QuotePrefix);
        SetParamInt(PRM_Browser_MarkReadReply, 0);
        SetParamInt(PRM_Message_IncludeOriginalText, 1);
        // The value 2 makes a follow-up to a cross-post ask; 0 keeps the groups and 1 narrows
        // them, as the cross-post test shows.
        SetParamInt(PRM_Message_XpostAction, 2);
        SetParamInt(PRM_Message_UseFollowUpToGroup, 1);
        SetParamInt(PRM_Message_ReplyNewPersonaAction, 0);
        SetParamString(PRM_Message_QuotePrefix, ">");
        m_previousWriter = SetQuotingWriter(&MarkQuoted);
        // The shipped intro and subject templates (the record was made before the
        // archive's strings were in place).
        g_defGroupProps->Get(m_previousDefaults);
        GroupPropsBase defaults;
        g_defGroupProps->Get(defaults);
        // The intro strings have consecutive ids from 10895 in the order of the array, so string i
        // belongs to entry i.
        for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
            defaults.introStrings[i] = Resources::GetString(10895 + i);
        g_defGroupProps->Set(defaults);
        m_previousServices = GetReplyServices();
        ReplyServices& services = GetReplyServices();
        // Starting from a fresh object removes whatever was installed before, so the tests meet
        // just the services set below.
        services = ReplyServices();
        // Every composition ends here instead of in a window. The fields and the body are copied
        // out of the pointers, and true reports that it opened.
        services.openComposition = [this](bool mail, Ptr<MsgFields> fields, Ptr<std::string> body, uint32_t) {
            opened.push_back({mail, *fields, *body});
            return true;
        };
        services.askFollowupPoster = [this] {
            asked.push_back("poster");
            return posterAnswer;
        };
        services.askXpostAction = [this](int count) {
            asked.push_back("xpost " + std::to_string(count));
            return xpostAnswer;
        };
        // Persona 7 matches when the author contains ownAddress. The address is read at the time
        // of the call, so a test can change who the user is without installing the service again.
        services.matchNewsPersonas = [this](const std::string& author, std::set<uint32_t>& uids) {
            if (author.find(ownAddress) != std::string::npos)
                uids.insert(7);
        };
        services.replyAllAddresses = [this](const MsgFields& fields, const std::set<uint32_t>& excluded,
                                            std::string& toCc, std::string& bcc) {
            excludedSeen = excluded;
            toCc = fields.Get(MsgField::To) + ", " + fields.Get(MsgField::Cc);
            bcc = fields.Get(MsgField::Bcc);
        };
        services.forwardMessages = [this](ArticleList&, const BitSet& rows) { forwarded.push_back(Members(rows)); };
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            // The entry is the text id, followed by a colon and the text when there is one. Tests
            // therefore compare the beginning of an entry when they care about the id.
            asked.push_back(std::to_string(request.textId) + (request.text.empty() ? "" : ": " + request.text));
            return boxAnswer;
        });
        const std::string date = "Date: Mon, 01 Mar 2010 12:00:00 +0100\r\n";
        const std::string body = "\r\nabcdefghijklmnopqrstuvwxyzabcd\r\n";
        // Puts the id and subject first, then the extra fields and the date. The body text begins
        // with the empty line that ends the header, so extra fields must each end with their own
        // line break.
        auto news = [&](const char* id, const char* subject, const std::string& more) {
            return std::string("Message-ID: ") + id + "\r\nSubject: " + subject + "\r\n" + more + date + body;
        };
        Receive(news("<a@x>", "subject 0", "From: Ann <ann@x.org>\r\nNewsgroups: alt.test\r\nReferences: <r1@x>\r\n"));
        Receive(news("<b@x>", "subject 1",
                     "From: Bob <bob@x.org>\r\nNewsgroups: alt.test\r\nFollowup-To: poster, alt.other\r\n"));
        Receive(news("<c@x>", "subject 2", "From: Cy <cy@x.org>\r\nNewsgroups: alt.test, alt.b,alt.c\r\n"));
        Receive(news("<d@x>", "subject 3",
                     "From: Dee <dee@x.org>\r\nReply-To: lists@x.org\r\nTo: me@home.org\r\nCc: other@x.org\r\n"));
        // This one is written without the helper because the helper would add the Subject and Date
        // that the row has to lack.
        Receive("Message-ID: <e@x>\r\nX-Note: bare\r\n" + body);
        Receive(news("<f@x>", "subject 5", "From: Fay <fay@x.org>\r\nNewsgroups: alt.test\r\n"));
        Receive(news("<g@x>", "subject 6", "From: Me <me@home.org>\r\nNewsgroups: alt.test\r\n"));
        Receive(news("<h@x>", "subject 7", "From: Stranger <s@y.org>\r\nNewsgroups: alt.test\r\n"));
        Receive("Subject: subject 8\r\nFrom: Me <me@home.org>\r\nNewsgroups: alt.test\r\n" + date + body);
        MakeHeaderOnly(5);
        {
            // The lock covers the rewriting of the records and is released at the closing brace,
            // before the list is asked for its rows below.
            ArticleListLock lock(List());
            // Rows 3 and 4 are left out and so stay mail. The others are read, changed and written
            // back at the same position.
            for (int32_t row : {0, 1, 2, 5, 6, 7, 8}) {
                ArticleRec record;
                ASSERT_TRUE(List().GetData()->ReadRecord(row, record));
                record.SetFlag(ArticleRec::FlagMail, false);
                // Rows 6 and 8 become the user's own outgoing articles, which is what the cancel
                // and forward tests tell apart from received ones.
                if (row == 6 || row == 8) {
                    record.InitOutgoing(2, false, false, false, false, false);
                    record.SetStatus(5);
                }
                List().GetData()->WriteRecord(row, record);
            }
        }
        // The tests address messages by fixed row numbers, so the count and one row of each sort
        // are checked before any of them starts.
        ASSERT_EQ(List().GetRowCount(), 9);
        ASSERT_TRUE(List().GetRow(3, false).mail);
        ASSERT_FALSE(List().GetRow(0, false).mail);
        ASSERT_TRUE(List().GetRow(6, false).outgoing);
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousBoxes);
        // The services installed by SetUp capture this fixture, so the earlier ones must be back
        // before it goes away; the same holds for the message box hook.
        GetReplyServices() = m_previousServices;
        SetQuotingWriter(m_previousWriter);
        g_defGroupProps->Set(m_previousDefaults);
        for (auto [id, value] : m_saved)
            SetParamInt(id, value);
        SetParamString(PRM_Message_QuotePrefix, m_savedPrefix);
        // Work waiting for idle time is run now, after the services and settings are restored and
        // before the base fixture is torn down.
        wxTheApp->ProcessIdle();
        MailFolderTest::TearDown();
    }

    static int KindOf(const MsgFields& fields)
    {
        // The kind is not a field of its own but part of a properties line, so it is parsed out of
        // the fields the composition received.
        MsgPropsLine line;
        line.Parse(fields, true);
        return line.kind;
    }

    // SetUp saves these integer settings and TearDown restores them. A test that changes another
    // one must add it here, or the change leaks into later tests; the quote prefix is a string and
    // is kept separately.
    static constexpr ParamId kParams[] = {PRM_Browser_MarkReadReply,         PRM_Message_IncludeOriginalText,
                                          PRM_Message_XpostAction,           PRM_Message_UseFollowUpToGroup,
                                          PRM_Message_ReplyNewPersonaAction, PRM_Message_CurrentGroupOnly};

    std::vector<Opened> opened;
    std::vector<std::string> asked;
    std::vector<std::vector<int>> forwarded;
    std::set<uint32_t> excludedSeen;
    std::string ownAddress = "me@home.org";
    // The default answer to the poster and cross-post questions is a closed box, so a question a
    // test did not expect ends with nothing opened.
    int posterAnswer = FOLLOWUP_POSTER_NONE;
    int xpostAnswer = XPOST_NONE;
    int boxAnswer = ID_RESULT_YES;

private:
    std::map<ParamId, int32_t> m_saved;
    std::string m_savedPrefix;
    ReplyServices m_previousServices;
    QuotingWriter m_previousWriter = nullptr;
    GroupPropsBase m_previousDefaults;
    MessageBoxHook m_previousBoxes;
};

TEST_F(ReplyTest, AFollowUpPostsToTheGroupsWithTheQuotedTextUnderTheIntro)
{
    List().FollowUp(0);
    // This has to stop the test on failure, because the next line takes the first element.
    ASSERT_EQ(opened.size(), 1u);
    const Opened& o = opened[0];
    EXPECT_FALSE(o.mail);
    EXPECT_EQ(o.fields.Get(MsgField::Newsgroups), "alt.test");
    EXPECT_FALSE(o.fields.Has(MsgField::To));
    EXPECT_EQ(o.fields.Get(MsgField::Subject), "Re: subject 0");
    // The chain of the source comes first and its own id last.
    EXPECT_EQ(o.fields.Get(MsgField::References), "<r1@x> <a@x>");
    EXPECT_EQ(o.fields.GetByName("X-Original-From"), "Ann <ann@x.org>");
    EXPECT_EQ(o.fields.GetByName("X-Original-Message-ID"), "<a@x>");
    EXPECT_EQ(o.fields.GetByName("X-Original-Newsgroups"), "alt.test");
    EXPECT_EQ(KindOf(o.fields), MSGKIND_FOLLOWUP);
    // The default follow-up intro, then the text quoted.
    EXPECT_EQ(o.body, "On Mon, 01 Mar 2010 12:00:00 +0100, Ann wrote:\r\n\r\n>abcdefghijklmnopqrstuvwxyzabcd\r\n\r\n");
    // The copy has a single \n, while the body has two line breaks after the intro. The second
    // one, the empty line before the quoted text, is thus not part of the intro.
    EXPECT_EQ(o.fields.GetByName("X-Intro"), "\"On Mon, 01 Mar 2010 12:00:00 +0100, Ann wrote:\\n\"");
    EXPECT_TRUE(asked.empty());
}

TEST_F(ReplyTest, AFollowUpToThePosterAsksAndFollowsTheAnswer)
{
    struct Case {
        const char* name;
        int answer;
        bool opens, mail;
        const char* newsgroups;  // null: none
        const char* to;          // null: none
    };
    // Row 1 names both "poster" and alt.other in Followup-To. When posting is chosen, "poster" is
    // taken out and alt.other remains; when mail is chosen, Bob's address fills To.
    const Case cases[] = {
        {"closed: nothing opens", FOLLOWUP_POSTER_NONE, false, false, nullptr, nullptr},
        {"mail only", FOLLOWUP_POSTER_MAIL_ONLY, true, true, nullptr, "Bob <bob@x.org>"},
        {"post only: the other group", FOLLOWUP_POSTER_POST_ONLY, true, false, "alt.other", nullptr},
        {"post and mail", FOLLOWUP_POSTER_POST_AND_MAIL, true, false, "alt.other", "Bob <bob@x.org>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records are cleared for each case, since all cases share one fixture and the checks
        // count from zero.
        opened.clear();
        asked.clear();
        posterAnswer = c.answer;
        List().FollowUp(1);
        EXPECT_EQ(asked, std::vector<std::string>{"poster"});
        ASSERT_EQ(opened.size(), c.opens ? 1u : 0u);
        if (!c.opens)
            continue;
        const MsgFields& f = opened[0].fields;
        EXPECT_EQ(opened[0].mail, c.mail);
        EXPECT_EQ(f.Has(MsgField::Newsgroups), c.newsgroups != nullptr);
        if (c.newsgroups) {
            EXPECT_EQ(f.Get(MsgField::Newsgroups), c.newsgroups);
        }
        EXPECT_EQ(f.Has(MsgField::To), c.to != nullptr);
        if (c.to) {
            EXPECT_EQ(f.Get(MsgField::To), c.to);
        }
        // A copy by mail beside the post shows its To row.
        EXPECT_EQ(f.GetByName("X-Pelbo-Display-Fields"), c.answer == FOLLOWUP_POSTER_POST_AND_MAIL ? "To" : "");
        EXPECT_EQ(KindOf(f), c.mail ? MSGKIND_MAIL_TO_ARTICLE : MSGKIND_FOLLOWUP);
        // The mail-only answer takes the intro of a reply by mail.
        if (c.mail) {
            // A search with rfind from position 0 can match at the very start alone, so a result
            // of 0 means the body begins with this text.
            EXPECT_EQ(opened[0].body.rfind("On Mon, 01 Mar 2010 12:00:00 +0100, Bob wrote in alt.test:\r\n", 0), 0u);
        }
    }
}

TEST_F(ReplyTest, AFollowUpToACrossPostKeepsAsksOrNarrowsTheGroups)
{
    struct Case {
        const char* name;
        int action, answer;
        bool asks;
        const char* newsgroups;  // null: nothing opens
    };
    // When all groups are kept, the field is carried over as it was written, with its uneven
    // blanks. Narrowing leaves alt.test, the group the folder posts to.
    const Case cases[] = {
        {"keep all", 0, XPOST_NONE, false, "alt.test, alt.b,alt.c"},
        {"the posting group", 1, XPOST_NONE, false, "alt.test"},
        {"asked: all", 2, XPOST_ALL_GROUPS, true, "alt.test, alt.b,alt.c"},
        {"asked: current", 2, XPOST_CURRENT_GROUP, true, "alt.test"},
        {"asked: closed", 2, XPOST_NONE, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        asked.clear();
        SetParamInt(PRM_Message_XpostAction, c.action);
        xpostAnswer = c.answer;
        List().FollowUp(2);
        // The question is given the number of groups, 3 for this row, and comes up for action 2
        // alone.
        EXPECT_EQ(asked, c.asks ? std::vector<std::string>{"xpost 3"} : std::vector<std::string>{});
        ASSERT_EQ(opened.size(), c.newsgroups ? 1u : 0u);
        if (c.newsgroups) {
            EXPECT_EQ(opened[0].fields.Get(MsgField::Newsgroups), c.newsgroups);
        }
    }
}

TEST_F(ReplyTest, RepliesAndForwardsFillTheirFieldsByKind)
{
    struct Case {
        const char* name;
        int row, kind;
        const char* to;
        const char* subject;  // null: no Subject
        const char* inReplyTo;
        int msgKind;
        const char* bodyStart;  // the body begins with it ("" an empty body)
    };
    // The same reply kind gives different results by source: a mail gets the plain intro and the
    // mail reply kind, a news article gets an intro naming its group. Replies set In-Reply-To;
    // forwards and sent text do not.
    const Case cases[] = {
        {"reply to a mail: its Reply-To", 3, REPLYKIND_REPLY, "lists@x.org", "Re: subject 3", "<d@x>",
         MSGKIND_MAIL_REPLY, "On Mon, 01 Mar 2010 12:00:00 +0100, Dee wrote:\r\n\r\n>abc"},
        {"reply by mail to news", 0, REPLYKIND_REPLY, "Ann <ann@x.org>", "Re: subject 0", "<a@x>",
         MSGKIND_MAIL_TO_ARTICLE, "On Mon, 01 Mar 2010 12:00:00 +0100, Ann wrote in alt.test:\r\n\r\n>abc"},
        {"reply to a mail without From or Subject", 4, REPLYKIND_REPLY, "", "Re: ", "<e@x>", MSGKIND_MAIL_REPLY,
         "On , "},
        {"forward quoted", 3, REPLYKIND_FORWARD_QUOTED, "", "Fwd: subject 3", nullptr, MSGKIND_MAIL,
         "Forwarded message from Dee, sent on Mon, 01 Mar 2010 12:00:00 +0100:\r\n\r\n>abc"},
        {"forward", 0, REPLYKIND_FORWARD, "", "Fwd: subject 0", nullptr, MSGKIND_MAIL,
         "Forwarded article from alt.test, written by Ann on Mon, 01 Mar 2010 12:00:00 +0100:\r\n\r\nabc"},
        {"forward attached: no text", 3, REPLYKIND_FORWARD_ATTACHED, "", "Fwd: subject 3", nullptr, MSGKIND_MAIL,
         ""},
        {"send text: no subject, no recipient", 3, REPLYKIND_SEND_TEXT, "", nullptr, nullptr, MSGKIND_MAIL, "abc"},
        {"a header-only row: no text", 5, REPLYKIND_REPLY, "Fay <fay@x.org>", "Re: subject 5", "<f@x>",
         MSGKIND_MAIL_TO_ARTICLE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        List().Reply(c.row, c.kind);
        ASSERT_EQ(opened.size(), 1u);
        const Opened& o = opened[0];
        EXPECT_TRUE(o.mail);
        // Get gives an empty string for an absent field too, so an empty expected To does not tell
        // an empty field from none.
        EXPECT_EQ(o.fields.Get(MsgField::To), c.to);
        EXPECT_EQ(o.fields.Has(MsgField::Subject), c.subject != nullptr);
        if (c.subject) {
            EXPECT_EQ(o.fields.Get(MsgField::Subject), c.subject);
        }
        EXPECT_EQ(o.fields.Has(MsgField::InReplyTo), c.inReplyTo != nullptr);
        if (c.inReplyTo) {
            EXPECT_EQ(o.fields.Get(MsgField::InReplyTo), c.inReplyTo);
        }
        EXPECT_FALSE(o.fields.Has(MsgField::Newsgroups));
        EXPECT_EQ(KindOf(o.fields), c.msgKind);
        EXPECT_EQ(o.body.rfind(c.bodyStart, 0), 0u) << o.body;
        // An empty start matches any body, so cases that expect no text need this exact comparison
        // as well.
        if (*c.bodyStart == '\0') {
            EXPECT_EQ(o.body, "");
        }
        // Whatever the kind, the source's id is handed on, also for forwards and sent text that
        // carry no In-Reply-To.
        EXPECT_EQ(o.fields.GetByName("X-Original-Message-ID"), List().GetMsgIdText(c.row));
    }
}

TEST_F(ReplyTest, ReplyToAllCopiesTheRecipientsWithoutTheFolderPersona)
{
    List().Reply(3, REPLYKIND_REPLY_ALL);
    ASSERT_EQ(opened.size(), 1u);
    // The reference points into opened. The second Reply below adds an element and may move the
    // others, so it must not be used after that call.
    const MsgFields& f = opened[0].fields;
    EXPECT_EQ(f.Get(MsgField::To), "lists@x.org");
    EXPECT_EQ(f.Get(MsgField::Cc), "me@home.org, other@x.org");
    // The service returned an empty Bcc, and an empty list must not leave a field behind.
    EXPECT_FALSE(f.Has(MsgField::Bcc));
    EXPECT_EQ(f.GetByName("X-Pelbo-Display-Fields"), "Cc");
    // The folder matches the reply's persona by recipients, and no persona matched:
    // nothing is excluded. Without that matching the folder's persona for replies to
    // news stands for the user.
    EXPECT_TRUE(excludedSeen.empty());
    List().Reply(0, REPLYKIND_REPLY_ALL);
    EXPECT_EQ(excludedSeen, std::set<uint32_t>{0});
}

TEST_F(ReplyTest, WithoutIncludedTextAReplyHasNoBodyButAForwardKeepsIt)
{
    SetParamInt(PRM_Message_IncludeOriginalText, 0);
    List().Reply(3, REPLYKIND_REPLY);
    List().FollowUp(0);
    // Forwarding exists to pass the text on, so it ignores the setting that empties the bodies of
    // the reply and the follow-up.
    List().Reply(3, REPLYKIND_FORWARD);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].body, "");
    EXPECT_FALSE(opened[0].fields.Has(MsgField::Intro));
    EXPECT_EQ(opened[1].body, "");
    EXPECT_NE(opened[2].body.find("abc"), std::string::npos);
}

TEST_F(ReplyTest, ASelectionIsQuotedInPlaceOfTheText)
{
    SetParamString(PRM_Message_QuotePrefix, "| ");
    const std::string selection = "first line\r\nsecond";
    List().Reply(3, REPLYKIND_REPLY, &selection);
    List().Reply(3, REPLYKIND_SEND_TEXT, &selection);
    ASSERT_EQ(opened.size(), 2u);
    // The last line had no line break and still gets one, followed by an empty line. Sent text
    // gets the same ending but no intro and no prefix.
    EXPECT_EQ(opened[0].body, "On Mon, 01 Mar 2010 12:00:00 +0100, Dee wrote:\r\n\r\n| first line\r\n| second\r\n\r\n");
    EXPECT_EQ(opened[1].body, "first line\r\nsecond\r\n\r\n");
}

TEST_F(ReplyTest, MarkReadReplyMarksTheSourceRead)
{
    // All rows are made unread first, so a row found read later was marked by the reply or
    // follow-up.
    List().SetReadAll(false);
    SetParamInt(PRM_Browser_MarkReadReply, 0);
    List().Reply(3, REPLYKIND_REPLY);
    EXPECT_TRUE(List().IsUnread(3));
    SetParamInt(PRM_Browser_MarkReadReply, 1);
    List().Reply(3, REPLYKIND_REPLY);
    List().FollowUp(0);
    EXPECT_FALSE(List().IsUnread(3));
    EXPECT_FALSE(List().IsUnread(0));
}

TEST_F(ReplyTest, OutOfRangeRowsAndMailFollowUpsDoNothing)
{
    List().Reply(-1, REPLYKIND_REPLY);
    List().Reply(99, REPLYKIND_REPLY);
    // The folder has nine rows, so -1 and 99 are outside it, and 6 is not a valid reply kind. Row
    // 3 exists but is mail, which can be neither followed up nor cancelled.
    List().Reply(3, 6);
    List().FollowUp(3);
    List().CancelArticle(3);
    List().CancelArticle(99);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(asked.empty());
}

TEST_F(ReplyTest, OnlyTheUsersOwnArticlesAreCancelled)
{
    struct Case {
        const char* name;
        int row;
        std::string own;
        const char* message;  // the box shown; null: the cancel opens
    };
    // An article counts as the user's when it is outgoing or when its author matches a news
    // persona. Row 6 passes although nobody matches, and row 7 passes once the persona is the
    // stranger's. Row 8 is outgoing but has no id that a cancel could name, so it gets a message
    // of its own.
    const Case cases[] = {
        {"own row without Message-ID", 8, "me@home.org", "11143"},
        {"a stranger's article", 7, "me@home.org", "11142"},
        {"the author is a news persona", 7, "s@y.org", nullptr},
        {"an own row", 6, "nobody", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        asked.clear();
        ownAddress = c.own;
        List().CancelArticle(c.row);
        if (c.message) {
            ASSERT_EQ(asked.size(), 1u);
            // The entry may carry the box's text after the id, so its first five characters, the
            // id, are compared.
            EXPECT_EQ(asked[0].substr(0, 5), c.message);
            EXPECT_TRUE(opened.empty());
            continue;
        }
        EXPECT_TRUE(asked.empty());
        ASSERT_EQ(opened.size(), 1u);
        const MsgFields& f = opened[0].fields;
        EXPECT_FALSE(opened[0].mail);
        EXPECT_EQ(f.Get(MsgField::Newsgroups), "alt.test");
        EXPECT_EQ(f.Get(MsgField::Subject), "Cancel \"subject " + std::to_string(c.row) + "\"");
        // The cancel is an ordinary article whose Control field names the id of the article to
        // remove; its body stays empty.
        EXPECT_EQ(f.GetByName("Control"), "cancel " + List().GetMsgIdText(c.row));
        EXPECT_EQ(opened[0].body, "");
        EXPECT_EQ(KindOf(f), MSGKIND_ARTICLE);
    }
}

TEST_F(ReplyTest, ForwardingTellsWhatIsLeftOutAndForwardsTheRest)
{
    struct Case {
        const char* name;
        std::vector<int> selected;
        int answer;
        const char* message;  // the box shown, its start
        std::vector<int> forwarded;  // empty: nothing
    };
    // Row 5 is header only and row 6 is outgoing, and neither can be forwarded. Of rows 0, 5 and 6
    // one remains, which gives "Only 1 of the 3". With nothing left the box just informs, so the
    // Yes has no effect.
    const Case cases[] = {
        {"all forwardable", {0, 3}, ID_RESULT_YES, nullptr, {0, 3}},
        {"nothing forwardable", {5, 6}, ID_RESULT_YES, "11190", {}},
        {"part, yes", {0, 5, 6}, ID_RESULT_YES, "11191: Only 1 of the 3", {0}},
        {"part, no", {0, 5, 6}, ID_RESULT_NO, "11191", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        forwarded.clear();
        boxAnswer = c.answer;
        BitSet selected;
        for (int row : c.selected)
            selected.Set(row);
        List().ForwardMessages(selected);
        if (c.message) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].rfind(c.message, 0), 0u) << asked[0];
        } else {
            EXPECT_TRUE(asked.empty());
        }
        // Each entry in forwarded is one call of the service. The rows must arrive together in a
        // single call, not one call per row.
        EXPECT_EQ(forwarded, c.forwarded.empty() ? std::vector<std::vector<int>>{}
                                                 : std::vector<std::vector<int>>{c.forwarded});
    }
}

TEST_F(ReplyTest, NewMessagesAndEditsOpenInTheListsFolder)
{
    std::vector<int32_t> edited;
    // The service holds a reference to the local vector, so it must not be called after this test
    // returns; TearDown replaces the services before it runs the idle work.
    GetReplyServices().openStoredCopy = [&edited](ArticleList&, int32_t row) {
        edited.push_back(row);
        return true;
    };
    List().NewArticle();
    List().NewMailMessage();
    // Row 6 is stored whole and reaches the service. Row 42 is beyond the last row and must be
    // ignored like the header-only one.
    List().EditMessage(6);
    List().EditMessage(5);  // header only: nothing to edit
    List().EditMessage(42);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(opened[0].mail);
    EXPECT_TRUE(opened[1].mail);
    EXPECT_EQ(KindOf(opened[0].fields), MSGKIND_ARTICLE);
    EXPECT_EQ(KindOf(opened[1].fields), MSGKIND_MAIL);
    EXPECT_EQ(opened[0].body, "");
    EXPECT_EQ(edited, std::vector<int32_t>{6});
}

TEST_F(ReplyTest, TheMessagesTakeTheirCallersArguments)
{
    // The text 11191 takes two numbers, the count that can be forwarded and the count selected;
    // the other three must not contain any conversion.
    const std::pair<uint32_t, const char*> cases[] = {{11142, ""}, {11143, ""}, {11190, ""}, {11191, "dd"}};
    for (const auto& [id, conversions] : cases) {
        const std::string text = Resources::GetString(id);
        EXPECT_FALSE(text.empty()) << id;
        EXPECT_EQ(FormatConversions(text), conversions) << id;
    }
}

} // namespace
