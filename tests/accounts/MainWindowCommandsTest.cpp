// Every command of the main window, walked with the program's own wiring (its command
// handlers, global handlers and the browse window's panes): an item or button that is
// enabled must open or do something. What is not built yet answers disabled.
#include "browser/framework/BrowseWin.h"
#include "browser/framework/Navigation.h"
#include "shell/app/AppCommands.h"
#include "shell/app/AppServices.h"
#include "shell/frame/MainWin.h"
#include "tasks/TaskMgr.h"
#include "tests/browser/BrowseWinSupport.h"
#include "tests/browser/DeskFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MDIWinClass.h"
#include "ui/Menus.h"
#include "ui/Resources.h"
#include "ui/CommandIds.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The commands tried in the running program and seen to do what their item says (a
// window, a dialog, a question, a task, a change of the view), by where the focus is.
// A command joins a list when it is built.
const std::set<int> kBuiltEverywhere = {
    CM_EXIT,  // Exit
    CM_HELPABOUT,  // Help > About Pelbo
    CM_CHECKFORUPDATES,  // Help > Check for Updates... (the wizard)
    CM_UPDATECHECKSETTINGS,  // Options > Update Check Settings...
    CM_WHATSNEW,  // the status bar's update alert: the alert, else the wizard
    CM_SHOWUPDATEALERT,  // the update alert's menu, while an alert is on
    CM_DISMISSUPDATEALERT,  // the update alert's menu, while an alert is on
    CM_CLOSECHILDREN,  // Close All Windows
    CM_RETRIEVEMARKEDARTICLES,  // Retrieve Marked Bodies
    CM_UPDATESUBSCRIBED,  // Update Subscribed Folders (new headers, then marked bodies)
    CM_WINDOWNEWBROWSER,  // New Browser
    CM_CHECKEMAIL,  // Check Mail
    CM_CONFIG,  // Options > Options...
    CM_SERVEROPT,  // Options > Servers...
    CM_SETUPFREEKXS,  // the free news service's account (the start-up offer posts it)
    CM_BROWSEGROUPDIR,  // Browse Newsgroups...
    CM_RESETTIPS,  // Show All Tips Again
    CM_REPAIR,  // Repair Folders...
    CM_GOOFFLINE,  // Disconnect
    CM_UPDATEGROUPLISTS,  // Update Group Lists...
    CM_EMPTYTRASH,  // Empty Trash and Junk
    CM_ARTICLEPOST,  // New Message... (in the folder of a list or folder row, else without one)
    CM_ARTICLEMAIL,  // New Mail Message...
    CM_POSTSUPPORT,  // Mail to support (a composition window)
    CM_BUGREPORT,  // Report a Bug... (a composition window)
    CM_SHOWIMAGEPREVIEW,  // Image Preview (the message list's preview, answered by the current list)
    CM_IMPORTADDRESSES,  // Import Addresses... (the file dialog)
    CM_EXPORTADDRESSES,  // Export Addresses... (the file dialog)
    CM_FILEIMPORTMESSAGES,  // Import Messages... (the file dialog)
    CM_WINDOWLOG,  // Log (the log window)
    CM_WINDOWTASKMON,  // Task Monitor (the task monitor window)
    CM_REVIEWRECENTEMAIL,  // Window > Routing Log
    CM_WINDOWADRSBOOK,  // Window > Address Book (the address-book window)
    CM_JUNKFILTER_SETTINGS,  // Options > Junk Filter Settings...
    CM_CONTENTFILTER_SETTINGS,  // Options > Content Filter Settings...
    CM_FOLDER_TRAINING_WIZARD,  // Options > Folder Training Wizard...
    CM_MSGVIEWMANAGE,  // View > Manage Views...
    CM_WINDOWMAILFILTERS,  // Window > Mail Filters
    CM_WINDOWMSGFILTERS,  // Window > Usenet Filters (of the current news folder)
    CM_FILTERS,  // Group > Filters... (the filter window of the current folder's kind)
    CM_GLOBALSEARCH,  // Edit > Search...
    CM_GOTONEXTFOUNDMSG,  // Edit > Search Next (the search dialog when nothing was found yet)
    CM_IMPORTNZBFILES,  // File > Import NZB Files...
    CM_DEFGROUPPROPS,  // Options > Default Folder Properties...
    CM_DEFAULTGROUPPROPS,  // Group > Properties... (the default folder properties at the HTML pictures page)
    CM_FOLDERSCHEMES,  // Group > Schemes... (on the current folder's scheme)
    CM_PAGESETUP,  // File > Page Setup...
    CM_PURGEALLGROUPS,  // Action > Purge Desks (the desks chosen in a dialog)
    CM_COMPRESSALLGROUPS,  // Action > Compress All Folders
};
// With the focus in one of the browse window's panes.
const std::set<int> kBuiltInPanes = {
    CM_VIEWZOOM,  // Maximize Pane
    CM_VIEWNEXTPANE,  // Next Pane
    CM_VIEWPREVPANE,  // Previous Pane
    CM_VIEWCABINETPANE,  // Folder Pane
    CM_VIEWARTICLELISTPANE,  // Message List
    CM_VIEWARTICLEPANE,  // Message Pane
    CM_EXPAND,  // Expand (a folder, or a thread)
    CM_COLLAPSE,  // Collapse
    CM_EXPANDALL,  // Expand All
    CM_COLLAPSEALL,  // Collapse All
    CM_TOOLSRETRIEVENEWARTICLES,  // Get New Headers
    CM_RETRIEVEALLSUMMARIES,  // Get All Headers
    CM_APPLYMSGFILTERS,  // Apply Filters... (the folder pane's folders, also from the message list)
    CM_BROWSERLAYOUT,  // Layout...
    CM_SAVEDEFAULTLAYOUT,  // Layout Mode...
    CM_NEWFOLDER,  // New Folder...
    CM_TOOLSRETRIEVEINDESKS,  // Get New Headers in Desks...
    CM_VIEWALLDESKS,  // All Desks
    CM_TOOLSRETRIEVEINCURDESK,  // Get New Headers in Desk
    CM_SHRINKSUBJECT,  // Shorten Subjects
    CM_NEWDESK,  // the folder pane's New Desk...
    CM_SELECTDESK,  // the folder pane's Select Desk...
    // The View menu's display commands, which the browse window hands to its message pane.
    CM_WORDWRAP,  // Wrap Lines
    CM_SHOWHEADER,  // Show Header
    CM_FIXEDFONTTOGGLE,  // Fixed Font
    CM_SHOWRAWMSGTOGGLE,  // Raw Message
    CM_SHOWHTMLMSGS,  // HTML
    CM_HIDEQUOTEDTEXT,  // Hide Quoted Text
    // The Bookmarks menu.
    CM_BOOKMARKITEM,  // Add Bookmark
    CM_MANAGEBOOKMARKS,  // Manage Bookmarks...
    // The folder pane's folder and desk commands (from the list: on its current folder).
    CM_MARKALLGROUPSREAD, CM_RENAMEFOLDERDESK, CM_DELETEDESK, CM_REMOVEFOLDERFROMDESK, CM_DELETEGROUP,
    CM_ASSIGNFOLDERTODESKS, CM_SORTFOLDERS, CM_PURGESELECTEDGROUPS, CM_FOLDERPROPS, CM_GROUPPROPS, CM_CATCHUP,
    CM_SAMPLE, CM_OPENATTACHMENTFOLDER, CM_EDITPASTE,
};
// With the focus in the folder pane besides.
const std::set<int> kBuiltInFolderPane = {
    CM_EDITFIND,  // Find...
    CM_VIEWOPEN,  // Open
    CM_ARTICLENEXTNEWARTICLE,  // Next Unread
    CM_SKIPNEWARTICLEBODY,  // Next Unread with Body
    CM_SKIPNEWGROUP,  // Skip Folder
    CM_VIEWNEWARTICLE,  // View Next Unread
    CM_VIEWNEWARTICLEBODY,  // View Next Unread with Body
    CM_MARKALLREAD,  // Mark All Read
    CM_MARKALLUNREAD,  // Mark All Unread
};

