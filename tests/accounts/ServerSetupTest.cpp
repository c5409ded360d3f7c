// The news-server set-up: the server pages, the wizard and the server options dialog
// over the master news-server list of a private PELBO.INI.
#include "accounts/NewsServerWizard.h"
#include "accounts/ServerOptDlg.h"
#include "base/HostPort.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "groups/GroupDir.h"
#include "groups/GroupDirData.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ui/NewsServerEnums.h"
#include "shell/app/AppCommands.h"
#include "store/DefGroupProps.h"
#include "store/GroupProps.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskThread.h"
#include "tasks/net/ServerProps.h"
#include "tests/accounts/ServerOptionsTestSupport.h"
#include "tests/sessions/SessionsTest.h"
#include "tests/tasks/SocketTestSupport.h"
#include "tests/tasks/TaskTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"

#include <map>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

namespace {

using sessionstest::ServerListTest;

const char* const kTwoServers =
    "<NewsServers>\n"
    "<Server><Uid>1</Uid><Name>First</Name><Host>news.one.example</Host><LoginProtocol>2</LoginProtocol>"
    "<Username>u</Username><MaxChannels>4</MaxChannels><PriorityChannels>1</PriorityChannels></Server>\n"
    "<Server><Uid>2</Uid><Name>Second</Name><Host>news.two.example</Host></Server>\n"
    "</NewsServers>\n";

// The dialog with its pop-up menus recorded instead of shown: what was offered, where,
// and what the menu said while it was up.
class ProbeServerOptDlg : public ServerOptDlg {
public:
    using ServerOptDlg::ServerOptDlg;
    struct Popup {
        wxMenu* menu;
        wxPoint at;
        bool enabledChecked; // item CM_SERVERENABLED checked while shown (false without it)
    };
    std::vector<Popup> popups;
    // Runs while the menu is "up": a choice sent from here goes where a click goes.
    std::function<void(wxMenu*)> choose;

protected:
    bool DoPopupMenu(wxMenu* menu, int x, int y) override
    {
        wxMenuItem* toggle = menu->FindItem(XmlOptionsPanel::CMD_TOGGLE_ENABLED);
        popups.push_back({menu, wxPoint(x, y), toggle && toggle->IsChecked()});
        if (choose)
            choose(menu);
        return true;
    }
};

class ServerSetupTest : public ServerListTest {
protected:
    void SetUp() override
    {
        ServerListTest::SetUp();
        uitest::UseBuiltArchive();
        // The tree's pictures are read through the archive access, as in the program.
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        m_pictures.real = Resources::SetArchiveAccess(&m_pictures);
        g_defGroupProps->Get(m_savedDefaults);
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun()) {
                // A tip dialog is answered like a box, by its id.
                if (auto answer = answers.find(uint32_t(request.helpId)); answer != answers.end()) {
                    asked.push_back(uint32_t(request.helpId));
                    return answer->second;
                }
                if (auto named = m_namedScripts.find(request.dialogName); named != m_namedScripts.end())
                    return named->second(request);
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
        Resources::SetArchiveAccess(m_previousAccess);
        ServerListTest::TearDown();
    }

    void Build()
    {
        dialog = new ProbeServerOptDlg(nullptr);
        news = dialog->GetNewsPage();
    }
    int Run(std::function<void()> script) { return serveroptionstest::RunServerOptions(*dialog, answers, script); }
    void Click(int id) { serveroptionstest::ClickServerOptions(*dialog, id); }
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
        FillWizard(host, login, user, password);
        dialog->NewNewsServer();
    }
    // The same for the next wizard, however it is started.
    void FillWizard(const std::string& host, int login, const std::string& user, const std::string& password)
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
    }
    NewsPlan DefaultPlan() const
    {
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        return defaults.newsPlan.GetPlan();
    }
    std::vector<XmlOptionsPanel*> Pages() const { return news->GetServerPages(); }
    void Select(OptionsPanel* page) { dialog->GetTree()->SelectItem(page->GetTreeItem()); }

    ProbeServerOptDlg* dialog = nullptr;
    NewsServersPanel* news = nullptr;
    std::vector<uint32_t> asked;
    std::map<uint32_t, int> answers;
    std::vector<uint32_t> queued;

    // Answers the modal run of the dialog of that layout: the script runs inside its
    // loop and must end it.
    void DialogWill(const std::string& layoutName, std::function<void(FDialog&)> script)
    {
        m_namedScripts[layoutName] = [script](const MessageBoxRequest& request) {
            auto* shown = dynamic_cast<FDialog*>(request.parent);
            if (!shown)
                return int(ID_RESULT_CANCEL);
            shown->CallAfter([shown, script] { script(*shown); });
            return request.runDialog();
        };
    }
    // Runs the script inside the server options dialog; a script that stops early
    // (a failed assertion) still ends the dialog, with Cancel answered Yes.
    void Within(FDialog& opened, const std::function<void()>& script)
    {
        script();
        if (opened.IsModal()) {
            answers[12519] = answers[12520] = ID_RESULT_YES;
            uitest::ClickIn(&opened, wxID_CANCEL);
        }
    }
    void RightClick(OptionsPanel* page)
    {
        wxTreeEvent click(wxEVT_TREE_ITEM_RIGHT_CLICK, dialog->GetTree(), page->GetTreeItem());
        dialog->GetTree()->ProcessWindowEvent(click);
    }

