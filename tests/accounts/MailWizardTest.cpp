// The mail-account wizard: its routes through the pages, the page rules, and the
// account it adds to the server options dialog's working lists, over a private
// PELBO.INI and folder store.
#include "accounts/MailWizard.h"
#include "accounts/ServerOptDlg.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "browser/FolderChoosers.h"
#include "compose/identity/Personas.h"
#include "sessions/ServerMgrs.h"
#include "tests/browser/TreeFixture.h"
#include "tests/sessions/SessionsTest.h"
#include "tests/accounts/WizardTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"

#include <map>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

namespace {

using sessionstest::ServerListTest;

// A starting state with one SMTP server and one persona but no POP3 server. Tests lean on both
// names: "Relay" is what makes a new SMTP server not the first one, and "Work" is what a persona
// typed as "work" collides with. A test that starts from an empty string instead has neither.
const char* const kMailOneSmtpServer =
    "<SmtpServers>\n"
    "<Server><Uid>1</Uid><Name>Relay</Name><Host>relay.example.org</Host></Server>\n"
    "</SmtpServers>\n"
    "<Personas>\n"
    "<Persona><Uid>1</Uid><Name>Work</Name><Address>me@work.example</Address><Types>1</Types></Persona>\n"
    "</Personas>\n";

// Drives the real dialogs without a user. A test calls Start to set the stored lists, Build to
// make the options dialog, then Run; inside Run it registers a wizard script with WizardWill and
// calls NewMailAccount, which blocks until that script has ended the wizard. Message boxes and
// dialogs without a script go through the hook from SetUp, which records them in asked and answers
// them from answers.
class MailWizardTest : public ServerListTest, protected wizardtest::WizardSteps {
protected:
    // The base class sets up first, since the folder store and parameters below are changed on top
    // of its private files. The previous tree root and message-box hook are kept so that TearDown
    // can put them back.
    void SetUp() override
    {
        ServerListTest::SetUp();
        uitest::UseBuiltArchive();
        browsertest::DestroyFolderMgr();
        m_folders = GetFolderMgr();
        m_folders->MarkLoaded();
        m_root = std::make_unique<FolderTree>();
        m_previousRoot = SetFolderTreeRoot(m_root.get());
        // Inbox 1, Trash 2, Mail 3.
        for (auto [id, name] : {std::pair<FolderId, const char*>{1, "Inbox"}, {2, "Trash"}, {3, "Mail"}}) {
            browsertest::AddFolderRecord(m_folders, id, name);
            m_root->AddFolder(id);
        }
        m_folders->SetSpecialFolder(SFR_Trash, 2);
        m_folders->SetSpecialFolder(SFR_Inbox, 1);
        // Two kinds of request arrive here. A modal dialog is looked up by layout name in
        // m_scripts, then by help id in answers, and is really run when neither has an entry. A
        // plain message box is looked up by text id and otherwise gets the default answer for its
        // style.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                // A scripted dialog returns before the push to asked, so the wizard itself never
                // appears in the lists of questions that the tests compare.
                if (auto script = m_scripts.find(request.dialogName); script != m_scripts.end())
                    return script->second(request);
                asked.push_back(uint32_t(request.helpId));
                auto answer = answers.find(uint32_t(request.helpId));
                return answer == answers.end() ? request.runDialog() : answer->second;
            }
            asked.push_back(request.textId);
            auto answer = answers.find(request.textId);
            return answer == answers.end() ? DefaultMessageBoxAnswer(request.style) : answer->second;
        });
        // Stored positions, sizes and dialog state are emptied so that a layout saved by an
        // earlier test cannot influence this one.
        for (ParamId id : {PRM_View_ServerOptionsState, PRM_View_ServerOptionsPosition, PRM_View_ServerOptionsSize,
                           PRM_View_MailWizardPosition, PRM_View_MailWizardSize})
            SetParamString(id, "");
    }
    // Undoes SetUp with the dialog first, while the hook, folder tree and folder manager it was
    // built on still exist. The tree root is put back before m_root is freed, or the global root
    // would point at a deleted tree.
    void TearDown() override
    {
        // The pointer is null when a test never called Build, as in the route test, or destroyed
        // the dialog itself and cleared it.
        if (dialog)
            dialog->Destroy();
        SetMessageBoxHook(m_previousHook);
        SetFolderTreeRoot(m_previousRoot);
        m_root.reset();
        browsertest::DestroyFolderMgr();
        PersonaMgrX::Unload();
        ServerListTest::TearDown();
    }

    // The master lists are read again from the file the lines make.
    void Start(const std::string& lines)
    {
        // Both unloads precede StartWith, so lists held from an earlier Start in the same test do
        // not survive into the next one; WhatTheNewServersStore calls Start once for each of its
        // cases.
        UnloadServerLists();
        PersonaMgrX::Unload();
        StartWith(lines);
    }
    // Call after Start. The dialog has no parent window, so TearDown, or the test itself, has to
    // destroy it.
    void Build() { dialog = new ServerOptDlg(nullptr); }
    ServerOptMailData& Mail() { return dialog->GetMailData(); }

    // Runs the server options dialog; the script runs inside its modal loop, which
    // then ends with Cancel (answered Yes) unless the script ended it.
    void Run(std::function<void()> script)
    {
        // The script is queued before RunModal because RunModal does not return until the dialog
        // ends; the queued call runs once the modal loop handles events.
        dialog->CallAfter([this, script] {
            script();
            // A failed ASSERT in the script only leaves the script's own lambda, so this check
            // also closes the dialog after a failure; without it the modal loop would wait
            // forever. A script that clicked OK has already ended the loop and skips the Cancel.
            if (dialog->IsModal()) {
                answers[12519] = answers[12520] = ID_RESULT_YES;
                uitest::ClickIn(dialog, wxID_CANCEL);
            }
        });
        dialog->RunModal();
    }
    // The next wizard runs the script inside its modal loop; the script ends it with
    // Finish, or it is cancelled afterwards.
    void WizardWill(std::function<void(MailWizardDlg&)> script)
    {
        // Assigning to the map entry replaces an earlier wizard script, which lets a loop register
        // a new one in each pass. The entry stays until then, so a second wizard without a new
        // registration would run the same script again.
        m_scripts["DLG_WIZARD"] = [script](const MessageBoxRequest& request) {
            // The request's parent is expected to be the wizard itself. If it is some other
            // window, the answer is Cancel and the dialog is not run, so the test fails on its
            // results instead of hanging.
            auto* wizard = dynamic_cast<MailWizardDlg*>(request.parent);
            if (!wizard)
                return int(ID_RESULT_CANCEL);
            // Queued before runDialog for the same reason as in Run: the call below blocks until
            // the wizard ends.
            wizard->CallAfter([wizard, script] {
                script(*wizard);
                // Next on the last page has ended the loop already. A script that stopped earlier,
                // on purpose or through a failed ASSERT, leaves the wizard modal, and it is
                // cancelled here.
                if (wizard->IsModal())
                    wizard->EndModal(wxID_CANCEL);
            });
            return request.runDialog();
        };
    }
    // Stands in for a whole dialog: the function's result is returned as the dialog's result, and
    // the dialog is not shown unless the function calls request.runDialog itself.
    void DialogWill(const std::string& layoutName, std::function<int(const MessageBoxRequest&)> answer)
    {
        m_scripts[layoutName] = std::move(answer);
    }
    static void Type(OptionsPanel& page, int id, const std::string& text) { page.SetControlText(id, text); }
    // CHOICES to FINISH with the servers chosen and, with a persona name, a persona;
    // every other page as it is, after what the extra step does on it.
    static void FillAll(MailWizardDlg& wizard, int choice, const std::string& popHost, const std::string& smtpHost,
                        const std::string& persona, std::function<void(OptionsPanel&)> extra = nullptr)
    {
        // The longest route in the route test has ten pages, so nine presses of Next reach FINISH.
        // The limit of 12 leaves room for that and still ends the loop when a page refuses Next;
        // callers therefore assert that the wizard stands on FINISH afterwards.
        for (int step = 0; step < 12 && PageOf(wizard) != MAILWIZ_FINISH; ++step) {
            OptionsPanel& page = Page(wizard);
            switch (page.GetPageId()) {
            case MAILWIZ_CHOICES: Choose(page, MailWizardPanelCHOICES::ID_CHOICE, choice); break;
            case MAILWIZ_POP:
                Type(page, MailWizardPanelCommon::ID_HOST, popHost);
                Type(page, MailWizardPanelCommon::ID_USER, "mrose");
                // The blanks around the password are deliberate: tests check that they survive,
                // while host and user name are trimmed.
                Type(page, MailWizardPanelCommon::ID_PASSWORD, " pw ");
                break;
            case MAILWIZ_SMTP:
                // An empty smtpHost leaves the host that the wizard proposed from the POP3 host,
                // so a caller can check the proposal.
                if (!smtpHost.empty())
                    Type(page, MailWizardPanelCommon::ID_HOST, smtpHost);
                break;
            case MAILWIZ_PERSONACHOICE:
                FRadioBox::Find(page.GetWindow(), MailWizardPanelBoolBase::ID_CHOICE)
                    ->SelectItemId(persona.empty() ? MailWizardPanelBoolBase::ID_NO : MailWizardPanelBoolBase::ID_YES);
                break;
            case MAILWIZ_PERSONA:
                Type(page, MailWizardPanelPERSONA::ID_NAME, persona);
                Type(page, MailWizardPanelPERSONA::ID_ADDRESS, "mrose@example.org");
                Type(page, MailWizardPanelPERSONA::ID_FULLNAME, "M. Rose");
                break;
            default: break;
            }
            // The extra step runs after the standard values are typed and before Next, so it can
            // overwrite them. It may press Next itself only where the page refuses, because the
            // loop presses Next once more on the page it finds.
            if (extra)
                extra(page);
            Next(wizard);
        }
    }

    // A plain pointer to a wxWidgets window, released with Destroy and not delete. A test that
    // destroys the dialog early must set this to null, or TearDown would destroy it a second time.
    ServerOptDlg* dialog = nullptr;
    // Text ids of message boxes and help ids of dialogs without a script, in the order they came
    // up. Tests clear it just before the steps they want to compare.
    std::vector<uint32_t> asked;
    // Results by the same ids that asked records. Entries stay for the rest of the test, so a
    // script that needs another answer later has to overwrite its entry.
    std::map<uint32_t, int> answers;
    // Not owned here: the manager is created through GetFolderMgr and destroyed in TearDown with
    // DestroyFolderMgr.
    FolderMgrX* m_folders = nullptr;

