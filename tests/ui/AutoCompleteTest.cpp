// Completion of text controls: the attach and detach protocol of the handler and its
// popup (one subscription per list, an old list unsubscribed before it is destroyed,
// a control that goes with its open popup), and what the keys do in a completing
// control with a supplier double: walking the list, taking a candidate with a comma,
// Enter, Tab or a click, Escape, the handler's own deletions, the popup hiding when
// the owner moves or loses the focus or a click lands elsewhere (which goes on where
// it was aimed), and inline completion.
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/AutoComplete.h"
#include "ui/controls/Controls.h"
#include "ui/controls/WindowGroup.h"
#include "ui/resources/Dialog.h"
#include "ui/WxText.h"

#include "base/Address.h"
#include "base/Format.h"

#include <gtest/gtest.h>
#include <memory>
#include <wx/button.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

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

struct CompletionNotices : Subscriber<AutoCompleteHandler> {
    std::vector<wxString> texts;  // the control's text at each notice
    void Notify(AutoCompleteHandler* source, int code) override
    {
        EXPECT_EQ(code, AutoCompleteHandler::kTextCompleted);
        texts.push_back(source->GetControl()->GetValue());
    }
};

// Offers the candidates that begin with the comma-separated item at the caret
// (all of them for an empty text) and records what it was asked.
class Supplier : public IAutoCompleteHelper {
public:
    explicit Supplier(std::vector<std::string> candidates = {"Trash", "Travel", "Archive"})
        : m_candidates(std::move(candidates))
    {
    }
    void GetCompletions(const char* text, int caretIndex, std::deque<std::string>& candidates,
                        int& preselect) override
    {
        asked.emplace_back(text, caretIndex);
        EXPECT_EQ(preselect, -1);
        size_t start = 0, end = 0;
        const std::string item = *text ? FindListItemAt(text, size_t(caretIndex), start, end) : std::string();
        if (*text && item.empty())
            return;  // an empty item of a text completes to nothing
        for (const std::string& candidate : m_candidates)
            if (candidate.size() >= item.size() && CompareNoCaseN(candidate.c_str(), item.c_str(), item.size()) == 0)
                candidates.push_back(candidate);
        if (*text == 0)
            return;  // everything, nothing preselected
        if (preselectAt >= 0)
            preselect = preselectAt;
    }
    std::vector<std::pair<std::string, int>> asked;
    int preselectAt = -1;

private:
    std::vector<std::string> m_candidates;
};

wxKeyEvent MakeKey(wxWindow* window, wxEventType type, int code, int modifiers)
{
    wxKeyEvent key(type);
    key.m_keyCode = code;
    key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    key.m_altDown = (modifiers & wxMOD_ALT) != 0;
    key.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    key.SetEventObject(window);
    return key;
}

// One event as the toolkit sends it; true when a handler took it (did not skip it).
bool SendKey(wxWindow* window, wxEventType type, int code, int modifiers = wxMOD_NONE)
{
    wxKeyEvent key = MakeKey(window, type, code, modifiers);
    return window->GetEventHandler()->ProcessEvent(key);
}

// A key press as wxGTK delivers it to a control: key down, and the character when
// the key down went on. True when the key was consumed (the entry never sees it).
bool Press(wxWindow* window, int code, int modifiers = wxMOD_NONE)
{
    if (SendKey(window, wxEVT_KEY_DOWN, code, modifiers))
        return true;
    return SendKey(window, wxEVT_CHAR, code, modifiers);
}

void Type(wxWindow* window, const std::string& text)
{
    for (char c : text)
        Press(window, c);
}

std::vector<wxString> Entries(AutoCompleteHandler& handler)
{
    std::vector<wxString> entries;
    if (AcListCtrlWindow* popup = handler.GetListWindow())
        for (unsigned i = 0; i < popup->GetListCtrl()->GetCount(); ++i)
            entries.push_back(popup->GetListCtrl()->GetString(i));
    return entries;
}

int Selected(AutoCompleteHandler& handler)
{
    return handler.GetListWindow() ? handler.GetListWindow()->GetListCtrl()->GetSelection() : wxNOT_FOUND;
}

} // namespace

