// The news-server set-up: the server pages, the wizard and the server options dialog
// over the master news-server list of a private PELBO.INI.
#include "accounts/NewsServerWizard.h"
#include "accounts/ServerOptDlg.h"
#include "base/ModalHook.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ui/NewsServerEnums.h"
#include "store/DefGroupProps.h"
#include "store/GroupProps.h"
#include "tests/sessions/SessionsTest.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"

#include <map>
#include <wx/app.h>
#include <wx/checkbox.h>

namespace {

using sessionstest::ServerListTest;

const char* const kTwoServers =
    "<NewsServers>\n"
    "<Server><Uid>1</Uid><Name>First</Name><Host>news.one.example</Host><LoginProtocol>2</LoginProtocol>"
    "<Username>u</Username><MaxChannels>4</MaxChannels><PriorityChannels>1</PriorityChannels></Server>\n"
    "<Server><Uid>2</Uid><Name>Second</Name><Host>news.two.example</Host></Server>\n"
    "</NewsServers>\n";

class ServerSetupTest : public ServerListTest {
protected:
    void SetUp() override
    {
        ServerListTest::SetUp();
        uitest::UseBuiltArchive();
        g_defGroupProps->Get(m_savedDefaults);
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                // A tip dialog is answered like a box, by its id.
                if (auto answer = answers.find(uint32_t(request.helpId)); answer != answers.end()) {
                    asked.push_back(uint32_t(request.helpId));
                    return answer->second;
                }
                auto script = m_modalScripts.find(request.dialogName == "DLG_WIZARD" ? 11792 : request.helpId);
                if (script == m_modalScripts.end())
                    return request.runDialog();
                return script->second(request);
            }
            asked.push_back(request.textId);
            auto answer = answers.find(request.textId);
            return answer == answers.end() ? DefaultMessageBoxAnswer(request.style) : answer->second;
        });
        m_previousRetrieval = SetGroupListRetrievalHook([this](const NewsServer& server) {
            queued.push_back(server.GetUid());
        });
        for (ParamId id : {PRM_View_ServerOptionsState, PRM_View_ServerOptionsPosition, PRM_View_ServerOptionsSize})
            SetParamString(id, "");
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        SetGroupListRetrievalHook(m_previousRetrieval);
        SetMessageBoxHook(m_previousHook);
        g_defGroupProps->Set(m_savedDefaults);
        ServerListTest::TearDown();
    }

    void Build()
    {
        dialog = new ServerOptDlg(nullptr);
        news = dialog->GetNewsPage();
    }
    // Runs the dialog; the script runs inside its modal loop, which ends with Cancel
    // (answered Yes when asked) unless the script ended it.
    int Run(std::function<void()> script)
    {
        dialog->CallAfter([this, script] {
            script();
            if (dialog->IsModal()) {
                answers[12519] = answers[12520] = ID_RESULT_YES;
                Click(wxID_CANCEL);
            }
        });
        return dialog->RunModal();
    }
    void Click(int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(dialog->FindControl(id));
        dialog->ProcessWindowEvent(click);
    }
    // Answers the wizard's modal run: the script fills it, then it finishes.
    void WizardWill(std::function<void(NewNewsServerDlg&)> script)
    {
        // The wizard's help topic is its page's once one is shown.
        m_modalScripts[11792] = m_modalScripts[20778] = [script](const MessageBoxRequest& request) {
            NewNewsServerDlg* wizard = nullptr;
            for (wxWindow* window : wxTopLevelWindows) {
                if (auto* found = dynamic_cast<NewNewsServerDlg*>(window); found && !found->IsBeingDeleted())
                    wizard = found;
            }
            if (!wizard)
                return int(ID_RESULT_CANCEL);
            wizard->CallAfter([wizard, script] { script(*wizard); });
            return request.runDialog();
        };
    }
    static void Next(NewNewsServerDlg& wizard)
    {
        wxCommandEvent click(wxEVT_BUTTON, WizardDlg::ID_NEXT);
        wizard.ProcessWindowEvent(click);
    }
    // HOST filled, then Next until the wizard finished.
    void AddThroughWizard(const std::string& host, int login, const std::string& user, const std::string& password)
    {
        WizardWill([=](NewNewsServerDlg& wizard) {
            OptionsPanel* page = wizard.GetCurrentPage();
            page->SetControlText(8522, host);
            page->FindControlOf<NntpLoginRadioBox>(8523)->SelectValue(login);
            page->SetControlText(8528, user);
            page->SetControlText(8530, password);
            for (int i = 0; i < 3 && wizard.IsModal(); ++i)
                Next(wizard);
        });
        dialog->NewNewsServer();
    }
    NewsPlan DefaultPlan() const
    {
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        return defaults.newsPlan.GetPlan();
    }
    std::vector<XmlOptionsPanel*> Pages() const { return news->GetServerPages(); }
    void Select(OptionsPanel* page) { dialog->GetTree()->SelectItem(page->GetTreeItem()); }

    ServerOptDlg* dialog = nullptr;
    NewsServersPanel* news = nullptr;
    std::vector<uint32_t> asked;
    std::map<uint32_t, int> answers;
    std::vector<uint32_t> queued;

