// The start-up persona check and the personas upgrade over settings files of an
// older version: which start-ups run the wizard, the conversion of the profile and
// the newsgroups' own identities into personas (names, uses, the news default, the
// folder properties rewritten), the wizard's pages and buttons, and a run cut short
// after the personas were saved.
#include "compose/identity/PersonasUpgrade.h"
#include "articles/ArticleList.h"
#include "articles/ArticleListAccess.h"
#include "articles/FolderEntryPoints.h"
#include "browser/FolderTree.h"
#include "platform/CodePage.h"
#include "shell/app/AppSteps.h"
#include "store/ArticleListServices.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "tests/compose/FolderTestSupport.h"
#include "tests/compose/IdentityTest.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <wx/app.h>
#include <wx/gauge.h>

namespace personasupgradetest {

// One folder to create. The members from organization on have defaults, so a test can stop after
// the sender; newsgroup set to false makes a mail folder without a group name.
struct Group {
    const char* name;
    const char* from;
    const char* organization = "";
    const char* signature = ""; // by name
    bool newsgroup = true;
};

// What the conversion told its page.
class Recorder : public PersonasUpgradeProgress {
public:
    void ShowPhase(uint32_t messageId) override { phases.push_back(messageId); }
    void ShowFolder(const std::string& name, int gaugeValue, int gaugeRange) override
    {
        // Throws before anything is recorded, so the folder at the stopping value is missing from
        // the lists. The default of -1 lets the run go to its end.
        if (stopAt >= 0 && gaugeValue >= stopAt)
            throw std::runtime_error("killed");
        folders.push_back(name);
        gauge.push_back(gaugeValue);
        range = gaugeRange;
    }
    // Notes the length and returns at once, so a test can check the pauses without waiting for
    // them.
    void Pause(unsigned milliseconds) override { pauses.push_back(milliseconds); }