private:
    // The program's archive access, except that the archives stay the built ones the
    // test opened: loading the settings would look for them beside the program.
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
    GroupPropsBase m_savedDefaults;
    MessageBoxHook m_previousHook;
    GroupListRetrievalHook m_previousRetrieval;
    std::map<int, std::function<int(const MessageBoxRequest&)>> m_modalScripts;
    std::map<std::string, std::function<int(const MessageBoxRequest&)>> m_namedScripts;
};

TEST_F(ServerSetupTest, AServerPageStoresItsControls)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    {
        // A stored method above 2 reads as 2.
        NewsServers list;
        NewsServerMgrX::CopyServers(list);
        list.GetItemByUid(2).SetLoginProtocol(7);
        NewsServerMgrX::ReplaceServers(list);
    }
    Build();
    Run([this] {
        ASSERT_EQ(Pages().size(), 2u);
        auto* second = dynamic_cast<NewsServerPanel*>(Pages()[1]);
        EXPECT_EQ(second->GetNewsServer().GetLoginProtocol(), 2u);
        Select(second);
        EXPECT_EQ(second->FindControlOf<NntpLoginChoice>(NewsServerPanel::ID_LOGIN)->GetSelectedItemData(), 0u);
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
        // The first server: HOST, then FINISH straight away, without the plan summary.
        std::vector<int> hiddenSummary;
        size_t visited = 0;
        WizardWill([&](NewNewsServerDlg& wizard) {
            OptionsPanel* page = wizard.GetCurrentPage();
            page->SetControlText(8522, "  news.example.com ");
            page->FindControlOf<NntpLoginRadioBox>(8523)->SelectValue(1);
            page->SetControlText(8528, " reader ");
            page->SetControlText(8530, " pass word ");
            Next(wizard);
            visited = wizard.GetVisitedCount();
            for (int id : {8532, 8533, 8537, 8538}) {
                wxWindow* control = wizard.GetCurrentPage()->FindControl(id);
                if (control && !control->IsShown() && !control->IsEnabled())
                    hiddenSummary.push_back(id);
            }
            Next(wizard);
        });
        dialog->NewNewsServer();
        EXPECT_EQ(visited, 2u);
        EXPECT_EQ(hiddenSummary, (std::vector<int>{8532, 8533, 8537, 8538}));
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
        // The close box asks the same.
        dialog->Close();
        EXPECT_TRUE(dialog->IsModal());
        EXPECT_EQ(asked, (std::vector<uint32_t>{12519, 12519}));
        // A page added and deleted again: no question, no offer.
        Select(Pages().back());
        Click(OptionsDlg::ID_EDIT_DELETE);
        EXPECT_TRUE(dialog->GetNewPages().empty());
        Click(wxID_OK);
    });
    EXPECT_EQ(asked, (std::vector<uint32_t>{12519, 12519}));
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