private:
    // Owns the tree that is the global folder root while a test runs.
    std::unique_ptr<FolderTree> m_root;
    FolderTree* m_previousRoot = nullptr;
    MessageBoxHook m_previousHook;
    // Keyed by the dialog's layout name; WizardWill uses the entry "DLG_WIZARD" and DialogWill the
    // name it is given.
    std::map<std::string, std::function<int(const MessageBoxRequest&)>> m_scripts;
};

// Returns the first server with exactly this host. With no match it returns the item at End(), so
// callers check IsValid() before reading the server's fields.
SmtpServer MailSmtpByHost(SmtpServers& list, const std::string& host)
{
    for (auto it = list.FirstItem(); it != list.End(); ++it) {
        if (list.GetItem(it).GetHost() == host)
            return list.GetItem(it);
    }
    return list.GetItem(list.End());
}

// The pages in the order Next shows them, as the record stands.
std::vector<int> WizardRoute(const MailWizardData& data)
{
    // Follows GetNextPage from CHOICES until it answers 0, then drops that 0. For the SMTP server
    // alone with no others, the vector grows to CHOICES, SMTP, FINISH, 0 and comes back as the
    // first three. The limit of 20 ends the walk if pages ever led back to one another.
    std::vector<int> route{MAILWIZ_CHOICES};
    while (route.size() < 20 && route.back() != 0)
        route.push_back(data.GetNextPage(route.back()));
    route.pop_back();
    return route;
}

