// Menus that fit the screen: every menu of the main window, the browse window, the
// composition window and the address-book window, their submenus and the context
// menus of the archive, with the items the program adds while a menu opens (the desks,
// the folder favourites), is at most as tall as a 768-pixel screen, measured by the
// toolkit at its default font. A taller menu covers its own title, where the second
// click that should close it chooses an item instead.
#include "addressbook/windows/TheFrame.h"
#include "browser/DeskMgr.h"
#include "browser/FolderMenus.h"
#include "browser/framework/BrowseWin.h"
#include "compose/window/MsgWinMap.h"
#include "shell/app/AppCommands.h"
#include "shell/frame/DynamicMenu.h"
#include "shell/frame/MainWin.h"
#include "store/FolderMgr.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "tests/browser/BrowseWinSupport.h"
#include "tests/browser/DeskFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/MDIWinClass.h"
#include "ui/Menus.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

// The toolkit's measure, declared alone: gtk.h's names meet the program's own scanner
// in this unity batch.
extern "C" {
void gtk_widget_get_preferred_height(GtkWidget* widget, int* minimum, int* natural);
int gtk_widget_get_visible(GtkWidget* widget);
void gtk_widget_show(GtkWidget* widget);
void gtk_widget_hide(GtkWidget* widget);
}

namespace menuheighttest {

constexpr int kScreenHeight = 768;

// The height the toolkit gives the menu when it shows it whole. A hidden widget
// measures nothing: the menu is made visible for the measure (its popup window stays
// unmapped).
int MenuHeight(wxMenu* menu)
{
    GtkWidget* widget = menu->m_menu;
    const bool hidden = !gtk_widget_get_visible(widget);
    if (hidden)
        gtk_widget_show(widget);
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_height(widget, &minimum, &natural);
    if (hidden)
        gtk_widget_hide(widget);
    return natural;
}

struct Measured {
    std::string path;
    int height = 0;
    size_t entries = 0;
};

// The menu and its submenus, each filled as it is when it opens below top.
void Measure(wxWindow* frame, wxMenu* top, wxMenu* menu, const std::string& path, std::vector<Measured>& out)
{
    RefreshMenu(frame, top, menu == top ? nullptr : menu);
    out.push_back({path, MenuHeight(menu), menu->GetMenuItemCount()});
    for (wxMenuItem* item : menu->GetMenuItems())
        if (wxMenu* sub = item->GetSubMenu())
            Measure(frame, top, sub, path + " > " + WxToAnsi(wxMenuItem::GetLabelText(item->GetItemLabel())), out);
}

void MeasureBar(wxFrame* frame, const std::string& window, std::vector<Measured>& out)
{
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr) << window;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        Measure(frame, bar->GetMenu(i), bar->GetMenu(i),
                window + ": " + WxToAnsi(wxMenuItem::GetLabelText(bar->GetMenuLabel(i))), out);
}

// The names of the menus the archive holds.
std::vector<std::string> ArchiveMenus()
{
    std::vector<std::string> names;
    const std::regex pattern(R"re(<object class="wxMenu" name="((?:SPEEDMENU|MENU)_\w+)")re");
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::SourceDir() + "/resources/menus")) {
        const std::string text = testsupport::ReadFileText(entry.path().string());
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
            names.push_back((*it)[1].str());
    }
    return names;
}

class MenuHeightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        // The windows' pictures are read through the archive, as in the program.
        m_access = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        for (const char* block : {"Windows", "WindowDefaults", "FolderTree", "Desks"}) {
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
            SetIniXmlBlock(block, "");
        }
        browsertest::DestroyDeskMgr();
        FolderMgrX* folders = GetFolderMgr();
        for (FolderId id = 0x101; id < 0x101 + 12; ++id)
            browsertest::AddFolderRecord(folders, id, "group." + std::to_string(id), 3, 3);
        browsertest::AddFolderRecord(folders, kOutbox, "Outbox");
        folders->SetSpecialFolder(SFR_Outbox, kOutbox);
        // As many as the program lists: more desks than the desk menu shows, and a
        // full list of folder favourites.
        for (int n = 0; n < 25; ++n)
            GetDeskMgr()->NewDeskOfType("Desk " + std::to_string(n), DESK_PLAIN);
        m_favourites = CopyMenuMgrX::Get().GetFolders();
        std::vector<FolderId> favourites;
        for (FolderId id = 0x101; id < 0x101 + CopyMenuMgrX::kMaxFolders; ++id)
            favourites.push_back(id);
        CopyMenuMgrX::Get().SetFolders(favourites);
        MDIWinClass::ForgetDefaults();
        BindAppCommands(&m_app);
        CreateGlobalCmdHandlers();
        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 1000, 700);
        m_frame->Show();
    }
    void TearDown() override
    {
        if (m_book)
            m_book->DestroyWindow();
        if (m_frame)
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
        DestroyGlobalCmdHandlers();
        CopyMenuMgrX::Get().SetFolders(m_favourites);
        browsertest::DestroyDeskMgr();
        MDIWinClass::ForgetDefaults();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        Resources::SetArchiveAccess(m_access);
    }
    // An address book without contacts over the folders.
    void LoadBook()
    {
        const std::string dir = testsupport::MakeTempDir("menu-book");
        testsupport::WriteFileText(dir + "/contact.xml",
                                   "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"></addressbook>\n");
        m_bookStore.Load(dir, &m_zones, &m_personas);
    }

    static constexpr FolderId kOutbox = 0x20;
    // A private data directory with its own folder manager, first of all.
    bookwindows::FolderZones m_zones;
    bookwindows::TestPersonas m_personas;
    ZabMgr m_bookStore;
    Resources::ArchiveAccess* m_access = nullptr;
    PelboMainWinX* m_frame = nullptr;
    TheFrame* m_book = nullptr;
    wxEvtHandler m_app;
    std::vector<FolderId> m_favourites;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
};

TEST_F(MenuHeightTest, NoMenuOfTheProgramIsTallerThanTheScreen)
{
    // The measure tells: a menu of 40 items does not fit.
    wxMenu tooLong;
    for (int n = 0; n < 40; ++n)
        tooLong.Append(wxID_ANY, "Item");
    ASSERT_GT(MenuHeight(&tooLong), kScreenHeight);

    std::vector<Measured> menus;
    MeasureBar(m_frame, "main window", menus);
    ASSERT_NE(browsetest::OpenLaidOutBrowser(900, 600), nullptr);
    MeasureBar(m_frame, "browse window", menus);
    // New Mail Message, as the menu runs it: the composition window's bar replaces the
    // browser's.
    wxCommandEvent mail(wxEVT_MENU, CM_ARTICLEMAIL);
    ASSERT_TRUE(m_frame->ProcessEvent(mail));
    ASSERT_FALSE(MsgWinMap::Get().Windows().empty());
    MeasureBar(m_frame, "composition window", menus);
    LoadBook();
    m_book = new TheFrame(m_bookStore, nullptr, wxID_ANY, "Pelbo", wxPoint(100, 100), wxSize(800, 600),
                          wxDEFAULT_FRAME_STYLE);
    m_book->Show();
    MeasureBar(m_book, "address-book window", menus);
    for (const std::string& name : ArchiveMenus()) {
        std::unique_ptr<wxMenu> menu(Resources::LoadMenu(name.c_str()));
        ASSERT_TRUE(menu) << name;
        Measure(m_frame, menu.get(), menu.get(), name, menus);
    }

    ASSERT_GT(menus.size(), 100u);
    size_t tallest = 0;
    for (size_t i = 0; i < menus.size(); ++i) {
        EXPECT_LE(menus[i].height, kScreenHeight)
            << menus[i].path << ": " << menus[i].height << " pixels, " << menus[i].entries << " entries";
        if (menus[i].height > menus[tallest].height)
            tallest = i;
    }
    std::cout << "[ the tallest menu: " << menus[tallest].path << ", " << menus[tallest].height << " pixels, "
              << menus[tallest].entries << " entries ]" << std::endl;
}

} // namespace menuheighttest
