// The toolkit timer behind the program's timers (base/WinTimer.h).
#pragma once

// Makes every WinTimer tick on one wxTimer; called once at start-up, after the
// application object exists.
void InstallTimerTicks();
