/*
 * Drives the small shell windows (bitmap buttons, min/max windows and a tab strip) with hand-made
 * events and checks their state, their drawing and what they send. Each test creates its windows
 * below one host, which records the id and sender of arriving menu commands, while a sibling
 * window records right clicks. Input goes directly to a window's event handler, so results can be
 * checked on the next line; the event loop is pumped only where placement, painting or deletion
 * has to catch up.
 */
#include "options/Colors.h"
#include "settings/Params.h"
#include "shell/frame/SmallWindows.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <vector>

namespace {

// A frame whose menu commands and right clicks are recorded.
class SmallWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
        frame = new wxFrame(nullptr, wxID_ANY, "small windows");
        frame->SetSize(0, 0, 400, 120);
        // the frame's only child fills it; the windows under test go inside
        host = new wxWindow(frame, wxID_ANY);
        // Command events propagate from child to parent, so this one binding hears the windows
        // under test without knowing them.
        host->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            commands.push_back(e.GetId());
            sources.push_back(e.GetEventObject());
        });
        target = new wxWindow(host, wxID_ANY, wxPoint(200, 40), wxSize(100, 50));
        target->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { rightAt.push_back(e.GetPosition()); });
        target->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) { rightAt.push_back(e.GetPosition()); });
        frame->Show();
    }
    void TearDown() override
    {
        // Destroy() on a top-level window only queues the deletion, and idle processing carries it
        // out. The children go with the frame, so tests never delete what they create. The
        // handlers capture this fixture, hence the teardown here.
        frame->Destroy();
        wxTheApp->ProcessIdle();
        uitest::Pump(10);
    }
    // The position is in client coordinates of w and may lie outside it, as for a captured mouse.
    // No button flags are set in the event, so a motion does not report the left button as held.
    static void Mouse(wxWindow* w, wxEventType type, int x, int y)
    {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(w);
        e.SetId(w->GetId());
        w->GetEventHandler()->ProcessEvent(e);
    }
    // The host owns the result. Buttons made in one test share command 4321 and overlap at (10,
    // 10), which does not matter because events are addressed to a window, not a screen position.
    BitmapMiniButton* MakeButton(bool sticky, wxWindow* right = nullptr)
    {
        auto* b = new BitmapMiniButton(host, right, 4321, 0, sticky, "BITMAP_UPDATES", "BITMAP_UPDATEM", nullptr);
        b->Move(10, 10);
        return b;
    }

    wxFrame* frame = nullptr;
    wxWindow* host = nullptr;
    wxWindow* target = nullptr;
    // Grows in step with sources: sources[i] is the sender of commands[i].
    std::vector<int> commands;
    std::vector<wxObject*> sources;
    std::vector<wxPoint> rightAt;
};

TEST_F(SmallWindowsTest, AClickSendsTheCommandOnlyWhenReleasedOnTheButton)
{
    BitmapMiniButton* b = MakeButton(false);
    const wxSize image = b->GetImageSize();
    ASSERT_GT(image.x, 0);
    // The button adds 5 pixels to each side length, so a 16 x 15 image would give 21 x 20.
    EXPECT_EQ(wxSize(image.x + 5, image.y + 5), b->GetBestSize());
    EXPECT_EQ(b->GetBestSize(), b->GetSize());

    Mouse(b, wxEVT_LEFT_DOWN, 3, 3);
    EXPECT_TRUE(b->IsPressed());
    EXPECT_TRUE(b->IsDrawnPushed());
    // x = 200 is off the button as long as the image is at most 195 pixels wide.
    Mouse(b, wxEVT_MOTION, 200, 3);   // dragged off
    EXPECT_FALSE(b->IsDrawnPushed());
    Mouse(b, wxEVT_LEFT_UP, 200, 3);
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(b->IsPressed());

    Mouse(b, wxEVT_LEFT_DOWN, 3, 3);
    Mouse(b, wxEVT_MOTION, -5, 3);
    Mouse(b, wxEVT_MOTION, 4, 4);     // and back on
    EXPECT_TRUE(b->IsDrawnPushed());
    Mouse(b, wxEVT_LEFT_UP, 4, 4);
    // Comparing the whole list also catches a duplicate command. It has to be an ASSERT because
    // sources[0] is read next.
    ASSERT_EQ(std::vector<int>{4321}, commands);
    EXPECT_EQ(b, sources[0]);
    EXPECT_FALSE(b->HasCapture());
}

