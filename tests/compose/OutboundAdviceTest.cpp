// The persona and filing advice over a small address book: the verdicts and the
// advisor's message for each kind of recipient set, what sending remembers, and the
// explanation report against golden pages.
#include "addressbook/store/ZabMgr.h"
#include "base/Format.h"
#include "compose/address/OutboundAdvice.h"
#include "compose/identity/Personas.h"
#include "settings/Params.h"
#include "tests/compose/IdentityTest.h"
#include "tests/support/ServiceDoubles.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace outboundadvicetest {

// The three uids tie the tables together: kBook names them as text in mempersonauid ("1" is kWork,
// "2" is kClub), SetUp creates a persona under each, and the cases expect them back as numbers.
// Changing one here means changing the book too.
constexpr uint32_t kWork = 1;  // serves mail
constexpr uint32_t kClub = 2;  // serves mail
constexpr uint32_t kNews = 3;  // serves news only

// Folder A is 0000000A, B 0000000B. Ann and Bob agree (Work, A); Cal names Club in A;
// Cy names Club in B; Dee names nothing; the twins share the name Twin and agree on
// Work and A; "@example.net" files in B; Off is switched off for routing.
constexpr const char* kBook =
    "<addressbook version=\"19\"><metadata><layout/></metadata>"
    "<contact id=\"ann\" mempersonauid=\"1\"><fn>Ann</fn><email>ann@example.com</email>"
    "<folder>0000000A</folder></contact>"
    "<contact id=\"bob\" mempersonauid=\"1\"><email>bob@example.com</email><folder>0000000A</folder></contact>"
    "<contact id=\"cal\" mempersonauid=\"2\"><email>cal@example.com</email><folder>0000000A</folder></contact>"
    "<contact id=\"cy\" mempersonauid=\"2\"><email>cy@example.com</email><folder>0000000B</folder></contact>"
    "<contact id=\"dee\"><fn>Dee</fn><email>dee@example.com</email></contact>"
    "<contact id=\"t1\" mempersonauid=\"1\"><fn>Twin</fn><email>t1@example.com</email>"
    "<folder>0000000A</folder></contact>"
    "<contact id=\"t2\" mempersonauid=\"1\"><fn>Twin</fn><email>t2@example.com</email>"
    "<folder>0000000A</folder></contact>"
    "<contact id=\"net\" type=\"route\"><fn>Example Net</fn><email>@example.net</email>"
    "<folder>0000000B</folder></contact>"
    "<contact id=\"edu\" type=\"route\"><email>@example.edu</email></contact>"
    "<contact id=\"off\" mempersonauid=\"2\"><email disablerouting=\"true\">off@example.com</email>"
    "<folder>0000000B</folder></contact>"
    "<contact id=\"x&quot;&gt;&lt;script&gt;\"><fn>Mallory &lt;b&gt;</fn><email>mal@example.com</email></contact>"
    "<contact id=\"list\" type=\"inboundmailinglist\"><fn>Announce</fn><email>announce@example.com</email>"
    "</contact>"
    "</addressbook>";

// Gives each test three personas, two named folders and a loaded address book, so a case only
// needs a recipient line and a few switches. The tests pass book to the analysis by address and
// otherwise steer it through AdviceInput and the two memorize parameters.
class OutboundAdviceTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        StartWith("");
        // The previous access is kept so that TearDown can put it back; it is process-wide state
        // that would otherwise leak into tests of other fixtures.
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        uitest::UseBuiltArchive();
        Personas personas;
        PersonaMgrX::GetPersonas(personas);
        // The last value is the persona's types: 1 for the two that serve mail, 2 for the one that
        // serves news only. kNews is there for the case where a mail is sent with a persona that
        // does not serve mail.
        for (auto [uid, name, address, types] : {std::tuple{kWork, "Work", "me@work.example", 1u},
                                                 std::tuple{kClub, "Club", "me@club.example", 1u},
                                                 std::tuple{kNews, "News", "me@news.example", 2u}}) {
            Persona persona = personas.GetItem(personas.NewItemElement(uid));
            persona.SetName(name);
            persona.SetAddress(address);
            persona.SetTypes(types);
        }
        // The personas are edited in a local set, which is handed back here as a whole once all
        // three are filled in.
        PersonaMgrX::SetPersonas(personas);
        // This m_dir hides the one inherited from IdentityTest: code in this fixture means the
        // book's directory, while the base's own functions go on using theirs.
        m_dir = testsupport::MakeTempDir("advice");
        testsupport::WriteFileText(m_dir + "/contact.xml", kBook);
        book.Load(m_dir, &zones, nullptr);
    }
    void TearDown() override
    {
        Resources::SetArchiveAccess(m_previousAccess);
        IdentityTest::TearDown();
    }

    // Builds a mail with both automatic choices on, the setting in which persona and folder are
    // both judged. Cases that need a switch off, a chosen persona or a filing folder change the
    // returned input; those fields are otherwise left at their defaults.
    static AdviceInput Mail(const char* to, const char* cc = "")
    {
        AdviceInput input;
        input.to = to;
        input.cc = cc;
        input.personaAuto = true;
        input.folderAuto = true;
        input.useBit = PERSONAUSE_MAIL;
        return input;
    }

    // Declared before book, which is loaded with its address, so it is destroyed after it. The
    // second name holds angle brackets, which a report page has to escape. 0000000C is
    // deliberately not listed: a case below files there to get a folder no zone knows.
    testsupport::FakeZoneMgr zones{{{"0000000A", "Friends"}, {"0000000B", "Work <mail>"}}};
    ZabMgr book;
    std::string m_dir;