// With the focus in the message list besides.
const std::set<int> kBuiltInListPane = {
    CM_FILEPRINT,  // Print... (the selected messages)
    CM_MARKALLREAD,  // Mark All Read
    CM_MARKALLUNREAD,  // Mark All Unread
    CM_ARTICLENEXTNEWARTICLE,  // Next Unread
    CM_SKIPNEWARTICLEBODY,  // Next Unread with Body
    CM_SKIPNEWGROUP,  // Skip Folder
    CM_VIEWNEWARTICLE,  // View Next Unread
    CM_VIEWNEWARTICLEBODY,  // View Next Unread with Body
};

// The commands of a menu and its submenus.
void CollectMenu(wxMenu* menu, std::set<int>& ids)
{
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->GetSubMenu())
            CollectMenu(item->GetSubMenu(), ids);
        else if (!item->IsSeparator())
            ids.insert(item->GetId());
    }
}

// The focus where the test puts it.
class FocusFrame : public PelboMainWinX {
public:
    wxWindow* focus = nullptr;
    wxWindow* FindFocusedWindow() const override { return focus; }
};

class MainWindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"})
            SetIniXmlBlock(block, "");
        m_home = HomePath();
        SetHomeDirectory(testsupport::MakeTempDir("main-commands") + "/");
        browsertest::DestroyDeskMgr();
        browsertest::DestroyFolderMgr();
        FolderMgrX* folders = GetFolderMgr();
        folders->MarkLoaded();
        browsertest::AddFolderRecord(folders, 0x101, "comp.test", 3, 3);
        MDIWinClass::ForgetDefaults();
        // The application's table, the last stop behind the frame in the program.
        BindAppCommands(&m_app);
        CreateGlobalCmdHandlers();
        m_dialUp = TaskMgr::Get()->GetDialUp();
        TaskMgr::Get()->SetDialUp(&GetAppDialUp());
        m_frame = new FocusFrame();
        m_frame->SetSize(0, 0, 1000, 700);
        m_frame->Enable();
        m_frame->Show();
        m_window = browsetest::OpenLaidOutBrowser(900, 600);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
        DestroyGlobalCmdHandlers();
        TaskMgr::Get()->SetDialUp(m_dialUp);
        browsertest::DestroyDeskMgr();
        browsertest::DestroyFolderMgr();
        MDIWinClass::ForgetDefaults();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        SetHomeDirectory(m_home);
    }

    // Every command the user can reach: the menu bar (with the browse window's
    // menus), the toolbar and the context menus of the folder pane and the message list.
    std::set<int> Commands()
    {
        std::set<int> ids;
        wxMenuBar* bar = m_frame->GetMenuBar();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            CollectMenu(bar->GetMenu(i), ids);
        if (wxToolBar* tools = m_frame->GetToolBar())
            for (size_t i = 0; i < tools->GetToolsCount(); ++i) {
                const wxToolBarToolBase* tool = tools->GetToolByPos(int(i));
                if (!tool->IsSeparator() && !tool->IsControl())
                    ids.insert(tool->GetId());
            }
        for (const char* name : {"SPEEDMENU_GROUP", "SPEEDMENU_ARTICLELIST"}) {
            std::unique_ptr<wxMenu> speed(Resources::LoadMenu(name));
            if (speed)
                CollectMenu(speed.get(), ids);
        }
        return ids;
    }
    // The commands a menu or button would show enabled (an update nobody answers
    // leaves an item as it was made: enabled). The application's commands are its
    // own (the frame's table answers none of them), so it is asked first here.
    std::set<int> Enabled()
    {
        std::set<int> enabled;
        for (int id : Commands()) {
            wxUpdateUIEvent update(id);
            if (!m_app.ProcessEvent(update))
                m_frame->ProcessEvent(update);
            if (!update.GetSetEnabled() || update.GetEnabled())
                enabled.insert(id);
        }
        return enabled;
    }
    static std::string Label(int id) { return Resources::GetString(uint32_t(id)); }

    FocusFrame* m_frame = nullptr;
    BrowseWin* m_window = nullptr;
    wxEvtHandler m_app;
    DialUpService* m_dialUp = nullptr;
    std::string m_home;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
};

