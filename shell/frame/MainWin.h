// The program's main window. It holds the menu bar and hosts the document windows,
// and it routes every command: first to the window with the keyboard focus (climbing
// through its parents), then to the global command handlers, newest first, then to
// its own table, and last to the application's. Closing it asks the application to
// exit.
#pragma once

#include <cstdint>
#include <string>
#include <wx/frame.h>
#include <wx/weakref.h>

class DocWindowHost;
class PelboStatusBar;
class ParamsChangedEvent;
class wxMenu;
class wxMenuEvent;
struct WindowPlacement;

class PelboMainWinX : public wxFrame {
public:
    static constexpr uint32_t kWindowMenuTitle = 10088;

    PelboMainWinX();
    ~PelboMainWinX() override;

    // The main window of the process (the newest one made), or null.
    static PelboMainWinX* Get();

    bool ProcessEvent(wxEvent& event) override;
    // Every document window's Validate; every document window's PrepareToClose.
    bool Validate() override;
    bool TransferDataFromWindow() override;

    // The host of the document windows, below the tab strip.
    DocWindowHost* GetDocHost() const { return m_docHost; }

    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;
    // The status bar, null when there is none.
    PelboStatusBar* GetPelboStatusBar() const;
    // The status bar's forwarders: each does nothing without a status bar.
    void SetTaskText(const std::string& text, int percent, bool sticky);
    void SetProgress(int percent);
    void SetOnlineText(const std::string& text);
    void SetOnlineFlag(bool flag);
    void SetConnectionState(bool which, bool on);
    void SetUpdateAlert(bool on);
    // Key indicator pane n (0 scroll lock, other values overwrite); nothing without a status bar.
    void SetIndicator(int n, bool on);
    void ClearStatusHint();
    // The frame's icon from the archive; the new-mail form and the normal one (which
    // also drops a sticky task text).
    void SetFrameIcon(const char* iconName);
    void ShowNewMailIcon();
    // A menu of the bar or a speed menu is open: its keys are the menu's.
    bool IsMenuOpen() const { return m_menuDepth > 0; }
    void ShowNormalIcon();

    // Whether every document window lets the program close now.
    bool CanClose();
    // Brings the window forward and asks for the user's attention (a second start).
    void BringForward();
    // Stores the window's placement for the next start ([View] MainWindowPosition).
    void SavePlacement();
    // Applies the stored placement (the default one when none parses) to the hidden
    // frame; showCommand is the start's own (1: normal).
    void RestorePlacement(uint32_t showCommand);

    // Shows the menu at the point (frame client coordinates; (-1, -1): the mouse),
    // the update-UI pass run first; the chosen command has run when it returns.
    void PopupSpeedMenu(wxMenu* menu, const wxPoint& point, bool rightAlign);
    wxMenu* GetTrackedSpeedMenu() const { return m_speedMenu; }

    // The window the routing offers a command to first.
    virtual wxWindow* FindFocusedWindow() const;

private:
    void OnClose(wxCloseEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
    void OnUpdateUiCatchAll(wxUpdateUIEvent& event);
    void OnMenuOpen(wxMenuEvent& event);
    void OnMenuClose(wxMenuEvent& event);
    void OnMenuHighlight(wxMenuEvent& event);
    void OnSizeOrMove(wxEvent& event);
    void OnSystemChange(wxSysColourChangedEvent& event);
    void OnActivateApp(wxActivateEvent& event);

    DocWindowHost* m_docHost = nullptr;
    wxMenu* m_speedMenu = nullptr;
    // The window that had the focus when the speed menu was asked for: while the menu
    // shows, the toolkit gives the focus to the menu, yet its items are that window's.
    wxWeakRef<wxWindow> m_speedMenuFocus;
    int m_menuDepth = 0;
    // The help text of the menu item last highlighted, while the status bar shows it.
    wxString m_menuHelp;
    wxRect m_normalRect;
};

// Creates the main window (hidden and disabled until the start-up shows it).
PelboMainWinX* CreateMainWin();

// The placement the main window starts with when none is stored: maximised over a
// normal rectangle inset by a 14th of the screen's width and an 8th of its height.
WindowPlacement DefaultMainWinPlacement(int screenWidth, int screenHeight);
// The show command the placement is applied with: the saved one for a start shown
// normally (1) or by default (10), else the start's.
uint32_t PlacementShowCommand(uint32_t startCommand, uint32_t savedCommand);