    std::vector<uint32_t> phases;
    std::vector<std::string> folders;
    std::vector<int> gauge;
    int range = 0;
    std::vector<unsigned> pauses;
    int stopAt = -1; // the gauge value at which the run is cut short
};

// A persona as the tests compare it.
struct Made {
    std::string name, address, fullName;
    // Types is 1 for a persona made from the profile alone, 6 for one made from newsgroups and 7
    // for the profile's when a group uses it too. The signature is a uid, with 0 for none.
    uint32_t types, signature;
    bool operator==(const Made&) const = default;
};

// Lets the test library print a persona readably when two lists differ. It has to stay in the
// namespace of Made, where the library's lookup finds it.
std::ostream& operator<<(std::ostream& out, const Made& m)
{
    return out << m.name << "|" << m.address << "|" << m.fullName << "|" << m.types << "|" << m.signature;
}

class PersonasUpgradeTest : public identitytest::IdentityTest {
protected:
    // The global tree, default properties, article lists and store access are remembered before
    // the test puts its own in place, because TearDown has to give the same objects back.
    void SetUp() override
    {
        IdentityTest::SetUp();
        m_originalRoot = GetFolderTreeRoot();
        g_defGroupProps->Get(m_savedDefaults);
        m_lists = GetArticleLists();
        m_access = GetFolderStoreAccess();
        InstallArticleLists();
        // The conversion pauses after its steps; a sleeper that does nothing keeps the wizard
        // tests from waiting several seconds.
        m_previousSleeper = SetPersonasUpgradeSleeper([](unsigned) {});
        // Answers each dialog the code under test opens. Only the upgrade wizard is really run,
        // and only when the test has set a script; anything else counts as a failure and is
        // answered with Cancel, so that no test waits for a user.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun() && request.dialogName == "DLG_PERSONASUPGRADEWIZARD" && wizardScript) {
                auto* wizard = dynamic_cast<PersonasUpgradeWizard*>(request.parent);
                // The script has to be queued before runDialog, which does not return until the
                // wizard closes. It then runs from the wizard's own event loop, when the pages are
                // up and can be clicked.
                wxTheApp->CallAfter([this, wizard] {
                    wizardScript(*wizard);
                    // Closes a wizard that the script left open, for instance after a failed
                    // assertion ended the script early. Without it the modal loop would go on and
                    // the test would hang.
                    if (wizard->IsModal())
                        wizard->EndModal(ID_RESULT_CANCEL);
                });
                ++wizardRuns;
                return request.runDialog();
            }
            ADD_FAILURE() << "unexpected " << request.dialogName << " " << request.textId << " " << request.text;
            return int(ID_RESULT_CANCEL);
        });
    }
    // The old tree root goes back before the test's tree is destroyed, so the global pointer does
    // not refer to a dead object. The base class comes last, as it was set up first.
    void TearDown() override
    {
        SetMessageBoxHook(m_previousHook);
        SetPersonasUpgradeSleeper(m_previousSleeper);
        SetFolderTreeRoot(m_originalRoot);
        m_root.reset();
        composetest::DestroyFolders();
        UninstallArticleLists();
        SetArticleLists(m_lists);
        SetFolderStoreAccess(m_access);
        g_defGroupProps->Set(m_savedDefaults);
        IdentityTest::TearDown();
    }
    // PELBO.INI written by that build; the lines follow its Build key (profile keys
    // first, then other sections). No folders yet.
    void Start(const std::string& build, const std::string& lines)
    {
        StartWithFile(testsupport::Crlf("[Profile]\nBuild=32." + build + "\n" + lines));
        uitest::UseBuiltArchive();
        // Start may run several times in one test, so the earlier tree and folders are taken down
        // first, again with the global root moved away before the tree goes.
        SetFolderTreeRoot(m_originalRoot);
        m_root.reset();
        composetest::DestroyFolders();
        GetFolderMgr()->MarkLoaded();
        m_root = std::make_unique<FolderTree>();
        SetFolderTreeRoot(m_root.get());
        // Resets the default properties, so that default personas set by an earlier case are not
        // taken for results of the next one.
        g_defGroupProps->Set(GroupPropsBase(true));
    }
    // Creates the folder as an old version would have left it: the identity is in plain header
    // fields and the signature is given by name. An empty value adds no field at all, which is how
    // a folder without an identity is made.
    FolderId Add(const Group& group)
    {
        GroupPropsBase props(true);
        props.InitNewFolder(group.name, 0, group.newsgroup, group.newsgroup ? group.name : "");
        for (auto [name, value] :
             {std::pair<const char*, const char*>{"From", group.from}, {"Organization", group.organization}}) {
            if (!*value)
                continue;
            HeaderFieldEntry field;
            field.name = name;
            field.value = value;
            props.AddHeaderField(field);
        }
        props.SetText(GP_IDENTITY_NAME, 76, group.signature);
        const FolderId id = GetFolderMgr()->CreateFolder(props, 60);
        m_root->AddFolder(id);
        return id;
    }
    static GroupPropsBase PropsOf(FolderId id) { return GetFolderProps(ArticleList::MakeKey(id), false); }
    // Reads through the manager and keeps the order of the list, so comparing the result also
    // checks the order in which the personas were made.
    static std::vector<Made> Saved()
    {
        Personas list;
        PersonaMgrX::GetPersonas(list);
        std::vector<Made> made;
        for (Persona p : list.List())
            made.push_back({p.GetName(), p.GetAddress(), p.GetFullName(), p.GetTypes(), p.GetNewSignature()});
        return made;
    }
    // The uids stand in the order mail, news, news reply; 0 means that there is no default.
    static std::vector<uint32_t> Defaults()
    {
        uint32_t refs[GROUPPROPS_IDENTITY_COUNT] = {};
        GetDefaultIdentityRefs(refs);
        return std::vector<uint32_t>(refs, refs + GROUPPROPS_IDENTITY_COUNT);
    }
    // The news and news-reply markers and personas of a folder.
    static std::vector<uint32_t> NewsPersonas(FolderId id)
    {
        // Markers take two bytes and persona uids four, with the mail entry first, so news is at
        // +2 and +4 and the news reply at +4 and +8. Marker 1 with uid 0 inherits the default,
        // marker 0 with a uid is the folder's own persona, and 0 with 0 is no persona.
        const GroupPropsBase props = PropsOf(id);
        return {props.Get16(GP_IDENTITY_FLAGS + 2), props.Get32(GP_IDENTITY_REFS + 4),
                props.Get16(GP_IDENTITY_FLAGS + 4), props.Get32(GP_IDENTITY_REFS + 8)};
    }
    static bool HasIdentityFields(const GroupPropsBase& props)
    {
        for (const char* name : {"From", "Organization", "Reply-To"})
            if (props.FindHeaderField(name))
                return true;
        return false;
    }
    uint32_t Uid(const std::string& name) { return PersonaMgrX::FindPersonaByName(name); }

    // Must be set before a wizard is expected; while it is empty, the hook reports an opened
    // wizard as a failure.
    std::function<void(PersonasUpgradeWizard&)> wizardScript;
    int wizardRuns = 0;

