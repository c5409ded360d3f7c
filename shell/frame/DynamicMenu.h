// Menus whose items change at run time. Each is served by a manager that recognises
// its menu by a marker item (the first item, or the last); the main frame asks the
// managers to refill a menu as it opens, then runs the update-UI pass over it.
#pragma once

#include <cstdint>
#include <string>

class wxMenu;
class wxWindow;

class DynamicMenuMgr {
public:
    // Registers the manager at the head of the list (managers live until the end).
    DynamicMenuMgr(int markerId, bool useLast);
    virtual ~DynamicMenuMgr();
    DynamicMenuMgr(const DynamicMenuMgr&) = delete;
    DynamicMenuMgr& operator=(const DynamicMenuMgr&) = delete;

    // The menu's first item (last with useLast) has the marker id; never an empty menu.
    virtual bool IsManagedMenu(wxMenu* menu) const;
    virtual void FillMenu(wxMenu* menu) = 0;
    // The text of one of the manager's own dynamic commands.
    virtual bool GetCommandText(int id, std::string& text) const;

    static DynamicMenuMgr* First();
    DynamicMenuMgr* Next() const { return m_next; }

private:
    int m_markerId;
    bool m_useLast;
    DynamicMenuMgr* m_next;
    DynamicMenuMgr* m_prev = nullptr;
};

// Refreshes the menu that is opening (opened; null: the menu itself) wherever it lies
// below menu: the first manager that claims it refills it, and its managed submenus
// too, then the frame's update-UI pass runs over it. Only the opening menu is
// refreshed, never its parents.
void RefreshMenu(wxWindow* frame, wxMenu* menu, wxMenu* opened);
// The first or second part of a command's text: a manager's own text, else its UI
// string.
std::string GetCommandText(int id, bool second);
