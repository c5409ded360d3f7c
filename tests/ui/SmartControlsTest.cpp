// The small common controls: the label that fits its width, the text control that
// keeps its caret, the quick-entry control's notices and the standard reaction to a
// failed validation.
#include "base/StringUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/controls/SmartControls.h"
#include "ui/resources/Dialog.h"

#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

namespace {

// The line breaks inside the label of 7102 are real, which makes it the three-line label for the
// height test. The order matters too: 7105 follows 7104, so Tab moves from the plain edit to the
// SmartTextCtrl.
const char* const kSmartLayouts = R"(
<object class="wxDialog" name="DLG_SMART">
  <title>Smart</title>
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="SmartStaticText" name="7101"><label>From the layout</label></object></object>
    <object class="sizeritem"><object class="SmartStaticText" name="7102"><label>one
two
three</label></object></object>
    <object class="sizeritem"><object class="SmartStaticText" name="7103"><label>single</label></object></object>
    <object class="sizeritem"><object class="FEdit" name="7104"/></object>
    <object class="sizeritem"><object class="SmartTextCtrl" name="7105"><value>Hello world</value></object></object>
    <object class="sizeritem"><object class="QuickEntryTextCtrl" name="7106"/></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_OK"><label>OK</label><default>1</default></object></object>
    <object class="sizeritem"><object class="wxButton" name="wxID_CANCEL"><label>Cancel</label></object></object>
  </object>
</object>
)";

// What a label shows at a width: the width is that of the control's client area.
int MeasuredWidth(wxWindow* window, const std::string& text)
{
    wxClientDC dc(window);
    // Measures with a fixed font instead of the window's current one, so the widths the tests
    // expect rest on the label being fitted with this same font.
    dc.SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
    return dc.GetTextExtent(AnsiToWx(text)).x;
}

class SmartControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseLayouts(kSmartLayouts);
        dialog = new FDialog(nullptr, "DLG_SMART", 0);
    }
    void TearDown() override { dialog->Destroy(); }
    template <class T>
    T* Control(int id)
    {
        auto* control = dialog->FindControlOf<T>(id);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing control is
        // only reported here, and callers have to check for null before using it.
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // Resizes the label and lets its size event arrive.
    static void Resize(SmartStaticText* text, int width)
    {
        text->SetSize(wxSize(width, 20));
        uitest::PumpUntil([&] { return text->GetClientSize().x == width; });
        // Sends the size event by hand as well, so the label's handler has run by the time Resize
        // returns, whether or not the toolkit has delivered its own event.
        wxSizeEvent event(text->GetSize(), text->GetId());
        event.SetEventObject(text);
        text->GetEventHandler()->ProcessEvent(event);
    }
    FDialog* dialog = nullptr;
};

const char* const kLong = "The quick brown fox jumps over the lazy dog near the riverbank at dawn";

} // namespace

TEST_F(SmartControlsTest, LabelsFitTheirWidthFromTheFullTextEveryTime)
{
    auto* text = Control<SmartStaticText>(7101);
    ASSERT_NE(text, nullptr);
    const std::string marker = EllipsisMarker();
    const int markerWidth = MeasuredWidth(text, marker);
    // Makes sure that "WWWWW" really is too wide for the width used in its case. Otherwise it
    // would stay whole simply because it fits, and the rule for short texts would go untested.
    ASSERT_GT(MeasuredWidth(text, "WWWWW"), markerWidth + 2);
    struct Case {
        const char* what;
        int width;
        const char* full;
        bool cut;
    } cases[] = {
        {"narrower than the control", 2000, kLong, false},
        {"wider than the control", 150, kLong, true},
        {"no width yet", 0, kLong, false},
        {"five characters never cut", markerWidth + 2, "WWWWW", false},
        {"no wider than the marker", markerWidth, kLong, false},
    };
    for (const Case& c : cases) {
        // The width is set first, so SetLabel itself has to do the fitting.
        Resize(text, c.width);
        text->SetLabel(c.full);
        const std::string shown = WxToAnsi(text->GetLabel());
        if (!c.cut) {
            EXPECT_EQ(shown, c.full) << c.what;
            continue;
        }
        ASSERT_NE(shown.find(marker), std::string::npos) << c.what << ": " << shown;
        // The marker goes into the middle of a shortened text: for the long sentence "The " must
        // survive at the start and "dawn" at the end.
        EXPECT_EQ(shown.substr(0, 4), std::string(c.full).substr(0, 4)) << c.what;
        EXPECT_EQ(shown.substr(shown.size() - 4), std::string(c.full).substr(std::string(c.full).size() - 4))
            << c.what;
        EXPECT_LE(MeasuredWidth(text, shown), c.width) << c.what << ": " << shown;
    }
    // Without this style the toolkit would resize the control to each new label, and there would
    // be no fixed width to fit the text to.
    EXPECT_TRUE(text->GetWindowStyleFlag() & wxST_NO_AUTORESIZE);

    // Shortened, then widened: more of the text comes back, and all of it once it fits.
    Resize(text, 120);
    text->SetLabel(kLong);
    const size_t narrow = text->GetLabel().length();
    // Only the width changes here. The extra characters can come back only if the label keeps the
    // full text and shortens that, not the text it currently shows.
    Resize(text, 260);
    const std::string wider = WxToAnsi(text->GetLabel());
    EXPECT_GT(wider.size(), narrow) << wider;
    Resize(text, 2000);
    EXPECT_EQ(WxToAnsi(text->GetLabel()), kLong);
}

