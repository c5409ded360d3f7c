// The first-run set-up wizard: its routes, the page rules, what Finish makes (as
// PELBO.INI and the master lists hold it) and the start-up entry, over a private
// PELBO.INI.
#include "accounts/ServerOptDlg.h"
#include "accounts/SetupWizard.h"
#include "base/HostPort.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "compose/identity/Personas.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "store/GroupProps.h"
#include "tests/sessions/SessionsTest.h"
#include "tests/accounts/WizardTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/radiobut.h>
#include <map>
#include <wx/app.h>

namespace {

using sessionstest::ServerListTest;

// Short names for the page ids, so that the route tables below read as lists of steps. The enum is
// unscoped over int, so its values compare directly with what PageOf and GetNextPageId return and
// work as case labels.
enum : int {
    IN = SETUP_INTRO,
    CH = SETUP_CHOICES,
    NN = SETUP_NNTP,
    PO = SETUP_POP,
    SM = SETUP_SMTP,
    IB = SETUP_IDENTITYBOTH,
    IE = SETUP_IDENTITYEMAIL,
    IU = SETUP_IDENTITYUSENET,
    MU = SETUP_MAILTOURLS,
    GG = SETUP_GETGROUPS,
    UC = SETUP_UCHECKS,
    FI = SETUP_FINISH
};

// Fixture that drives the wizard without a user. Every modal run and message box passes through
// one hook: a dialog runs the script registered for its layout name, a message box gets a prepared
// answer. Both are also recorded, so a test registers its script first, calls RunSetupWizard, then
// compares the records with what the managers and the INI text hold. Tests may also skip the pages
// and call Apply on a SetupWizardData they filled themselves.
class SetupWizardTest : public ServerListTest, protected wizardtest::WizardSteps {
protected:
    // The base class is set up first, since the lines after it use the store. The global folder
    // defaults and the previous hooks are saved here because tests replace them, and TearDown has
    // to put the same ones back.
    void SetUp() override
    {
        ServerListTest::SetUp();
        uitest::UseBuiltArchive();
        g_defGroupProps->Get(m_savedDefaults);
        PersonaMgrX::Unload();
        // One hook serves two kinds of request. A modal run is recorded and goes to its script, or
        // runs normally when none is registered. Anything else is a message box, which is answered
        // from the table, or by the default for its style when the table has no entry.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                // Recorded before the script runs, so a script that counts its own dialog name
                // finds the current run already included: the first run sees a count of 1.
                dialogs.push_back(request.dialogName);
                if (auto script = m_scripts.find(request.dialogName); script != m_scripts.end())
                    return script->second(request);
                return request.runDialog();
            }
            asked.push_back(request.textId);
            auto answer = answers.find(request.textId);
            return answer == answers.end() ? DefaultMessageBoxAnswer(request.style) : answer->second;
        });
        // Notes the uid of the server whose group list is requested, which lets a test compare the
        // whole list of requests with the servers that Finish made.
        m_previousRetrieval = SetGroupListRetrievalHook([this](const NewsServer& server) {
            queued.push_back(server.GetUid());
        });
        // Clears the remembered window placement, so that a position or size kept from earlier
        // does not affect how the wizard opens in this test.
        for (ParamId id : {PRM_View_SetupWizardPosition, PRM_View_SetupWizardSize})
            SetParamString(id, "");
    }
    // The hooks go back first: their lambdas capture this fixture and must not be called once it
    // is gone. The folder defaults are restored and the personas unloaded while the base class's
    // set-up still stands, so the base is torn down last.
    void TearDown() override
    {
        SetGroupListRetrievalHook(m_previousRetrieval);
        SetMessageBoxHook(m_previousHook);
        g_defGroupProps->Set(m_savedDefaults);
        PersonaMgrX::Unload();
        ServerListTest::TearDown();
    }
    // Begins a fresh state from the given INI text. The server lists and personas in memory are
    // dropped first, otherwise those of the previous case would still be there. The records asked,
    // dialogs, answers and queued are not reset here; a test that counts per case clears them
    // itself.
    void Start(const std::string& lines)
    {
        UnloadServerLists();
        PersonaMgrX::Unload();
        StartWith(lines);
    }

    // The next set-up wizard runs the script inside its modal loop; it is cancelled
    // (and the question answered Yes) unless the script ended it.
    void WizardWill(std::function<void(SetupWizard&)> script)
    {
        // The script is captured by value and so outlives this call, but the tests' lambdas
        // capture their locals by reference, and those must still exist when RunSetupWizard is
        // called. A second call replaces the earlier script, as there is one entry per layout
        // name.
        m_scripts["DLG_WIZARD"] = [this, script](const MessageBoxRequest& request) {
            // The request's parent is expected to be the wizard itself. If it is something else,
            // the run ends as cancelled without opening, since no script could drive it.
            auto* wizard = dynamic_cast<SetupWizard*>(request.parent);
            if (!wizard)
                return int(ID_RESULT_CANCEL);
            // runDialog blocks until the dialog closes, so the script has to be queued before it.
            // The modal loop then picks up the pending call and runs the script with the wizard
            // open.
            wizard->CallAfter([this, wizard, script] {
                script(*wizard);
                // Keeps a test from hanging. A failed ASSERT inside a script returns only from the
                // script's lambda and leaves the wizard open; the Yes answer and the Cancel click
                // then end the modal loop. A script that finished or cancelled the wizard itself
                // skips this.
                if (wizard->IsModal()) {
                    answers[12367] = ID_RESULT_YES;
                    uitest::ClickIn(wizard, wxID_CANCEL);
                }
            });
            return request.runDialog();
        };
    }
    // Registers a handler for another dialog. Unlike WizardWill it adds nothing around it: the
    // handler must call runDialog itself if the dialog is to open, queue its clicks before that,
    // and close the dialog. Its return value becomes the result of the modal run.
    void DialogWill(const std::string& layoutName, std::function<int(const MessageBoxRequest&)> answer)
    {
        m_scripts[layoutName] = std::move(answer);
    }
    // Selects one of the mail radio buttons as a click would. SetValue changes the button without
    // sending an event, so the event is built and sent by hand; without it the page would not
    // react to the new choice.
    static void ChooseMail(OptionsPanel& page, int mailId)
    {
        auto* button = dynamic_cast<wxRadioButton*>(page.FindControl(mailId));
        ASSERT_NE(button, nullptr);
        button->SetValue(true);
        wxCommandEvent changed(wxEVT_RADIOBUTTON, mailId);
        changed.SetEventObject(button);
        button->ProcessWindowEvent(changed);
    }
    // Walks from INTRO to the page with Next, filling what each page needs.
    static void WalkTo(SetupWizard& wizard, int target, bool news, int mailId, const std::string& popHost = "pop.example.org")
    {
        // The limit ends the walk when a page keeps refusing Next. The longest route has ten
        // pages, so nine steps suffice for any target. Reaching the target is not checked here,
        // which is why callers assert PageOf afterwards. The loop tests the page before filling
        // it, so the target page itself is left untouched.
        for (int step = 0; step < 14 && PageOf(wizard) != target; ++step) {
            OptionsPanel& page = Page(wizard);
            switch (page.GetPageId()) {
            case CH:
                page.SetCheck(SetupWizardPanelCHOICES::ID_NEWS, news);
                ChooseMail(page, mailId);
                break;
            case NN: page.SetControlText(SetupWizardPanelCommon::ID_HOST, "news.example.org"); break;
            case PO:
                // The POP3 page refuses to go on without both a host and a user name, so both are
                // filled.
                page.SetControlText(SetupWizardPanelCommon::ID_HOST, popHost);
                page.SetControlText(SetupWizardPanelCommon::ID_USERNAME, "mrose");
                break;
            case SM:
                // With receive chosen, the page already shows a host derived from the POP3 host,
                // and that one is kept. Only a route without the POP3 page arrives here with an
                // empty field and needs a host typed.
                if (page.GetControlText(SetupWizardPanelCommon::ID_HOST).empty())
                    page.SetControlText(SetupWizardPanelCommon::ID_HOST, "smtp.example.org");
                break;
            default: break;
            }
            Next(wizard);
        }
    }

    // Text ids of the message boxes, in the order they were asked. Tests look at back() for the
    // latest refusal, or count one id to see how often a question came up.
    std::vector<uint32_t> asked;
    // Layout names of the modal dialogs that were run, the current one included.
    std::vector<std::string> dialogs;
    // Prepared answers by text id. An answer is not used up: it stands for every later box with
    // that id until a test overwrites it.
    std::map<uint32_t, int> answers;
    // Uids of the news servers whose group list was requested, one entry per request, so a
    // duplicate request shows up as a second entry.
    std::vector<uint32_t> queued;

    // The folder defaults as they were before the test. TearDown restores them, and the Apply test
    // also sets them again before each case.
    GroupPropsBase m_savedDefaults;

