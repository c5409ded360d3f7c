// Help: the book PELBO.HTB in the shared folder shown by the help viewer at a topic,
// its contents, index and search page; a missing or broken book reported with its
// path and tried again at the next request; the Help menu filled once; and every help
// id the program's code passes reaching a page of the book.
#include "base/ModalHook.h"
#include "base/XError.h"
#include "settings/ProgramPaths.h"
#include "shell/app/AppSteps.h"
#include "shell/frame/HelpMgr.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/options/GroupPropPanel.h"
#include "ui/resources/ControlPanel.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdata.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/notebook.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string BuiltBook() { return testsupport::BuildDir() + "/" + HelpMgrX::kBookName; }

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        m_shared = testsupport::MakeTempDir("help") + "/";
        SetSharedDirectory(m_shared);
    }
    void TearDown() override
    {
        HelpMgrX::Get().CloseAll();
        wxTheApp->ProcessIdle();
    }
    void InstallBook() { testsupport::WriteFileText(m_shared + HelpMgrX::kBookName, testsupport::ReadFileText(BuiltBook())); }
    static wxHtmlHelpWindow* Window() { return HelpMgrX::Get().GetController()->GetHelpWindow(); }
    static wxString OpenedPage() { return Window()->GetHtmlWindow()->GetOpenedPage(); }
    // The navigation notebook's page that shows: its label.
    static wxString NavigationPage()
    {
        wxNotebook* notebook = nullptr;
        std::function<void(wxWindow*)> find = [&](wxWindow* parent) {
            for (wxWindow* child : parent->GetChildren())
                if (!notebook) {
                    notebook = dynamic_cast<wxNotebook*>(child);
                    if (!notebook)
                        find(child);
                }
        };
        find(Window());
        return notebook ? notebook->GetPageText(size_t(notebook->GetSelection())) : wxString();
    }

    std::string m_shared;

private:
    testsupport::ScopedProgramPaths m_paths;
};

// The help ids the program's code passes to dialogs, pages, boxes and the topic
// commands, as its sources write them: constants named for help, page ids (which are
// the pages' help ids), the number after a layout name, boxes with a help topic and
// topics shown directly. Control ids of Help buttons and parameters are not topics.
std::set<int> HelpIdsInSources()
{
    const std::regex patterns[] = {
        std::regex(R"re(\b(\w*(?:[Hh]elp|HELP)\w*)\s*=\s*(\d{3,5})\b)re"),
        std::regex(R"re(\b(PAGE_\w*|\w*PageId)\s*=\s*(\d{3,5})\b)re"),
        std::regex(R"re("((?:DLG|PNL)_\w+)"\s*,\s*(\d{3,5})\b)re"),
        std::regex(R"re((MessageBoxMsgHelp)\([^,;]*,[^,;]*,\s*(\d{3,5})\b)re"),
        std::regex(R"re((ShowHelpTopic)\((\d{3,5})\))re"),
    };
    const std::set<std::string> skipped = {"tests", "bench", "fuzz", "tools", "resources", "cmake", "generated"};
    std::set<int> ids;
    namespace fs = std::filesystem;
    const fs::path root = testsupport::SourceDir();
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), root);
        const std::string top = relative.begin()->string();
        if (it->is_directory()) {
            if (it.depth() == 0 && (skipped.count(top) || top.rfind("build", 0) == 0 || top[0] == '.'))
                it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (extension != ".cpp" && extension != ".h")
            continue;
        std::istringstream lines(testsupport::ReadFileText(it->path().string()));
        for (std::string text; std::getline(lines, text);) {
            // The patterns are slow; most lines name none of their words.
            if (text.find("elp") == std::string::npos && text.find("HELP") == std::string::npos &&
                text.find("PAGE_") == std::string::npos && text.find("PageId") == std::string::npos &&
                text.find("\"DLG_") == std::string::npos && text.find("\"PNL_") == std::string::npos)
                continue;
            for (const std::regex& pattern : patterns)
                for (std::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m) {
                    const std::string name = (*m)[1].str();
                    if (name.find("Text") != std::string::npos || name.find("TEXT") != std::string::npos ||
                        name.rfind("ID_", 0) == 0 || name.rfind("IDC_", 0) == 0 || name.rfind("PRM_", 0) == 0)
                        continue;
                    ids.insert(std::stoi((*m)[2].str()));
                }
        }
    }
    return ids;
}

} // namespace

