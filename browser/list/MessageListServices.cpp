#include "browser/list/MessageListServices.h"

#include "articles/ArticleList.h"

#include "tasks/TaskMgr.h"

#include <wx/utils.h>

namespace messagelistservices {

MessageListServices Defaults()
{
    MessageListServices services;
    // The list launches the attachments of the rows with stored bodies and queues a
    // retrieval that launches the others: the launch command (mode 1) asks for the
    // alternative action, and Shift puts that retrieval first.
    services.launchAttachments = [](ArticleList& list, const BitSet& positions, int mode, bool shiftHeld) {
        return list.LaunchAttachments(positions, mode != 0, shiftHeld);
    };
    return services;
}

} // namespace messagelistservices

MessageListServices& GetMessageListServices()
{
    static MessageListServices services = messagelistservices::Defaults();
    return services;
}

bool MessageListIsOnline()
{
    auto& isOnline = GetMessageListServices().isOnline;
    return isOnline ? isOnline() : IsOnline();
}

bool MessageListHasWheelMouse()
{
    auto& wheel = GetMessageListServices().hasWheelMouse;
    // Pointers on this platform have a wheel (its middle button) as a rule.
    return wheel ? wheel() : true;
}

void MessageListBeep()
{
    auto& beep = GetMessageListServices().beep;
    if (beep)
        beep();
    else
        wxBell();
}