TEST(AutoComplete, PublishersListEachSubscriberOnceAndHonourSuspension)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list");
    auto* list = new AcListCtrl(frame);
    EXPECT_EQ(list->GetPopup(), nullptr);  // not inside a popup
    Counter a, b;
    list->Subscribe(&a);
    list->Subscribe(&b);
    list->Subscribe(&a);
    EXPECT_EQ(list->GetSubscriberCount(), 2u);
    list->Notify(1);
    list->Suspend();
    list->Suspend();
    list->Notify(2);
    list->Resume();
    list->Notify(3);
    list->Resume();
    b.unsubscribeFrom = list;  // a subscriber leaving while it is told
    list->Notify(4);
    list->Notify(5);
    EXPECT_EQ(a.codes, (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(b.codes, (std::vector<int>{1, 4}));
    list->Unsubscribe(&a);
    list->Unsubscribe(&a);
    EXPECT_EQ(list->GetSubscriberCount(), 0u);
    frame->Destroy();
    uitest::Pump(20);
}

TEST(AutoComplete, PositionsAndKeys)
{
    struct Case {
        const char* text;
        int pos;
        int index;
    };
    // A line break counts two control positions and one text index.
    for (const Case& c : {Case{"", 7, 7}, Case{"abc", 2, 2}, Case{"ab\ncd", 2, 2}, Case{"ab\ncd", 4, 3},
                          Case{"ab\ncd", 6, 5}, Case{"a\n\nb", 5, 3}, Case{"ab", 9, 9}})
        EXPECT_EQ(ControlPosToTextIndex(c.text, c.pos), c.index) << c.text << " " << c.pos;

    for (int code : {int(WXK_BACK), int(WXK_RETURN), int(WXK_DELETE), int(' '), int('a'), int(','), int('~')})
        EXPECT_TRUE(IsAutoCompleteKey(code)) << code;
    for (int code : {int(WXK_TAB), int(WXK_ESCAPE), 0, 31, 128, 0xE9, int(WXK_UP), int(WXK_DOWN), -1})
        EXPECT_FALSE(IsAutoCompleteKey(code)) << code;
}

class CompletingEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseLayouts(R"(<object class="wxDialog" name="DLG_ACTEST"><object class="wxBoxSizer">
            <orient>wxVERTICAL</orient>
            <object class="sizeritem"><object class="FEdit" name="7050"><size>200,-1</size></object></object>
            <object class="sizeritem"><object class="wxButton" name="wxID_OK"><label>OK</label><default>1</default></object></object>
            <object class="sizeritem"><object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object></object>
            </object></object>)");
        dialog = new FDialog(nullptr, "DLG_ACTEST", 0);
        edit = dialog->FindControlOf<FEdit>(7050);
        ASSERT_NE(edit, nullptr);
        dialog->Move(100, 100);
        dialog->Show();
        edit->SetFocus();
        uitest::PumpUntil([&] { return wxWindow::FindFocus() == edit; });
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        uitest::Pump(20);
        uitest::UseBuiltArchive();
    }
    AutoCompleteHandler& Handler() { return edit->GetAutoCompleteHandler(); }
    // Types into the enabled edit and checks that the popup shows.
    void Open(const std::string& typed)
    {
        edit->EnableAutoComplete(&supplier);
        handler = &Handler();
        notices = std::make_unique<CompletionNotices>();
        handler->Subscribe(notices.get());
        Type(edit, typed);
        if (!typed.empty()) {
            ASSERT_TRUE(handler->IsListShown());
        }
    }
    void ClickSecondEntry();

    FDialog* dialog = nullptr;
    FEdit* edit = nullptr;
    Supplier supplier;
    AutoCompleteHandler* handler = nullptr;
    std::unique_ptr<CompletionNotices> notices;
};

TEST_F(CompletingEditTest, KeysReachTheHandlerOnlyOnceEnabled)
{
    EXPECT_FALSE(Press(edit, 'a'));
    EXPECT_EQ(edit->GetValue(), "");  // left to the entry
    EXPECT_EQ(Handler().GetListWindow(), nullptr);

    edit->EnableAutoComplete(&supplier);
    EXPECT_TRUE(edit->HasFlag(wxTE_PROCESS_ENTER));
    int entered = 0;
    edit->Bind(wxEVT_TEXT_ENTER, [&](wxCommandEvent&) { ++entered; });
    EXPECT_TRUE(Press(edit, 'x'));  // typed by the handler
    EXPECT_EQ(edit->GetValue(), "x");
    EXPECT_EQ(edit->GetInsertionPoint(), 1);
    EXPECT_TRUE(edit->IsModified());
    ASSERT_EQ(supplier.asked.size(), 1u);
    EXPECT_EQ(supplier.asked[0], (std::pair<std::string, int>("x", 1)));
    EXPECT_NE(Handler().GetListWindow(), nullptr);  // made, hidden while nothing matches
    EXPECT_FALSE(Handler().IsListShown());

    EXPECT_TRUE(Press(edit, WXK_CONTROL_A, wxMOD_CONTROL));  // selects all; never offered
    EXPECT_EQ(edit->GetStringSelection(), "x");
    EXPECT_EQ(supplier.asked.size(), 1u);
    EXPECT_FALSE(Press(edit, 'a', wxMOD_ALT));  // Alt: not the handler's
    EXPECT_EQ(edit->GetValue(), "x");

    Press(edit, WXK_RETURN);  // nothing highlighted: reported as Return
    EXPECT_EQ(entered, 1);
    edit->SetValue("");
    Type(edit, "tr");
    Press(edit, WXK_DOWN);
    EXPECT_TRUE(Press(edit, WXK_RETURN));  // takes the entry, consumed: nothing more
    EXPECT_EQ(edit->GetValue(), "Trash");
    EXPECT_EQ(entered, 1);
}

