// The two key indicators of the main window's status bar: 0 the scroll-lock pane, 1 the
// overwrite pane. The editor and the list control switch them; the application shell
// registers what shows them (nothing shows while no status bar does).
#pragma once

#include "settings/Params.h"

#include <functional>

enum KeyIndicator { KEY_INDICATOR_SCROLL_LOCK = 0, KEY_INDICATOR_OVERWRITE = 1 };

// Shows (on) or clears the pane's text.
using KeyIndicatorHook = std::function<void(int which, bool on)>;
// Installs the shell's display and returns the previous one (tests restore it).
KeyIndicatorHook SetKeyIndicatorHook(KeyIndicatorHook hook);

void SetKeyIndicator(int which, bool on);
// Shows the opposite of current, stores it in the boolean parameter and answers it.
bool ToggleKeyIndicator(int which, ParamId parameter, bool current);
// A window that loses the focus leaves the pane as it is.
inline void ClearKeyIndicator(int) {}
