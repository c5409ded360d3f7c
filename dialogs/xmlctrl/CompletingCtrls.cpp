/*
 * Makes two completing text controls available to layouts and connects the address one to a
 * replaceable source of candidates. Each handler takes the instance for a layout node, has
 * CreateCompleting give it a window and the matching validator, and then applies the common window
 * settings. The address control hands its own helper to the completion of its base class; at each
 * request that helper asks the one shared source, which SetAddressCompletionSource replaces.
 */
#include "dialogs/xmlctrl/CompletingCtrls.h"

#include "ui/WxText.h"

namespace completingctrls {

XmlRegistrar<AutoCompleteTextCtrl, AutoCompleteTextCtrlXmlHandler> g_registrar("AutoCompleteTextCtrl");
XmlRegistrar<MultiAddressAutoCompleteTextCtrl, MultiAddressAutoCompleteTextCtrlXmlHandler> g_multiAddressRegistrar(
    "MultiAddressAutoCompleteTextCtrl");

AddressCompletionSource& CompletionSource()
{
    // Built on first use, so a source set from another file's static initialiser finds it ready
    // whatever the order of initialisation.
    static AddressCompletionSource source;
    return source;
}

// Both handlers make their own control with their own validator.
template <class Control, class Validator>
Control* CreateCompleting(wxObject* instance, wxWindow* parent, wxWindowID id, const wxString& value,
                          const wxPoint& position, const wxSize& size, long style, const wxString& name)
{
    // The instance must already be an object of the control's class, still without a window; a
    // null or foreign one fails the cast and the result is null.
    auto* text = dynamic_cast<Control*>(instance);
    wxCHECK_MSG(text, nullptr, "a completing layout object of another class");
    text->Create(parent, id, value, position, size, style, Validator(), name);
    return text;
}

} // namespace completingctrls

AddressCompletionSource SetAddressCompletionSource(AddressCompletionSource source)
{
    // The old source is moved out before the new one takes its place, so a caller can later put
    // the returned one back.
    AddressCompletionSource previous = std::move(completingctrls::CompletionSource());
    completingctrls::CompletionSource() = std::move(source);
    return previous;
}

// ---- MultiAddressAutoCompleteTextCtrl -------------------------------------------------

wxBEGIN_EVENT_TABLE(MultiAddressAutoCompleteTextCtrl, AutoCompleteTextCtrl)
    EVT_KILL_FOCUS(MultiAddressAutoCompleteTextCtrl::OnKillFocus)
wxEND_EVENT_TABLE()

MultiAddressAutoCompleteTextCtrl::MultiAddressAutoCompleteTextCtrl() = default;

bool MultiAddressAutoCompleteTextCtrl::Create(wxWindow* parent, wxWindowID id, const wxString& value,
                                              const wxPoint& pos, const wxSize& size, long style,
                                              const wxValidator& validator, const wxString& name)
{
    if (!AutoCompleteTextCtrl::Create(parent, id, value, pos, size, style | wxTE_MULTILINE, validator, name))
        return false;
    // Comes after the base class's Create, so a failed creation never gets this far. The helper is
    // a member, so its address holds as long as the control does.
    EnableAutoComplete(&m_bookCompletion);
    return true;
}

void MultiAddressAutoCompleteTextCtrl::BookCompletion::GetCompletions(const char* text, int caretIndex,
                                                                     std::deque<std::string>& candidates,
                                                                     int& preselect)
{
    const AddressCompletionSource& source = completingctrls::CompletionSource();
    // Calling an empty std::function throws, hence the test before the call. With no source or a
    // null helper, candidates and preselect stay as the caller passed them.
    if (IAutoCompleteHelper* helper = source ? source() : nullptr)
        helper->GetCompletions(text, caretIndex, candidates, preselect);
}

std::string MultiAddressAutoCompleteTextCtrl::GetText() const { return WxToAnsi(GetValue()); }

void MultiAddressAutoCompleteTextCtrl::SetText(const std::string& text) { SetValue(AnsiToWx(text)); }

void MultiAddressAutoCompleteTextCtrl::ReplaceRange(long from, long to, const std::string& text)
{
    const wxString inserted = AnsiToWx(text);
    Replace(from, to, inserted);
    // The length is taken after conversion, in the control's characters: putting "ann, " in place
    // of 4 to 7 leaves the caret at 4 + 5 = 9.
    SetInsertionPoint(from + long(inserted.length()));
}

// ---- layout handlers ------------------------------------------------------------------

AutoCompleteTextCtrlXmlHandler::AutoCompleteTextCtrlXmlHandler(const XmlRegistrarBase* registrar)
    : FXmlResourceHandler(registrar)
{
    AddTextStyles();
    AddWindowStyles();
}

wxObject* AutoCompleteTextCtrlXmlHandler::DoCreateResource()
{
    AutoCompleteTextCtrl* text =
        completingctrls::CreateCompleting<AutoCompleteTextCtrl, AutoCompleteTextCtrlValidator>(
            CreateInstance(), m_parentAsWindow, GetID(), GetText("value"), GetPosition(), GetSize(), GetStyle(),
            GetName());
    // Null means the instance was of another class, so there is no window to set up.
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
    MultiAddressAutoCompleteTextCtrl* text =
        completingctrls::CreateCompleting<MultiAddressAutoCompleteTextCtrl, MultiAddressAutoCompleteTextCtrlValidator>(
            CreateInstance(), m_parentAsWindow, GetID(), GetText("value"), GetPosition(), GetSize(), GetStyle(),
            GetName());
    if (text)
        SetupWindow(text);
    return text;
}
