// The log window: opened from the Window menu once, fed by the task manager while it
// is open, at most a thousand rows that follow the end only from the last row, and
// messages cut by characters.
#include "base/StartLog.h"
#include "platform/CodePage.h"
#include "settings/IniFile.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/LogWin.h"
#include "shell/frame/MainWin.h"
#include "tasks/TaskMgr.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/MDIWinClass.h"
#include "ui/Menus.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each test gets a real main frame and a LogWinEvtHandler, but no log window: the tests open that
// through the menu command, so the opening itself is under test too. The handler is made last and
// dropped before the frame.
class LogWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        // The tests open real windows, so the two INI blocks are copied here and written back in
        // TearDown; otherwise what one test leaves in them would reach the next.
        for (const char* block : {"Windows", "WindowDefaults"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        MDIWinClass::ForgetDefaults();
        frame = new PelboMainWinX();
        frame->SetSize(0, 0, 900, 600);
        frame->Enable();
        frame->Show();
        m_handler = std::make_unique<LogWinEvtHandler>();
    }
    void TearDown() override
    {
        // Get returns null when the test never opened the window or already destroyed it. The log
        // window goes first, while the handler and the frame it was opened through still exist.
        if (LogWin* window = LogWin::Get())
            window->Destroy();
        m_handler.reset();
        frame->Destroy();
        // wxWidgets only queues a top-level window for deletion in Destroy; idle processing
        // deletes it. This has to happen before the blocks are put back, so that nothing the dying
        // frame does can follow the restore.
        wxTheApp->ProcessIdle();
        // A block that was absent before the test is written back as empty text.
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        MDIWinClass::ForgetDefaults();
    }
    void Command(int id)
    {
        // The event goes straight to the frame and is handled before ProcessEvent returns, so
        // callers can look at the result at once without running an event loop.
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessEvent(event);
    }
    LogList* OpenList()
    {
        // The result is null when the command opened no window, so callers assert on it before
        // use.
        Command(CM_WINDOWLOG);
        return LogWin::Get() ? LogWin::Get()->GetList() : nullptr;
    }
    // The message part of a row: what follows the time and its three blanks.
    static wxString Message(LogList* list, int row)
    {
        // Find gives the first run of three blanks, so later blanks inside the message are kept. A
        // row without the separator yields an empty string, which fails the comparison in the test
        // instead of passing unnoticed.
        const wxString text = list->GetString(unsigned(row));
        const int at = text.Find("   ");
        return at == wxNOT_FOUND ? wxString() : text.Mid(size_t(at) + 3);
    }

    PelboMainWinX* frame = nullptr;

private:
    std::unique_ptr<LogWinEvtHandler> m_handler;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
};

} // namespace

TEST_F(LogWinTest, TheWindowMenuOpensOneLogWindowWhichTheTaskManagerFeeds)
{
    std::unique_ptr<wxMenu> windows(Resources::LoadMenu("MENU_WINDOW"));
    ASSERT_TRUE(windows);
    ASSERT_NE(windows->FindItem(CM_WINDOWLOG), nullptr);
    EXPECT_EQ(windows->FindItem(CM_WINDOWLOG)->GetItemLabelText(), "Log");
    ASSERT_NE(windows->FindItem(CM_WINDOWTASKMON), nullptr);
    EXPECT_EQ(windows->FindItem(CM_WINDOWTASKMON)->GetItemLabelText(), "Task Monitor");

    // With the start log closed, the changes of IsLogging below can be put down to the window
    // alone.
    ASSERT_FALSE(StartLog::IsOpen());
    EXPECT_FALSE(IsLogWindowOpen());
    EXPECT_FALSE(TaskMgr::Get()->IsLogging(false)) << "no screen lines are built without the window";
    wxUpdateUIEvent update(CM_WINDOWLOG);
    frame->ProcessEvent(update);
    // A new wxUpdateUIEvent starts out not enabled, so true here also proves that a handler
    // answered it.
    EXPECT_TRUE(update.GetEnabled());

    Command(CM_WINDOWLOG);
    LogWin* window = LogWin::Get();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsLogWindowOpen());
    EXPECT_EQ(frame->GetDocHost()->GetActiveChild(), window);
    EXPECT_EQ(window->GetTitle(), "Log");
    EXPECT_EQ(window->GetToolbarId(), LogWin::kToolbar);
    EXPECT_TRUE(TaskMgr::Get()->IsLogging(false));
    window->GetList()->SetSize(600, 300);
    AddLogLine(1700000000, "Connecting to news.example");
    ASSERT_EQ(window->GetList()->GetCount(), 1u);
    EXPECT_EQ(Message(window->GetList(), 0), "Connecting to news.example");

    // Again: the same window comes forward, no second one.
    Command(CM_WINDOWLOG);
    EXPECT_EQ(LogWin::Get(), window);
    EXPECT_EQ(frame->GetDocHost()->GetWindows().size(), 1u);

    // Closed: the lines are no longer built, and the next command opens a new one.
    window->Destroy();
    // Asked right after Destroy and before any idle processing: the open state must already be
    // gone when that call returns.
    EXPECT_FALSE(IsLogWindowOpen());
    EXPECT_FALSE(TaskMgr::Get()->IsLogging(false));
    AddLogLine(1700000000, "nobody reads this");
    wxTheApp->ProcessIdle();
    LogList* list = OpenList();
    ASSERT_NE(list, nullptr);
    // Zero covers both lines: the one shown in the closed window and the one added while no window
    // was open.
    EXPECT_EQ(list->GetCount(), 0u) << "rows are not kept when the window closes";
}

