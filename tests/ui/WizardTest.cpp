// Wizards: pages one at a time, Back, Next and Finish, Next blocked by a page, the
// values' life through load, check and store, and the kept size and position.
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/controls/Panel.h"
#include "ui/options/WizardDlg.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/button.h>

namespace {

// The title's %s is filled from the string id given to the wizard, and "Step %d" from the number
// of pages visited. Only the second dialog has OK and Apply buttons.
const char* const kWizardLayouts = R"(
<object class="wxDialog" name="DLG_TESTWIZARD">
  <title>%s</title>
  <object class="wxButton" name="8520"><label>Back</label></object>
  <object class="wxButton" name="8521"><label>Next</label><default>1</default></object>
  <object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object>
  <object class="wxButton" name="wxID_HELP"><label>Help</label></object>
</object>
<object class="wxDialog" name="DLG_APPLYWIZARD">
  <title>Apply</title>
  <object class="wxButton" name="8521"><label>Next</label></object>
  <object class="wxButton" name="wxID_OK"><label>OK</label></object>
  <object class="wxButton" name="wxID_APPLY"><label>Apply</label></object>
  <object class="wxButton" name="wxID_HELP"><label>Help</label></object>
</object>
<object class="wxPanel" name="PNL_TIP">
  <object class="wxCheckBox" name="8675"><label>Do not show again</label></object>
</object>
<object class="wxPanel" name="PNL_PAGE">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxStaticText" name="8519"><label>Step %d</label></object></object>
    <object class="sizeritem"><object class="FEdit" name="7001"><size>120,-1</size></object></object>
  </object>
</object>
)";

// The strings are the Next button's usual label, its label on the last page and the title for the
// first dialog.
const char* const kWizardStrings = "11785 \"Next >\"\n11786 \"Finish\"\n12551 \"Repair\"\n";

// A page that keeps the text of its edit; the log records the calls.
class TextPage : public WizardPanel {
public:
    // The help topic is derived from the page id, 101 for page 1, so a test can tell which page
    // supplied it.
    TextPage(int pageId, int nextId, std::vector<std::string>& log)
        : WizardPanel("PNL_PAGE", 100 + pageId, pageId, nextId), m_log(log)
    {
    }
    // The value lives in the page and not in its window, because the window is gone once the page
    // is left. Loading again on return would overwrite "typed" with "loaded 1".
    void LoadControls() override { text = "loaded " + std::to_string(GetPageId()); }
    void UpdateControls() override { SetControlText(7001, text); }
    // A refusal returns before the edit is read, so the text keeps its last accepted value.
    bool CheckData() override
    {
        if (refuse)
            return false;
        text = GetControlText(7001);
        return true;
    }
    // Storing only appends to the log, for example "1=typed", so tests see both which pages were
    // stored and in what order.
    void SaveControls() override { m_log.push_back(std::to_string(GetPageId()) + "=" + text); }
    // Zero means no override, and the successor given to the constructor applies.
    int GetNextPageId() const override { return nextOverride ? nextOverride : WizardPanel::GetNextPageId(); }

    std::string text;
    bool refuse = false;
    int nextOverride = 0;

private:
    std::vector<std::string>& m_log;
};

// The fixture builds a three-page wizard whose pages all write to one shared log. Run and Click
// drive it from inside its own modal loop.
class WizardTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Layouts and strings must be in place before the dialog is constructed from them.
        uitest::UseLayouts(kWizardLayouts, kWizardStrings);
        // An empty position and size keep a value saved by an earlier test from deciding this one.
        SetParamString(PRM_View_RepairWizardPosition, "");
        SetParamString(PRM_View_RepairWizardSize, "");
        wizard = new WizardDlg(nullptr, "DLG_TESTWIZARD", 12551, PRM_View_RepairWizardPosition,
                               PRM_View_RepairWizardSize);
        // The pages form the chain 1, 2, 3. The successor 0 ends it, which turns Next into Finish
        // on page 3.
        for (auto [id, next] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{3, 0}}) {
            pages.push_back(new TextPage(id, next, stored));
            wizard->AddPage(pages.back());
        }
    }
    void TearDown() override { wizard->Destroy(); }

    // Runs the wizard modally; the script runs inside the modal loop.
    int Run(std::function<void()> script)
    {
        // The queued call waits until RunModal processes events. If the script leaves the wizard
        // open, or returns early after a fatal assertion, the dialog is cancelled here, as the
        // test would otherwise hang.
        wizard->CallAfter([this, script] {
            script();
            if (wizard->IsModal())
                wizard->EndModal(wxID_CANCEL);
        });
        return wizard->RunModal();
    }
    void Click(int id)
    {
        // The event goes straight to the button's handler and so arrives even if the button is
        // disabled. That lets a test check that the wizard itself refuses the step.
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(wizard->FindControl(id));
        wizard->FindControl(id)->GetEventHandler()->ProcessEvent(click);
    }
    int Shown() const
    {
        auto* page = wizard->GetCurrentPage();
        // Zero is no page's id here, so it can stand for no current page.
        return page ? page->GetPageId() : 0;
    }

    WizardDlg* wizard = nullptr;
    std::vector<TextPage*> pages;
    std::vector<std::string> stored;
};

} // namespace

