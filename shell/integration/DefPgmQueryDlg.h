// The start-up's question when another program (or another data directory of this
// one) holds associations the user wants: a box per association, ticked for those
// to take back, and one to stop asking.
#pragma once

#include "shell/integration/DefaultPrograms.h"
#include "ui/resources/Dialog.h"

class DefPgmQueryDlg : public FDialog {
public:
    enum { HELP_ID = 20966, ID_FORCE = 9201 };
    DefPgmQueryDlg(wxWindow* parent, const DefPgmStates& states);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // The answer reaches the parameters whichever button closed the dialog.
    int RunModal() override;

private:
    DefPgmStates m_states;
};
