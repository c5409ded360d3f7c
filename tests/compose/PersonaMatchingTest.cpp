// Matching received messages against the personas: which personas a message was
// addressed to, the address offered as a new persona, the merge of personas sharing
// an address, and the reply-to-all recipient lists.
#include "tests/compose/IdentityTest.h"

#include "compose/identity/Personas.h"
#include "content/MsgFields.h"

namespace {

using identitytest::IdentityTest;

// One persona for Use; types is a sum of the bits kMail and kNews.
struct PersonaSpec {
    const char* name;
    const char* address;
    uint32_t types;
};

class PersonaMatchingTest : public IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        StartWith("");
    }
    // The personas in order; their uids are 1, 2, ...
    void Use(const std::vector<PersonaSpec>& specs)
    {
        Personas personas;
        for (const PersonaSpec& spec : specs) {
            Persona persona = personas.AddItem();
            persona.SetName(spec.name);
            persona.SetAddress(spec.address);
            persona.SetTypes(spec.types);
        }
        PersonaMgrX::SetPersonas(personas);
    }
    static MsgFields Message(const std::vector<std::pair<const char*, const char*>>& values)
    {
        MsgFields fields;
        for (const auto& [name, value] : values)
            fields.SetByName(name, value, 0);
        return fields;
    }
};

constexpr uint32_t kMail = 1, kNews = 2, kBoth = 3;