TEST_F(SmallWindowsTest, LosingFocusOrCaptureCancelsThePress)
{
    BitmapMiniButton* b = MakeButton(false);
    Mouse(b, wxEVT_LEFT_DOWN, 3, 3);
    wxFocusEvent lost(wxEVT_KILL_FOCUS, b->GetId());
    lost.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(b->IsPressed());
    Mouse(b, wxEVT_LEFT_UP, 3, 3);
    EXPECT_TRUE(commands.empty());

    Mouse(b, wxEVT_LEFT_DOWN, 3, 3);
    ASSERT_TRUE(b->IsPressed());
    // ReleaseMouse() asserts when the window does not hold the capture, hence the check. The loss
    // is then reported by hand.
    if (b->HasCapture())
        b->ReleaseMouse();
    wxMouseCaptureLostEvent gone(b->GetId());
    gone.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(gone);
    EXPECT_FALSE(b->IsPressed());
    Mouse(b, wxEVT_LEFT_UP, 3, 3);
    EXPECT_TRUE(commands.empty());
}

TEST_F(SmallWindowsTest, RightClicksReachTheTargetAtItsOwnPositions)
{
    BitmapMiniButton* b = MakeButton(false, target);
    // the button is at (10, 10) and the target at (200, 40) in the same parent, once
    // the window system has placed them
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return target->GetScreenPosition() - b->GetScreenPosition() == wxPoint(190, 30); }));
    // (5, 6) on the button is (15, 16) in the host and (-185, -24) in the target; negative values
    // are right here, as the button lies above and to the left.
    Mouse(b, wxEVT_RIGHT_DOWN, 5, 6);
    Mouse(b, wxEVT_RIGHT_UP, 7, 8);
    ASSERT_EQ(2u, rightAt.size());
    EXPECT_EQ(wxPoint(5 + 10 - 200, 6 + 10 - 40), rightAt[0]);
    EXPECT_EQ(wxPoint(7 + 10 - 200, 8 + 10 - 40), rightAt[1]);
    EXPECT_TRUE(commands.empty());
    // without a target nothing is forwarded
    BitmapMiniButton* alone = MakeButton(false);
    Mouse(alone, wxEVT_RIGHT_DOWN, 5, 6);
    EXPECT_EQ(2u, rightAt.size());
}

TEST_F(SmallWindowsTest, ASetStickyButtonDrawsPushed)
{
    BitmapMiniButton* sticky = MakeButton(true);
    BitmapMiniButton* plain = MakeButton(false);
    EXPECT_FALSE(sticky->IsDrawnPushed());
    sticky->SetState(true);
    plain->SetState(true);
    EXPECT_TRUE(sticky->IsDrawnPushed());
    EXPECT_FALSE(plain->IsDrawnPushed());

    // The pushed bevel has the dark line on top, the raised one the highlight.
    auto topLeftPixel = [](BitmapMiniButton* button) {
        wxBitmap canvas(button->GetSize());
        wxMemoryDC dc(canvas);
        // A derived class may name a protected member through itself, and the resulting member
        // pointer can be applied to a plain BitmapMiniButton without a cast.
        struct Drawer : BitmapMiniButton {
            static void Into(BitmapMiniButton* b, wxDC& dc) { (b->*(&Drawer::Draw))(dc); }
        };
        Drawer::Into(button, dc);
        // The bitmap must be deselected before it is read, or the drawing may not be complete in
        // it.
        dc.SelectObject(wxNullBitmap);
        wxImage image = canvas.ConvertToImage();
        return wxColour(image.GetRed(2, 0), image.GetGreen(2, 0), image.GetBlue(2, 0));
    };
    EXPECT_EQ(GetColor(CLR_MiniBevelDark), topLeftPixel(sticky));
    EXPECT_EQ(GetColor(CLR_MiniBevelHighlight), topLeftPixel(plain));
}

