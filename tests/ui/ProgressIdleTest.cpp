// The progress window, idle work and the rounded multiply-divide, panels in dialogs
// and frames, and broadcasts through the window tree.
#include "base/Broadcast.h"
#include "base/XError.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/BroadcastWindows.h"
#include "ui/Idle.h"
#include "ui/ProgressDlg.h"
#include "ui/WxText.h"
#include "ui/controls/Panel.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

// Drives real dialogs, frames and idle functors and checks what they show, count and receive. The
// progress window turns position and range into a percentage on its gauge, runs pending events as
// it goes, and disables the frame while it is shown. Idle functors join a shared list by being
// constructed and leave it by being destroyed, even in the middle of a pass. The last tests send
// one event through a window tree, children before parents, and record the order in a list.
// Windows and functors outlive a single call, so each test removes what it has set up.
TEST(ProgressDlg, GaugeArithmeticAndClamping)
{
    uitest::UseBuiltArchive();
    ProgressDlg progress(nullptr, "DLG_PROGRESS", 0, 0, true, "Copying");
    auto* gauge = progress.FindControlOf<wxGauge>(ProgressDlg::ID_GAUGE);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetRange(), 100);
    EXPECT_EQ(progress.GetControlText(ProgressDlg::ID_TEXT), "Copying");
    progress.SetRange(3);
    progress.SetPosition(2);  // hidden: counted, not shown
    EXPECT_EQ(progress.GetPosition(), 2u);
    EXPECT_EQ(gauge->GetValue(), 0);
    progress.Show();
    // The gauge shows the rounded percentage: 1 of 3 gives 33, 2 of 3 gives 67. A position beyond
    // the range stops at 100. In the last row position times 100 exceeds 32 bits, so a 32-bit
    // product would show a wrong value.
    struct Case {
        uint32_t range;
        uint32_t position;
        int shown;
    } cases[] = {{3, 1, 33}, {3, 2, 67}, {0, 1, 100}, {1, 0, 0}, {10, 25, 100}, {4000000000u, 3999999999u, 100}};
    for (const auto& c : cases) {
        progress.SetRange(c.range);
        progress.SetPosition(c.position);
        EXPECT_EQ(gauge->GetValue(), c.shown) << c.position << "/" << c.range;
    }
    EXPECT_EQ(progress.GetRange(), 4000000000u);
    // A range of 0 is stored as 1, which keeps the division defined and explains the row above
    // where position 1 of 0 shows 100.
    progress.SetRange(0);
    EXPECT_EQ(progress.GetRange(), 1u);
    progress.SetRange(10);
    progress.SetPosition(2);
    // Advance adds to the position: 2 + 3 = 5 of 10, so 50.
    progress.Advance(3);
    EXPECT_EQ(gauge->GetValue(), 50);
    progress.SetGauge(250);
    EXPECT_EQ(gauge->GetValue(), 100);
    bool ran = false;
    // CallAfter only queues the lambda. No event loop runs in this test, so it can run only if
    // SetGauge itself handles pending events.
    progress.CallAfter([&ran] { ran = true; });
    progress.SetGauge(100);  // the gauge already shows it: pending events run all the same
    EXPECT_TRUE(ran);
}

