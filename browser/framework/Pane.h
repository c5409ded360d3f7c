// The panes of the message browser. Pane is the base of the folder pane, the
// message-list pane and the message pane: one virtual operation per pane command,
// bound to the command ids in Pane's table, so that a menu or key command reaches
// whichever pane has the focus. What the browse client asks of each kind of pane
// beyond commands is in the three role interfaces; their defaults answer "none".
//
// The panes are made through one factory. A kind of pane that is not built yet is a
// stand-in: a header and an empty child, every command disabled, every question
// answered with "none".
#pragma once

#include "base/BitSet.h"
#include "browser/framework/BrowseWinClientBase.h"
#include "browser/framework/ViewState.h"
#include "ui/find/FindDlg.h"

#include <cstdint>
#include <set>
#include <string>

#include <wx/event.h>

class ArticleList;
class BrowseWinClient;
class Pane;
class MoveUndoList;
class XmlElement;

// What the client asks of its folder pane.
class FolderPaneRole {
public:
    virtual ~FolderPaneRole() = default;
    // Shows the location (its desk and folder), restricted to its desk or not, with
    // the two selection flags; false when the location is not shown. revealHidden:
    // a desk the user hid may come back to show it (a place asked for now, not one
    // restored).
    virtual bool ShowLocation(const MessageLocation& location, bool restrict, bool firstFlag, bool secondFlag,
                              bool revealHidden);
    // Shows the folder in one of the desks.
    virtual void ShowFolder(const std::set<uint32_t>& desks, FolderId folder);
    virtual void GetSelectedDesks(std::set<uint32_t>& desks);
    // The new desk's UID, 0 when the user cancelled.
    virtual uint32_t CreateDesk();
    // 0 found one, 1 none, 2 moved the cursor to the top instead.
    virtual int GoToNextFolder(bool fromCurrent, bool fromClient, bool view, bool restricted);
    virtual void ClearMovedFlag();
    virtual std::string GetCurrentName();
    virtual FolderId GetCurrentFolder();
    // The current row's location, with the message pane's Message-ID.
    virtual void GetLocation(MessageLocation& location);
    virtual bool IsSingleDesk();
    virtual void RestoreDeskMode(int deskView);
    virtual void SaveState(XmlElement& node);
    virtual bool CanOpenSchemes();
    virtual void OpenSchemes();
    virtual void SetSortOrder(int sortOrder);
    // The global search's folders: the desk-table rows of a scope (0 every folder, 1
    // the selected desks and folders, 2 the selected folders, the folders of the
    // selected desks only when no folder is selected, with subfolders every folder
    // below them) and the row of the current folder (-1 when the current row is no
    // folder).
    virtual BitSet GetSearchFolderRows(int scope, bool subfolders, int& currentRow);
};

// What the client asks of its message-list pane.
class ListPaneRole {
public:
    virtual ~ListPaneRole() = default;
    virtual void ShowFolder(FolderId folder, bool firstUnread, bool open, bool requireBody, bool restoreState);
    // Opens the folder at the message of the key, the given row on top (-1 none).
    virtual bool OpenFolderAt(FolderId folder, const DocKey& key, int32_t topRow);
    virtual int32_t GetTopRow();
    virtual void GetItemCounts(long& current, long& total);
    // The current message's key and its position; an empty key when none.
    virtual DocKey GetCurrentMessage(int32_t& position);
    virtual void SelectMessage(const DocKey& key, int32_t position);
    virtual void SetWindowActive(bool active);
    virtual void OnLayoutChanged(int index);
    virtual void RefreshRows();
    // The list commands of the browse window (views, filter, previewer): false when
    // the pane has no such command.
    virtual bool GetListCommandState(int id, bool& checked);
    virtual void RunListCommand(int id);
    // The global search's hits of a folder: the list shows only those rows (by
    // position), titled with the search text, until cleared.
    virtual void ShowHitRows(FolderId folder, const BitSet& positions, const std::string& title);
    virtual bool HasHitRows();
    virtual void ClearHitRows();
    // A command of the list (menu or update) run for one message of the list's own,
    // at the position, as if it were the list's only chosen row and its current one:
    // the message pane passes it the commands of the message it shows. False when the
    // list does not hold that message or has no such command for one message.
    virtual bool RunForMessage(wxEvent& event, ArticleList* list, int32_t position);
};