private:
    GroupPropsBase m_savedDefaults;
    ArticleListInterface* m_lists = nullptr;
    FolderStoreAccess* m_access = nullptr;
    std::unique_ptr<FolderTree> m_root;
    FolderTree* m_originalRoot = nullptr;
    PersonasUpgradeSleeper m_previousSleeper;
    MessageBoxHook m_previousHook;
};

// Opens a new section, so it has to follow the profile keys. The counter makes 5 the uid of the
// first persona, and the two signature names stand for uids 1 and 2.
const char* const kSignatures = "[Uids]\nNextSignatureUid=3\nNextPersonaUid=5\n<Signatures>\n"
                                "<Signature><Uid>1</Uid><Name>Sig A</Name><Body>a</Body></Signature>\n"
                                "<Signature><Uid>2</Uid><Name>Sig B</Name><Body>b</Body></Signature>\n</Signatures>\n";

// Signatures count as part of an identity: the first three groups have the same sender and
// organization, but the third has Sig B and so gets a persona of its own. The fourth has a sender
// without an address, which makes no persona.
TEST_F(PersonasUpgradeTest, EqualIdentitiesMakeOnePersonaAndEveryOtherOneItsOwn)
{
    Start("799", "EMailAddress=joe@home.example\nFullName=Joe\n" + std::string(kSignatures));
    const FolderId one = Add({"alt.one", "Joe <joe@news.example>", "Org", "Sig A"});
    const FolderId two = Add({"alt.two", "Joe <joe@news.example>", "Org", "Sig A"});
    const FolderId three = Add({"alt.three", "Joe <joe@news.example>", "Org", "Sig B"});
    const FolderId four = Add({"alt.four", "nobody", "Org"});
    const FolderId inbox = Add({"Inbox", "Joe <joe@mail.example>", "Org", "", false});
    Personas list;
    PersonaMgrX::GetPersonas(list);
    // The upgrade works on the list it is given, so the list is loaded from the manager first.
    PersonasUpgrade upgrade(list);
    Recorder progress;
    upgrade.Run(progress);
    EXPECT_EQ(upgrade.FirstError(), "");

    // The profile is named first, from its local part; the identity of two groups
    // wants the same name and takes the suffix; the third is named after its group.
    EXPECT_EQ(Saved(), (std::vector<Made>{{"joe", "joe@home.example", "Joe", 1, 0},
                                          {"joe [2]", "joe@news.example", "Joe", 6, 1},
                                          {"alt.three", "joe@news.example", "Joe", 6, 2}}));
    EXPECT_EQ(Uid("joe"), 5u); // from the next persona uid on
    // The identity two groups use is the news default; the others get their own.
    EXPECT_EQ(Defaults(), (std::vector<uint32_t>{Uid("joe"), Uid("joe [2]"), Uid("joe [2]")}));
    EXPECT_EQ(NewsPersonas(one), (std::vector<uint32_t>{1, 0, 1, 0}));
    EXPECT_EQ(NewsPersonas(two), (std::vector<uint32_t>{1, 0, 1, 0}));
    // A persona that is not the default is written into the folder for news and news reply alike.
    EXPECT_EQ(NewsPersonas(three), (std::vector<uint32_t>{0, Uid("alt.three"), 0, Uid("alt.three")}));
    EXPECT_EQ(NewsPersonas(four), (std::vector<uint32_t>{0, 0, 0, 0}));  // no identity: none of its own
    EXPECT_EQ(NewsPersonas(inbox), (std::vector<uint32_t>{1, 0, 1, 0})); // mail folders keep theirs
    for (FolderId id : {one, two, three, four, inbox})
        EXPECT_FALSE(HasIdentityFields(PropsOf(id))) << id;

    // Two passes over five folders: the gauge runs over 2n, with a pause of 5000/n.
    EXPECT_EQ(progress.phases, (std::vector<uint32_t>{12420, 12421}));
    EXPECT_EQ(progress.gauge, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(progress.range, 10);
    // With 2n pauses of 5000/n the run lasts about ten seconds in all, however many folders there
    // are: here 10 pauses of 1000.
    EXPECT_EQ(progress.pauses, std::vector<unsigned>(10, 1000));
    EXPECT_EQ(progress.folders[2], "alt.three");
}

TEST_F(PersonasUpgradeTest, TheProfileUsedByAGroupServesAllAndIsTheNewsDefaultUnlessOutvoted)
{
    struct Case {
        const char* title;
        std::vector<Group> groups;
        std::vector<Made> personas;
        std::vector<std::string> defaults; // mail, news, news reply
        std::vector<std::string> ownNews;  // per group: "" inherits, else its persona's name ("-": none)
    } cases[] = {
        {"used once",
         {{"alt.a", "Joe <joe@home.example>", "Home"}, {"alt.b", "x@y.example", ""}},
         {{"joe", "joe@home.example", "Joe", 7, 0}, {"alt.b", "x@y.example", "", 6, 0}},
         {"joe", "joe", "joe"},
         {"", "alt.b"}},
        {"outvoted by two groups",
         {{"alt.a", "Joe <joe@home.example>", "Home"}, {"alt.b", "x@y.example", ""}, {"alt.c", "x@y.example", ""}},
         {{"joe", "joe@home.example", "Joe", 7, 0}, {"x", "x@y.example", "", 6, 0}},
         {"joe", "x", "x"},
         {"joe", "", ""}},
        {"used more often than the other",
         {{"alt.a", "Joe <joe@home.example>", "Home"},
          {"alt.b", "Joe <joe@home.example>", "Home"},
          {"alt.c", "Joe <joe@home.example>", "Home"},
          {"alt.d", "x@y.example", ""},
          {"alt.e", "x@y.example", ""}},
         {{"joe", "joe@home.example", "Joe", 7, 0}, {"x", "x@y.example", "", 6, 0}},
         {"joe", "joe", "joe"},
         {"", "", "", "x", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case starts from a new settings file; without this the manager would still hold the
        // personas of the case before.
        PersonaMgrX::Unload();
        Start("799", "EMailAddress=joe@home.example\nFullName=Joe\nOrganization=Home\n");
        std::vector<FolderId> ids;
        for (const Group& g : c.groups)
            ids.push_back(Add(g));
        Personas list;
        PersonaMgrX::GetPersonas(list);
        PersonasUpgrade upgrade(list);
        Recorder progress;
        upgrade.Run(progress);
        EXPECT_EQ(Saved(), c.personas);
        std::vector<std::string> defaults;
        // Turns the uids into names for the comparison. A uid that belongs to neither persona
        // appears as its number, so a wrong default can be read from the failure.
        for (uint32_t uid : Defaults())
            defaults.push_back(PersonaMgrX::FindPersonaByName("joe") == uid ? "joe"
                               : PersonaMgrX::FindPersonaByName("x") == uid ? "x"
                                                                            : std::to_string(uid));
        EXPECT_EQ(defaults, c.defaults);
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::vector<uint32_t> news = NewsPersonas(ids[i]);
            const std::string& own = c.ownNews[i];
            // An empty entry stands for a folder that inherits, so both markers are 1 and both
            // uids 0; otherwise the markers are 0 and the named persona's uid appears twice.
            const std::vector<uint32_t> expected =
                own.empty() ? std::vector<uint32_t>{1, 0, 1, 0} : std::vector<uint32_t>{0, Uid(own), 0, Uid(own)};
            EXPECT_EQ(news, expected) << i;
        }
    }
}

// A group without any sender keeps its markers and goes on inheriting. That differs from a group
// whose sender has no address, which ends with no persona at all.
TEST_F(PersonasUpgradeTest, NothingToConvertLeavesNoPersonasAndNoDefaults)
{
    Start("799", "");
    const FolderId group = Add({"alt.none", "", ""});
    Personas list;
    PersonaMgrX::GetPersonas(list);
    PersonasUpgrade upgrade(list);
    Recorder progress;
    upgrade.Run(progress);
    EXPECT_TRUE(Saved().empty());
    EXPECT_EQ(Defaults(), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(NewsPersonas(group), (std::vector<uint32_t>{1, 0, 1, 0})); // still inherits
}

// The last argument limits how many names are tried, the plain one included. With "joe" and "joe
// [2]" taken, three candidates reach the free "joe [3]", while two end at "joe [2]" although it is
// taken. A caller therefore needs one candidate more than there are other names to be sure of a
// free one.
TEST(PersonasUpgradeNames, UniqueNamesCountUpAsFarAsThereAreCandidates)
{
    struct Case {
        std::string start;
        std::vector<std::string> others;
        size_t candidates;
        std::string expected;
    } cases[] = {
        {"joe", {"x"}, 2, "joe"},
        {"joe", {"JOE"}, 2, "joe [2]"},
        {"joe", {"joe", "Joe [2]"}, 3, "joe [3]"},
        {"joe", {"joe", "joe [2]"}, 2, "joe [2]"}, // no further name is tried
    };
    for (const Case& c : cases)
        EXPECT_EQ(PersonasUpgrade::UniqueName(c.start, c.others, c.candidates), c.expected) << c.expected;

    // A long name is cut between characters, whatever they take in the code page.
    const std::string long1 = platform::Utf16ToAnsi(std::u16string(250, u'\u00e9'));
    // The 250 characters are cut to 200 before the suffix is added. The check is made in UTF-16,
    // where each is one unit, so it holds whether the code page stores them in one byte or two.
    const std::string made = PersonasUpgrade::UniqueName(long1, {long1}, 2);
    EXPECT_EQ(platform::AnsiToUtf16(made), std::u16string(200, u'\u00e9') + u" [2]");
}

// The wizard runs when there is no persona yet and either the build is below 800 or the flag is 0.
// An existing persona is enough to skip it and set the flag. Build 1218 shows that builds are
// compared as numbers, since as text it would come before 800.
TEST_F(PersonasUpgradeTest, TheStartUpCheckRunsTheWizardOnlyForAProfileThatNeedsIt)
{
    struct Case {
        const char* build;
        const char* initialized; // "": as the file leaves it (on)
        bool persona;
        bool wizard;
        int result;
        bool initializedAfter;
    } cases[] = {
        {"800", "1", false, false, 0, true}, {"1218", "", false, false, 0, true}, {"800", "0", false, true, 1, false},
        {"799", "1", false, true, 1, false}, {"799", "0", true, false, 0, true},
    };
    // Cancelling is the way out in each case that opens the wizard, which gives the result 1.
    wizardScript = [](PersonasUpgradeWizard& wizard) { uitest::ClickIn(&wizard, wxID_CANCEL); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " " + c.initialized + (c.persona ? " with a persona" : ""));
        PersonaMgrX::Unload();
        std::string lines;
        // Leaving the key out tests the flag's own default, which is on.
        if (*c.initialized)
            lines += std::string("PersonasInitialized=") + c.initialized + "\n";
        if (c.persona)
            lines += "<Personas>\n<Persona><Uid>1</Uid><Name>P</Name><Address>p@x.example</Address></Persona>\n"
                     "</Personas>\n";
        Start(c.build, lines);
        // The counter is not reset by Start, so it has to begin at 0 for each case.
        wizardRuns = 0;
        // The program's start-up step, as the application runs it.
        EXPECT_EQ(RunStartupStep(StartupStep::Personas, 0), c.result);
        EXPECT_EQ(wizardRuns, c.wizard ? 1 : 0);
        EXPECT_EQ(GetParamBool(PRM_Profile_PersonasInitialized), c.initializedAfter);
        // After a cancelled wizard the 0 must be in the file, also where the file said 1 before.
        // As the third case shows, a 0 brings the wizard up again even for build 800.
        if (c.result == 1) {
            EXPECT_NE(IniText().find("PersonasInitialized=0\r\n"), std::string::npos);
        }
    }
}

TEST_F(PersonasUpgradeTest, TheWizardConvertsOnItsProgressPageWhereCancelIsRefused)
{
    Start("799", "PersonasInitialized=0\nEMailAddress=ann@home.example\n" + std::string(kSignatures));
    const FolderId group = Add({"alt.own", "Ann <ann@news.example>", "", "Sig B"});
    std::vector<int> pages;
    // Both start with the opposite of the expected value, so the checks at the end fail if the
    // script never got to set them.
    bool cancelShown = true, stillOpen = false;
    // The progress page as the conversion shows it, at its first pause.
    bool shot = false;
    // Stands in for the pause and is called in the middle of the conversion, the one moment when
    // the progress page can be caught. It gets no wizard passed, so it looks for it among the open
    // windows, and takes the picture once only.
    SetPersonasUpgradeSleeper([&](unsigned) {
        if (!shot)
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* wizard = dynamic_cast<PersonasUpgradeWizard*>(window)) {
                    uitest::Screenshot(wizard, "DLG_PERSONASUPGRADEPANEL_PROG");
                    shot = true;
                }
    });
    wizardScript = [&](PersonasUpgradeWizard& wizard) {
        uitest::Screenshot(&wizard, "DLG_PERSONASUPGRADEPANEL_INTRO");
        pages.push_back(wizard.GetCurrentPage()->GetPageId());
        uitest::ClickIn(&wizard, WizardDlg::ID_NEXT);
        pages.push_back(wizard.GetCurrentPage()->GetPageId());
        // Read straight after the click on Next, while the conversion is still to finish. Cancel
        // is hidden, and the cancel request sent next must leave the wizard open: stopping halfway
        // would leave some folders converted and others not.
        cancelShown = wizard.FindControl(wxID_CANCEL)->IsShown();
        wizard.SendCancel();
        stillOpen = wizard.IsModal();
        // The conversion goes on in the event loop, so events have to be pumped until the finish
        // page is there. If it does not come, the assertion leaves only this script, and the hook
        // closes the wizard.
        ASSERT_TRUE(uitest::PumpUntil([&] { return wizard.GetCurrentPage()->GetPageId() == 20706; }));
        pages.push_back(wizard.GetCurrentPage()->GetPageId());
        uitest::Screenshot(&wizard, "DLG_PERSONASUPGRADEPANEL_FINISH");
        wizard.SendCancel(); // refused here too: the conversion is done
        uitest::ClickIn(&wizard, WizardDlg::ID_NEXT);
    };
    // The result is 2 after a conversion, where 1 stands for a cancelled wizard and 0 for a start
    // that needed none.
    EXPECT_EQ(PersonaMgrX::Initialize(), 2);
    EXPECT_EQ(pages, (std::vector<int>{20704, 20707, 20706}));
    EXPECT_FALSE(cancelShown);
    EXPECT_TRUE(stillOpen);
    // The profile has no full name, so that stays empty, and "ann" is its local part. The identity
    // of the single group takes the group's name and, from Sig B, signature 2.
    EXPECT_EQ(Saved(),
              (std::vector<Made>{{"ann", "ann@home.example", "", 1, 0}, {"alt.own", "ann@news.example", "Ann", 6, 2}}));
    EXPECT_EQ(NewsPersonas(group), (std::vector<uint32_t>{0, Uid("alt.own"), 0, Uid("alt.own")}));
    EXPECT_TRUE(GetParamBool(PRM_Profile_PersonasInitialized));
    EXPECT_NE(IniText().find("PersonasInitialized=1\r\n"), std::string::npos);
}

// A run killed after the personas were saved: what is on disk then is what the next
// start reads. The personas are there and the wizard does not come back, although
// the check never finished.
TEST_F(PersonasUpgradeTest, ARunCutShortAfterThePersonasWereSavedIsNotRepeated)
{
    Start("799", "PersonasInitialized=0\nEMailAddress=ann@home.example\n");
    Add({"alt.own", "Ann <ann@news.example>"});
    Add({"alt.other", "Bob <bob@news.example>"});
    Personas list;
    PersonaMgrX::GetPersonas(list);
    PersonasUpgrade upgrade(list);
    Recorder progress;
    // With two folders the first pass has the gauge values 0 and 1, so 2 stops the run after the
    // personas were saved and before the folders were rewritten.
    progress.stopAt = 2; // the first folder of the second pass
    EXPECT_THROW(upgrade.Run(progress), std::runtime_error);

    StartWithFile(IniText()); // the next start
    PersonaMgrX::Unload();
    // The flag is still 0, which alone would bring the wizard up. The three saved personas, one
    // from the profile and one from each group, are what prevents it.
    EXPECT_FALSE(GetParamBool(PRM_Profile_PersonasInitialized));
    EXPECT_EQ(Saved().size(), 3u);
    EXPECT_EQ(PersonaMgrX::Initialize(), 0);
    // The count alone would prove little, as the hook counts only with a script set. Without one,
    // an opened wizard would already have been reported there as unexpected.
    EXPECT_EQ(wizardRuns, 0);
    EXPECT_TRUE(GetParamBool(PRM_Profile_PersonasInitialized));
}

} // namespace personasupgradetest
