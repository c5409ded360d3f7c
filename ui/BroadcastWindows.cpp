/*
 * Sends one event through a window tree by recursion, and hooks that walk into the broadcasts with
 * the main window as its root.
 */
#include "ui/BroadcastWindows.h"

#include "base/Broadcast.h"

#include <vector>
#include <wx/weakref.h>
#include <wx/window.h>

namespace broadcastwin {
MainWindowGetter g_mainWindow = nullptr;

void Walk(wxWindow* window, wxEvent& event)
{
    // A receiver may destroy windows, its own parent among them: the children and the
    // window itself are held weakly.
    wxWeakRef<wxWindow> self(window);
    // A copy, because handlers may change the parent's child list during the loop; an entry whose
    // window is gone turns null and is skipped.
    std::vector<wxWeakRef<wxWindow>> children;
    for (wxWindow* child : window->GetChildren())
        children.emplace_back(child);
    for (auto& child : children)
        if (child)
            Walk(child, event);
    if (!self)
        return;
    // Clears a skip flag left by the previous receiver, as the same event object visits the whole
    // tree.
    event.Skip(false);
    window->GetEventHandler()->ProcessEventLocally(event);
}

void WalkFromMainWindow(wxEvent& event)
{
    if (wxWindow* main = g_mainWindow ? g_mainWindow() : nullptr)
        BroadcastToWindowTree(main, event);
}
} // namespace broadcastwin

void BroadcastToWindowTree(wxWindow* root, wxEvent& event)
{
    if (root)
        broadcastwin::Walk(root, event);
}

void InstallBroadcastWalk(MainWindowGetter mainWindow)
{
    broadcastwin::g_mainWindow = mainWindow;
    SetBroadcastHook(broadcastwin::WalkFromMainWindow);
}