private:
    GroupPropsBase m_savedDefaults;
    MessageBoxHook m_previousHook;
    GroupListRetrievalHook m_previousRetrieval;
    std::map<int, std::function<int(const MessageBoxRequest&)>> m_modalScripts;
};

TEST_F(ServerSetupTest, AServerPageStoresItsControls)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    Build();
    Run([this] {
        ASSERT_EQ(Pages().size(), 2u);
        auto* first = dynamic_cast<NewsServerPanel*>(Pages()[0]);
        Select(first);
        // Method 2 cannot work here: shown as 0, its item gone; stored only once the
        // page is stored.
        auto* login = first->FindControlOf<NntpLoginChoice>(NewsServerPanel::ID_LOGIN);
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->GetCount(), 2u);
        EXPECT_EQ(login->GetSelectedItemData(), 0u);
        EXPECT_EQ(first->GetNewsServer().GetLoginProtocol(), 2u);
        EXPECT_FALSE(first->FindControl(8908)->IsEnabled());

        // 3 channels with 3 priority channels are refused, 2 accepted.
        first->SetControlText(7073, "3");
        first->SetControlText(7075, "3");
        EXPECT_FALSE(dialog->Apply());
        EXPECT_EQ(asked, std::vector<uint32_t>{11879});
        first->SetControlText(7075, "2");
        login->SelectItemData(1);
        first->UpdateEnabling();
        first->SetCheck(8909, true);
        first->UpdateEnabling();
        first->SetControlText(8911, " secret ");
        EXPECT_TRUE(dialog->Apply());
        NewsServers master;
        NewsServerMgrX::CopyServers(master);
        NewsServer stored = master.GetItemByUid(1);
        EXPECT_EQ(stored.GetLoginProtocol(), 1u);
        EXPECT_EQ(stored.GetMaxChannels(), 3u);
        EXPECT_EQ(stored.GetPriorityChannels(), 2u);
        EXPECT_EQ(stored.GetPassword(), " secret ");  // never trimmed

        // Unchecking the save box stores an empty password; checking it again, even
        // after leaving the page, brings the typed text back.
        first->SetCheck(8909, false);
        Select(Pages()[1]);
        EXPECT_EQ(first->GetNewsServer().GetPassword(), "");
        Select(first);
        first->SetCheck(8909, true);
        first->UpdateEnabling();
        EXPECT_TRUE(first->CheckData());
        EXPECT_EQ(first->GetNewsServer().GetPassword(), " secret ");

        // The advanced dialog shows the default port of the SSL box as it is now; a
        // port typed while the custom port is off is not kept.
        first->SetCheck(XmlOptionsPanel::ID_SSL, true);
        first->GetNewsServer().SetUseSsl(true);
        {
            NewsServerAdvancedDlg advanced(dialog, first->GetNewsServer());
            advanced.TransferDataToWindow();
            EXPECT_EQ(advanced.GetControlText(7079), "563");
            EXPECT_FALSE(advanced.FindControl(7079)->IsEnabled());
            advanced.SetControlText(7079, "8119");
            advanced.TransferDataFromWindow();
        }
        EXPECT_EQ(first->GetNewsServer().GetPort(), 563u);
        EXPECT_FALSE(first->GetNewsServer().GetUseCustomPort());
    });
}

