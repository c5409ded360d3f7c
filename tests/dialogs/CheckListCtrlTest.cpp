// The check-box list: Space over the selection, Ctrl+A, a tick with the mouse, and
// what subscribers hear (nothing while suspended).
#include "dialogs/CheckListCtrl.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include <wx/frame.h>
#include <wx/uiaction.h>

namespace {

// Keeps every notice in order of arrival. One without data goes into codes alone, so the two
// vectors have equal length only while each notice carries a row.
class RowRecorder : public Subscriber<CheckListCtrl> {
public:
    void Notify(CheckListCtrl*, int code) override { codes.push_back(code); }
    void NotifyWithData(CheckListCtrl*, int code, void* data) override
    {
        codes.push_back(code);
        // The row number travels in the pointer value itself, which must not be dereferenced.
        rows.push_back(long(reinterpret_cast<intptr_t>(data)));
    }
    std::vector<int> codes;
    std::vector<long> rows;
};

class CheckListCtrlTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "ticks", wxDefaultPosition, wxSize(300, 200));
        list = new CheckListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(280, 180));
        list->InsertColumn(0, "Folder", wxLIST_FORMAT_LEFT, 200);
        for (const char* name : {"Inbox", "Sent", "Drafts", "Junk"})
            list->InsertItem(list->GetItemCount(), name);
        list->Subscribe(&recorder);
        frame->Show();
        uitest::Pump();
    }
    void TearDown() override
    {
        // The recorder belongs to the fixture and the list to the frame, so the link is cut before
        // either goes.
        list->Unsubscribe(&recorder);
        frame->Destroy();
    }
    std::vector<bool> Checks()
    {
        std::vector<bool> checks;
        for (long row = 0; row < list->GetItemCount(); ++row)
            checks.push_back(list->IsChecked(row));
        return checks;
    }
    // A key as the list receives it; true when it went no further.
    bool Press(int key, int modifiers = wxMOD_NONE)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        event.SetEventObject(list);
        // ProcessEvent returns false when the handler skips the event, which tells a key that goes
        // on from one that was consumed.
        return list->GetEventHandler()->ProcessEvent(event);
    }

    wxFrame* frame = nullptr;
    CheckListCtrl* list = nullptr;
    RowRecorder recorder;
};

TEST_F(CheckListCtrlTest, SpaceTogglesEverySelectedRowAndIsConsumed)
{
    // Row 2 starts ticked, so one Space must clear it while rows 0 and 3 become ticked: each row
    // is toggled by itself, not set to a common state.
    list->SetChecked(2, true);
    // Drops the notices of the setup above. The object stays the same one, so the subscription
    // holds.
    recorder = RowRecorder();
    for (long row : {0L, 2L, 3L})
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(list->HandleKeyDown(WXK_SPACE, wxMOD_NONE));
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false, true}));
    // Each row is told by the key and again by its check's change.
    EXPECT_EQ(recorder.rows, (std::vector<long>{0, 0, 2, 2, 3, 3}));
    EXPECT_EQ(recorder.codes, std::vector<int>(6, CheckListCtrl::kCheckChanged));
}

TEST_F(CheckListCtrlTest, SpaceWithNothingSelectedGoesOnAndChangesNothing)
{
    EXPECT_FALSE(list->HandleKeyDown(WXK_SPACE, wxMOD_NONE));
    EXPECT_EQ(Checks(), std::vector<bool>(4, false));
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(CheckListCtrlTest, CtrlASelectsEveryRowAndGoesOn)
{
    EXPECT_EQ(list->SelectAll(), 4);
    // The selection is cleared so that the next count can only come from the key.
    for (long row = 0; row < 4; ++row)
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(list->HandleKeyDown('A', wxMOD_CONTROL));
    EXPECT_EQ(list->GetSelectedItemCount(), 4);
    // The same through the list's own key handling.
    for (long row = 0; row < 4; ++row)
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    Press('a', wxMOD_CONTROL);
    EXPECT_EQ(list->GetSelectedItemCount(), 4);
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(CheckListCtrlTest, ATickWithTheMouseIsToldOnce)
{
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(1, rect));
    // The box sits at the start of the row.
    wxUIActionSimulator mouse;
    // The simulator works in screen coordinates, the row rectangle in client ones.
    const wxPoint box = list->ClientToScreen(wxPoint(rect.x + 10, rect.y + rect.height / 2));
    mouse.MouseMove(box);
    uitest::Pump();
    mouse.MouseClick();
    ASSERT_TRUE(uitest::PumpUntil([&] { return list->IsChecked(1); }));
    // The tick may show before all events are handled; another pump gives a second notice the
    // chance to arrive and fail the test.
    uitest::Pump();
    EXPECT_EQ(recorder.rows, std::vector<long>{1});
}

TEST_F(CheckListCtrlTest, ASuspendedListTellsNobodyButStillChecks)
{
    list->Suspend();
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(Press(WXK_SPACE));
    list->SetChecked(3, true);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, true, false, true}));
    EXPECT_TRUE(recorder.codes.empty());
    list->Resume();
    list->SetChecked(3, false);
    // Nothing held back is delivered after Resume: only the new change of row 3 is heard, and just
    // once, as no key was involved.
    EXPECT_EQ(recorder.rows, std::vector<long>{3});
}

} // namespace