TEST_F(CompletingEditTest, TheDialogLeavesReturnAndAnOpenListToTheEdit)
{
    uitest::ClickRecorder clicks(dialog);
    ASSERT_EQ(wxWindow::FindFocus(), edit);
    // A plain edit: Return presses the default button.
    EXPECT_TRUE(uitest::SendCharHook(dialog, WXK_RETURN));
    EXPECT_EQ(clicks.ids, (std::vector<int>{wxID_OK}));

    Open("tr");
    EXPECT_FALSE(uitest::SendCharHook(dialog, WXK_RETURN));  // passed on to the edit
    wxWeakRef<AcListCtrlWindow> popup = handler->GetListWindow();
    EXPECT_TRUE(uitest::SendCharHook(dialog, WXK_ESCAPE));  // closes the list only
    EXPECT_EQ(handler->GetListWindow(), nullptr);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !popup; }));
    EXPECT_EQ(clicks.ids, (std::vector<int>{wxID_OK}));
    EXPECT_FALSE(edit->HidePopup());
    EXPECT_TRUE(uitest::SendCharHook(dialog, WXK_ESCAPE));  // now the dialog's Cancel
    EXPECT_EQ(clicks.ids, (std::vector<int>{wxID_OK, wxID_CANCEL}));
}

TEST_F(CompletingEditTest, TheHandlerHoldsOneListAndUnsubscribesBeforeDestroying)
{
    {
        AutoCompleteHandler own;
        EXPECT_FALSE(own.HidePopup());  // nothing attached, nothing open
        EXPECT_EQ(own.GetPopupList(), nullptr);  // no control: no popup
        auto* first = new AcListCtrlWindow(edit);
        own.Attach(first, edit, &supplier);
        EXPECT_TRUE(own.IsAttached());
        EXPECT_EQ(own.GetHelper(), &supplier);
        EXPECT_EQ(own.GetPopupList(), first->GetListCtrl());
        first->GetListCtrl()->Subscribe(&own);  // a second subscribe leaves one entry
        EXPECT_EQ(first->GetListCtrl()->GetSubscriberCount(), 1u);
        EXPECT_EQ(first->GetListCtrl()->GetPopup(), first);

        wxWeakRef<AcListCtrlWindow> firstRef = first;
        auto* second = new AcListCtrlWindow(edit);
        own.SetListWindow(second);
        EXPECT_FALSE(first->GetListCtrl()->IsSubscribed(&own));  // gone from the list first
        EXPECT_FALSE(first->IsShown());
        EXPECT_TRUE(uitest::PumpUntil([&] { return !firstRef; }));
        EXPECT_TRUE(second->GetListCtrl()->IsSubscribed(&own));
        EXPECT_FALSE(own.HidePopup());  // held but hidden: stays
        EXPECT_EQ(own.GetListWindow(), second);
        second->ShowList();
        EXPECT_TRUE(second->IsEnabled());
        EXPECT_TRUE(own.HidePopup());
        EXPECT_EQ(own.GetListWindow(), nullptr);
        EXPECT_EQ(wxWindow::FindFocus(), edit);  // the focus is the owner's
        own.GetPopupList();
    }
    // The handler's end destroyed the popup it still held.
    EXPECT_TRUE(uitest::PumpUntil([&] { return wxTopLevelWindows.GetCount() == 1; }));
}