private:
    Resources::ArchiveAccess* m_previousAccess = nullptr;
};

TEST_F(OutboundAdviceTest, VerdictsAndAdvisorMessagesFromTheBook)
{
    struct Case {
        const char* what;
        AdviceInput input;
        uint32_t persona;
        // In the rows below 79 stands where the contacts agree or there is nothing to judge, 80
        // where some recipient leaves a gap, and 81 where contacts differ. A gap keeps the value
        // found: Ann with an unknown name still gives kWork with 80, whereas a difference gives 0
        // or an empty folder.
        int personaVerdict;
        const char* folder;
        int folderVerdict;
        bool personaConflict;
        bool folderConflict;
        uint32_t message;
    };
    // Ann and Bob both name Work while the user has picked Club. The analysis still reports Work,
    // the contacts' answer, and no message is raised about the mismatch.
    AdviceInput fixed = Mail("ann@example.com, bob@example.com");
    fixed.personaMode = 2;
    fixed.selectedPersona = kClub;
    // Ann files in A and Cy in B, so the folders do differ. With the folder switch off that is not
    // judged: the folder stays empty with verdict 79, and the message is the one for personas
    // alone, 13599 instead of 13601.
    AdviceInput folderOff = Mail("ann@example.com", "cy@example.com");
    folderOff.folderAuto = false;
    AdviceInput bothOff = Mail("ann@example.com, cy@example.com");
    bothOff.personaAuto = false;
    bothOff.folderAuto = false;
    const Case cases[] = {
        {"agreed persona and folder", Mail("ann@example.com", "bob@example.com"), kWork, 79, "0000000A", 79, false,
         false, 0},
        {"the user's persona stays", fixed, kWork, 79, "0000000A", 79, false, false, 0},
        {"no recipients", Mail(""), 0, 79, "", 79, false, false, 0},
        {"personas differ, folder agreed", Mail("ann@example.com, cal@example.com"), 0, 81, "0000000A", 79, true,
         false, 13599},
        {"both differ", Mail("ann@example.com, cy@example.com"), 0, 81, "", 81, true, true, 13601},
        {"folder switch off", folderOff, 0, 81, "", 79, true, false, 13599},
        {"both switches off", bothOff, 0, 79, "", 79, false, false, 0},
        {"an unknown name", Mail("ann@example.com, nobody"), kWork, 80, "0000000A", 80, false, false, 13606},
        {"a contact and a new address", Mail("ann@example.com, new@example.org"), kWork, 80, "0000000A", 80, false,
         false, 13602},
        {"a contact without persona or folder", Mail("dee@example.com"), 0, 80, "", 80, false, false, 13606},
        {"one contact and two new addresses", Mail("dee@example.com, x@example.org, y@example.org"), 0, 80, "", 80,
         false, false, 13615},
        // The book finds an address's own entries only, never its domain's.
        {"an address of a known domain", Mail("someone@example.net"), 0, 80, "", 80, false, false, 13602},
        {"a name of two agreeing contacts", Mail("Twin"), kWork, 79, "0000000A", 79, false, false, 13569},
        // The contact switched off for routing takes no part.
        {"routing disabled", Mail("ann@example.com, off@example.com"), kWork, 79, "0000000A", 79, false, false, 0},
        {"only new addresses", Mail("x@example.org, y@example.org"), 0, 80, "", 80, false, false, 13603},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh result for each case, as the analysis fills it through a reference and nothing
        // may carry over from the row before.
        OutboundAnalysis a;
        AnalyseRecipients(c.input, &book, a);
        EXPECT_EQ(a.personaUid, c.persona);
        EXPECT_EQ(a.personaVerdict, c.personaVerdict);
        EXPECT_EQ(a.folder, c.folder);
        EXPECT_EQ(a.folderVerdict, c.folderVerdict);
        EXPECT_EQ(a.personaConflict, c.personaConflict);
        EXPECT_EQ(a.folderConflict, c.folderConflict);
        EXPECT_EQ(a.advisorMessage, c.message);
    }
}

