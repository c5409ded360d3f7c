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

    // Commands whose dialogs live in later subsystems: each command stays disabled
    // until its owner installs the function.
    // Opens the add-filter dialog for the message at the position (the Usenet or the
    // mail filter dialog by the message's kind); kind 1 or 0 as the command asks.
    std::function<void(ArticleList& list, int32_t position, int kind, wxWindow* owner)> addFilter;
    // Prints the positions.
    std::function<void(ArticleList& list, const BitSet& positions, wxWindow* owner)> printMessages;
    // Saves the positions to a file in mbox form.
    std::function<void(ArticleList& list, const BitSet& positions, wxWindow* owner)> saveToMbox;
    // Exports the positions as an NZB file.
    std::function<void(ArticleList& list, const BitSet& positions, wxWindow* owner)> exportNzb;
    // The message index of the position: the part chosen, -1 when cancelled.
    std::function<int(ArticleList& list, int32_t position, wxWindow* owner)> chooseMessagePart;
    // Adds the author of the position to the address book; whether the author is in
    // it already (the menu text says which).
    std::function<void(ArticleList& list, int32_t position, wxWindow* owner)> addSender;
    std::function<bool(ArticleList& list, int32_t position)> senderKnown;
    // Junk and routing: explains why the message was filed where it is, trains the
    // junk filter with the positions, and runs the training options (the user's
    // choices and the move or routing they ask for).
    std::function<void(ArticleList& list, int32_t position, wxWindow* owner)> explainRouting;
    std::function<void(ArticleList& list, const BitSet& positions, wxWindow* owner)> trainJunk;
    std::function<void(ArticleList& list, const BitSet& positions, wxWindow* owner)> trainMessages;
    // Opens the message's HTML part (or its first text part) outside the program;
    // false when it has none.
    std::function<bool(ArticleList& list, int32_t position, wxWindow* owner)> openHtmlPart;
};

// The installed services (one set for the program).
MessageListServices& GetMessageListServices();

// The services through their defaults.
bool MessageListIsOnline();
bool MessageListHasWheelMouse();
void MessageListBeep();
