// The mail half of the server options dialog: the POP3 and SMTP heading pages and
// server pages over the working lists of a private PELBO.INI, the deletion sweeps
// answered through the message-box hook, the Inbox question, and what OK and Cancel
// leave in the file.
#include "accounts/ServerOptDlg.h"
#include "base/ModalHook.h"
#include "browser/FolderChoosers.h"
#include "compose/identity/Personas.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ui/MailServerEnums.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "tests/browser/TreeFixture.h"
#include "base/Format.h"
#include "sessions/SessionKinds.h"
#include "tasks/TaskMgr.h"
#include "tests/sessions/SessionTestSupport.h"
#include "tests/accounts/ServerOptionsTestSupport.h"
#include "tests/sessions/SessionsTest.h"
#include "tests/tasks/ChannelTestSupport.h"
#include "tests/tasks/TaskTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/treectrl.h>

namespace mailpagestest {

using sessionstest::ServerListTest;

// Two POP3 and two SMTP servers; SMTP 2 logs in to POP3 1 before sending, SMTP 1 is
// the default, and a persona sends through SMTP 1.
const char* const kMailServers =
    "[EMail]\nDefaultSMTPServer=1\n"
    "<PopServers>\n"
    "<Server><Uid>1</Uid><Name>Home</Name><Host>pop.home.example</Host><Username>me</Username>"
    "<SavePassword>true</SavePassword></Server>\n"
    "<Server><Uid>2</Uid><Name>Work</Name><Host>pop.work.example</Host><Username>boss</Username></Server>\n"
    "</PopServers>\n"
    "<SmtpServers>\n"
    "<Server><Uid>1</Uid><Name>Outgoing</Name><Host>smtp.home.example</Host><SslMode>0</SslMode></Server>\n"
    "<Server><Uid>2</Uid><Name>Relay</Name><Host>smtp.relay.example</Host><SslMode>2</SslMode>"
    "<LoginProtocol>2</LoginProtocol><PopServer>1</PopServer></Server>\n"
    "</SmtpServers>\n"
    "<Personas>\n<Persona><Uid>1</Uid><Name>Me</Name><Address>me@home.example</Address>"
    "<MailServer>1</MailServer></Persona>\n</Personas>\n";

// Drives the server options dialog by script over a private file. A test calls StartWith, adds
// folders, then Build and Run; the script changes controls and deletes pages, and clicks OK if the
// changes are to be kept, otherwise the dialog ends as cancelled. The hook set in SetUp answers
// message boxes from answers and nested dialogs from dialogScripts and records both. After Run the
// tests compare the managers' master lists and the file with what the dialog worked on.
class MailPagesTest : public ServerListTest {
protected:
    void SetUp() override
    {
        ServerListTest::SetUp();
        uitest::UseBuiltArchive();
        // The access found here is kept for TearDown. Install then runs with none set, and the
        // fixture's wrapper is put in front of whatever is current afterwards, to which it
        // forwards its reads.
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        m_pictures.real = Resources::SetArchiveAccess(&m_pictures);
        // Personas and folders live in managers that outlast a test, so both are dropped before
        // the test writes its own.
        PersonaMgrX::Unload();
        browsertest::DestroyFolderMgr();
        folders = GetFolderMgr();
        folders->MarkLoaded();
        m_root = std::make_unique<FolderTree>();
        m_previousRoot = SetFolderTreeRoot(m_root.get());
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            // The options dialog itself really runs. A nested dialog runs only through a script
            // the test has registered under its name, and that script may call runDialog to show
            // it for real.
            if (request.IsModalRun()) {
                if (request.dialogName == "DLG_SERVEROPT")
                    return request.runDialog();
                auto named = dialogScripts.find(request.dialogName);
                if (named == dialogScripts.end()) {
                    // A dialog the test did not expect is not run: it would wait for a user.
                    unexpectedDialogs.push_back(request.dialogName);
                    return int(ID_RESULT_CANCEL);
                }
                dialogsShown.push_back(request.dialogName);
                return named->second(request);
            }
            // The id is noted before the answer is looked up, so questions without a prepared
            // answer appear in asked as well. They get the default for their style.
            asked.push_back(request.textId);
            auto answer = answers.find(request.textId);
            return answer == answers.end() ? DefaultMessageBoxAnswer(request.style) : answer->second;
        });
        for (ParamId id : {PRM_View_ServerOptionsState, PRM_View_ServerOptionsPosition, PRM_View_ServerOptionsSize})
            SetParamString(id, "");
    }
    void TearDown() override
    {
        // The dialog's pages use the folders, the personas and the pictures, so it is destroyed
        // before these are taken away.
        if (dialog)
            dialog->Destroy();
        SetMessageBoxHook(m_previousHook);
        // The global pointer is put back before the tree it points to is freed.
        SetFolderTreeRoot(m_previousRoot);
        m_root.reset();
        browsertest::DestroyFolderMgr();
        PersonaMgrX::Unload();
        Resources::SetArchiveAccess(m_previousAccess);
        ServerListTest::TearDown();
        // The message after the check is evaluated only when the check fails, so front() is not
        // called on an empty vector.
        EXPECT_TRUE(unexpectedDialogs.empty()) << unexpectedDialogs.front();
    }

    // Folders 1 "Inbox" and 2 "Other"; the Inbox role only when asked for.
    void AddFolders(bool withInbox)
    {
        browsertest::AddFolderRecord(folders, 1, "Inbox");
        browsertest::AddFolderRecord(folders, 2, "Other");
        m_root->AddFolder(1);
        m_root->AddFolder(2);
        // Without this role the program has no Inbox, and leaving a POP3 page brings up the
        // question for one.
        if (withInbox)
            folders->SetSpecialFolder(SFR_Inbox, 1);
    }

    // Makes the dialog and finds its two heading pages. StartWith must have written the file
    // before, and a test that builds twice must destroy the first dialog itself. A failed ASSERT
    // here returns from Build alone and leaves the heading pointers as they were.
    void Build()
    {
        dialog = new ServerOptDlg(nullptr);
        // A heading that is not found gives null through the cast, so the ASSERT below covers both
        // a missing page and one of the wrong type.
        auto* pop = dynamic_cast<PopServersPanel*>(FindHeading(12388));
        auto* smtp = dynamic_cast<SmtpServersPanel*>(FindHeading(12487));
        ASSERT_TRUE(pop && smtp);
        popHeading = pop;
        smtpHeading = smtp;
    }
    // Walks the direct children of the root, where the headings are, and does not go down to the
    // server pages below them. Returns null if no child has the page id.
    OptionsPanel* FindHeading(int pageId) const
    {
        wxTreeCtrl* tree = dialog->GetTree();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
             item = tree->GetNextChild(tree->GetRootItem(), cookie)) {
            OptionsPanel* page = dialog->GetPage(item);
            // A tree item may have no page, so the pointer is tested before its id is read.
            if (page && page->GetPageId() == pageId)
                return page;
        }
        return nullptr;
    }
    // The shared helper opens the dialog, runs the script in it and returns the dialog's result.
    // Scripts put further entries into answers while they run.
    int Run(std::function<void()> script) { return serveroptionstest::RunServerOptions(*dialog, answers, script); }
    void Click(int id) { serveroptionstest::ClickServerOptions(*dialog, id); }
    // Changes the selection in the tree, so the page being left has its say and may keep the
    // selection where it is.
    void Select(OptionsPanel* page) { dialog->GetTree()->SelectItem(page->GetTreeItem()); }
    // Looks the page up by uid at each call, so after a deletion the caller gets null instead of a
    // stale pointer. The same holds for PopPage.
    SmtpServerPanel* SmtpPage(uint32_t uid) const
    {
        return dynamic_cast<SmtpServerPanel*>(smtpHeading->FindServerPage(uid));
    }
    PopServerPanel* PopPage(uint32_t uid) const { return dynamic_cast<PopServerPanel*>(popHeading->FindServerPage(uid)); }
    // A choice changed by the user: the selection and the notice the page reacts to.
    static void Choose(OptionsPanel* page, int id, uint32_t value)
    {
        auto* choice = page->FindControlOf<FChoice>(id);
        ASSERT_NE(choice, nullptr) << id;
        choice->SelectItemData(ItemValue(value));
        wxCommandEvent changed(wxEVT_CHOICE, id);
        changed.SetEventObject(choice);
        choice->ProcessWindowEvent(changed);
    }
    // Gives the item data of the selected entry. A missing control gives 99, which no test
    // expects, so the comparison fails instead of crashing.
    static uint32_t Shown(OptionsPanel* page, int id)
    {
        auto* choice = page->FindControlOf<FChoice>(id);
        return choice ? uint32_t(choice->GetSelectedItemData()) : 99u;
    }
    // Searches the entries for the value without changing the selection. A missing control counts
    // as not offering it.
    static bool Offers(OptionsPanel* page, int id, uint32_t value)
    {
        auto* choice = page->FindControlOf<FChoice>(id);
        if (!choice)
            return false;
        for (unsigned i = 0; i < choice->GetCount(); ++i) {
            if (choice->GetItemDataAt(int(i)) == ItemValue(value))
                return true;
        }
        return false;
    }
    // Reads the committed list, not the dialog's working one, so it shows what OK stored. The copy
    // stays in m_masterSmtp until the next call replaces it.
    SmtpServer MasterSmtp(uint32_t uid)
    {
        m_masterSmtp = std::make_unique<SmtpServers>();
        SmtpServerMgrX::CopyServers(*m_masterSmtp);
        return m_masterSmtp->GetItemByUid(uid);
    }

    ServerOptDlg* dialog = nullptr;
    PopServersPanel* popHeading = nullptr;
    SmtpServersPanel* smtpHeading = nullptr;
    FolderMgrX* folders = nullptr;
    // Text ids of the message boxes in the order they were asked. Tests clear it between steps to
    // look at one step alone.
    std::vector<uint32_t> asked;
    // Button to give for a text id. An id that is missing here gets the default answer.
    std::map<uint32_t, int> answers;
    // What to do when a dialog of this name is to be run; the returned value becomes the dialog's
    // result.
    std::map<std::string, std::function<int(const MessageBoxRequest&)>> dialogScripts;
    std::vector<std::string> dialogsShown;
    // Dialogs that came up without a script. They were answered with Cancel, and TearDown fails
    // the test for them.
    std::vector<std::string> unexpectedDialogs;

    // Open to the tests because one of them adds a folder of its own choice instead of calling
    // AddFolders.
    std::unique_ptr<FolderTree> m_root;