TEST_F(SmartControlsTest, ALabelNeverSetAsFullTextGivesWayAtTheFirstResize)
{
    // The dialog's first layout resizes the label of the layout already.
    auto* fromLayout = Control<SmartStaticText>(7101);
    ASSERT_NE(fromLayout, nullptr);
    // Text that arrives with the layout is shown but not remembered as the full text, so a resize
    // fits the empty remembered text and the label goes blank. Text that must survive a resize has
    // to be set through SetLabel.
    Resize(fromLayout, 200);
    EXPECT_EQ(WxToAnsi(fromLayout->GetLabel()), "");

    auto* made = new SmartStaticText;
    // Create behaves like the layout: its label shows at first and is gone after the next resize.
    made->Create(dialog, wxID_ANY, "Created with", wxDefaultPosition, wxSize(150, 20), wxST_NO_AUTORESIZE);
    EXPECT_EQ(WxToAnsi(made->GetLabel()), "Created with");
    Resize(made, 200);
    EXPECT_EQ(WxToAnsi(made->GetLabel()), "");
}

TEST_F(SmartControlsTest, BestHeightCountsTheLinesOfTheFirstLabelOnce)
{
    auto* lines = Control<SmartStaticText>(7102);
    auto* single = Control<SmartStaticText>(7103);
    ASSERT_TRUE(lines && single);
    // The toolkit caches the best size, so it has to be invalidated before each query or the old
    // answer comes back.
    lines->InvalidateBestSize();
    EXPECT_EQ(lines->GetBestSize().y, 39);
    // Goes straight to the base class, past the control's own SetLabel. The height stays at 39,
    // which shows that the line count was taken from the first label and is not worked out again.
    lines->wxStaticText::SetLabel("now one line");
    lines->InvalidateBestSize();
    EXPECT_EQ(lines->GetBestSize().y, 39);

    // One line keeps the toolkit's height.
    wxStaticText plain(dialog, wxID_ANY, "single");
    single->InvalidateBestSize();
    EXPECT_EQ(single->GetBestSize().y, plain.GetBestSize().y);
}

TEST_F(SmartControlsTest, TabbingBackKeepsTheCaretWithoutSelectingAll)
{
    auto* other = Control<wxTextCtrl>(7104);
    auto* smart = Control<SmartTextCtrl>(7105);
    ASSERT_TRUE(other && smart);
    dialog->Show();
    smart->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(smart); }));
    // Puts the caret after "Hello", away from both ends of the text, so a caret reset to the start
    // or the end would be noticed.
    smart->SetInsertionPoint(5);
    other->SetFocus();  // the user clicks elsewhere
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(other); }));
    // The position is saved when the focus leaves, which is what the return by Tab depends on.
    EXPECT_EQ(smart->GetSavedCaret(), 5);

    wxUIActionSimulator keys;
    keys.Char(WXK_TAB);
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(smart); }));
    long from = -1, to = -1;
    // The selection may settle only after the focus has arrived, so this waits for the final
    // state. Its result is ignored because the checks below report a failure more clearly.
    uitest::PumpUntil([&] {
        smart->GetSelection(&from, &to);
        return from == to && smart->GetInsertionPoint() == 5;
    });
    EXPECT_EQ(smart->GetInsertionPoint(), 5);
    EXPECT_EQ(from, to);  // nothing selected
}