TEST_F(CompletingEditTest, ArrowsWalkTheListAndWrap)
{
    Open("tr");
    EXPECT_EQ(Entries(*handler), (std::vector<wxString>{"Trash", "Travel"}));  // the supplier's order
    EXPECT_EQ(Selected(*handler), wxNOT_FOUND);
    const AcListCtrlWindow* popup = handler->GetListWindow();
    const wxRect under = edit->GetScreenRect();
    // As tall as its two entries (kHeight at most).
    const int rows = 2 * (handler->GetListWindow()->GetListCtrl()->GetCharHeight() + 4);
    EXPECT_EQ(popup->GetScreenRect(), wxRect(under.x, under.GetBottom() + 1, under.width - 2, rows));
    EXPECT_EQ(wxWindow::FindFocus(), edit);  // shown without taking the focus

    struct Step {
        int key;
        const char* text;
        int selected;
    };
    for (const Step& step : {Step{WXK_DOWN, "Trash", 0}, Step{WXK_DOWN, "Travel", 1}, Step{WXK_DOWN, "Trash", 0},
                             Step{WXK_UP, "Travel", 1}, Step{WXK_UP, "Trash", 0}, Step{WXK_NUMPAD_UP, "Travel", 1}}) {
        EXPECT_TRUE(Press(edit, step.key)) << step.text;
        EXPECT_EQ(edit->GetValue(), step.text);
        EXPECT_EQ(Selected(*handler), step.selected);
        EXPECT_EQ(edit->GetInsertionPoint(), long(strlen(step.text)));
    }
    EXPECT_TRUE(handler->IsListShown());
    EXPECT_TRUE(notices->texts.empty());  // walking is no completion yet
    // Up with nothing highlighted starts from the last entry.
    edit->SetValue("");
    Type(edit, "t");
    EXPECT_EQ(Selected(*handler), wxNOT_FOUND);
    Press(edit, WXK_UP);
    EXPECT_EQ(edit->GetValue(), "Travel");
}

TEST_F(CompletingEditTest, CommaEnterAndTabTakeTheHighlightedEntry)
{
    struct Case {
        int key;
        bool walk;           // Down first, so that an entry is highlighted
        bool consumed;
        const char* text;    // afterwards
        long caret;
        bool shown;
    };
    for (const Case& c : {Case{',', true, true, "Trash,", 6, false}, Case{',', false, true, "tr,", 3, false},
                          Case{WXK_RETURN, true, true, "Trash", 5, false},
                          Case{WXK_TAB, true, false, "Trash", 5, false},
                          Case{WXK_TAB, false, false, "tr", 2, true}}) {
        SCOPED_TRACE(::testing::Message() << c.key << " " << c.walk);
        edit->EnableAutoComplete(&supplier);
        CompletionNotices heard;
        Handler().Subscribe(&heard);
        edit->ChangeValue("");
        Type(edit, "tr");
        ASSERT_TRUE(Handler().IsListShown());
        if (c.walk)
            Press(edit, WXK_DOWN);
        // Enter goes through the key-down handler of the edit, the others as
        // characters.
        EXPECT_EQ(Press(edit, c.key), c.consumed);
        EXPECT_EQ(edit->GetValue(), c.text);
        EXPECT_EQ(edit->GetInsertionPoint(), c.caret);
        EXPECT_EQ(Handler().IsListShown(), c.shown);
        if (c.walk) {
            EXPECT_EQ(heard.texts, std::vector<wxString>{c.text});
        }
        Handler().Unsubscribe(&heard);
    }
}

TEST_F(CompletingEditTest, ACandidateTakenInsideTheTextReplacesOnlyItsItem)
{
    Open("");
    edit->ChangeValue("Archive, tr, Work");
    edit->SetInsertionPoint(11);
    Type(edit, "a");
    EXPECT_EQ(supplier.asked.back(), (std::pair<std::string, int>("Archive, tra, Work", 12)));
    Press(edit, WXK_DOWN);
    Press(edit, WXK_DOWN);
    EXPECT_TRUE(Press(edit, WXK_RETURN));
    EXPECT_EQ(edit->GetValue(), "Archive, Travel, Work");
    EXPECT_EQ(edit->GetInsertionPoint(), 15);  // after the candidate
}

TEST_F(CompletingEditTest, EscapeIsConsumedOnlyWhileThePopupShows)
{
    Open("tr");
    EXPECT_TRUE(Press(edit, WXK_ESCAPE));
    EXPECT_FALSE(handler->IsListShown());
    EXPECT_EQ(handler->GetListWindow(), nullptr);
    EXPECT_EQ(edit->GetValue(), "tr");
    EXPECT_FALSE(Press(edit, WXK_ESCAPE));  // on to the dialog
    EXPECT_FALSE(handler->HasFocus() && handler->IsListShown());
    EXPECT_TRUE(handler->HasFocus());
}

