// The completing text controls of layouts: "AutoCompleteTextCtrl" (completed by
// whatever supplier the code that shows it gives) and
// "MultiAddressAutoCompleteTextCtrl", the address fields, which complete the
// comma-separated address under the caret from the address book. Each is made with
// a validator that hands the dialog's transfers to the control.
#pragma once

#include "dialogs/xmlctrl/XmlValueCtrls.h"
#include "ui/controls/AutoComplete.h"

#include <functional>
#include <string>

// Where address fields take their candidates from: the address book registers its
// completion source when it links. Asked at each completion, so that a book changed
// or reloaded since answers with its current entries; null: nothing to offer.
using AddressCompletionSource = std::function<IAutoCompleteHelper*()>;
// Returns the previous source.
AddressCompletionSource SetAddressCompletionSource(AddressCompletionSource source);

// A multi-line text field of comma-separated addresses that completes the address
// under the caret as the user types. Its operations count in characters, a line
// break as one (as the toolkit's positions do here), and take and give program
// (ANSI) text.
class MultiAddressAutoCompleteTextCtrl : public AutoCompleteTextCtrl {
public:
    MultiAddressAutoCompleteTextCtrl();
    // Always multi-line; completes from the registered address source.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = wxTextCtrlNameStr);

    std::string GetText() const;
    void SetText(const std::string& text);
    // The caret's character index in the text.
    long GetCaret() const { return GetInsertionPoint(); }
    void SetCaret(long index) { SetInsertionPoint(index); }
    // The characters from..to (to excluded) become the text; the caret ends after it.
    void ReplaceRange(long from, long to, const std::string& text);
    // The index after the last character.
    long GetLastIndex() const { return GetLastPosition(); }

private:
    class BookCompletion : public IAutoCompleteHelper {
    public:
        void GetCompletions(const char* text, int caretIndex, std::deque<std::string>& candidates,
                            int& preselect) override;
    };
    // The focus leaving keeps the field as it is: nothing else hears of it.
    void OnKillFocus(wxFocusEvent&) {}

    BookCompletion m_bookCompletion;

    wxDECLARE_EVENT_TABLE();
};

class AutoCompleteTextCtrlValidator : public ForwardingValidator<AutoCompleteTextCtrlValidator, AutoCompleteTextCtrl> {};
class MultiAddressAutoCompleteTextCtrlValidator
    : public ForwardingValidator<MultiAddressAutoCompleteTextCtrlValidator, MultiAddressAutoCompleteTextCtrl> {};

class AutoCompleteTextCtrlXmlHandler : public FXmlResourceHandler {
public:
    explicit AutoCompleteTextCtrlXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

class MultiAddressAutoCompleteTextCtrlXmlHandler : public FXmlResourceHandler {
public:
    explicit MultiAddressAutoCompleteTextCtrlXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};