TEST_F(ServerSetupTest, RenameAndDisableAll)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    Build();
    Run([this] {
        XmlOptionsPanel* first = Pages()[0];
        XmlOptionsPanel* second = Pages()[1];
        Select(second);
        // Another server's name in other case is refused.
        EXPECT_FALSE(second->Rename("FIRST"));
        EXPECT_EQ(asked, std::vector<uint32_t>{11782});
        EXPECT_FALSE(second->Rename(""));
        EXPECT_TRUE(second->Rename("Third"));
        EXPECT_EQ(second->GetServer().GetName(), "Third");

        // Disable All: every server, every mark and the open page's check box.
        news->DisableAll();
        for (XmlOptionsPanel* page : {first, second}) {
            EXPECT_FALSE(page->GetServer().IsEnabled());
            EXPECT_FALSE(page->IsItemEnabled());
        }
        EXPECT_FALSE(second->GetCheck(XmlOptionsPanel::ID_ENABLED));
        EXPECT_TRUE(dialog->Apply());  // storing the open page cannot undo it
        EXPECT_FALSE(NewsServerMgrX::IsEnabled(1));
        EXPECT_FALSE(NewsServerMgrX::IsEnabled(2));

        // The page's command inverts its box and mark; a page without a window its item.
        second->ToggleEnabled();
        EXPECT_TRUE(second->GetCheck(XmlOptionsPanel::ID_ENABLED));
        EXPECT_TRUE(second->IsItemEnabled());
        first->ToggleEnabled();
        EXPECT_TRUE(first->GetServer().IsEnabled());
        news->EnableAll();
        news->DisableAll();
        news->EnableAll();
        for (XmlOptionsPanel* page : {first, second})
            EXPECT_TRUE(page->GetServer().IsEnabled() && page->IsItemEnabled());
    });
}

TEST_F(ServerSetupTest, TheWizardAddsAServerToTheListAndThePlan)
{
    StartWith("");
    NewsServerMgrX::Init();
    Build();
    answers[12186] = ID_RESULT_OK;
    Run([this] {
        // The first server: HOST, then FINISH straight away.
        AddThroughWizard("  news.example.com ", 1, " reader ", " pass word ");
        ASSERT_EQ(Pages().size(), 1u);
        NewsServer& server = dynamic_cast<NewsServerPanel*>(Pages()[0])->GetNewsServer();
        EXPECT_EQ(server.GetHost(), "news.example.com");
        EXPECT_EQ(server.GetUsername(), "reader");
        EXPECT_EQ(server.GetPassword(), " pass word ");
        EXPECT_TRUE(server.GetSavePassword());
        EXPECT_EQ(dialog->GetNewPages().size(), 1u);

        // The same host again, no login: the name differs, user and password dropped.
        AddThroughWizard("news.example.com", 0, "typed", "typed");
        ASSERT_EQ(Pages().size(), 2u);
        NewsServer& second = dynamic_cast<NewsServerPanel*>(Pages()[1])->GetNewsServer();
        EXPECT_NE(second.GetName(), server.GetName());
        EXPECT_EQ(second.GetUsername(), "");
        EXPECT_FALSE(second.GetSavePassword());

        // Two added: Cancel asks 12520; No keeps the dialog.
        answers[12520] = ID_RESULT_NO;
        Click(wxID_CANCEL);
        EXPECT_TRUE(dialog->IsModal());
        EXPECT_EQ(asked.back(), 12520u);

        // OK commits: one question for both, their group lists queued in list order.
        Click(wxID_OK);
    });
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 12186u), 1);
    NewsServers master;
    NewsServerMgrX::CopyServers(master);
    ASSERT_EQ(master.GetCount(), 2u);
    uint32_t first = master.GetItem(master.FirstItem()).GetUid();
    EXPECT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued.front(), first);
    // In the default plan at the front, ticked (the second server went in front of it).
    NewsPlan plan = DefaultPlan();
    ASSERT_EQ(plan.headerServers.size(), 2u);
    EXPECT_EQ(plan.headerServers.front(), (PlanServer{queued.back(), true}));
    EXPECT_TRUE(plan.postLikeHeaders);
    // The password is kept scrambled with its blanks.
    EXPECT_NE(IniText().find("<Password>"), std::string::npos);
    EXPECT_EQ(IniText().find(" pass word "), std::string::npos);
}