private:
    MessageBoxHook m_previousHook;
    GroupListRetrievalHook m_previousRetrieval;
    // Handlers by dialog layout name, filled by WizardWill and DialogWill and looked up in the
    // hook on each modal run.
    std::map<std::string, std::function<int(const MessageBoxRequest&)>> m_scripts;
};

// Follows GetNextPageId from the intro until it answers 0, then drops that 0. With nothing chosen
// the walk collects IN, CH, UC, FI, 0 and returns the first four. The limit of 20 stops a route
// that loops; the result is then far longer than any expected one and the comparison fails.
std::vector<int> SetupRoute(const SetupWizardData& data)
{
    std::vector<int> route{IN};
    while (route.size() < 20 && route.back() != 0)
        route.push_back(data.GetNextPageId(route.back()));
    route.pop_back();
    return route;
}

// Checks the page order for six combinations of the choices. Receive without mail is the
// combination left out of the table.
TEST_F(SetupWizardTest, TheRouteFollowsTheThreeChoices)
{
    struct Case {
        bool news, mail, receive;
        std::vector<int> route;
    };
    // The choices bring in their pages independently. News adds NN and GG, mail adds SM, and
    // receive adds PO before SM and MU after the identities. The identity page depends on the
    // pair: IU for news alone, IE for mail alone, IB for both, none for neither.
    const Case cases[] = {
        {false, false, false, {IN, CH, UC, FI}},
        {true, false, false, {IN, CH, NN, IU, GG, UC, FI}},
        {false, true, false, {IN, CH, SM, IE, UC, FI}},
        {false, true, true, {IN, CH, PO, SM, IE, MU, UC, FI}},
        {true, true, false, {IN, CH, NN, SM, IB, GG, UC, FI}},
        {true, true, true, {IN, CH, NN, PO, SM, IB, MU, GG, UC, FI}},
    };
    Start("");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.news << c.mail << c.receive);
        SetupWizardData data;
        data.news = c.news;
        data.mail = c.mail;
        data.receive = c.receive;
        EXPECT_EQ(SetupRoute(data), c.route);
    }
    SetupWizardData data;
    // Both the last page and an id that is no page answer 0, the value on which SetupRoute stops.
    EXPECT_EQ(data.GetNextPageId(FI), 0);
    EXPECT_EQ(data.GetNextPageId(12345), 0);
    // The record starts as the wizard's first pass shows it.
    EXPECT_TRUE(data.news && data.mail && !data.receive);
    // The default SSL mode is the one the SMTP page also returns to when login 0 is chosen.
    EXPECT_EQ(data.smtpSslMode, LoginProtocol::SMTPSSLMODE(2));
    // A group list is wanted by default because news is on and the list is not postponed. Choosing
    // GETGROUPS_LATER alone is enough to turn it off.
    EXPECT_TRUE(data.WantsGroupList());
    data.getGroups = SetupResults::GETGROUPS_LATER;
    EXPECT_FALSE(data.WantsGroupList());
}

// ---- Apply ----

