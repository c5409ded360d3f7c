// The start-up offer to move a data directory kept in the program's "Data"
// subdirectory into the per-user application-data folder.
#pragma once

#include "ui/resources/Dialog.h"

#include <string>

class MoveDataQueryDlg : public FDialog {
public:
    enum {
        ID_EXPLANATION = 9203,
        ID_SOURCE = 9204,
        ID_TARGET = 9205,
        ID_MOVE = 9207,        // move now
        ID_NEVER = 9208,       // do not move, and do not ask again
        ID_LATER = 9209,       // ask again at the next start
        ID_CURRENT_TEXT = 9210 // the explanation on a current system
    };

    MoveDataQueryDlg(wxWindow* parent, bool onVista);
    bool TransferDataToWindow() override;
    // Reads the choice; "do not ask again" clears the query setting at once.
    bool TransferDataFromWindow() override;

    bool IsMoveRequested() const { return m_moveRequested; }
    const std::string& GetSource() const { return m_source; }

private:
    bool m_onVista;
    bool m_moveRequested = false;
    std::string m_source;
};

// Asks once when ShouldOfferDataMove holds and moves the data directory when the
// user chooses so; a failed move is reported in an error box and changes nothing.
// Any other error on the way is shown in an error box too: it never throws.
// Called by the start-up before the main window and any file user exist.
void MoveDataQuery(bool onVista);