// Calls the message choice directly, with records and verdicts made by hand, so that combinations
// are covered without a contact for each. The verdicts need not follow from the records: the first
// row has two contacts naming the same persona, yet verdict 81.
TEST_F(OutboundAdviceTest, AdvisorMessagesOverCountsOfContactsAndAddresses)
{
    // n contacts (a of them without persona, b without folder) and m other addresses.
    auto records = [](int n, int a, int b, int m) {
        OutboundAnalysis analysis;
        for (int i = 0; i < n; ++i) {
            ContactRouteInfo record;
            record.id = "c" + std::to_string(i);
            record.type = 0;
            // Both gaps are counted from the first contact, so they overlap. With n 3, a 2 and b
            // 2, contacts 0 and 1 lack both persona and folder and contact 2 names both; with a 1
            // and b 0, only contact 0 lacks a persona.
            record.mempersonauid = i < a ? "" : "1";
            record.folder = i < b ? "" : "0000000A";
            analysis.records.push_back(record);
        }
        for (int i = 0; i < m; ++i)
            analysis.records.emplace_back();  // type 4, no id
        return analysis;
    };
    struct Case {
        // The same verdicts can give different messages, depending on the counts. For 80/79, one
        // complete contact and one address give 13602, two contacts with one lacking a persona
        // give 13604, and three contacts with one lacking it beside one address give 13610.
        int n, a, b, m;
        int persona, folder;
        uint32_t message;
    } cases[] = {
        {2, 0, 0, 0, 81, 79, 13599}, {1, 0, 0, 1, 81, 80, 13596}, {2, 0, 0, 0, 79, 81, 13600},
        {1, 0, 0, 1, 79, 81, 13597}, {1, 0, 0, 1, 81, 81, 13598}, {2, 2, 2, 0, 80, 80, 13609},
        {2, 1, 0, 0, 80, 79, 13604}, {2, 0, 2, 0, 79, 80, 13608}, {1, 1, 1, 1, 80, 80, 13612},
        {1, 0, 0, 1, 80, 79, 13602}, {3, 2, 2, 1, 80, 80, 13618}, {3, 1, 0, 1, 80, 79, 13610},
        {1, 0, 1, 2, 79, 80, 13614}, {3, 2, 0, 2, 80, 79, 13619}, {3, 0, 1, 2, 79, 80, 13614},
        {0, 0, 0, 2, 80, 80, 13603}, {1, 0, 0, 0, 80, 79, 13604},
        // A contact that names everything, beside one other address: the address is the gap.
        {1, 0, 0, 1, 80, 80, 13602},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.a << " " << c.b << " " << c.m << " " << c.persona
                                        << "/" << c.folder);
        OutboundAnalysis analysis = records(c.n, c.a, c.b, c.m);
        analysis.personaVerdict = c.persona;
        analysis.folderVerdict = c.folder;
        EXPECT_EQ(AdvisorMessageFor(analysis), c.message);
    }
}