struct PersonaRow {
    std::string name, address;
    // Bit mask in which bit i stands for identity type i. The cases below expect 1 for a mail
    // persona (type 0), 6 = 2 + 4 for a news persona (types 1 and 2), and 7 when one persona
    // serves all three.
    uint32_t types;
    // Compares all three fields exactly, so addresses that differ only in letter case count as
    // different rows. This lets whole vectors be compared in one check.
    bool operator==(const PersonaRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PersonaRow& row)
{
    return out << row.name << " <" << row.address << "> " << row.types;
}

// Reads the personas through the manager, in list order. Since the vectors are compared element by
// element, the expected rows must be in that order too: mail before news.
std::vector<PersonaRow> MasterPersonas()
{
    Personas list;
    PersonaMgrX::GetPersonas(list);
    std::vector<PersonaRow> rows;
    for (Persona& p : list.List())
        rows.push_back({p.GetName(), p.GetAddress(), p.GetTypes()});
    return rows;
}

// Tests treat a result of 0 as no persona of that name.
uint32_t PersonaUidNamed(const std::string& name)
{
    return PersonaMgrX::FindPersonaByName(name);
}

// Fills a record directly, without any page, applies it, and checks what the managers, the
// parameters, the folder defaults and the INI text hold afterwards. Each case has its own fill
// function and its expected results in one row.
TEST_F(SetupWizardTest, FinishMakesWhatTheRecordDescribes)
{
    // [Defaults] before: MailtoURL 0, NewsURL -1, NntpURL -1, MailStartMenu 0, Force 0.
    struct Case {
        const char* what;
        std::function<void(SetupWizardData&)> fill;
        // Expected numbers of servers. They are also used as flags below: the detailed SMTP and
        // news checks run only where the count is not zero.
        size_t news, smtp, pop;
        // Expected parameter values. newsUrl is compared with both NewsURL and NntpURL, and stays
        // at -1 unless news was chosen. force is 1 in exactly those cases where mail or news links
        // were taken over.
        int mailto, startMenu, newsUrl, force;
        std::vector<PersonaRow> personas;
        // Persona names standing for the default record's types 0, 1 and 2 ("" none).
        std::string refs[3];
        // The SMTP server: linked to the new POP3 server, logs in with its login, own user.
        bool linked = false, usePopLogin = false;
        // The user name the SMTP server should keep for itself. Empty also means that it must not
        // be marked as saving a password.
        std::string smtpUser;
    };
    // Sets up sending only. The news address stays empty, so the single persona made from the mail
    // address takes all three types.
    auto mailOnly = [](SetupWizardData& d) {
        d.news = false;
        d.smtpServer.host = "smtp.example.org";
        d.mailAddress = "me@example.org";
    };
    // Common ground of the cases with news, mail and receive. The two addresses differ, which
    // gives two personas, 1 for mail and 6 for news, unless the case changes an address or shares
    // one identity.
    auto allThree = [](SetupWizardData& d) {
        d.receive = true;
        d.popServer = {"pop.example.org", "mrose", " pw ", false};
        d.smtpServer.host = "smtp.example.org";
        d.newsServer.host = "news.example.org";
        d.mailAddress = "me@example.org";
        d.newsAddress = "news@example.org";
    };
    const Case cases[] = {
        {"nothing chosen",
         [](SetupWizardData& d) { d.news = d.mail = d.receive = false; },
         0, 0, 0, 0, 0, -1, 0, {}, {"", "", ""}, false, false, ""},
        {"news only, no login",
         [](SetupWizardData& d) {
             // Without mail the news address has to serve every identity type, hence mask 7. The
             // persona is named after the address although a full name is given.
             d.mail = false;
             d.newsServer = {"news.example.org", "someone", "secret", false};
             d.newsAddress = "reader@example.org";
             d.newsFullName = "A. Reader";
         },
         1, 0, 0, 0, 0, 1, 1,
         {{"reader@example.org", "reader@example.org", 7}},
         {"reader@example.org", "reader@example.org", "reader@example.org"}, false, false, ""},
        {"mail without receive",
         mailOnly, 0, 1, 0, 0, 0, -1, 0,
         {{"me@example.org", "me@example.org", 7}},
         {"me@example.org", "me@example.org", "me@example.org"}, false, false, ""},
        {"mail and receive, links taken",
         [](SetupWizardData& d) {
             // No address is given, so no persona is made and the three default references stay 0.
             // The servers and the links do not depend on an identity.
             d.news = false;
             d.receive = true;
             d.popServer = {"pop.example.org", "mrose", "", false};
             d.smtpServer.host = "smtp.example.org";
         },
         0, 1, 1, 1, 1, -1, 1, {}, {"", "", ""}, false, false, ""},
        {"mail and receive, links left",
         [](SetupWizardData& d) {
             d.news = false;
             d.receive = true;
             // The one difference from the case before. The servers are the same, but MailtoURL,
             // MailStartMenu and ForceDefault all stay 0.
             d.mailtoUrls = SetupResults::MAILTO_LEAVE;
             d.popServer = {"pop.example.org", "mrose", "", false};
             d.smtpServer.host = "smtp.example.org";
         },
         0, 1, 1, 0, 0, -1, 0, {}, {"", "", ""}, false, false, ""},
        {"SMTP login 1 with the POP3 login",
         [&](SetupWizardData& d) {
             // The SMTP server is linked to the new POP3 server and uses its login. The user name
             // typed for SMTP is expected to be dropped, so that no second, unused login is
             // stored.
             allThree(d);
             d.smtpLoginProtocol = LoginProtocol::SMTP(1);
             d.usePopLogin = true;
             d.smtpServer.username = "other";
             d.smtpServer.password = "other";
         },
         1, 1, 1, 1, 1, 1, 1,
         {{"me@example.org", "me@example.org", 1}, {"news@example.org", "news@example.org", 6}},
         {"me@example.org", "news@example.org", "news@example.org"},
         true, true, ""},
        {"SMTP login 2 with receive",
         [&](SetupWizardData& d) {
             // Login 2 also links the SMTP server to the POP3 server, but without the flag for
             // using its login. The typed user name is dropped here as well.
             allThree(d);
             d.smtpLoginProtocol = LoginProtocol::SMTP(2);
             d.smtpServer.username = "other";
         },
         1, 1, 1, 1, 1, 1, 1,
         {{"me@example.org", "me@example.org", 1}, {"news@example.org", "news@example.org", 6}},
         {"me@example.org", "news@example.org", "news@example.org"},
         true, false, ""},
        {"SMTP login 1 with its own login",
         [&](SetupWizardData& d) {
             // Login 1 with usePopLogin left off is the case that keeps a user name of its own,
             // "sender". The server then has no link to the POP3 server and is marked as saving
             // its password.
             allThree(d);
             d.smtpLoginProtocol = LoginProtocol::SMTP(1);
             d.smtpServer.username = "sender";
             d.smtpServer.password = "pw";
         },
         1, 1, 1, 1, 1, 1, 1,
         {{"me@example.org", "me@example.org", 1}, {"news@example.org", "news@example.org", 6}},
         {"me@example.org", "news@example.org", "news@example.org"}, false, false, "sender"},
        {"the same address twice",
         [&](SetupWizardData& d) {
             allThree(d);
             // Differs from the mail address only in letter case, which still counts as the same
             // name. Both personas therefore get a suffix, "(e-mail)" and "(Usenet)", while each
             // address keeps the spelling that was typed.
             d.newsAddress = "ME@example.org";
         },
         1, 1, 1, 1, 1, 1, 1,
         {{"me@example.org (e-mail)", "me@example.org", 1}, {"ME@example.org (Usenet)", "ME@example.org", 6}},
         {"me@example.org (e-mail)", "ME@example.org (Usenet)", "ME@example.org (Usenet)"}, false, false, ""},
        {"one identity for both",
         [&](SetupWizardData& d) {
             allThree(d);
             d.sameIdentity = true;
         },
         1, 1, 1, 1, 1, 1, 1,
         {{"me@example.org", "me@example.org", 7}},
         {"me@example.org", "me@example.org", "me@example.org"}, false, false, ""},
        {"news and mail without an e-mail address",
         [&](SetupWizardData& d) {
             allThree(d);
             // With no mail address to share, the news address takes its place and the single
             // persona again carries mask 7. So asking for one identity works from whichever
             // address is there.
             d.mailAddress.clear();
             d.sameIdentity = true;
         },
         1, 1, 1, 1, 1, 1, 1,
         {{"news@example.org", "news@example.org", 7}},
         {"news@example.org", "news@example.org", "news@example.org"}, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A persona of the mail address's name exists: the new one is numbered.
        Start("[Defaults]\nMailtoURL=0\n");
        // Apply writes the identity references and the news plan into the global folder defaults.
        // Setting the saved ones again makes the checks below see this case's work and not that of
        // the case before.
        g_defGroupProps->Set(m_savedDefaults);
        // The list is compared as a whole further down, so requests of earlier cases must not be
        // in it.
        queued.clear();
        {
            // The record lives only in this block. The checks that follow can therefore only read
            // what Apply handed on to the managers, the parameters and the file.
            SetupWizardData data;
            c.fill(data);
            data.Apply();
        }
        NewsServers news;
        SmtpServers smtp;
        PopServers pop;
        NewsServerMgrX::CopyServers(news);
        SmtpServerMgrX::CopyServers(smtp);
        PopServerMgrX::CopyServers(pop);
        EXPECT_EQ(news.GetCount(), c.news);
        EXPECT_EQ(smtp.GetCount(), c.smtp);
        EXPECT_EQ(pop.GetCount(), c.pop);
        EXPECT_EQ(GetParamInt(PRM_Defaults_MailtoURL), c.mailto);
        EXPECT_EQ(GetParamInt(PRM_Defaults_MailStartMenu), c.startMenu);
        EXPECT_EQ(GetParamInt(PRM_Defaults_NewsURL), c.newsUrl);
        EXPECT_EQ(GetParamInt(PRM_Defaults_NntpURL), c.newsUrl);
        EXPECT_EQ(GetParamInt(PRM_Defaults_ForceDefault), c.force);
        EXPECT_EQ(MasterPersonas(), c.personas);
        uint32_t refs[GROUPPROPS_IDENTITY_COUNT];
        GetDefaultIdentityRefs(refs);
        // References are uids, which the table cannot know in advance. It holds persona names
        // instead, and each is looked up here; an empty name stands for the reference 0.
        for (int i = 0; i < GROUPPROPS_IDENTITY_COUNT; ++i)
            EXPECT_EQ(refs[i], c.refs[i].empty() ? 0u : PersonaUidNamed(c.refs[i])) << "type " << i;

        // What reached the file: the set-up mark, committed once with everything else.
        std::string ini = IniText();
        // The mark is expected in every case, even when nothing was chosen, because it records
        // that the wizard was completed.
        EXPECT_NE(ini.find("SetupDone=1"), std::string::npos);
        // The default SMTP server is the uid of the one just made, or 0 when the case makes none.
        EXPECT_EQ(GetParamInt(PRM_EMail_DefaultSMTPServer), c.smtp ? int(smtp.GetItem(smtp.FirstItem()).GetUid()) : 0);
        if (c.smtp) {
            SmtpServer server = smtp.GetItem(smtp.FirstItem());
            // Falls back to 0 when no POP3 server was made, which is also the value of a server
            // without a link.
            const uint32_t popUid = c.pop ? pop.GetItem(pop.FirstItem()).GetUid() : 0;
            EXPECT_EQ(server.GetPopServer(), c.linked ? popUid : 0u);
            EXPECT_EQ(server.GetUsePopLogin(), c.usePopLogin);
            EXPECT_EQ(server.GetUsername(), c.smtpUser);
            EXPECT_EQ(server.GetSavePassword(), !c.smtpUser.empty());
            EXPECT_NE(BlockOf(ini, "SmtpServers").find("<Host>smtp.example.org</Host>"), std::string::npos);
        }
        // A news server must have lost its "new" state, been requested exactly once, and be the
        // first header server in the default plan. Posting follows the header servers, so the one
        // server covers both.
        if (c.news) {
            NewsServer server = news.GetItem(news.FirstItem());
            EXPECT_FALSE(server.IsNew());
            EXPECT_EQ(queued, std::vector<uint32_t>{server.GetUid()});
            GroupPropsBase defaults;
            defaults.AssignDefaults();
            NewsPlan plan = defaults.newsPlan.GetPlan();
            ASSERT_FALSE(plan.headerServers.empty());
            EXPECT_EQ(plan.headerServers.front(), (PlanServer{server.GetUid(), true}));
            EXPECT_TRUE(plan.postLikeHeaders);
        } else {
            EXPECT_TRUE(queued.empty());
        }
    }
}

// Four parts, each from an applied record: what is kept of logins and passwords, how a taken
// persona name is numbered, and how a taken SMTP server name is told apart.
TEST_F(SetupWizardTest, LoginsAndPasswordsAreStoredAsTyped)
{
    Start("");
    {
        SetupWizardData data;
        data.news = true;
        data.receive = true;
        data.newsServer = {"news.example.org", "someone", "secret", false};  // login 0: dropped
        // The blanks around the password belong to it and must survive. They also make a text that
        // can be searched for in the INI file.
        data.popServer = {"pop.example.org", "mrose", " pw ", true};
        data.smtpServer = {"smtp.example.org", "", "", false};
        data.getGroups = SetupResults::GETGROUPS_LATER;
        data.Apply();
        // Nothing plain is left in the record once applied.
        EXPECT_TRUE(data.popServer.password.empty());
    }
    std::string ini = IniText();
    // The password must not appear in the file as typed, yet the server list gives it back below
    // with both blanks intact.
    EXPECT_EQ(ini.find(" pw "), std::string::npos);
    PopServers pop;
    PopServerMgrX::CopyServers(pop);
    ASSERT_EQ(pop.GetCount(), 1u);
    PopServer server = pop.GetItem(pop.FirstItem());
    EXPECT_EQ(server.GetPassword(), " pw ");
    EXPECT_TRUE(server.GetSavePassword());
    EXPECT_TRUE(server.GetUseSsl());
    EXPECT_EQ(server.GetName(), SuggestServerName("pop.example.org"));
    NewsServers news;
    NewsServerMgrX::CopyServers(news);
    ASSERT_EQ(news.GetCount(), 1u);
    // The news record had a user name and a password, but with login 0 neither is carried over to
    // the server.
    EXPECT_EQ(news.GetItem(news.FirstItem()).GetUsername(), "");
    EXPECT_FALSE(news.GetItem(news.FirstItem()).GetSavePassword());
    // GETGROUPS_LATER makes the news server without asking for its group list.
    EXPECT_TRUE(queued.empty());
    // A taken persona name is numbered.
    Start("");
    {
        // Puts a persona into the master list under the very name that Apply will want. The list
        // is copied, changed and set again as a whole.
        Personas personas;
        PersonaMgrX::GetPersonas(personas);
        personas.AddItem().SetName("me@example.org");
        PersonaMgrX::SetPersonas(personas);
    }
    {
        SetupWizardData data;
        data.news = false;
        data.smtpServer.host = "smtp.example.org";
        data.mailAddress = "me@example.org";
        data.Apply();
    }
    // The existing persona counts as the first, so the new one gets the number 2.
    EXPECT_NE(PersonaUidNamed("me@example.org [2]"), 0u);

    // An SMTP server without a login of its own is named after the POP3 user when the
    // host's name is taken.
    Start("");
    {
        SmtpServers taken;
        SmtpServerMgrX::CopyServers(taken);
        // The existing server shares only the suggested name; its host is a different one. The
        // clash that Apply has to resolve is thus one of names, not of hosts.
        taken.CreateServer(SuggestServerName("smtp.example.org"), "relay.example.org", 0, "", false, "", false, 0);
        SmtpServerMgrX::ReplaceServers(taken);
        SetupWizardData data;
        data.news = false;
        data.receive = true;
        data.popServer = {"pop.example.org", "mrose", "", false};
        data.smtpServer.host = "smtp.example.org";
        data.Apply();
    }
    SmtpServers smtp;
    SmtpServerMgrX::CopyServers(smtp);
    ASSERT_EQ(smtp.GetCount(), 2u);
    const std::string name = SuggestServerName("smtp.example.org");
    // The older server keeps its name and its place. The new one is the second and takes the POP3
    // user in brackets to be distinguishable.
    EXPECT_EQ(smtp.GetItem(smtp.FirstItem()).GetName(), name);
    EXPECT_NE(BlockOf(IniText(), "SmtpServers").find("<Name>" + name + " (mrose)</Name>"), std::string::npos)
        << BlockOf(IniText(), "SmtpServers");
}

// ---- the wizard at start-up ----

TEST_F(SetupWizardTest, TheWizardShowsOnlyWhileNothingIsSetUpAndCancelAsks)
{
    struct Case {
        const char* what;
        std::string ini;
        int cancelAnswer;  // 0: the wizard is not expected
        // Expected return value of RunSetupWizard: 0 when the question after Cancel is itself
        // cancelled, 1 when it is answered Yes or the wizard is not needed. A finish that fetches
        // a group list gives 2, which another test covers.
        int result;
        bool shown;
    };
    // A single server of any one kind shows that something is set up; here it is a POP3 server,
    // with the set-up mark still missing. The mark alone, without any server, is enough as well.
    const Case cases[] = {
        {"fresh, Cancel then Yes", "", ID_RESULT_YES, 1, true},
        {"fresh, Cancel then Cancel", "", ID_RESULT_CANCEL, 0, true},
        {"one POP3 server", "<PopServers>\n<Server><Uid>1</Uid><Name>Mail</Name><Host>pop.example.org</Host><Username>u</Username></Server>\n</PopServers>\n", 0,
         1, false},
        {"set up before", "[Profile]\nSetupDone=1\n", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.ini);
        dialogs.clear();
        asked.clear();
        // Set only inside the script, so it proves that the wizard really opened, independently of
        // the flag that RunSetupWizard reports.
        bool seen = false;
        WizardWill([&](SetupWizard& wizard) {
            seen = true;
            EXPECT_EQ(PageOf(wizard), IN);
            // No keeps the wizard open.
            answers[12367] = ID_RESULT_NO;
            uitest::ClickIn(&wizard, wxID_CANCEL);
            EXPECT_TRUE(wizard.IsModal());
            answers[12367] = c.cancelAnswer;
            uitest::ClickIn(&wizard, wxID_CANCEL);
        });
        bool shown = false;
        EXPECT_EQ(RunSetupWizard(shown), c.result);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(seen, c.shown);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), 12367u), c.shown ? 2 : 0);
        // A cancelled wizard changes nothing, so it comes back next time.
        EXPECT_EQ(GetParamBool(PRM_Profile_SetupDone), c.ini.find("SetupDone") != std::string::npos);
        EXPECT_FALSE(NewsServerMgrX::HasServers() || SmtpServerMgrX::HasServers());
    }
}

