// Events of the application object.
#pragma once

#include "shell/app/AppSteps.h"
#include "store/Document.h"

#include <cstdint>
#include <functional>
#include <string>
#include <wx/event.h>

// An exception thrown by an event handler, offered to the failing handler first and
// then, as a command event, up the window chain to the application, which shows it.
class ExceptionEvent : public wxCommandEvent {
public:
    ExceptionEvent(const wxEvent& failing, const std::string& text);
    wxEvent* Clone() const override { return new ExceptionEvent(*this); }

    const std::string& GetText() const { return m_text; }
    wxEventType GetFailingType() const { return m_failingType; }
    int GetFailingId() const { return m_failingId; }

private:
    std::string m_text;
    wxEventType m_failingType;
    int m_failingId;
};

wxDECLARE_EVENT(PELBO_EVT_EXCEPTION, ExceptionEvent);

// The end of an exit: the task manager posts it, with the exit's options, once the
// running work is finished.
class ExitAppEvent : public wxCommandEvent {
public:
    explicit ExitAppEvent(const ExitOptions& options);
    wxEvent* Clone() const override { return new ExitAppEvent(*this); }
    const ExitOptions& GetOptions() const { return m_options; }

private:
    ExitOptions m_options;
};

wxDECLARE_EVENT(PELBO_EVT_EXIT_APP, ExitAppEvent);

// Show a binary attachment: the display action (1 or 2) for the message document of
// the key, once its body has arrived.
class ViewBinaryEvent : public wxCommandEvent {
public:
    ViewBinaryEvent(uint32_t action, const DocKey& key);
    wxEvent* Clone() const override { return new ViewBinaryEvent(*this); }
    uint32_t GetAction() const { return m_action; }
    const DocKey& GetKey() const { return m_key; }

private:
    uint32_t m_action;
    DocKey m_key;
};

wxDECLARE_EVENT(PELBO_EVT_VIEW_BINARY, ViewBinaryEvent);

// An error text to show in a box once the current work is done.
class DisplayGenericErrEvent : public wxCommandEvent {
public:
    explicit DisplayGenericErrEvent(const std::string& text);
    wxEvent* Clone() const override { return new DisplayGenericErrEvent(*this); }
    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
};

wxDECLARE_EVENT(PELBO_EVT_DISPLAY_GENERIC_ERR, DisplayGenericErrEvent);

// Open a browse window at a message location (its text form).
class PositionAtMsgEvent : public wxCommandEvent {
public:
    explicit PositionAtMsgEvent(const std::string& location);
    wxEvent* Clone() const override { return new PositionAtMsgEvent(*this); }
    const std::string& GetLocation() const { return m_location; }

private:
    std::string m_location;
};

wxDECLARE_EVENT(PELBO_EVT_POSITION_AT_MSG, PositionAtMsgEvent);

// Each queues its event to the application, which handles it on the UI thread in
// order with other events.
void PostExitAppEvent(const ExitOptions& options);
void PostViewBinaryEvent(uint32_t action, const DocKey& key);
void PostGenericErrorEvent(const std::string& text);
void PostPositionAtMsgEvent(const std::string& location);

// The handlers of the four events in the application's table (the exit event's is
// the application's own).
void BindAppEvents(wxEvtHandler* app);

// What the display and browse subsystems do with their events; until they register,
// the events are dropped.
using ViewBinaryHandler = std::function<void(uint32_t action, const DocKey& key)>;
using PositionAtMsgHandler = std::function<void(const std::string& location)>;
ViewBinaryHandler SetViewBinaryHandler(ViewBinaryHandler handler);
PositionAtMsgHandler SetPositionAtMsgHandler(PositionAtMsgHandler handler);

// The new-mail indicator. Set: pending; with showIcon the frame shows the new-mail
// icon and asks for the user's attention (the desktop has no taskbar overlay).
void SetNewMailIndicator(bool showIcon);
// Unless forced, nothing while the program is in the background or the main window
// is disabled; otherwise not pending, the mail manager's alert cleared, the normal
// icon back.
void ClearNewMailIndicator(bool force);
bool IsNewMailPending();
// The mail manager's own alert state, cleared with the indicator (none until the mail
// manager registers).
std::function<void()> SetMailAlertClearer(std::function<void()> clearer);
// Whether the program is the active application (tests put their own in place).
std::function<bool()> SetAppActiveQuery(std::function<bool()> query);
bool IsAppActiveNow();

// The status bar's online field, for the task monitor.
void SetMainOnlineText(const std::string& text);
void SetMainOnlineFlag(bool flag);
