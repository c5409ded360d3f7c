// Personas: the stored blocks read and written back byte for byte, the values and
// their defaults, the sender text, applying a persona to a message, the manager's
// look-ups, and listeners that ask for the lists inside the change notice.
#include "tests/compose/IdentityTest.h"

#include "base/StringUtil.h"
#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "content/MsgFields.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "settings/IniFile.h"

#include <thread>

namespace {

using identitytest::IdentityTest;
using identitytest::ModifiedAt;

// Swaps the first occurrence only. If the text is not there, the check fails without ending the
// test and the text comes back unchanged, so a fixture that no longer holds the expected element
// is named in the output.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class PersonasTest : public IdentityTest {
protected:
    // Writes reply.sig with a known text once the settings are loaded. The byte-for-byte test
    // reads it again at its end to show that saving the signature list leaves the signature file
    // alone.
    void StartWithFixture()
    {
        StartWithFile(Fixture("PELBO.INI"));
        testsupport::WriteFileText(PathOf("reply.sig"), "Regards,\nAnn\n");
    }
    // Builds the list from nothing, so its one server gets uid 1, the uid that persona 1 of the
    // fixture names as its mail server. ReplaceServers exchanges the whole list.
    void AddSmtpServer()
    {
        SmtpServers servers;
        servers.CreateServer("Out", "smtp.example.com", 0, "", false, "", false, 0);
        SmtpServerMgrX::ReplaceServers(servers);
    }
};

TEST_F(PersonasTest, BlocksReadAndWriteBackByteForByte)
{
    StartWithFixture();
    const std::string fixture = IniText();
    // The file's time is kept next to its text, because equal bytes alone would not show whether
    // the same content was written a second time.
    const int64_t loaded = ModifiedAt(PathOf("PELBO.INI"));

    // Equal lists save nothing, mark nothing, and leave the file alone.
    Personas personas;
    PersonaMgrX::GetPersonas(personas);
    Signatures signatures;
    SignatureMgrX::GetSignatures(signatures);
    ASSERT_EQ(personas.GetCount(), 2u);
    ASSERT_EQ(signatures.GetCount(), 2u);
    // Both lists go back exactly as they were read. The setters have to find them equal to the
    // stored ones before they save or tell anyone, or the change list below would not be empty.
    PersonaMgrX::SetPersonas(personas);
    SignatureMgrX::SetSignatures(signatures);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(IniText(), fixture);
    EXPECT_EQ(ModifiedAt(PathOf("PELBO.INI")), loaded);

    // An edited copy comes back with only the edit changed.
    personas.GetItemByUid(7).SetName("Private");
    // GetItemByUid hands out a handle on the list's own element, so the rename made through the
    // temporary above has changed the list itself, and this call passes on the edited list.
    PersonaMgrX::SetPersonas(personas);
    // The expectation is the old text with one replacement, so a reordered element or a changed
    // line end anywhere else in the file fails the comparison.
    std::string expected = Replaced(fixture, "<Name>Home</Name>", "<Name>Private</Name>");
    EXPECT_EQ(IniText(), expected);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].IsChanged(PRM_Notify_Personas));
    EXPECT_FALSE(changes[0].IsChanged(PRM_Notify_Signatures));

    signatures.GetItemByUid(1).SetText("-- \r\nAnn E.", "");
    SignatureMgrX::SetSignatures(signatures);
    // Starts from the text that already holds the renamed persona: saving the signatures must not
    // bring the old persona block back.
    expected = Replaced(expected, "Ann</Body>", "Ann E.</Body>");
    EXPECT_EQ(IniText(), expected);
    // The list of changes grows over the test, so the second notice is at index 1. A save marks
    // its own list and not the other one.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[1].IsChanged(PRM_Notify_Signatures));
    EXPECT_FALSE(changes[1].IsChanged(PRM_Notify_Personas));
    EXPECT_EQ(testsupport::ReadFileText(PathOf("reply.sig")), "Regards,\nAnn\n");
}