// One long script goes through every page in turn. The steps build on each other: text typed on
// one page is used or checked on later ones, so their order matters.
TEST_F(SetupWizardTest, PagesRefuseWhatCannotBeUsed)
{
    Start("");
    WizardWill([&](SetupWizard& wizard) {
        // Nothing chosen: asked, and No stays.
        WalkTo(wizard, CH, true, 0);
        Page(wizard).SetCheck(SetupWizardPanelCHOICES::ID_NEWS, false);
        ChooseMail(Page(wizard), SetupWizardPanelCHOICES::ID_NO_MAIL);
        answers[12369] = ID_RESULT_NO;
        Next(wizard);
        EXPECT_EQ(PageOf(wizard), CH);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), 12369u), 1);

        // All three. The news server needs a host, the POP3 server also a user name.
        Page(wizard).SetCheck(SetupWizardPanelCHOICES::ID_NEWS, true);
        ChooseMail(Page(wizard), SetupWizardPanelCHOICES::ID_RECEIVE);
        Next(wizard);
        ASSERT_EQ(PageOf(wizard), NN);
        // The user name is disabled as long as the news server needs no login.
        EXPECT_FALSE(Page(wizard).FindControl(SetupWizardPanelCommon::ID_USERNAME)->IsEnabled());
        Next(wizard);
        EXPECT_EQ(PageOf(wizard), NN);
        EXPECT_EQ(asked.back(), 12366u);
        // The blanks are there to be trimmed: the record must hold the bare host once the page has
        // been left.
        Page(wizard).SetControlText(SetupWizardPanelCommon::ID_HOST, " news.example.org ");
        Next(wizard);
        ASSERT_EQ(PageOf(wizard), PO);
        EXPECT_EQ(wizard.GetData().newsServer.host, "news.example.org");
        // Capital letters show that the guess on the next page ignores case. The page still
        // refuses, now because the user name is missing.
        Page(wizard).SetControlText(SetupWizardPanelCommon::ID_HOST, "POP.example.org");
        Next(wizard);
        EXPECT_EQ(PageOf(wizard), PO);
        EXPECT_EQ(asked.back(), 12325u);
        Page(wizard).SetControlText(SetupWizardPanelCommon::ID_USERNAME, "mrose");
        // Unlike the host, the password is not trimmed, as the check after Next shows.
        Page(wizard).SetControlText(SetupWizardPanelCommon::ID_PASSWORD, " pw ");
        Next(wizard);
        ASSERT_EQ(PageOf(wizard), SM);
        EXPECT_EQ(wizard.GetData().popServer.password, " pw ");

        // The SMTP host is guessed from the POP3 host; login 1 moves the SSL mode to 4
        // and 0 back to 2.
        OptionsPanel& smtp = Page(wizard);
        EXPECT_EQ(smtp.GetControlText(SetupWizardPanelCommon::ID_HOST), "smtp.example.org");
        auto* mode = smtp.FindControlOf<EnumChoice<LoginProtocol::SMTPSSLMODE>>(SetupWizardPanelSMTP::ID_SSLMODE);
        ASSERT_NE(mode, nullptr);
        Choose(smtp, SetupWizardPanelSMTP::ID_LOGIN, 1);
        EXPECT_EQ(mode->GetSelectedEnum(), LoginProtocol::SMTPSSLMODE(4));
        EXPECT_TRUE(smtp.FindControl(SetupWizardPanelSMTP::ID_USE_POP_LOGIN)->IsEnabled());
        EXPECT_TRUE(smtp.FindControl(SetupWizardPanelCommon::ID_USERNAME)->IsEnabled());
        Choose(smtp, SetupWizardPanelSMTP::ID_LOGIN, 0);
        EXPECT_EQ(mode->GetSelectedEnum(), LoginProtocol::SMTPSSLMODE(2));
        // Login 2 chosen, then back to mail without receive: shown as 0, item disabled.
        Choose(smtp, SetupWizardPanelSMTP::ID_LOGIN, 2);
        // Going forward stores login 2 in the record. The four Back steps then pass SM, PO and NN
        // to reach the choices page.
        Next(wizard);
        ASSERT_EQ(PageOf(wizard), IB);
        Back(wizard);
        Back(wizard);
        Back(wizard);
        Back(wizard);
        ASSERT_EQ(PageOf(wizard), CH);
        // Without receive the POP3 page drops out of the route, so two Next steps lead over the
        // news page to the SMTP page.
        ChooseMail(Page(wizard), SetupWizardPanelCHOICES::ID_SEND);
        Next(wizard);
        Next(wizard);
        ASSERT_EQ(PageOf(wizard), SM);
        auto* login = FRadioBox::Find(Page(wizard).GetWindow(), SetupWizardPanelSMTP::ID_LOGIN);
        // Login 2 depends on receiving mail. The page is expected to fall back to 0, not to keep a
        // selection that can no longer be chosen; the same holds for using the POP3 login.
        EXPECT_EQ(login->GetSelectedValue(), 0);
        EXPECT_FALSE(login->IsItemEnabled(unsigned(login->FindValue(2))));
        EXPECT_FALSE(Page(wizard).FindControl(SetupWizardPanelSMTP::ID_USE_POP_LOGIN)->IsEnabled());
        EXPECT_FALSE(Page(wizard).GetCheck(SetupWizardPanelSMTP::ID_USE_POP_LOGIN));
        // The host stored when the page was left stays.
        EXPECT_EQ(Page(wizard).GetControlText(SetupWizardPanelCommon::ID_HOST), "smtp.example.org");
        Next(wizard);
        ASSERT_EQ(PageOf(wizard), IB);
        // Leaving the page replaces the login 2 stored earlier, so Finish does not act on a choice
        // the page no longer offers.
        EXPECT_EQ(wizard.GetData().smtpLoginProtocol, LoginProtocol::SMTP(0));

        // Identities: the same-identity box needs an e-mail address; a bad address stays.
        OptionsPanel& ids = Page(wizard);
        // Ticked first, then the mail address is emptied: the box is disabled and the news address
        // can be edited. Once an address is typed again the news field is disabled, which shows
        // that the tick itself was kept.
        ids.SetCheck(SetupWizardPanelIdentity::ID_SAME, true);
        ids.SetControlText(SetupWizardPanelIdentity::ID_MAIL_ADDRESS, "");
        EXPECT_FALSE(ids.FindControl(SetupWizardPanelIdentity::ID_SAME)->IsEnabled());
        EXPECT_TRUE(ids.FindControl(SetupWizardPanelIdentity::ID_NEWS_ADDRESS)->IsEnabled());
        ids.SetControlText(SetupWizardPanelIdentity::ID_MAIL_ADDRESS, "me@example.org");
        EXPECT_TRUE(ids.FindControl(SetupWizardPanelIdentity::ID_SAME)->IsEnabled());
        EXPECT_FALSE(ids.FindControl(SetupWizardPanelIdentity::ID_NEWS_ADDRESS)->IsEnabled());
        ids.SetCheck(SetupWizardPanelIdentity::ID_SAME, false);
        ids.SetControlText(SetupWizardPanelIdentity::ID_MAIL_ADDRESS, "me@example.org");
        ids.SetControlText(SetupWizardPanelIdentity::ID_NEWS_ADDRESS, "not an <address");
        Next(wizard);
        EXPECT_EQ(PageOf(wizard), IB);
        EXPECT_EQ(asked.back(), 12368u);
        // An empty address is accepted where a malformed one was refused, so an identity may be
        // left out.
        Page(wizard).SetControlText(SetupWizardPanelIdentity::ID_NEWS_ADDRESS, "");
        Next(wizard);
        EXPECT_EQ(PageOf(wizard), GG);
        // Choice 1 postpones the group list, which is what the finish page and the return value
        // below reflect.
        Choose(Page(wizard), SetupWizardPanelGETGROUPS::ID_CHOICE, 1);
        Next(wizard);
        ASSERT_EQ(PageOf(wizard), UC);
        Next(wizard);
        ASSERT_EQ(PageOf(wizard), FI);
        // No group list: the page says so.
        EXPECT_FALSE(Page(wizard).FindControl(SetupWizardPanelFINISH::ID_FETCHING)->IsShown());
        EXPECT_TRUE(Page(wizard).FindControl(SetupWizardPanelFINISH::ID_NOT_FETCHING)->IsShown());
        // Nothing reached the parameters before Finish.
        EXPECT_FALSE(NewsServerMgrX::HasServers());
        EXPECT_FALSE(GetParamBool(PRM_Profile_SetupDone));
        EXPECT_EQ(IniText().find("SetupDone=1"), std::string::npos);
        // Next on the last page is Finish. It closes the wizard, so WizardWill has nothing left to
        // cancel.
        Next(wizard);
    });
    bool shown = false;
    // The result is 1 although a news server was made, because its group list was postponed.
    EXPECT_EQ(RunSetupWizard(shown), 1);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(GetParamBool(PRM_Profile_SetupDone));
    EXPECT_NE(IniText().find("SetupDone=1"), std::string::npos);
    EXPECT_TRUE(NewsServerMgrX::HasServers());
    EXPECT_TRUE(SmtpServerMgrX::HasServers());
    // A POP3 host and user were typed on the way, but receive was switched off afterwards. Finish
    // goes by the final choices, so no POP3 server is made from the leftover text.
    EXPECT_FALSE(PopServerMgrX::HasServers());
    EXPECT_TRUE(queued.empty());
}

