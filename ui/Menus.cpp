#include "ui/Menus.h"

#include "base/UiStrings.h"
#include "ui/Resources.h"
#include "ui/WxText.h"

#include <wx/clntdata.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

namespace menus {
// The stamp lives on the menu itself (as the menu's event-handler client object), so it
// dies with the menu: a table keyed by the menu's address would hand a destroyed
// menu's stamp to the next menu made at that address, which would then never be filled.
class MenuStamp : public wxClientData {
public:
    explicit MenuStamp(uintptr_t value) : value(value) {}
    uintptr_t value;
};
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
    auto* stamp = dynamic_cast<menus::MenuStamp*>(menu->GetClientObject());
    if ((stamp ? stamp->value : 0) == value)
        return false;
    if (stamp)
        stamp->value = value;
    else
        menu->SetClientObject(new menus::MenuStamp(value));
    return true;
}

void ForgetMenuStamp(wxMenu* menu) { menu->SetClientObject(nullptr); }

void SetLabelKeepingShortcut(wxMenuItem* item, const std::string& label)
{
    wxString shortcut = item->GetItemLabel().AfterFirst('\t');
    wxString text = AnsiToWx(label);
    item->SetItemLabel(shortcut.empty() ? text : text + "\t" + shortcut);
}

std::string SplitAtNewline(const std::string& text, bool second)
{
    size_t newline = text.find('\n');
    if (newline == std::string::npos)
        return text;
    return second ? text.substr(newline + 1) : text.substr(0, newline);
}