// The next uid is a stored counter, not the highest uid plus one. It starts at 9, the new persona
// takes 9 and the save stores 10. Removing persona 9 leaves the counter at 10, where the highest
// remaining uid, 7, would give 8. A uid given twice would let old references to the removed
// persona land on the new one.
TEST_F(PersonasTest, TheUidCounterNeverGivesAUidAgain)
{
    StartWithFixture();
    Personas personas;
    PersonaMgrX::GetPersonas(personas);
    EXPECT_EQ(personas.GetNextUid(), 9u);  // the stored counter is past the highest uid, 7
    Persona added = personas.AddItem();
    EXPECT_EQ(added.GetUid(), 9u);
    // "work" meets the stored "Work": names are compared without case, the spelling asked for is
    // kept, and the first free number is added.
    added.SetName(personas.MakeUniqueName("work"));
    EXPECT_EQ(added.GetName(), "work [2]");
    PersonaMgrX::SetPersonas(personas);
    EXPECT_EQ(GetParamInt(PRM_Uids_NextPersonaUid), 10);

    personas.GetItemByUid(9).Remove();
    PersonaMgrX::SetPersonas(personas);
    EXPECT_EQ(GetParamInt(PRM_Uids_NextPersonaUid), 10);
    EXPECT_NE(IniText().find("NextPersonaUid=10\r\n"), std::string::npos);

    StartWithFile(IniText());
    // Makes the manager drop its list, so that the next GetPersonas has to read the restarted
    // settings and the 10 comes from the stored counter.
    PersonaMgrX::Unload();
    PersonaMgrX::GetPersonas(personas);
    EXPECT_EQ(personas.AddItem().GetUid(), 10u);
}

// The address book's personas come in as personas for e-mail: each address no persona
// has yet (compared without case) once, named after the full name (or the address), the
// name made unique; the list is saved and told once, and nothing when all are known.
TEST_F(PersonasTest, TheAddressBooksAddressesBecomeMailPersonasOnce)
{
    StartWithFixture();
    // The cases share one list and depend on their order: the third finds the address that the
    // second added. Blanks around an address are dropped, and without a full name the address
    // itself becomes the persona's name.
    const struct {
        const char* what;
        std::string fullName;
        std::vector<std::string> addresses;
        std::vector<std::pair<std::string, std::string>> added;  // name, address
    } cases[] = {
        {"a known address, in other case", "Ann", {"ANN@Work.Example"}, {}},
        {"a new address", "Ann \xD0\x98\xE6\x97\xA5 \xF0\x9F\x98\x80", {" me@home.example "},
         {{"Ann \xD0\x98\xE6\x97\xA5 \xF0\x9F\x98\x80", "me@home.example"}}},
        {"the same again", "Ann", {"me@home.example"}, {}},
        {"two new, the name taken", "Work", {"a@new.example", "b@new.example"},
         {{"Work [2]", "a@new.example"}, {"Work [3]", "b@new.example"}}},
        {"without a name", "", {"c@new.example"}, {{"c@new.example", "c@new.example"}}},
    };
    for (const auto& c : cases) {
        Personas before;
        PersonaMgrX::GetPersonas(before);
        // The changes are not cleared between the cases, so the count before the call is the base.
        // A call that adds two personas still adds one notice.
        const size_t notices = changes.size();
        // Only the uids of newly made personas come back, in the order of the addresses. A known
        // address gives no entry, not the uid of the persona that has it.
        const std::vector<uint32_t> uids = PersonaMgrX::AddMailPersonas(c.fullName, c.addresses);
        ASSERT_EQ(uids.size(), c.added.size()) << c.what;
        Personas after;
        PersonaMgrX::GetPersonas(after);
        EXPECT_EQ(after.GetCount(), before.GetCount() + c.added.size()) << c.what;
        EXPECT_EQ(changes.size(), notices + (c.added.empty() ? 0u : 1u)) << c.what;
        for (size_t i = 0; i < uids.size(); ++i) {
            Persona persona = after.GetItemByUid(uids[i]);
            ASSERT_TRUE(persona.IsValid()) << c.what;
            EXPECT_EQ(persona.GetName(), c.added[i].first) << c.what;
            EXPECT_EQ(persona.GetAddress(), c.added[i].second) << c.what;
            // The suffix belongs to the persona's name alone: "Work [2]" still has the full name
            // "Work".
            EXPECT_EQ(persona.GetFullName(), Trim(c.fullName)) << c.what;
            // Types has one bit for each use. Comparing the whole value, not just the mail bit,
            // also shows that no other use was set.
            EXPECT_EQ(persona.GetTypes(), 1u << PERSONAUSE_MAIL) << c.what;
            EXPECT_EQ(persona.GetNewSignature(), 0u) << c.what;
        }
    }
    // Saved: a new start reads them.
    PersonaMgrX::Unload();
    EXPECT_NE(PersonaMgrX::FindPersonaByName("Work [3]"), 0u);
}