// A port typed after the host is the server's custom port; text that is no host is
// refused at its page with the message that says why, and the typed port comes back
// with the host when the page is shown again.
TEST_F(SetupWizardTest, APortAfterTheHostBecomesTheServersCustomPort)
{
    Start("");
    std::vector<std::string> shownAgain;
    WizardWill([&](SetupWizard& wizard) {
        WalkTo(wizard, NN, true, SetupWizardPanelCHOICES::ID_NO_MAIL);
        ASSERT_EQ(PageOf(wizard), NN);
        // The walk may have asked something already; from here on the complete list is compared.
        asked.clear();
        // The first text has a valid host but a port beyond 65535, the second has blanks and is no
        // host at all. Each leads to its own message, in this order, and the page stays.
        for (const char* bad : {"news.example.org:99999", "news example org"}) {
            Page(wizard).SetControlText(SetupWizardPanelCommon::ID_HOST, bad);
            Next(wizard);
            EXPECT_EQ(PageOf(wizard), NN) << bad;
        }
        EXPECT_EQ(asked, (std::vector<uint32_t>{IDS_HOSTPORT_BAD_PORT, IDS_HOSTPORT_NOT_A_HOST}));
        // An IPv6 address contains colons itself, so the brackets are what separates it from the
        // port. The record holds the address without them and 563 as a number.
        Page(wizard).SetControlText(SetupWizardPanelCommon::ID_HOST, "[2001:db8::7]:563");
        Next(wizard);
        ASSERT_NE(PageOf(wizard), NN);
        EXPECT_EQ(wizard.GetData().newsServer.host, "2001:db8::7");
        EXPECT_EQ(wizard.GetData().newsServer.port, 563u);
        // Going back rebuilds the text from host and port. The brackets must return, since without
        // them the port could not be told from the last group of the address.
        Back(wizard);
        shownAgain.push_back(Page(wizard).GetControlText(SetupWizardPanelCommon::ID_HOST));
    });
    bool shown = false;
    // The script leaves the wizard open, so WizardWill cancels it. Only the text gathered on the
    // page matters here.
    RunSetupWizard(shown);
    EXPECT_EQ(shownAgain, std::vector<std::string>{"[2001:db8::7]:563"});

    // Finish keeps each typed port as its server's custom port; without one the
    // server keeps its usual port.
    Start("");
    {
        SetupWizardData data;
        data.news = true;
        data.receive = true;
        data.newsServer.host = "news.example.org";
        // Apply is given ports for news and POP3 but none for SMTP, so one run shows both the
        // custom port and the usual one.
        data.newsServer.port = 11119;
        data.popServer = {"pop.example.org", "mrose", " pw ", false, 11110};
        data.smtpServer.host = "smtp.example.org";
        data.getGroups = SetupResults::GETGROUPS_LATER;
        data.Apply();
    }
    NewsServers news;
    NewsServerMgrX::CopyServers(news);
    ASSERT_EQ(news.GetCount(), 1u);
    EXPECT_TRUE(news.GetItem(news.FirstItem()).GetUseCustomPort());
    EXPECT_EQ(news.GetItem(news.FirstItem()).GetPort(), 11119u);
    PopServers pop;
    PopServerMgrX::CopyServers(pop);
    ASSERT_EQ(pop.GetCount(), 1u);
    EXPECT_EQ(pop.GetItem(pop.FirstItem()).GetPort(), 11110u);
    SmtpServers smtp;
    SmtpServerMgrX::CopyServers(smtp);
    ASSERT_EQ(smtp.GetCount(), 1u);
    EXPECT_FALSE(smtp.GetItem(smtp.FirstItem()).GetUseCustomPort());
}

