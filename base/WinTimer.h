// Program timers. Any number of WinTimer objects share one periodic tick of 250 ms
// that runs while at least one timer exists; on each tick every timer whose
// interval has run out is notified. Timers fire on the UI thread, never earlier
// than their interval, with the tick's resolution.
//
// The tick comes from a TimerTickSource that the UI installs (a toolkit timer);
// tests install their own and run rounds directly.
#pragma once

#include "base/Stopwatch.h"

#include <cstdint>
#include <functional>
#include <vector>

class WinTimer {
public:
    // Registers the timer; raises XError 10072 when the shared tick cannot be
    // started (the timer is then not registered).
    explicit WinTimer(int32_t interval);
    virtual ~WinTimer();
    WinTimer(const WinTimer&) = delete;
    WinTimer& operator=(const WinTimer&) = delete;

    // The periodic work; now is the module clock in milliseconds.
    virtual void Notify(uint32_t now);

    int32_t GetInterval() const { return m_interval; }
    uint32_t GetDue() const { return m_due; }

private:
    friend class WinTimerStatics;

    int32_t m_interval;
    uint32_t m_due;
    uint64_t m_serial = 0;
};

// The periodic tick behind the timers.
class TimerTickSource {
public:
    virtual ~TimerTickSource() = default;
    // Starts a repeating tick that calls WinTimerStatics::RunRound; false when it
    // cannot be started.
    virtual bool Start(int periodMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

// Installs the tick source (not owned; it lives for the rest of the run) and returns
// the previous one.
TimerTickSource* SetTimerTickSource(TimerTickSource* source);

class WinTimerStatics {
public:
    static constexpr int kTickPeriod = 250;

    WinTimerStatics();

    // One round: each registered timer that is due is notified and gets its next
    // due time counted from now. A round that starts while another runs (a Notify
    // running a modal loop) is skipped. An exception from Notify ends the round; that
    // timer's due time stays, so it fires again on the next tick.
    void RunRound();

    // The module clock: milliseconds since this object was created.
    uint32_t Now() const { return m_clock ? m_clock() : m_stopwatch.Elapsed(); }
    // Replaces the module clock (tests); an empty function restores it.
    void SetClock(std::function<uint32_t()> clock) { m_clock = std::move(clock); }

    size_t TimerCount() const { return m_timers.size(); }
    bool IsRunning() const;

private:
    friend class WinTimer;

    void Register(WinTimer* timer);
    void Unregister(WinTimer* timer);
    bool IsRegistered(const WinTimer* timer, uint64_t serial) const;

    std::vector<WinTimer*> m_timers;
    Stopwatch m_stopwatch{true};
    std::function<uint32_t()> m_clock;
    bool m_busy = false;
    uint64_t m_nextSerial = 1;
};

WinTimerStatics& GetWinTimerStatics();
