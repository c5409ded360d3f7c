// The dialog that says how changes of a browse window's layout are kept: written at
// once as the layout of new windows (mode 0), or kept in the open window only
// (mode 1, the current layout then becomes that of new windows once).
#pragma once

#include "ui/resources/Dialog.h"

enum {
    ID_SETLAYOUT_AUTO = 8698,
    ID_SETLAYOUT_FIXED = 8699,
    HELP_SETLAYOUT = 20564,
};

class SetLayoutDlg : public FDialog {
public:
    explicit SetLayoutDlg(int mode);
    // The mode the radio buttons show.
    int GetMode() const;
};