// Checks the routing on the data record alone, without opening a dialog. Each case sets the server
// choice, whether an Inbox exists, whether SMTP servers exist and whether a persona is wanted,
// then compares the complete page order.
TEST_F(MailWizardTest, TheRouteFollowsTheChoicesTheInboxAndTheSmtpList)
{
    // Short names keep each route on one line of the table. The enum is unscoped, so its values
    // convert to the int elements of the route vectors.
    enum : int {
        C = MAILWIZ_CHOICES,
        P = MAILWIZ_POP,
        S = MAILWIZ_SMTP,
        PC = MAILWIZ_PERSONACHOICE,
        PE = MAILWIZ_PERSONA,
        PS = MAILWIZ_PERSONASERVER,
        F = MAILWIZ_FOLDER,
        DF = MAILWIZ_DEFFOLDER,
        E = MAILWIZ_POPENABLE,
        SD = MAILWIZ_SMTPDEFAULT,
        FI = MAILWIZ_FINISH
    };
    struct Case {
        MailWizardFlags::SERVERCHOICE choice;
        bool inbox;
        bool smtpServers;
        bool persona;
        std::vector<int> route;
    };
    // Each flag switches its own pages: an existing Inbox gives F, a missing one DF; a persona
    // adds PE and PS after PC; existing SMTP servers add SD just before FI, but not for POP_ONLY.
    // With both servers and all three flags true, the route is C, P, S, PC, PE, PS, F, E, SD, FI.
    const Case cases[] = {
        // The SMTP server alone: no persona, no folder; SMTPDEFAULT only beside others.
        {MailWizardFlags::SMTP_ONLY, true, false, true, {C, S, FI}},
        {MailWizardFlags::SMTP_ONLY, false, true, true, {C, S, SD, FI}},
        // The POP3 server alone never shows the SMTP pages.
        {MailWizardFlags::POP_ONLY, true, true, true, {C, P, PC, PE, PS, F, E, FI}},
        {MailWizardFlags::POP_ONLY, false, false, false, {C, P, PC, DF, E, FI}},
        {MailWizardFlags::POP_AND_SMTP, true, true, true, {C, P, S, PC, PE, PS, F, E, SD, FI}},
        {MailWizardFlags::POP_AND_SMTP, true, false, false, {C, P, S, PC, F, E, FI}},
        {MailWizardFlags::POP_AND_SMTP, false, true, false, {C, P, S, PC, DF, E, SD, FI}},
        {MailWizardFlags::POP_AND_SMTP, false, false, true, {C, P, S, PC, PE, PS, DF, E, FI}},
    };
    Start("");
    ServerOptMailData mail;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << c.choice << " inbox " << c.inbox << " smtp " << c.smtpServers
                                        << " persona " << c.persona);
        SmtpServers& smtp = mail.GetSmtpServers();
        // One mail record serves all the cases, so servers left by the previous case are removed
        // first. FirstItem is asked for again in each pass, because the item it named before has
        // just been removed.
        while (smtp.GetCount() > 0)
            smtp.RemoveElement(smtp.FirstItem());
        if (c.smtpServers)
            smtp.AddServer("Relay", "relay.example.org");
        // The record is made after the SMTP list has its final content, and the fields set
        // afterwards replace whatever the constructor chose.
        MailWizardData data(mail);
        data.serverChoice = c.choice;
        data.inboxExists = c.inbox;
        data.createPersona = c.persona;
        EXPECT_EQ(WizardRoute(data), c.route);
    }
    MailWizardData data(mail);
    // The last page, an unknown page number and 0 itself all lead to 0, the value that ends a
    // route.
    EXPECT_EQ(data.GetNextPage(MAILWIZ_FINISH), 0);
    EXPECT_EQ(data.GetNextPage(12345), 0);
    EXPECT_EQ(data.GetNextPage(0), 0);
}

