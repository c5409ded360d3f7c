#include "browser/list/MessageListServices.h"

#include "tasks/TaskMgr.h"

#include <wx/utils.h>

MessageListServices& GetMessageListServices()
{
    static MessageListServices services;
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