TEST_F(LogWinTest, ScreenshotOfTheLogWindow)
{
    LogList* list = OpenList();
    ASSERT_NE(list, nullptr);
    const char* lines[] = {"Get new headers for local.test: Connecting to news.example (127.0.0.1)",
                           "Get new headers for local.test: 200 news.example InterNetNews NNRP server ready",
                           "Get new headers for local.test: Retrieving 120 headers",
                           "Check mail for mrose: The server refused the connection; retried in 30 seconds"};
    for (int i = 0; i < 4; ++i)
        AddLogLine(1700000000 + 7 * i, lines[i]);
    uitest::Pump(100);
    uitest::Screenshot(frame, "LogWin");
    EXPECT_EQ(list->GetCount(), 4u);
}

TEST_F(LogWinTest, AThousandRowsAtMostAndTheEndIsFollowedOnlyFromTheLastRow)
{
    LogList* list = OpenList();
    ASSERT_NE(list, nullptr);
    list->SetSize(600, 300);
    for (int i = 1; i <= LogList::kMaxRows; ++i)
        AddLogLine(1700000000 + i, "line " + std::to_string(i));
    ASSERT_EQ(int(list->GetCount()), LogList::kMaxRows);
    // No row was selected by the test, so adding rows must itself have moved the selection to the
    // end.
    EXPECT_EQ(list->GetSelection(), LogList::kMaxRows - 1) << "the last row stays in view";

    // The 1001st drops the oldest.
    AddLogLine(1700002000, "line 1001");
    ASSERT_EQ(int(list->GetCount()), LogList::kMaxRows);
    EXPECT_EQ(Message(list, 0), "line 2");
    EXPECT_EQ(Message(list, LogList::kMaxRows - 1), "line 1001");
    EXPECT_EQ(list->GetSelection(), LogList::kMaxRows - 1);

    // An older row selected: new rows neither move the selection nor scroll.
    list->SetFirstItem(495);
    list->SetSelection(500);
    uitest::Pump(20);
    // The row is remembered by its text, not its index: each of the three new lines drops one row
    // at the top, so the text at index 500 ends up at 497.
    const wxString chosen = list->GetString(500);
    const int top = list->GetTopItem();
    // At the very top the first visible row would be among the three dropped, and the comparison
    // of the top text below could not hold.
    ASSERT_GE(top, 1);
    const wxString topText = list->GetString(unsigned(top));
    for (int i = 0; i < 3; ++i)
        AddLogLine(1700003000 + i, "later " + std::to_string(i));
    uitest::Pump(20);
    ASSERT_NE(list->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(list->GetString(unsigned(list->GetSelection())), chosen);
    EXPECT_EQ(list->GetString(unsigned(list->GetTopItem())), topText);
    EXPECT_EQ(Message(list, LogList::kMaxRows - 1), "later 2");
}

TEST_F(LogWinTest, LongMessagesAreCutAtFourHundredCharactersNeverInsideOne)
{
    LogList* list = OpenList();
    ASSERT_NE(list, nullptr);
    AddLogLine(1700000000, std::string(500, 'x'));
    EXPECT_EQ(Message(list, 0), wxString(LogList::kMaxText, 'x'));

    // A character the code page writes in more than one byte counts once.
    std::string accented;
    // There are 450 characters, above the limit of 400. If the code page takes two bytes for each,
    // that is 900 bytes, and a cut at 400 bytes would keep only 200 characters.
    for (int i = 0; i < 450; ++i)
        accented += platform::Utf8ToAnsi("\xC3\xA9");
    AddLogLine(1700000001, accented);
    EXPECT_EQ(Message(list, 1), wxString(LogList::kMaxText, wxUniChar(0xE9)));
    // The time comes first, in the default date pattern.
    EXPECT_TRUE(list->GetString(0).StartsWith(LogList::FormatRow(1700000000, "").BeforeFirst(' ')));
}