TEST_F(SmartControlsTest, FirstKeyboardEntrySelectsTheWholeText)
{
    auto* smart = Control<SmartTextCtrl>(7105);
    ASSERT_NE(smart, nullptr);
    dialog->Show();
    // Calls the keyboard entry directly, before the control has ever lost the focus. All 11
    // characters of "Hello world" must be selected, unlike on the later return in the test above.
    smart->SetFocusFromKbd();
    long from = -1, to = -1;
    smart->GetSelection(&from, &to);
    EXPECT_EQ(to - from, long(smart->GetValue().length()));
}

namespace {
struct Recorder : Subscriber<QuickEntryTextCtrl> {
    // Subscribes for its whole lifetime, so the control has to outlive it. That holds in the test
    // below, where the recorder is a local and the dialog goes only in TearDown.
    explicit Recorder(QuickEntryTextCtrl* control) : control(control) { control->Subscribe(this); }
    ~Recorder() override { control->Unsubscribe(this); }
    void Notify(QuickEntryTextCtrl* source, int code) override { codes.push_back({source, code}); }
    QuickEntryTextCtrl* control;
    std::vector<std::pair<QuickEntryTextCtrl*, int>> codes;
};
} // namespace

TEST_F(SmartControlsTest, QuickEntryReportsEnterEscapeAndLeavingAndKeepsTheKeys)
{
    auto* quick = Control<QuickEntryTextCtrl>(7106);
    auto* other = Control<wxTextCtrl>(7104);
    ASSERT_TRUE(quick && other);
    Recorder recorder(quick);
    uitest::ClickRecorder clicks(dialog);
    dialog->Show();
    quick->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(quick); }));

    wxUIActionSimulator keys;
    keys.Char('q');
    keys.Char(WXK_RETURN);
    // Waits for each notice before sending the next input, so the order of the recorded codes is
    // certain.
    ASSERT_TRUE(uitest::PumpUntil([&] { return recorder.codes.size() == 1; }));
    keys.Char(WXK_ESCAPE);
    ASSERT_TRUE(uitest::PumpUntil([&] { return recorder.codes.size() == 2; }));
    other->SetFocus();
    ASSERT_TRUE(uitest::PumpUntil([&] { return recorder.codes.size() == 3; }));
    uitest::Pump();

    // Escape and losing the focus are both reported as kLeave, which is why one Enter, one Escape
    // and one change of focus give a single kEnter and two kLeave.
    const std::vector<std::pair<QuickEntryTextCtrl*, int>> expected = {
        {quick, QuickEntryTextCtrl::kEnter}, {quick, QuickEntryTextCtrl::kLeave}, {quick, QuickEntryTextCtrl::kLeave}};
    EXPECT_EQ(recorder.codes, expected);
    EXPECT_EQ(WxToAnsi(quick->GetValue()), "q");  // other characters are typed
    // The dialog has a default OK button and a Cancel button, which would answer Enter and Escape
    // if the control let those keys through.
    EXPECT_TRUE(clicks.ids.empty());  // neither OK nor Cancel
    EXPECT_TRUE(dialog->IsShown());
}

TEST_F(SmartControlsTest, ValidationErrorsShowABoxOnlyWithCaptionAndMessageAndAlwaysFocus)
{
    auto* target = Control<wxTextCtrl>(7104);
    auto* elsewhere = Control<SmartTextCtrl>(7105);
    ASSERT_TRUE(target && elsewhere);
    dialog->Show();
    struct Case {
        const char* caption;
        const char* message;
        bool box;
    } cases[] = {
        {"Address", "The address is not valid.", true},
        {"", "The address is not valid.", false},
        {"Address", "", false},
        {nullptr, nullptr, false},
    };
    StdValErrHandler handler;
    for (const Case& c : cases) {
        // Moves the focus away before each case; otherwise the target would still have it from the
        // case before, and the last check would prove nothing.
        elsewhere->SetFocus();
        ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(elsewhere); }));
        // A new recorder for each case starts with an empty list, so the count covers this call
        // alone.
        uitest::BoxRecorder boxes;
        handler.ShowValidationError(target, c.caption, c.message);
        // A null caption is replaced in the failure text because a null character pointer must not
        // be streamed.
        ASSERT_EQ(boxes.seen.size(), c.box ? 1u : 0u) << (c.caption ? c.caption : "(null)");
        if (c.box) {
            EXPECT_EQ(boxes.seen[0].title, c.caption);
            EXPECT_EQ(boxes.seen[0].text, c.message);
            EXPECT_EQ(boxes.seen[0].parent, target);
            EXPECT_TRUE(boxes.seen[0].style & wxOK);
        }
        EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::FocusIsIn(target); }));
    }
}
