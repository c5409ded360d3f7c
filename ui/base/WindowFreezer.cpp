/*
 * Pairs freezing with thawing, and looks for a window among the focus window's ancestors.
 */
#include "ui/base/WindowFreezer.h"

#include <wx/window.h>

// The window must not be null and must outlive this object, whose destructor uses it again.
WindowFreezer::WindowFreezer(wxWindow* window) : m_window(window) { m_window->Freeze(); }

WindowFreezer::~WindowFreezer() { m_window->Thaw(); }

bool IsWindowWithin(const wxWindow* focus, const wxWindow* window)
{
    if (!window)
        return false;
    // The comparison precedes the top-level check, so a top-level window itself can still match.
    for (const wxWindow* w = focus; w; w = w->IsTopLevel() ? nullptr : w->GetParent()) {
        if (w == window)
            return true;
    }
    return false;
}

bool IsFocusWithin(const wxWindow* window) { return IsWindowWithin(wxWindow::FindFocus(), window); }
