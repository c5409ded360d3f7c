// The recipient fields resolved for sending: address-book names expanded once per
// field, addresses written once, long fields folded, and the envelope collected.
#include "compose/send/RecipientList.h"

#include "addressbook/RecipientExpansion.h"
#include "content/MsgFields.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace recipientlisttest {

// An address book with a contact of two addresses, a list that shows its members and
// one that shows its own text, a list holding itself, and a name with two entries.
class BookDouble : public RecipientExpander {
public:
    bool ExpandRecipientField(const std::string& name, Expansion& out) override
    {
        static const std::map<std::string, Expansion> book = {
            {"bob", {"bob@home.example, \"Bob B.\" <bob@work.example>", "", false}},
            {"team", {"ann@x.example, bob", "ignored text", false}},
            {"club", {"ann@x.example, cy@y.example", "  Club members: ;  ", true}},
            {"loop", {"loop, dee@z.example", "", false}},
            {"twin", {"twin1@x.example", "", false}},
        };
        auto it = book.find(name);
        if (it == book.end())
            return false;
        out = it->second;
        return true;
    }
    void ExpandAddressList(const std::string& name, std::vector<std::string>& ambiguous) override
    {
        if (name == "twin")
            ambiguous.push_back(name);
    }
};

class RecipientListTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = SetRecipientExpander(&m_book); }
    void TearDown() override { SetRecipientExpander(m_previous); }

    BookDouble m_book;
    RecipientExpander* m_previous = nullptr;
};