TEST(ProgressDlg, CancelIsAFlagAndOtherWindowsComeBack)
{
    uitest::UseBuiltArchive();
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "main");
    frame->Show();
    // The Cancel button and Escape.
    for (bool byKey : {false, true}) {
        ProgressDlg progress(frame, "DLG_PROGRESS", 0, 0, true, "");
        progress.Show();
        progress.Show();  // a second Show does nothing
        EXPECT_FALSE(frame->IsEnabled());
        EXPECT_TRUE(progress.IsEnabled());
        EXPECT_FALSE(progress.IsCancelled());
        if (byKey) {
            uitest::SendCharHook(&progress, WXK_ESCAPE);
        } else {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(progress.FindControl(wxID_CANCEL));
            // Handled synchronously by the button; as a command event it then travels up to the
            // dialog, as a real click would.
            progress.FindControl(wxID_CANCEL)->GetEventHandler()->ProcessEvent(click);
        }
        progress.Advance(1);
        EXPECT_TRUE(progress.IsCancelled()) << byKey;
        EXPECT_TRUE(progress.IsShown()) << byKey;  // Cancel does not close it
        EXPECT_TRUE(progress.IsProgressShown());
        // One Hide undoes both Show calls, so the second Show must not have disabled the frame
        // again or recorded it as already disabled.
        progress.Hide();
        EXPECT_TRUE(frame->IsEnabled());
        progress.Show();
        EXPECT_FALSE(frame->IsEnabled());
    }  // destroyed while shown
    EXPECT_TRUE(frame->IsEnabled());
    ProgressDlg noCancel(frame, "DLG_PROGRESSNOCANCEL", 0, 0, true, "");
    EXPECT_FALSE(noCancel.HasControl(wxID_CANCEL));
    // Destroy on a top-level window only queues the deletion, so noCancel, a child living on the
    // stack, is destroyed first.
    frame->Destroy();
}

namespace {
// Counts its runs and reports a fixed answer. It needs no registration call: the base class enters
// it in the list on construction and takes it out on destruction.
class CountingFunctor : public IdleFunctor {
public:
    explicit CountingFunctor(bool more = false) : m_more(more) {}
    bool OnIdle() override
    {
        ++calls;
        // The action may destroy other functors but not this one, because m_more is read after it
        // returns.
        if (action)
            action();
        return m_more;
    }
    int calls = 0;
    std::function<void()> action;

private:
    // True asks for another pass; RunIdleFunctors returns true if any functor it ran said so.
    bool m_more;
};

// Overrides DoIdle and leaves OnIdle to the base class, which calls DoIdle only once the interval
// given to the constructor has passed.
class CountingThrottled : public ThrottledIdleFunctor {
public:
    using ThrottledIdleFunctor::ThrottledIdleFunctor;
    bool DoIdle() override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};
} // namespace

TEST(IdleWork, EveryFunctorRunsAndChangesEndThePass)
{
    // Holds only while the list is empty, so no earlier test may leave a functor alive.
    EXPECT_FALSE(RunIdleFunctors());
    auto first = std::make_unique<CountingFunctor>(true);
    auto second = std::make_unique<CountingFunctor>(false);
    EXPECT_TRUE(RunIdleFunctors());  // any asking for more
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);

    auto third = std::make_unique<CountingFunctor>();
    first->action = [&] { second.reset(); };  // destroys a functor while running
    RunIdleFunctors();
    EXPECT_EQ(first->calls, 2);
    EXPECT_EQ(third->calls, 0);  // the pass stopped after the change
    first->action = nullptr;
    RunIdleFunctors();
    EXPECT_EQ(first->calls, 3);
    EXPECT_EQ(third->calls, 1);  // a fresh pass without the destroyed one
    first.reset();
    third.reset();
    EXPECT_FALSE(RunIdleFunctors());  // destroyed functors are gone, whatever they were

    // The interval counts from construction, hence no run at first. After the 120 ms sleep one
    // pass runs it and restarts the interval, so the pass right after finds nothing due.
    CountingThrottled throttled(100);
    EXPECT_FALSE(RunIdleFunctors());  // not before its interval
    EXPECT_EQ(throttled.calls, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_TRUE(RunIdleFunctors());
    EXPECT_FALSE(RunIdleFunctors());
    EXPECT_EQ(throttled.calls, 1);
}

namespace {
// Destroys itself in its work and leaves a pattern in its storage, so that any later
// write to the object shows.
class SelfDestroyingThrottled : public ThrottledIdleFunctor {
public:
    // The interval is 0, so the work is due at once. The pointer must be the address the object
    // itself is built at.
    explicit SelfDestroyingThrottled(unsigned char* storage) : ThrottledIdleFunctor(0), m_storage(storage) {}
    bool DoIdle() override
    {
        // Copied to a local first, since m_storage is gone once the destructor has run.
        unsigned char* storage = m_storage;
        this->~SelfDestroyingThrottled();
        memset(storage, 0xA5, sizeof(SelfDestroyingThrottled));
        return true;
    }

private:
    unsigned char* m_storage;
};
} // namespace

