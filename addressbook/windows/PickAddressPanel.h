// The pick-address dialog: a search box over the book's addresses and distribution
// lists, the list of what matches, and a column of the opener's buttons (To, Cc, Bcc
// or Pick) with Exclude and Include below them. The dialog is modeless: the opener
// keeps it, shows it again for each pick and takes the selected addresses as text.
#pragma once

#include "addressbook/windows/ContactGridDialog.h"
#include "addressbook/windows/PickAddressDialog.h"
#include "dialogs/xmllist/ContactBrowser.h"
#include "ui/resources/Dialog.h"

#include <string>
#include <vector>
#include <wx/panel.h>

// The expression of a search: the addresses of the contacts whose text contains the
// search text and the distribution lists that contain it, with the filters.
std::string PickSearchExpression(const std::string& text, bool showExcluded, bool showRoutes);
// The nodes that expression selects over the book's root element, in document order,
// found by one walk of the tree; false (and no nodes) when the text or the tree needs
// the XPath engine.
bool PickSearchNodes(xmlNodePtr root, const std::string& text, bool showExcluded, bool showRoutes,
                     std::vector<xmlNodePtr>& nodes);

class ParamsChangedEvent;
class SelectAddressListCtrl;
class wxButton;
class wxCheckBox;
class wxTextCtrl;

