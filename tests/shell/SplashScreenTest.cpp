/*
 * Tests one window in its two uses: a start-up picture shown without a modal loop, and an about
 * box run modally. The layout and version text are checked as plain function results, without
 * opening a window. Window tests send made-up key and mouse events through the fixture. For the
 * about box, RunAbout hooks the message box call, queues a list of steps to run inside the modal
 * loop and hands back the closing result. A step therefore sees the state that the steps before it
 * left in the same box.
 */
#include "shell/diagnostics/SplashScreen.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/textctrl.h>

#include <functional>

namespace {

class SplashScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resources::Install();
        Resources::InitFrom({testsupport::BuildDir()}, "");
    }
    void TearDown() override
    {
        // wxWidgets deletes destroyed top-level windows later, at idle time. Running idle here
        // keeps a window from one test out of the next.
        wxTheApp->ProcessIdle();
        uitest::Pump(10);
    }

    // Hands the event straight to the window's handler, so the real mouse pointer plays no part
    // and the reaction has begun before this returns. Only the event type differs between calls;
    // the position is fixed.
    static void Click(wxWindow* window, wxEventType type)
    {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(40, 40));
        e.SetEventObject(window);
        e.SetId(window->GetId());
        window->GetEventHandler()->ProcessEvent(e);
    }

    // Runs the about box; the steps run inside its modal loop, one after another, each
    // once the last one's events were handled. Returns the closing result.
    int RunAbout(std::vector<std::function<void(SplashScreen&)>> steps)
    {
        // Stays -1 when the dialog never ran, for instance because the hook was not called or the
        // request's parent is no SplashScreen. The callers expect 0, so such a run fails instead
        // of passing unnoticed.
        int result = -1;
        MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
            EXPECT_EQ(request.dialogName, "SplashScreen");
            auto* box = dynamic_cast<SplashScreen*>(request.parent);
            if (!box)
                return int(ID_RESULT_CANCEL);
            // Queued before runDialog starts the modal loop, because that call blocks until the
            // box closes. The loop then picks up the queued work. Holding steps by reference works
            // since RunAbout is still on the stack all that time.
            box->CallAfter([box, &steps] {
                for (auto& step : steps) {
                    // A step may have closed the box; the steps left over are then dropped without
                    // a failure.
                    if (!box->IsModal())
                        return;
                    step(*box);
                    uitest::Pump(10);
                }
                if (box->IsModal()) {
                    ADD_FAILURE() << "the about box is still open after the last step";
                    // Without this the modal loop would wait forever and hang the test run. The
                    // value 99 also differs from the expected 0.
                    box->EndModal(99);
                }
            });
            result = request.runDialog();
            return result;
        });
        ShowAboutBox(nullptr);
        // The hook refers to locals of this function, so it must be replaced before they go out of
        // scope.
        SetMessageBoxHook(previous);
        return result;
    }
};

TEST(SplashGeometry, BoxesAndTextsFollowTheTextMetrics)
{
    // Texts are centred on a fixed x and boxes add a margin around them. In the first row the
    // version text starts at 347 - 120 / 2 = 287, and its box begins 6 to the left and is 120 + 11
    // = 131 wide. The base box takes the wider line: 128 - 100 / 2 = 78 for the text, 72 for the
    // box, with a height of 2 * 14 + 3 = 31.
    const struct {
        wxSize version;
        int lineHeight, width1, width2;
        wxRect versionBox;
        wxPoint versionText;
        wxRect baseBox;
        wxPoint line1, line2;
    } cases[] = {
        {{120, 13}, 14, 100, 80, {281, 137, 131, 16}, {287, 138}, {72, 297, 111, 31}, {78, 298}, {88, 312}},
        // Odd widths and heights round towards zero.
        {{121, 15}, 15, 81, 99, {281, 136, 132, 18}, {287, 137}, {73, 295, 110, 33}, {88, 296}, {79, 311}},
        {{0, 0}, 0, 0, 0, {341, 144, 11, 3}, {347, 145}, {122, 332, 11, 3}, {128, 333}, {128, 333}},
    };
    for (const auto& c : cases) {
        const SplashGeometry g = ComputeSplashGeometry(c.version, c.lineHeight, c.width1, c.width2);
        EXPECT_EQ(g.versionBox, c.versionBox) << c.version.x;
        EXPECT_EQ(g.versionText, c.versionText) << c.version.x;
        EXPECT_EQ(g.baseBox, c.baseBox) << c.version.x;
        EXPECT_EQ(g.baseLine1, c.line1) << c.version.x;
        EXPECT_EQ(g.baseLine2, c.line2) << c.version.x;
    }
}

TEST(SplashGeometry, TheVersionTextHasNoTrailingBlankWithoutAnEdition)
{
    {
        // The inner braces end this set of strings before the second set is put in place.
        testsupport::ScopedStrings strings({{10543, "Version"}, {10081, ""}});
        EXPECT_EQ(SplashVersionText(), "Version 7.20/32.1218");
    }
    testsupport::ScopedStrings strings({{10543, "Version"}, {10081, "Beta 2"}});
    EXPECT_EQ(SplashVersionText(), "Version 7.20/32.1218 Beta 2");
}