TEST(IdleWork, AThrottledFunctorMayDestroyItselfInItsWork)
{
    // Raw storage with placement new: no destructor runs at the end of the scope, so the one in
    // DoIdle is the only one.
    alignas(SelfDestroyingThrottled) unsigned char storage[sizeof(SelfDestroyingThrottled)];
    new (storage) SelfDestroyingThrottled(storage);
    // Lets the clock move on from the construction, so that even an interval of 0 has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(RunIdleFunctors());
    size_t touched = 0;
    // A base class that stored, say, the time of the last run after DoIdle returned would change
    // some of these bytes.
    for (unsigned char byte : storage)
        touched += byte != 0xA5;
    EXPECT_EQ(touched, 0u);  // nothing wrote to the destroyed functor
    EXPECT_FALSE(RunIdleFunctors());  // and it is gone
}

TEST(IdleWork, RoundedMultiplyDivide)
{
    // 300 / 8 is 37.5, and the half rounds up to 38.
    EXPECT_EQ(MulDivRound(3, 100, 8), 38u);
    EXPECT_EQ(MulDivRound(0, 5, 7), 0u);
    // A zero divisor gives 0 instead of a division fault.
    EXPECT_EQ(MulDivRound(5, 7, 0), 0u);
    // The product, 400000000000, does not fit in 32 bits, so it has to be formed in a wider type.
    EXPECT_EQ(MulDivRound(4000000000u, 100, 4000000000u), 100u);
    EXPECT_EQ(MulDivRound64(1ull << 40, 3, 2), 3ull << 39);
    // Halves round upwards, not away from zero: -37.5 becomes -37, while 37.5 becomes 38.
    EXPECT_EQ(MulDivRoundSigned(-3, 100, 8), -37);
    EXPECT_EQ(MulDivRoundSigned(3, 100, 8), 38);
}

