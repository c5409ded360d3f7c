// The mail pages of the Options dialog in a test options dialog over a private
// PELBO.INI and folder store: the check order and the servers' checks, the Inbox, and
// the defaults of new kill and watch mail filters.
#include "accounts/MailOptionPages.h"

#include "base/ModalHook.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ui/PlanServerListBox.h"
#include "settings/ParamValues.h"
#include "store/FolderMgr.h"
#include "tests/browser/TreeFixture.h"
#include "tests/sessions/SessionsTest.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/controls/OptionControls.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlgBase.h"

#include <functional>
#include <wx/app.h>
#include <wx/control.h>
#include <wx/radiobut.h>

namespace {

using sessionstest::ServerListTest;

// The stored order names uid 9, which has no server, and leaves out the disabled server 2, so one
// file serves the tests of both repairs.
const char* const kThreeAccounts =
    "<PopServers>\n"
    "<Server><Uid>1</Uid><Name>One</Name><Host>pop1.test</Host><Username>u</Username><Enabled>true</Enabled></Server>\n"
    "<Server><Uid>2</Uid><Name>Two</Name><Host>pop2.test</Host><Username>u</Username><Enabled>false</Enabled></Server>\n"
    "<Server><Uid>3</Uid><Name>Three</Name><Host>pop3.test</Host><Username>u</Username><Enabled>true</Enabled></Server>\n"
    "</PopServers>\n"
    "[EMail]\nQueryOrder=3,9,1\n";

// A test writes its file with StartWith and then calls Run with a script that works on the open
// dialog. Values read inside the script go into locals of the test and are compared after Run
// returns, because what OK stores can be seen only then. The dialog object outlives Run and is
// destroyed in TearDown, or by a test that runs it twice.
class MailOptionPagesTest : public ServerListTest {
protected:
    void SetUp() override
    {
        ServerListTest::SetUp();
        uitest::UseBuiltArchive();
        // The old folder manager goes first, so that the ids 1 to 4 below meet no folders of an
        // earlier test.
        browsertest::DestroyFolderMgr();
        m_folders = GetFolderMgr();
        m_folders->MarkLoaded();
        m_root = std::make_unique<FolderTree>();
        // The fixture owns this tree while the program holds a plain pointer to it. The pointer
        // returned here is put back in TearDown before the tree is freed.
        m_previousRoot = SetFolderTreeRoot(m_root.get());
        // A folder needs both its record in the manager and its entry in the tree. The ampersand
        // in the fourth name is deliberate: the junk label test depends on it.
        for (auto [id, name] : {std::pair<FolderId, const char*>{1, "Inbox"}, {2, "Trash"}, {3, "Mail"}, {4, "Spam & Junk"}}) {
            browsertest::AddFolderRecord(m_folders, id, name);
            m_root->AddFolder(id);
        }
        m_folders->SetSpecialFolder(SFR_Trash, 2);
        m_folders->SetSpecialFolder(SFR_Inbox, 1);
        m_folders->SetSpecialFolder(SFR_Junk, 4);
        // Dialogs really run, while a plain message box is noted by its text id and answered with
        // the default for its style, so that no test waits for a user.
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.IsModalRun())
                return request.runDialog();
            boxes.push_back(request.textId);
            return DefaultMessageBoxAnswer(request.style);
        });
    }
    void TearDown() override
    {
        // The dialog goes while the folders and the tree its pages work with still exist.
        if (dialog)
            dialog->Destroy();
        SetMessageBoxHook(m_previousHook);
        SetFolderTreeRoot(m_previousRoot);
        m_root.reset();
        browsertest::DestroyFolderMgr();
        UnloadServerLists();
        ServerListTest::TearDown();
    }

    // The options dialog with the four pages; the script runs while it is open, then
    // the button (OK or Cancel) ends it.
    void Run(std::function<void()> script, int button)
    {
        // Lists held from before are dropped ahead of building the pages. This matters to the test
        // that runs the dialog twice.
        UnloadServerLists();
        dialog = new ConfigDlgBase(nullptr, "DLG_CONFIG", 20293, PRM_View_OptionsState, PRM_View_OptionsPosition,
                                   PRM_View_OptionsSize);
        // The four page pointers are null until this call fills them, so a script must not use
        // them outside Run.
        AddMailOptionPages(check, folder, kill, watch);
        for (OptionsPanel* page : {check, folder, kill, watch})
            dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, page);
        // RunModal blocks, so the script is queued beforehand and runs from the dialog's own event
        // loop. A failed ASSERT in the script returns from the script alone; the button below is
        // still clicked.
        dialog->CallAfter([this, script, button] {
            script();
            // A script may have closed the dialog itself, and then there is no button left to
            // click.
            if (!dialog->IsModal())
                return;
            uitest::ClickIn(dialog, button);
            // OK can be refused by a page with bad input. Ending the dialog here lets the test
            // fail on its checks instead of hanging.
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        dialog->RunModal();
    }
    // Goes through the tree as a user would, so the page shown before is left and read back. If
    // the dialog stays on another page, the first check fails. These ASSERTs return from Show
    // alone, not from the calling script.
    void Show(OptionsPanel* page)
    {
        dialog->SelectItem(page->GetTreeItem());
        ASSERT_EQ(dialog->GetCurrentPage(), page);
        ASSERT_NE(page->GetWindow(), nullptr);
    }
    // SetValue on a wxRadioButton sends no event, so the one a user's click would cause is sent by
    // hand. Without it the page would not update the controls that depend on the choice.
    static void Select(OptionsPanel* page, int id)
    {
        auto* button = dynamic_cast<wxRadioButton*>(page->FindControl(id));
        ASSERT_NE(button, nullptr) << id;
        button->SetValue(true);
        wxCommandEvent changed(wxEVT_RADIOBUTTON, id);
        changed.SetInt(1);
        changed.SetEventObject(button);
        button->ProcessWindowEvent(changed);
    }
    // As with the radio buttons, SetSelection is silent in wxWidgets, and the move buttons follow
    // the selection only through this event.
    static void SelectRow(PlanServerListBox* list, int row)
    {
        list->SetSelection(row);
        wxCommandEvent selected(wxEVT_LISTBOX, list->GetId());
        selected.SetInt(row);
        selected.SetEventObject(list);
        list->ProcessWindowEvent(selected);
    }
    // The list is looked up inside the page's window, so the tests call Show(check) first.
    PlanServerListBox* Servers() const { return PlanServerListBox::Find(check->GetWindow(), MailCheckPanel::ID_SERVERS); }
    // Asks a copy of the manager's servers and not the dialog's list, so it tells what was really
    // committed.
    static bool Enabled(uint32_t uid)
    {
        PopServers servers;
        PopServerMgrX::CopyServers(servers);
        return servers.GetItemByUid(uid).IsEnabled();
    }

    // A test that destroys the dialog itself must also set this to null, or TearDown would destroy
    // it a second time.
    ConfigDlgBase* dialog = nullptr;
    OptionsPanel *check = nullptr, *folder = nullptr, *kill = nullptr, *watch = nullptr;
    // Text ids of the message boxes in the order they came up.
    std::vector<uint32_t> boxes;
    FolderMgrX* m_folders = nullptr;

private:
    std::unique_ptr<FolderTree> m_root;
    FolderTree* m_previousRoot = nullptr;
    MessageBoxHook m_previousHook;
};

