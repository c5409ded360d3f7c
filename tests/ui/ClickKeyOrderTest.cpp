// Keys typed right after a click that the window manager holds back go where the click
// puts the focus once it arrives; keys typed before the click stay where they were
// typed, and a click the manager keeps for itself loses no key.
#include "ui/ClickKeyOrder.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace {

class ClickKeyOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallClickKeyOrder();
        frame = new wxFrame(nullptr, wxID_ANY, "fields");
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        first = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
        second = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
        sizer->Add(first, 0, wxALL, 10);
        sizer->Add(second, 0, wxALL, 10);
        frame->SetSizerAndFit(sizer);
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(uitest::PumpUntil([&] { return frame->IsActive(); }));
    }
    void TearDown() override
    {
        RemoveClickKeyOrder();
        frame->Destroy();
        uitest::PumpUntil([] { return wxTopLevelWindows.empty(); });
    }
    static wxPoint Inside(wxWindow* field) { return field->GetScreenRect().GetLeftTop() + wxPoint(20, 8); }

    wxFrame* frame = nullptr;
    wxTextCtrl* first = nullptr;
    wxTextCtrl* second = nullptr;
};

TEST_F(ClickKeyOrderTest, KeysAfterAHeldClickFollowIt)
{
    enum class Manager { LetsThrough, Keeps, NeverLetsGo };
    struct Case {
        const char* what;
        Manager manager;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"the manager lets the click through late", Manager::LetsThrough, "ab", "cdef"},
        {"the manager keeps the click", Manager::Keeps, "abcdef", ""},
        // The keys wait no longer than the limit: they go to the focused field.
        {"the manager holds the click on", Manager::NeverLetsGo, "abcdef", ""},
    };
    wxUIActionSimulator input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first->ChangeValue("");
        second->ChangeValue("");
        input.MouseMove(Inside(first));
        uitest::Pump(30);
        input.MouseClick();
        ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == first; }));
        input.MouseMove(Inside(second));
        uitest::Pump(30);
        uitest::ClickHoldingManager manager(frame);
        ASSERT_TRUE(manager.IsGrabbing());
        // Keys typed before the click, then the click, held, keys right after it, and
        // keys after the manager acted.
        input.Text("ab");
        input.MouseClick();
        ASSERT_TRUE(manager.WaitForHeldPress());
        input.Text("cd");
        if (c.manager == Manager::LetsThrough)
            manager.LetThrough();
        else if (c.manager == Manager::Keeps)
            manager.Keep();
        input.Text("ef");
        EXPECT_TRUE(uitest::PumpUntil([&] { return first->GetValue() == c.first && second->GetValue() == c.second; },
                                      clickkeyorder::kMaxHoldMs + 2000))
            << "first \"" << first->GetValue() << "\", second \"" << second->GetValue() << "\"";
        EXPECT_EQ(wxWindow::FindFocus(), c.manager == Manager::LetsThrough ? second : first);
    }
}

} // namespace
