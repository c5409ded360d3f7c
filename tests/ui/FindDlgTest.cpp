/*
 * Drives the find dialog with its search replaced by a callback that each test may supply. Tests
 * queue their clicks with CallAfter before they call FindAgain(true), because that call returns
 * only when the dialog's modal loop ends, and the queued code runs inside the loop. A click is
 * handled synchronously, so the search it starts is over when Click returns. FindAgain(false) runs
 * the search directly and needs no click. Locals captured by reference carry what was seen during
 * the run to the checks after it.
 */
#include "ui/find/FindDlg.h"

#include "UiTestSupport.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>

#include <chrono>
#include <functional>

namespace {

// A find dialog whose search is a script of the test.
class ScriptedFindDlg : public FindDlg {
public:
    ScriptedFindDlg(const std::string& last) : FindDlg("Find in the test", last, 40) {}
    // May stay empty: DoFind then reports that nothing was found.
    std::function<bool(bool, const std::string&)> search;
    int searches = 0;
    bool lastFromStart = false;
    std::string lastSearched;

protected:
    // Notes the call before running the script, so a script that clicks or polls in the dialog
    // already finds its own search counted.
    bool DoFind(bool fromStart, const std::string& text) override
    {
        ++searches;
        lastFromStart = fromStart;
        lastSearched = text;
        return search ? search(fromStart, text) : false;
    }
};

// Sends the event straight to the button's handler and, as a command event, on to its parents, so
// the dialog has reacted when this returns. A missing button ends only this function, not the
// calling test.
void Click(wxWindow* dialog, int id)
{
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// The qualified call reads the default item kept by wxTopLevelWindow itself and passes by an
// override in a class derived from it.
wxWindow* DefaultOf(FindDlg& dlg)
{
    return dlg.wxTopLevelWindow::GetDefaultItem();
}

std::string StatusOf(FindDlg& dlg)
{
    return WxToAnsi(dlg.FindWindow(FindDlg::ID_STATUS)->GetLabel());
}

class FindDlgTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::UseBuiltArchive(); }
};