// No page is shown here, so the titles have to be there without a page window.
TEST_F(MailOptionPagesTest, TheFourPagesComeInOrderWithTheirTitles)
{
    StartWith(kThreeAccounts);
    std::vector<std::string> titles;
    Run([&] {
        for (OptionsPanel* page : {check, folder, kill, watch})
            titles.push_back(page->GetTitle());
    }, wxID_CANCEL);
    EXPECT_EQ(titles, (std::vector<std::string>{"Mail Check", "Inbox", "Kill Filter Defaults", "Watch Filter Defaults"}));
}

TEST_F(MailOptionPagesTest, TheCheckOrderDropsDeletedServersListsTheRestLastAndIsStoredOnOk)
{
    StartWith(kThreeAccounts);
    PopChecklist shown;
    std::vector<std::pair<bool, bool>> moves;  // up, down enabled after each step
    Run([&] {
        Show(check);
        PlanServerListBox* list = Servers();
        ASSERT_NE(list, nullptr);
        shown = list->GetServerList();
        // Reads both move buttons together, so that each step gives one pair in moves.
        auto state = [&] {
            moves.emplace_back(check->FindControl(MailCheckPanel::ID_UP)->IsEnabled(),
                               check->FindControl(MailCheckPanel::ID_DOWN)->IsEnabled());
        };
        state();  // nothing selected
        SelectRow(list, 0);
        state();
        // Row 0 is server 3 in the list 3, 1, 2. Up changes nothing, and the two Downs give 1, 3,
        // 2 and then 1, 2, 3. The selection moves along with the server, otherwise the second Down
        // would move another one.
        uitest::ClickIn(check->GetWindow(), MailCheckPanel::ID_UP);  // refused at the top
        uitest::ClickIn(check->GetWindow(), MailCheckPanel::ID_DOWN);
        uitest::ClickIn(check->GetWindow(), MailCheckPanel::ID_DOWN);
        state();  // at the bottom
        uitest::ClickIn(check->GetWindow(), MailCheckPanel::ID_DOWN);  // refused at the bottom
        SelectRow(list, 0);                                     // server 1
        uitest::ClickIn(check->GetWindow(), MailCheckPanel::ID_INVERT);  // unchecks it
        Show(folder);                                            // leaving the page reads it back
    }, wxID_OK);
    // 9 names no server; 2 was not in the order and comes last, unchecked as it is disabled.
    EXPECT_EQ(shown, (PopChecklist{{3, true}, {1, true}, {2, false}}));
    EXPECT_EQ(moves, (std::vector<std::pair<bool, bool>>{{false, false}, {false, true}, {true, false}}));
    // The written order has lost 9 and gained 2, so the repair made on loading is stored together
    // with the moves.
    EXPECT_EQ(GetParamString(PRM_EMail_QueryOrder), "1,2,3");
    // Unchecking a row disables its server. Server 2 was disabled before and stays so, as its row
    // was not touched.
    EXPECT_FALSE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
    EXPECT_TRUE(Enabled(3));
}

