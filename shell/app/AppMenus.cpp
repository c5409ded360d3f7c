/*
 * Brings three main-menu menus up to date when their FillMenu is called, by adding, removing or
 * relabelling items. The Online and Post menus follow debugging settings and use a stamp stored
 * with the menu to skip work already done. The Edit menu has no stamp, since its labels depend on
 * the document window that is active at that moment.
 */
#include "shell/app/AppMenus.h"

#include "base/UiStrings.h"
#include "settings/Params.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/WxText.h"

#include <wx/menu.h>

namespace appmenus {

enum {
    ID_ONLINE_MENU = CM_CONFIG,
    ID_POST_MENU = CM_ARTICLEPOST,
    ID_UNDO = CM_EDITUNDO,
    ID_REDO = CM_EDITREDO,
    ID_START_LOG = CM_STARTLOG,
    ID_START_LOG_DLG = CM_LOGOPTIONS,
    ID_BUG_REPORT = CM_BUGREPORT,
    STR_START_LOG = 10553,
    STR_START_LOG_DLG = 10554,
    STR_BUG_REPORT = 10556,
    STR_CANT_UNDO = 10965,
    STR_CANT_REDO = 10976,
};

// The diagnostic build mode of [Debugging] ShowBuild.
constexpr int32_t kDiagnosticBuild = 10;

// The item among the menu's own items (not its submenus').
wxMenuItem* OwnItem(wxMenu* menu, int id)
{
    // wxMenu::FindItem would also search submenus; this loop stays on the top level, and returns
    // null when the id is not there.
    for (wxMenuItem* item : menu->GetMenuItems())
        if (item->GetId() == id)
            return item;
    return nullptr;
}

// The three managers live from static initialisation to the end.
OnlineMenuMgr g_online;
PostMenuMgr g_post;
EditMenuMgr g_edit;

} // namespace appmenus

using namespace appmenus;

OnlineMenuMgr::OnlineMenuMgr() : DynamicMenuMgr(ID_ONLINE_MENU, false) {}

void OnlineMenuMgr::FillMenu(wxMenu* menu)
{
    bool value = GetParamBool(PRM_Debugging_EnableMenu);
    // The stamp moves on at the first call and at each change of the setting. With the setting
    // off, then on, then off again, it goes 1, 2, 3, and the menu is reworked once for each value.
    if (!m_filled || value != m_lastValue) {
        m_filled = true;
        m_lastValue = value;
        ++m_stamp;
    }
    if (!SetClientDataIfChanged(menu, m_stamp))
        return;
    bool has = OwnItem(menu, ID_START_LOG) != nullptr;
    if (value && !has) {
        menu->AppendSeparator();
        menu->AppendCheckItem(ID_START_LOG, AnsiToWx(Resources::GetString(STR_START_LOG)));
        menu->Append(ID_START_LOG_DLG, AnsiToWx(Resources::GetString(STR_START_LOG_DLG)));
    } else if (!value && has) {
        // Takes away the separator and the two log items, last one first. They are found by
        // position and not by id, so they must stay the last three items of the menu.
        for (int i = 0; i < 3 && menu->GetMenuItemCount() > 0; ++i)
            menu->Destroy(menu->FindItemByPosition(menu->GetMenuItemCount() - 1));
    }
}

PostMenuMgr::PostMenuMgr() : DynamicMenuMgr(ID_POST_MENU, false) {}

void PostMenuMgr::FillMenu(wxMenu* menu)
{
    // Filled once per menu: the item follows the setting at the next start.
    if (!SetClientDataIfChanged(menu, 1))
        return;
    // The diagnostic build mode adds the item, and the lookup keeps a menu that already has it
    // from getting a second one.
    if (GetParamInt(PRM_Debugging_ShowBuild) == kDiagnosticBuild && !OwnItem(menu, ID_BUG_REPORT)) {
        menu->AppendSeparator();
        menu->Append(ID_BUG_REPORT, AnsiToWx(Resources::GetString(STR_BUG_REPORT)));
    }
}

EditMenuMgr::EditMenuMgr() : DynamicMenuMgr(ID_UNDO, false) {}

void EditMenuMgr::FillMenu(wxMenu* menu)
{
    PelboMainWinX* frame = PelboMainWinX::Get();
    DocWindowHost* host = frame ? frame->GetDocHost() : nullptr;
    NewsMDIChild* active = host ? host->GetActiveChild() : nullptr;
    // Without a main window, a document host or an active child, the labels stay as they were last
    // set.
    if (!active)
        return;
    std::string undo, redo;
    active->GetEditMenuLabels(undo, redo);
    // An empty label from the window means there is nothing to undo, so the standard text takes
    // its place; redo works the same way.
    if (undo.empty())
        undo = Resources::GetString(STR_CANT_UNDO);
    if (redo.empty())
        redo = Resources::GetString(STR_CANT_REDO);
    if (wxMenuItem* item = OwnItem(menu, ID_UNDO))
        SetLabelKeepingShortcut(item, undo);
    if (wxMenuItem* item = OwnItem(menu, ID_REDO))
        SetLabelKeepingShortcut(item, redo);
}
