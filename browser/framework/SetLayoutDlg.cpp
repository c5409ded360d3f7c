/*
 * Maps a mode to one of two checked controls and back; any mode but 1 reads as 0.
 */
#include "browser/framework/SetLayoutDlg.h"

SetLayoutDlg::SetLayoutDlg(int mode) : FDialog(HELP_SETLAYOUT)
{
    Load(nullptr, "DLG_SETLAYOUT", HELP_SETLAYOUT);
    SetCheck(mode == 1 ? ID_SETLAYOUT_FIXED : ID_SETLAYOUT_AUTO, true);
    Fit();
}

int SetLayoutDlg::GetMode() const { return GetCheck(ID_SETLAYOUT_FIXED) ? 1 : 0; }
