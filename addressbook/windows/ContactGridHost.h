// What the contact editor's property grid and its table ask of the windows around
// them: the editor dialog grows and shrinks with the grid, and the panel that holds
// the grid owns the Edit button, the keys that leave the grid and the address book.
// The grid finds the panel as its parent and the dialog as its top-level window; a
// grid without them (in a test) asks nothing.
#pragma once

#include <wx/gdicmn.h>

class ZabMgr;
class wxKeyEvent;

class ContactGridDialogHost {
public:
    virtual ~ContactGridDialogHost() = default;
    // The grid's row count or row heights changed; its size before the change. The
    // dialog keeps its width and takes the difference in the grid's best height.
    virtual void AdjustHeight(const wxSize& gridSizeBefore) = 0;
};

class ContactGridPanelHost {
public:
    virtual ~ContactGridPanelHost() = default;
    // The panel's Edit button ("mpbtnEdit") serves e-mail rows only.
    virtual void EnableEditButton(bool enable) = 0;
    // Tab, Return and keypad Enter in the grid (also while a cell is edited). True
    // when the panel took the key; otherwise the grid handles it as usual (the
    // toolkit's grid offers every key it gets to its parent's handlers first, so a
    // panel that binds key-down itself hears these keys a second time).
    virtual bool OnGridKey(wxKeyEvent& event) = 0;
    // The address book the edited contact belongs to; null when there is none.
    virtual ZabMgr* GetAddressBook() = 0;
};
