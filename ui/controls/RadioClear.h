// GTK keeps one button of every radio group checked, so a radio button cannot simply
// be cleared. It is cleared by checking a hidden button joined to its group.
#pragma once

class wxRadioButton;

// Clears the button: the hidden button given (made on first use, a hidden sibling of
// the button, and returned) is joined to the button's group and checked.
wxRadioButton* ClearRadioButton(wxRadioButton* button, wxRadioButton* hidden);
