// The list of address-book entries: the contact browser's list (registered as its
// maker) and the base of the pick list. Over the base list of XML records it adds the
// texts of the entries' cells (names, folders, typed values with their context), the
// entries' images by kind, its own painting of each cell with the search text shown
// in bold, sorting by those texts, the selection kept across a re-query, and the
// re-query when the book or an open contact editor tells of a change.
#pragma once

#include "addressbook/store/ContactMetaData.h"
#include "addressbook/windows/ContactGridDialog.h"
#include "base/Ptr.h"
#include "dialogs/xmllist/ContactBrowser.h"
#include "settings/XPathObj.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <wx/bitmap.h>

class ZabMgr;

// What an editor tells its subscribers (Publisher<ContactGridDialog>): it saved its
// contact (data: the contact element, which may be null).
enum ContactGridNotice { ContactGridSaved = 1 };

// An unattached element the holder frees.
struct XmlElementFree {
    void operator()(xmlNodePtr node) const;
};
using SavedListState = std::unique_ptr<xmlNode, XmlElementFree>;

// A cell text cut at the first occurrence of the search text (ignoring case): the
// match has the search text's length; without one (or without a search text) the
// whole text is before.
struct SearchTextSplit {
    std::string before;
    std::string match;
    std::string after;
};
SearchTextSplit SplitAtSearchText(const std::string& text, const std::string& search);

// The cell texts of one pass over rows (a paint, a sort): the metadata and the folder
// names are fetched once for the pass, when a cell first needs them.
class ZabCellTexts {
public:
    explicit ZabCellTexts(ZabMgr* book);
    ~ZabCellTexts();
    ZabCellTexts(const ZabCellTexts&) = delete;
    ZabCellTexts& operator=(const ZabCellTexts&) = delete;

    // The text of one cell, the first rule that applies (names ignoring case):
    // no node: empty; the element's own name: its value; "folder", "+folder",
    // "-folder": its folders' names, sorted, the default marked "*"; "type": empty (the
    // row's image shows it); the name column ("=?%fn%?=%fn%:=%email%?" or the
    // browser's "=?=%fn%?=%fn%:=%email%?"): the first non-empty of "-fn", "+orgname",
    // "email"; "=...": the expression; else the children of that name, each value
    // with " (context type)" (the type's display name from the metadata), joined with
    // ", ".
    std::string Get(xmlNodePtr node, const std::string& property);
    // The contact's full name ("fn"). In the pass of a sort (the tree does not change
    // under it) the last contact asked for is remembered, as the rows of one
    // contact's addresses come one after another.
    const std::string& ContactName(xmlNodePtr contact);
    void RememberContactNames() { m_rememberNames = true; }

private:
    class ZoneNames;
    std::string ChildValues(xmlNodePtr node, const std::string& property);
    std::string ShownType(const std::string& property, const std::string& type);

    ZabMgr* m_book;
    Ptr<ContactMetaData> m_metadata;
    bool m_metadataRead = false;
    std::unique_ptr<ZoneNames> m_zones;
    std::map<std::string, std::string> m_typeNames;
    bool m_rememberNames = false;
    xmlNodePtr m_namedContact = nullptr;
    std::string m_contactName;
};

// The text's key in the order of StrICmp (the active code page's case-insensitive
// collation): keys compare byte for byte (std::string's compare) as StrICmp compares
// the texts, equal only for texts StrICmp finds equal.
std::string ZabCollationKey(std::string_view text);
void AppendZabCollationKey(std::string& key, std::string_view text);