TEST_F(CompletingEditTest, PreselectedCandidateIsHighlighted)
{
    supplier.preselectAt = 1;
    Open("tr");
    EXPECT_EQ(Selected(*handler), 1);
    EXPECT_TRUE(Press(edit, WXK_RETURN));
    EXPECT_EQ(edit->GetValue(), "Travel");
}

TEST_F(CompletingEditTest, BackspaceAndDeleteEditThroughTheHandler)
{
    Open("trav");
    struct Case {
        int key;
        long from, to;  // selection (or caret when equal)
        const char* before;
        const char* after;
        long caret;
    };
    for (const Case& c : {Case{WXK_BACK, 1, 3, "trav", "tv", 1}, Case{WXK_BACK, 4, 4, "trav", "tra", 3},
                          Case{WXK_BACK, 0, 0, "trav", "trav", 0}, Case{WXK_DELETE, 0, 0, "trav", "rav", 0},
                          Case{WXK_DELETE, 2, 4, "trav", "tr", 2}, Case{WXK_DELETE, 4, 4, "trav", "trav", 4},
                          Case{WXK_BACK, 0, 0, "", "", 0}}) {
        SCOPED_TRACE(::testing::Message() << c.key << " " << c.from << "-" << c.to);
        edit->ChangeValue(c.before);
        edit->SetSelection(c.from, c.to);
        const size_t heard = notices->texts.size();
        EXPECT_TRUE(Press(edit, c.key));
        EXPECT_EQ(edit->GetValue(), c.after);
        EXPECT_EQ(edit->GetInsertionPoint(), c.caret);
        EXPECT_EQ(notices->texts.size(), heard + 1);  // a deletion by the handler is published
    }
    // The candidates follow the shortened text.
    edit->ChangeValue("trav");
    edit->SetInsertionPointEnd();
    Press(edit, WXK_BACK);
    Press(edit, WXK_BACK);
    EXPECT_EQ(Entries(*handler), (std::vector<wxString>{"Trash", "Travel"}));
}

TEST_F(CompletingEditTest, TypingReplacesASelection)
{
    Open("");
    edit->ChangeValue("Trash");
    edit->SetSelection(2, 5);
    EXPECT_TRUE(Press(edit, 'a'));
    EXPECT_EQ(edit->GetValue(), "Tra");
    EXPECT_EQ(edit->GetInsertionPoint(), 3);
    EXPECT_EQ(supplier.asked.back(), (std::pair<std::string, int>("Tra", 3)));
    EXPECT_EQ(Entries(*handler), (std::vector<wxString>{"Trash", "Travel"}));
}

void CompletingEditTest::ClickSecondEntry()
{
    edit->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == edit; }));
    Open("tr");
    AcListCtrl* list = handler->GetListWindow()->GetListCtrl();
    wxWeakRef<AcListCtrlWindow> popup = handler->GetListWindow();
    ASSERT_TRUE(uitest::PumpUntil([&] { return list->IsShownOnScreen(); }));
    uitest::Pump(100);
    // A real click on the second entry.
    const wxPoint at = list->ClientToScreen(wxPoint(20, list->GetCharHeight() * 3 / 2 + 4));
    wxUIActionSimulator mouse;
    mouse.MouseMove(at);
    uitest::Pump(30);
    mouse.MouseClick();
    EXPECT_TRUE(uitest::PumpUntil([&] { return !notices->texts.empty(); }));
    EXPECT_EQ(notices->texts, std::vector<wxString>{"Travel"});
    EXPECT_EQ(edit->GetValue(), "Travel");
    EXPECT_EQ(handler->GetListWindow(), nullptr);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !popup; }));
    EXPECT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == edit; }));

    // The handler's own selections are not clicks.
    Type(edit, ",");
    edit->ChangeValue("");
    Type(edit, "t");
    Counter clicks;
    handler->GetListWindow()->GetListCtrl()->Subscribe(&clicks);
    Press(edit, WXK_DOWN);
    Press(edit, WXK_DOWN);
    EXPECT_TRUE(clicks.codes.empty());
    handler->GetListWindow()->GetListCtrl()->Unsubscribe(&clicks);
}

TEST_F(CompletingEditTest, ClickingAnEntryTakesItAndPublishes) { ClickSecondEntry(); }

TEST_F(CompletingEditTest, ClicksReachThePopupOfAModalDialog)
{
    // The program's folder dialogs run modally: their grab must not swallow the click.
    dialog->Hide();
    dialog->CallAfter([this] {
        ClickSecondEntry();
        dialog->EndModal(wxID_OK);
    });
    EXPECT_EQ(dialog->wxDialog::ShowModal(), wxID_OK);
}

