// What of an address field a filter made from a message pastes into its text: the
// whole value, the address, its domain or the display name; the choice control that
// offers these modes and the reduction of a value to one of them.
#pragma once

#include "filters/FilterRecords.h"
#include "ui/controls/NumEdit.h"

#include <string>

class wxWindow;

// A choice of paste modes; its rows are set at run time by SetPasteModes. Layouts make
// it under the class name "PasteModeComboBox".
class PasteModeComboBox : public EnumChoice<MsgFilter::PASTEMODE> {
public:
    void SetModes(bool offerDomain);
};

// Fills the PasteModeComboBox with the id below the window with the modes in the order
// whole text, address, domain, name (the domain only when offered); nothing when the
// id names another kind of control.
void SetPasteModes(wxWindow* window, int id, bool offerDomain);
// The label of the mode; a value that is no mode gives the whole text's label.
std::string PasteModeName(int mode);
// Reduces an address field's value to the part the mode asks for; the value's last
// address counts. False, with the text unchanged, when that part is empty or the mode
// is none of the four. The whole text always succeeds.
bool ReduceAddress(int mode, std::string& text);
