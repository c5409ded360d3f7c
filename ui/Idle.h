// Idle work: small pieces of work run whenever the UI thread has nothing else to do.
// A functor is registered from its construction; the application's idle handler
// runs them all (RunIdleFunctors) and asks for more idle events while any wants
// them. A throttled functor works at most once per interval.
#pragma once

#include "base/Stopwatch.h"

#include <cstdint>

class IdleFunctor {
public:
    IdleFunctor();
    // Always unregisters: a functor left registered after its destruction would be
    // called by the next idle event.
    virtual ~IdleFunctor();
    IdleFunctor(const IdleFunctor&) = delete;
    IdleFunctor& operator=(const IdleFunctor&) = delete;

    // True: call again soon.
    virtual bool OnIdle() = 0;
};

class ThrottledIdleFunctor : public IdleFunctor {
public:
    explicit ThrottledIdleFunctor(uint32_t intervalMs);
    ~ThrottledIdleFunctor() override;
    // False until the interval has passed since the last work; then DoIdle. The work
    // may destroy the functor.
    bool OnIdle() override;
    virtual bool DoIdle() = 0;

private:
    Stopwatch m_watch;
    uint32_t m_interval;
    bool* m_destroyed = nullptr;  // set while DoIdle runs
};

// Calls a member function of an object.
template <class T>
class IdleFunctorPtr : public IdleFunctor {
public:
    IdleFunctorPtr(T* object, bool (T::*method)()) : m_object(object), m_method(method) {}
    bool OnIdle() override { return (m_object->*m_method)(); }

private:
    T* m_object;
    bool (T::*m_method)();
};

template <class T>
class ThrottledIdleFunctorPtr : public ThrottledIdleFunctor {
public:
    ThrottledIdleFunctorPtr(uint32_t intervalMs, T* object, bool (T::*method)())
        : ThrottledIdleFunctor(intervalMs), m_object(object), m_method(method)
    {
    }
    bool DoIdle() override { return (m_object->*m_method)(); }

private:
    T* m_object;
    bool (T::*m_method)();
};

// Runs every registered functor once (a pass stops early when one creates or
// destroys a functor); true when any asked for more idle time.
bool RunIdleFunctors();

// a × b / c rounded to the nearest: (a × b + c / 2) / c in 64 bits; 0 when any
// operand is 0.
uint32_t MulDivRound(uint32_t a, uint32_t b, uint32_t c);
uint64_t MulDivRound64(uint64_t a, uint64_t b, uint64_t c);
// Signed: both divisions truncate towards zero.
int32_t MulDivRoundSigned(int32_t a, int32_t b, int32_t c);

// Lets pending events run when any wait (the application shell's yield, installed at
// start-up; the toolkit's own yield until then). Progress windows call it.
using YieldHook = void (*)();
YieldHook SetYieldHook(YieldHook hook);
void YieldIfNeeded();