TEST_F(ServerSetupTest, CancelAsksOnlyForAddedServers)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    Build();
    answers[12186] = ID_RESULT_CANCEL;
    Run([this] {
        AddThroughWizard("news.three.example", 0, "", "");
        answers[12519] = ID_RESULT_NO;
        Click(wxID_CANCEL);
        EXPECT_TRUE(dialog->IsModal());
        EXPECT_EQ(asked, std::vector<uint32_t>{12519});
        // A page added and deleted again: no question, no offer.
        Select(Pages().back());
        Click(OptionsDlg::ID_EDIT_DELETE);
        EXPECT_TRUE(dialog->GetNewPages().empty());
        Click(wxID_OK);
    });
    EXPECT_EQ(asked, std::vector<uint32_t>{12519});
    EXPECT_TRUE(queued.empty());
    NewsServers master;
    NewsServerMgrX::CopyServers(master);
    EXPECT_EQ(master.GetCount(), 2u);

    // Edits only: Cancel asks nothing and keeps nothing.
    dialog->Destroy();
    asked.clear();
    Build();
    Run([this] {
        Select(Pages()[1]);
        Pages()[1]->SetControlText(XmlOptionsPanel::ID_HOST, "changed.example");
        Click(wxID_CANCEL);
        EXPECT_FALSE(dialog->IsModal());
    });
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(NewsServerMgrX::GetHost(2), "news.two.example");

    // Apply then Cancel keeps the added server.
    dialog->Destroy();
    Build();
    Run([this] {
        AddThroughWizard("news.four.example", 0, "", "");
        EXPECT_TRUE(dialog->Apply());
        Click(wxID_CANCEL);
        EXPECT_FALSE(dialog->IsModal());
    });
    NewsServerMgrX::CopyServers(master);
    EXPECT_EQ(master.GetCount(), 3u);
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), 12519u) == asked.end());
}

TEST_F(ServerSetupTest, TheWizardChecksTheHostAndOffersNoMethodThatCannotWork)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    NewsServers list;
    NewsServerMgrX::CopyServers(list);
    NewNewsServerDlg wizard(nullptr, list);
    EXPECT_FALSE(wizard.GetData().firstServer);
    int result = 0;
    wizard.CallAfter([&] {
        OptionsPanel* host = wizard.GetCurrentPage();
        EXPECT_FALSE(host->FindControlOf<NntpLoginRadioBox>(8523)->IsItemEnabled(2));
        host->SetControlText(8522, "   ");
        Next(wizard);
        EXPECT_EQ(asked, std::vector<uint32_t>{12366});
        host->SetControlText(8522, "news.new.example");
        host->FindControlOf<NntpLoginRadioBox>(8523)->SelectValue(1);
        wxCommandEvent changed(wxEVT_RADIOBOX, 8523);
        host->GetWindow()->ProcessWindowEvent(changed);
        Next(wizard);  // a user name is needed
        EXPECT_EQ(asked.back(), 12325u);
        host->SetControlText(8528, "me");
        Next(wizard);
        // PLAN: the end place for retrieval is offered for posting too.
        OptionsPanel* plan = wizard.GetCurrentPage();
        ASSERT_NE(plan, host);
        plan->FindControlOf<NewsPlanPriorityRadioBox>(8533)->SelectValue(1);
        wxCommandEvent place(wxEVT_RADIOBOX, 8533);
        plan->GetWindow()->ProcessWindowEvent(place);
        EXPECT_EQ(plan->FindControlOf<NewsPlanPriorityRadioBox>(8538)->GetSelectedValue(), 1);
        Next(wizard);
        Next(wizard);  // Finish
    });
    result = wizard.RunModal();
    EXPECT_EQ(result, wxID_OK);
    NewsServer out(&list, list.End());
    NewsPlan plan;
    plan.headerServers = {{1, true}};
    std::vector<uint32_t> added;
    wizard.CreateServer(out, plan, added);
    EXPECT_EQ(out.GetLoginProtocol(), 1u);
    EXPECT_FALSE(out.GetSavePassword());  // an empty password is not saved
    EXPECT_EQ(added, std::vector<uint32_t>{out.GetUid()});
    EXPECT_EQ(plan.headerServers.back(), (PlanServer{out.GetUid(), true}));
}

TEST_F(ServerSetupTest, Screenshot)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    Build();
    Run([this] {
        Select(Pages()[1]);
        uitest::Screenshot(dialog, "ServerOptDlg");
    });
    NewsServers list;
    NewsServerMgrX::CopyServers(list);
    NewsServer server = list.GetItemByUid(1);
    NewsServerAdvancedDlg advanced(nullptr, server);
    advanced.CallAfter([&] {
        uitest::Screenshot(&advanced, "NewsServerAdvancedDlg");
        advanced.EndModal(wxID_CANCEL);
    });
    advanced.RunModal();
    NewNewsServerDlg wizard(nullptr, list);
    wizard.CallAfter([&] {
        uitest::Screenshot(&wizard, "NewNewsServerDlg_HOST");
        wizard.GetCurrentPage()->SetControlText(8522, "news.three.example");
        Next(wizard);
        uitest::Screenshot(&wizard, "NewNewsServerDlg_PLAN");
        Next(wizard);
        uitest::Screenshot(&wizard, "NewNewsServerDlg_FINISH");
        wizard.EndModal(wxID_CANCEL);
    });
    wizard.RunModal();
}

} // namespace
