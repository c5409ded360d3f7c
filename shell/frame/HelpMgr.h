// Help: the help book "PELBO.HTB" in the program's shared folder, shown by the
// toolkit's HTML help viewer in a window of its own. A book is a zip of a project
// file (.hhp), contents (.hhc), index (.hhk) and pages; a dialog's help id reaches its
// page through a contents entry carrying that id (several ids may share a page).
// Every help request of the program passes the help topic hook (ControlPanel.h),
// which the shell sets to this manager at start-up: -3 the contents, -2 the index,
// -1 the search page, any other number the topic of that id.
#pragma once

#include "shell/frame/DynamicMenu.h"

#include <cstdint>
#include <memory>
#include <string>

class wxHtmlHelpController;
class wxMenu;

class HelpMgrX {
public:
    static constexpr int kContents = -3;
    static constexpr int kIndex = -2;
    static constexpr int kSearch = -1;
    static constexpr char kBookName[] = "PELBO.HTB";

    static HelpMgrX& Get();

    // A missing book raises XError 13167 naming its full path, a book that does not
    // load XError 13168; either way the next request tries again. A topic the book
    // does not know opens the contents.
    void ShowTopic(int helpId);
    void ShowContents();
    void ShowIndex();
    void ShowSearch();
    // Closes the help window when help was shown (the exit's step); the next request
    // loads the book again.
    void CloseAll();

    bool IsShown() const { return m_shown; }
    bool IsLoaded() const { return m_loaded; }
    std::string GetBookPath() const;
    // The viewer while a book is loaded (tests look at its window).
    wxHtmlHelpController* GetController() const { return m_controller.get(); }

private:
    void Request(int data);
    void Load();

    std::unique_ptr<wxHtmlHelpController> m_controller;
    bool m_shown = false;
    bool m_loaded = false;
};

// Makes the manager the program's help: the topic hook (the help commands and every
// Help button) and the exit's step that closes the help window.
void InstallHelp();

// The Help menu, filled from the layout "MENU_HELP" once per menu.
class HelpMenuMgr : public DynamicMenuMgr {
public:
    HelpMenuMgr();
    ~HelpMenuMgr() override;
    void FillMenu(wxMenu* menu) override;

private:
    uintptr_t m_generation = 0;
    std::unique_ptr<wxMenu> m_template;
};