// Sorts the contact list by the texts its columns show; "type" sorts by the kind's
// word, a routing address of domains only as "Domain".
class ZabXPathObjSorter : public XPathObjSorter {
public:
    explicit ZabXPathObjSorter(ZabMgr* book);
    void Sort() override;
    // Sorts the rows into the order Sort gives them (by the keys, then in their
    // order), faster: each row's texts are made into collation keys once, and the
    // rows in a row with the same texts (a contact's addresses) are sorted as one.
    void SortRows(XPathObj& rows);
    std::string SortValue(xmlNodePtr node, const std::string& key);

protected:
    // The texts of the sort under way (null between sorts).
    ZabCellTexts* GetPassTexts() const { return m_texts; }

private:
    ZabMgr* m_book;
    ZabCellTexts* m_texts = nullptr;
};

class wxMenu;
class wxMenuItem;

// The list's commands (new, edit, duplicate, delete, convert, merge, assign to
// folder) and the contact editors it opens as windows of their own are in
// ZabContactListCommands.cpp; the Window menu of the frame lists the editors.
class ZabContactListCtrl : public ContactListCtrl,
                           public Subscriber<ContactGridDialog>,
                           public Subscriber<ZabMgr>,
                           public ContactEditorList {
public:
    // Positions of the small image list.
    enum ZabImage {
        IMAGE_ASCEND = 0,
        IMAGE_DESCEND = 1,
        IMAGE_CONTACT = 2,
        IMAGE_LISTOUT = 3,
        IMAGE_LISTIN = 4,
        IMAGE_DOMAIN = 5,
        IMAGE_ROUTE = 6,
        IMAGE_CONTACT_EX = 7,
        IMAGE_CONTACT_IN = 8,
        IMAGE_LISTOUT_EX = 9,
        IMAGE_LISTOUT_IN = 10,
        IMAGE_LISTIN_EX = 11,
        IMAGE_LISTIN_IN = 12,
        IMAGE_ROUTE_EX = 13,
        IMAGE_ROUTE_IN = 14,
        IMAGE_COUNT = 15,
    };

    // For a layout: Init completes it once the window exists.
    ZabContactListCtrl();
    // Rows from the query over the book's document (the document given is not used).
    ZabContactListCtrl(ZabMgr* book, const std::string& query, XmlNodeObj* document, const std::string& elementName,
                       const std::vector<XPathColumnDef>& columns, wxWindow* parent, wxWindowID id);
    ~ZabContactListCtrl() override;
    // Takes the book (subscribing to it instead of a previous one), the query and the
    // columns; the rows sort by column 1.
    void Init(ZabMgr* book, const std::string& query, const std::string& elementName,
              const std::vector<XPathColumnDef>& columns);

    ZabMgr* GetZabMgr() const { return m_book; }
    // The search text shown in bold in the cells; the owner refreshes the list.
    void SetFindText(const char* text) override;
    const std::string& GetSearchText() const { return m_searchText; }

    // The selected rows' ids, the first row shown and the focused row's id.
    SavedListState SaveState() const;
    // Applies a saved state: rows whose ids are gone are skipped; with no row
    // selected, row 0 is selected and focused.
    void RestoreState(xmlNodePtr state);
    // The first row whose element's "id" equals the id ignoring case; -1 when none.
    long FindRowById(const std::string& id) const;
    // Re-queries (through the data manager when one is set), re-sorts and applies
    // the state (then freed) when one is given.
    using XPathListCtrl::Requery;
    void Requery(SavedListState state);
    void Requery() { Requery(SavedListState()); }
    // Re-sorts the rows by the sort column as Resort does, the selected rows and the
    // focused row staying on their elements, through the sorter's SortRows.
    void ResortRows();

    static std::string GetCellText(ZabMgr* book, xmlNodePtr node, const std::string& property);

    wxString OnGetItemText(long row, long column) const override;
    // A persona: none (the painter draws the person); else by the kind.
    int GetNodeImage(xmlNodePtr node) const override;
    void ShowContextMenu(wxListEvent& event) override;

    // What the list tells its own subscribers.
    using Publisher<XPathListCtrl>::Notify;
    // The book's notices: the list's own change is ignored; after a removal the rows
    // are queried anew, after any other change with the selection carried over.
    void Notify(ZabMgr* sender, int code) override { NotifyWithData(sender, code, nullptr); }
    void NotifyWithData(ZabMgr* sender, int code, void* data) override;
    // An editor that saved its contact is told on to the list's subscribers (code 1).
    void Notify(ContactGridDialog* sender, int code) override { NotifyWithData(sender, code, nullptr); }
    void NotifyWithData(ContactGridDialog* sender, int code, void* node) override;

    const std::vector<ContactGridDialog*>& GetEditors() const { return m_editors; }

    // ---- commands and editors --------------------------------------------------------
    // The first and last command of the open editors' Window menu entries.
    enum { ID_EDITOR_WINDOW_FIRST = 13080, ID_EDITOR_WINDOW_LAST = 13118 };

    // A new contact ("source" "user", created now) in a new editor.
    void OnNew() override;
    // The editor of the first selected row.
    void OnEdit() override;
    // Opens the element in an editor window of its own, or brings the one open on the
    // element's id forward; 5100. A detached element is taken over.
    int EditNode(xmlNodePtr node) override;
    void ConfirmDelete() override;
    void DeleteSelected() override;
    void Duplicate();
    void Convert();
    void Merge();
    void AssignToFolder();

    // The open editor of the entry with the id (ignoring case), or null.
    virtual ContactGridDialog* FindEditor(const std::string& id) const;
    // Whether a selected contact is open in an editor; tells the user so.
    bool CheckSelectionBeingEdited(bool showMessage);
    void OnEditorClosed(ContactGridDialog* editor) override;
    // Closes every editor: 0 asks for those with changes, 1 discards, 2 saves. The
    // editor that refused, or null.
    ContactGridDialog* CloseEditors(int mode);
    int CountEditorsWithChanges();
    int GetEditorCount() const { return int(m_editors.size()); }
    void BringEditorToTop(int index);
    // The selected rows that are not domain-only entries.
    int CountSendable() const;
    // The frame's Window menu, where the open editors are listed (null: none).
    void SetWindowMenu(wxMenu* menu) { m_windowMenu = menu; }
    wxMenu* FindWindowMenu() const { return m_windowMenu; }

protected:
    void LoadImages() override;
    void PaintCell(wxDC& dc, const PropNameCell& cell) override;
    // One piece of a cell's text in the DC's font (bold or not) at x, vertically
    // centred in the row; with measure, its width (the last piece needs none).
    int DrawTextPiece(wxDC& dc, const std::string& text, bool bold, int x, const wxRect& row, bool measure);
    // The texts of the current pass (dropped when the event loop next runs).
    ZabCellTexts& PassTexts() const;
    void DropPassTexts() const;

    ZabMgr* m_book = nullptr;
    std::string m_searchText;
    // The editors this list opened, oldest first; not owned.
    std::vector<ContactGridDialog*> m_editors;

private:
    void SetUpList();
    void InstallSorter();
    void BindCommands();
    void OnUpdateOneSelected(wxUpdateUIEvent& event);
    void OnUpdateDuplicate(wxUpdateUIEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);
    void OnUpdateConvert(wxUpdateUIEvent& event);
    void OnUpdateMerge(wxUpdateUIEvent& event);
    // The Window menu's entries and separator made again from the open editors.
    void UpdateWindowMenu();

    wxMenu* m_windowMenu = nullptr;
    wxMenuItem* m_windowSeparator = nullptr;
    // Per open editor: its copy of the metadata and the text of its Window entry.
    std::map<ContactGridDialog*, Ptr<ContactMetaData>> m_editorMetadata;
    std::map<ContactGridDialog*, std::string> m_editorTitles;

    wxBitmap m_person;
    mutable std::unique_ptr<ZabCellTexts> m_passTexts;
    // The list fonts' text heights, measured once per paint pass (-1: not yet).
    int m_textHeight[2] = {-1, -1};

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(ZabContactListCtrl);
};