// A port typed after the host name on a server's page becomes its custom port; text
// that is no host keeps the dialog open with the message that says why.
TEST_F(ServerSetupTest, APortTypedAfterTheHostIsTheCustomPort)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    Build();
    Run([this] {
        Select(Pages()[1]);
        Pages()[1]->SetControlText(XmlOptionsPanel::ID_HOST, "changed.example:nntp");
        Click(wxID_OK);
        EXPECT_TRUE(dialog->IsModal());
        Pages()[1]->SetControlText(XmlOptionsPanel::ID_HOST, "changed.example:8119");
        Click(wxID_OK);
        EXPECT_FALSE(dialog->IsModal());
    });
    EXPECT_EQ(asked, std::vector<uint32_t>{IDS_HOSTPORT_BAD_PORT});
    NewsServers master;
    NewsServerMgrX::CopyServers(master);
    NewsServer stored = master.GetItemByUid(2);
    EXPECT_EQ(stored.GetHost(), "changed.example");
    EXPECT_TRUE(stored.GetUseCustomPort());
    EXPECT_EQ(stored.GetPort(), 8119u);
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

TEST_F(ServerSetupTest, TheNewButtonAndThePageMenus)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    Build();
    Run([this] {
        // New pops its menu up at the button's top-right corner with both items
        // enabled; Mail Account… runs the mail-account wizard, cancelled here.
        bool newsEnabled = false, mailEnabled = false;
        WizardWill([](NewNewsServerDlg&) { ADD_FAILURE() << "the news wizard ran"; });
        dialog->choose = [&](wxMenu* menu) {
            menu->UpdateUI();  // as the toolkit's pop-up does before it shows
            newsEnabled = menu->IsEnabled(ServerOptDlg::CMD_NEW_NEWS_SERVER);
            mailEnabled = menu->IsEnabled(ServerOptDlg::CMD_NEW_MAIL_ACCOUNT);
            menu->SendEvent(ServerOptDlg::CMD_NEW_MAIL_ACCOUNT);
        };
        Click(OptionsDlg::ID_EDIT_ADD);
        ASSERT_EQ(dialog->popups.size(), 1u);
        wxMenu* menu = dialog->popups[0].menu;
        EXPECT_NE(menu->FindItem(ServerOptDlg::CMD_NEW_NEWS_SERVER), nullptr);
        EXPECT_NE(menu->FindItem(ServerOptDlg::CMD_NEW_MAIL_ACCOUNT), nullptr);
        EXPECT_TRUE(newsEnabled);
        EXPECT_TRUE(mailEnabled);
        wxRect button = dialog->FindWindow(OptionsDlg::ID_EDIT_ADD)->GetRect();
        EXPECT_EQ(dialog->popups[0].at, wxPoint(button.GetRight(), button.GetTop()));
        EXPECT_TRUE(dialog->GetNewPages().empty());
        EXPECT_FALSE(dialog->IsModified());

        // News Server… from the same menu (loaded once) adds a page and shows it.
        FillWizard("news.three.example", 0, "", "");
        dialog->choose = [](wxMenu* chosen) { chosen->SendEvent(ServerOptDlg::CMD_NEW_NEWS_SERVER); };
        Click(OptionsDlg::ID_EDIT_ADD);
        ASSERT_EQ(dialog->popups.size(), 2u);
        EXPECT_EQ(dialog->popups[1].menu, menu);
        ASSERT_EQ(Pages().size(), 3u);
        EXPECT_EQ(dialog->GetNewPages().size(), 1u);
        EXPECT_EQ(dialog->GetTree()->GetSelection(), Pages()[2]->GetTreeItem());
        EXPECT_TRUE(dialog->IsModified());

        // A server page's menu shows CM_SERVERENABLED checked exactly when its box 8905 is.
        dialog->choose = nullptr;
        XmlOptionsPanel* first = Pages()[0];
        XmlOptionsPanel* second = Pages()[1];
        Select(first);
        RightClick(first);
        EXPECT_TRUE(dialog->popups.back().enabledChecked);
        first->SetCheck(XmlOptionsPanel::ID_ENABLED, false);
        RightClick(first);
        EXPECT_FALSE(dialog->popups.back().enabledChecked);
        // Chosen on a page that is not shown: that page's server changes, not the
        // shown one's.
        dialog->choose = [](wxMenu* chosen) { chosen->SendEvent(XmlOptionsPanel::CMD_TOGGLE_ENABLED); };
        RightClick(second);
        EXPECT_TRUE(dialog->popups.back().enabledChecked);
        EXPECT_FALSE(second->GetServer().IsEnabled());
        EXPECT_FALSE(second->IsItemEnabled());
        EXPECT_FALSE(first->GetCheck(XmlOptionsPanel::ID_ENABLED));
        dialog->choose = nullptr;
        RightClick(second);
        EXPECT_FALSE(dialog->popups.back().enabledChecked);
    });
}

