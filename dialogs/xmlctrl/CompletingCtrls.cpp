#include "dialogs/xmlctrl/CompletingCtrls.h"

namespace completingctrls {

XmlRegistrar<AutoCompleteTextCtrl, AutoCompleteTextCtrlXmlHandler> g_registrar("AutoCompleteTextCtrl");
XmlRegistrar<AutoCompleteTextCtrl, MultiAddressAutoCompleteTextCtrlXmlHandler> g_multiAddressRegistrar(
    "MultiAddressAutoCompleteTextCtrl");

// Both handlers make the same control with their own validator.
template <class Validator>
AutoCompleteTextCtrl* CreateCompleting(wxObject* instance, wxWindow* parent, wxWindowID id, const wxString& value,
                           const wxPoint& position, const wxSize& size, long style, const wxString& name)
{
    auto* text = dynamic_cast<AutoCompleteTextCtrl*>(instance);
    wxCHECK_MSG(text, nullptr, "a completing layout object needs an AutoCompleteTextCtrl");
    text->Create(parent, id, value, position, size, style, Validator(), name);
    return text;
}

} // namespace completingctrls

AutoCompleteTextCtrlXmlHandler::AutoCompleteTextCtrlXmlHandler(const XmlRegistrarBase* registrar)
    : FXmlResourceHandler(registrar)
{
    AddTextStyles();
    AddWindowStyles();
}

wxObject* AutoCompleteTextCtrlXmlHandler::DoCreateResource()
{
    AutoCompleteTextCtrl* text = completingctrls::CreateCompleting<AutoCompleteTextCtrlValidator>(
        CreateInstance(), m_parentAsWindow, GetID(), GetText("value"), GetPosition(), GetSize(), GetStyle(),
        GetName());
    if (text)
        SetupWindow(text);
    return text;
}

MultiAddressAutoCompleteTextCtrlXmlHandler::MultiAddressAutoCompleteTextCtrlXmlHandler(
    const XmlRegistrarBase* registrar)
    : FXmlResourceHandler(registrar)
{
    AddTextStyles();
    AddWindowStyles();
}

wxObject* MultiAddressAutoCompleteTextCtrlXmlHandler::DoCreateResource()
{
    AutoCompleteTextCtrl* text = completingctrls::CreateCompleting<MultiAddressAutoCompleteTextCtrlValidator>(
        CreateInstance(), m_parentAsWindow, GetID(), GetText("value"), GetPosition(), GetSize(), GetStyle(),
        GetName());
    if (text)
        SetupWindow(text);
    return text;
}