TEST_F(RecipientListTest, FieldsAndEnvelopeByCase)
{
    struct Case {
        const char* name;
        const char* to;
        const char* rewritten;
        std::vector<std::string> envelopeAfterSender;
    } cases[] = {
        {"nickname of a contact with two addresses", "bob", "bob@home.example, \"Bob B.\" <bob@work.example>",
         {"<bob@home.example>", "<bob@work.example>"}},
        {"the same nickname twice is expanded once", "bob, bob",
         "bob@home.example, \"Bob B.\" <bob@work.example>", {"<bob@home.example>", "<bob@work.example>"}},
        {"a list showing its own text", "club", "Club members: ;", {"<ann@x.example>", "<cy@y.example>"}},
        {"a list whose text is off shows its members, nested names expanded", "team",
         "ann@x.example, bob@home.example, \"Bob B.\" <bob@work.example>",
         {"<ann@x.example>", "<bob@home.example>", "<bob@work.example>"}},
        {"a list that holds itself ends", "loop", "dee@z.example", {"<dee@z.example>"}},
        {"an address written twice: once in the field, twice in the envelope", "a@b.example, a@b.example",
         "a@b.example", {"<a@b.example>", "<a@b.example>"}},
        {"an unknown bare name is kept as typed and quoted in the envelope", "Jo Smith", "Jo Smith",
         {"<\"Jo Smith\">"}},
        {"an unknown single word is kept too", "nobody", "nobody", {"<nobody>"}},
        {"a display name and a route", "Ann <@relay.example:ann@x.example>",
         "Ann <@relay.example:ann@x.example>", {"<@relay.example:ann@x.example>"}},
        {"text that does not parse stays one entry", "a@b@@c <<", "a@b@@c <<", {"<\"a@b@@c <<\">"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgFields fields;
        fields.Set(MsgField::From, "Me <me@here.example>", 0);
        fields.Set(MsgField::To, c.to, 0);
        std::vector<std::string> envelope;
        EXPECT_TRUE(BuildRecipients(fields, &envelope, nullptr));
        EXPECT_EQ(fields.Get(MsgField::To), c.rewritten);
        ASSERT_FALSE(envelope.empty());
        EXPECT_EQ(envelope.front(), "<me@here.example>");
        EXPECT_EQ(std::vector<std::string>(envelope.begin() + 1, envelope.end()), c.envelopeAfterSender);
        // From is never rewritten.
        EXPECT_EQ(fields.Get(MsgField::From), "Me <me@here.example>");
    }
}

TEST_F(RecipientListTest, ToCcAndBccEachGoIntoTheEnvelopeAndNamesExpandOncePerField)
{
    MsgFields fields;
    fields.Set(MsgField::From, "me@here.example", 0);
    fields.Set(MsgField::To, "bob", 0);
    fields.Set(MsgField::Cc, "bob, c@d.example", 0);
    fields.Set(MsgField::Bcc, "e@f.example", 0);
    std::vector<std::string> envelope;
    ASSERT_TRUE(BuildRecipients(fields, &envelope, nullptr));
    EXPECT_EQ(envelope, (std::vector<std::string>{"<me@here.example>", "<bob@home.example>", "<bob@work.example>",
                                                  "<bob@home.example>", "<bob@work.example>", "<c@d.example>",
                                                  "<e@f.example>"}));
    EXPECT_EQ(fields.Get(MsgField::Cc), "bob@home.example, \"Bob B.\" <bob@work.example>, c@d.example");
}

TEST_F(RecipientListTest, NoSenderNoEnvelopeAndAmbiguousNames)
{
    MsgFields fields;
    fields.Set(MsgField::To, "twin, bob", 0);
    std::vector<std::string> envelope, ambiguous;
    EXPECT_FALSE(BuildRecipients(fields, &envelope, &ambiguous));
    EXPECT_EQ(ambiguous, std::vector<std::string>{"twin"});
    EXPECT_EQ(envelope.size(), 3u);  // twin1, bob's two

    // The composition window rewrites the fields without an envelope.
    fields.Set(MsgField::From, "me@here.example", 0);
    fields.Set(MsgField::To, "bob", 0);
    EXPECT_FALSE(BuildRecipients(fields, nullptr, nullptr));
    EXPECT_EQ(fields.Get(MsgField::To), "bob@home.example, \"Bob B.\" <bob@work.example>");

    // Without an address book every name stays.
    SetRecipientExpander(nullptr);
    fields.Set(MsgField::To, "bob", 0);
    envelope.clear();
    EXPECT_TRUE(BuildRecipients(fields, &envelope, &ambiguous));
    EXPECT_EQ(fields.Get(MsgField::To), "bob");
    EXPECT_EQ(envelope, (std::vector<std::string>{"<me@here.example>", "<bob>"}));
}

TEST_F(RecipientListTest, LongFieldsFoldBeforeTheAddressThatWouldReachColumn996)
{
    // "To: " is 4 columns and each address 20: after k addresses the line is 2 + 22k
    // long, so the 45th still fits (990 < 996) and the 46th would not (1012).
    std::string to;
    std::vector<std::string> addresses;
    for (int i = 0; i < 60; ++i) {
        char address[32];
        std::snprintf(address, sizeof address, "user%03d@example.org", i);  // 19 characters
        addresses.push_back(std::string(address) + "x");                     // 20
        to += (i ? ", " : "") + addresses.back();
    }
    MsgFields fields;
    fields.Set(MsgField::From, "me@here.example", 0);
    fields.Set(MsgField::To, to, 0);
    std::vector<std::string> envelope;
    ASSERT_TRUE(BuildRecipients(fields, &envelope, nullptr));
    EXPECT_EQ(envelope.size(), 61u);
    std::string rewritten = fields.Get(MsgField::To);
    size_t fold = rewritten.find(",\r\n   ");
    ASSERT_NE(fold, std::string::npos);
    // The first line holds 45 addresses and stays below 996 columns with its name.
    EXPECT_EQ(rewritten.substr(0, fold), to.substr(0, fold));
    EXPECT_EQ(rewritten.compare(fold + 6, 20, addresses[45]), 0);
    EXPECT_LT(4 + fold, 996u);
    EXPECT_EQ(rewritten.find(",\r\n   ", fold + 1), std::string::npos);  // the rest fits one line
}

TEST(EnvelopeCheckTest, AnEntryWithALineBreakIsFound)
{
    EXPECT_EQ(FindBrokenEnvelopeEntry({"<a@b>", "<c@d>"}), -1);
    EXPECT_EQ(FindBrokenEnvelopeEntry({"<a@b>", "<\"x\r\nRCPT TO:<e@f>\"@d>"}), 1);
    EXPECT_EQ(FindBrokenEnvelopeEntry({std::string("<a\0b@c>", 7)}), 0);
    EXPECT_EQ(FindBrokenEnvelopeEntry({"<a\nb@c>"}), 0);

    // Line breaks typed into a field never reach the envelope: folded text loses them
    // and the quoted form of text that does not parse drops them, so no entry can end
    // its command line early.
    for (const char* to : {"bob@example.test\r\nRCPT TO:<evil@bad.example>", "bob@example.test\nDATA",
                           "\"x\r\nRCPT TO:<evil@bad.example>\"@d.example"}) {
        SCOPED_TRACE(to);
        MsgFields fields;
        fields.Set(MsgField::From, "me@here.example", 0);
        fields.Set(MsgField::To, to, 0);
        std::vector<std::string> envelope;
        BuildRecipients(fields, &envelope, nullptr);
        ASSERT_EQ(envelope.size(), 2u);
        EXPECT_EQ(FindBrokenEnvelopeEntry(envelope), -1) << envelope.back();
        EXPECT_EQ(envelope.back().front(), '<');
        EXPECT_EQ(envelope.back().back(), '>');
    }
}

} // namespace recipientlisttest
