/*
 * Drives the program's timers from one toolkit timer. Once InstallTimerTicks has handed over the
 * source, starting it arms the timer, and each expiry runs one round of the timers.
 */
#include "ui/base/TimerTicks.h"

#include "base/WinTimer.h"

#include <wx/timer.h>

namespace timerticks {

class RoundTimer : public wxTimer {
public:
    void Notify() override { GetWinTimerStatics().RunRound(); }
};

class WxTickSource : public TimerTickSource {
public:
    // Continuous, so it keeps firing until Stop without being rearmed after a round.
    bool Start(int periodMs) override { return m_timer.Start(periodMs, wxTIMER_CONTINUOUS); }
    void Stop() override { m_timer.Stop(); }
    bool IsRunning() const override { return m_timer.IsRunning(); }

private:
    RoundTimer m_timer;
};

} // namespace timerticks

void InstallTimerTicks()
{
    // Lives for the rest of the run, like the module singletons.
    static timerticks::WxTickSource* source = new timerticks::WxTickSource;
    SetTimerTickSource(source);
}