TEST_F(FindDlgTest, ButtonsAndDefaultFollowTheText)
{
    ScriptedFindDlg dlg("");
    wxWindow* fromStart = dlg.FindWindow(FindDlg::ID_FROM_START);
    wxWindow* next = dlg.FindWindow(FindDlg::ID_NEXT);
    ASSERT_NE(fromStart, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(dlg.HasText());
    EXPECT_FALSE(fromStart->IsEnabled());
    EXPECT_FALSE(next->IsEnabled());
    EXPECT_EQ(dlg.FindWindow(wxID_CANCEL), DefaultOf(dlg));

    // typing into the edit updates the buttons
    static_cast<wxTextCtrl*>(dlg.FindWindow(FindDlg::ID_TEXT))->SetValue("needle");
    EXPECT_TRUE(fromStart->IsEnabled());
    EXPECT_TRUE(next->IsEnabled());
    EXPECT_EQ(fromStart, DefaultOf(dlg));
    // Setting the text from code must refresh the buttons just as typing does.
    dlg.SetText("");
    EXPECT_FALSE(next->IsEnabled());
    EXPECT_EQ(dlg.FindWindow(wxID_CANCEL), DefaultOf(dlg));

    // the last text is put into the edit
    ScriptedFindDlg again("hay");
    EXPECT_EQ("hay", again.GetText());
    EXPECT_TRUE(again.FindWindow(FindDlg::ID_NEXT)->IsEnabled());
    EXPECT_EQ("Find in the test", WxToAnsi(again.GetTitle()));
}

TEST_F(FindDlgTest, TheShownDialogStartsWithItsLastTextSelectedForTyping)
{
    ScriptedFindDlg dlg("Writer");
    long from = -1, to = -1;
    // The dialog's own preparation runs once it is up, before this look.
    dlg.CallAfter([&] {
        // Queued calls run in order. Queuing a second time from inside the first puts this look
        // behind whatever the dialog had queued for itself by then.
        dlg.CallAfter([&] {
            static_cast<wxTextCtrl*>(dlg.FindWindow(FindDlg::ID_TEXT))->GetSelection(&from, &to);
            Click(&dlg, wxID_CANCEL);
        });
    });
    EXPECT_FALSE(dlg.FindAgain(true));
    // "Writer" has six characters, so a full selection runs from 0 to 6. The starting values of -1
    // would show that the look never took place.
    EXPECT_EQ(0, from);
    EXPECT_EQ(6, to);
    EXPECT_EQ(0, dlg.searches);
}

TEST_F(FindDlgTest, NotFoundKeepsTheDialogThenCancelEndsIt)
{
    ScriptedFindDlg dlg("abc");
    std::string statusAfter;
    bool editEnabled = false;
    bool stillModal = false;
    bool searchingLookDuringSearch = false;
    dlg.search = [&](bool, const std::string&) {
        // This has to be read from inside the search, because the edit is enabled again and the
        // status replaced once the click returns.
        searchingLookDuringSearch = !dlg.FindWindow(FindDlg::ID_TEXT)->IsEnabled() &&
                                    StatusOf(dlg) == Resources::GetString(FindDlg::MSG_SEARCHING);
        return false;
    };
    dlg.CallAfter([&] {
        uitest::Screenshot(&dlg, "DLG_FIND");
        Click(&dlg, FindDlg::ID_NEXT);
        statusAfter = StatusOf(dlg);
        editEnabled = dlg.FindWindow(FindDlg::ID_TEXT)->IsEnabled();
        stillModal = dlg.IsModal();
        // The failed search leaves the modal loop running, so without this click FindAgain would
        // not return.
        Click(&dlg, wxID_CANCEL);
    });
    // The expected value comes from the return code only if FindAgain gave false; a true result
    // turns into ID_RESULT_OK and fails the comparison.
    EXPECT_EQ(ID_RESULT_CANCEL, dlg.FindAgain(true) ? ID_RESULT_OK : dlg.GetReturnCode());
    EXPECT_EQ(1, dlg.searches);
    EXPECT_FALSE(dlg.lastFromStart);
    EXPECT_EQ("abc", dlg.lastSearched);
    EXPECT_TRUE(searchingLookDuringSearch);
    EXPECT_EQ(Resources::GetString(FindDlg::MSG_NOT_FOUND), statusAfter);
    // Two missing strings would compare equal above, so the text itself must be there too.
    EXPECT_FALSE(statusAfter.empty());
    EXPECT_TRUE(editEnabled);
    EXPECT_TRUE(stillModal);
}

TEST_F(FindDlgTest, FoundOrCancelledDuringTheSearchEndsWithOk)
{
    {
        ScriptedFindDlg dlg("abc");
        dlg.search = [](bool, const std::string&) { return true; };
        // No Cancel is needed: a search that finds something closes the dialog.
        dlg.CallAfter([&] { Click(&dlg, FindDlg::ID_FROM_START); });
        EXPECT_TRUE(dlg.FindAgain(true));
        EXPECT_TRUE(dlg.lastFromStart);
        EXPECT_EQ(ID_RESULT_OK, dlg.GetReturnCode());
    }
    {
        ScriptedFindDlg dlg("abc");
        bool sawCancel = false;
        dlg.search = [&](bool, const std::string&) {
            Click(&dlg, wxID_CANCEL);   // pressed while the search runs
            // Poll is how a running search learns of the click; it must return true and
            // IsCancelled must agree.
            sawCancel = dlg.Poll() && dlg.IsCancelled();
            return false;
        };
        dlg.CallAfter([&] { Click(&dlg, FindDlg::ID_FROM_START); });
        // The script returned false, yet the dialog closes with OK: a cancelled search ends it,
        // while one that merely finds nothing keeps it open.
        EXPECT_TRUE(dlg.FindAgain(true));   // the search counts as ended
        EXPECT_TRUE(sawCancel);
        EXPECT_EQ(ID_RESULT_OK, dlg.GetReturnCode());
    }
}

TEST_F(FindDlgTest, FindAgainShowsTheCancelWindowOnlyAfterHalfASecond)
{
    // Its enabled state shows whether the dialog has shut out the program's other windows.
    wxFrame* other = new wxFrame(nullptr, wxID_ANY, "other");
    other->Show();
    {   // quick: no window
        ScriptedFindDlg dlg("abc");
        bool shownDuring = true;
        dlg.search = [&](bool fromStart, const std::string& text) {
            for (int i = 0; i < 100; ++i)
                dlg.Poll();
            shownDuring = dlg.IsShown() || dlg.IsCancelWindowUp();
            // Makes FindAgain's result depend on the arguments: it is true only if the search goes
            // on from the current place with the last text.
            return !fromStart && text == "abc";
        };
        auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(dlg.FindAgain(false));
        // On a slow machine the run may outlast the delay and the window may rightly appear, so
        // its absence is checked only when the whole call took less.
        if (std::chrono::steady_clock::now() - started < FindDlg::kCancelWindowDelay) {
            EXPECT_FALSE(shownDuring);
        }
        EXPECT_FALSE(dlg.IsShown());
        EXPECT_TRUE(other->IsEnabled());
    }
    {   // slow: the window appears centred, disables the others, and goes again
        ScriptedFindDlg dlg("abc");
        bool appeared = false, othersDisabled = false, centred = false;
        dlg.search = [&](bool, const std::string&) {
            // Polling is what brings the window up; the limit of five seconds keeps a failure from
            // looping forever.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!dlg.IsCancelWindowUp() && std::chrono::steady_clock::now() < until)
                dlg.Poll();
            appeared = dlg.IsShown();
            othersDisabled = !other->IsEnabled();
            wxRect screen = wxDisplay(&dlg).GetClientArea();
            wxRect r = dlg.GetRect();
            // Compares centre points, with up to 40 pixels of difference on each axis. In a client
            // area of 1920 by 1040 at the origin the centre is 960, 520, so a dialog centred
            // anywhere from 920 to 1000 across passes.
            centred = std::abs((r.x + r.width / 2) - (screen.x + screen.width / 2)) <= 40 &&
                      std::abs((r.y + r.height / 2) - (screen.y + screen.height / 2)) <= 40;
            return false;
        };
        EXPECT_FALSE(dlg.FindAgain(false));
        EXPECT_TRUE(appeared);
        EXPECT_TRUE(othersDisabled);
        EXPECT_TRUE(centred);
        EXPECT_FALSE(dlg.IsShown());
        EXPECT_FALSE(dlg.IsCancelWindowUp());
        EXPECT_TRUE(other->IsEnabled());
    }
    // Destroy only marks a top-level window for deletion; pumping events lets the deletion happen
    // before the next test.
    other->Destroy();
    uitest::Pump(10);
}

} // namespace
