// The layout side of the completing text controls: "AutoCompleteTextCtrl" and
// "MultiAddressAutoCompleteTextCtrl" (the address fields; their completion from
// the address book is set up by the code that shows them) are both made as
// AutoCompleteTextCtrl, with a validator that hands the dialog's transfers to the
// control.
#pragma once

#include "dialogs/xmlctrl/XmlValueCtrls.h"
#include "ui/controls/AutoComplete.h"

class AutoCompleteTextCtrlValidator : public ForwardingValidator<AutoCompleteTextCtrlValidator, AutoCompleteTextCtrl> {};
class MultiAddressAutoCompleteTextCtrlValidator
    : public ForwardingValidator<MultiAddressAutoCompleteTextCtrlValidator, AutoCompleteTextCtrl> {};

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
