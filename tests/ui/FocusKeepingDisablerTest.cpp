// A progress window disables the other windows while it runs; when it goes, the
// window that had the keyboard focus has it in the same child again, so that keys
// work without a click. A child that went away meanwhile is not brought back.
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressDlg.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {

class ProgressFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        frame = new wxFrame(nullptr, wxID_ANY, "main");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        first = new wxTextCtrl(frame, wxID_ANY, "first");
        second = new wxTextCtrl(frame, wxID_ANY, "second");
        sizer->Add(first);
        sizer->Add(second);
        frame->SetSizer(sizer);
        frame->Show();
    }
    void TearDown() override
    {
        frame->Destroy();
        uitest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    }
    // The progress of a run that has no window of its own, as the maintenance runs'.
    static void RunProgress(const std::function<void()>& during = {})
    {
        ProgressDlg progress(nullptr, "DLG_PROGRESS", 0, 0, true, "");
        progress.Show();
        uitest::Pump(100);
        if (during)
            during();
    }

    wxFrame* frame = nullptr;
    wxTextCtrl* first = nullptr;
    wxTextCtrl* second = nullptr;
};

TEST_F(ProgressFocusTest, TheFocusedChildHasTheFocusAgainAfterTheRun)
{
    second->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == second; }));
    bool disabled = false;
    RunProgress([&] { disabled = !frame->IsEnabled(); });
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == second; }))
        << "the focus is in " << wxWindow::FindFocus();
    // Twice in a row (a purge followed by a compression): the second run starts from
    // the focus the first gave back.
    RunProgress();
    RunProgress();
    EXPECT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == second; }));
}

TEST_F(ProgressFocusTest, AChildDestroyedDuringTheRunIsNotFocused)
{
    second->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == second; }));
    RunProgress([&] {
        second->Destroy();
        second = nullptr;
        uitest::Pump(50);
    });
    uitest::Pump(100);
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus == nullptr || focus == first || focus == frame) << focus;
}

} // namespace
