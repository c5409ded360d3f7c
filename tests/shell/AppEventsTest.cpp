#include "base/ModalHook.h"
#include "shell/app/AppEvents.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/app/ProductTexts.h"
#include "shell/frame/MainWin.h"
#include "ui/Resources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/panel.h>

TEST(AppEvents, AHandlersExceptionReachesTheWindowChainAsAnExceptionEvent)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "guard");
    wxPanel* panel = new wxPanel(frame);
    wxButton* button = new wxButton(panel, 7001, "b");
    std::vector<std::string> reported;
    frame->Bind(PELBO_EVT_EXCEPTION, [&](ExceptionEvent& e) {
        reported.push_back(e.GetText());
        EXPECT_EQ(e.GetFailingType(), wxEVT_BUTTON);
        EXPECT_EQ(e.GetFailingId(), 7001);
    });
    wxCommandEvent click(wxEVT_BUTTON, 7001);
    click.SetEventObject(button);
    struct Case {
        std::function<void()> thrower;
        std::string text;
    } cases[] = {
        {[] { throw std::runtime_error("disk gone"); }, "disk gone"},
        {[] { throw 42; }, "Internal error"},  // not a std::exception: the code's name
    };
    for (const auto& c : cases) {
        click.Skip(true);
        EXPECT_NO_THROW(CallGuarded(button, click, c.thrower));
        EXPECT_FALSE(click.GetSkipped());  // the failing event counts as handled
    }
    EXPECT_EQ(reported, (std::vector<std::string>{"disk gone", "Internal error"}));

    // A report that itself fails is shown, never offered again.
    testsupport::ScopedStrings strings({{11568, "Pelbo"}});
    std::vector<std::string> boxes;
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return int(ID_RESULT_OK);
    });
    ExceptionEvent report(click, "first");
    CallGuarded(frame, report, [] { throw std::runtime_error("while reporting"); });
    EXPECT_EQ(boxes, std::vector<std::string>{"while reporting"});
    SetMessageBoxHook(previous);
    frame->Destroy();
}

namespace {
int g_beeps = 0;
void CountBeep() { ++g_beeps; }
} // namespace

TEST(AppEvents, TwoErrorsGiveOneBoxAndOneBeep)
{
    testsupport::ScopedStrings strings({{11568, "Pelbo"}});
    BeepHook oldBeep = SetBeepHook(CountBeep);
    g_beeps = 0;
    int boxes = 0;
    MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest&) {
        ++boxes;
        ShowErrorMessage("the second error of the burst");
        return int(ID_RESULT_OK);
    });
    ShowErrorMessage("the first error");
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(g_beeps, 1);
    SetMessageBoxHook(previous);
    SetBeepHook(oldBeep);
}

TEST(AppEvents, PlatformFlagsAndTheMouseWheel)
{
    EXPECT_TRUE(IsWin95ShellOrLater());
    EXPECT_TRUE(IsWin2000OrLater());
    EXPECT_TRUE(IsVistaOrLater());
    EXPECT_FALSE(IsWin7OrLater());  // no taskbar overlay, no machine-wide associations
    EXPECT_TRUE(IsMouseWheelPresent());
}

TEST(AppEvents, EscapeCancelsTheFocusedWindowsDialog)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "esc");
    wxButton* button = new wxButton(frame, wxID_ANY, "b");
    int cancels = 0;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++cancels; }, 20384);
    EXPECT_EQ(HandleEscapeKey(button), 1);  // command 20384 climbed to the frame
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(HandleEscapeKey(nullptr), -1);
    wxFrame* plain = new wxFrame(nullptr, wxID_ANY, "plain");
    wxButton* other = new wxButton(plain, wxID_ANY, "c");
    EXPECT_EQ(HandleEscapeKey(other), -1);  // nobody handles it: the key goes on
    plain->Destroy();
    frame->Destroy();
}

// Escape in a grid's cell editor ends the edit; only above a grid or outside one does
// it cancel the dialog. Every window on the way up is looked at as a possible grid,
// the buttons and panels too.
TEST(AppEvents, EscapeInAGridsCellEditorIsLeftToTheGrid)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "grid");
    wxPanel* panel = new wxPanel(frame);
    wxGrid* grid = new wxGrid(panel, wxID_ANY);
    grid->CreateGrid(2, 2);
    wxButton* button = new wxButton(panel, wxID_ANY, "b");
    int cancels = 0;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++cancels; }, 20384);
    frame->Show();
    grid->SetGridCursor(0, 0);
    grid->EnableCellEditControl();
    ASSERT_TRUE(grid->IsCellEditControlShown());
    wxGridCellEditor* editor = grid->GetCellEditor(0, 0);
    wxWindow* control = editor->GetControl();
    editor->DecRef();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(HandleEscapeKey(control), -1);
    EXPECT_EQ(cancels, 0);
    grid->DisableCellEditControl();
    EXPECT_EQ(HandleEscapeKey(grid), 1);
    EXPECT_EQ(HandleEscapeKey(button), 1);
    EXPECT_EQ(cancels, 2);
    frame->Destroy();
}

// Escape that closes a menu of the bar is the menu's: the focused window's cancel
// command does not run too (the message list's hands the keyboard to the folder pane,
// which then answered the next menu's commands and greyed the message commands).
TEST(AppEvents, EscapeThatClosesAMenuIsLeftToTheMenu)
{
    Resources::Install();
    Resources::InitFrom({testsupport::BuildDir()}, "");
    auto* frame = new PelboMainWinX();
    wxButton* button = new wxButton(frame, wxID_ANY, "b");
    int cancels = 0;
    button->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++cancels; }, 20384);
    wxMenu menu;
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, &menu);
    frame->ProcessWindowEvent(open);
    ASSERT_TRUE(frame->IsMenuOpen());
    EXPECT_EQ(HandleEscapeKey(button), -1);
    EXPECT_EQ(cancels, 0);
    wxMenuEvent close(wxEVT_MENU_CLOSE, 0, &menu);
    frame->ProcessWindowEvent(close);
    EXPECT_FALSE(frame->IsMenuOpen());
    EXPECT_EQ(HandleEscapeKey(button), 1);
    EXPECT_EQ(cancels, 1);
    frame->Destroy();
}
