// The choice among the addresses of one contact when a message is started to it: a
// list of its addresses in header form, each with a tick box, all ticked at first.
#pragma once

#include "ui/resources/Dialog.h"

#include <libxml/tree.h>
#include <string>
#include <wx/panel.h>

class CheckListCtrl;

class SelectEmailAddressPanel : public wxPanel {
public:
    // The contact is not owned; the panel takes the placeholder's place.
    SelectEmailAddressPanel(xmlNodePtr contact, wxWindow* parent, wxWindow* placeholder);

    // The ticked rows' texts in row order joined with ", "; empty when none is ticked.
    std::string GetCheckedAddresses() const;
    CheckListCtrl* GetList() const { return m_list; }

private:
    void FillAddresses();

    xmlNodePtr m_contact;
    CheckListCtrl* m_list = nullptr;
};

class SelectAddressDialog : public FDialog {
public:
    enum { HELP_ID = 13173 };

    SelectAddressDialog(xmlNodePtr contact, wxWindow* parent, const std::string& title, const wxSize& size);

    SelectEmailAddressPanel* GetPanel() const { return m_panel; }

private:
    xmlNodePtr m_contact;
    SelectEmailAddressPanel* m_panel = nullptr;
};
