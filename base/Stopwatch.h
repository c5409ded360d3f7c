// Elapsed milliseconds on the platform's tick count. 32-bit unsigned arithmetic,
// so an interval across the tick count's wrap (about 49.7 days) comes out right.
#pragma once

#include <cstdint>

class Stopwatch {
public:
    explicit Stopwatch(bool startNow = false);

    // Takes the current tick as the start; does nothing while running.
    void Start();
    // Stops, then starts a new interval at 0.
    void Restart();
    void Stop() { m_running = false; }
    bool IsRunning() const { return m_running; }
    // Milliseconds since the start while running; 0 otherwise.
    uint32_t Elapsed() const;

private:
    uint32_t m_start = 0;
    // Kept apart from the start tick: a tick count of 0 is a valid start.
    bool m_running = false;
};