TEST_F(WizardTest, BackNextAndFinish)
{
    int result = Run([this] {
        EXPECT_EQ(WxToAnsi(wizard->GetTitle()), "Repair");
        EXPECT_EQ(Shown(), 1);
        EXPECT_EQ(pages[0]->GetControlText(8519), "Step 1");
        EXPECT_EQ(pages[0]->GetControlText(7001), "loaded 1");
        EXPECT_FALSE(wizard->FindControl(WizardDlg::ID_BACK)->IsEnabled());
        EXPECT_EQ(wizard->GetControlText(WizardDlg::ID_NEXT), "Next >");
        EXPECT_EQ(wizard->GetHelpId(), 101);  // the page shown decides the topic

        pages[0]->SetControlText(7001, "typed");
        Click(WizardDlg::ID_NEXT);
        EXPECT_EQ(Shown(), 2);
        EXPECT_EQ(pages[0]->GetWindow(), nullptr);  // the page left has no window
        EXPECT_EQ(pages[1]->GetControlText(8519), "Step 2");
        EXPECT_TRUE(wizard->FindControl(WizardDlg::ID_BACK)->IsEnabled());
        pages[1]->SetControlText(7001, "dropped");
        Click(WizardDlg::ID_BACK);  // not checked, not taken
        EXPECT_EQ(Shown(), 1);
        EXPECT_EQ(pages[0]->GetControlText(7001), "typed");
        EXPECT_FALSE(wizard->FindControl(WizardDlg::ID_BACK)->IsEnabled());
        Click(WizardDlg::ID_NEXT);
        EXPECT_EQ(pages[1]->GetControlText(7001), "loaded 2");
        Click(WizardDlg::ID_NEXT);
        EXPECT_EQ(Shown(), 3);
        EXPECT_EQ(wizard->GetControlText(WizardDlg::ID_NEXT), "Finish");
        Click(WizardDlg::ID_NEXT);
    });
    EXPECT_EQ(result, wxID_OK);
    // Nothing is stored before Finish, then all pages in order. Page 2 has its loaded text because
    // Back dropped the edit.
    EXPECT_EQ(stored, (std::vector<std::string>{"1=typed", "2=loaded 2", "3=loaded 3"}));
}

