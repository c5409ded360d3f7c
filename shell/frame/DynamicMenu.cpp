#include "shell/frame/DynamicMenu.h"

#include "base/UiStrings.h"
#include "ui/Menus.h"

#include <wx/menu.h>
#include <wx/window.h>

namespace dynmenu {
DynamicMenuMgr* g_first = nullptr;
} // namespace dynmenu

DynamicMenuMgr::DynamicMenuMgr(int markerId, bool useLast)
    : m_markerId(markerId), m_useLast(useLast), m_next(dynmenu::g_first)
{
    if (m_next)
        m_next->m_prev = this;
    dynmenu::g_first = this;
}

// The program's managers live to the end; tests' managers leave the list with them.
DynamicMenuMgr::~DynamicMenuMgr()
{
    if (m_prev)
        m_prev->m_next = m_next;
    else if (dynmenu::g_first == this)
        dynmenu::g_first = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
}

bool DynamicMenuMgr::IsManagedMenu(wxMenu* menu) const
{
    size_t count = menu ? menu->GetMenuItemCount() : 0;
    if (count == 0)
        return false;
    wxMenuItem* marker = GetMenuItemAt(menu, m_useLast ? count - 1 : 0);
    return marker && marker->GetId() == m_markerId;
}

bool DynamicMenuMgr::GetCommandText(int, std::string&) const { return false; }

DynamicMenuMgr* DynamicMenuMgr::First() { return dynmenu::g_first; }

void RefreshMenu(wxWindow* frame, wxMenu* menu, wxMenu* opened)
{
    if (!menu)
        return;
    if (opened && opened != menu) {
        for (wxMenuItem* item : menu->GetMenuItems())
            if (item->GetSubMenu())
                RefreshMenu(frame, item->GetSubMenu(), opened);
        return;
    }
    auto fill = [](wxMenu* target) {
        for (DynamicMenuMgr* mgr = DynamicMenuMgr::First(); mgr; mgr = mgr->Next()) {
            if (mgr->IsManagedMenu(target)) {
                mgr->FillMenu(target);
                break;
            }
        }
    };
    fill(menu);
    // A submenu is filled before it is shown: GTK does not grow a shown menu for the
    // items added while it opens, and a click on them would miss.
    for (wxMenuItem* item : menu->GetMenuItems())
        if (item->GetSubMenu())
            fill(item->GetSubMenu());
    menu->UpdateUI(frame ? frame->GetEventHandler() : nullptr);
}

std::string GetCommandText(int id, bool second)
{
    std::string text;
    bool known = false;
    for (DynamicMenuMgr* mgr = DynamicMenuMgr::First(); mgr && !known; mgr = mgr->Next())
        known = mgr->GetCommandText(id, text);
    if (!known)
        text = Resources::GetString(uint32_t(id));
    return SplitAtNewline(text, second);
}