TEST_F(HelpTest, WithoutTheBookEachRequestNamesItsPathAndTheNextOneTriesAgain)
{
    const std::string path = m_shared + HelpMgrX::kBookName;
    try {
        HelpMgrX::Get().ShowContents();
        FAIL() << "no error without the book";
    } catch (const XError& error) {
        EXPECT_EQ(error.GetMsgId(), 13167);
        EXPECT_EQ(error.GetCode(), MakeXErrorCode(2, 239, 242));
        EXPECT_NE(error.GetText().find(path), std::string::npos) << error.GetText();
    }
    EXPECT_FALSE(HelpMgrX::Get().IsLoaded());

    // Through the topic hook (a dialog's Help button) the error is a box.
    const HelpTopicHook previous = SetHelpTopicHook(nullptr);
    ShutdownHook previousStep = SetShutdownHook(ShutdownStep::Help, nullptr);
    InstallHelp();
    {
        uitest::BoxRecorder boxes;
        ShowHelpTopic(20269);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].text.find(path), std::string::npos) << boxes.seen[0].text;
    }
    SetHelpTopicHook(previous);
    SetShutdownHook(ShutdownStep::Help, previousStep);

    // The book installed, the next request shows it without a restart.
    InstallBook();
    HelpMgrX::Get().ShowContents();
    EXPECT_TRUE(HelpMgrX::Get().IsLoaded());
    EXPECT_TRUE(HelpMgrX::Get().IsShown());
    ASSERT_NE(HelpMgrX::Get().GetController()->GetFrame(), nullptr);
    EXPECT_TRUE(HelpMgrX::Get().GetController()->GetFrame()->IsShown());
    EXPECT_EQ(NavigationPage(), "Contents");
}

TEST_F(HelpTest, ABookThatDoesNotLoadIsAnErrorOfItsOwn)
{
    testsupport::WriteFileText(m_shared + HelpMgrX::kBookName, "not a zip archive");
    try {
        HelpMgrX::Get().ShowIndex();
        FAIL() << "a broken book loaded";
    } catch (const XError& error) {
        EXPECT_EQ(error.GetMsgId(), 13168);
        EXPECT_EQ(error.GetCode(), MakeXErrorCode(2, 239, 236));
    }
    EXPECT_FALSE(HelpMgrX::Get().IsLoaded());
}

TEST_F(HelpTest, TopicsOpenTheirPagesAndTheIndexAndSearchTheirPanels)
{
    InstallBook();
    HelpMgrX::Get().ShowTopic(20269);
    EXPECT_TRUE(OpenedPage().Contains("folders.htm")) << OpenedPage();
    HelpMgrX::Get().ShowTopic(10392);
    EXPECT_TRUE(OpenedPage().Contains("tasks.htm")) << OpenedPage();

    // An id the book does not know: the contents.
    HelpMgrX::Get().ShowTopic(99999);
    EXPECT_EQ(NavigationPage(), "Contents");
    HelpMgrX::Get().ShowIndex();
    EXPECT_EQ(NavigationPage(), "Index");
    HelpMgrX::Get().ShowSearch();
    EXPECT_EQ(NavigationPage(), "Search");
    uitest::Pump(100);
    uitest::Screenshot(HelpMgrX::Get().GetController()->GetFrame(), "HelpWindow");

    // The exit's step closes the window; the next request loads the book again.
    HelpMgrX::Get().CloseAll();
    EXPECT_FALSE(HelpMgrX::Get().IsShown());
    EXPECT_FALSE(HelpMgrX::Get().IsLoaded());
    wxTheApp->ProcessIdle();
    HelpMgrX::Get().ShowContents();
    EXPECT_TRUE(HelpMgrX::Get().IsShown());
}

