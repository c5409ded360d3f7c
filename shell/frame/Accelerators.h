// Keyboard shortcuts from the resource archive: XRC objects of class
// "wxAcceleratorTable" whose "item" children name a command id, optional modifier
// flags and a key ("a", "F5", "Delete" …).
#pragma once

#include <string>
#include <vector>
#include <wx/accel.h>

class wxWindow;

// The toolkit key code of an item's key text: one character stands for itself; the
// names f1–f12, tab, delete, back, space, return, escape, left, right, up, down in any
// case; anything else 0.
int AccelKeyCode(const std::string& text);
// "wxACCEL_ALT|wxACCEL_CTRL|…" as toolkit flags.
int AccelFlags(const std::string& text);

// The simplified mode's commands ([View] MomModeCmds2, zeros dropped) while
// [View] MomMode is on; empty otherwise.
std::vector<int> MomModeCommands();
bool IsMomModeCommand(int id);

// Loads the named table and sets it on the window (an empty table when the archive
// has none). A lower-case letter also gets its upper-case twin, which is what GTK
// reports; commands of the simplified mode are left out while it is on.
void LoadAcceleratorTable(wxWindow* window, const char* name);
// The entries of the named table, as LoadAcceleratorTable sets them.
std::vector<wxAcceleratorEntry> LoadAcceleratorEntries(const char* name);