TEST_F(CompletingEditTest, EscapeInTheListHidesIt)
{
    Open("tr");
    AcListCtrl* list = handler->GetListWindow()->GetListCtrl();
    EXPECT_TRUE(SendKey(list, wxEVT_KEY_DOWN, WXK_ESCAPE));
    EXPECT_FALSE(handler->IsListShown());
    EXPECT_TRUE(list->IsEmpty());
    EXPECT_FALSE(handler->GetListWindow()->IsEnabled());
    EXPECT_FALSE(SendKey(list, wxEVT_KEY_DOWN, WXK_ESCAPE));  // hidden: goes on
    EXPECT_FALSE(SendKey(list, wxEVT_KEY_DOWN, WXK_DOWN));
}

TEST_F(CompletingEditTest, ThePopupHidesWhenTheOwnerMovesOrLosesTheFocus)
{
    struct Case {
        const char* what;
        std::function<void(FDialog*, FEdit*)> change;
    };
    const Case cases[] = {
        {"dialog moved", [](FDialog* d, FEdit*) { d->Move(d->GetPosition() + wxPoint(40, 25)); }},
        {"owner resized", [](FDialog*, FEdit* e) { e->SetSize(e->GetSize() + wxSize(30, 0)); }},
        {"focus elsewhere", [](FDialog* d, FEdit*) { d->FindWindow(wxID_CANCEL)->SetFocus(); }},
    };
    edit->EnableAutoComplete(&supplier);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit->SetFocus();
        ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == edit; }));
        edit->ChangeValue("");
        Type(edit, "tr");
        ASSERT_TRUE(Handler().IsListShown());
        uitest::Pump(120);  // a few checks with nothing changed
        ASSERT_TRUE(Handler().IsListShown());
        const wxRect before = edit->GetScreenRect();
        c.change(dialog, edit);
        // Timed from the moment the toolkit has done the change.
        ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() != edit || edit->GetScreenRect() != before; }));
        wxStopWatch watch;
        EXPECT_TRUE(uitest::PumpUntil([&] { return !Handler().IsListShown(); }, 1000));
        EXPECT_LE(watch.Time(), 100);
        EXPECT_FALSE(Handler().GetListWindow()->IsEnabled());
    }
}

TEST_F(CompletingEditTest, RealKeysWalkTakeAndMoveOn)
{
    edit->EnableAutoComplete(&supplier);
    wxUIActionSimulator keys;
    keys.Text("tr");
    ASSERT_TRUE(uitest::PumpUntil([&] { return Handler().IsListShown(); }));
    EXPECT_EQ(edit->GetValue(), "tr");
    keys.Char(WXK_DOWN);
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(uitest::PumpUntil([&] { return edit->GetValue() == "Travel"; }));
    keys.Char(WXK_TAB);  // takes the entry and still moves on
    EXPECT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() != edit; }));
    EXPECT_EQ(edit->GetValue(), "Travel");
    EXPECT_FALSE(Handler().IsListShown());
}

TEST_F(CompletingEditTest, AnEditGoesWithItsOpenList)
{
    Open("tr");
    wxWeakRef<AcListCtrlWindow> popup = handler->GetListWindow();
    AcListCtrl* list = popup->GetListCtrl();
    handler->Unsubscribe(notices.get());
    delete edit;
    edit = nullptr;
    EXPECT_FALSE(list->IsSubscribed(handler));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !popup; }));
}