// Walks forward with both servers, returns to the first page and goes on with the SMTP server
// alone. What was typed stays in the record, but only the pages on the final route may affect the
// account that is made.
TEST_F(MailWizardTest, BackReturnsThroughTheVisitedPagesAndAnotherChoiceReroutes)
{
    Start(kMailOneSmtpServer);
    Build();
    Run([this] {
        WizardWill([this](MailWizardDlg& wizard) {
            EXPECT_EQ(PageOf(wizard), MAILWIZ_CHOICES);
            // The same string is expected on this button at FINISH, so the caption has to change
            // between the first page and the last.
            EXPECT_NE(wizard.GetControlText(WizardDlg::ID_NEXT), Resources::GetString(11786));
            Next(wizard); // both servers
            Type(Page(wizard), MailWizardPanelCommon::ID_HOST, "POP.example.org");
            Type(Page(wizard), MailWizardPanelCommon::ID_USER, "mrose");
            Next(wizard);
            ASSERT_EQ(PageOf(wizard), MAILWIZ_SMTP);
            // Method 2 is offered with a POP3 server; chosen here and kept in the record.
            // The system-package login is listed before POP3 before SMTP.
            auto* login = Page(wizard).FindControlOf<SmtpLoginRadioBox>(MailWizardPanelSMTP::ID_LOGIN);
            ASSERT_NE(login, nullptr);
            EXPECT_EQ((std::vector<int>{login->GetItemValue(0), login->GetItemValue(1), login->GetItemValue(2),
                                        login->GetItemValue(3)}),
                      (std::vector<int>{0, 1, 3, 2}));
            // Items are addressed by position here, and position differs from value: value 2 sits
            // at position 3 and value 3 at position 2. FindValue turns the value into the
            // position.
            EXPECT_TRUE(login->IsItemEnabled(unsigned(login->FindValue(2))));
            Choose(Page(wizard), MailWizardPanelSMTP::ID_LOGIN, 2);
            Next(wizard);
            EXPECT_EQ(PageOf(wizard), MAILWIZ_PERSONACHOICE);
            // Three steps back lead from PERSONACHOICE over SMTP and POP to CHOICES. The visited
            // count then falls to 1, so pages that were backed out of no longer count as visited.
            Back(wizard);
            Back(wizard);
            Back(wizard);
            ASSERT_EQ(PageOf(wizard), MAILWIZ_CHOICES);
            EXPECT_EQ(wizard.GetVisitedCount(), 1u);
            // The SMTP server alone: the stored method 2 becomes 0 and cannot be chosen.
            Choose(Page(wizard), MailWizardPanelCHOICES::ID_CHOICE, 0);
            Next(wizard);
            ASSERT_EQ(PageOf(wizard), MAILWIZ_SMTP);
            // The radio box is looked up again on the page now shown, not reused from the first
            // pass.
            login = Page(wizard).FindControlOf<SmtpLoginRadioBox>(MailWizardPanelSMTP::ID_LOGIN);
            EXPECT_FALSE(login->IsItemEnabled(unsigned(login->FindValue(2))));
            EXPECT_EQ(login->GetSelectedValue(), 0);
            EXPECT_EQ(wizard.GetData().smtpLoginMethod, 0u);
            // The host stored on the first pass stays in the record and shows again.
            EXPECT_EQ(Page(wizard).GetControlText(MailWizardPanelCommon::ID_HOST), "smtp.example.org");
            // "Relay" already exists, so SMTPDEFAULT follows; the persona and folder pages are not
            // shown on this route.
            Next(wizard);
            EXPECT_EQ(PageOf(wizard), MAILWIZ_SMTPDEFAULT);
            Next(wizard);
            EXPECT_EQ(PageOf(wizard), MAILWIZ_FINISH);
            EXPECT_EQ(wizard.GetControlText(WizardDlg::ID_NEXT), Resources::GetString(11786));
            // A POP3 host was typed on the first pass and is still in the record, but the summary
            // leaves it out because this route makes no POP3 server.
            EXPECT_EQ(Page(wizard).GetControlText(MailWizardPanelFINISH::ID_POP_HOST), "");
            Next(wizard);
        });
        dialog->NewMailAccount();
        // Values of the pages left behind are not used: only an SMTP server was made.
        EXPECT_EQ(Mail().GetPopServers().GetCount(), 0u);
        ASSERT_EQ(Mail().GetSmtpServers().GetCount(), 2u);
        SmtpServer made = MailSmtpByHost(Mail().GetSmtpServers(), "smtp.example.org");
        ASSERT_TRUE(made.IsValid());
        EXPECT_EQ(made.GetLoginProtocol(), 0u);
        EXPECT_EQ(made.GetPopServer(), 0u);
        EXPECT_EQ(Mail().GetPersonas().GetCount(), 1u);
        // Not the first server, and not made the default.
        EXPECT_NE(Mail().GetDefaultSmtpUid(), made.GetUid());
    });
}

