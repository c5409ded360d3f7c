/*
 * Guards a recursive mutex: each operation tests the initialised flag before touching the mutex
 * and, if it is false, prints a message and aborts.
 */
#include "base/CritSect.h"

#include <cstdio>
#include <cstdlib>

void FCriticalSection::Fail(const char* what)
{
    fprintf(stderr, "pelbo: %s of a critical section that is not initialised\n", what);
    abort();
}

FCriticalSection::~FCriticalSection()
{
    if (!m_initialised)
        Fail("destruction");
    m_initialised = false;
}

void FCriticalSection::Enter()
{
    if (!m_initialised)
        Fail("entry");
    m_mutex.lock();
}

void FCriticalSection::Leave()
{
    if (!m_initialised)
        Fail("release");
    m_mutex.unlock();
}

bool FCriticalSection::TryEnter()
{
    if (!m_initialised)
        Fail("entry");
    // Can succeed for a thread that already holds the section; each success needs its own Leave.
    return m_mutex.try_lock();
}