TEST_F(MailOptionPagesTest, CheckAllUncheckAllAndCancelLeaveTheServersAlone)
{
    StartWith(kThreeAccounts);
    std::vector<PopChecklist> states;
    Run([&] {
        Show(check);
        uitest::ClickIn(check->GetWindow(), MailCheckPanel::ID_CHECK_ALL);
        states.push_back(Servers()->GetServerList());
        uitest::ClickIn(check->GetWindow(), MailCheckPanel::ID_UNCHECK_ALL);
        states.push_back(Servers()->GetServerList());
        // Row 2 is server 2. Invert flips the selected row alone, which the third expected list
        // shows: 3 and 1 stay unchecked while 2 becomes checked.
        SelectRow(Servers(), 2);
        uitest::ClickIn(check->GetWindow(), MailCheckPanel::ID_INVERT);
        states.push_back(Servers()->GetServerList());
    }, wxID_CANCEL);
    EXPECT_EQ(states, (std::vector<PopChecklist>{{{3, true}, {1, true}, {2, true}},
                                                 {{3, false}, {1, false}, {2, false}},
                                                 {{3, false}, {1, false}, {2, true}}}));
    // The dead uid 9 is still in the order, so not even the repair made on loading is written on
    // Cancel.
    EXPECT_EQ(GetParamString(PRM_EMail_QueryOrder), "3,9,1");
    EXPECT_TRUE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
}

