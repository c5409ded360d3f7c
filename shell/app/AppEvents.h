// Events of the application object.
#pragma once

#include "shell/app/AppSteps.h"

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
