/*
 * Keeps the hook in an atomic pointer and calls it even when the application object has already
 * handled the event.
 */
#include "base/Broadcast.h"

#include <atomic>

#include <wx/app.h>

namespace {
std::atomic<BroadcastHook> g_hook{nullptr};
}

BroadcastHook SetBroadcastHook(BroadcastHook hook) { return g_hook.exchange(hook); }

void BroadcastEvent(wxEvent& event)
{
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->ProcessEvent(event);
    if (BroadcastHook hook = g_hook.load(std::memory_order_acquire))
        hook(event);
}
