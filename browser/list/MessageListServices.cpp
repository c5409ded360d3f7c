#include "browser/list/MessageListServices.h"

#include "articles/ArticleList.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "browser/framework/Pane.h"

#include "shell/frame/MainWin.h"
#include "tasks/TaskMgr.h"
#include "ui/Menus.h"

#include <memory>

#include <wx/menu.h>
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
    // A drop on a folder copies or moves the rows there; the browse window the drag
    // began in can undo it. A full folder or a failed write is told, nothing lost.
    services.moveMessages = [](ArticleList& list, const BitSet& positions, FolderId target, bool move,
                               wxWindow* owner) {
        MoveUndoList* undo = nullptr;
        for (wxWindow* window = owner; window && !undo; window = window->GetParent())
            if (auto* pane = dynamic_cast<Pane*>(window))
                undo = pane->GetUndoList();
        try {
            list.MoveMessages(positions, ArticleList::MakeKey(target), move ? 1 : 0, false, true, 0, nullptr, undo);
        } catch (const XError& error) {
            MessageBoxRequest box;
            box.style = wxOK | wxICON_EXCLAMATION;
            box.text = error.GetText();
            box.textId = error.GetMsgId() > 0 ? uint32_t(error.GetMsgId()) : 0;
            RunMessageBox(box);
        }
    };
    // The row and column menus of the resource archive, through the main window,
    // which brings their items up to date and routes the chosen command.
    services.popupRowMenu = [](wxWindow* window, const char* menuName, const wxPoint& point) {
        std::unique_ptr<wxMenu> menu(Resources::LoadMenu(menuName));
        if (!menu)
            return;
        if (auto* frame = dynamic_cast<PelboMainWinX*>(wxGetTopLevelParent(window)))
            frame->PopupSpeedMenu(menu.get(), frame->ScreenToClient(window->ClientToScreen(point)), false);
        else
            window->PopupMenu(menu.get(), point);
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
