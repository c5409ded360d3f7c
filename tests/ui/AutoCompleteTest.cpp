// The attach and detach protocol of completing edits, with doubles of the list window
// and the completion logic: one subscription per list, an old list unsubscribed before
// it is destroyed, an edit that goes with its open list, the keys an edit offers, and
// the dialog leaving Return and Escape to a completing edit.
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/AutoComplete.h"
#include "ui/controls/Controls.h"
#include "ui/resources/Dialog.h"

#include <gtest/gtest.h>
#include <memory>
#include <wx/button.h>

namespace {

struct Counter : Subscriber<AcListCtrl> {
    std::vector<int> codes;
    AcListCtrl* unsubscribeFrom = nullptr;
    void Notify(AcListCtrl* source, int code) override
    {
        codes.push_back(code);
        if (unsubscribeFrom)
            source->Unsubscribe(this);
    }
};

// What happened to the list windows of a test.
struct ListLog {
    int destroyed = 0;
    int destroyedWhileSubscribed = 0;
};

class FakeListWindow : public AcListCtrlWindow {
public:
    FakeListWindow(ListLog& log, const Subscriber<AcListCtrl>* watched, bool shown = true)
        : m_log(log), m_watched(watched), shown(shown)
    {
    }
    AcListCtrl* GetListCtrl() override { return &list; }
    bool IsListShown() const override { return shown; }
    void DestroyWindow() override
    {
        ++m_log.destroyed;
        if (list.GetSubscriberCount() > 0 && list.IsSubscribed(m_watched))
            ++m_log.destroyedWhileSubscribed;
        delete this;
    }
    AcListCtrl list;

private:
    ListLog& m_log;
    const Subscriber<AcListCtrl>* m_watched;

public:
    bool shown;
};

// Records the keys offered and consumes the ones it is told to.
class RecordingLogic : public IAutoCompleteLogic {
public:
    RecordingLogic() : m_previous(SetAutoCompleteLogic(this)) {}
    ~RecordingLogic() override { SetAutoCompleteLogic(m_previous); }
    bool OnTextChanged(AutoCompleteHandler&, wxKeyEvent& event) override
    {
        keys.push_back(event.GetKeyCode());
        return event.GetKeyCode() == consume;
    }
    std::vector<int> keys;
    int consume = 0;

private:
    IAutoCompleteLogic* m_previous;
};

struct Helper : IAutoCompleteHelper {};

void SendKey(wxWindow* window, wxEventType type, int code, bool control = false)
{
    wxKeyEvent key(type);
    key.m_keyCode = code;
    key.m_controlDown = control;
    key.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(key);
}

} // namespace

TEST(AutoComplete, PublishersListEachSubscriberOnceAndHonourSuspension)
{
    AcListCtrl list;
    Counter a, b;
    list.Subscribe(&a);
    list.Subscribe(&b);
    list.Subscribe(&a);
    EXPECT_EQ(list.GetSubscriberCount(), 2u);
    list.Notify(1);
    list.Suspend();
    list.Suspend();
    list.Notify(2);
    list.Resume();
    list.Notify(3);
    list.Resume();
    b.unsubscribeFrom = &list;  // a subscriber leaving while it is told
    list.Notify(4);
    list.Notify(5);
    EXPECT_EQ(a.codes, (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(b.codes, (std::vector<int>{1, 4}));
    list.Unsubscribe(&a);
    list.Unsubscribe(&a);
    EXPECT_EQ(list.GetSubscriberCount(), 0u);
}

TEST(AutoComplete, TheHandlerHoldsOneListAndUnsubscribesBeforeDestroying)
{
    ListLog log;
    Helper helper;
    {
        AutoCompleteHandler handler;
        EXPECT_FALSE(handler.CloseList());  // nothing attached, nothing open
        auto* first = new FakeListWindow(log, &handler);
        wxWindow* text = reinterpret_cast<wxWindow*>(&helper);  // only kept, never used
        handler.Attach(first, text, &helper);
        EXPECT_TRUE(handler.IsAttached());
        EXPECT_EQ(handler.GetSource(), &helper);
        first->list.Subscribe(&handler);  // a second subscribe leaves one entry
        EXPECT_EQ(first->list.GetSubscriberCount(), 1u);

        auto* second = new FakeListWindow(log, &handler, false);
        handler.SetListWindow(second);
        EXPECT_EQ(log.destroyed, 1);
        EXPECT_EQ(log.destroyedWhileSubscribed, 0);
        EXPECT_TRUE(second->list.IsSubscribed(&handler));
        EXPECT_FALSE(handler.CloseList());  // held but hidden: stays
        EXPECT_EQ(handler.GetListWindow(), second);
        second->shown = true;
        EXPECT_TRUE(handler.CloseList());
        EXPECT_EQ(handler.GetListWindow(), nullptr);
        EXPECT_EQ(log.destroyed, 2);
        handler.SetListWindow(new FakeListWindow(log, &handler));
    }
    // The handler's end destroys the window it still held, unsubscribed first.
    EXPECT_EQ(log.destroyed, 3);
    EXPECT_EQ(log.destroyedWhileSubscribed, 0);
}

class CompletingEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseLayouts(R"(<object class="wxDialog" name="DLG_ACTEST"><object class="wxBoxSizer">
            <orient>wxVERTICAL</orient>
            <object class="sizeritem"><object class="FEdit" name="7050"/></object>
            <object class="sizeritem"><object class="wxButton" name="wxID_OK"><label>OK</label><default>1</default></object></object>
            <object class="sizeritem"><object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object></object>
            </object></object>)");
        dialog = new FDialog(nullptr, "DLG_ACTEST", 0);
        edit = dialog->FindControlOf<FEdit>(7050);
        ASSERT_NE(edit, nullptr);
        dialog->Show();
        edit->SetFocus();
        uitest::Pump();
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        uitest::Pump(20);
        uitest::UseBuiltArchive();
    }
    FDialog* dialog = nullptr;
    FEdit* edit = nullptr;
    RecordingLogic logic;
    Helper helper;
    ListLog log;
};