TEST_F(MailOptionPagesTest, TheScheduleAndSoundControlsFollowTheirCheckBoxes)
{
    // Automatic checking starts off and the sound on, so each of the two boxes is changed once
    // from its stored state.
    StartWith("[EMail]\nAutoCheck=0\nAlertSound=1\nAutoCheckPeriod=0\n");
    std::vector<bool> enabled;
    Run([&] {
        Show(check);
        auto on = [&](int id) { enabled.push_back(check->FindControl(id)->IsEnabled()); };
        on(MailCheckPanel::ID_PERIOD);
        on(MailCheckPanel::ID_SERVERS);  // no server: the list and its buttons are off
        on(MailCheckPanel::ID_CHECK_ALL);
        uitest::TickIn(check->GetWindow(), MailCheckPanel::ID_AUTO_CHECK, true);
        on(MailCheckPanel::ID_PERIOD);
        on(MailCheckPanel::ID_RAS_ONLY);
        on(MailCheckPanel::ID_SOUND_FILE);
        uitest::TickIn(check->GetWindow(), MailCheckPanel::ID_ALERT_SOUND, false);
        on(MailCheckPanel::ID_SOUND_FILE);
        on(MailCheckPanel::ID_CHOOSE_SOUND);
        check->SetControlText(MailCheckPanel::ID_PERIOD, "15");
    }, wxID_OK);
    // In order of the calls: the period, the list and Check All are off; after the first tick the
    // period, the RAS box and the sound file are on; after the sound box is cleared, the sound
    // file and its button are off.
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true, true, true, false, false}));
    EXPECT_TRUE(GetParamBool(PRM_EMail_AutoCheck));
    EXPECT_FALSE(GetParamBool(PRM_EMail_AlertSound));
    EXPECT_EQ(GetParamInt(PRM_EMail_AutoCheckPeriod), 15);
}