// Runs one wizard per POP3 host. Each run first tries to pass the POP3 page with missing fields,
// then checks what reached the record and which SMTP host is proposed, and cancels.
TEST_F(MailWizardTest, TheServerPagesCheckTheirFieldsKeepPasswordsWholeAndProposeTheSmtpHost)
{
    Start("");
    Build();
    Run([this] {
        struct Guess {
            const char* pop;
            const char* smtp;
        };
        // Only a complete first label "pop", in upper or lower case, is turned into "smtp".
        // "popular.example.org" merely begins with those letters and "pop" has no domain after it,
        // so both are proposed unchanged.
        const Guess guesses[] = {
            {"POP.example.org", "smtp.example.org"}, {"popular.example.org", "popular.example.org"}, {"pop", "pop"}};
        for (const Guess& guess : guesses) {
            SCOPED_TRACE(guess.pop);
            WizardWill([&](MailWizardDlg& wizard) {
                Next(wizard);
                OptionsPanel& pop = Page(wizard);
                ASSERT_EQ(pop.GetPageId(), MAILWIZ_POP);
                // Cleared so that the comparison below sees only the questions from this page and
                // not those of the previous host's run.
                asked.clear();
                // A host of blanks and a tab counts as empty, so the first Next brings 12366. The
                // second has a host but no user name and brings 12325. Both times the page stays.
                Type(pop, MailWizardPanelCommon::ID_HOST, " \t ");
                Next(wizard);
                Type(pop, MailWizardPanelCommon::ID_HOST, std::string("  ") + guess.pop + " ");
                Next(wizard);
                EXPECT_EQ(asked, (std::vector<uint32_t>{12366, 12325}));
                EXPECT_EQ(PageOf(wizard), MAILWIZ_POP);
                // The password edit hides what is typed.
                EXPECT_TRUE(pop.FindControl(MailWizardPanelCommon::ID_PASSWORD)->HasFlag(wxTE_PASSWORD));
                Type(pop, MailWizardPanelCommon::ID_USER, " mrose ");
                Type(pop, MailWizardPanelCommon::ID_PASSWORD, " pw ");
                Next(wizard);
                ASSERT_EQ(PageOf(wizard), MAILWIZ_SMTP);
                EXPECT_EQ(wizard.GetData().pop.host, guess.pop);
                EXPECT_EQ(wizard.GetData().pop.user, "mrose");
                EXPECT_EQ(wizard.GetData().pop.password, " pw ");
                EXPECT_EQ(Page(wizard).GetControlText(MailWizardPanelCommon::ID_HOST), guess.smtp);
                wizard.EndModal(wxID_CANCEL);
            });
            dialog->NewMailAccount();
        }
        // Cancel leaves the working lists as they were.
        EXPECT_EQ(Mail().GetPopServers().GetCount(), 0u);
        EXPECT_EQ(Mail().GetSmtpServers().GetCount(), 0u);
        EXPECT_EQ(Mail().GetPersonas().GetCount(), 0u);
        EXPECT_TRUE(dialog->GetNewPages().empty());
    });
}

// Follows one account through both stages: Finish changes only the dialog's working lists, and OK
// then carries them to the master lists and the INI file. The checks inside the script cover the
// first stage, those after Run the second.
TEST_F(MailWizardTest, FinishAddsTheAccountToTheWorkingListsAndOkSavesIt)
{
    Start("");
    Build();
    Run([this] {
        WizardWill([this](MailWizardDlg& wizard) {
            // POP3 before SMTP: the SMTP server logs in to the new POP3 server first.
            // The SMTP host is left as proposed.
            FillAll(wizard, 2, "pop.example.org", "", "Home", [](OptionsPanel& page) {
                if (page.GetPageId() == MAILWIZ_SMTP)
                    Choose(page, MailWizardPanelSMTP::ID_LOGIN, 2);
                if (page.GetPageId() == MAILWIZ_PERSONASERVER)
                    Choose(page, MailWizardPanelPERSONASERVER::ID_CHOICE, 1);
            });
            ASSERT_EQ(PageOf(wizard), MAILWIZ_FINISH);
            OptionsPanel& finish = Page(wizard);
            EXPECT_EQ(finish.GetControlText(MailWizardPanelFINISH::ID_SMTP_HOST), "smtp.example.org");
            // The first SMTP server becomes the default whatever was answered.
            EXPECT_EQ(finish.GetControlText(MailWizardPanelFINISH::ID_SMTP_DEFAULT), Resources::GetString(10013));
            EXPECT_EQ(finish.GetControlText(MailWizardPanelFINISH::ID_PERSONA_NAME), "Home");
            Next(wizard);
        });
        dialog->NewMailAccount();
        PopServers& pops = Mail().GetPopServers();
        SmtpServers& smtps = Mail().GetSmtpServers();
        ASSERT_EQ(pops.GetCount(), 1u);
        ASSERT_EQ(smtps.GetCount(), 1u);
        PopServer pop = pops.First();
        SmtpServer smtp = smtps.First();
        EXPECT_EQ(pop.GetHost(), "pop.example.org");
        EXPECT_EQ(pop.GetPassword(), " pw ");
        // Saving is switched on because a password was typed; an empty one leaves it off, as the
        // table in WhatTheNewServersStore expects.
        EXPECT_TRUE(pop.GetSavePassword());
        // The server's folder is 0 although the Inbox is folder 1: the Inbox's id is not copied
        // into the server.
        EXPECT_EQ(pop.GetFolder(), 0u);
        EXPECT_EQ(smtp.GetLoginProtocol(), 2u);
        // The link between the two new servers is the POP3 server's uid. The SMTP server keeps no
        // user name of its own, since it logs in through that POP3 server.
        EXPECT_EQ(smtp.GetPopServer(), pop.GetUid());
        EXPECT_EQ(smtp.GetUsername(), "");
        EXPECT_EQ(Mail().GetDefaultSmtpUid(), smtp.GetUid());
        ASSERT_EQ(Mail().GetPersonas().GetCount(), 1u);
        Persona persona = Mail().GetPersonas().GetItem(Mail().GetPersonas().FirstItem());
        EXPECT_EQ(persona.GetName(), "Home");
        EXPECT_EQ(persona.GetMailServer(), smtp.GetUid());
        // The three type checks were left as the page set them, which gives 7. The persona test
        // unticks all three and gets 0.
        EXPECT_EQ(persona.GetTypes(), 7u);
        // The dialog shows the new POP3 page; nothing reached the master lists yet.
        ASSERT_EQ(Mail().GetPopServersPanel().GetServerPages().size(), 1u);
        EXPECT_EQ(dialog->GetTree()->GetSelection(), Mail().GetPopServersPanel().GetServerPages()[0]->GetTreeItem());
        // Three things were made, a POP3 server, an SMTP server and a persona, but only two new
        // pages are listed.
        EXPECT_EQ(dialog->GetNewPages().size(), 2u);
        EXPECT_EQ(BlockOf(IniText(), "PopServers"), "");
        // OK ends the modal loop from within the script, so Run finds the dialog no longer modal
        // and does not press Cancel.
        uitest::ClickIn(dialog, wxID_OK);
    });
    std::string ini = IniText();
    std::string popBlock = BlockOf(ini, "PopServers");
    std::string smtpBlock = BlockOf(ini, "SmtpServers");
    EXPECT_NE(popBlock.find("<Host>pop.example.org</Host>"), std::string::npos) << popBlock;
    EXPECT_NE(smtpBlock.find("<Host>smtp.example.org</Host>"), std::string::npos) << smtpBlock;
    EXPECT_NE(smtpBlock.find("<LoginProtocol>2</LoginProtocol>"), std::string::npos) << smtpBlock;
    EXPECT_EQ(smtpBlock.find(" pw "), std::string::npos);
    SmtpServers master;
    SmtpServerMgrX::CopyServers(master);
    PopServers popMaster;
    PopServerMgrX::CopyServers(popMaster);
    ASSERT_EQ(master.GetCount(), 1u);
    // Uids are compared within the master lists, not with those seen in the dialog, so the check
    // holds even if saving were to number the servers anew. What matters is that the SMTP server
    // still points at its POP3 server.
    EXPECT_EQ(master.First().GetPopServer(), popMaster.First().GetUid());
    EXPECT_EQ(popMaster.First().GetPassword(), " pw ");
    // The default server is checked twice, in the manager's memory and in the INI text, since one
    // could be updated without the other.
    EXPECT_EQ(SmtpServerMgrX::GetDefaultServer(), master.First().GetUid());
    EXPECT_NE(ini.find("DefaultSMTPServer=" + std::to_string(master.First().GetUid())), std::string::npos);
    EXPECT_NE(BlockOf(ini, "Personas").find("<Name>Home</Name>"), std::string::npos);
}