TEST_F(MainWindowCommandsTest, EveryEnabledCommandIsBuilt)
{
    ASSERT_GT(Commands().size(), 100u);
    struct State {
        const char* where;
        wxWindow* focus;
        std::set<int> built;
    } states[] = {
        {"no focus", nullptr, kBuiltEverywhere},
        {"folder pane", m_window->GetBrowseClient()->GetFolderPane(), kBuiltEverywhere},
        {"message list", m_window->GetBrowseClient()->GetListPane(), kBuiltEverywhere},
    };
    // Without the focus (before the desktop gives it), the commands go to the browse
    // window's current pane, the folder pane of a new window.
    ASSERT_EQ(m_window->GetBrowseClient()->GetCurrentPane(), m_window->GetBrowseClient()->GetFolderPane());
    for (int i : {0, 1, 2})
        states[i].built.insert(kBuiltInPanes.begin(), kBuiltInPanes.end());
    for (int i : {0, 1})
        states[i].built.insert(kBuiltInFolderPane.begin(), kBuiltInFolderPane.end());
    states[2].built.insert(kBuiltInListPane.begin(), kBuiltInListPane.end());
    for (State& state : states) {
        m_frame->focus = state.focus;
        for (int id : Enabled())
            EXPECT_TRUE(state.built.count(id)) << "with the focus in the " << state.where << ": command " << id
                                               << " (" << Label(id) << ") is enabled but not known to be built";
    }
}

// Just after start-up nothing has the focus: the browse window's commands are those
// of its current pane, not greyed; the message list made current takes them over.
TEST_F(MainWindowCommandsTest, WithoutTheFocusTheCurrentPaneAnswers)
{
    BrowseWinClient* client = m_window->GetBrowseClient();
    m_frame->focus = client->GetFolderPane();
    const std::set<int> folderPane = Enabled();
    m_frame->focus = nullptr;
    EXPECT_EQ(Enabled(), folderPane);
    EXPECT_TRUE(folderPane.count(CM_TOOLSRETRIEVENEWARTICLES));  // Get New Headers
    client->SetCurrentPane(client->GetListPane());
    m_frame->focus = client->GetListPane();
    const std::set<int> listPane = Enabled();
    m_frame->focus = nullptr;
    EXPECT_EQ(Enabled(), listPane);
    EXPECT_NE(listPane, folderPane);
}

} // namespace
