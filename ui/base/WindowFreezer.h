// Suspending the redrawing of a window around a batch of changes, and whether the
// keyboard focus lies in a window.
#pragma once

class wxWindow;

// Freezes the window for the object's lifetime; freezes nest as the toolkit counts
// them.
class WindowFreezer {
public:
    explicit WindowFreezer(wxWindow* window);
    ~WindowFreezer();
    WindowFreezer(const WindowFreezer&) = delete;
    WindowFreezer& operator=(const WindowFreezer&) = delete;

private:
    wxWindow* m_window;
};

// True when the window with the keyboard focus is the window or one of its child
// windows at any depth (top-level windows it owns are not its children).
bool IsFocusWithin(const wxWindow* window);
// The same test for a given focus window (null: none).
bool IsWindowWithin(const wxWindow* focus, const wxWindow* window);