TEST_F(PersonasTest, NumbersAndTheirDefaults)
{
    struct Case {
        const char* text;  // null: no element
        uint32_t personaTypes, fieldTypes, server;
    };
    // Text is read with the C prefixes: 0x7C is 124 and 011 is octal 9. Trailing letters, a minus
    // sign and a value above 4294967295 give 0. A persona's types are then cut to the low three
    // bits (124 & 7 = 4, 9 & 7 = 1, 15 & 7 = 7), while a field's types and the server keep the
    // whole number.
    const Case cases[] = {
        {nullptr, 0, 124, 0}, {"", 0, 0, 0},         {"3", 3, 3, 3},
        {"0x7C", 4, 124, 124}, {"011", 1, 9, 9},      {"15", 7, 15, 15},
        {"12abc", 0, 0, 0},    {"4294967295", 7, 4294967295u, 4294967295u},
        {"4294967296", 0, 0, 0}, {"-1", 0, 0, 0},     {" 5", 5, 5, 5},
    };
    for (const Case& c : cases) {
        const std::string name = c.text ? c.text : "(none)";
        Personas list;
        Persona persona = list.AddItem();
        FieldValue field = persona.GetFields().AddItem();
        // A missing element is not the same as an empty one: a field without Types counts as 124,
        // a field with an empty Types as 0.
        if (c.text) {
            persona.SetString("Types", c.text);
            persona.SetString("MailServer", c.text);
            field.SetString("Types", c.text);
        }
        EXPECT_EQ(persona.GetTypes(), c.personaTypes) << name;
        EXPECT_EQ(field.GetTypes(), c.fieldTypes) << name;
        EXPECT_EQ(persona.GetMailServer(), c.server) << name;
    }
    // Numbers are written in decimal.
    Personas list;
    Persona persona = list.AddItem();
    // 4000000000 is above the signed 32-bit limit of 2147483647, so a detour through a signed int
    // would write a negative number.
    persona.SetMailServer(4000000000u);
    EXPECT_EQ(persona.GetString("MailServer"), "4000000000");
}

TEST_F(PersonasTest, TheSenderTextByTheAddressFormat)
{
    StartWith("");
    struct Case {
        int32_t form;
        const char* name;
        const char* from;
    };
    // Form 0 writes the name and the address in brackets, 1 the address with the name in
    // parentheses, 2 the bare address; 7 is no known form and reads as 0. A comma separates
    // addresses in a header, so a name holding one is quoted. With an empty name the brackets or
    // parentheses go too.
    const Case cases[] = {
        {0, "Ann Example", "Ann Example <ann@example.com>"},
        {0, "Example, Ann", "\"Example, Ann\" <ann@example.com>"},
        {0, "", "ann@example.com"},
        {1, "Ann Example", "ann@example.com (Ann Example)"},
        {1, "", "ann@example.com"},
        {2, "Ann Example", "ann@example.com"},
        {7, "Ann Example", "Ann Example <ann@example.com>"},
    };
    for (const Case& c : cases) {
        SetParamInt(PRM_Profile_EMailAddressFormat, c.form);
        EXPECT_EQ(FormatSenderAddress("ann@example.com", c.name), c.from) << c.form << " " << c.name;
    }
    SetParamInt(PRM_Profile_EMailAddressFormat, 0);
    Personas list;
    Persona persona = list.AddItem();
    persona.SetAddress("ann@example.com");
    // Blanks and line ends around the name must not reach the sender text, since a line end would
    // break the header line in two.
    persona.SetFullName(" \tAnn Example\r\n");
    EXPECT_EQ(persona.GetFromText(), "Ann Example <ann@example.com>");
    // The display form the folder properties ask for is the same text.
    EXPECT_EQ(GetPersonaServices()->MakeDisplayAddress("Example, Ann", "ann@example.com"),
              "\"Example, Ann\" <ann@example.com>");
}