// Personas with the Mail bit are matched by bare address, ignoring case. Separately, a recipient
// address that agrees with a persona's under the chosen pattern is offered as new, together with
// that persona's uid.
TEST_F(PersonaMatchingTest, AMessageMatchesTheMailPersonasItWasAddressedTo)
{
    // News lacks the Mail bit, and Twin repeats Work's address in capitals, so a message to that
    // address must give both 1 and 4.
    Use({{"Work", "Ann <ann@work.example>", kMail},
         {"News", "ann@news.example", kNews},
         {"Home", "ann@home.example", kBoth},
         {"Twin", "ANN@WORK.example", kMail}});
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> fields;
        int pattern;  // [Message] ReplyNewPersonaPatternIndex
        std::set<uint32_t> uids;
        std::string newAddress;
        uint32_t newUid;
    };
    const Case cases[] = {
        {"to a persona, any case, display names aside",
         {{"To", "Someone <Ann@Work.Example>"}}, 1, {1, 4}, "Ann@Work.Example", 1},
        {"a persona without Mail is never matched", {{"To", "ann@news.example"}}, 1, {}, "", 0},
        {"same domain, no persona: offered as new", {{"Cc", "Ann.Other@work.example"}}, 1, {}, "Ann.Other@work.example",
         1},
        {"the first such address counts", {{"To", "x@home.example"}, {"Bcc", "y@work.example"}}, 1, {},
         "x@home.example", 3},
        {"index 5 takes part nowhere: any two addresses agree", {{"To", "bob@else.example"}}, 5, {},
         "bob@else.example", 1},
        {"indexes above 9 act as 9", {{"To", "bob@else.example"}}, 12, {}, "bob@else.example", 1},
        {"index 0: the whole match must be equal", {{"To", "bob@else.example"}}, 0, {}, "", 0},
        {"named only as sender: matched without an offer",
         {{"From", "Ann <ann@home.example>"}, {"To", "bob@else.example"}}, 1, {3}, "", 0},
        {"Sender and Reply-To match too", {{"Sender", "ann@work.example"}, {"Reply-To", "ann@home.example"}}, 1,
         {1, 3, 4}, "", 0},
        {"empty fields give nothing", {{"To", ""}, {"Cc", ""}}, 1, {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParamInt(PRM_Message_ReplyNewPersonaPatternIndex, c.pattern);
        std::set<uint32_t> uids;
        std::string newAddress = "left";
        newAddress.clear();
        // Starts at a value no case expects, so a 0 afterwards shows that the call wrote it.
        uint32_t newUid = 99;
        // The result is true even where no persona matched; it turns false only when there are no
        // personas to match against, which a later test checks.
        EXPECT_TRUE(PersonaMgrX::MatchMessagePersonas(Message(c.fields), false, 0, uids, &newAddress, &newUid));
        EXPECT_EQ(uids, c.uids);
        EXPECT_EQ(newAddress, c.newAddress);
        EXPECT_EQ(newUid, c.newUid);
    }
}

// A broken pattern switches off only the offer. The exact comparison does not depend on it, so
// persona 1 is still matched.
TEST_F(PersonaMatchingTest, APatternThatDoesNotCompileNeverOffersAnAddress)
{
    Use({{"Work", "ann@work.example", kMail}});
    // The parenthesis is never closed, so the expression cannot compile.
    SetParamString(PRM_Message_ReplyNewPersonaPattern, "@(.+");
    std::set<uint32_t> uids;
    std::string newAddress;
    uint32_t newUid = 0;
    EXPECT_TRUE(PersonaMgrX::MatchMessagePersonas(Message({{"To", "x@work.example, ann@work.example"}}), false, 0,
                                                  uids, &newAddress, &newUid));
    EXPECT_EQ(uids, std::set<uint32_t>{1});
    EXPECT_EQ(newAddress, "");
    EXPECT_EQ(newUid, 0u);
}

// An empty persona list gives false rather than an empty match, and the uid passed in is still
// reset, here from 7 to 0.
TEST_F(PersonaMatchingTest, WithoutPersonasTheMatchSaysSo)
{
    std::set<uint32_t> uids;
    std::string newAddress;
    uint32_t newUid = 7;
    EXPECT_FALSE(PersonaMgrX::MatchMessagePersonas(Message({{"To", "a@b.c"}}), false, 0, uids, &newAddress, &newUid));
    EXPECT_EQ(newUid, 0u);
    EXPECT_TRUE(uids.empty());
}

// Merging drops a matched persona when its address text equals the preferred one's, ignoring case.
// It needs the preferred persona among the matches and otherwise changes nothing.
TEST_F(PersonaMatchingTest, TheMergeKeepsOnlyThePreferredOfPersonasSharingItsAddress)
{
    Use({{"A", "ann@work.example", kMail}, {"B", "ANN@work.example", kMail}, {"C", "Ann <ann@work.example>", kMail}});
    const MsgFields message = Message({{"To", "ann@work.example"}});
    struct Case {
        const char* name;
        bool merge;
        uint32_t preferred;
        std::set<uint32_t> uids;
    };
    // Around B, persona A goes because the two addresses differ only in capitals, which leaves 2
    // and 3. Uid 9 is not among the matches, so all three stay.
    const Case cases[] = {
        {"no merge", false, 2, {1, 2, 3}},
        // The whole address text decides: C's carries a display name.
        {"merged around B", true, 2, {2, 3}},
        {"the preferred one was not matched", true, 9, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<uint32_t> uids;
        std::string newAddress;
        uint32_t newUid = 0;
        PersonaMgrX::MatchMessagePersonas(message, c.merge, c.preferred, uids, &newAddress, &newUid);
        EXPECT_EQ(uids, c.uids);
    }
}

// Recipients are compared by bare address, ignoring case, and the first spelling is the one kept.
// To and Cc end up in one list and Bcc in another, but a Bcc address is also checked against the
// first list.
TEST_F(PersonaMatchingTest, ReplyToAllCopiesEachAddressOnceAndNoneOfTheExcludedPersonas)
{
    Use({{"Work", "ann@work.example", kMail}, {"Home", "ann@home.example", kMail}});
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> fields;
        // Uids of personas whose addresses are to be left out; a uid that no persona has is
        // ignored.
        std::set<uint32_t> excluded;
        std::string toCc, bcc;
    };
    const Case cases[] = {
        {"To and Cc in order, repeats in any case once",
         {{"To", "Bob <bob@x.example>, carl@y.example"}, {"Cc", "BOB@X.example, Dee <dee@z.example>"}},
         {},
         "Bob <bob@x.example>, carl@y.example, Dee <dee@z.example>",
         ""},
        {"a Bcc address already in To is not copied again",
         {{"To", "bob@x.example"}, {"Bcc", "Bob@x.example, eve@q.example"}},
         {},
         "bob@x.example",
         "eve@q.example"},
        {"the user's matched address leaves, the other persona's stays",
         {{"To", "Ann <ann@work.example>, ann@home.example"}, {"Cc", "bob@x.example"}},
         {1},
         "ann@home.example, bob@x.example",
         ""},
        {"an excluded uid without persona removes nothing", {{"To", "ann@work.example"}}, {42}, "ann@work.example", ""},
        {"empty fields: empty lists", {{"To", ""}}, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start with text, so the case with empty fields shows that the call replaces them
        // instead of adding to them.
        std::string toCc = "old", bcc = "old";
        PersonaMgrX::GetReplyAllAddresses(Message(c.fields), c.excluded, toCc, bcc);
        EXPECT_EQ(toCc, c.toCc);
        EXPECT_EQ(bcc, c.bcc);
    }
}

// MatchNewsPersonas looks only at personas with the News bit: the author address of News gives 2,
// while Work's address gives nothing.
TEST_F(PersonaMatchingTest, NewsPersonasTellTheUsersArticles)
{
    Use({{"Work", "ann@work.example", kMail}, {"News", "Ann <ann@news.example>", kNews}});
    std::set<uint32_t> uids;
    PersonaMgrX::MatchNewsPersonas("\"Ann\" <ANN@news.example>", uids);
    EXPECT_EQ(uids, std::set<uint32_t>{2});
    // Cleared so that the uid found above cannot be taken for a result of the next call.
    uids.clear();
    PersonaMgrX::MatchNewsPersonas("ann@work.example", uids);
    EXPECT_TRUE(uids.empty());
    // One of the given bits is enough: Work has only Mail and News has only News, yet both are
    // found. The text may also hold several addresses.
    PersonaMgrX::MatchPersonas("ann@work.example, ann@news.example", kMail | kNews, uids);
    EXPECT_EQ(uids, (std::set<uint32_t>{1, 2}));
}

} // namespace