TEST_F(CompletingEditTest, APopupOutlivingItsOwnerHidesItself)
{
    // A handler that is not part of its control (as a grid's cell editor keeps it).
    auto* text = new wxTextCtrl(dialog, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
    text->SetFocus();
    {
        AutoCompleteHandler own;
        own.Attach(nullptr, text, &supplier);
        own.SetControl(text);
        wxKeyEvent key = MakeKey(text, wxEVT_CHAR, 't', wxMOD_NONE);
        own.OnKey(text, key);
        ASSERT_TRUE(own.IsListShown());
        AcListCtrlWindow* popup = own.GetListWindow();
        delete text;
        EXPECT_EQ(popup->GetOwner(), nullptr);
        EXPECT_TRUE(uitest::PumpUntil([&] { return !popup->IsShown(); }, 1000));
        popup->Reposition();  // nothing to follow: stays where it was
        own.SetControl(nullptr);
    }
    EXPECT_TRUE(uitest::PumpUntil([&] { return wxTopLevelWindows.GetCount() == 1; }));
}

// The same dialog with a second field beside the edit, out of the popup's way, and
// real clicks and keys.
class CompletingEditClickTest : public CompletingEditTest {
protected:
    void SetUp() override
    {
        CompletingEditTest::SetUp();
        dialog->SetSize(dialog->GetSize() + wxSize(200, 0));
        other = new wxTextCtrl(dialog, wxID_ANY, "", wxDefaultPosition, wxSize(150, -1));
        other->Move(edit->GetPosition() + wxPoint(edit->GetSize().x + 20, 0));
        edit->EnableAutoComplete(&supplier);
        ASSERT_TRUE(uitest::PumpUntil([&] { return dialog->IsActive() && wxWindow::FindFocus() == edit; }));
    }
    // Real keys into the edit open the popup on the screen.
    AcListCtrlWindow* OpenByKeys(const char* typed)
    {
        edit->ChangeValue("");
        wxUIActionSimulator().Text(typed);
        if (!uitest::PumpUntil([&] { return Handler().IsListShown(); }))
            return nullptr;
        AcListCtrlWindow* popup = Handler().GetListWindow();
        return WaitUntilOnScreen(popup, 5000) ? popup : nullptr;
    }
    static void ClickAt(const wxPoint& at)
    {
        wxUIActionSimulator mouse;
        mouse.MouseMove(at);
        uitest::Pump(30);
        mouse.MouseClick();
    }

    wxTextCtrl* other = nullptr;
};

TEST_F(CompletingEditClickTest, ThePopupNeverHoldsTheFocusAndAClickElsewhereGoesWhereItWasAimed)
{
    struct Case {
        const char* where;
        std::function<wxPoint()> at;
        wxWindow* takesKeys;
    };
    // The dialog's bare corner holds no control: the focus stays in the edit.
    const Case cases[] = {
        {"another field", [&] { return other->GetScreenRect().GetLeftTop() + wxPoint(10, 5); }, other},
        {"the dialog's bare corner",
         [&] { return dialog->ClientToScreen(wxPoint(dialog->GetClientSize().x - 8, dialog->GetClientSize().y - 8)); },
         edit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        edit->SetFocus();
        ASSERT_TRUE(uitest::PumpUntil([&] { return wxWindow::FindFocus() == edit; }));
        AcListCtrlWindow* popup = OpenByKeys("tr");
        ASSERT_NE(popup, nullptr);
        // Shown, the popup leaves the keys with the edit.
        EXPECT_TRUE(dialog->IsActive());
        EXPECT_FALSE(popup->IsActive());
        EXPECT_EQ(wxWindow::FindFocus(), edit);
        other->ChangeValue("");
        ClickAt(c.at());
        EXPECT_TRUE(uitest::PumpUntil([&] { return !popup->IsShown(); }, 1000));
        wxUIActionSimulator().Text("ab");
        auto* field = static_cast<wxTextCtrl*>(c.takesKeys);
        const wxString before = field == edit ? wxString("tr") : wxString();
        EXPECT_TRUE(uitest::PumpUntil([&] { return field->GetValue().StartsWith(before + "ab"); }))
            << field->GetValue();
        EXPECT_FALSE(popup->IsActive());
        EXPECT_EQ(field == edit ? other->GetValue() : edit->GetValue(), field == edit ? "" : "tr");
    }
}

class CompletingTextCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "completing", wxPoint(80, 80), wxSize(400, 300));
        multi = new AutoCompleteTextCtrl();
        ASSERT_TRUE(multi->Create(frame, wxID_ANY, "", wxPoint(0, 0), wxSize(300, 120), wxTE_MULTILINE));
        single = new AutoCompleteTextCtrl(frame, "");
        single->Move(0, 150);
        EXPECT_EQ(single->GetAutoCompleteHandler().GetControl(), single);
        frame->Show();
        multi->EnableAutoComplete(&supplier);
        single->EnableAutoComplete(&supplier);
        single->SetFocus();
        uitest::PumpUntil([&] { return wxWindow::FindFocus() == single; });
    }
    void TearDown() override
    {
        frame->Destroy();
        uitest::Pump(20);
    }
    wxFrame* frame = nullptr;
    AutoCompleteTextCtrl* multi = nullptr;
    AutoCompleteTextCtrl* single = nullptr;
    Supplier supplier;
};