TEST_F(MailWizardTest, ThePersonaPagesCheckTheNameAndTheChoiceOfServerFollowsTheServers)
{
    Start(kMailOneSmtpServer);
    Build();
    Run([this] {
        WizardWill([this](MailWizardDlg& wizard) {
            // To the persona page with both servers; the new SMTP server chosen for it.
            FillAll(wizard, 2, "pop.example.org", "", "work", [this, &wizard](OptionsPanel& page) {
                if (page.GetPageId() != MAILWIZ_PERSONA)
                    return;
                // No signature exists: the signature choices are disabled.
                EXPECT_FALSE(page.FindControl(MailWizardPanelPERSONA::ID_NEWSIG)->IsEnabled());
                // Four refusals follow, in this order: blank name 12409, empty address 12407, name
                // taken 12408, no type 12418. At the second Next the name "work" is already taken,
                // yet only 12407 comes up, so the address is checked before the name clash.
                asked.clear();
                Type(page, MailWizardPanelPERSONA::ID_NAME, " ");
                Next(wizard);
                Type(page, MailWizardPanelPERSONA::ID_NAME, "work");
                Type(page, MailWizardPanelPERSONA::ID_ADDRESS, "");
                Next(wizard);
                Type(page, MailWizardPanelPERSONA::ID_ADDRESS, "mrose@example.org");
                Next(wizard); // "Work" exists, in another case
                for (int id : {MailWizardPanelPERSONA::ID_TYPE0, MailWizardPanelPERSONA::ID_TYPE1,
                               MailWizardPanelPERSONA::ID_TYPE2})
                    page.SetCheck(id, false);
                Type(page, MailWizardPanelPERSONA::ID_NAME, "Home");
                // Cancelling the question about types keeps the page open. The answer becomes OK
                // before the extra step returns, so the Next pressed by FillAll gets through with
                // personaTypes still 0.
                answers[12418] = ID_RESULT_CANCEL;
                Next(wizard); // no type: the tip, cancelled
                EXPECT_EQ(asked, (std::vector<uint32_t>{12409, 12407, 12408, 12418}));
                EXPECT_EQ(PageOf(wizard), MAILWIZ_PERSONA);
                answers[12418] = ID_RESULT_OK;
            });
            ASSERT_EQ(PageOf(wizard), MAILWIZ_FINISH);
            // FillAll typed "work", but the extra step ran later and left "Home" in the field.
            EXPECT_EQ(wizard.GetData().personaName, "Home");
            EXPECT_EQ(wizard.GetData().personaTypes, 0u);
            EXPECT_EQ(Page(wizard).GetControlText(MailWizardPanelFINISH::ID_PERSONA_SERVER),
                      Resources::GetString(12499));
            // Back to the server choice for the persona: the new server, then the
            // choice of the POP3 server alone takes it back.
            while (PageOf(wizard) != MAILWIZ_PERSONASERVER)
                Back(wizard);
            auto* choice = Page(wizard).FindControlOf<PersonaServerRadioBox>(MailWizardPanelPERSONASERVER::ID_CHOICE);
            EXPECT_TRUE(choice->IsItemEnabled(unsigned(choice->FindValue(1))));
            EXPECT_TRUE(choice->IsItemEnabled(unsigned(choice->FindValue(2))));
            EXPECT_FALSE(Page(wizard).FindControl(MailWizardPanelPERSONASERVER::ID_SERVER)->IsEnabled());
            Choose(Page(wizard), MailWizardPanelPERSONASERVER::ID_CHOICE, 1);
            Next(wizard);
            EXPECT_EQ(wizard.GetData().personaServer, MailWizardResults::NEW_SERVER);
            while (PageOf(wizard) != MAILWIZ_CHOICES)
                Back(wizard);
            // With the POP3 server alone no new SMTP server will exist, so a persona pointing at
            // it would have no target. Leaving CHOICES therefore resets personaServer from
            // NEW_SERVER to DEFAULT_SERVER.
            Choose(Page(wizard), MailWizardPanelCHOICES::ID_CHOICE, 1);
            Next(wizard);
            EXPECT_EQ(wizard.GetData().personaServer, MailWizardResults::DEFAULT_SERVER);
            // FillAll starts on the page after CHOICES this time and types the later pages again.
            // The answer for 12418 is still OK, so a question about missing types would not hold
            // it up.
            FillAll(wizard, 1, "pop.example.org", "", "Home");
            ASSERT_EQ(PageOf(wizard), MAILWIZ_FINISH);
            EXPECT_EQ(Page(wizard).GetControlText(MailWizardPanelFINISH::ID_PERSONA_SERVER),
                      Resources::GetString(12499));
            EXPECT_EQ(Page(wizard).GetControlText(MailWizardPanelFINISH::ID_SMTP_HOST), "");
            Next(wizard);
        });
        dialog->NewMailAccount();
        // "Work" from the starting lists and the new "Home". The persona's mail server 0 stands
        // for the default one, and the SMTP list still holds only "Relay".
        ASSERT_EQ(Mail().GetPersonas().GetCount(), 2u);
        Persona made = Mail().GetPersonas().GetItem(Mail().GetPersonas().FindByName("Home"));
        EXPECT_EQ(made.GetMailServer(), 0u);
        EXPECT_EQ(Mail().GetSmtpServers().GetCount(), 1u);
    });
}

