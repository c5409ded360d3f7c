/*
 * Holds the process-wide progress hook behind a mutex and falls back to a window that does
 * nothing.
 */
#include "base/ProgressHook.h"

#include <mutex>

namespace progresshook {

std::mutex g_lock;
ProgressHook g_hook;

class SilentProgress : public ProgressWindow {
public:
    void Show() override {}
    void SetRange(uint32_t) override {}
    void Advance(uint32_t) override {}
    bool IsCancelled() override { return false; }
};

} // namespace progresshook

ProgressHook SetProgressHook(ProgressHook hook)
{
    std::lock_guard<std::mutex> lock(progresshook::g_lock);
    std::swap(hook, progresshook::g_hook);
    return hook;
}

std::unique_ptr<ProgressWindow> OpenProgressWindow(const ProgressRequest& request)
{
    ProgressHook hook;
    {
        // Only the copy happens under the lock, because a hook that called SetProgressHook while
        // it was held would deadlock.
        std::lock_guard<std::mutex> lock(progresshook::g_lock);
        hook = progresshook::g_hook;
    }
    // A hook that returns null also ends in the silent window.
    std::unique_ptr<ProgressWindow> window = hook ? hook(request) : nullptr;
    return window ? std::move(window) : std::make_unique<progresshook::SilentProgress>();
}