TEST_F(PersonasTest, ApplyingAPersonaToMessagesOfEachKind)
{
    StartWithFixture();
    // Work: Organization, X-Face for kinds 0 and 3 (Types 36), X-Team for all.
    struct Case {
        int32_t kind;
        bool face;
    };
    // X-Face has Types 36, which is 4 + 32, bits 2 and 5. The bit of a kind is thus 1 << (kind +
    // 2): kind 0 gives 4 and kind 3 gives 32. The value 124 sets bits 2 to 6, one for each of the
    // five kinds tried here.
    for (const Case& c : {Case{MSGKIND_ARTICLE, true}, Case{MSGKIND_FOLLOWUP, false},
                          Case{MSGKIND_MAIL_TO_ARTICLE, false}, Case{MSGKIND_MAIL, true},
                          Case{MSGKIND_MAIL_REPLY, false}}) {
        MsgFields fields;
        PersonaMgrX::ApplyPersona(1, c.kind, false, fields);
        EXPECT_EQ(fields.Get(MsgField::From), "Ann Example <ann@work.example>") << c.kind;
        EXPECT_EQ(fields.GetByName("Organization"), "Example Works") << c.kind;
        EXPECT_FALSE(fields.HasByName("Reply-To")) << c.kind;
        EXPECT_EQ(fields.HasByName("X-Face"), c.face) << c.kind;
        EXPECT_EQ(fields.GetByName("X-Team"), "core & tools") << c.kind;

        std::set<std::string> names;
        PersonaMgrX::GetPersonaFieldNames(1, c.kind, names);
        // Reply-To is listed although applying this persona adds no such field, so the names are
        // not simply the fields a message ends up with. X-Face does follow the message kind.
        std::set<std::string> expected = {"From", "Organization", "Reply-To", "X-Team"};
        if (c.face)
            expected.insert("X-Face");
        EXPECT_EQ(names, expected) << c.kind;
    }

    // Keep: what the message has stays; without it a composed value is replaced.
    MsgFields kept;
    kept.Add("Organization", "Mine");
    kept.Add("X-Team", "mine too");
    // With keep set the persona only fills gaps: the two fields above stay, and X-Face, which the
    // message lacks, is still added.
    PersonaMgrX::ApplyPersona(1, MSGKIND_MAIL, true, kept);
    EXPECT_EQ(kept.GetByName("Organization"), "Mine");
    EXPECT_EQ(kept.GetByName("X-Team"), "mine too");
    EXPECT_EQ(kept.GetByName("X-Face"), "abc");
    MsgFields replaced;
    replaced.Add("Organization", "Mine");
    PersonaMgrX::ApplyPersona(1, MSGKIND_MAIL, false, replaced);
    EXPECT_EQ(replaced.GetByName("Organization"), "Example Works");

    // Home: no Organization; the full name with a comma is quoted.
    MsgFields home;
    PersonaMgrX::ApplyPersona(7, MSGKIND_MAIL, false, home);
    EXPECT_EQ(home.Get(MsgField::From), "\"Ann, at home\" <ann@home.example>");
    EXPECT_FALSE(home.HasByName("Organization"));
    EXPECT_EQ(home.GetByName("Reply-To"), "ann+replies@home.example");

    // Uid 0 and a removed persona do nothing, and reading added no empty "Fields".
    for (uint32_t uid : {0u, 5u}) {
        MsgFields none;
        PersonaMgrX::ApplyPersona(uid, MSGKIND_MAIL, false, none);
        EXPECT_FALSE(none.Has(MsgField::From)) << uid;
        std::set<std::string> names;
        PersonaMgrX::GetPersonaFieldNames(uid, MSGKIND_MAIL, names);
        EXPECT_TRUE(names.empty()) << uid;
    }
    Personas copy;
    PersonaMgrX::GetPersonas(copy);
    // FindChild gives End when there is no such child. If reading the fields had created an empty
    // element, the list would differ from the stored text and the next save would write it out.
    EXPECT_EQ(copy.GetItemByUid(7).GetElement()->FindChild("Fields"), copy.GetItemByUid(7).GetElement()->End());
}

TEST_F(PersonasTest, ExtraFieldsInListOrderTheLastOfANameWins)
{
    Personas list;
    Persona persona = list.AddItem();
    persona.SetAddress("a@example.com");
    FieldSetBase fields;
    // Types 124 fits each message kind, 4 an article and 32 a new mail. For the article X-A
    // becomes "first", then "second", and the last entry is passed over. For the mail that last
    // entry applies too and replaces "second", while X-B drops out.
    for (auto [name, value, types] : {std::tuple{"X-A", "first", 124u}, std::tuple{"X-A", "second", 124u},
                                      std::tuple{"X-B", "news only", 4u}, std::tuple{"X-A", "mail only", 32u}}) {
        FieldValue field = fields.AddItem();
        field.SetName(name);
        field.SetValue(value);
        field.SetTypes(types);
    }
    persona.SetFields(fields);
    MsgFields article;
    persona.ApplyToMessage(MSGKIND_ARTICLE, false, article);
    EXPECT_EQ(article.GetByName("X-A"), "second");
    EXPECT_EQ(article.GetByName("X-B"), "news only");
    EXPECT_FALSE(article.HasByName("Organization"));
    EXPECT_FALSE(article.HasByName("Reply-To"));
    MsgFields mail;
    persona.ApplyToMessage(MSGKIND_MAIL, false, mail);
    EXPECT_EQ(mail.GetByName("X-A"), "mail only");
    EXPECT_FALSE(mail.HasByName("X-B"));

    std::set<std::string> all;
    // The names are gathered whatever the types of a field, and the set folds the three X-A
    // entries into one.
    list.CollectFieldNames(all);
    EXPECT_EQ(all, (std::set<std::string>{"X-A", "X-B"}));
}

