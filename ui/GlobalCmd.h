// Commands served independently of any window (the address book, filter windows,
// the task monitor …) are handled by global command handlers. Each joins one
// process-wide list when it is constructed; the main frame offers a command to them
// newest first, after the focused window and before its own table.
#pragma once

#include <wx/event.h>

class GlobalCmdEvtHandler : public wxEvtHandler {
public:
    GlobalCmdEvtHandler();
    ~GlobalCmdEvtHandler() override;
    GlobalCmdEvtHandler(const GlobalCmdEvtHandler&) = delete;
    GlobalCmdEvtHandler& operator=(const GlobalCmdEvtHandler&) = delete;

    // Offers the event to every handler, newest first, until one handles it.
    static bool DispatchToAll(wxEvent& event);
    static GlobalCmdEvtHandler* Head() { return s_head; }
    GlobalCmdEvtHandler* Next() const { return m_next; }

private:
    static GlobalCmdEvtHandler* s_head;
    GlobalCmdEvtHandler* m_prev = nullptr;
    GlobalCmdEvtHandler* m_next = nullptr;
};

// A menu command with that id and event object, broadcast to the application and
// every window of the main frame's tree.
void BroadcastCommand(int id, wxObject* eventObject);