TEST_F(HelpTest, EveryHelpIdOfTheProgramReachesAPageOfTheBook)
{
    std::set<int> ids = HelpIdsInSources();
    ASSERT_GT(ids.size(), 120u) << "the sources were not read";
    // Ids the sources compute: the folder property pages for the defaults, a folder
    // and a scheme; the topic commands of the Help menu; the message ids the
    // joining's refusals pass as their topics; finding in the folder pane.
    for (int page = 0; page < PAGE_COUNT; ++page)
        for (bool defaults : {false, true})
            for (bool scheme : {false, true})
                ids.insert(GroupPropPageHelpId(GroupPropPage(page), defaults, scheme));
    for (int id : {int(CM_HELPGETTINGSTARTED), int(CM_HELPHOWTO), 10285, 11184, 11185, 11186, 11197, 256})
        ids.insert(id);
    ids.erase(0);

    wxHtmlHelpData book;
    ASSERT_TRUE(book.AddBook(AnsiToWx(BuiltBook())));
    std::vector<int> missing;
    for (int id : ids)
        if (book.FindPageById(id).empty())
            missing.push_back(id);
    EXPECT_TRUE(missing.empty()) << "help ids without a contents entry: " << testing::PrintToString(missing);
}

// The contents list a topic once: entries that share a parent have names of their own,
// however many help ids lead to one page.
TEST_F(HelpTest, TheContentsNameEachEntryOnceBesideItsSiblings)
{
    wxHtmlHelpData book;
    ASSERT_TRUE(book.AddBook(AnsiToWx(BuiltBook())));
    const wxHtmlHelpDataItems& items = book.GetContentsArray();
    ASSERT_GT(items.GetCount(), 100u);
    std::set<std::pair<const wxHtmlHelpDataItem*, wxString>> seen;
    std::vector<std::string> twice;
    for (size_t i = 0; i < items.GetCount(); ++i)
        if (!seen.insert({items[i].parent, items[i].name}).second)
            twice.push_back(WxToAnsi(items[i].name));
    EXPECT_TRUE(twice.empty()) << "listed twice under one entry: " << testing::PrintToString(twice);
}

TEST_F(HelpTest, TheHelpMenuIsFilledFromItsLayoutOncePerMenu)
{
    std::unique_ptr<wxMenu> layout(Resources::LoadMenu("MENU_HELP"));
    ASSERT_TRUE(layout);
    HelpMenuMgr manager;
    std::unique_ptr<wxMenu> menu(Resources::LoadMenu("MENU_HELP"));
    ASSERT_TRUE(manager.IsManagedMenu(menu.get()));
    menu->Append(20999, "left by someone");
    manager.FillMenu(menu.get());
    ASSERT_EQ(menu->GetMenuItemCount(), layout->GetMenuItemCount());
    for (size_t i = 0; i < layout->GetMenuItemCount(); ++i) {
        EXPECT_EQ(menu->FindItemByPosition(i)->GetId(), layout->FindItemByPosition(i)->GetId());
        EXPECT_EQ(menu->FindItemByPosition(i)->GetItemLabel(), layout->FindItemByPosition(i)->GetItemLabel());
        EXPECT_EQ(menu->FindItemByPosition(i)->IsSeparator(), layout->FindItemByPosition(i)->IsSeparator());
    }
    // Filled once: what comes later stays.
    menu->Append(20999, "added later");
    manager.FillMenu(menu.get());
    EXPECT_EQ(menu->GetMenuItemCount(), layout->GetMenuItemCount() + 1);
    // A menu that holds the layout's items keeps them (an open menu is not rebuilt
    // under the pointer).
    std::unique_ptr<wxMenu> fresh(Resources::LoadMenu("MENU_HELP"));
    wxMenuItem* first = fresh->FindItemByPosition(0);
    manager.FillMenu(fresh.get());
    EXPECT_EQ(fresh->FindItemByPosition(0), first);
    EXPECT_EQ(fresh->GetMenuItemCount(), layout->GetMenuItemCount());
    // Another menu is filled in its turn.
    std::unique_ptr<wxMenu> second(Resources::LoadMenu("MENU_HELP"));
    second->Append(20999, "left by someone");
    manager.FillMenu(second.get());
    EXPECT_EQ(second->GetMenuItemCount(), layout->GetMenuItemCount());
}
