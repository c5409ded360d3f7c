// Progress windows for code below the UI: long work asks for a window through this
// hook, which the UI registers at start-up. Without a hook the work runs without a
// window and is never cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;  // hides and destroys the window
    // Shows it over the disabled application windows.
    virtual void Show() = 0;
    // The count the position runs to (at least 1).
    virtual void SetRange(uint32_t n) = 0;
    virtual void Advance(uint32_t n) = 0;
    // True once the user has cancelled.
    virtual bool IsCancelled() = 0;
};

struct ProgressRequest {
    std::string layout;      // "DLG_PROGRESS" (with Cancel) or "DLG_PROGRESSNOCANCEL"
    uint32_t helpId = 0;
    uint32_t titleId = 0;    // UI string of the title
    std::string text;        // the text shown above the gauge
};

using ProgressHook = std::function<std::unique_ptr<ProgressWindow>(const ProgressRequest&)>;

// Installs the hook and returns the previous one (tests restore it).
ProgressHook SetProgressHook(ProgressHook hook);
// A window for the request, not yet shown; never null.
std::unique_ptr<ProgressWindow> OpenProgressWindow(const ProgressRequest& request);
