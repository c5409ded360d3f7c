/*
 * Measures intervals as the unsigned difference of two tick counts; Restart stops first, because
 * Start ignores a running watch.
 */
#include "base/Stopwatch.h"

#include "platform/TickCount.h"

Stopwatch::Stopwatch(bool startNow)
{
    if (startNow)
        Start();
}

void Stopwatch::Start()
{
    if (m_running)
        return;
    m_start = platform::GetTickCount();
    m_running = true;
}

void Stopwatch::Restart()
{
    Stop();
    Start();
}

uint32_t Stopwatch::Elapsed() const { return m_running ? platform::GetTickCount() - m_start : 0; }