TEST(Panels, DefaultItemsGoToTheEnclosingDialog)
{
    uitest::UseLayouts(R"(
<object class="wxDialog" name="DLG_HOST"><title>Host</title>
  <object class="wxButton" name="wxID_OK"><label>OK</label></object></object>
<object class="wxPanel" name="PNL_INNER">
  <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
    <object class="sizeritem"><object class="wxButton" name="7001"><label>Go</label></object></object>
  </object>
</object>)",
                       "900 \"Group\"\n");
    FDialog dialog(nullptr, "DLG_HOST", 0);
    FPanel* panel = new FPanel(&dialog, "PNL_INNER", 33);
    EXPECT_EQ(panel->GetEnclosingDialog(), &dialog);
    EXPECT_EQ(panel->GetHelpId(), 33);
    dialog.Show();
    panel->FindControl(7001)->SetFocus();
    // Focus may arrive only through later events, so the test pumps them until the button has it.
    uitest::PumpUntil([&] { return uitest::FocusIsIn(panel->FindControl(7001)); });
    panel->SetDefaultButton(7001);
    EXPECT_EQ(dialog.GetDefaultItem(), panel->FindControl(7001));
    EXPECT_EQ(panel->GetDefaultItem(), panel->FindControl(7001));

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    // The same layout under a frame has no dialog to pass the default item to, so the panel keeps
    // it itself.
    FPanel* loose = new FPanel(frame, "PNL_INNER", 0);
    EXPECT_EQ(loose->GetEnclosingDialog(), nullptr);
    loose->SetDefaultButton(7001);
    EXPECT_EQ(loose->GetDefaultItem(), loose->FindControl(7001));
    // The number is a string id, whose text becomes the box label. The panel's sizer is replaced
    // by a static box sizer.
    loose->AddGroupBox(900);
    auto* box = dynamic_cast<wxStaticBox*>(loose->FindWindow("groupBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WxToAnsi(box->GetLabel()), "Group");
    EXPECT_NE(dynamic_cast<wxStaticBoxSizer*>(loose->GetSizer()), nullptr);
    frame->Destroy();
}

namespace {
std::vector<std::string> g_received;
// Read by the installed callback at each broadcast, so changing it takes effect without installing
// the walk again.
wxWindow* g_mainWindow = nullptr;
wxDEFINE_EVENT(EVT_TEST_BROADCAST, wxCommandEvent);
// A plain function, so that Unbind can later find the same handler.
void OnAppBroadcast(wxCommandEvent& event)
{
    g_received.push_back("app");
    event.Skip();
}
} // namespace

TEST(Broadcast, ChildrenFirstTheMainWindowLastEachOnce)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "main");
    auto* outer = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "outer");
    auto* inner = new wxPanel(outer, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "inner");
    new wxButton(inner, wxID_ANY, "b", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    new wxButton(outer, wxID_ANY, "c", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "second");
    // The constructor argument "main" was the title; the receivers record the window name.
    frame->SetName("frame");
    g_received.clear();
    std::function<void(wxWindow*)> bindAll = [&](wxWindow* w) {
        // Without Skip the event ends at this window instead of going on to its parent, so each
        // entry stands for one delivery.
        w->Bind(EVT_TEST_BROADCAST, [w](wxCommandEvent&) { g_received.push_back(WxToAnsi(w->GetName())); });
        for (wxWindow* child : w->GetChildren())
            bindAll(child);
    };
    bindAll(frame);
    wxTheApp->Bind(EVT_TEST_BROADCAST, &OnAppBroadcast);

    g_mainWindow = frame;
    // Clears the hook and keeps the old one, which must be put back below for the tests that
    // follow.
    BroadcastHook previous = SetBroadcastHook(nullptr);
    InstallBroadcastWalk([] { return g_mainWindow; });
    wxCommandEvent event(EVT_TEST_BROADCAST);
    BroadcastEvent(event);
    // The application comes first, then each window after all of its children: inner follows
    // button, and outer follows inner and second.
    EXPECT_EQ(g_received, (std::vector<std::string>{"app", "button", "inner", "second", "outer", "frame"}));

    g_received.clear();
    g_mainWindow = nullptr;  // no main window: the application only
    BroadcastEvent(event);
    EXPECT_EQ(g_received, std::vector<std::string>{"app"});
    SetBroadcastHook(previous);
    wxTheApp->Unbind(EVT_TEST_BROADCAST, &OnAppBroadcast);
    frame->Destroy();
}

// A receiver may destroy windows of the tree, its own parent included: the walk goes
// on with the windows that are left, and a destroyed one receives nothing more.
TEST(Broadcast, AReceiverMayDestroyItsParent)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "main");
    auto* outer = new wxPanel(frame);
    auto* inner = new wxPanel(outer);
    auto* button = new wxButton(inner, wxID_ANY, "b");
    std::vector<std::string> received;
    button->Bind(EVT_TEST_BROADCAST, [&](wxCommandEvent&) {
        // Recorded before Destroy, which deletes a child window at once and takes the button and
        // this handler with it.
        received.push_back("button");
        outer->Destroy();
    });
    inner->Bind(EVT_TEST_BROADCAST, [&](wxCommandEvent&) { received.push_back("inner"); });
    outer->Bind(EVT_TEST_BROADCAST, [&](wxCommandEvent&) { received.push_back("outer"); });
    frame->Bind(EVT_TEST_BROADCAST, [&](wxCommandEvent&) { received.push_back("frame"); });
    wxCommandEvent event(EVT_TEST_BROADCAST);
    // Walks the tree directly, without the hook, so the application is not part of the result.
    BroadcastToWindowTree(frame, event);
    EXPECT_EQ(received, (std::vector<std::string>{"button", "frame"}));
    EXPECT_TRUE(frame->GetChildren().empty());
    frame->Destroy();
}