TEST_F(SmallWindowsTest, TabClicksSelectAndSendTheValue)
{
    // Each entry pairs the string id of a label with the command sent when that tab is selected.
    const TabsWinEntry table[] = {{13860, 701}, {13861, 702}, {13864, 703}};
    auto* tabs = new TabsWin(host, table, 3);
    tabs->SetSize(0, 60, 400, tabs->GetTabHeight());
    EXPECT_EQ(0, tabs->GetSelection());
    EXPECT_EQ(Resources::GetString(13861), tabs->GetLabel(1));
    EXPECT_FALSE(tabs->AcceptsFocus());
    const int w = tabs->GetTabWidth();
    ASSERT_GT(w, 0);
    // With a tab width of 50 the three clicks land at x = 51, 149 and 150: inside the second tab,
    // on the last pixel of the third, and just past it.
    Mouse(tabs, wxEVT_LEFT_DOWN, w + 1, 3);
    EXPECT_EQ(1, tabs->GetSelection());
    Mouse(tabs, wxEVT_LEFT_DOWN, 3 * w - 1, 3);
    EXPECT_EQ(2, tabs->GetSelection());
    Mouse(tabs, wxEVT_LEFT_DOWN, 3 * w, 3);   // beyond the last tab
    EXPECT_EQ(2, tabs->GetSelection());
    // Exactly two entries show that neither creating the strip nor the click past the end sent a
    // command.
    EXPECT_EQ((std::vector<int>{702, 703}), commands);
    EXPECT_EQ(tabs, sources[0]);
}

TEST_F(SmallWindowsTest, TheHeaderFontLaysTheStripOutAgain)
{
    const std::string savedFont = GetParamString(PRM_View_HeaderFont);
    const TabsWinEntry table[] = {{13860, 1}, {13861, 2}};
    auto* tabs = new TabsWin(host, table, 2);
    SetParamString(PRM_View_HeaderFont, "Sans,80,1,0,0,0,0,0");
    ParamsChangedEvent small;
    small.SetChanged(PRM_View_HeaderFont);
    tabs->GetEventHandler()->ProcessEvent(small);
    // Kept as numbers because the next event changes the strip. The test compares two sizes rather
    // than fixed values, since font metrics differ between machines.
    const int smallWidth = tabs->GetTabWidth(), smallHeight = tabs->GetTabHeight();
    SetParamString(PRM_View_HeaderFont, "Sans,200,1,0,0,0,0,0");
    ParamsChangedEvent large;
    large.SetChanged(PRM_View_HeaderFont);
    tabs->GetEventHandler()->ProcessEvent(large);
    // The parameter outlives this test, so it is put back; the strip has already measured itself
    // with the large font.
    SetParamString(PRM_View_HeaderFont, savedFont);
    EXPECT_GT(tabs->GetTabWidth(), smallWidth);
    EXPECT_GT(tabs->GetTabHeight(), smallHeight);
    EXPECT_EQ(tabs->GetTabHeight(), tabs->GetSize().y);
    EXPECT_GE(tabs->GetLabelTop(), 0);
}

TEST_F(SmallWindowsTest, ScreenshotOfTheSmallWindows)
{
    auto* panel = new wxWindow(host, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* raised = new BitmapMiniButton(panel, nullptr, 1, 0, true, "BITMAP_UPDATES", "BITMAP_UPDATEM", nullptr);
    auto* pushed = new BitmapMiniButton(panel, nullptr, 2, 0, true, "BITMAP_NUPDATES", "BITMAP_NUPDATEM", nullptr);
    pushed->SetState(true);
    auto* maximise = new MinMaxWin(panel);
    auto* restore = new MinMaxWin(panel);
    restore->SetState(true);
    const TabsWinEntry table[] = {{13860, 1}, {13861, 2}};
    auto* tabs = new TabsWin(panel, table, 2);
    for (wxWindow* w : std::initializer_list<wxWindow*>{raised, pushed, maximise, restore})
        sizer->Add(w, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    // Proportion 1 gives the strip the width the buttons leave over. With the panel 40 high and a
    // border of 4, it becomes 32 high.
    sizer->Add(tabs, 1, wxALL | wxEXPAND, 4);
    panel->SetSizer(sizer);
    panel->SetSize(0, 0, 400, 40);
    panel->Layout();
    EXPECT_EQ(MinMaxWin::kCommand, maximise->GetCommand());
    EXPECT_EQ(Resources::GetString(MinMaxWin::kTooltip), WxToAnsi(maximise->GetToolTipText()));
    EXPECT_EQ(Resources::GetString(TabsWin::kTooltip), WxToAnsi(tabs->GetToolTipText()));
    // Gives the windows time to paint before the picture is taken.
    uitest::Pump(50);
    uitest::Screenshot(panel, "SmallWindows");
}

} // namespace