TEST_F(MailOptionPagesTest, TheInboxChangesOnlyOnOk)
{
    StartWith("");
    // Cancel comes first, because it must find the Inbox still at folder 1. OK then moves it to
    // folder 3, the one named "Mail".
    for (int button : {int(wxID_CANCEL), int(wxID_OK)}) {
        SCOPED_TRACE(button);
        Run([&] {
            Show(folder);
            folder->SetControlText(MailFolderPanel::ID_FOLDER, "Mail");
            // Going to another page reads the Inbox page back into the dialog, which must not yet
            // reach the folder manager.
            Show(check);
            EXPECT_EQ(m_folders->GetSpecialFolder(SFR_Inbox), 1u);  // not before OK
        }, button);
        EXPECT_EQ(m_folders->GetSpecialFolder(SFR_Inbox), button == wxID_OK ? 3u : 1u);
        // The next Run makes a new dialog and overwrites the pointer, so this one has to go now.
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(MailOptionPagesTest, FilterDefaultsAreClampedShownAndWrittenBack)
{
    // The kill defaults' action 7 reads as 3 and priority 5000 as 1000.
    StartWith("[EMailFilters]\nKillDefaults=Subject 1 7 1 3 0 5000 1 30 1 1 0\n");
    std::string junkLabel;
    std::vector<bool> folderEnabled;
    Run([&] {
        Show(kill);
        auto* page = static_cast<MailFilterPanel*>(kill);
        EXPECT_EQ(page->GetControlText(MailFilterPanel::ID_FIELD), "Subject");
        EXPECT_EQ(page->GetControlText(MailFilterPanel::ID_PRIORITY), "1000");
        EXPECT_TRUE(dynamic_cast<wxRadioButton*>(page->FindControl(MailFilterPanel::ID_ACTION_3))->GetValue());
        // A single ampersand in a label marks a mnemonic, and RemoveMnemonics turns a doubled one
        // back into one. The folder's name comes out whole only if the page doubled its ampersand.
        junkLabel = WxToAnsi(wxControl::RemoveMnemonics(page->FindControl(MailFilterPanel::ID_CHECK_JUNK)->GetLabel()));
        // Action 0 unchecks the extra mark and turns the folder off; checking the
        // mark again chooses action 3.
        Select(page, MailFilterPanel::ID_ACTION_0);
        folderEnabled.push_back(page->FindControl(MailFilterPanel::ID_FOLDER)->IsEnabled());
        EXPECT_FALSE(page->GetCheck(MailFilterPanel::ID_EXTRA_MARK));
        uitest::TickIn(page->GetWindow(), MailFilterPanel::ID_EXTRA_MARK, true);
        EXPECT_TRUE(dynamic_cast<wxRadioButton*>(page->FindControl(MailFilterPanel::ID_ACTION_3))->GetValue());
        EXPECT_TRUE(page->GetCheck(MailFilterPanel::ID_EXTRA_MARK));
        folderEnabled.push_back(page->FindControl(MailFilterPanel::ID_FOLDER)->IsEnabled());
        uitest::TickIn(page->GetWindow(), MailFilterPanel::ID_EXPIRES, false);
        folderEnabled.push_back(page->FindControl(MailFilterPanel::ID_EXPIRY_DAYS)->IsEnabled());
        page->SetControlText(MailFilterPanel::ID_FIELD, "X-Spam-Flag");
    }, wxID_OK);
    EXPECT_EQ(junkLabel, "Check for junk and move it to \"Spam & Junk\"");
    EXPECT_EQ(folderEnabled, (std::vector<bool>{false, true, false}));
    // Compared with the stored line, the name is the one typed, action 7 became 3, priority 5000
    // became 1000, and the eighth value went from 1 to 0 with the expiry box. The 30 days are kept
    // although their control is disabled.
    EXPECT_EQ(GetParamString(PRM_EMailFilters_KillDefaults), "X-Spam-Flag 1 3 1 3 0 1000 0 30 1 1 0");
    // The watch page, never opened, keeps what it loaded.
    EXPECT_EQ(GetParamString(PRM_EMailFilters_WatchDefaults), "Any-Sender 1 3 0 1 0 600 0 30 1 1 0");
}

TEST_F(MailOptionPagesTest, AFieldNameOfOtherCharactersKeepsThePageOpen)
{
    // Letters, digits, hyphen and underscore pass. Empty names, blanks, colons, dots and bytes
    // above ASCII do not.
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"X-Mailer", true}, {"List_Id2", true}, {"", false}, {"Reply To", false},
                 {"Subject:", false}, {"Caf\xE9", false}, {"a.b", false}};
    for (const Case& c : cases)
        EXPECT_EQ(MailFilterPanel::IsValidFieldName(c.name), c.valid) << c.name;

    StartWith("");
    // Starts as true, so the test also fails if the script never gets as far as asking the page.
    bool left = true;
    Run([&] {
        Show(watch);
        // The defaults are stored as one line of words divided by blanks, so a blank inside the
        // name could not be told from a divider.
        watch->SetControlText(MailFilterPanel::ID_FIELD, "Reply To");
        left = watch->CanLeave();
    }, wxID_CANCEL);
    EXPECT_FALSE(left);
    // Exactly one box: the Cancel that closes the dialog does not complain about the bad name
    // again.
    EXPECT_EQ(boxes, std::vector<uint32_t>{11275});
}

TEST_F(MailOptionPagesTest, Screenshot)
{
    StartWith(kThreeAccounts);
    Run([&] {
        for (auto [page, name] : {std::pair<OptionsPanel*, const char*>{check, "Options_MailCheck"},
                                  {folder, "Options_MailFolder"}, {kill, "Options_KillFilterDefaults"}}) {
            Show(page);
            uitest::Screenshot(dialog, name);
        }
    }, wxID_CANCEL);
    // Opening the pages and cancelling must leave the order as it was written, uid 9 included.
    EXPECT_EQ(GetParamString(PRM_EMail_QueryOrder), "3,9,1");
}

} // namespace
