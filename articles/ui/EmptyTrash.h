// Emptying the Trash and the Junk folder together: by the user's command, through a
// dialog that chooses per folder whether to empty it and how many recent days to
// keep, or without a question when the program exits.
#pragma once

#include "store/Document.h"
#include "ui/resources/Dialog.h"

#include <cstdint>

// One folder's choice, in the order Trash, Junk.
struct EmptyTrashSettings {
    DocKey key;
    bool empty = false;
    bool keep = false;
    int32_t days = 0;
};

class EmptyTrashDlg : public FDialog {
public:
    enum {
        ID_TRASH_EMPTY = 8294,
        ID_TRASH_KEEP = 8295,
        ID_TRASH_DAYS = 8296,
        ID_TRASH_LABEL = 8297,
        ID_JUNK_EMPTY = 8298,
        ID_JUNK_KEEP = 8299,
        ID_JUNK_DAYS = 8300,
        ID_JUNK_LABEL = 8301,
        ID_DONT_ASK = 8302,
    };
    // Edits the two records; OK writes them back.
    EmptyTrashDlg(wxWindow* parent, EmptyTrashSettings* settings);
    bool TransferDataFromWindow() override;
    // The keep box and label follow the empty box, the days field both boxes.
    void UpdateControls();

private:
    EmptyTrashSettings* m_settings;
};

// Action > Empty Trash and Junk: the choices from the parameters, the dialog when
// [Confirm] EmptyTrash asks for it.
void EmptyTrashCommand();
// The exit's emptying: a folder keeps its recent messages when its days are above 0.
void EmptyTrashOnExit(bool emptyTrash, int32_t trashDays, bool emptyJunk, int32_t junkDays);
// Empties by the two records (Trash, Junk), after the dialog when ask is set; nothing
// without both folders. False when nothing was run.
bool RunEmptyTrash(bool ask, EmptyTrashSettings* settings);