TEST_F(ServerSetupTest, BackFromThePlanPageDropsItsChanges)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    NewsServers list;
    NewsServerMgrX::CopyServers(list);
    NewNewsServerDlg wizard(nullptr, list);
    auto pick = [](OptionsPanel* page, int id, int value) {
        page->FindControlOf<FRadioBox>(id)->SelectValue(value);
        wxCommandEvent chosen(wxEVT_RADIOBOX, id);
        page->GetWindow()->ProcessWindowEvent(chosen);
    };
    auto value = [](OptionsPanel* page, int id) { return page->FindControlOf<FRadioBox>(id)->GetSelectedValue(); };
    wizard.CallAfter([&] {
        OptionsPanel* host = wizard.GetCurrentPage();
        host->SetControlText(8522, "news.new.example");
        pick(host, 8523, 1);
        host->SetControlText(8528, "me");
        Next(wizard);
        OptionsPanel* plan = wizard.GetCurrentPage();
        ASSERT_NE(plan, host);
        pick(plan, 8533, 1);
        plan->SetCheck(8536, true);
        plan->SetCheck(8541, true);
        uitest::ClickIn(&wizard, WizardDlg::ID_BACK);
        EXPECT_EQ(wizard.GetCurrentPage(), host);
        EXPECT_EQ(host->GetControlText(8528), "me");
        Next(wizard);
        ASSERT_EQ(wizard.GetCurrentPage(), plan);
        EXPECT_EQ(value(plan, 8533), 0);
        EXPECT_EQ(value(plan, 8538), 0);
        EXPECT_FALSE(plan->GetCheck(8536));
        EXPECT_FALSE(plan->GetCheck(8541));
        // Posting alone at the end and unticked: retrieval keeps its place.
        pick(plan, 8538, 1);
        plan->SetCheck(8541, true);
        EXPECT_EQ(value(plan, 8533), 0);
        Next(wizard);
        OptionsPanel* finish = wizard.GetCurrentPage();
        EXPECT_EQ(finish->GetControlText(8523), Resources::GetString(10702));
        EXPECT_EQ(finish->GetControlText(8533), Resources::GetString(11938));
        EXPECT_EQ(finish->GetControlText(8538), Resources::GetString(11939) + Resources::GetString(11935));
        Next(wizard);
    });
    ASSERT_EQ(wizard.RunModal(), wxID_OK);
    NewsServer out(&list, list.End());
    NewsPlan plan;
    plan.headerServers = {{1, true}, {2, true}};
    std::vector<uint32_t> added;
    wizard.CreateServer(out, plan, added);
    EXPECT_EQ(plan.headerServers.front(), (PlanServer{out.GetUid(), true}));
    EXPECT_FALSE(plan.postLikeHeaders);
    EXPECT_EQ(plan.postServers.back(), (PlanServer{out.GetUid(), false}));
}