TEST_F(PersonasTest, DefaultsOfRemovedSignaturesAndServersAreNone)
{
    StartWithFixture();
    AddSmtpServer();
    ASSERT_TRUE(SmtpServerMgrX::HasServer(1));
    // 99 is no uid in use here, so the values checked below must have been written by the call and
    // not left over.
    uint32_t signature = 99, server = 99;
    PersonaMgrX::GetPersonaDefaults(1, false, signature, server);
    EXPECT_EQ(signature, 1u);
    EXPECT_EQ(server, 1u);
    // The flag picks between the persona's two signatures: 1 without it, 3 with it.
    PersonaMgrX::GetPersonaDefaults(1, true, signature, server);
    EXPECT_EQ(signature, 3u);

    Signatures signatures;
    SignatureMgrX::GetSignatures(signatures);
    signatures.GetItemByUid(3).Remove();
    SignatureMgrX::SetSignatures(signatures);
    SmtpServerMgrX::ReplaceServers(SmtpServers());
    // Persona 1 still refers to signature 3 and server 1, but both are gone. The uids are checked
    // against the present lists and answered with 0, so the caller gets no uid that leads nowhere.
    PersonaMgrX::GetPersonaDefaults(1, true, signature, server);
    EXPECT_EQ(signature, 0u);
    EXPECT_EQ(server, 0u);
    // Each default is checked by itself: the missing server does not cost the persona the
    // signature that still exists.
    PersonaMgrX::GetPersonaDefaults(1, false, signature, server);
    EXPECT_EQ(signature, 1u);

    for (uint32_t uid : {0u, 5u}) {
        signature = server = 99;
        PersonaMgrX::GetPersonaDefaults(uid, false, signature, server);
        EXPECT_EQ(signature, 0u) << uid;
        EXPECT_EQ(server, 0u) << uid;
        EXPECT_FALSE(PersonaMgrX::HasPersona(uid)) << uid;
    }
    EXPECT_TRUE(PersonaMgrX::HasPersona(7));
    EXPECT_EQ(PersonaMgrX::FindPersonaByName("HOME"), 7u);
    EXPECT_EQ(PersonaMgrX::FindPersonaByName("Away"), 0u);

    Personas personas;
    PersonaMgrX::GetPersonas(personas);
    // This asks only what the personas refer to, so 3 still counts as used after the signature
    // itself was removed.
    EXPECT_TRUE(personas.IsSignatureUsed(3));
    EXPECT_TRUE(personas.IsSignatureUsed(1));
    EXPECT_FALSE(personas.IsSignatureUsed(2));
}

TEST_F(PersonasTest, ListenersMayAskForTheListsInsideTheNotice)
{
    StartWithFixture();
    Personas seenPersonas;
    Signatures seenSignatures;
    int notices = 0;
    // Runs inside SetPersonas and SetSignatures, before they return, and calls back into both
    // managers. A setter that kept a plain lock during its notice would hang here.
    onChange = [&] {
        ++notices;
        PersonaMgrX::GetPersonas(seenPersonas);
        SignatureMgrX::GetSignatures(seenSignatures);
    };
    Personas personas;
    PersonaMgrX::GetPersonas(personas);
    personas.GetItemByUid(1).SetOrganization("Elsewhere");
    PersonaMgrX::SetPersonas(personas);
    EXPECT_EQ(notices, 1);
    // The listener has read the edited list, so the new state must be in place before the notice
    // goes out.
    EXPECT_TRUE(seenPersonas.IsEqual(personas));

    Signatures signatures;
    SignatureMgrX::GetSignatures(signatures);
    signatures.AddSignature("New", "new", "");
    SignatureMgrX::SetSignatures(signatures);
    EXPECT_EQ(notices, 2);
    Signatures saved;  // as the save left it: the text signature keeps no "File"
    SignatureMgrX::GetSignatures(saved);
    EXPECT_TRUE(seenSignatures.IsEqual(saved));
    EXPECT_EQ(seenSignatures.GetCount(), 3u);

    // Another thread's reads meet no lock left held.
    std::thread reader([] {
        // A lock that one thread may take twice would have let the listener through even while
        // held. Only a second thread would block on it, and then the join below would not return.
        Personas copy;
        PersonaMgrX::GetPersonas(copy);
        EXPECT_EQ(copy.GetItemByUid(1).GetOrganization(), "Elsewhere");
        EXPECT_NE(SignatureMgrX::FindUidByName("new"), 0u);
    });
    reader.join();
}

} // namespace