// What the client asks of its message pane.
class MessagePaneRole {
public:
    virtual ~MessagePaneRole() = default;
    virtual void ShowMessage(const DocKey& key, int32_t position, int option);
    virtual void OnLayoutChanged(int index);
    // The link text in that direction and the pane the link was followed from; empty
    // when there is no further link.
    virtual std::string GetLinkText(int direction, int& paneIndex);
    virtual void SetLinkPane(int index);
    virtual void RefreshDisplay();
    // The display commands of the browse window (wrap, fonts, header, raw, HTML,
    // advisor): false when the pane has no such command.
    virtual bool GetDisplayCommandState(int id, bool& checked);
    virtual void RunDisplayCommand(int id);
    // The shown message's folder and Message-ID; false when none is shown.
    virtual bool GetMessageLocation(MessageLocation& location);
};

class Pane : public PaneBase {
public:
    Pane(BrowseWinClient* client, const std::string& name);

    virtual void OnSingleKeyView(wxCommandEvent& event);
    // True for the Usenet filters of the folder, false for the mail filters.
    virtual bool GetFilterFolder(FolderId& folder) = 0;
    // The pane commands. A pane that has no such command keeps the default: the
    // command does nothing and its menu item and button are disabled; a command of a
    // message goes to PassOn first.
    virtual void OnNextUnread(wxCommandEvent&) {}
    virtual void OnUpdateNextUnread(wxUpdateUIEvent& event) { event.Enable(false); }
    virtual void OnMarkRead(wxCommandEvent& event) { PassOn(event); }
    virtual void OnMarkAllRead(wxCommandEvent&) {}
    virtual void OnUpdateMarkRead(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnUpdateMarkAllRead(wxUpdateUIEvent& event) { event.Enable(false); }
    virtual void OnToggleRead(wxCommandEvent& event) { PassOn(event); }
    virtual void OnMarkUnread(wxCommandEvent& event) { PassOn(event); }
    virtual void OnMarkAllUnread(wxCommandEvent&) {}
    virtual void OnUpdateMarkUnread(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnUpdateMarkAllUnread(wxUpdateUIEvent& event) { event.Enable(false); }
    virtual void OnSkipFolder(wxCommandEvent&) {}
    virtual void OnUpdateSkipFolder(wxUpdateUIEvent& event) { event.Enable(false); }
    virtual void OnViewNextUnread(wxCommandEvent&) {}
    virtual void OnUpdateViewNextUnread(wxUpdateUIEvent& event) { event.Enable(false); }
    virtual void OnNextUnreadRestricted(wxCommandEvent&) {}
    virtual void OnUpdateNextUnreadRestricted(wxUpdateUIEvent& event) { event.Enable(false); }
    virtual void OnViewNextUnreadRestricted(wxCommandEvent&) {}
    virtual void OnUpdateViewNextUnreadRestricted(wxUpdateUIEvent& event) { event.Enable(false); }
    // A pane without a folder leaves New Message to the program's handler.
    virtual void OnNewMessage(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateNewMessage(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnReply(wxCommandEvent& event) { PassOn(event); }
    virtual void OnUpdateReply(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnReplyDefault(wxCommandEvent& event) { PassOn(event); }
    virtual void OnReplyByMail(wxCommandEvent& event) { PassOn(event); }
    virtual void OnUpdateReplyByMail(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnMessageIndex(wxCommandEvent& event) { PassOn(event); }
    virtual void OnUpdateMessageIndex(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnChooseLocale(wxCommandEvent& event) { PassOn(event); }
    virtual void OnUpdateChooseLocale(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnReplyKind1(wxCommandEvent& event) { PassOn(event); }
    virtual void OnReplyKind5(wxCommandEvent& event) { PassOn(event); }
    virtual void OnUpdateReplyKind1(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnReplyKind2(wxCommandEvent& event) { PassOn(event); }
    virtual void OnReplyKind3(wxCommandEvent& event) { PassOn(event); }
    virtual void OnUpdateReplyKind2(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnForward(wxCommandEvent& event) { PassOn(event); }
    virtual void OnUpdateForward(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnEditOutgoing(wxCommandEvent& event) { PassOn(event); }
    virtual void OnUpdateEditOutgoing(wxUpdateUIEvent& event)
    {
        if (!PassOn(event))
            UpdateEditOutgoing(event, false, false, false);
    }
    virtual void OnCopyToFolder(wxCommandEvent& event) { PassOn(event); }
    virtual void OnMoveToFolder(wxCommandEvent& event) { PassOn(event); }
    virtual void OnUpdateCopyMoveToFolder(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnUpdateExplain(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnUpdateTrainArticle(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    virtual void OnCommandById(wxCommandEvent&) {}
    virtual void OnExplainFilterAndRouting(wxCommandEvent& event) { PassOn(event); }
    virtual void OnTrainJunk(wxCommandEvent& event) { PassOn(event); }
    virtual void OnMoveToJunk(wxCommandEvent& event) { PassOn(event); }
    virtual void OnTrainArticle(wxCommandEvent& event) { PassOn(event); }
    virtual void OnAddBookmark(wxCommandEvent& event) { PassOn(event); }
    virtual void OnUpdateAddBookmark(wxUpdateUIEvent& event) { PassOnOrDisable(event); }
    // A command of a message (or its update) that this pane has no handler of its own
    // for: true when another pane ran it for this one (the message pane hands the
    // commands of the message it shows to the message list). None by default.
    virtual bool PassOn(wxEvent&) { return false; }
    void PassOnOrDisable(wxUpdateUIEvent& event)
    {
        if (!PassOn(event))
            event.Enable(false);
    }
    // The folder of the pane's list (0 none).
    virtual FolderId GetFolder();
    // The article list behind the pane's list view; null when none.
    virtual ArticleList* GetArticleListView() { return nullptr; }
    virtual bool CanFind() { return false; }
    virtual bool DoFind(bool fromStart, const std::string& text, FindMonitor* monitor);
    // The find dialog's title string id, not-found message id (formatted with the text), help id.
    virtual void GetFindParams(uint32_t& titleId, uint32_t& notFoundId, int& helpId);

    // 1 Trash, 2 Junk, else 0.
    int GetFolderKind();
    bool IsTrashOrJunk() { return GetFolderKind() != 0; }
    bool HasFolder() { return GetFolder() != 0; }
    // The folder's sort-order code, 60 when there is no folder.
    int GetFolderSortCode();
    // With a folder and "skip marks read" on: the question, answered 5103, 5104 or
    // 5101; otherwise 5104.
    int ConfirmSkipMarksRead();
    MoveUndoList* GetUndoList();
    // The edit-outgoing update: enabled when allowed and the message is outgoing; the
    // text names mail (12228), news (12227) or the disabled command (12293).
    static void UpdateEditOutgoing(wxUpdateUIEvent& event, bool allowed, bool isOutgoing, bool isMail);

    BrowseWinClient* GetBrowseClient() const { return m_browseClient; }
    const std::string& GetLastSearchText() const { return m_lastSearchText; }

    // Stores the text as the last one and searches; a miss that was not cancelled
    // says so in a box.
    bool Find(bool fromStart, const std::string& text, FindMonitor* monitor);
    void RunFind(bool withDialog);

private:
    void OnOpenFilters(wxCommandEvent& event);
    void OnFind(wxCommandEvent& event);
    void OnUpdateFind(wxUpdateUIEvent& event);
    void OnFindNext(wxCommandEvent& event);
    void OnUpdateFindNext(wxUpdateUIEvent& event);
    void OnUpdateMoveToJunk(wxUpdateUIEvent& event);

    std::string m_lastSearchText;
    BrowseWinClient* m_browseClient;
};

// A pane of a kind not built yet: a header with its name over an empty child; every
// command disabled, every question answered with "none".
class StandInPane : public Pane, public FolderPaneRole, public ListPaneRole, public MessagePaneRole {
public:
    StandInPane(BrowseWinClient* client, const std::string& name);

    bool GetFilterFolder(FolderId& folder) override;
};

// Finds in a pane: each search request goes to the pane.
class PaneFindDlg : public FindDlg {
public:
    PaneFindDlg(Pane* pane, uint32_t titleId, const std::string& lastText, int helpId);

protected:
    bool DoFind(bool fromStart, const std::string& text) override;

private:
    Pane* m_pane;
};

// The factory of the three panes. A maker left null makes a stand-in.
struct BrowsePaneMakers {
    Pane* (*folder)(BrowseWinClient* client, BrowseWinClient* source, XmlElement* node) = nullptr;
    Pane* (*list)(BrowseWinClient* client) = nullptr;
    Pane* (*message)(BrowseWinClient* client, Pane* listPane) = nullptr;
    // Writes the folder pane's initial state ("FolderState") into the class defaults.
    void (*folderDefaultState)(XmlElement& defaults) = nullptr;
};
// Installs the makers and returns the previous ones.
BrowsePaneMakers SetBrowsePaneMakers(const BrowsePaneMakers& makers);
Pane* CreateFolderPane(BrowseWinClient* client, BrowseWinClient* source, XmlElement* node);
Pane* CreateListPane(BrowseWinClient* client);
Pane* CreateMessagePane(BrowseWinClient* client, Pane* listPane);
void WriteFolderPaneDefaultState(XmlElement& defaults);

// A pane's role, or the role that answers "none" when the pane has none.
FolderPaneRole& FolderRoleOf(Pane* pane);
ListPaneRole& ListRoleOf(Pane* pane);
MessagePaneRole& MessageRoleOf(Pane* pane);
