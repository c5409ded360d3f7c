/*
 * Keeps the registered timers in a list and notifies the due ones in rounds. Constructing a timer
 * computes its due time and registers it, which starts the tick source if it is idle; destroying
 * the last one stops it. Timers are identified by address and serial number, because a Notify may
 * change the list during a round.
 */
#include "base/WinTimer.h"

#include "base/ModuleStatics.h"
#include "base/XError.h"

#include <algorithm>

namespace wintimer {

constexpr XErrorCode kStartFailedCode = MakeXErrorCode(1, 81, 182);
constexpr int32_t kStartFailedMsg = 10072;

TimerTickSource* g_source = nullptr;
GModuleStatics<WinTimerStatics> g_statics;

} // namespace wintimer

TimerTickSource* SetTimerTickSource(TimerTickSource* source)
{
    TimerTickSource* previous = wintimer::g_source;
    wintimer::g_source = source;
    return previous;
}

WinTimerStatics& GetWinTimerStatics() { return *wintimer::g_statics.Get(); }

WinTimer::WinTimer(int32_t interval) : m_interval(interval)
{
    WinTimerStatics& statics = GetWinTimerStatics();
    m_due = statics.Now() + uint32_t(interval);
    statics.Register(this);
}

WinTimer::~WinTimer() { GetWinTimerStatics().Unregister(this); }

void WinTimer::Notify(uint32_t) {}

WinTimerStatics::WinTimerStatics() = default;

bool WinTimerStatics::IsRunning() const { return wintimer::g_source && wintimer::g_source->IsRunning(); }

void WinTimerStatics::Register(WinTimer* timer)
{
    // Checked before the list changes: a throw here leaves the constructor unfinished, so no
    // destructor will run to unregister the timer.
    if (!IsRunning() && !(wintimer::g_source && wintimer::g_source->Start(kTickPeriod)))
        throw XError(wintimer::kStartFailedCode, wintimer::kStartFailedMsg);
    // Serials are not reused, so a timer created at the address of one destroyed in the same round
    // is not mistaken for it.
    timer->m_serial = m_nextSerial++;
    m_timers.push_back(timer);
}

void WinTimerStatics::Unregister(WinTimer* timer)
{
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
    if (m_timers.empty() && IsRunning())
        wintimer::g_source->Stop();
}

bool WinTimerStatics::IsRegistered(const WinTimer* timer, uint64_t serial) const
{
    // Compare the pointer first: a timer that left the list may be gone.
    return std::find(m_timers.begin(), m_timers.end(), timer) != m_timers.end() && timer->m_serial == serial;
}

void WinTimerStatics::RunRound()
{
    if (m_busy)
        return;
    m_busy = true;
    // A Notify may create or destroy timers: walk a copy and skip those that left.
    std::vector<std::pair<WinTimer*, uint64_t>> round;
    round.reserve(m_timers.size());
    for (WinTimer* timer : m_timers)
        round.emplace_back(timer, timer->m_serial);
    try {
        for (auto [timer, serial] : round) {
            if (!IsRegistered(timer, serial))
                continue;
            // Read before Notify, so the time Notify takes counts towards the next interval:
            // interval 1000, notified at 1100, due again at 2100.
            uint32_t now = Now();
            if (timer->m_due > now)
                continue;
            timer->Notify(now);
            // Notify may have destroyed its own timer, which must then not be written to.
            if (IsRegistered(timer, serial))
                timer->m_due = now + uint32_t(timer->m_interval);
        }
    } catch (...) {
    }
    m_busy = false;
}