TEST_F(SplashScreenTest, AtStartUpKeysAreIgnoredAndAClickHides)
{
    SplashScreen* splash = ShowSplashScreen();
    ASSERT_NE(splash, nullptr);
    EXPECT_FALSE(splash->IsAboutMode());
    EXPECT_TRUE(splash->IsShown());
    EXPECT_TRUE(wxIsBusy());
    // The picture is the whole window: no caption, no border.
    EXPECT_EQ(splash->GetClientSize(), wxSize(480, 360));
    EXPECT_EQ(splash->GetWindowStyleFlag() & (wxCAPTION | wxRESIZE_BORDER), 0);
    EXPECT_EQ(splash->GetName(), "dialog");
    for (int key : {int(WXK_ESCAPE), int(WXK_RETURN), int(WXK_SPACE)})
        uitest::SendCharHook(splash, key);
    uitest::SendCharHook(splash, 'A', wxMOD_SHIFT);
    EXPECT_TRUE(splash->IsShown());
    EXPECT_FALSE(splash->IsCreditsArmed());
    Click(splash, wxEVT_RIGHT_DOWN);
    EXPECT_TRUE(splash->IsShown());
    // The click only hides the window; the object lives on, which is why it can still be asked for
    // its credits below and has to be destroyed by the test.
    Click(splash, wxEVT_LEFT_DOWN);
    EXPECT_FALSE(splash->IsShown());
    EXPECT_EQ(splash->GetCredits(), nullptr);
    splash->Destroy();
    uitest::Pump(10);
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(SplashScreenTest, TheAboutBoxClosesOnItsKeysAndClicks)
{
    // Each key gets a box of its own, since a box can close only once. The letter B goes first to
    // show that other keys leave it open.
    for (int key : {int(WXK_ESCAPE), int(WXK_RETURN), int(WXK_SPACE)}) {
        EXPECT_EQ(RunAbout({[](SplashScreen& box) { uitest::SendCharHook(&box, 'B'); },
                            [](SplashScreen& box) {
                                EXPECT_TRUE(box.IsModal());
                                EXPECT_TRUE(box.IsAboutMode());
                                EXPECT_FALSE(wxIsBusy());
                            },
                            [key](SplashScreen& box) { uitest::SendCharHook(&box, key); }}),
                  0)
            << key;
    }
    EXPECT_EQ(RunAbout({[](SplashScreen& box) { Click(&box, wxEVT_RIGHT_DOWN); }}), 0);
    EXPECT_EQ(RunAbout({[](SplashScreen& box) { Click(&box, wxEVT_LEFT_DOWN); }}), 0);
}

TEST_F(SplashScreenTest, ShiftAThenAClickShowsTheCreditsAndTheNextClickCloses)
{
    // Filled in by the second step and compared after the box has closed. An ASSERT inside a step
    // leaves only that step, so the final comparison also fails if the step stopped early.
    wxSize client;
    EXPECT_EQ(RunAbout({[](SplashScreen& box) {
                            // A without Shift arms nothing.
                            uitest::SendCharHook(&box, 'A');
                            EXPECT_FALSE(box.IsCreditsArmed());
                            uitest::SendCharHook(&box, 'A', wxMOD_SHIFT);
                            EXPECT_TRUE(box.IsCreditsArmed());
                        },
                        [&client](SplashScreen& box) {
                            Click(&box, wxEVT_LEFT_DOWN);
                            ASSERT_TRUE(box.IsModal());
                            wxTextCtrl* credits = box.GetCredits();
                            ASSERT_NE(credits, nullptr);
                            client = box.GetClientSize();
                            EXPECT_EQ(credits->GetName(), "text");
                            // The margin is a seventh of the client size, rounded down: 480 / 7 =
                            // 68 and 360 / 7 = 51. The control's size is then 480 - 136 = 344 by
                            // 360 - 102 = 258.
                            EXPECT_EQ(credits->GetPosition(), wxPoint(client.x / 7, client.y / 7));
                            EXPECT_EQ(credits->GetSize(),
                                      wxSize(client.x - 2 * (client.x / 7), client.y - 2 * (client.y / 7)));
                            EXPECT_FALSE(credits->IsEditable());
                            EXPECT_EQ(credits->GetValue(), SplashScreen::kCreditsText);
                            uitest::Screenshot(&box, "AboutBoxCredits");
                        },
                        [](SplashScreen& box) {
                            // A second Shift+A changes nothing.
                            wxTextCtrl* credits = box.GetCredits();
                            uitest::SendCharHook(&box, 'A', wxMOD_SHIFT);
                            EXPECT_EQ(box.GetCredits(), credits);
                            EXPECT_TRUE(box.IsModal());
                        },
                        [](SplashScreen& box) { Click(&box, wxEVT_LEFT_DOWN); }}),
              0);
    EXPECT_EQ(client, wxSize(480, 360));
}

TEST_F(SplashScreenTest, ScreenshotOfTheAboutBox)
{
    EXPECT_EQ(RunAbout({[](SplashScreen& box) {
                            // Mapped and painted before the picture is taken.
                            uitest::PumpUntil([&box] { return box.IsShownOnScreen(); });
                            uitest::Pump(300);
                            // Refresh only marks the window as needing paint; Update carries the
                            // painting out at once.
                            box.Refresh();
                            box.Update();
                            uitest::Pump(100);
                        },
                        [](SplashScreen& box) { uitest::Screenshot(&box, "AboutBox"); },
                        [](SplashScreen& box) { uitest::SendCharHook(&box, WXK_ESCAPE); }}),
              0);
}

} // namespace