class PickAddressPanel : public wxPanel,
                         public IXPathListCtrlDataMgr,
                         public Subscriber<XPathListCtrl>,
                         public NewContactSelector {
public:
    // The list starts without rows: the first search fills it (the dialog runs one
    // before it is shown).
    PickAddressPanel(AddressSelectHandler* handler, ZabMgr* book, const PickBtnInfoList& buttons,
                     SelectAddressProvider* provider, wxWindow* parent, wxWindowID id = wxID_ANY,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxTAB_TRAVERSAL);
    ~PickAddressPanel() override;

    // Runs the search text over the book with the filters. A toggled flag says which
    // filter was just switched on or off, so that the row the user was on stays
    // selected; keepSelection carries the selection over by id.
    void Search(bool excludedToggled, bool routesToggled, bool keepSelection);
    // Empties the search box, searches and puts the focus there.
    void Reset();
    // Leaves the selected entries out of the picker (or takes them in again).
    void SetExcluded(bool excluded);
    // The selected entries as header text joined with the separator; with expand,
    // names become their addresses and lists their members. Empty when the user
    // cancelled a list's question.
    std::string GetSelectedAddresses(const std::string& separator, bool expand);
    // The panel's state under "contactbrowser" of the layout element, and back (the
    // sort and columns only).
    void SaveState(xmlNodePtr layout);
    void LoadState(xmlNodePtr layout);

    void FillResult(XPathObj& result) override;
    // A contact the list's editor added: the search is cleared and the contact's
    // first row selected (none when it has no row).
    void SelectNewContact(wxWindow* list, const std::string& name, const std::string& id) override;
    void Notify(XPathListCtrl*, int) override {}
    void NotifyWithData(XPathListCtrl* list, int code, void* node) override;

    void SetShowExcluded(bool on) { m_showExcluded = on; }
    void SetShowRoutes(bool on) { m_showRoutes = on; }
    bool GetShowExcluded() const { return m_showExcluded; }
    bool GetShowRoutes() const { return m_showRoutes; }
    // The control that last had the focus: the search box, the list or none.
    void SetLastFocus(wxWindow* window) { m_lastFocus = window; }
    wxWindow* GetLastFocus() const { return m_lastFocus; }

    SelectAddressListCtrl* GetList() const { return m_list; }
    wxTextCtrl* GetSearchBox() const { return m_search; }
    wxButton* GetResetButton() const { return m_reset; }
    wxPanel* GetButtonColumn() const { return m_buttonColumn; }
    wxWindow* GetExcludeButton() const { return m_exclude->button; }
    wxWindow* GetIncludeButton() const { return m_include->button; }
    ZabMgr* GetBook() const { return m_book; }

private:
    void BuildButtonColumn(wxWindow* parent, const PickBtnInfoList& buttons);
    void AddColumnButton(wxSizer* sizer, PickBtnInfo& info);
    void OnSearchText(wxCommandEvent& event);
    void OnSearchEnter(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    // The row at the index becomes the one selected and focused (row 0 deselected
    // first); an index beyond the rows selects nothing.
    void SelectRemembered(long index);
    // The text of one selected row; false when the user cancelled.
    bool PieceOf(xmlNodePtr node, bool expand, std::string& piece);

    AddressSelectHandler* m_handler;
    SelectAddressProvider* m_provider;
    ZabMgr* m_book;
    PickBtnInfoList m_buttons;
    Ptr<PickBtnInfo> m_exclude;
    Ptr<PickBtnInfo> m_include;
    wxTextCtrl* m_search = nullptr;
    wxButton* m_reset = nullptr;
    SelectAddressListCtrl* m_list = nullptr;
    wxPanel* m_buttonColumn = nullptr;
    wxWindow* m_lastFocus = nullptr;
    bool m_showExcluded = true;
    bool m_showRoutes = true;
};

class PickAddressDialog : public FDialog, public IPickAddressDialog {
public:
    enum { HELP_PICK_ADDRESS = 13172 };

    PickAddressDialog(AddressSelectHandler* handler, ZabMgr* book, const PickBtnInfoList& buttons,
                      const std::string& layoutKey, wxWindow* parent, const std::string& title = std::string(),
                      const std::string& prompt = std::string());
    ~PickAddressDialog() override;

    // Clears the selection, empties the search box (searching again, which fills the
    // list the first time) and puts the focus there.
    void PrepareToShow();
    // IPickAddressDialog
    void ShowAndRaise() override;
    void SetDefaultButton(PickBtnInfo& info) override;
    std::string GetSelectedAddresses(const std::string& separator) override;
    // A dialog shown before any search searches first, so that it never shows an
    // empty list for a book with entries.
    bool Show(bool show = true) override;

    void SaveLayoutState();
    void UpdateIncludeButton();
    PickAddressPanel* GetPanel() const { return m_panel; }
    wxCheckBox* GetShowExcludedBox() const { return m_showExcluded; }
    wxCheckBox* GetShowRoutesBox() const { return m_showRoutes; }
    wxCheckBox* GetExpandBox() const { return m_expand; }
    // 5100 after OK, 5101 after closing; 0 while open.
    int GetClosingCode() const { return m_closingCode; }
    const std::string& GetLayoutKey() const { return m_layoutKey; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnCloseBox(wxCloseEvent& event);
    // Hides the dialog, keeps its layout and ends it with the code.
    void CloseWith(int code);
    void OnShowExcluded(wxCommandEvent& event);
    void OnShowRoutes(wxCommandEvent& event);
    void OnExpand(wxCommandEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);
    void OnParamsChanged(ParamsChangedEvent& event);
    // Runs fn while the title is the layout key, so that the window's key names it.
    template <class Fn>
    auto WithKeyTitle(Fn fn);

    AddressSelectHandler* m_handler;
    ZabMgr* m_book;
    std::string m_title;
    std::string m_layoutKey;
    wxPanel* m_host = nullptr;
    PickAddressPanel* m_panel = nullptr;
    wxCheckBox* m_showExcluded = nullptr;
    wxCheckBox* m_showRoutes = nullptr;
    wxCheckBox* m_expand = nullptr;
    int m_closingCode = 0;
};

// Makes the dialog for an opener's request (the maker the program installs).
std::unique_ptr<IPickAddressDialog> MakeProgramPickAddressDialog(const PickAddressRequest& request);
// Installs it with SetPickAddressDialogMaker.
void InstallPickAddressDialog();