private:
    // Passes reads through to the access that was current after Install. Init does nothing, so a
    // call to it cannot change where the pictures are read from.
    struct BuiltArchiveAccess : Resources::ArchiveAccess {
        void Init(const std::string&) override {}
        bool ReadFile(bool base, const std::string& member, CharBuf& buffer) override
        {
            return real->ReadFile(base, member, buffer);
        }
        Resources::ArchiveAccess* real = nullptr;
    };
    BuiltArchiveAccess m_pictures;
    Resources::ArchiveAccess* m_previousAccess = nullptr;
    MessageBoxHook m_previousHook;
    std::unique_ptr<SmtpServers> m_masterSmtp;
    FolderTree* m_previousRoot = nullptr;
};

TEST(AdjustSmtpSslModeTest, PasswordLoginsMoveToTheSubmissionPortAndBack)
{
    // {method, mode, result}: methods 1 and 3 lift modes 0 and 2 to 4, methods 0 and
    // 2 bring 4 back to 2; everything else stays.
    const uint32_t cases[][3] = {
        {1, 0, 4}, {1, 2, 4}, {3, 0, 4}, {3, 2, 4}, {1, 1, 1}, {1, 3, 3}, {1, 4, 4}, {3, 3, 3},
        {0, 4, 2}, {2, 4, 2}, {0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {2, 0, 0}, {2, 3, 3},
    };
    // The pair is printed on failure, as the loop would otherwise not tell which row was wrong.
    for (const auto& c : cases)
        EXPECT_EQ(AdjustSmtpSslMode(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST_F(MailPagesTest, HeadingsCarryOnePagePerServerAndTheDefaultMarker)
{
    StartWith(kMailServers);
    AddFolders(true);
    Build();
    Run([this] {
        EXPECT_EQ(popHeading->GetServerPages().size(), 2u);
        // An ASSERT, because the next lines use both pages without testing the pointers.
        ASSERT_EQ(smtpHeading->GetServerPages().size(), 2u);
        EXPECT_EQ(smtpHeading->GetDefaultUid(), 1u);
        EXPECT_TRUE(SmtpPage(1)->IsItemDefault());
        EXPECT_FALSE(SmtpPage(2)->IsItemDefault());
        EXPECT_FALSE(dialog->IsModified());

        // Making the default the default again changes nothing.
        smtpHeading->SetDefaultServer(1);
        EXPECT_FALSE(dialog->IsModified());

        // The page's button moves the marker and is disabled on the default's page.
        Select(SmtpPage(2));
        EXPECT_TRUE(SmtpPage(2)->FindControl(SmtpServerPanel::ID_MAKE_DEFAULT)->IsEnabled());
        // The click is handed to the page itself rather than to the button, which is enough to
        // reach the page's handler.
        wxCommandEvent click(wxEVT_BUTTON, SmtpServerPanel::ID_MAKE_DEFAULT);
        SmtpPage(2)->ProcessEvent(click);
        EXPECT_EQ(smtpHeading->GetDefaultUid(), 2u);
        EXPECT_TRUE(SmtpPage(2)->IsItemDefault());
        EXPECT_FALSE(SmtpPage(1)->IsItemDefault());
        EXPECT_FALSE(SmtpPage(2)->FindControl(SmtpServerPanel::ID_MAKE_DEFAULT)->IsEnabled());
        // Moving the default marker alone has to count as a change, or OK would have nothing to
        // store.
        EXPECT_TRUE(dialog->IsModified());
    });
    // Cancelled: the stored default is still the first server.
    EXPECT_EQ(SmtpServerMgrX::GetDefaultServer(), 1u);
}

TEST_F(MailPagesTest, SmtpLoginMethodsShownAgainstTheWorkingPopList)
{
    // {stored servers, POP3 list, shown method, method 2 offered}
    struct Case {
        const char* name;
        const char* smtp;
        bool withPops;
        uint32_t shown;
        bool offersPopFirst;
    } cases[] = {
        {"pop-first without POP3 servers", "<LoginProtocol>2</LoginProtocol>", false, 0, false},
        {"pop-first with its server", "<LoginProtocol>2</LoginProtocol><PopServer>1</PopServer>", true, 2, true},
        {"borrowed login of a deleted server",
         "<LoginProtocol>1</LoginProtocol><UsePopLogin>true</UsePopLogin><PopServer>9</PopServer>", true, 0, true},
        {"own password login", "<LoginProtocol>1</LoginProtocol>", true, 1, true},
        {"system package without the package", "<LoginProtocol>3</LoginProtocol>", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lists loaded from the last case's file must go before the new file is written, or the
        // dialog would be built on the old servers.
        UnloadServerLists();
        StartWith(std::string("<SmtpServers>\n<Server><Uid>4</Uid><Name>S</Name><Host>smtp.example</Host>") + c.smtp +
                  "</Server>\n</SmtpServers>\n" +
                  (c.withPops ? "<PopServers>\n<Server><Uid>1</Uid><Name>P</Name><Host>pop.example</Host>"
                                "<Username>u</Username></Server>\n</PopServers>\n"
                              : ""));
        // The folder manager lives through the whole loop while the server lists do not, so the
        // folders are added in the first round only.
        if (!folders->FolderExists(1))
            AddFolders(true);
        Build();
        Run([&] {
            SmtpServerPanel* page = SmtpPage(4);
            ASSERT_NE(page, nullptr);
            Select(page);
            // A method that cannot be used is shown as 0: POP-first without any POP3 server, a
            // login borrowed from uid 9 which does not exist, and method 3, which is not offered
            // in any of these cases.
            EXPECT_EQ(Shown(page, SmtpServerPanel::ID_LOGIN), c.shown);
            EXPECT_EQ(Offers(page, SmtpServerPanel::ID_LOGIN, 2), c.offersPopFirst);
            EXPECT_FALSE(Offers(page, SmtpServerPanel::ID_LOGIN, 3));
            // What the page shows is what it stores.
            page->SetControlText(XmlOptionsPanel::ID_HOST, "smtp.changed.example");
            Click(wxID_OK);
        });
        // For the fallback cases this means that the stored method 2, 1 or 3 has been replaced by
        // 0 in the master list.
        EXPECT_EQ(MasterSmtp(4).GetLoginProtocol(), c.shown);
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(MailPagesTest, TheSslUpgradeIsOfferedOncePerFilling)
{
    StartWith(kMailServers);
    AddFolders(true);
    Build();
    Run([this] {
        // Yes: mode 4; back to no login: 2; a password login again: 4 without asking.
        SmtpServerPanel* page = SmtpPage(1);
        Select(page);
        // SMTP 1 starts with mode 0, which a password login lifts to 4 if the user agrees.
        answers[13878] = ID_RESULT_YES;
        Choose(page, SmtpServerPanel::ID_LOGIN, 1);
        EXPECT_EQ(asked, std::vector<uint32_t>{13878});
        EXPECT_EQ(Shown(page, SmtpServerPanel::ID_SSL_MODE), 4u);
        Choose(page, SmtpServerPanel::ID_LOGIN, 0);
        EXPECT_EQ(Shown(page, SmtpServerPanel::ID_SSL_MODE), 2u);
        Choose(page, SmtpServerPanel::ID_LOGIN, 1);
        EXPECT_EQ(Shown(page, SmtpServerPanel::ID_SSL_MODE), 4u);
        // The switch back to method 1 changed the mode by the first answer, so the list still
        // holds one question.
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_TRUE(dialog->IsModified());
        // A password login that does not borrow from a POP3 server uses its own user name, so one
        // is given before the page is left.
        page->SetControlText(XmlOptionsPanel::ID_USERNAME, "me");

        // No: the mode stays and nothing is asked or adjusted until the page is filled
        // anew.
        asked.clear();
        SmtpServerPanel* relay = SmtpPage(2);
        Select(relay);
        Choose(relay, SmtpServerPanel::ID_LOGIN, 0);
        // Storing the page and filling it again from the stored values forgets the earlier answer,
        // so the question may be asked once more. Any box shown by the check is cleared from the
        // list, as it is not what this part counts.
        relay->CheckData();
        asked.clear();
        relay->UpdateControls();
        // Filled anew, the choice still offers no login and AUTH LOGIN.
        EXPECT_TRUE(Offers(relay, SmtpServerPanel::ID_LOGIN, 0));
        EXPECT_TRUE(Offers(relay, SmtpServerPanel::ID_LOGIN, 1));
        // SMTP 2 is stored with mode 2, which a password login would also lift to 4. After No it
        // must stay 2, even when the method goes to 0 and back to 1.
        answers[13878] = ID_RESULT_NO;
        Choose(relay, SmtpServerPanel::ID_LOGIN, 1);
        EXPECT_EQ(asked, std::vector<uint32_t>{13878});
        EXPECT_EQ(Shown(relay, SmtpServerPanel::ID_SSL_MODE), 2u);
        Choose(relay, SmtpServerPanel::ID_LOGIN, 0);
        Choose(relay, SmtpServerPanel::ID_LOGIN, 1);
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(Shown(relay, SmtpServerPanel::ID_SSL_MODE), 2u);

        // A server that requires STARTTLS is never asked about.
        asked.clear();
        Choose(relay, SmtpServerPanel::ID_LOGIN, 0);
        // Mode 3 is one that AdjustSmtpSslMode leaves alone for method 1, so there is nothing to
        // offer. The page is filled anew first, otherwise the earlier No would keep it quiet and
        // the check would prove nothing.
        Choose(relay, SmtpServerPanel::ID_SSL_MODE, 3);
        relay->CheckData();
        relay->UpdateControls();
        Choose(relay, SmtpServerPanel::ID_LOGIN, 1);
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(Shown(relay, SmtpServerPanel::ID_SSL_MODE), 3u);
    });
}

TEST_F(MailPagesTest, SmtpLoginEnablingFollowsTheMethod)
{
    StartWith(kMailServers);
    AddFolders(true);
    Build();
    Run([this] {
        SmtpServerPanel* page = SmtpPage(1);
        Select(page);
        // Declining the upgrade keeps the SSL mode out of this test, as several cases switch to a
        // password login.
        answers[13878] = ID_RESULT_NO;
        auto enabled = [page](int id) { return page->FindControl(id)->IsEnabled(); };
        // {method, borrow the POP3 login, save password}: group, borrow box, POP3
        // choice, user name, password.
        struct Case {
            uint32_t method;
            bool borrow, save;
            bool group, borrowBox, popChoice, user, password;
        } cases[] = {
            {0, false, false, false, false, false, false, false},
            {1, false, true, true, true, false, true, true},
            {1, false, false, true, true, false, true, false},
            {1, true, true, true, true, true, false, false},
            {2, false, true, true, false, true, false, false},
        };
        for (const Case& c : cases) {
            Choose(page, SmtpServerPanel::ID_LOGIN, c.method);
            page->SetCheck(SmtpServerPanel::ID_USE_POP_LOGIN, c.borrow);
            page->SetCheck(XmlOptionsPanel::ID_SAVE_PASSWORD, c.save);
            // The boxes are set from code here, so the page is told to work out the enabling again
            // before it is examined.
            page->UpdateEnabling();
            // Names the method of the failing row, as the checks below are the same for each case.
            SCOPED_TRACE(c.method);
            EXPECT_EQ(enabled(SmtpServerPanel::ID_LOGIN_GROUP), c.group);
            EXPECT_EQ(enabled(SmtpServerPanel::ID_USE_POP_LOGIN), c.borrowBox);
            EXPECT_EQ(enabled(SmtpServerPanel::ID_POP_SERVER), c.popChoice);
            EXPECT_EQ(enabled(XmlOptionsPanel::ID_USERNAME), c.user);
            EXPECT_EQ(enabled(XmlOptionsPanel::ID_PASSWORD), c.password);
        }
        // Borrowing the POP3 login needs no user name of its own.
        Choose(page, SmtpServerPanel::ID_LOGIN, 1);
        page->SetCheck(SmtpServerPanel::ID_USE_POP_LOGIN, true);
        page->UpdateEnabling();
        // Picks the second POP3 server by its uid, so that the stored value cannot be mistaken for
        // the first entry.
        page->FindControlOf<FChoice>(SmtpServerPanel::ID_POP_SERVER)->SelectItemData(2);
        Click(wxID_OK);
    });
    SmtpServer stored = MasterSmtp(1);
    EXPECT_EQ(stored.GetLoginProtocol(), 1u);
    EXPECT_TRUE(stored.GetUsePopLogin());
    // The uid is stored as a link and the login itself is not copied; copying happens when the
    // POP3 server is deleted.
    EXPECT_EQ(stored.GetPopServer(), 2u);
}

TEST_F(MailPagesTest, DeletingTheDefaultSmtpServerHandsTheDefaultOn)
{
    StartWith(kMailServers);
    AddFolders(true);
    Build();
    Run([this] {
        // Refused at the default question: nothing goes.
        EXPECT_FALSE(SmtpPage(1)->RemoveItem(0));
        EXPECT_EQ(asked, std::vector<uint32_t>{12497});
        EXPECT_EQ(smtpHeading->GetServerPages().size(), 2u);
        // Agreed, then the persona's notice agreed: the next server is the default.
        answers[12497] = answers[12496] = ID_RESULT_OK;
        asked.clear();
        EXPECT_TRUE(smtpHeading->RemoveServerPage(1, 0));
        EXPECT_EQ(asked, (std::vector<uint32_t>{12497, 12496}));
        EXPECT_EQ(smtpHeading->GetDefaultUid(), 2u);
        EXPECT_TRUE(SmtpPage(2)->IsItemDefault());
        // The last one goes without the default question and leaves no default.
        asked.clear();
        // SMTP 2 is the default by now, but with no other server left there is no one to hand it
        // to, so nothing is asked.
        EXPECT_TRUE(smtpHeading->RemoveServerPage(2, 0));
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(smtpHeading->GetDefaultUid(), 0u);
        Click(wxID_OK);
    });
    EXPECT_FALSE(SmtpServerMgrX::HasServers());
    // The default is cleared along with the list, so it does not keep the uid of a deleted server.
    EXPECT_EQ(SmtpServerMgrX::GetDefaultServer(), 0u);
    // The persona was only told, not changed.
    Personas personas;
    PersonaMgrX::GetPersonas(personas);
    // The persona still holds uid 1, which no longer names a server. Code that reads a persona's
    // server has to expect that.
    EXPECT_EQ(personas.GetItemByUid(1).GetMailServer(), 1u);
}

TEST_F(MailPagesTest, SameNamedServersGoTogetherAndAreAskedAboutOnce)
{
    // The names "Mail" and "MAIL" differ in case, so the pairing of the two servers has to ignore
    // it. The second servers have different names and must both survive.
    const char* const kPair =
        "<PopServers>\n<Server><Uid>1</Uid><Name>Mail</Name><Host>pop.example</Host><Username>u</Username></Server>\n"
        "<Server><Uid>2</Uid><Name>Other</Name><Host>pop.other.example</Host><Username>o</Username></Server>\n"
        "</PopServers>\n<SmtpServers>\n<Server><Uid>1</Uid><Name>MAIL</Name><Host>smtp.example</Host></Server>\n"
        "<Server><Uid>2</Uid><Name>Relay</Name><Host>smtp.relay.example</Host></Server>\n</SmtpServers>\n";
    // Both directions run through the same checks, since the deletion can start from either page
    // and has to end in the same state.
    for (bool fromSmtp : {true, false}) {
        SCOPED_TRACE(fromSmtp ? "from the SMTP page" : "from the POP3 page");
        UnloadServerLists();
        StartWith(kPair);
        if (!folders->FolderExists(1))
            AddFolders(true);
        Build();
        Run([&] {
            // The first server of a list without a default became the default.
            answers = {{12495, ID_RESULT_YES}, {12494, ID_RESULT_YES}, {12497, ID_RESULT_OK}};
            asked.clear();
            if (fromSmtp)
                EXPECT_TRUE(smtpHeading->RemoveServerPage(1, 0));
            else
                EXPECT_TRUE(popHeading->RemoveServerPage(1, 0));
            // One question, by the page deleted; the companion does not ask back.
            EXPECT_EQ(asked, (fromSmtp ? std::vector<uint32_t>{12497, 12495} : std::vector<uint32_t>{12494, 12497}));
            EXPECT_EQ(SmtpPage(1), nullptr);
            EXPECT_EQ(PopPage(1), nullptr);
            EXPECT_NE(SmtpPage(2), nullptr);
            EXPECT_NE(PopPage(2), nullptr);
            Click(wxID_OK);
        });
        EXPECT_FALSE(SmtpServerMgrX::HasServer(1));
        EXPECT_FALSE(PopServerMgrX::HasServer(1));
        // The next round builds another dialog and needs the pointer free, as TearDown destroys
        // only the last one.
        dialog->Destroy();
        dialog = nullptr;
    }
}

// POP3 1 is used for POP-before-SMTP by SMTP 1 and 2 and lends its login to SMTP 3.
const char* const kDependents =
    "<PopServers>\n<Server><Uid>1</Uid><Name>Home</Name><Host>pop.home.example</Host><Username>me</Username>"
    "<SavePassword>true</SavePassword></Server>\n"
    "<Server><Uid>2</Uid><Name>Work</Name><Host>pop.work.example</Host><Username>boss</Username></Server>\n"
    "</PopServers>\n<SmtpServers>\n"
    "<Server><Uid>1</Uid><Name>A</Name><Host>a.example</Host><LoginProtocol>2</LoginProtocol><PopServer>1</PopServer></Server>\n"
    "<Server><Uid>2</Uid><Name>B</Name><Host>b.example</Host><LoginProtocol>2</LoginProtocol><PopServer>1</PopServer></Server>\n"
    "<Server><Uid>3</Uid><Name>C</Name><Host>c.example</Host><LoginProtocol>1</LoginProtocol>"
    "<UsePopLogin>true</UsePopLogin><PopServer>1</PopServer></Server>\n"
    "</SmtpServers>\n";

TEST_F(MailPagesTest, DeletingAPopServerSettlesTheSmtpServersThatUseIt)
{
    StartWith(kDependents);
    AddFolders(true);
    {
        // The password as the program stores it.
        PopServers pops;
        PopServerMgrX::CopyServers(pops);
        pops.GetItemByUid(1).SetSavePassword(true);
        pops.GetItemByUid(1).SetPassword(" pw ");
        PopServerMgrX::ReplaceServers(pops);
    }
    Build();
    Run([this] {
        // Two different questions are expected: 12394 for the servers that log in to POP3 before
        // sending, and 12393 for the one that borrows the login.
        answers = {{12394, ID_RESULT_OK}, {12393, ID_RESULT_YES}};
        EXPECT_TRUE(popHeading->RemoveServerPage(1, 0));
        // The POP-before-SMTP notice once for both servers, then the borrowed login.
        EXPECT_EQ(asked, (std::vector<uint32_t>{12394, 12393}));
        Click(wxID_OK);
    });
    EXPECT_FALSE(PopServerMgrX::HasServer(1));
    // SMTP 1 and 2 lose their login method, as there is no POP3 server left for them to log in to
    // first.
    EXPECT_EQ(MasterSmtp(1).GetLoginProtocol(), 0u);
    EXPECT_EQ(MasterSmtp(2).GetLoginProtocol(), 0u);
    // Having agreed, the user gets the login copied into SMTP 3: name, save flag and password move
    // over and the borrowing flag is cleared. The server can then still log in by itself, and the
    // blanks around the password must survive the copy.
    SmtpServer borrowed = MasterSmtp(3);
    EXPECT_EQ(borrowed.GetLoginProtocol(), 1u);
    EXPECT_FALSE(borrowed.GetUsePopLogin());
    EXPECT_EQ(borrowed.GetUsername(), "me");
    EXPECT_TRUE(borrowed.GetSavePassword());
    EXPECT_EQ(borrowed.GetPassword(), " pw ");
}

TEST_F(MailPagesTest, ACancelledPopDeletionChangesNoSmtpServer)
{
    StartWith(kDependents);
    AddFolders(true);
    Build();
    // Taken as text from the file, so that any difference in the stored SMTP servers shows, not
    // just in the fields a test would think of.
    const std::string before = BlockOf(IniText(), "SmtpServers");
    ASSERT_FALSE(before.empty());
    Run([this] {
        // The POP-before-SMTP servers are agreed to, the borrowed login is cancelled.
        answers = {{12394, ID_RESULT_OK}, {12393, ID_RESULT_CANCEL}};
        // Nothing may be applied until both questions are settled. Changing SMTP 1 and 2 right
        // after the first answer would leave them without a login although the POP3 server stays.
        EXPECT_FALSE(popHeading->RemoveServerPage(1, 0));
        EXPECT_EQ(asked, (std::vector<uint32_t>{12394, 12393}));
        EXPECT_NE(PopPage(1), nullptr);
        // Something else changed, so that OK writes the lists.
        Select(PopPage(2));
        PopPage(2)->SetControlText(XmlOptionsPanel::ID_HOST, "pop.job.example");
        Click(wxID_OK);
    });
    EXPECT_TRUE(PopServerMgrX::HasServer(1));
    // The POP3 change below proves that the file was written, so the equal block is not merely the
    // result of nothing having been saved.
    EXPECT_EQ(BlockOf(IniText(), "SmtpServers"), before);
    EXPECT_NE(IniText().find("pop.job.example"), std::string::npos);
}

TEST_F(MailPagesTest, LeavingAPopPageMakesSureOfAnInbox)
{
    StartWith(kMailServers);
    // The folders exist but none has the Inbox role, which is the state the question is for.
    AddFolders(false);
    Build();
    Run([this] {
        // Cancelled: the page stays, nothing is set.
        dialogScripts["DLG_SELECTINBOX"] = [](const MessageBoxRequest&) { return int(ID_RESULT_CANCEL); };
        // Opening the first POP3 page asks nothing; it is the move from there to the second that
        // brings the question.
        Select(PopPage(1));
        Select(PopPage(2));
        // A refused move has to put the tree selection back, or the tree and the shown page would
        // disagree.
        EXPECT_EQ(dialog->GetTree()->GetSelection(), PopPage(1)->GetTreeItem());
        EXPECT_EQ(folders->GetSpecialFolder(SFR_Inbox), 0u);
        // A folder chosen becomes the Inbox at once; later pages do not ask again.
        dialogScripts["DLG_SELECTINBOX"] = [](const MessageBoxRequest& request) {
            // For a dialog run, the request's parent is the dialog about to be shown. If it is of
            // another type, the script cancels instead of running something it cannot operate.
            auto* shown = dynamic_cast<FDialog*>(request.parent);
            if (!shown)
                return int(ID_RESULT_CANCEL);
            // Queued before runDialog, which blocks, so the choice and the click happen once the
            // dialog's own loop is running.
            shown->CallAfter([shown] {
                // Folder 2 is "Other", so the result cannot come from a match with the name
                // "Inbox".
                shown->FindControlOf<FolderList>(7838)->SetFolder(2);
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                ok.SetEventObject(shown->FindWindow(wxID_OK));
                shown->FindWindow(wxID_OK)->ProcessWindowEvent(ok);
            });
            return request.runDialog();
        };
        dialogsShown.clear();
        Select(PopPage(2));
        EXPECT_EQ(dialogsShown, std::vector<std::string>{"DLG_SELECTINBOX"});
        EXPECT_EQ(dialog->GetTree()->GetSelection(), PopPage(2)->GetTreeItem());
        EXPECT_EQ(folders->GetSpecialFolder(SFR_Inbox), 2u);
        Select(PopPage(1));
        // The role is set by now, so going back leaves the list of shown dialogs at one entry.
        EXPECT_EQ(dialogsShown.size(), 1u);
    });
    // The dialog was cancelled; the Inbox stays.
    EXPECT_EQ(folders->GetSpecialFolder(SFR_Inbox), 2u);
}

TEST_F(MailPagesTest, AStoreWithOnlyTheTrashOpensTheFolderChooser)
{
    StartWith(kMailServers);
    // The folders are built by hand instead of with AddFolders, because the store must hold
    // nothing that could serve as an Inbox.
    browsertest::AddFolderRecord(folders, 3, "Trash");
    m_root->AddFolder(3);
    folders->SetSpecialFolder(SFR_Trash, 3);
    // With no folder to select, the program asks through a different dialog. Were DLG_SELECTINBOX
    // to come up instead, it would land in unexpectedDialogs and fail the test.
    dialogScripts["DLG_CHOOSEFOLDER"] = [](const MessageBoxRequest&) { return int(ID_RESULT_CANCEL); };
    Build();
    Run([this] {
        Select(PopPage(1));
        Select(PopPage(2));
        EXPECT_EQ(dialogsShown, std::vector<std::string>{"DLG_CHOOSEFOLDER"});
        EXPECT_EQ(dialog->GetTree()->GetSelection(), PopPage(1)->GetTreeItem());
    });
}

TEST_F(MailPagesTest, CancelLeavesTheListsTheDefaultThePersonasAndMapiAlone)
{
    StartWith(kMailServers);
    AddFolders(true);
    // Turned on first, so that a stop carried out in spite of Cancel would be seen.
    SetParamBool(PRM_MAPI_UseMAPI, true);
    Build();
    // Joins the three blocks the dialog can rewrite, so that one comparison covers the servers and
    // the personas.
    auto blocks = [this] {
        std::string ini = IniText();
        return BlockOf(ini, "PopServers") + BlockOf(ini, "SmtpServers") + BlockOf(ini, "Personas");
    };
    const std::string before = blocks();
    Run([this] {
        Select(SmtpPage(2));
        SmtpPage(2)->SetControlText(XmlOptionsPanel::ID_HOST, "smtp.changed.example");
        smtpHeading->SetDefaultServer(2);
        // Edits the persona in the dialog's working data. Unless that is a copy, the name would
        // already be changed in the manager, which the last check would catch.
        dialog->GetMailData().GetPersonas().GetItemByUid(1).SetName("Changed");
        dialog->GetMailData().SetStopMapi(true);
        // No SMTP server uses POP3 2 and none shares its name, so the page goes without a prepared
        // answer.
        EXPECT_TRUE(popHeading->RemoveServerPage(2, 0));
        EXPECT_TRUE(dialog->IsModified());
    });
    EXPECT_EQ(blocks(), before);
    EXPECT_TRUE(GetParamBool(PRM_MAPI_UseMAPI));
    // The managers are asked as well as the file, since a change could reach the lists in memory
    // without being written.
    EXPECT_TRUE(PopServerMgrX::HasServer(2));
    EXPECT_EQ(SmtpServerMgrX::GetDefaultServer(), 1u);
    EXPECT_EQ(PersonaMgrX::FindPersonaByName("Me"), 1u);
}

TEST_F(MailPagesTest, OkCommitsTheListsTheDefaultThePersonasAndStopsMapi)
{
    StartWith(kMailServers);
    AddFolders(true);
    SetParamBool(PRM_MAPI_UseMAPI, true);
    Build();
    Run([this] {
        // The same three kinds of change as in the Cancel test, this time ended with OK, so the
        // two tests together show that the button decides.
        smtpHeading->SetDefaultServer(2);
        dialog->GetMailData().GetPersonas().GetItemByUid(1).SetName("Renamed");
        dialog->GetMailData().SetStopMapi(true);
        Click(wxID_OK);
    });
    EXPECT_EQ(SmtpServerMgrX::GetDefaultServer(), 2u);
    EXPECT_EQ(PersonaMgrX::FindPersonaByName("Renamed"), 1u);
    // The request to stop MAPI is held in the dialog's data and becomes the parameter on OK.
    EXPECT_FALSE(GetParamBool(PRM_MAPI_UseMAPI));
}

TEST_F(MailPagesTest, APopPageStoresItsControlsAndKeepsBlanksInThePassword)
{
    std::string ini = kMailServers;
    // The section line "[EMail]" and its newline are 8 characters, so the new entries land inside
    // the section, in front of the default server.
    ini.insert(ini.find("[EMail]\n") + 8, "LeaveOnServer=1\nSkipLongKBytes=128\n");
    StartWith(ini);
    AddFolders(true);
    Build();
    Run([this] {
        PopServerPanel* page = PopPage(2);
        Select(page);
        // The parameters give the values a server has none of.
        EXPECT_TRUE(page->GetCheck(PopServerPanel::ID_LEAVE_ON_SERVER));
        EXPECT_TRUE(page->FindControl(PopServerPanel::ID_TWO_SITE)->IsEnabled());
        // The size is shown even though its control is disabled, so the user sees which value
        // would apply.
        EXPECT_EQ(page->GetControlText(PopServerPanel::ID_SKIP_KBYTES), "128");
        EXPECT_FALSE(page->FindControl(PopServerPanel::ID_SKIP_KBYTES)->IsEnabled());
        EXPECT_FALSE(Offers(page, PopServerPanel::ID_LOGIN, 2));
        // A server without a folder of its own shows the first special entry of the list. The text
        // is compared with that entry rather than spelled out, so its wording may change.
        EXPECT_EQ(page->GetControlText(PopServerPanel::ID_FOLDER),
                  page->FindControlOf<FolderList>(PopServerPanel::ID_FOLDER)->GetSpecialEntries().front().second);
        auto* password = page->FindControlOf<wxTextCtrl>(XmlOptionsPanel::ID_PASSWORD);
        EXPECT_TRUE(password->HasFlag(wxTE_PASSWORD));

        page->SetCheck(XmlOptionsPanel::ID_SSL, true);
        // The password control depends on the save box, so the box is ticked and the enabling
        // brought up to date before the password is entered.
        page->SetCheck(XmlOptionsPanel::ID_SAVE_PASSWORD, true);
        page->UpdateEnabling();
        page->SetControlText(XmlOptionsPanel::ID_PASSWORD, " pw ");
        page->FindControlOf<FolderList>(PopServerPanel::ID_FOLDER)->SetFolder(2);
        Choose(page, PopServerPanel::ID_LOGIN, 1);
        Click(wxID_OK);
    });
    PopServers pops;
    PopServerMgrX::CopyServers(pops);
    PopServer stored = pops.GetItemByUid(2);
    EXPECT_TRUE(stored.GetUseSsl());
    // No port was set by the test: ticking SSL is enough to make it 995, the standard port for
    // POP3 over SSL.
    EXPECT_EQ(stored.GetPort(), 995u);
    // Blanks at the ends belong to the password. Trimming it like the other text fields would
    // store a different one.
    EXPECT_EQ(stored.GetPassword(), " pw ");
    EXPECT_EQ(stored.GetFolder(), 2u);
    EXPECT_EQ(stored.GetLoginProtocol(), 1u);
    EXPECT_TRUE(stored.GetLeaveOnServer());
}

TEST_F(MailPagesTest, Screenshot)
{
    StartWith(kMailServers);
    // Without an Inbox, the last step of this test brings up the selection dialog, which is the
    // third picture.
    AddFolders(false);
    dialogScripts["DLG_SELECTINBOX"] = [](const MessageBoxRequest& request) {
        auto* shown = dynamic_cast<FDialog*>(request.parent);
        if (!shown)
            return int(ID_RESULT_CANCEL);
        shown->CallAfter([shown] {
            uitest::Screenshot(shown, "SelectInboxDlg");
            // Cancelling keeps the first POP3 page selected and gives the folders no Inbox.
            shown->EndModal(wxID_CANCEL);
        });
        return request.runDialog();
    };
    Build();
    Run([this] {
        Select(SmtpPage(2));
        uitest::Screenshot(dialog, "ServerOptDlg_SmtpServer");
        Select(PopPage(1));
        uitest::Screenshot(dialog, "ServerOptDlg_PopServer");
        // This move is made for its side effect: it leaves a POP3 page and so opens the dialog
        // that the script above takes the picture of.
        Select(PopPage(2));
    });
    EXPECT_EQ(dialogsShown, std::vector<std::string>{"DLG_SELECTINBOX"});
}

} // namespace mailpagestest

// ---- against Dovecot ------------------------------------------------------------------

namespace mailpagestest {

// A job with nothing to do: the session's log-in is what counts.
class LoginOnlyJob : public StateMachine {
public:
    const StateTableRow* GetStateTable() const override
    {
        // State 0 runs OnBegin and state 1 is the end row. The table is static because the caller
        // gets a plain pointer to it.
        static const StateTableRow table[] = {StateRow(&LoginOnlyJob::OnBegin, "Begin"), StateEndRow()};
        return table;
    }
    // Goes straight to the end row, so the job finishes in its first step and the task's result
    // depends on connecting and logging in.
    void OnBegin(StateMachineInput*) { SetState(1); }
};

// The dialog over the master lists, and the task manager's sessions reading their
// servers from those lists, with Dovecot on loopback.
class MailPagesDovecotTest : public MailPagesTest {
protected:
    void SetUp() override
    {
        // A missing installation fails the test, while a server that cannot be used in this
        // environment skips it. Both return before the base SetUp, so TearDown has to know that
        // nothing was set up.
        std::string missing = sessiontest::DovecotServer::Missing();
        if (!missing.empty())
            GTEST_FAIL() << missing;
        std::string why = sessiontest::DovecotServer::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        MailPagesTest::SetUp();
        ASSERT_TRUE(dovecot.Start());
        // OpenSSL takes its trusted certificates from this variable. Pointing it at Dovecot's own
        // certificate lets the loopback connection pass verification.
        trust = std::make_unique<testsupport::ScopedEnvironment>(
            std::initializer_list<std::pair<const char*, std::string>>{{"SSL_CERT_FILE", dovecot.CertFile()}});
        // Taking the present source out yields the pointer to restore later. InstallServerLists
        // then makes the sessions read the master lists that the dialog's OK writes.
        m_previousSource = SetServerListSource(nullptr);
        InstallServerLists();
        RegisterSessionKinds();
        mgr = TaskMgr::Get();
        // Kept because the task manager outlives the test and must get its former target back.
        m_uiTarget = mgr->GetUiTarget();
        mgr->SetScheduler(nullptr);
        // One recorder takes the status, the log and the host calls, so the tests can read results
        // from its lines. All of it is connected before the task manager starts.
        mgr->SetStatusSink(&recorder);
        mgr->SetLogWriter(&recorder);
        mgr->SetHost(&recorder);
        mgr->SetLogWindow(&recorder);
        StartTaskMgr();
        // Set last, so that TearDown undoes the steps above only if they were completed.
        m_started = true;
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp has failed or skipped.
        if (!m_started)
            return;
        if (HasFailure())
            for (const std::string& line : recorder.log.Lines())
                printf("  | %s\n", line.c_str());
        // The tasks are stopped and the events still waiting are handled while the recorder is
        // connected. Taking it away first would leave them reporting to nothing.
        StopTaskMgr();
        tasktest::PumpFor(20);
        mgr->SetStatusSink(nullptr);
        mgr->SetLogWriter(nullptr);
        mgr->SetHost(nullptr);
        mgr->SetLogWindow(nullptr);
        mgr->SetScheduler(nullptr);
        mgr->SetUiTarget(m_uiTarget);
        SetServerListSource(m_previousSource);
        trust.reset();
        // The base comes last, the reverse of SetUp, since the sessions stopped above were reading
        // the lists it unloads.
        MailPagesTest::TearDown();
    }
    // Queues a session job on the POP3 server and waits for its result.
    int Login(uint32_t uid)
    {
        auto* task = new channeltest::ScriptTask("login", ServerKey(SK_POP, int(uid)),
                                                 [] { return std::make_shared<LoginOnlyJob>(); });
        // Built before the task is queued, so the task object is not touched once it may be
        // running or finished.
        std::string prefix = Format("tasklog %u %s ", task->GetId(), task->GetName().c_str());
        QueueTask(task);
        std::vector<std::string> lines;
        tasktest::PumpUntil(
            [&] {
                // The whole log is searched again at each turn, so the matches of the last turn
                // are cleared first.
                lines.clear();
                for (const std::string& line : recorder.log.Lines())
                    if (line.rfind(prefix, 0) == 0)
                        lines.push_back(line);
                return !lines.empty();
            },
            15000);
        // The result is the digit right after the prefix. For task 7 the prefix is "tasklog 7
        // login ", and a following '1' gives 1. If the wait runs out without such a line, the
        // result is -1.
        return lines.empty() ? -1 : lines[0][prefix.size()] - '0';
    }

    // The blanks around the password are part of it, so a login with a trimmed password is
    // refused.
    sessiontest::DovecotServer dovecot{"mrose", " pw "};
    std::unique_ptr<testsupport::ScopedEnvironment> trust;
    TaskMgr* mgr = nullptr;
    tasktest::Recorder recorder;

private:
    ServerListSource* m_previousSource = nullptr;
    wxEvtHandler* m_uiTarget = nullptr;
    // Tells TearDown whether SetUp got to its end.
    bool m_started = false;
};

TEST_F(MailPagesDovecotTest, APageSwitchedToSslLogsInToPop3sWithThePasswordAsTyped)
{
    // The server starts without SSL and without a stored password, so what the login uses later
    // must have come from the page.
    StartWith("<PopServers>\n<Server><Uid>1</Uid><Name>Home</Name><Host>127.0.0.1</Host>"
              "<Username>mrose</Username></Server>\n</PopServers>\n");
    AddFolders(true);
    std::string shownPort;
    // Copied into a local so that the dialog script can capture it by value.
    const uint16_t port = dovecot.Pop3sPort();
    // The advanced dialog shows the SSL default port; the test's server listens on a
    // port of its own.
    dialogScripts["DLG_POPSERVERADVANCED"] = [&shownPort, port](const MessageBoxRequest& request) {
        auto* shown = dynamic_cast<FDialog*>(request.parent);
        if (!shown)
            return int(ID_RESULT_CANCEL);
        shown->CallAfter([&shownPort, port, shown] {
            // Read before anything is changed, as this is the value the dialog offers by itself.
            shownPort = shown->GetControlText(7105);
            shown->SetCheck(7104, true);
            shown->SetControlText(7105, std::to_string(port));
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            // The event names the button as its source, as a real click would, for handlers that
            // look at it.
            ok.SetEventObject(shown->FindWindow(wxID_OK));
            shown->FindWindow(wxID_OK)->ProcessWindowEvent(ok);
        });
        return request.runDialog();
    };
    Build();
    Run([this] {
        PopServerPanel* page = PopPage(1);
        Select(page);
        // Ticked before the advanced dialog opens, because the port shown there depends on it: the
        // test expects 995.
        page->SetCheck(XmlOptionsPanel::ID_SSL, true);
        page->SetCheck(XmlOptionsPanel::ID_SAVE_PASSWORD, true);
        page->UpdateEnabling();
        page->SetControlText(XmlOptionsPanel::ID_PASSWORD, " pw ");
        // The advanced dialog runs inside this call and is closed by its script, so the port is
        // already taken over when OK is clicked.
        wxCommandEvent click(wxEVT_BUTTON, PopServerPanel::ID_ADVANCED);
        click.SetEventObject(page->FindControl(PopServerPanel::ID_ADVANCED));
        page->FindControl(PopServerPanel::ID_ADVANCED)->ProcessWindowEvent(click);
        Click(wxID_OK);
    });
    EXPECT_EQ(shownPort, "995");
    PopServers pops;
    PopServerMgrX::CopyServers(pops);
    PopServer stored = pops.GetItemByUid(1);
    EXPECT_TRUE(stored.GetUseSsl());
    // The port typed in the advanced dialog wins over the 995 that ticking SSL would give.
    EXPECT_EQ(stored.GetPort(), uint32_t(port));
    EXPECT_EQ(stored.GetPassword(), " pw ");
    // Dovecot knows only the password with its blanks.
    EXPECT_EQ(Login(1), TaskBase::TR_SUCCEEDED);
    EXPECT_TRUE(recorder.log.Lines().size() > 0);
    // Searching backwards from position 0 can match only at the start of the line, so this catches
    // lines of the error log and not lines that merely mention the word.
    for (const std::string& line : recorder.log.Lines())
        EXPECT_NE(line.rfind("errorlog", 0), 0u) << line;
}

} // namespace mailpagestest

// ---- against a real SMTP server ----------------------------------------------------------

namespace mailpagestest {

using sessiontest::AioSmtpServer;

// Derived from the Dovecot fixture for its running task manager, its recorder and the installed
// server lists. As a result, this test also needs Dovecot, although it talks to SMTP servers
// alone.
class MailPagesSmtpTest : public MailPagesDovecotTest {};

TEST_F(MailPagesSmtpTest, RequiredStartTlsWithAuthLoginReachesTheServerAndFailsWithoutTheOffer)
{
    std::string dir = testsupport::MakeTempDir("smtpcert");
    ASSERT_TRUE(sessiontest::MakeLoopbackCertificate(dir)) << "the openssl tool (Debian package openssl)";
    // Replaces the Dovecot certificate as the trusted one for the length of this test. It is gone
    // again before TearDown restores the value from before the fixture.
    testsupport::ScopedEnvironment trustSmtp{{"SSL_CERT_FILE", dir + "/cert.pem"}};
    // The same user on both, but only the first gets a certificate and key and can therefore offer
    // STARTTLS.
    AioSmtpServer secure, plain;
    ASSERT_TRUE(secure.Start({"--cert", dir + "/cert.pem", "--key", dir + "/key.pem", "--user", "sender",
                              "--password", " s3cret "}))
        << "python3-aiosmtpd (Debian package) did not start";
    ASSERT_TRUE(plain.Start({"--user", "sender", "--password", " s3cret "}));
    // Both entries start unencrypted and without a login. The custom port flag is needed because
    // the test servers listen on ports of their own.
    const std::string server = "<Host>127.0.0.1</Host><SslMode>0</SslMode><UseCustomPort>true</UseCustomPort>";
    StartWith("<SmtpServers>\n<Server><Uid>1</Uid><Name>Secure</Name>" + server + "<Port>" +
              std::to_string(secure.Port()) + "</Port></Server>\n<Server><Uid>2</Uid><Name>Plain</Name>" + server +
              "<Port>" + std::to_string(plain.Port()) + "</Port></Server>\n</SmtpServers>\n");
    AddFolders(true);
    Build();
    Run([this] {
        // Both servers: STARTTLS required, AUTH LOGIN with their own user name and
        // password (the offer of the submission port declined).
        answers[13878] = ID_RESULT_NO;
        for (uint32_t uid : {1u, 2u}) {
            SmtpServerPanel* page = SmtpPage(uid);
            Select(page);
            // The method is chosen while the mode is still 0, which brings up the question
            // declined above. Mode 3 is then set explicitly.
            Choose(page, SmtpServerPanel::ID_LOGIN, 1);
            Choose(page, SmtpServerPanel::ID_SSL_MODE, 3);
            page->SetControlText(XmlOptionsPanel::ID_USERNAME, "sender");
            page->SetCheck(XmlOptionsPanel::ID_SAVE_PASSWORD, true);
            // Brings the user name and password controls in line with the method and the save box
            // before the password is entered.
            page->UpdateEnabling();
            page->SetControlText(XmlOptionsPanel::ID_PASSWORD, " s3cret ");
        }
        Click(wxID_OK);
    });
    EXPECT_EQ(MasterSmtp(1).GetSslMode(), 3u);
    EXPECT_EQ(MasterSmtp(1).GetLoginProtocol(), 1u);

    // Works like Login of the fixture but with an SMTP server key, so the session that is opened
    // speaks the other protocol.
    auto login = [this](uint32_t uid) {
        auto* task = new channeltest::ScriptTask("send", ServerKey(SK_SMTP, int(uid)),
                                                 [] { return std::make_shared<LoginOnlyJob>(); });
        std::string prefix = Format("tasklog %u %s ", task->GetId(), task->GetName().c_str());
        QueueTask(task);
        std::string result;
        tasktest::PumpUntil(
            [&] {
                // The loop waits until the character after the prefix has been found; without one
                // before the time is up, the result is -1.
                for (const std::string& line : recorder.log.Lines())
                    if (line.rfind(prefix, 0) == 0)
                        result = line.substr(prefix.size(), 1);
                return !result.empty();
            },
            15000);
        return result.empty() ? -1 : result[0] - '0';
    };
    // True if a line of the given kind, which is its beginning, contains the text anywhere.
    auto logged = [this](const std::string& kind, const std::string& part) {
        for (const std::string& line : recorder.log.Lines())
            if (line.rfind(kind, 0) == 0 && line.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_EQ(login(1), TaskBase::TR_SUCCEEDED);
    // Success alone would not tell how the session logged in, so the log has to show both
    // commands.
    EXPECT_TRUE(logged("logwin", "STARTTLS"));
    EXPECT_TRUE(logged("logwin", "AUTH LOGIN"));
    // Mode 3 requires encryption, so the session has to give up when the server does not offer it,
    // instead of going on to the login over a plain connection.
    EXPECT_EQ(login(2), TaskBase::TR_FAILED);
    // Compares at most the first 40 characters of the message, so the rest of the logged line may
    // differ.
    EXPECT_TRUE(logged("errorlog", FormatMsg(12543, "127.0.0.1").substr(0, 40)));
}

} // namespace mailpagestest