// Four things are tried in turn: a disabled Next, a page that refuses, an unknown next page and a
// Finish that is refused. Each leaves the wizard on its page and open.
TEST_F(WizardTest, PagesHoldTheWizardWhereItIs)
{
    int result = Run([this] {
        wizard->EnableNext(false);  // a page's input is incomplete
        Click(WizardDlg::ID_NEXT);
        EXPECT_EQ(Shown(), 1);
        EXPECT_FALSE(wizard->FindControl(WizardDlg::ID_NEXT)->IsEnabled());
        wizard->EnableNext(true);
        pages[0]->refuse = true;  // the page refuses to be left
        Click(WizardDlg::ID_NEXT);
        EXPECT_EQ(Shown(), 1);
        pages[0]->refuse = false;
        pages[0]->nextOverride = 99;  // no page has that id
        Click(WizardDlg::ID_NEXT);
        EXPECT_EQ(Shown(), 1);
        pages[0]->nextOverride = 3;  // the path is decided page by page
        Click(WizardDlg::ID_NEXT);
        EXPECT_EQ(Shown(), 3);
        // The step counts the pages visited: page 3 is the second one after the jump from page 1.
        EXPECT_EQ(pages[2]->GetControlText(8519), "Step 2");
        pages[2]->refuse = true;  // Finish on a page that refuses: still open
        Click(WizardDlg::ID_NEXT);
        EXPECT_TRUE(wizard->IsModal());
        // Cancel ends the modal loop itself, so Run finds the dialog closed and does not end it
        // again.
        Click(wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(stored.empty());  // Cancel stores nothing
}

TEST_F(WizardTest, DisablingNextMovesFocusAndDefaultToHelp)
{
    Run([this] {
        wizard->FindControl(WizardDlg::ID_NEXT)->SetFocus();
        // Focus can be observed only in an active window, and activation arrives through events,
        // so the test pumps them before it goes on.
        uitest::PumpUntil([&] { return wizard->IsActive(); });
        ASSERT_TRUE(wizard->IsActive());
        wizard->EnableNext(false);
        uitest::PumpUntil([&] { return uitest::FocusIsIn(wizard->FindControl(wxID_HELP)); });
        EXPECT_EQ(wxWindow::FindFocus(), wizard->FindControl(wxID_HELP));
        EXPECT_EQ(wizard->GetDefaultItem(), wizard->FindControl(wxID_HELP));
        // Return now presses Help's default role rather than Next.
        uitest::ClickRecorder clicks(wizard);
        wizard->FindControl(wxID_CANCEL)->SetFocus();
        // Escape must give exactly one click, on Cancel, even though Help is the default button by
        // now.
        uitest::SendCharHook(wizard, WXK_ESCAPE);
        EXPECT_EQ(clicks.ids, std::vector<int>{wxID_CANCEL});
    });
}

TEST_F(WizardTest, KeepsItsPageAreaSizeAndPosition)
{
    // Opening and closing the wizard with an empty script is enough to have its size and position
    // saved.
    Run([] {});
    std::string saved = GetParamString(PRM_View_RepairWizardSize);
    // Only the beginning is compared, since the measured size after it depends on fonts and
    // display.
    EXPECT_EQ(saved.rfind("1218,exe,77,", 0), 0u) << saved;
    WindowPlacement placement;
    EXPECT_TRUE(GetParamWindowPlacement(PRM_View_RepairWizardPosition, placement));
    EXPECT_GT(placement.normalPosition.right, placement.normalPosition.left);

    // A size kept by this build, language and archive is used as it is; another
    // build's is measured again.
    struct Case {
        const char* kept;
        bool used;
    } cases[] = {{"1218,exe,77,300,200", true}, {"1217,exe,77,300,200", false}, {"1218,de,77,300,200", false},
                 {"1218,exe,76,300,200", false}, {"1218 exe 77 0 200", false}};
    for (const auto& c : cases) {
        WizardDlg other(nullptr, "DLG_TESTWIZARD", 0, PRM_Null, PRM_View_RepairWizardSize);
        other.AddPage(new TextPage(1, 0, stored));
        // The text is set only after the dialog exists and has its page, so it is GetPageAreaSize
        // that reads it.
        SetParamString(PRM_View_RepairWizardSize, c.kept);
        wxSize size = other.GetPageAreaSize();
        // The kept numbers are dialog units, so 300 x 200 is converted to pixels before the
        // comparison.
        EXPECT_EQ(size == other.ConvertDialogToPixels(wxSize(300, 200)), c.used) << c.kept;
        // A rejected text is replaced by the newly measured one, while an accepted text stays
        // unchanged.
        EXPECT_EQ(GetParamString(PRM_View_RepairWizardSize) == c.kept, c.used) << c.kept;
    }

    // A position far off the screen comes back so that a strip of the dialog shows.
    WindowPlacement far;
    far.normalPosition = WindowRect{100000, -500, 100010, -490};
    SetParamWindowPlacement(PRM_View_RepairWizardPosition, far);
    Run([this] {
        wxPoint at = wizard->GetPosition();
        EXPECT_LT(at.x, wxSystemSettings::GetMetric(wxSYS_SCREEN_X));
        EXPECT_EQ(at.y, 0);
    });
}

TEST_F(WizardTest, ApplyStoresOnlyWhenThePageMayBeLeft)
{
    WizardDlg dialog(nullptr, "DLG_APPLYWIZARD", 0, PRM_Null, PRM_Null);
    auto* page = new TextPage(1, 0, stored);
    auto* tip = new WizardTipPanel("PNL_TIP", 0, 2, 0, 4711);
    dialog.AddPage(page);
    dialog.AddPage(tip);
    // The script refers to local variables, which is fine because RunModal returns only after the
    // script has ended the dialog.
    dialog.CallAfter([&] {
        wxWindow* apply = dialog.FindControl(wxID_APPLY);
        EXPECT_FALSE(apply->IsEnabled());  // nothing changed since the load
        page->SetModified();
        EXPECT_TRUE(apply->IsEnabled());
        page->refuse = true;
        // A refused Apply must store nothing and leave the button enabled, so that the user can
        // correct the input and try again.
        EXPECT_FALSE(page->ApplyDialog());
        EXPECT_TRUE(stored.empty());
        EXPECT_TRUE(apply->IsEnabled());
        page->refuse = false;
        EXPECT_TRUE(page->ApplyDialog());
        EXPECT_EQ(stored.size(), 1u);
        EXPECT_FALSE(apply->IsEnabled());

        // A tip page suppresses its tip when its box is checked and it is left.
        SetParamString(PRM_Misc_DisabledTips, "");
        page->nextOverride = 2;
        // Click works on the fixture's wizard only, so the event is sent to this dialog directly.
        wxCommandEvent next(wxEVT_BUTTON, WizardDlg::ID_NEXT);
        dialog.ProcessWindowEvent(next);
        ASSERT_EQ(dialog.GetCurrentPage(), tip);
        tip->SetCheck(8675, true);
        EXPECT_TRUE(tip->CanLeave());
        EXPECT_FALSE(IsTipEnabled(4711));
        SetParamString(PRM_Misc_DisabledTips, "");
        dialog.EndModal(wxID_CANCEL);
    });
    dialog.RunModal();
}
