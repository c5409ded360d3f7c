// The three menus of the main menu bar that change at run time: the Online menu
// grows the start-log items while diagnostics are on, the Post menu the bug-report
// item in the diagnostic build mode, and the Edit menu's Undo and Redo carry the
// active document window's labels.
#pragma once

#include "shell/frame/DynamicMenu.h"

#include <cstdint>

class OnlineMenuMgr : public DynamicMenuMgr {
public:
    OnlineMenuMgr();
    void FillMenu(wxMenu* menu) override;

private:
    uintptr_t m_stamp = 0;
    bool m_filled = false;
    bool m_lastValue = false;
};

class PostMenuMgr : public DynamicMenuMgr {
public:
    PostMenuMgr();
    void FillMenu(wxMenu* menu) override;
};

class EditMenuMgr : public DynamicMenuMgr {
public:
    EditMenuMgr();
    void FillMenu(wxMenu* menu) override;
};
