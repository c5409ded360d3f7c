#include "ui/Menus.h"

#include "base/UiStrings.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <map>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

namespace menus {
// wxMenu keeps no client data of its own in this toolkit version.
std::map<wxMenu*, uintptr_t>& Stamps()
{
    static std::map<wxMenu*, uintptr_t> stamps;
    return stamps;
}
} // namespace menus

FMenuBar::FMenuBar(const MenuBarRow* table)
{
    for (const MenuBarRow* row = table; row && row->name; ++row) {
        wxMenu* menu = Resources::LoadMenu(row->name);
        if (menu)
            Append(menu, AnsiToWx(Resources::GetString(uint32_t(row->titleId))));
    }
}

wxMenu* Resources::LoadMenu(const char* name)
{
    wxMenu* menu = nullptr;
    {
        wxLogNull quiet;  // a missing menu answers null
        menu = GetXmlResource().LoadMenu(wxString::FromUTF8(name));
    }
    if (menu)
        LocalizeMenu(menu);
    return menu;
}

void Resources::LocalizeMenu(wxMenu* menu)
{
    if (!menu)
        return;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->GetSubMenu()) {
            LocalizeMenu(item->GetSubMenu());
            continue;
        }
        if (item->IsSeparator() || item->GetId() <= 0)
            continue;
        item->SetHelp(AnsiToWx(SplitAtNewline(Resources::GetString(uint32_t(item->GetId())), false)));
    }
}

wxMenuItem* GetMenuItemAt(wxMenu* menu, size_t position)
{
    if (!menu || position >= menu->GetMenuItemCount())
        return nullptr;
    return menu->FindItemByPosition(position);
}

bool SetClientDataIfChanged(wxMenu* menu, uintptr_t value)
{
    // A menu that never got a stamp holds 0, as a fresh menu's client data would.
    uintptr_t& stamp = menus::Stamps()[menu];
    if (stamp == value)
        return false;
    stamp = value;
    return true;
}

void ForgetMenuStamp(wxMenu* menu) { menus::Stamps().erase(menu); }

std::string SplitAtNewline(const std::string& text, bool second)
{
    size_t newline = text.find('\n');
    if (newline == std::string::npos)
        return text;
    return second ? text.substr(newline + 1) : text.substr(0, newline);
}
