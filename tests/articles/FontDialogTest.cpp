// The font dialog of the option pages: what it starts on, Apply while it is open,
// OK and Cancel, and which buttons it shows. Its own folder's test program runs
// without the GUI, so it is tested here.
#include "content/FontDialog.h"

#include "base/ModalHook.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/listbox.h>

namespace fontdialogtest {

// Stands in for the dialog's owner: it keeps a copy of the spec from each Apply and counts help
// requests, so a test can check both after RunModal returns.
class RecordingFontDialog : public FFontDialog {
public:
    using FFontDialog::FFontDialog;
    void Apply(FontSpec& spec) override { applied.push_back(spec); }
    void ShowHelp() override { ++helps; }
    std::vector<FontSpec> applied;
    int helps = 0;
};

class FontDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        Resources::InitFrom({testsupport::BuildDir()}, "");
        // The hook captures this, so TearDown must put the previous hook back before the fixture
        // goes away.
        m_previous = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.dialogName == "DLG_FONTCHOOSER") {
                auto* dialog = static_cast<FontChooserDlg*>(request.parent);
                // Queued before runDialog blocks, so the script runs inside the dialog's own event
                // loop. It must be set before RunModal and has to end by pressing OK or Cancel, or
                // the loop never returns.
                dialog->CallAfter([this, dialog] { script(*dialog); });
                return request.runDialog();
            }
            return int(ID_RESULT_OK);
        });
    }
    void TearDown() override { SetMessageBoxHook(m_previous); }
    static void Press(FontChooserDlg& dialog, int id)
    {
        // The event is handled before Press returns, so a script can change the selection right
        // after Apply without altering what Apply handed over.
        wxCommandEvent click(wxEVT_BUTTON, id);
        dialog.ProcessWindowEvent(click);
    }

    std::function<void(FontChooserDlg&)> script;
    MessageBoxHook m_previous;
};

TEST_F(FontDialogTest, ApplyHandsOverTheChoiceAndOkKeepsIt)
{
    // Sizes are in tenths of a point: 90 shows as "9", and a selected 14.5 comes back as 145.
    FontSpec spec("Sans", 0, 90);
    RecordingFontDialog fonts(nullptr, 0, 20300, true, spec);
    script = [](FontChooserDlg& dialog) {
        EXPECT_TRUE(dialog.FindControl(wxID_APPLY)->IsShown());
        EXPECT_TRUE(dialog.FindControl(wxID_HELP)->IsShown());
        auto* size = dialog.FindControlOf<wxComboBox>(FontChooserDlg::ID_SIZE);
        EXPECT_EQ(size->GetValue(), "9");  // it starts on the stored font choice
        dialog.SelectFont("Sans", 1, 12);
        Press(dialog, wxID_APPLY);
        Press(dialog, wxID_HELP);
        dialog.SelectFont("Sans", 3, 14.5);
        Press(dialog, wxID_OK);
    };
    EXPECT_EQ(fonts.RunModal(), ID_RESULT_OK);
    // One entry means OK did not go through Apply; it still holds the first choice, style 1 (bold
    // only) at 12 points, 120.
    ASSERT_EQ(fonts.applied.size(), 1u);
    EXPECT_TRUE(fonts.applied[0].bold);
    EXPECT_FALSE(fonts.applied[0].italic);
    EXPECT_EQ(fonts.applied[0].size, 120);
    EXPECT_EQ(fonts.helps, 1);
    // OK wrote the later choice, style 3 (bold and italic), into the caller's spec.
    EXPECT_TRUE(spec.bold && spec.italic);
    EXPECT_EQ(spec.size, 145);
}

TEST_F(FontDialogTest, CancelKeepsTheSpecAndTheButtonsFollowTheOptions)
{
    FontSpec spec("Sans", 2, 100);
    // A copy to compare with, since the dialog is given spec itself and OK would change it.
    const FontSpec before = spec;
    RecordingFontDialog fonts(nullptr, 0, 0, false, spec);
    script = [](FontChooserDlg& dialog) {
        EXPECT_FALSE(dialog.FindControl(wxID_APPLY)->IsShown());
        EXPECT_FALSE(dialog.FindControl(wxID_HELP)->IsShown());
        dialog.SelectFont("Sans", 1, 20);
        Press(dialog, wxID_CANCEL);
    };
    EXPECT_EQ(fonts.RunModal(), ID_RESULT_CANCEL);
    EXPECT_EQ(spec, before);
    EXPECT_TRUE(fonts.applied.empty());
}

TEST_F(FontDialogTest, ScreenshotOfTheFontDialog)
{
    FontSpec spec("Sans", 1, 110);
    RecordingFontDialog fonts(nullptr, 0, 20300, true, spec);
    script = [](FontChooserDlg& dialog) {
        uitest::Screenshot(&dialog, "DLG_FONTCHOOSER");
        Press(dialog, wxID_CANCEL);
    };
    EXPECT_EQ(fonts.RunModal(), ID_RESULT_CANCEL);
}

} // namespace fontdialogtest
