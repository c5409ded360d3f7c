// The program's recursive critical section and its scoped lock. The initialised flag
// catches use of a section before its constructor ran, after its destructor, or
// through a stale pointer: the program stops at once rather than run unlocked.
#pragma once

#include <mutex>

class FCriticalSection {
public:
    FCriticalSection() : m_initialised(true) {}
    ~FCriticalSection();
    FCriticalSection(const FCriticalSection&) = delete;
    FCriticalSection& operator=(const FCriticalSection&) = delete;

    void Enter();
    void Leave();
    bool TryEnter();

private:
    [[noreturn]] static void Fail(const char* what);

    std::recursive_mutex m_mutex;
    volatile bool m_initialised;
};

class CritSectLock {
public:
    explicit CritSectLock(FCriticalSection& section) : m_section(&section) { m_section->Enter(); }
    explicit CritSectLock(FCriticalSection* section) : m_section(section) { m_section->Enter(); }
    ~CritSectLock() { m_section->Leave(); }
    CritSectLock(const CritSectLock&) = delete;
    CritSectLock& operator=(const CritSectLock&) = delete;

private:
    FCriticalSection* m_section;
};
