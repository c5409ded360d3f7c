// The program's main window. It hosts the document windows, menus, tool bar and
// status bar; closing it asks the application to exit.
#pragma once

#include <wx/frame.h>

class ParamsChangedEvent;

class PelboMainWinX : public wxFrame {
public:
    PelboMainWinX();

    // Whether every document window lets the program close now.
    bool CanClose();
    // Brings the window forward and asks for the user's attention (a second start).
    void BringForward();
    // Stores the window's placement for the next start.
    void SavePlacement();

private:
    void OnClose(wxCloseEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
};

// Creates the main window (not shown yet).
PelboMainWinX* CreateMainWin();