TEST_F(ServerSetupTest, TheAdvancedDialogsKeepThePortInRange)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    Build();
    Run([this] {
        auto* first = dynamic_cast<NewsServerPanel*>(Pages()[0]);
        Select(first);
        // Out of range only while the custom port is on; the dialog then stays.
        DialogWill("DLG_NEWSSERVERADVANCED", [this](FDialog& advanced) {
            EXPECT_EQ(advanced.GetControlText(7079), "119");
            EXPECT_FALSE(advanced.FindControl(7080)->IsEnabled());
            uitest::TickIn(&advanced, 7078, true);
            EXPECT_TRUE(advanced.FindControl(7079)->IsEnabled());
            EXPECT_TRUE(advanced.FindControl(7080)->IsEnabled());
            for (const char* typed : {"0", "65536"}) {
                advanced.SetControlText(7079, typed);
                uitest::ClickIn(&advanced, wxID_OK);
                EXPECT_TRUE(advanced.IsModal()) << typed;
            }
            EXPECT_EQ(asked, (std::vector<uint32_t>{11166, 11166}));
            advanced.SetControlText(7079, "8119");
            uitest::ClickIn(&advanced, wxID_OK);
        });
        uitest::ClickIn(first->GetWindow(), NewsServerPanel::ID_ADVANCED);
        EXPECT_TRUE(first->GetNewsServer().GetUseCustomPort());
        EXPECT_EQ(first->GetNewsServer().GetPort(), 8119u);
        EXPECT_TRUE(dialog->IsModified());
        // Cancel leaves the server as it was.
        DialogWill("DLG_NEWSSERVERADVANCED", [](FDialog& advanced) {
            EXPECT_EQ(advanced.GetControlText(7079), "8119");
            advanced.SetControlText(7079, "9000");
            uitest::ClickIn(&advanced, wxID_CANCEL);
        });
        uitest::ClickIn(first->GetWindow(), NewsServerPanel::ID_ADVANCED);
        EXPECT_EQ(first->GetNewsServer().GetPort(), 8119u);
    });

    // The port dialog of the mail servers, with their default ports.
    struct Case {
        const char* layout;
        int helpId;
        bool smtp, ssl;
        const char* shown;
    } cases[] = {
        {"DLG_SMTPSERVERADVANCED", 20619, true, false, "25"},
        {"DLG_SMTPSERVERADVANCED", 20619, true, true, "465"},
        {"DLG_POPSERVERADVANCED", 20620, false, false, "110"},
        {"DLG_POPSERVERADVANCED", 20620, false, true, "995"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.shown);
        asked.clear();
        SmtpServers smtpList;
        PopServers popList;
        SmtpServer smtp = smtpList.AddServer("Out", "smtp.example");
        PopServer pop = popList.AddServer("In", "pop.example");
        smtp.SetSslMode(c.ssl ? 1 : 0);
        pop.SetUseSsl(c.ssl);
        GenericServer& server = c.smtp ? static_cast<GenericServer&>(smtp) : pop;
        // Custom port on: checked; then off again: a typed port is not kept.
        const std::pair<bool, const char*> runs[] = {{true, "2525"}, {false, "2626"}};
        for (auto [custom, typed] : runs) {
            DialogWill(c.layout, [&, custom = custom, typed = typed](FDialog& shown) {
                EXPECT_EQ(shown.GetControlText(7105), custom ? c.shown : "2525");
                EXPECT_EQ(shown.FindControl(7106)->IsEnabled(), !custom);
                uitest::TickIn(&shown, 7104, custom);
                EXPECT_EQ(shown.FindControl(7105)->IsEnabled(), custom);
                EXPECT_EQ(shown.FindControl(7106)->IsEnabled(), custom);
                if (custom) {
                    shown.SetControlText(7105, "70000");
                    uitest::ClickIn(&shown, wxID_OK);
                    EXPECT_TRUE(shown.IsModal());
                    EXPECT_EQ(asked, std::vector<uint32_t>{11166});
                }
                shown.SetControlText(7105, typed);
                uitest::ClickIn(&shown, wxID_OK);
            });
            GenericServerAdvancedDlg advanced(nullptr, c.layout, c.helpId, server);
            EXPECT_EQ(advanced.RunModal(), wxID_OK);
            EXPECT_EQ(server.GetUseCustomPort(), custom);
            EXPECT_EQ(std::to_string(server.GetPort()), custom ? typed : c.shown);
        }
    }
}

TEST_F(ServerSetupTest, TheHeadingPageShowsItsWholeDescription)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    Build();
    Run([this] {
        Select(news);
        ASSERT_NE(news->GetWindow(), nullptr);
        auto* text = news->FindControlOf<wxStaticText>(PelboOnlyPanel::ID_DESCRIPTION);
        ASSERT_NE(text, nullptr);
        // Longer than the page is wide: it wraps inside the page, every word kept.
        wxString shown = text->GetLabel();
        EXPECT_NE(shown.Find('\n'), wxNOT_FOUND);
        shown.Replace("\n", " ");
        EXPECT_EQ(WxToAnsi(shown), Resources::GetString(11790));
        EXPECT_LE(text->GetRect().GetRight(), news->GetWindow()->GetClientSize().x);
        EXPECT_GE(text->GetSize().y, 2 * text->GetCharHeight());
    });
}

