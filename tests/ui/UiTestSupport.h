// Helpers of the UI tests: archives made on the fly, the built archive, pumping
// events, recording message boxes and sending keys to a dialog.
#pragma once

#include "base/ModalHook.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <wx/event.h>

class wxDialog;
class wxTopLevelWindow;
class wxWindow;

namespace uitest {

void WriteArchive(const std::string& path, const std::map<std::string, std::string>& members);
std::string VersionXml(const std::string& language, const std::string& build = "1218",
                       const std::string& name = "quarn PELBO");
// Opens, as the UI archive, an archive whose dialogs.xrc holds the objects (the
// text inside one <resource> element) and whose strings.xsr holds the strings.
void UseLayouts(const std::string& objects, const std::string& strings = "");
// Opens the built PELBO.XRS.
void UseBuiltArchive();

// Lets pending events run for a while: for a check that nothing more arrives (a key
// that must be refused) or a layout that settles. A test that waits for something
// uses PumpUntil.
void Pump(int milliseconds = 50);
// Lets pending events run until the condition holds; false when it did not within
// the deadline.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 5000);
// What another program reads from the clipboard for the target ("TARGETS" lists the
// offered ones): `xclip -o -selection clipboard -t <target>`, run while this process
// pumps events to answer it. ok false when xclip failed or did not end in time.
struct ClipboardRead {
    bool ok = false;
    std::string bytes;
};
ClipboardRead ReadClipboard(const std::string& target);
// True when the keyboard focus is on the window or on a window inside it.
bool FocusIsIn(const wxWindow* window);

// With PELBO_SCREENSHOT_DIR set (tools/screenshots.sh), saves what the window shows
// there as <name>.png; otherwise does nothing.
void Screenshot(wxWindow* window, const std::string& name);
// The same for a file dialog of the toolkit's own, run modally and cancelled after the
// shot: the native chooser tells the toolkit no size of its own, so the whole screen
// is saved.
void ScreenshotFileDialog(wxDialog& dialog, const std::string& name);

// Answers every message box with the answer and keeps the requests.
class BoxRecorder {
public:
    explicit BoxRecorder(int answer = ID_RESULT_OK);
    ~BoxRecorder();
    std::vector<MessageBoxRequest> seen;

private:
    MessageBoxHook m_previous;
};

// The keyboard's walk through a window: the focus is put on the start (by default the
// first control in reading order that takes it) and moved with Navigate, forward as Tab
// or backward as Shift+Tab, until it comes round again. Each stop is the control the
// focus is in: a part of a control made of several windows (a list's rows, a combo's
// field) counts as that control.
std::vector<wxWindow*> WalkTabOrder(wxWindow* top, bool forward = true, wxWindow* start = nullptr);
// Expects Tab to walk the window in the order a person reads it: every control that
// takes the focus, each step to the right within a row, else down, or up only into a
// column to the right; and Shift+Tab the same way back. The failure names the step and
// lists the walk. Returns the forward walk, from the control read first.
std::vector<wxWindow*> ExpectTabFollowsReading(wxWindow* top, const std::string& name);

// A key as the toolkit offers it to the dialog before the focused control; true
// when the dialog handled it (it did not pass it on).
bool SendCharHook(wxWindow* dialog, int keyCode, int modifiers = wxMOD_NONE);

// A click on the button with the id inside the window, as the user makes it: the
// notice starts at the button and travels up. A test failure when there is none.
void ClickIn(wxWindow* window, int id);
// A check box inside the window set as the user sets it: its state, then its notice.
void TickIn(wxWindow* window, int id, bool on);

// Records the button clicks that reach a window (and stops them there).
class ClickRecorder {
public:
    explicit ClickRecorder(wxWindow* window);
    std::vector<int> ids;
};

// A window manager's click handling beside the program on the test's X server, on a
// connection of its own: it grabs the first mouse button on the top-level window
// synchronously, as a manager that raises and focuses a window on a click does. The
// server then holds the press of a click there, and the pointer, until the manager lets
// the press through or keeps it; keys typed meanwhile go on to the focused window.
// Closing the connection ends the grab.
class ClickHoldingManager {
public:
    explicit ClickHoldingManager(wxTopLevelWindow* window);
    ~ClickHoldingManager();
    bool IsGrabbing() const;
    // True once the press of a click on the window is held (the program's events run
    // meanwhile); false when none came within the time.
    bool WaitForHeldPress(int milliseconds = 5000);
    // Lets the held press through to the window, as the manager does once it has
    // raised the window; its release follows.
    void LetThrough();
    // Keeps the held press, as for a click the manager acts on itself: the window
    // never gets it.
    void Keep();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

// Changes the keymap as a typing tool does for a character beyond the keyboard's map:
// maps the character onto a spare key until the program's keymap has it there, then
// the key back to nothing until the program's keymap has it no more. False when the
// server has no spare key or the program did not take a change in time.
bool ChangeKeymapAndBack();

} // namespace uitest
