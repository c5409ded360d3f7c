// The panel at the centre of the address book window: a search box, Reset and a view
// box above the list of contacts. The chosen view (or a typed expression) and the
// search text decide what the list shows; the panel fills the list's rows itself, so
// a reload of the list keeps view and search. Its state (view, search, focus, the
// list's columns, sort and selection) is kept under an element of its owner's saved
// layout.
#pragma once

#include "dialogs/xmllist/XPathListCtrl.h"
#include "dialogs/xmllist/XPathViews.h"

#include <functional>
#include <string>
#include <wx/panel.h>

class wxButton;
class wxComboBox;
class wxTextCtrl;

// What fills a list's rows when it reloads.
class IXPathListCtrlDataMgr {
public:
    virtual void FillResult(XPathObj& result) = 0;

protected:
    ~IXPathListCtrlDataMgr() = default;
};

// The contact list as the panel uses it; the address book's own list derives from it
// (and highlights the search text).
class ContactListCtrl : public XPathListCtrl {
public:
    using XPathListCtrl::XPathListCtrl;
    void SetDataMgr(IXPathListCtrlDataMgr* manager) { m_dataMgr = manager; }
    IXPathListCtrlDataMgr* GetDataMgr() const { return m_dataMgr; }
    virtual void SetFindText(const char*) {}
    // A re-query goes through the data manager when one is set: it knows the view and
    // the search that chose the rows.
    void RefillResult() override;

protected:
    IXPathListCtrlDataMgr* m_dataMgr = nullptr;
};

// Makes the panel's contact list; returns the previous maker. Without one a plain
// ContactListCtrl is made.
using ContactListMaker = std::function<ContactListCtrl*(wxWindow* parent, const std::string& query,
                                                        XmlNodeObj* document,
                                                        const std::vector<XPathColumnDef>& columns)>;
ContactListMaker SetContactListMaker(ContactListMaker maker);

// The command a contact list opens its editor with.
constexpr int ID_CONTACTLIST_EDIT = 10084;

class ContactBrowser : public wxPanel, public IXPathListCtrlDataMgr, public Subscriber<XPathListCtrl> {
public:
    // The document is the address book's; the lock is its manager's (taken before
    // the list's own; null: none).
    ContactBrowser(XmlNodeObj* document, XPathListDataLock* lock, const char* query, wxWindow* parent, wxWindowID id,
                   const wxPoint& pos, const wxSize& size, long style, int leftMargin, int rightMargin);
    ~ContactBrowser() override;

    void ApplyView();
    void FillResult(XPathObj& result) override;
    xmlNodePtr SaveState(xmlNodePtr owner);
    xmlNodePtr RestoreState(xmlNodePtr owner);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override { return true; }
    void NotifyWithData(XPathListCtrl* list, int code, void* node) override;
    void Notify(XPathListCtrl*, int) override {}

    ContactListCtrl* GetList() const { return m_list; }
    wxTextCtrl* GetSearchBox() const { return m_search; }
    wxComboBox* GetViewBox() const { return m_views; }
    wxButton* GetResetButton() const { return m_reset; }
    // The view box's chosen entry; -1 for a typed text.
    int GetViewIndex() const { return m_viewIndex; }
    ContactBrowserViewMgr& GetViewMgr() { return m_viewMgr; }
    // A contact the list's editor just added: the search is cleared and the row of the
    // element with that name and id is selected and given the focus.
    void SelectNewContact(XPathListCtrl* list, const std::string& name, const std::string& id);

    // The five columns of the contact list.
    static const std::vector<XPathColumnDef>& Columns();

private:
    void OnTextChanged(wxCommandEvent& event);
    void OnViewText(wxCommandEvent& event);
    void OnViewSelected(wxCommandEvent& event);
    void OnEnter(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);

    XmlNodeObj* m_document;
    std::string m_query;
    ContactBrowserViewMgr m_viewMgr;
    wxTextCtrl* m_search = nullptr;
    wxButton* m_reset = nullptr;
    wxComboBox* m_views = nullptr;
    ContactListCtrl* m_list = nullptr;
    // The chosen entry of the view box: the toolkit's box forgets it when its text is
    // set to another name (a restored "viewtext"), the view stays chosen.
    int m_viewIndex = -1;
};

// The list's selection as a "selection" element (selected rows' "id"s joined by ",",
// "topitem", "focus"), owned by the caller; and back: the rows of the ids (ignoring
// case; ids without a row skipped) are selected, row "topitem" becomes the first row
// shown, the row of "focus" gets the focus mark (a gone one leaves it as it was), and
// with no row selected row 0 is selected and focused.
xmlNodePtr ListSelectionToXml(XPathListCtrl* list);
void ListSelectionFromXml(XPathListCtrl* list, xmlNodePtr selection);