TEST_F(ServerSetupTest, TheServersCommandIsServedFromStartUp)
{
    StartWith(kTwoServers);
    NewsServerMgrX::Init();
    // Start-up makes the handlers of the registered makers; the server options
    // handler is one of them, once.
    CreateGlobalCmdHandlers();
    int handlers = 0;
    for (GlobalCmdEvtHandler* at = GlobalCmdEvtHandler::Head(); at; at = at->Next())
        handlers += dynamic_cast<ServerOptCmdEvtHandler*>(at) != nullptr;
    EXPECT_EQ(handlers, 1);

    wxUpdateUIEvent update(ServerOptCmdEvtHandler::CMD_SERVER_OPTIONS);
    EXPECT_TRUE(GlobalCmdEvtHandler::DispatchToAll(update));
    EXPECT_TRUE(update.GetEnabled());
    size_t shownServers = 0;
    DialogWill("DLG_SERVEROPT", [&](FDialog& shown) {
        if (auto* servers = dynamic_cast<ServerOptDlg*>(&shown))
            shownServers = servers->GetNewsPage()->GetServerPages().size();
        uitest::ClickIn(&shown, wxID_CANCEL);
    });
    wxCommandEvent command(wxEVT_MENU, ServerOptCmdEvtHandler::CMD_SERVER_OPTIONS);
    EXPECT_TRUE(GlobalCmdEvtHandler::DispatchToAll(command));
    EXPECT_EQ(shownServers, 2u);

    DestroyGlobalCmdHandlers();
    for (GlobalCmdEvtHandler* at = GlobalCmdEvtHandler::Head(); at; at = at->Next())
        EXPECT_EQ(dynamic_cast<ServerOptCmdEvtHandler*>(at), nullptr);
}

// The whole road against INN's nnrpd on loopback: the real server lists serve the
// connections, and the group-list retrieval runs on the task manager.
class ServerSetupInnTest : public ServerSetupTest {
protected:
    void SetUp() override
    {
        ServerSetupTest::SetUp();
        m_previousSource = SetServerListSource(nullptr);
        InstallServerLists();
        m_recordingHook = SetGroupListRetrievalHook(nullptr);
        mgr = TaskMgr::Get();
        m_uiTarget = mgr->GetUiTarget();
        mgr->SetScheduler(nullptr);
        mgr->SetStatusSink(&recorder);
        mgr->SetLogWriter(&recorder);
        mgr->SetHost(&recorder);
        mgr->SetLogWindow(&recorder);
        StartTaskMgr();
    }
    void TearDown() override
    {
        EXPECT_TRUE(tasktest::PumpUntil([] { return GroupDirHolder::Instance().UseCount() == 0; }, 10000));
        if (HasFailure())
            for (const std::string& line : recorder.log.Lines())
                printf("  | %s\n", line.c_str());
        mgr->GetGroupDirThread().Stop();
        StopTaskMgr();
        tasktest::PumpFor(20);
        mgr->SetStatusSink(nullptr);
        mgr->SetLogWriter(nullptr);
        mgr->SetHost(nullptr);
        mgr->SetLogWindow(nullptr);
        // The scheduler's servers hold properties of this test's lists.
        mgr->SetScheduler(nullptr);
        mgr->SetUiTarget(m_uiTarget);
        SetGroupListRetrievalHook(m_recordingHook);
        SetServerListSource(m_previousSource);
        ServerSetupTest::TearDown();
    }
    // Journalled lines that begin with the prefix and hold the part.
    size_t CountLines(const std::string& prefix, const std::string& part) const
    {
        size_t n = 0;
        for (const std::string& line : recorder.log.Lines())
            n += line.compare(0, prefix.size(), prefix) == 0 && line.find(part) != std::string::npos;
        return n;
    }

    TaskMgr* mgr = nullptr;
    tasktest::Recorder recorder;

private:
    ServerListSource* m_previousSource = nullptr;
    GroupListRetrievalHook m_recordingHook;
    wxEvtHandler* m_uiTarget = nullptr;
};

// crypt(3) SHA-512 of " open sesame " (openssl passwd -6 -salt pelbotest).
const char* const kOpenSesameHash =
    "$6$pelbotest$rhWTqcF8Ts4Hr7Orm.QAshe29ZXVGSz1tn2KTleDDlwA1QLVIZG.4G/FyhMzEGZ.jKpsN7cGxbucX7ToRlCZE0";

