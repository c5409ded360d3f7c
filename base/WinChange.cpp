/*
 * Links listeners through their own m_next pointers, newest at the head, and walks that list to
 * deliver a broadcast.
 */
#include "base/WinChange.h"

namespace winchange {
// Constant-initialised, so the head is already null when the first static listener's constructor
// runs, whichever source file is initialised first.
constinit WinChange* g_first = nullptr;
} // namespace winchange

WinChange::WinChange() : m_next(winchange::g_first) { winchange::g_first = this; }

void WinChange::OnSettingChange(const char*) {}
void WinChange::OnSysColourChange() {}
void WinChange::OnHook2(int32_t) {}
void WinChange::OnHook3() {}
void WinChange::OnHook4() {}
void WinChange::OnHook5(int32_t) {}

WinChange* WinChange::First() { return winchange::g_first; }

void BroadcastSettingChange(const char* section)
{
    for (WinChange* w = winchange::g_first; w; w = w->Next())
        w->OnSettingChange(section);
}

void BroadcastSysColourChange()
{
    for (WinChange* w = winchange::g_first; w; w = w->Next())
        w->OnSysColourChange();
}