TEST_F(SetupWizardTest, ASmtpHostIsGuessedOnlyFromAPopHost)
{
    struct Case {
        const char* pop;
        const char* smtp;
    };
    // Only a first label that is exactly "pop", in any letter case, is replaced by "smtp". "pop3"
    // and "popular" merely begin with it, and such hosts are taken over unchanged.
    const Case cases[] = {
        {"POP.example.org", "smtp.example.org"},
        {"pop3.example.org", "pop3.example.org"},
        {"popular.example.org", "popular.example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pop);
        Start("");
        std::string guessed;
        WizardWill([&](SetupWizard& wizard) {
            // The walk ends on reaching the SMTP page without filling it, so the text read next is
            // the page's own guess.
            WalkTo(wizard, SM, false, SetupWizardPanelCHOICES::ID_RECEIVE, c.pop);
            ASSERT_EQ(PageOf(wizard), SM);
            guessed = Page(wizard).GetControlText(SetupWizardPanelCommon::ID_HOST);
        });
        bool shown = false;
        RunSetupWizard(shown);
        EXPECT_EQ(guessed, c.smtp);
    }
}

TEST_F(SetupWizardTest, ANewsOnlyFinishFetchesTheGroupList)
{
    Start("");
    WizardWill([&](SetupWizard& wizard) {
        WalkTo(wizard, FI, true, SetupWizardPanelCHOICES::ID_NO_MAIL);
        ASSERT_EQ(PageOf(wizard), FI);
        EXPECT_TRUE(Page(wizard).FindControl(SetupWizardPanelFINISH::ID_FETCHING)->IsShown());
        EXPECT_FALSE(Page(wizard).FindControl(SetupWizardPanelFINISH::ID_NOT_FETCHING)->IsShown());
        Next(wizard);
    });
    bool shown = false;
    // A return value of 2 tells the caller that a group list is being fetched, as opposed to 1 for
    // a plain finish. Exactly one request, for the new server, must have been made.
    EXPECT_EQ(RunSetupWizard(shown), 2);
    NewsServers news;
    NewsServerMgrX::CopyServers(news);
    ASSERT_EQ(news.GetCount(), 1u);
    EXPECT_EQ(queued, std::vector<uint32_t>{news.GetItem(news.FirstItem()).GetUid()});
}

TEST_F(SetupWizardTest, AFailureWhileApplyingKeepsWhatWasMadeAndSaysWhy)
{
    Start("");
    // The default folder properties cannot be written: their file is a folder.
    ASSERT_EQ(mkdir(PathOf("grpprops.dat").c_str(), 0700), 0);
    WizardWill([&](SetupWizard& wizard) {
        WalkTo(wizard, FI, false, SetupWizardPanelCHOICES::ID_SEND);
        Next(wizard);
    });
    bool shown = false;
    // A failed Apply still ends the wizard with the normal result of 1, after one message with the
    // reason.
    EXPECT_EQ(RunSetupWizard(shown), 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 12370u), 1);
    // The SMTP server was made before the failure and its default is committed.
    SmtpServers smtp;
    SmtpServerMgrX::CopyServers(smtp);
    ASSERT_EQ(smtp.GetCount(), 1u);
    EXPECT_NE(IniText().find("DefaultSMTPServer=" + std::to_string(smtp.GetItem(smtp.FirstItem()).GetUid())),
              std::string::npos);
    rmdir(PathOf("grpprops.dat").c_str());
}

