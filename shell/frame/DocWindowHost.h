// The main window's host of document windows: the client area below the tab strip.
// It shows the active document window only, sized to the whole area, and keeps the
// windows in activation order (the active one first). While a document window is
// active its menu bar, toolbar and shortcuts are the main window's; with none, the
// main window's own come back. The window commands of the main window (close, close
// all, next and previous window, the tab commands) are handled here.
#pragma once

#include <typeinfo>
#include <vector>

#include <wx/panel.h>

class MainTabsWin;
class NewsMDIChild;
class PelboMainWinX;
class ParamsChangedEvent;
class wxMenuBar;

class DocWindowHost : public wxPanel {
public:
    explicit DocWindowHost(PelboMainWinX* frame);
    ~DocWindowHost() override;

    // A new window: front of the list, a tab at the end, then it is shown.
    void AddChild(NewsMDIChild* window);
    // Removes the window and its tab; the first of the list (if any) becomes active.
    void RemoveChild(NewsMDIChild* window);
    // The window became active: front of the list, shown, its bars taken over.
    void ChildActivated(NewsMDIChild* window);
    NewsMDIChild* GetActiveChild() const { return m_windows.empty() ? nullptr : m_windows.front(); }
    // The most recently active window whose class is exactly that one.
    NewsMDIChild* FindChildOfType(const std::type_info& type) const;
    bool ActivateChildOfType(const std::type_info& type);
    // Activation order, the active one first.
    const std::vector<NewsMDIChild*>& GetWindows() const { return m_windows; }
    MainTabsWin* GetTabs() const { return m_tabs; }

    // Places the tab strip (shown with [View] ShowTabs and two or more windows) and
    // this area below it.
    void LayoutClientArea();
    void RefreshTabs();

    // The main window's close questions: every window's Validate; every window's
    // PrepareToClose. The first refusal ends the walk.
    bool ValidateAll();
    bool PrepareAllToClose();
    // Closes the window unless it refuses CanCloseWindow, Validate or
    // TransferDataFromWindow.
    static bool TryCloseWindow(NewsMDIChild* window);
    // Closes every window, or none when one refuses.
    bool CloseAll();
    // Numbers the windows in tab order and stores them as the "Windows" block.
    void SaveWindows();
    // Reopens the saved windows and puts their tabs into the saved order.
    void RestoreWindows();

    // Takes the menu bar and shortcuts of the active window over (or the frame's own).
    void ApplyActive();

    // The toolbar of a document window is shown by the toolbar manager; until that is
    // registered, toolbar ids change nothing. 0: the main toolbar.
    using ToolbarSwitch = void (*)(PelboMainWinX* frame, int toolbarId);
    static ToolbarSwitch SetToolbarSwitch(ToolbarSwitch toolbarSwitch);

private:
    void OnSize(wxSizeEvent& event);
    void OnFrameSize(wxSizeEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void ActivateTabIndex(int index);

    PelboMainWinX* m_frame;
    MainTabsWin* m_tabs;
    wxMenuBar* m_frameMenuBar;
    std::vector<NewsMDIChild*> m_windows;
};
