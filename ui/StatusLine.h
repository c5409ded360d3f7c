// A word in the status bar of the frame a window lives in (the program's main window
// when that frame has none): where a command that has nothing to do, or whose effect
// does not show, says so instead of doing nothing visible.
#pragma once

#include <string>

class wxWindow;

void ShowStatusLine(wxWindow* from, const std::string& text);
