#include "ui/GlobalCmd.h"

#include "base/Broadcast.h"

GlobalCmdEvtHandler* GlobalCmdEvtHandler::s_head = nullptr;

GlobalCmdEvtHandler::GlobalCmdEvtHandler() : m_next(s_head)
{
    if (s_head)
        s_head->m_prev = this;
    s_head = this;
}

GlobalCmdEvtHandler::~GlobalCmdEvtHandler()
{
    if (m_prev)
        m_prev->m_next = m_next;
    else if (s_head == this)
        s_head = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
}

bool GlobalCmdEvtHandler::DispatchToAll(wxEvent& event)
{
    for (GlobalCmdEvtHandler* handler = s_head; handler; handler = handler->m_next) {
        // Only the handler itself: what it leaves goes on to the next one, not yet to
        // the application.
        if (handler->ProcessEventLocally(event))
            return true;
    }
    return false;
}

void BroadcastCommand(int id, wxObject* eventObject)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(eventObject);
    BroadcastEvent(event);
}