TEST_F(CompletingEditTest, KeysReachTheLogicOnlyOnceEnabled)
{
    SendKey(edit, wxEVT_CHAR, 'a');
    SendKey(edit, wxEVT_KEY_DOWN, WXK_RETURN);
    EXPECT_TRUE(logic.keys.empty());

    edit->EnableAutoComplete(&helper);
    EXPECT_TRUE(edit->HasFlag(wxTE_PROCESS_ENTER));
    int entered = 0;
    edit->Bind(wxEVT_TEXT_ENTER, [&](wxCommandEvent&) { ++entered; });
    edit->SetValue("abc");
    SendKey(edit, wxEVT_CHAR, 'a');
    SendKey(edit, wxEVT_CHAR, WXK_CONTROL_A, true);  // never offered: selects all
    EXPECT_EQ(edit->GetStringSelection(), "abc");
    SendKey(edit, wxEVT_KEY_DOWN, WXK_RETURN);  // not consumed: reported as Return
    logic.consume = WXK_RETURN;
    SendKey(edit, wxEVT_KEY_DOWN, WXK_RETURN);  // consumed: nothing more
    EXPECT_EQ(logic.keys, (std::vector<int>{'a', WXK_RETURN, WXK_RETURN}));
    EXPECT_EQ(entered, 1);
}

TEST_F(CompletingEditTest, TheDialogLeavesReturnAndAnOpenListToTheEdit)
{
    uitest::ClickRecorder clicks(dialog);
    ASSERT_EQ(wxWindow::FindFocus(), edit);
    // A plain edit: Return presses the default button.
    EXPECT_TRUE(uitest::SendCharHook(dialog, WXK_RETURN));
    EXPECT_EQ(clicks.ids, (std::vector<int>{wxID_OK}));

    edit->EnableAutoComplete(&helper);
    EXPECT_FALSE(uitest::SendCharHook(dialog, WXK_RETURN));  // passed on to the edit
    edit->GetAutoCompleteHandler().SetListWindow(new FakeListWindow(log, &edit->GetAutoCompleteHandler()));
    EXPECT_TRUE(uitest::SendCharHook(dialog, WXK_ESCAPE));  // closes the list only
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(clicks.ids, (std::vector<int>{wxID_OK}));
    EXPECT_FALSE(edit->CloseList());
    EXPECT_TRUE(uitest::SendCharHook(dialog, WXK_ESCAPE));  // now the dialog's Cancel
    EXPECT_EQ(clicks.ids, (std::vector<int>{wxID_OK, wxID_CANCEL}));
}

TEST_F(CompletingEditTest, AnEditGoesWithItsOpenList)
{
    edit->EnableAutoComplete(&helper);
    edit->GetAutoCompleteHandler().SetListWindow(new FakeListWindow(log, &edit->GetAutoCompleteHandler()));
    delete edit;
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(log.destroyedWhileSubscribed, 0);
}
