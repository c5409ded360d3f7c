/*
 * Lets the user choose which addresses of one contact to write to. The dialog puts the panel in
 * its placeholder, and the panel fills a one-column list from the contact's "email" children.
 * GetCheckedAddresses later reads the ticked rows back from the list, not from the contact.
 */
#include "addressbook/windows/SelectAddressDialog.h"

#include "addressbook/store/ZContact.h"
#include "dialogs/CheckListCtrl.h"
#include "settings/XmlNodeProps.h"
#include "ui/WxText.h"

#include <wx/sizer.h>

SelectEmailAddressPanel::SelectEmailAddressPanel(xmlNodePtr contact, wxWindow* parent, wxWindow* placeholder)
    : m_contact(contact)
{
    CreateXrcPanel(this, parent, "PNL_SELECT_EMAIL_ADDRESSES");
    if (placeholder) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(this, 1, wxEXPAND);
        placeholder->SetSizer(sizer);
    }
    // Without the slot in the resource the list becomes a direct child of the panel and gets no
    // sizer.
    wxWindow* slot = FindWindow("mpnlSelect");
    m_list = new CheckListCtrl(slot ? slot : static_cast<wxWindow*>(this), wxID_ANY, wxDefaultPosition,
                               wxSize(300, 200), wxLC_REPORT | wxLC_NO_HEADER, wxDefaultValidator, "listctrl");
    if (slot) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_list, 1, wxEXPAND);
        slot->SetSizer(sizer);
    }
    m_list->AppendColumn("Name", wxLIST_FORMAT_LEFT, 300);
    FillAddresses();
}

void SelectEmailAddressPanel::FillAddresses()
{
    long row = 0;
    for (xmlNodePtr email : XmlCollectChildren(m_contact, "email", nullptr, nullptr)) {
        EmailAddressObj address(email);
        m_list->InsertItem(row, AnsiToWx(address.FormatAddress()));
        m_list->SetChecked(row, true);
        ++row;
    }
}

std::string SelectEmailAddressPanel::GetCheckedAddresses() const
{
    std::string text;
    for (long row = 0; row < m_list->GetItemCount(); ++row) {
        if (!m_list->IsChecked(row))
            continue;
        // The separator goes before an entry once there is text: with rows A and C ticked and B
        // not, the result is "A, C".
        if (!text.empty())
            text += ", ";
        text += WxToAnsi(m_list->GetItemText(row));
    }
    return text;
}

SelectAddressDialog::SelectAddressDialog(xmlNodePtr contact, wxWindow* parent, const std::string& title,
                                         const wxSize& size)
    : FDialog(parent, "DLG_OK_CANCEL_HELP", HELP_ID), m_contact(contact)
{
    SetTitle(AnsiToWx(title));
    SetSize(size);
    // When the placeholder is missing, the dialog itself becomes the panel's parent and the panel
    // lays out no sizer for it.
    wxWindow* placeholder = FindWindow("mpnlMain");
    m_panel = new SelectEmailAddressPanel(m_contact, placeholder ? placeholder : static_cast<wxWindow*>(this),
                                          placeholder);
    m_panel->SetAutoLayout(true);
    m_panel->Layout();
    Layout();
}
