/*
 * Checks that BroadcastEvent delivers an event to the application object first and then to the
 * installed hook, and to the hook alone while there is no application. Both receivers append to
 * one string, so its text proves the order as well as the delivery.
 */
#include "base/Broadcast.h"

#include <gtest/gtest.h>
#include <string>

#include <wx/app.h>

class TestEvent : public wxEvent {
public:
    TestEvent(int id, wxEventType type) : wxEvent(id, type) {}
    wxEvent* Clone() const override { return new TestEvent(*this); }
};
wxDEFINE_EVENT(TEST_EVT_BROADCAST, TestEvent);

namespace {

// Points to a local of the running test.
std::string* g_order = nullptr;

void WindowsHook(wxEvent& event)
{
    *g_order += "windows:" + std::to_string(event.GetId());
}

TEST(Broadcast, ReachesTheApplicationThenTheWindows)
{
    std::string order;
    g_order = &order;
    BroadcastHook previous = SetBroadcastHook(WindowsHook);

    // Without an application object only the windows' hook runs.
    TestEvent first(7, TEST_EVT_BROADCAST);
    BroadcastEvent(first);
    EXPECT_EQ(order, "windows:7");

    order.clear();
    wxAppConsole app;
    wxAppConsole::SetInstance(&app);
    // The handler doesn't call Skip, yet the hook must still run.
    app.Bind(TEST_EVT_BROADCAST, [&](TestEvent& event) { order += "app:" + std::to_string(event.GetId()) + " "; });
    TestEvent second(20217, TEST_EVT_BROADCAST);
    BroadcastEvent(second);
    wxAppConsole::SetInstance(nullptr);
    EXPECT_EQ(order, "app:20217 windows:20217");

    SetBroadcastHook(previous);
}

} // namespace
