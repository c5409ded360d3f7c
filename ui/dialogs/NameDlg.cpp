/*
 * Fills a name dialog from its layout and, when the dialog is accepted, goes in turn through the
 * base class's transfer, an empty name and the subclass's TakeName; the first check to fail keeps
 * the dialog open, the last two with the focus back in the edit.
 */
#include "ui/dialogs/NameDlg.h"

#include "base/XError.h"
#include "ui/controls/Controls.h"

#include <wx/sizer.h>

namespace namedlg {
// Fitting mode of SetControlTextFitted: the name is shortened in its middle.
constexpr int kFitMiddle = 3;
} // namespace namedlg

NameDlg::NameDlg(wxWindow* parent, const char* layoutName, int helpId, int nameId, int maxLength,
                 const std::string& oldName, int oldNameId, uint32_t takenMsgId)
    : FDialog(parent, layoutName, helpId), m_nameId(nameId), m_takenMsgId(takenMsgId)
{
    if (FEdit* edit = SetupEdit(this, nameId, true, true, maxLength); edit && !oldName.empty())
        edit->SetText(oldName);
    if (GetSizer())
        GetSizer()->Fit(this);
    // The name is shortened to the control's width, so this follows the Fit that sizes the dialog.
    if (oldNameId)
        SetControlTextFitted(oldNameId, oldName, namedlg::kFitMiddle);
}

bool NameDlg::TransferDataFromWindow()
{
    if (!FDialog::TransferDataFromWindow())
        return false;
    const std::string name = GetControlTextTrimmed(m_nameId, true);
    if (name.empty()) {
        FocusControl(m_nameId);
        return false;
    }
    if (!TakeName(name)) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, m_takenMsgId, name.c_str());
        FocusControl(m_nameId);
        return false;
    }
    return true;
}