TEST_F(MailWizardTest, WithoutAnInboxTheFolderChosenBecomesItAndNextNeedsOne)
{
    Start("");
    // Takes back the Inbox that SetUp assigned. This has to happen before the wizard opens,
    // because the script expects inboxExists to be false from the start.
    m_folders->SetSpecialFolder(SFR_Inbox, 0);
    Build();
    Run([this] {
        int offered = 0;
        // The selection dialog is never shown; the function counts the request and answers Cancel,
        // as a user who picks no folder would.
        DialogWill("DLG_SELECTINBOX", [&offered](const MessageBoxRequest&) {
            ++offered;
            return int(ID_RESULT_CANCEL);
        });
        WizardWill([this](MailWizardDlg& wizard) {
            EXPECT_FALSE(wizard.GetData().inboxExists);
            // The route is CHOICES, POP, PERSONACHOICE, DEFFOLDER, POPENABLE, FINISH. On DEFFOLDER
            // the extra step's Next is refused, then folder 3 is set and FillAll's own Next moves
            // on.
            FillAll(wizard, 1, "pop.example.org", "", "", [&wizard](OptionsPanel& page) {
                if (page.GetPageId() != MAILWIZ_DEFFOLDER)
                    return;
                // No folder: the Inbox is asked for, and the page stays when none is.
                Next(wizard);
                EXPECT_EQ(PageOf(wizard), MAILWIZ_DEFFOLDER);
                page.FindControlOf<FolderList>(MailWizardPanelFolderBase::ID_FOLDER)->SetFolder(3);
            });
            ASSERT_EQ(PageOf(wizard), MAILWIZ_FINISH);
            EXPECT_EQ(wizard.GetData().defaultFolder, 3u);
            // Nothing changes before Finish.
            EXPECT_EQ(m_folders->GetSpecialFolder(SFR_Inbox), 0u);
            Next(wizard);
        });
        dialog->NewMailAccount();
        // Asked once, for the Next without a folder; with folder 3 chosen the question did not
        // come again. At Finish that folder becomes the Inbox, while the server's own folder stays
        // 0.
        EXPECT_EQ(offered, 1);
        EXPECT_EQ(m_folders->GetSpecialFolder(SFR_Inbox), 3u);
        ASSERT_EQ(Mail().GetPopServers().GetCount(), 1u);
        EXPECT_EQ(Mail().GetPopServers().First().GetFolder(), 0u);
    });
}