TEST_F(OutboundAdviceTest, WhatSendingRemembers)
{
    struct Case {
        const char* what;
        const char* to;
        uint32_t persona;
        uint32_t folder;
        bool memorize;
        // The states in the rows: 0 remembered, 1 switched off, 2 conflicting contacts, 3 a value
        // that cannot serve (a news persona, an unknown folder), 4 no persona. The text is still
        // given when switched off, but is empty for states 2 to 4.
        int personaState;
        const char* personaText;
        int folderState;
        const char* folderText;
    } cases[] = {
        {"both remembered", "ann@example.com", kWork, 0x0A, true, 0, "1", 0, "0000000A"},
        {"switched off", "ann@example.com", kWork, 0x0A, false, 1, "1", 1, "0000000A"},
        {"conflicts", "ann@example.com, cy@example.com", kWork, 0x0A, true, 2, "", 2, ""},
        {"no persona, a folder no zone knows", "ann@example.com", 0, 0x0C, true, 4, "", 3, ""},
        {"a news persona", "ann@example.com", kNews, 0x0A, true, 3, "", 0, "0000000A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both parameters are set for every case, on or off, so no row depends on what an earlier
        // one left behind.
        SetParamBool(PRM_AddressBook_MemorizePersonas, c.memorize);
        SetParamBool(PRM_AddressBook_MemorizeFolders, c.memorize);
        AdviceInput input = Mail(c.to);
        // What is remembered is the sender's choice, not the contacts': Ann names Work, but
        // choosing kNews gives state 3. The analysis is needed as well, since the conflicts show
        // only there.
        input.selectedPersona = c.persona;
        input.filingFolder = c.folder;
        OutboundAnalysis analysis;
        AnalyseRecipients(input, &book, analysis);
        const MemorizeInfo info = MemorizeInfoFor(input, analysis);
        // The persona is written in decimal ("1") and the folder as eight hex digits: 0x0A becomes
        // "0000000A", the form the book uses.
        EXPECT_EQ(info.personaState, c.personaState);
        EXPECT_EQ(info.personaText, c.personaText);
        EXPECT_EQ(info.folderState, c.folderState);
        EXPECT_EQ(info.folderText, c.folderText);
    }
}

TEST_F(OutboundAdviceTest, TheReportMatchesItsGoldenPages)
{
    struct Case {
        const char* file;
        const char* to;
        const char* cc;
        bool memorizePersonas;
        bool memorizeFolders;
    } cases[] = {
        {"no-recipients.html", "", "", true, true},
        {"unknown-name.html", "nobody", "", true, true},
        {"domain-contact.html", "Example Net", "", true, true},
        // Only the folder is remembered, for an address of a domain the book files.
        {"remembered-folder.html", "someone@example.edu", "", false, true},
        {"shared-name.html", "Twin", "ann@example.com", true, false},
        {"escaped-contact.html", "mal@example.com", "Announce", true, true},
    };
    const std::string dir = testsupport::SourceDir() + "/tests/compose/fixtures/report/";
    // With the variable set, each page is written before it is read back, so the comparison then
    // passes whatever the page holds. Only a run without it checks the report.
    const bool update = std::getenv("PELBO_UPDATE_GOLDEN") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SetParamBool(PRM_AddressBook_MemorizePersonas, c.memorizePersonas);
        SetParamBool(PRM_AddressBook_MemorizeFolders, c.memorizeFolders);
        AdviceInput input = Mail(c.to, c.cc);
        input.selectedPersona = kWork;
        input.filingFolder = 0x0A;
        // The folder's name is passed in beside its number and matches the zone table's name for
        // 0000000A.
        input.filingText = "Friends";
        const std::string html = ExplainOutbound(input, &book);
        if (update)
            testsupport::WriteFileText(dir + c.file, html);
        EXPECT_EQ(html, testsupport::ReadFileText(dir + c.file));
    }
}

TEST_F(OutboundAdviceTest, TheArchiveTextsTakeTheArgumentsTheCodeGives)
{
    struct Case {
        uint32_t id;
        // The expected conversions in order, one letter each: "s" for one string argument, "ss"
        // for two, empty for a text used as it stands. A text whose conversions differ from the
        // arguments passed would format wrongly, and the compiler cannot check it because the text
        // is loaded at run time.
        const char* conversions;
    } cases[] = {
        {11163, "s"}, {11171, "s"}, {11260, "s"}, {11261, "s"}, {10652, ""}, {10653, ""}, {10654, ""},
        {13311, ""},  {13474, ""},  {13542, "s"}, {13550, "s"}, {13554, "ss"}, {13541, ""}, {13569, ""},
        {13596, ""},  {13621, ""},  {13362, ""},  {13371, ""},  {12402, ""},  {13288, ""},
    };
    for (const auto& c : cases) {
        const std::string text = Resources::GetString(c.id);
        // Checked apart from the conversions, because a text that is not found would otherwise
        // look like one that takes no arguments.
        EXPECT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(FormatConversions(text), c.conversions) << c.id << ": " << text;
    }
}

} // namespace outboundadvicetest
