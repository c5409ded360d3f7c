// The application object of benchmarks that run the program's tasks: woken as the
// program's event loop is whenever a thread posts an event to any handler, so that a
// benchmark waiting for a task sleeps instead of polling (a loop that polls would
// charge its own wake-ups to the run). Given before the toolkit starts, which would
// make an application object of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <wx/app.h>

namespace benchsupport {

class WakingApp : public wxAppConsole {
public:
    static WakingApp& Get() { return *static_cast<WakingApp*>(wxAppConsole::GetInstance()); }
    void WakeUpIdle() override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_posted = true;
        }
        m_wake.notify_one();
    }
    void Wait(std::chrono::milliseconds most)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait_for(lock, most, [this] { return m_posted; });
        m_posted = false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_posted = false;
};

// The UI thread's part of the work as the program's event loop runs it: asleep until
// something is posted to it; what ends without a last event is seen within 20 ms.
// False when done is still false after ms milliseconds.
inline bool PumpUntil(const std::function<bool()>& done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        WakingApp::Get().Wait(std::chrono::milliseconds(20));
    }
}

} // namespace benchsupport
