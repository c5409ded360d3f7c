// The address-book window: a frame of its own with menus, a toolbar and the contact
// browser over the whole book. It creates and edits entries through its contact list,
// starts messages to the selected entries, reloads the book when another program
// changed "contact.xml", and keeps its geometry and the browser's state in the window
// layouts. The zone module makes it through SetAddressBookWindowMaker; at most one
// exists.
#pragma once

#include "addressbook/windows/AddressBookWindow.h"
#include "dialogs/xmllist/XPathAddEditDeleteDialog.h"
#include "dialogs/xmllist/XPathListCtrl.h"

#include <functional>
#include <memory>
#include <string>
#include <wx/frame.h>
#include <wx/weakref.h>

class ContactBrowser;
class ContactGridDialog;
class ZabContactListCtrl;
class ZabListDataLock;
class ZabMgr;
class wxMenu;
class wxTextCtrl;

// Puts addresses into a header field (a MsgField id: To, Cc or Bcc) of the open
// composition window, or of a new message when none is open; false when nothing
// opened. The composition registers it.
using ComposeToContactsHook = std::function<bool(int field, const std::string& addresses)>;
ComposeToContactsHook SetComposeToContactsHook(ComposeToContactsHook hook);
bool HasComposeToContactsHook();

class TheFrame : public wxFrame, public AddressBookWindow, public Subscriber<XPathListCtrl> {
public:
    // The window's title, which its layout key is made of.
    static constexpr char kTitle[] = "Pelbo Address Book";
    // The toolbar's id.
    static constexpr int kToolBarId = 12840;

    TheFrame(ZabMgr& book, wxWindow* parent, wxWindowID id, const std::string& title, const wxPoint& position,
             const wxSize& size, long style);
    ~TheFrame() override;

    // The open contact editors whose contact has changes not saved.
    int CountModifiedEditors();
    // Closes the open editors: mode 0 asks about each changed one, 1 discards, 2
    // saves. The editor that refused (it keeps the focus), or null.
    ContactGridDialog* CloseEditors(int mode);
    // Stores the window's geometry and the browser's state, then saves the layouts.
    void SaveLayout();
    // A new message with the selected entries in the field (MsgField To, Cc or Bcc).
    void ComposeToSelection(int field);
    // The address-book text the selection gives for a field, or false when the user
    // cancelled or a list names an entry ambiguously (nothing is to be composed).
    bool BuildSelectionText(std::string& text);
    // Asks, when another program changed the book, whether to reload it.
    void CheckReload();
    void ReloadContacts();
    // The dialog over the book's personas, made on first use, shown and raised.
    XPathAddEditDeleteDialog* ShowPersonas();
    XPathAddEditDeleteDialog* GetPersonasDialog() const { return m_personas; }

    ContactBrowser* GetBrowser() const { return m_browser; }
    ZabContactListCtrl* GetContactList() const { return m_list; }
    wxTextCtrl* GetSearchBox() const { return m_search; }
    ZabMgr& GetBook() const { return m_book; }

    // AddressBookWindow
    void BringToFront() override;
    bool HasUnsavedEditors() override { return CountModifiedEditors() > 0; }
    bool CloseEditors(bool save) override { return CloseEditors(save ? 2 : 1) == nullptr; }
    void QueryCloseEditors() override { CloseEditors(0); }
    void SaveDividers() override { SaveLayout(); }
    void DestroyWindow() override;

    // Subscriber<XPathListCtrl>: an edited contact re-applies the view and search.
    void Notify(XPathListCtrl*, int) override {}
    void NotifyWithData(XPathListCtrl* list, int code, void* data) override;

private:
    void BuildMenuBar();
    void BuildToolBar();
    void RestoreLayout();
    void BindCommands();
    void NewEntry(int type);
    // Forwards a command to the contact list's own handler.
    void ForwardToList(wxCommandEvent& event);
    void OnUpdateFromList(wxUpdateUIEvent& event);
    void OnClose(wxCloseEvent& event);
    bool SelectionHasRows(size_t least) const;
    // A menu item whose label swaps between two texts.
    void SwapLabel(int id);

    ZabMgr& m_book;
    std::unique_ptr<ZabListDataLock> m_lock;
    ContactBrowser* m_browser = nullptr;
    ZabContactListCtrl* m_list = nullptr;
    wxTextCtrl* m_search = nullptr;
    wxMenu* m_windowMenu = nullptr;
    bool m_closing = false;
    wxWeakRef<XPathAddEditDeleteDialog> m_personas;
};

// The tool table of the window's toolbar: a tool id of -1 is a separator; the help
// text is "status\ntooltip" (without "\n" both), empty: the fallback's text as the
// status text alone.
struct AddressBookToolEntry {
    int image;
    int toolId;
    int labelId;
    int helpId;
    int fallbackHelpId;
};
const AddressBookToolEntry* AddressBookToolTable(size_t& count);
// The status text and tooltip a help text gives (split at the first "\n").
void SplitToolHelp(const std::string& help, const std::string& fallback, std::string& status, std::string& tooltip);