// Each case types the same SMTP user name and password whatever the login method, and checks which
// of them are kept, whether the new server is linked to the POP3 server and whether it becomes the
// default.
TEST_F(MailWizardTest, WhatTheNewServersStore)
{
    struct Case {
        const char* name;
        int choice;
        const char* popPassword;
        int smtpMethod;
        bool usePopLogin;
        bool smtpServerBefore;
        bool makeDefault;
        // expected
        bool popSavePassword;
        const char* smtpUser;
        bool linked;
        bool becomesDefault;
    };
    // In "POP3 login for AUTH LOGIN" the typed "smtpuser" is dropped, the SMTP server gets the
    // POP3 server's uid, and "Relay" stays the default because makeDefault is false. In "no login"
    // the name is dropped as well, but the server becomes the default without being asked for,
    // since it is the first.
    const Case cases[] = {
        {"empty POP3 password", 1, "", 0, false, false, false, false, "", false, false},
        {"first SMTP server", 0, "", 1, false, false, false, false, "smtpuser", false, true},
        {"another SMTP server", 0, "", 1, false, true, false, false, "smtpuser", false, false},
        {"made the default", 2, "pw", 1, false, true, true, true, "smtpuser", false, true},
        {"POP3 login for AUTH LOGIN", 2, "pw", 1, true, true, false, true, "", true, false},
        {"no login", 2, "pw", 0, false, false, false, true, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.smtpServerBefore ? kMailOneSmtpServer : "");
        Build();
        Run([this, &c] {
            // Read before the wizard runs, because Finish may change it; cases that keep the
            // default compare with this value.
            uint32_t defaultBefore = Mail().GetDefaultSmtpUid();
            WizardWill([&c](MailWizardDlg& wizard) {
                // The extra step overwrites the " pw " that FillAll typed, which is how the first
                // case gets an empty POP3 password.
                FillAll(wizard, c.choice, "pop.example.org", "smtp.example.org", "", [&c](OptionsPanel& page) {
                    if (page.GetPageId() == MAILWIZ_POP)
                        Type(page, MailWizardPanelCommon::ID_PASSWORD, c.popPassword);
                    if (page.GetPageId() == MAILWIZ_SMTP) {
                        Choose(page, MailWizardPanelSMTP::ID_LOGIN, c.smtpMethod);
                        uitest::TickIn(page.GetWindow(), MailWizardPanelSMTP::ID_USE_POP_LOGIN, c.usePopLogin);
                        Type(page, MailWizardPanelCommon::ID_USER, "smtpuser");
                        Type(page, MailWizardPanelCommon::ID_PASSWORD, "secret");
                    }
                    // Only cases that start with "Relay" reach this page. For the others
                    // makeDefault has no effect.
                    if (page.GetPageId() == MAILWIZ_SMTPDEFAULT)
                        FRadioBox::Find(page.GetWindow(), MailWizardPanelBoolBase::ID_CHOICE)
                            ->SelectItemId(c.makeDefault ? MailWizardPanelBoolBase::ID_YES
                                                         : MailWizardPanelBoolBase::ID_NO);
                });
                Next(wizard);
            });
            dialog->NewMailAccount();
            // Stays 0 when no POP3 server is made, which is also the value expected for an SMTP
            // server without a link.
            uint32_t popUid = 0;
            if (c.choice != 0) {
                ASSERT_EQ(Mail().GetPopServers().GetCount(), 1u);
                PopServer pop = Mail().GetPopServers().First();
                popUid = pop.GetUid();
                EXPECT_EQ(pop.GetSavePassword(), c.popSavePassword);
            }
            // Leaves only this script, as there is no SMTP server to check; Run then cancels the
            // dialog and the loop goes on with the next case.
            if (c.choice == 1)
                return;
            SmtpServer smtp = MailSmtpByHost(Mail().GetSmtpServers(), "smtp.example.org");
            ASSERT_TRUE(smtp.IsValid());
            EXPECT_EQ(smtp.GetUsername(), c.smtpUser);
            // Saving follows the stored user name: a dropped name means no password to keep. The
            // conversion to std::string makes this a comparison of text and not of pointers.
            EXPECT_EQ(smtp.GetSavePassword(), std::string(c.smtpUser) != "");
            EXPECT_EQ(smtp.GetPopServer(), c.linked ? popUid : 0u);
            EXPECT_EQ(smtp.GetUsePopLogin(), c.usePopLogin);
            EXPECT_EQ(Mail().GetDefaultSmtpUid(), c.becomesDefault ? smtp.GetUid() : defaultBefore);
        });
        // Build would overwrite the pointer in the next case and lose this dialog, so it is
        // destroyed here; null keeps TearDown from destroying the last one again.
        dialog->Destroy();
        dialog = nullptr;
    }
}

// Takes a picture of each page on the way to FINISH, filling only what the POP3 and persona pages
// need to let Next pass. It stops on FINISH without pressing Next, so the wizard is cancelled and
// no account is added.
TEST_F(MailWizardTest, Screenshots)
{
    Start(kMailOneSmtpServer);
    Build();
    Run([this] {
        WizardWill([](MailWizardDlg& wizard) {
            for (int step = 0; step < 12; ++step) {
                OptionsPanel& page = Page(wizard);
                if (page.GetPageId() == MAILWIZ_POP) {
                    Type(page, MailWizardPanelCommon::ID_HOST, "pop.example.org");
                    Type(page, MailWizardPanelCommon::ID_USER, "mrose");
                }
                if (page.GetPageId() == MAILWIZ_PERSONA) {
                    Type(page, MailWizardPanelPERSONA::ID_NAME, "Home");
                    Type(page, MailWizardPanelPERSONA::ID_ADDRESS, "mrose@example.org");
                }
                uitest::Screenshot(&wizard, "MailWizardDlg_" + std::to_string(step + 1));
                if (page.GetPageId() == MAILWIZ_FINISH)
                    break;
                Next(wizard);
            }
            // Also catches a page that refused Next, since the loop would then have used up its 12
            // steps somewhere before the end.
            EXPECT_EQ(PageOf(wizard), MAILWIZ_FINISH);
        });
        dialog->NewMailAccount();
    });
}

} // namespace
