// The browser layout dialog: radio-like picture groups, order pictures that follow
// the layout, Apply enabled by a choice, and the choice handed to the owner.
#include "tests/ui/UiTestSupport.h"
#include "ui/ResourceBitmap.h"
#include "ui/Resources.h"
#include "ui/lists/BrowserLayoutDlg.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <wx/tglbtn.h>

namespace {

// Keeps the layout and order pairs in the order they arrive, so a test can check how often the
// dialog called its owner as well as what it passed.
class RecordingOwner : public BrowserLayoutOwner {
public:
    void SetLayout(int layout, int order) override { calls.emplace_back(layout, order); }
    std::vector<std::pair<int, int>> calls;
};

// SetValue sends no event, so the helper flips the button first and then sends the click by hand;
// the handler finds the button already toggled, as after a real click.
void ClickToggle(wxDialog& dialog, int id)
{
    auto* button = dynamic_cast<wxBitmapToggleButton*>(dialog.FindWindow(id));
    ASSERT_NE(button, nullptr) << id;
    button->SetValue(!button->GetValue());
    wxCommandEvent click(wxEVT_TOGGLEBUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

bool IsPressed(wxDialog& dialog, int id)
{
    auto* button = dynamic_cast<wxBitmapToggleButton*>(dialog.FindWindow(id));
    return button && button->GetValue();
}

} // namespace

TEST(BrowserLayoutDlg, ChoosesLayoutAndOrder)
{
    Resources::Install();
    uitest::UseBuiltArchive();
    RecordingOwner owner;
    EXPECT_TRUE(LoadResourceBitmap("BITMAP_ORDER00").IsOk());
    // Layout buttons count from 7330 for layout 1 and order buttons from 7336 for order 0, so
    // layout 1 with order 4 presses 7330 and 7340.
    BrowserLayoutDlg dialog(&owner, nullptr, 1, 4);
    EXPECT_TRUE(IsPressed(dialog, 7330));
    EXPECT_TRUE(IsPressed(dialog, 7340));
    EXPECT_FALSE(dialog.FindWindow(wxID_APPLY)->IsEnabled());
    EXPECT_EQ(dialog.GetOrderPictures().front(), "BITMAP_ORDER10");

    // Layout 3: the order buttons show BITMAP_ORDER30 to 35; the group stays radio-like
    // even when the pressed button is clicked again.
    ClickToggle(dialog, 7332);
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i)
        expected.push_back("BITMAP_ORDER3" + std::to_string(i));
    EXPECT_EQ(dialog.GetOrderPictures(), expected);
    auto* order0 = dynamic_cast<wxBitmapToggleButton*>(dialog.FindWindow(7336));
    ASSERT_NE(order0, nullptr);
    EXPECT_TRUE(order0->GetBitmapLabel().IsOk());
    EXPECT_TRUE(IsPressed(dialog, 7332));
    EXPECT_FALSE(IsPressed(dialog, 7330));
    EXPECT_TRUE(dialog.FindWindow(wxID_APPLY)->IsEnabled());
    // The helper releases the pressed button before the dialog hears of it, so this passes only if
    // the handler presses it again.
    ClickToggle(dialog, 7332);
    EXPECT_TRUE(IsPressed(dialog, 7332));

    ClickToggle(dialog, 7337);
    EXPECT_TRUE(IsPressed(dialog, 7337));
    EXPECT_FALSE(IsPressed(dialog, 7340));
    wxCommandEvent apply(wxEVT_BUTTON, wxID_APPLY);
    dialog.FindWindow(wxID_APPLY)->GetEventHandler()->ProcessEvent(apply);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], std::make_pair(3, 1));
    EXPECT_FALSE(dialog.FindWindow(wxID_APPLY)->IsEnabled());

    // OK applies the choice too and ends the dialog.
    ClickToggle(dialog, 7334);
    // RunModal blocks, so the OK click is queued beforehand and runs inside the modal loop.
    dialog.CallAfter([&dialog] {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
    });
    EXPECT_EQ(dialog.RunModal(), wxID_OK);
    ASSERT_EQ(owner.calls.size(), 2u);
    // 7334 is layout 5, and order 1 is carried over from the earlier click on 7337.
    EXPECT_EQ(owner.calls[1], std::make_pair(5, 1));
}

TEST(AuthoredLayouts, TheBrowserLayoutDialog)
{
    Resources::Install();
    uitest::UseBuiltArchive();
    RecordingOwner owner;
    BrowserLayoutDlg dialog(&owner, nullptr, 0, 0);
    // EndModal needs a running modal loop, so the screenshot and the closing are queued before
    // RunModal starts it.
    dialog.CallAfter([&dialog] {
        uitest::Screenshot(&dialog, "DLG_BROWSERLAYOUT");
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dialog.RunModal(), wxID_CANCEL);
    // No button was clicked and the dialog was cancelled, so the owner must have heard nothing.
    EXPECT_TRUE(owner.calls.empty());
}