// ---- update checks and proxies ----

TEST_F(SetupWizardTest, UpdateCheckSettingsTravelWithoutACommit)
{
    // Every value differs from what a fresh record holds where that is checked below, so a field
    // that was not loaded would be noticed. The period of 1209600 seconds is 14 days; the record
    // starts at 86400, one day.
    Start("[Alerts]\nCheckForUpdates=0\nUpdateCheckPeriod=1209600\n[Online]\nUseHttpProxy=1\nHttpProxyHost=proxy\n"
          "HttpProxyPort=3128\nUseHttpsProxy=1\nUseHttpProxyForHttps=0\nHttpsProxyHost=secure\nHttpsProxyPort=8443\n");
    UpdateCheckSettings settings;
    EXPECT_EQ(settings.period, 86400);
    EXPECT_TRUE(settings.useHttpProxyForHttps);
    settings.LoadFromParams();
    EXPECT_FALSE(settings.checkForUpdates);
    EXPECT_EQ(settings.period, 1209600);
    EXPECT_TRUE(settings.useHttpProxy);
    EXPECT_EQ(settings.httpProxyHost, "proxy");
    EXPECT_EQ(settings.httpProxyPort, 3128);
    EXPECT_TRUE(settings.useHttpsProxy);
    EXPECT_FALSE(settings.useHttpProxyForHttps);
    EXPECT_EQ(settings.httpsProxyHost, "secure");
    EXPECT_EQ(settings.httpsProxyPort, 8443);
    // Saving must change the parameters in memory only. The file text is compared before and
    // after, and a second record loaded from the parameters then shows that the new values did
    // arrive.
    const std::string before = IniText();
    settings.checkForUpdates = true;
    settings.period = 3 * 86400;
    settings.httpProxyHost = "other";
    settings.httpsProxyPort = 443;
    settings.useHttpProxyForHttps = true;
    settings.SaveToParams();
    EXPECT_EQ(IniText(), before);
    UpdateCheckSettings again;
    again.LoadFromParams();
    EXPECT_TRUE(again.checkForUpdates);
    EXPECT_EQ(again.period, 3 * 86400);
    EXPECT_EQ(again.httpProxyHost, "other");
    EXPECT_EQ(again.httpsProxyPort, 443);
    EXPECT_TRUE(again.useHttpProxyForHttps);
}

