/*
 * Keeps the list of live idle functors and runs them in passes over a copy of it; the rounding
 * helpers and the yield hook stand apart from that. Construction and destruction edit the
 * registered list and raise the changed flag, which makes the next pass copy the list afresh.
 */
#include "ui/Idle.h"

#include "base/ModuleStatics.h"

#include <algorithm>
#include <wx/app.h>
#include <vector>

namespace idle {
struct IdleFunctorStatics {
    std::vector<IdleFunctor*> registered;
    bool changed = false;
    std::vector<IdleFunctor*> snapshot;
};
GModuleStatics<IdleFunctorStatics> g_statics;
} // namespace idle

IdleFunctor::IdleFunctor()
{
    idle::IdleFunctorStatics& s = *idle::g_statics.Get();
    s.registered.push_back(this);
    s.changed = true;
}

IdleFunctor::~IdleFunctor()
{
    idle::IdleFunctorStatics& s = *idle::g_statics.Get();
    s.registered.erase(std::remove(s.registered.begin(), s.registered.end(), this), s.registered.end());
    s.changed = true;
}

ThrottledIdleFunctor::ThrottledIdleFunctor(uint32_t intervalMs) : m_watch(true), m_interval(intervalMs) {}

ThrottledIdleFunctor::~ThrottledIdleFunctor()
{
    if (m_destroyed)
        *m_destroyed = true;
}

bool ThrottledIdleFunctor::OnIdle()
{
    if (m_watch.Elapsed() < m_interval)
        return false;
    // The flag is on the stack, so it can still be read after DoIdle has destroyed this object;
    // the destructor sets it through m_destroyed.
    bool destroyed = false;
    m_destroyed = &destroyed;
    bool more = DoIdle();
    if (destroyed)
        return more;  // the work destroyed the functor: nothing of it may be touched
    m_destroyed = nullptr;
    m_watch.Restart();
    return more;
}

bool RunIdleFunctors()
{
    idle::IdleFunctorStatics& s = *idle::g_statics.Get();
    if (s.changed) {
        s.snapshot = s.registered;
        s.changed = false;
    }
    bool more = false;
    // The snapshot is walked by index: a functor may change the registrations, and
    // the pass ends right after it did.
    for (size_t i = 0; i < s.snapshot.size(); ++i) {
        // OnIdle stands left of the || so that it runs even when an earlier functor already asked
        // for more.
        more = s.snapshot[i]->OnIdle() || more;
        // The snapshot may now hold a destroyed functor; those not reached wait for a later pass.
        if (s.changed)
            return more;
    }
    return more;
}

uint32_t MulDivRound(uint32_t a, uint32_t b, uint32_t c)
{
    if (a == 0 || b == 0 || c == 0)
        return 0;
    // Adding half the divisor rounds: 2 × 100 / 3 gives (200 + 1) / 3 = 67.
    return uint32_t((uint64_t(a) * b + c / 2) / c);
}

uint64_t MulDivRound64(uint64_t a, uint64_t b, uint64_t c)
{
    if (a == 0 || b == 0 || c == 0)
        return 0;
    return (a * b + c / 2) / c;
}

int32_t MulDivRoundSigned(int32_t a, int32_t b, int32_t c)
{
    if (a == 0 || b == 0 || c == 0)
        return 0;
    return int32_t((int64_t(a) * b + c / 2) / c);
}

namespace idle {
YieldHook g_yield = nullptr;
} // namespace idle

YieldHook SetYieldHook(YieldHook hook)
{
    YieldHook old = idle::g_yield;
    idle::g_yield = hook;
    return old;
}

void YieldIfNeeded()
{
    if (idle::g_yield)
        idle::g_yield();
    else if (wxTheApp)
        wxTheApp->Yield(true);
}
