// The application object: start-up before and after the event loop starts, the
// single-instance rule, the last stop of every command, the place where exceptions of
// event handlers become error boxes, and the shut-down sequence.
#pragma once

#include "shell/app/AppSteps.h"
#include "ui/CommandIds.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/timer.h>

class PelboMainWinX;
class wxWindow;

// The time stamps of the last 64 menu commands and key-downs: changing input for the
// program's unique names.
class EventRing {
public:
    static constexpr size_t kSlots = 64;
    // Slot 0 holds the tick, the next write goes to slot 1.
    explicit EventRing(uint32_t tick = 0);
    void Record(uint32_t timestamp);
    uint32_t Index() const { return m_index; }
    uint32_t Slot(size_t i) const { return m_slots[i]; }
    // The 256 bytes of the slots, little-endian.
    void CopyTo(uint8_t out[kSlots * 4]) const;

private:
    std::array<uint32_t, kSlots> m_slots{};
    uint32_t m_index = 1;
};

// What Escape does in a window of the program: -1 to process the key normally (also
// while a menu is open: the key closes the menu), 1 when it was used (a suggestion
// list closed, or command 20384 handled on its way up from the focused window).
int HandleEscapeKey(wxWindow* focus);

// Operating-system flags, fixed for this platform: Windows-shell, 2000-or-later and
// Vista-or-later behaviour, not Windows 7 (no taskbar overlay, no machine-wide
// association writes).
bool IsWin95ShellOrLater();
bool IsWin2000OrLater();
bool IsVistaOrLater();
bool IsWin7OrLater();

// The write test of the data directory: creates, writes and deletes "test.tmp"; raises
// XError (UI string 11302 with the directory) when it cannot.
void CheckHomeWritable(const std::string& home);

// Calls an event handler; an exception it throws becomes an ExceptionEvent offered to
// the same handler (a command event: it climbs to the application, which shows it),
// and the failing event counts as handled. Nothing escapes.
void CallGuarded(wxEvtHandler* handler, wxEvent& event, const std::function<void()>& call);

// The box of a start that cannot go on: no owner, caption "Pelbo", the error icon,
// the text (or "A fatal error has occurred." when it is empty).
void ShowStartupFailure(const std::string& text);

class NewsReaderApp : public wxApp {
public:
    enum {
        ID_STARTUP = 20214,
        ID_EXIT_APP = 20171,
        ID_REQUEST_EXIT = CM_EXIT,
    };

    NewsReaderApp();
    ~NewsReaderApp() override;

    bool OnInit() override;
    int OnExit() override;
    int FilterEvent(wxEvent& event) override;
    void HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const override;
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    bool OnExceptionInMainLoop() override;

    PelboMainWinX* GetMainWin() const { return m_mainWin; }
    PelboMainWinX* GetMainWindow() const { return m_mainWin; }

    // The interactive exit (command CM_EXIT, closing the main window).
    void RequestExit();
    static void RequestAppExit();
    // Posts command 20171: the shut-down without questions.
    static void ExitApp();
    void ShutDown(const ExitOptions& options);
    void PostCommand(int id);
    void YieldIfNeeded();
    void CloseSplash();
    bool IsSafeToExit(bool ownWindowActive) const;
    void CopyEventRing(uint8_t out[EventRing::kSlots * 4]) const { m_ring.CopyTo(out); }
    bool IsExiting() const { return m_exiting; }

private:
    void OnStartup(wxCommandEvent& event);
    void OnExitCommand(wxCommandEvent& event);
    void OnRequestExitCommand(wxCommandEvent& event);
    void OnExitAppEvent(wxCommandEvent& event);
    void OnExceptionEvent(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnMenuOpen(wxMenuEvent& event);
    void OnMenuClose(wxMenuEvent& event);
    void OnQueryEndSession(wxCloseEvent& event);
    void OnEndSession(wxCloseEvent& event);

    void ParseArguments();
    // The single-instance test and hand-over; false when this start ends here.
    bool RunInstanceChecks();
    bool CanCloseMainWin();
    bool RunStartupSequence();

    PelboMainWinX* m_mainWin = nullptr;
    bool m_exiting = false;
    EventRing m_ring;
    // A key is on its way to a window and has not reached a control as a key-down: a
    // command now comes from a key table.
    bool m_keyDispatched = false;
    std::string m_mutexFilePath;
    bool m_menuOpen = false;
    bool m_placementRestored = false;
    bool m_pathsResult = false;
    bool m_shutDown = false;
    // A shut-down asked for while a modal dialog ran, tried again once its loop is done.
    wxTimer m_deferredShutDown;
    ExitOptions m_deferredOptions;
    std::vector<std::string> m_args;
    std::vector<std::string> m_switchValues;
    std::vector<bool> m_switchPresent;
};

wxDECLARE_APP(NewsReaderApp);

// The application's own yield: runs what waits in the queue through the active loop
// (never a nested exit) and the pending events once, with log flushing held.
void DispatchPendingMessages();
// Hands an event to the application synchronously.
bool ProcessAppEvent(wxEvent& event);
void CloseSplashScreen();
