/*
 * Shows one checkbox per association that has a box and hands the user's answer to
 * ApplyDefPgmQueryAnswer. The states passed to the constructor are a snapshot: they choose which
 * boxes are coloured and later go unchanged into the answer. RunModal drives the sequence of
 * filling the boxes, running the window, then reading the boxes back whatever the result was.
 */
#include "shell/integration/DefPgmQueryDlg.h"

#include "base/ModalHook.h"
#include "options/Colors.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>

namespace defpgmquerydlg {
// The colour setting of texts that need the user's attention.
constexpr int kCriticalMessageColor = 48;
} // namespace defpgmquerydlg

DefPgmQueryDlg::DefPgmQueryDlg(wxWindow* parent, const DefPgmStates& states)
    : FDialog(parent, "DLG_DEFPGMQUERY", HELP_ID), m_states(states)
{
    // The associations that someone else took stand out.
    for (size_t i = 0; i < kDefPgmItemCount; ++i) {
        const DefPgmItem& item = GetDefPgmItem(i);
        if (item.GetBoxId() == 0 || !item.IsWanted())
            continue;
        if (m_states[i] == DefPgmOther || m_states[i] == DefPgmOursElsewhere) {
            if (wxWindow* box = FindWindow(item.GetBoxId()))
                box->SetForegroundColour(GetColor(defpgmquerydlg::kCriticalMessageColor));
        }
    }
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

bool DefPgmQueryDlg::TransferDataToWindow()
{
    for (size_t i = 0; i < kDefPgmItemCount; ++i) {
        const DefPgmItem& item = GetDefPgmItem(i);
        if (item.GetBoxId() != 0)
            SetCheck(item.GetBoxId(), item.IsWanted());
    }
    SetCheck(ID_FORCE, GetParamBool(PRM_Defaults_ForceDefault));
    return true;
}

// ForceDefault is not stored here; RunModal reads ID_FORCE itself, so that box counts on every
// kind of close.
bool DefPgmQueryDlg::TransferDataFromWindow()
{
    for (size_t i = 0; i < kDefPgmItemCount; ++i) {
        DefPgmItem& item = GetDefPgmItem(i);
        if (item.GetBoxId() != 0)
            item.SetWanted(GetCheck(item.GetBoxId()));
    }
    return true;
}

int DefPgmQueryDlg::RunModal()
{
    // A run answered without showing the window still starts from the parameters.
    TransferDataToWindow();
    const int result = FDialog::RunModal();
    std::array<bool, kDefPgmItemCount> boxes{};
    for (size_t i = 0; i < kDefPgmItemCount; ++i) {
        const DefPgmItem& item = GetDefPgmItem(i);
        // An item without a box has no control to read, so its slot carries the current parameter
        // and the array stays aligned with m_states.
        boxes[i] = item.GetBoxId() != 0 ? GetCheck(item.GetBoxId()) : item.IsWanted();
    }
    ApplyDefPgmQueryAnswer(m_states, result == wxID_OK ? int(ID_RESULT_OK) : result, boxes, GetCheck(ID_FORCE));
    return result;
}
