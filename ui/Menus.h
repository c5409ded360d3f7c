// Menus of the resource archive: a menu bar from a table of named menus, one named
// menu, and the help texts of a menu's items from the UI string table.
#pragma once

#include <string>
#include <wx/menu.h>

struct MenuBarRow {
    const char* name;  // a MENU_… layout; null ends the table
    int titleId;       // the UI string of the menu's title
};

class FMenuBar : public wxMenuBar {
public:
    // Appends each menu of the table that the archive holds, in order; a missing one
    // is left out.
    explicit FMenuBar(const MenuBarRow* table);
};

namespace Resources {
// The menu of that name, its items' help texts filled in; null when the archive has
// none.
wxMenu* LoadMenu(const char* name);
// Every item with an id above 0 gets the first line of its UI string as its help
// text (empty without a string); submenus are done the same way, their own items
// are left as they are.
void LocalizeMenu(wxMenu* menu);
} // namespace Resources

// The item at the position, or null.
wxMenuItem* GetMenuItemAt(wxMenu* menu, size_t position);
// Menus refilled at run time keep the build stamp they were filled for: true (and the
// stamp stored) when the menu's stamp differs from the value. The stamp belongs to the
// menu and goes with it.
bool SetClientDataIfChanged(wxMenu* menu, uintptr_t value);
// Forgets a menu's stamp: it is filled again at its next opening.
void ForgetMenuStamp(wxMenu* menu);
// A new label for the item that keeps the shortcut the item shows after its tab.
void SetLabelKeepingShortcut(wxMenuItem* item, const std::string& label);

// The part of a command text before its first newline (the long help), or after it
// (second: the short help); the whole text when it has none.
std::string SplitAtNewline(const std::string& text, bool second);
