// What the message list calls in subsystems that are not built yet, or that live
// above the browser: attachments, editing an outgoing message, moving messages, the
// row menus, the online state and the image previewer. Each is a function the
// owning subsystem installs; until then the defaults do nothing (moving reports
// failure, the network counts as online). Launching goes to the list's own
// attachment command; the row menus are the resource archive's.
#pragma once

#include "base/BitSet.h"
#include "store/FolderServices.h"

#include <cstdint>
#include <functional>
#include <string>

#include <wx/gdicmn.h>

class ArticleList;
class ArticleListWinView;
class wxWindow;

struct MessageListServices {
    // The network is reachable (the task manager's online state).
    std::function<bool()> isOnline;
    // The folder's property that opening a message by key launches its attachments.
    std::function<bool(ArticleList& list)> launchesOnOpen;
    // Retrieves where needed and launches the attachments of the positions; mode 0
    // when opening a message without a body, 1 for the launch command. True when
    // anything was launched.
    std::function<bool(ArticleList& list, const BitSet& positions, int mode, bool shiftHeld)> launchAttachments;
    // Opens an unsent outgoing message in a composition window (or activates the one
    // that already shows it).
    std::function<void(ArticleList& list, int32_t position)> openOutgoingForEdit;
    // Copies or moves the positions into the folder, reporting to the owner window.
    std::function<void(ArticleList& list, const BitSet& positions, FolderId target, bool move,
                       wxWindow* progressOwner)>
        moveMessages;
    // Shows the named row menu at the point (client coordinates of the window); a
    // menu that does not exist shows nothing.
    std::function<void(wxWindow* window, const char* menuName, const wxPoint& point)> popupRowMenu;
    // Refreshes the image previewer for the view's current row; true when it shows an
    // image of the position given (-1: any).
    std::function<bool(ArticleListWinView& view, int32_t position)> refreshPreview;
    // Whether a wheel mouse is present (the middle button then acts on release).
    std::function<bool()> hasWheelMouse;
    // The message views: the view a view command names (false: refused) and the
    // command of a view.
    std::function<bool(int command, uint32_t& viewId)> viewOfCommand;
    std::function<int(uint32_t viewId)> commandOfView;
    // The name of a message view, shown in the column header after the views button.
    std::function<std::string(uint32_t viewId)> viewName;
    // The information beep of a command that finds nothing to do.
    std::function<void()> beep;
};

// The installed services (one set for the program).
MessageListServices& GetMessageListServices();

// The services through their defaults.
bool MessageListIsOnline();
bool MessageListHasWheelMouse();
void MessageListBeep();