TEST_F(ServerSetupInnTest, AServerAddedThroughTheWizardGetsItsGroupListWithItsLogin)
{
    if (!sockettest::NnrpdServer::IsInstalled())
        GTEST_FAIL() << "INN2's nnrpd is not installed (Debian package inn2)";
    sockettest::NnrpdServer nnrpd;
    sockettest::NnrpdServer::Options options;
    options.user = "reader";
    options.passwordHash = kOpenSesameHash;
    nnrpd.Start(options);

    StartWith("");
    NewsServerMgrX::Init();
    answers[12186] = ID_RESULT_OK;
    const std::string password = " open sesame ";
    // Servers… as the program serves it; in the dialog News Server… (the New button's
    // menu item), the wizard, then OK.
    CreateGlobalCmdHandlers();
    bool shown = false;
    DialogWill("DLG_SERVEROPT", [&](FDialog& opened) {
        shown = true;
        Within(opened, [&] {
            auto& servers = dynamic_cast<ServerOptDlg&>(opened);
            FillWizard("127.0.0.1", 1, " reader ", password);
            wxCommandEvent chosen(wxEVT_MENU, ServerOptDlg::CMD_NEW_NEWS_SERVER);
            servers.ProcessWindowEvent(chosen);
            std::vector<XmlOptionsPanel*> pages = servers.GetNewsPage()->GetServerPages();
            ASSERT_EQ(pages.size(), 1u);
            ASSERT_NE(pages[0]->GetWindow(), nullptr);
            // The test's server listens on a port of its own, set on the page's
            // advanced dialog.
            DialogWill("DLG_NEWSSERVERADVANCED", [&](FDialog& advanced) {
                uitest::TickIn(&advanced, 7078, true);
                advanced.SetControlText(7079, std::to_string(nnrpd.Port()));
                uitest::ClickIn(&advanced, wxID_OK);
            });
            uitest::ClickIn(pages[0]->GetWindow(), NewsServerPanel::ID_ADVANCED);
            uitest::ClickIn(&opened, wxID_OK);
        });
    });
    wxCommandEvent command(wxEVT_MENU, ServerOptCmdEvtHandler::CMD_SERVER_OPTIONS);
    EXPECT_TRUE(GlobalCmdEvtHandler::DispatchToAll(command));
    DestroyGlobalCmdHandlers();
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 12186u), 1);

    // The settings file holds the server, its password scrambled.
    std::string block = BlockOf(IniText(), "NewsServers");
    EXPECT_NE(block.find("<Host>127.0.0.1</Host>"), std::string::npos) << block;
    EXPECT_EQ(block.find("open sesame"), std::string::npos) << block;
    NewsServers master;
    NewsServerMgrX::CopyServers(master);
    ASSERT_EQ(master.GetCount(), 1u);
    NewsServer server = master.GetItem(master.FirstItem());
    EXPECT_EQ(server.GetLoginProtocol(), 1u);
    EXPECT_EQ(server.GetUsername(), "reader");
    EXPECT_TRUE(server.GetSavePassword());
    EXPECT_EQ(server.GetPassword(), password);
    // At the front of both lists of the default plan, ticked.
    NewsPlan plan = DefaultPlan();
    ASSERT_FALSE(plan.headerServers.empty());
    EXPECT_EQ(plan.headerServers.front(), (PlanServer{server.GetUid(), true}));
    EXPECT_TRUE(plan.postLikeHeaders);

    // One retrieval: it logs in with those credentials (the server knows only the
    // password with its blanks) and fills groupdir.dat.
    ASSERT_TRUE(tasktest::PumpUntil(
        [&] {
            return recorder.log.Count("tasklog") != 0 && GroupDirHolder::Instance().UseCount() == 0 &&
                   testsupport::FileExists(PathOf("groupdir.dat"));
        },
        20000));
    // The connection may also start the automatic update check, a task of its own.
    EXPECT_EQ(CountLines("tasklog", "Get all newsgroups of 127.0.0.1"), 1u);
    EXPECT_EQ(CountLines("logwin", "   <AUTHINFO USER reader"), 1u);
    EXPECT_TRUE(CountLines("status-line", "as reader") > 0);
    EXPECT_EQ(CountLines("", "open sesame"), 0u);
    // No error but the automatic update check's, which finds no alert server here.
    EXPECT_EQ(recorder.log.Count("errorlog"), CountLines("errorlog", "Check for a newer version"));
    GroupDirData stored;
    stored.Load(true);
    size_t groups = 0;
    for (const GroupDirData::GroupCopy& group : stored.Snapshot())
        for (const auto& entry : group.entries)
            groups += entry.uid == server.GetUid() && group.name.rfind("local.test.group", 0) == 0;
    EXPECT_EQ(groups, size_t(sockettest::NnrpdServer::kGroups));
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