// Opens the proxy dialog twice from the updates page, first cancelled and then accepted, and
// follows the values from the dialog to the wizard's record and, after Finish, to the INI file.
TEST_F(SetupWizardTest, TheUpdatesPageAndTheProxyDialog)
{
    Start("[Alerts]\nCheckForUpdates=1\nUpdateCheckPeriod=1209600\n");
    DialogWill("DLG_HTTPPROXYSETTINGS", [&](const MessageBoxRequest& request) {
        auto* dialog = dynamic_cast<HttpProxySettingsDlg*>(request.parent);
        if (!dialog)
            return int(ID_RESULT_CANCEL);
        dialog->CallAfter([&, dialog] {
            // Ticks a box and sends the event that a user's click would cause. SetCheck alone does
            // not make the dialog update which fields are enabled.
            auto click = [dialog](int id, bool on) {
                dialog->SetCheck(id, on);
                wxCommandEvent e(wxEVT_CHECKBOX, id);
                dialog->ProcessWindowEvent(e);
            };
            // The same script runs both times and only its last click depends on this. Any
            // difference in the wizard's record therefore comes from Cancel or OK. The hook has
            // already noted the current run, so the first one counts 1.
            const bool firstRun = std::count(dialogs.begin(), dialogs.end(), "DLG_HTTPPROXYSETTINGS") == 1;
            click(HttpProxySettingsDlg::ID_USE_HTTP, true);
            click(HttpProxySettingsDlg::ID_USE_HTTPS, true);
            click(HttpProxySettingsDlg::ID_HTTPS_VIA_HTTP, true);
            // Both on, HTTPS through the HTTP proxy: its host is not asked for, its port is.
            EXPECT_FALSE(dialog->FindControl(HttpProxySettingsDlg::ID_HTTPS_HOST)->IsEnabled());
            EXPECT_TRUE(dialog->FindControl(HttpProxySettingsDlg::ID_HTTPS_PORT)->IsEnabled());
            EXPECT_TRUE(dialog->FindControl(HttpProxySettingsDlg::ID_HTTPS_VIA_HTTP)->IsEnabled());
            // An enabled empty host is refused with the focus in it.
            dialog->SetControlText(HttpProxySettingsDlg::ID_HTTP_HOST, " ");
            // A single blank counts as an empty host.
            uitest::ClickIn(dialog, wxID_OK);
            EXPECT_TRUE(dialog->IsModal());
            EXPECT_EQ(asked.back(), 12324u);
            // A port above 32767 is refused.
            dialog->SetControlText(HttpProxySettingsDlg::ID_HTTP_HOST, "  proxy.example.org ");
            dialog->SetControlText(HttpProxySettingsDlg::ID_HTTP_PORT, "40000");
            uitest::ClickIn(dialog, wxID_OK);
            EXPECT_TRUE(dialog->IsModal());
            dialog->SetControlText(HttpProxySettingsDlg::ID_HTTP_PORT, "32767");
            // Without the HTTP proxy the HTTPS one has its own host.
            click(HttpProxySettingsDlg::ID_USE_HTTP, false);
            EXPECT_TRUE(dialog->FindControl(HttpProxySettingsDlg::ID_HTTPS_HOST)->IsEnabled());
            EXPECT_FALSE(dialog->FindControl(HttpProxySettingsDlg::ID_HTTPS_VIA_HTTP)->IsEnabled());
            EXPECT_FALSE(dialog->FindControl(HttpProxySettingsDlg::ID_HTTP_HOST)->IsEnabled());
            // Switched on again so that the accepted run ends with the HTTP proxy in use, as the
            // checks on the record expect.
            click(HttpProxySettingsDlg::ID_USE_HTTP, true);
            uitest::ClickIn(dialog, firstRun ? wxID_CANCEL : wxID_OK);
        });
        return request.runDialog();
    });
    UpdateCheckSettings shownAtOk;
    WizardWill([&](SetupWizard& wizard) {
        // On this first walk question 12369 still gets its default answer. With Yes prepared, the
        // second walk passes the choices page with nothing chosen; if the first already reached
        // the target, the second does nothing.
        WalkTo(wizard, UC, false, SetupWizardPanelCHOICES::ID_NO_MAIL);
        answers[12369] = ID_RESULT_YES;
        WalkTo(wizard, UC, false, SetupWizardPanelCHOICES::ID_NO_MAIL);
        ASSERT_EQ(PageOf(wizard), UC);
        OptionsPanel& page = Page(wizard);
        // Two weeks, enabled while the check is on.
        EXPECT_TRUE(page.GetCheck(UpdateCheckSettings::ID_CHECK));
        // 1209600 seconds are shown as 2, since 2 x 7 x 86400 = 1209600.
        EXPECT_EQ(page.GetControlText(UpdateCheckSettings::ID_PERIOD), "2");
        page.SetCheck(UpdateCheckSettings::ID_CHECK, false);
        // The event is sent by hand, as SetCheck does not cause one and the period would stay
        // enabled.
        wxCommandEvent off(wxEVT_CHECKBOX, UpdateCheckSettings::ID_CHECK);
        page.GetWindow()->ProcessWindowEvent(off);
        EXPECT_FALSE(page.FindControl(UpdateCheckSettings::ID_PERIOD)->IsEnabled());
        // Cancel leaves the values; OK takes them, trimmed.
        uitest::ClickIn(page.GetWindow(), UpdateCheckSettings::ID_PROXIES);
        EXPECT_FALSE(wizard.GetData().updateChecks.useHttpProxy);
        uitest::ClickIn(page.GetWindow(), UpdateCheckSettings::ID_PROXIES);
        EXPECT_TRUE(wizard.GetData().updateChecks.useHttpProxy);
        EXPECT_EQ(wizard.GetData().updateChecks.httpProxyHost, "proxy.example.org");
        EXPECT_EQ(wizard.GetData().updateChecks.httpProxyPort, 32767);
        // Not in the parameters before Finish.
        EXPECT_FALSE(GetParamBool(PRM_Online_UseHttpProxy));
        // The first Next leads to the finish page, the second finishes.
        Next(wizard);
        Next(wizard);
    });
    bool shown = false;
    EXPECT_EQ(RunSetupWizard(shown), 1);
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "DLG_HTTPPROXYSETTINGS"), 2);
    std::string ini = IniText();
    EXPECT_NE(ini.find("UseHttpProxy=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("HttpProxyHost=proxy.example.org"), std::string::npos);
    EXPECT_NE(ini.find("HttpProxyPort=32767"), std::string::npos);
    EXPECT_NE(ini.find("CheckForUpdates=0"), std::string::npos);
    // Update settings are saved even when neither news nor mail was chosen, and no server comes
    // into being through them.
    EXPECT_FALSE(NewsServerMgrX::HasServers() || SmtpServerMgrX::HasServers() || PopServerMgrX::HasServers());
}

// Walks the longest route and takes a picture of each page, checking on the way that the tab order
// follows the reading order. The proxy dialog and the group list notice are covered too.
TEST_F(SetupWizardTest, Screenshots)
{
    Start("");
    DialogWill("DLG_HTTPPROXYSETTINGS", [](const MessageBoxRequest& request) {
        auto* dialog = dynamic_cast<HttpProxySettingsDlg*>(request.parent);
        if (!dialog)
            return int(ID_RESULT_CANCEL);
        dialog->CallAfter([dialog] {
            dialog->SetCheck(HttpProxySettingsDlg::ID_USE_HTTP, true);
            dialog->SetControlText(HttpProxySettingsDlg::ID_HTTP_HOST, "proxy.example.org");
            // Called directly so that the picture shows the fields as they are with the HTTP proxy
            // on.
            dialog->UpdateEnabling();
            uitest::ExpectTabFollowsReading(dialog, "HttpProxySettingsDlg");
            uitest::Screenshot(dialog, "HttpProxySettingsDlg");
            uitest::ClickIn(dialog, wxID_CANCEL);
        });
        return request.runDialog();
    });
    int pages = 0;
    WizardWill([&](SetupWizard& wizard) {
        // Twelve steps are more than the ten pages of the full route and stop the loop if a page
        // refuses to go on. The SMTP page needs no case of its own, as its host is guessed from
        // the POP3 host.
        for (int step = 0; step < 12; ++step) {
            OptionsPanel& page = Page(wizard);
            switch (page.GetPageId()) {
            case CH:
                page.SetCheck(SetupWizardPanelCHOICES::ID_NEWS, true);
                ChooseMail(page, SetupWizardPanelCHOICES::ID_RECEIVE);
                break;
            case NN: page.SetControlText(SetupWizardPanelCommon::ID_HOST, "news.example.org"); break;
            case PO:
                page.SetControlText(SetupWizardPanelCommon::ID_HOST, "pop.example.org");
                page.SetControlText(SetupWizardPanelCommon::ID_USERNAME, "mrose");
                break;
            case IB: page.SetControlText(SetupWizardPanelIdentity::ID_MAIL_ADDRESS, "mrose@example.org"); break;
            default: break;
            }
            ++pages;
            uitest::ExpectTabFollowsReading(&wizard, "SetupWizard_" + std::to_string(step + 1));
            uitest::Screenshot(&wizard, "SetupWizard_" + std::to_string(step + 1));
            if (page.GetPageId() == UC)
                uitest::ClickIn(page.GetWindow(), UpdateCheckSettings::ID_PROXIES);
            // Leaves the loop without pressing Finish, so WizardWill cancels the wizard and
            // nothing is applied.
            if (page.GetPageId() == FI)
                break;
            Next(wizard);
        }
        EXPECT_EQ(PageOf(wizard), FI);
    });
    bool shown = false;
    RunSetupWizard(shown);
    // IN, CH, NN, PO, SM, IB, MU, GG, UC and FI make ten.
    EXPECT_EQ(pages, 10);
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "DLG_HTTPPROXYSETTINGS"), 1);
    // The notice shown while the first group list is fetched.
    DialogWill("DLG_GETTINGGROUPS", [](const MessageBoxRequest& request) {
        auto* notice = dynamic_cast<FDialog*>(request.parent);
        if (!notice)
            return int(ID_RESULT_CANCEL);
        notice->CallAfter([notice] {
            uitest::ExpectTabFollowsReading(notice, "GettingGroupsDlg");
            uitest::Screenshot(notice, "GettingGroupsDlg");
            uitest::ClickIn(notice, wxID_OK);
        });
        return request.runDialog();
    });
    // The notice is built directly instead of through a finished wizard. RunModal passes through
    // the same hook, which finds the handler registered above and lets it press OK.
    FDialog notice(nullptr, "DLG_GETTINGGROUPS", 10281);
    EXPECT_EQ(notice.RunModal(), wxID_OK);
}

} // namespace