TEST_F(CompletingTextCtrlTest, ArrowsOpenEveryCandidate)
{
    AutoCompleteHandler& handler = single->GetAutoCompleteHandler();
    EXPECT_TRUE(Press(single, WXK_DOWN));
    EXPECT_TRUE(handler.IsListShown());
    EXPECT_EQ(Entries(handler), (std::vector<wxString>{"Trash", "Travel", "Archive"}));
    EXPECT_EQ(supplier.asked.back(), (std::pair<std::string, int>("", 0)));
    EXPECT_EQ(single->GetValue(), "");  // opening puts nothing in the text
    // Shown: the arrows walk the list as characters.
    EXPECT_TRUE(Press(single, WXK_DOWN));
    EXPECT_EQ(single->GetValue(), "Trash");
    EXPECT_TRUE(single->HidePopup());

    Supplier none(std::vector<std::string>{});
    single->EnableAutoComplete(&none);
    EXPECT_EQ(handler.GetListWindow(), nullptr);  // a new supplier drops the popup
    EXPECT_FALSE(Press(single, WXK_NUMPAD_UP));  // nothing to show: on to the control
    EXPECT_FALSE(handler.IsListShown());
}

TEST_F(CompletingTextCtrlTest, BackspaceAfterALineBreakTakesOnePosition)
{
    multi->SetFocus();
    multi->ChangeValue("ab\ncd");
    // GTK counts the line break as one position: after it is position 3.
    multi->SetInsertionPoint(3);
    EXPECT_TRUE(Press(multi, WXK_BACK));
    EXPECT_EQ(multi->GetValue(), "abcd");
    EXPECT_EQ(multi->GetInsertionPoint(), 2);
    multi->ChangeValue("ab\ncd\nef");
    multi->SetSelection(4, 7);
    EXPECT_TRUE(Press(multi, WXK_BACK));
    EXPECT_EQ(multi->GetValue(), "ab\ncf");
    EXPECT_EQ(multi->GetInsertionPoint(), 4);
}

TEST_F(CompletingTextCtrlTest, InlineCompletionCompletesAndSelectsTheRest)
{
    AutoCompleteHandler& handler = single->GetAutoCompleteHandler();
    handler.SetInlineCompletion(true);
    EXPECT_TRUE(Press(single, 't'));
    EXPECT_EQ(single->GetValue(), "Trash");
    long from = 0, to = 0;
    single->GetSelection(&from, &to);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 5);
    EXPECT_EQ(Selected(handler), 0);
    // Typing on replaces the completed part.
    Type(single, "rav");
    EXPECT_EQ(single->GetValue(), "Travel");
    single->GetSelection(&from, &to);
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 6);
    // A deletion does not complete again.
    Press(single, WXK_BACK);
    EXPECT_EQ(single->GetValue(), "Trav");
    // With the item equal to the first entry, Down goes on to the second.
    Supplier works({"Work", "Workshop"});
    single->EnableAutoComplete(&works);
    single->ChangeValue("");
    Type(single, "w");
    EXPECT_EQ(single->GetValue(), "Work");
    single->SetInsertionPointEnd();
    handler.GetListWindow()->GetListCtrl()->SetSelection(wxNOT_FOUND);
    EXPECT_TRUE(Press(single, WXK_DOWN));
    EXPECT_EQ(single->GetValue(), "Workshop");
}

TEST_F(CompletingTextCtrlTest, ALongListShowsTheWalkedEntryAndStartsAgainAtTheTop)
{
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back("tr" + std::to_string(100000 + i));
    Supplier large(many);
    single->EnableAutoComplete(&large);
    AutoCompleteHandler& handler = single->GetAutoCompleteHandler();
    Type(single, "t");
    ASSERT_TRUE(handler.IsListShown());
    AcListCtrl* list = handler.GetListWindow()->GetListCtrl();
    ASSERT_EQ(list->GetCount(), 5000u);
    EXPECT_EQ(list->GetString(4999), "tr104999");
    EXPECT_EQ(list->GetString(5000), "");  // past the end: nothing
    // Up from nothing highlighted takes the last entry and scrolls it into view.
    EXPECT_TRUE(Press(single, WXK_UP));
    EXPECT_EQ(single->GetValue(), "tr104999");
    EXPECT_EQ(Selected(handler), 4999);
    EXPECT_TRUE(list->IsVisible(4999));
    EXPECT_FALSE(list->IsVisible(0));
    // New candidates: none highlighted, the first in view again.
    single->ChangeValue("");
    Type(single, "tr1049");
    EXPECT_EQ(list->GetCount(), 100u);
    EXPECT_EQ(Selected(handler), wxNOT_FOUND);
    EXPECT_TRUE(list->IsVisible(0));
    EXPECT_EQ(list->GetString(0), "tr104900");
}
