/*
 * Unchecks a radio button by moving the check to a hidden sibling, which the caller keeps and
 * passes in again next time.
 */
#include "ui/controls/RadioClear.h"

#include <gtk/gtk.h>
#include <wx/radiobut.h>

wxRadioButton* ClearRadioButton(wxRadioButton* button, wxRadioButton* hidden)
{
    // Nothing to clear: the hidden button goes back unchanged, possibly null.
    if (!button || !button->GetValue())
        return hidden;
    if (!hidden) {
        hidden = new wxRadioButton(button->GetParent(), wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                   wxRB_SINGLE);
        hidden->Hide();
    }
    gtk_radio_button_join_group(GTK_RADIO_BUTTON(hidden->GetHandle()), GTK_RADIO_BUTTON(button->GetHandle()));
    hidden->SetValue(true);
    return hidden;
}
