// The address list of the pick-address dialog: a contact list whose rows are the
// book's "email" elements (one per address) and its outbound distribution lists. It
// names an address by its contact's full name and context, shows whether an entry is
// left out of the picker, hands an activated row to the opener instead of editing it,
// and has the dialog search again when the book changes.
#pragma once

#include "addressbook/windows/ZabContactListCtrl.h"

class AddressSelectHandler;
class PickAddressPanel;
class SelectAddressProvider;

class SelectAddressListCtrl : public ZabContactListCtrl {
public:
    // For creation by class name: no panel, opener or book.
    SelectAddressListCtrl();
    SelectAddressListCtrl(PickAddressPanel* panel, AddressSelectHandler* handler, SelectAddressProvider* provider,
                          ZabMgr* book, const std::string& query, XmlNodeObj* document, const std::string& nodeKind,
                          const std::vector<XPathColumnDef>& columns, wxWindow* parent, wxWindowID id);
    ~SelectAddressListCtrl() override;

    // The columns of the pick list: the row's icon, its name, its contact's folders
    // and its address.
    static const std::vector<XPathColumnDef>& Columns();

    wxString OnGetItemText(long row, long column) const override;
    int OnGetItemImage(long row) const override;
    void ShowContextMenu(wxListEvent& event) override;
    // Double-click or Enter on a row: the opener takes the selection.
    void OnActivate(wxListEvent& event) override;
    // The book changed: the dialog searches again, keeping the selection unless
    // contacts were removed.
    void NotifyWithData(ZabMgr* sender, int code, void* data) override;
    using ZabContactListCtrl::NotifyWithData;

    // A new outbound distribution list in the contact editor.
    void NewDistributionList();

    // The "contact" element at or above the node (null when none); reads only.
    static xmlNodePtr ContactOf(xmlNodePtr node);
    // The columns whose cells the pick list shows in its own way, told by the
    // property (ignoring case).
    enum class PickColumn { Email, Name, Folder, Other };
    static PickColumn PickColumnOf(const std::string& property);
    // The text of a cell (the name, folder and address columns as the pick list
    // shows them).
    std::string CellText(xmlNodePtr node, const std::string& property) const;
    // The same for a column already told, with the texts of a pass.
    std::string CellText(xmlNodePtr node, const std::string& property, PickColumn column,
                         ZabCellTexts& texts) const;
    // The row icon of the element.
    int ImageOf(xmlNodePtr node) const;

private:
    PickAddressPanel* m_panel = nullptr;
    AddressSelectHandler* m_handler = nullptr;
    SelectAddressProvider* m_provider = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(SelectAddressListCtrl);
};
