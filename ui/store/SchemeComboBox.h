// The scheme chooser of the scheme dialogs, the name-and-icon page, the new-folder
// dialogs and the assignment dialog: every scheme in number order, the none item
// and, for dialogs that edit several folders at once, a last item that keeps each
// folder's own scheme. Layouts name it "SchemeComboBox".
#pragma once

#include "store/SchemeMgr.h"
#include "ui/controls/Controls.h"

class wxWindow;

class SchemeComboBox : public FChoice {
public:
    // The data of the item that keeps each folder's scheme (UI string 12045).
    static constexpr SchemeUid kKeepItem = 0x7FFFFFFF;

    // Finds the control, fills it from the set (the program's schemes when null) and
    // adds the keep item when asked; null when the window has no such control.
    static SchemeComboBox* Attach(wxWindow* window, int id, const SchemeSet* set, bool keepItem);
    void Fill(const SchemeSet* set, bool keepItem);
    // The item of the number; the none item when no item has it.
    void Select(SchemeUid uid);
    // The selected item's number, 0 for the none item.
    SchemeUid GetSelectedScheme() const;
};
