// A dialog to try address completion and the storing of text in XML: a field that
// completes from the address book, a file-name field, a multi-address field driven by
// a completion handler of the dialog's own, and a text shown as an XML element's text,
// as an attribute's value read back and as the UTF-8 bytes stored for it. It changes
// nothing in the address book.
#pragma once

#include "ui/controls/AutoComplete.h"
#include "ui/resources/Dialog.h"

#include <libxml/tree.h>

class ZabMgr;
class wxTextCtrl;

class AutoCompleteTestDialog : public FDialog {
public:
    AutoCompleteTestDialog(wxWindow* parent, ZabMgr& book);
    ~AutoCompleteTestDialog() override;

    // The text tried in XML: the element's text serialised, the bytes stored and the
    // attribute read back are shown.
    void ShowXmlForms();
    AutoCompleteTextCtrl* GetBookField() const { return m_book; }
    wxTextCtrl* GetMultiField() const { return m_multi; }
    AutoCompleteHandler& GetMultiHandler() { return m_handler; }
    xmlNodePtr GetElement() const { return m_element; }

private:
    void OnXmlText(wxCommandEvent& event);
    void OnValueToWindow(wxCommandEvent& event);
    void OnEncodedToWindow(wxCommandEvent& event);
    void OnMultiChar(wxKeyEvent& event);

    ZabMgr& m_zab;
    AutoCompleteHandler m_handler;
    xmlNodePtr m_element = nullptr;
    AutoCompleteTextCtrl* m_book = nullptr;
    wxTextCtrl* m_files = nullptr;
    wxTextCtrl* m_multi = nullptr;
    wxTextCtrl* m_xml = nullptr;
    wxTextCtrl* m_value = nullptr;
    wxTextCtrl* m_property = nullptr;
    wxTextCtrl* m_encoded = nullptr;
};

// Runs it over the window, centred, and destroys it.
void RunAutoCompleteTestDialog(wxWindow* parent, ZabMgr& book);
