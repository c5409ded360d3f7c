/*
 * A dialog for trying out address completion and the XML text helpers by hand. One field completes
 * through its own control, and a multi-line one through a handler that is fed its key events.
 * Typing in the XML field stores the text in a scratch element and shows it serialised, as UTF-8
 * and as an attribute read back, while two buttons lead from those forms back to plain text. The
 * scratch element lives as long as the dialog.
 */
#include "addressbook/windows/AutoCompleteTestDialog.h"

#include "addressbook/store/ZabAutoComplete.h"
#include "addressbook/store/ZabMgr.h"
#include "base/ByteString.h"
#include "settings/XmlNodeObj.h"
#include "ui/WxText.h"

#include <wx/button.h>
#include <wx/textctrl.h>

namespace autocompletetest {

constexpr int kTopicButton = 5009;

template <class T>
T* Named(wxWindow* parent, const char* name)
{
    // Gives null both for a missing name and for a control of another type, which is why the
    // fields are tested before use.
    return dynamic_cast<T*>(parent->FindWindow(name));
}

// The element serialised as its document would write it.
std::string Serialised(xmlNodePtr node)
{
    CritSectLock global(GetXmlGlobalLock());
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    // The content belongs to the buffer, so it is copied out with its length before the buffer is
    // freed.
    std::string utf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return Utf8ToLatin1(utf8.c_str());
}

} // namespace autocompletetest

using namespace autocompletetest;

AutoCompleteTestDialog::AutoCompleteTestDialog(wxWindow* parent, ZabMgr& book)
    : FDialog(parent, "DLG_AUTO_COMPLETE", 0), m_zab(book)
{
    {
        CritSectLock global(GetXmlGlobalLock());
        // The element is not linked into any document, so no document frees it; the destructor
        // does.
        m_element = xmlNewNode(nullptr, BAD_CAST "Test");
    }
    SetAutoLayout(true);
    m_book = Named<AutoCompleteTextCtrl>(this, "ID_MYTEXTCTRL");
    m_files = Named<wxTextCtrl>(this, "ID_TEXTCTRL");
    m_multi = Named<wxTextCtrl>(this, "ID_TXT_MULTI");
    m_xml = Named<wxTextCtrl>(this, "ID_TXT_XML");
    m_value = Named<wxTextCtrl>(this, "ID_TXT_VAL_XML");
    m_property = Named<wxTextCtrl>(this, "ID_TXT_PROP_XML");
    m_encoded = Named<wxTextCtrl>(this, "ID_TXT_ENC_XML");
    // The toolkit's own completion of file names; where GTK offers none the field
    // stays a plain one.
    if (m_files)
        m_files->AutoCompleteFileNames();
    if (m_multi) {
        // With this style Enter reaches the control as a key event instead of going to the
        // dialog's default button, so the completion handler can see it.
        m_multi->SetWindowStyleFlag(m_multi->GetWindowStyleFlag() | wxTE_PROCESS_ENTER);
        m_handler.Attach(nullptr, m_multi, m_zab.GetAutoCompleteHelper());
        m_multi->Bind(wxEVT_CHAR, &AutoCompleteTestDialog::OnMultiChar, this);
    }
    if (m_xml)
        m_xml->Bind(wxEVT_TEXT, &AutoCompleteTestDialog::OnXmlText, this);
    if (wxWindow* button = FindWindow("ID_BTN_XML_VAL_TO_WIN"))
        button->Bind(wxEVT_BUTTON, &AutoCompleteTestDialog::OnValueToWindow, this);
    if (wxWindow* button = FindWindow("ID_BTN_XML_ENC_TO_WIN"))
        button->Bind(wxEVT_BUTTON, &AutoCompleteTestDialog::OnEncodedToWindow, this);
    // Help has nothing to show.
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {}, kTopicButton);
    Layout();
}

AutoCompleteTestDialog::~AutoCompleteTestDialog()
{
    CritSectLock global(GetXmlGlobalLock());
    // Frees the element together with its text and attributes, under the same global lock that
    // covered its creation.
    xmlFreeNode(m_element);
}

void AutoCompleteTestDialog::OnMultiChar(wxKeyEvent& event)
{
    // A key the handler did not use is skipped on to the control. Without Skip ordinary characters
    // would not be typed at all.
    if (!m_handler.OnKey(m_multi, event))
        event.Skip();
}

void AutoCompleteTestDialog::ShowXmlForms()
{
    // Takes the typed text through each form in turn. The element's text must be set before it is
    // serialised. The result fields are filled with ChangeValue, which sends no text event.
    const std::string text = m_xml ? WxToAnsi(m_xml->GetValue()) : std::string();
    XmlSetNodeText(m_element, text);
    if (m_value)
        m_value->ChangeValue(AnsiToWx(Serialised(m_element)));
    ByteString utf8;
    Latin1ToUtf8(text.c_str(), utf8);
    if (m_encoded)
        m_encoded->ChangeValue(utf8.ToDisplayString());
    // Written to the attribute and read back from it, so the field shows what the round trip
    // yields rather than the typed text itself.
    XmlSetAttrString(m_element, "value", text);
    if (m_property)
        m_property->ChangeValue(AnsiToWx(XmlGetAttrString(m_element, "value")));
}

void AutoCompleteTestDialog::OnXmlText(wxCommandEvent&) { ShowXmlForms(); }

void AutoCompleteTestDialog::OnValueToWindow(wxCommandEvent&)
{
    // Replaces the serialised markup in this field with the element's bare text; the next change
    // in the XML field brings the markup back.
    if (m_value)
        m_value->ChangeValue(AnsiToWx(XmlGetNodeValue(m_element)));
}

void AutoCompleteTestDialog::OnEncodedToWindow(wxCommandEvent&)
{
    if (!m_encoded || !m_xml)
        return;
    // The named buffer keeps the converted bytes alive while data() is read below.
    const wxScopedCharBuffer bytes = m_encoded->GetValue().utf8_str();
    // SetValue, not ChangeValue: the three forms follow the new text.
    m_xml->SetValue(AnsiToWx(Utf8ToLatin1(bytes.data())));
}

void RunAutoCompleteTestDialog(wxWindow* parent, ZabMgr& book)
{
    AutoCompleteTestDialog dialog(parent, book);
    // The single-line field gets its candidates here, before the dialog is shown; the multi-line
    // one was attached in the constructor. Both use the book's helper, so the book must outlive
    // the modal run.
    if (AutoCompleteTextCtrl* field = dialog.GetBookField())
        field->EnableAutoComplete(book.GetAutoCompleteHelper());
    dialog.CentreOnParent();
    dialog.ShowModal();
}
