// The program's main window. It holds the menu bar and hosts the document windows,
// and it routes every command: first to the window with the keyboard focus (climbing
// through its parents), then to the global command handlers, newest first, then to
// its own table, and last to the application's. Closing it asks the application to
// exit.
#pragma once

#include <wx/frame.h>

class ParamsChangedEvent;
class wxMenu;
class wxMenuEvent;
struct WindowPlacement;

class PelboMainWinX : public wxFrame {
public:
    PelboMainWinX();
    ~PelboMainWinX() override;

    bool ProcessEvent(wxEvent& event) override;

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
    void OnWindowCommand(wxCommandEvent& event);
    void OnUpdateWindowCommand(wxUpdateUIEvent& event);
    void OnSystemChange(wxSysColourChangedEvent& event);
    void OnActivateApp(wxActivateEvent& event);

    wxMenu* m_speedMenu = nullptr;
    int m_menuDepth = 0;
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
