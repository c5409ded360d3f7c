/*
 * Fills the controls of the cabinet's small dialogs from stored parameters, the desk list or the
 * caller, and hands answers back through members or parameters. The two name dialogs boil their
 * checks down to one message number, and AcceptName then either reports it or keeps the name. The
 * transfer overrides run the base class's transfer first and stop when it fails, so nothing is
 * taken from a window the base has refused. The empty-newsgroup and sample dialogs write their
 * numbers straight to the parameters, where the caller has to look for them.
 */
#include "browser/cabinet/CabinetDialogs.h"

#include "base/DateTime.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/TextFit.h"
#include "base/XError.h"
#include "browser/DeskTable.h"
#include "browser/framework/DateFmt.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"

#include <ctime>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>

namespace cabinetdialogs {

constexpr int kNameLimit = 256;
constexpr uint32_t kDeskNameEmpty = 11912;
constexpr uint32_t kDeskNameTaken = 11913;
constexpr uint32_t kFolderNameEmpty = 10990;
constexpr uint32_t kFolderNameTaken = 10991;
constexpr uint32_t kSinceText = 10659;
// Fits in int32_t, whose limit is 2147483647, so the casts for the number fields and the stored
// parameters keep the value.
constexpr long kSampleCountMax = 1000000000;
constexpr long kSampleDaysMax = 32767;

// An error keeps the dialog open with the text in front; otherwise the name is taken.
bool AcceptName(FDialog& dialog, int id, uint32_t error, const std::string& name, std::string& accepted)
{
    // Zero means the name passed. Any other value is the number of the message text, and the false
    // result then makes the caller's transfer fail, with accepted left as it was.
    if (error) {
        MessageBoxMsg(&dialog, wxOK | wxICON_EXCLAMATION, 0, error, name.c_str());
        dialog.FocusControl(id);
        return false;
    }
    accepted = name;
    return true;
}

} // namespace cabinetdialogs

// ---- a new desk ------------------------------------------------------------------------

NewDeskDlg::NewDeskDlg(wxWindow* parent) : FDialog(parent, "DLG_NEWDESK", HELP_ID)
{
    SetEditText(ID_NAME, "", cabinetdialogs::kNameLimit);
    FocusControl(ID_NAME);
}

bool NewDeskDlg::TransferDataFromWindow()
{
    if (!FDialog::TransferDataFromWindow())
        return false;
    const std::string name = GetControlText(ID_NAME);
    uint32_t error = 0;
    if (name.empty())
        error = cabinetdialogs::kDeskNameEmpty;
    else if (!GetDeskMgr()->IsNameFreeForNewDesk(name))
        error = cabinetdialogs::kDeskNameTaken;
    return cabinetdialogs::AcceptName(*this, ID_NAME, error, name, m_name);
}

// ---- renaming ----------------------------------------------------------------------------

RenameFolderDlg::RenameFolderDlg(wxWindow* parent, DeskTable& table, int row, bool isDesk, const std::string& name,
                                 bool dottedName)
    : FDialog(parent, isDesk ? "DLG_RENAMEDESK" : "DLG_RENAMEFOLDER", HELP_ID), m_table(table), m_row(row),
      m_isDesk(isDesk), m_oldName(name)
{
    // Only the shown text is shortened; m_oldName keeps the whole name for the comparison in
    // TransferDataFromWindow.
    SetControlTextFitted(ID_OLD_NAME, name, dottedName ? FIT_DottedName : FIT_End);
    SetEditText(ID_NAME, name, cabinetdialogs::kNameLimit);
    FocusControl(ID_NAME);
}

bool RenameFolderDlg::TransferDataFromWindow()
{
    if (!FDialog::TransferDataFromWindow())
        return false;
    const std::string name = GetControlText(ID_NAME);
    uint32_t error = 0;
    // The first failing check wins. ValidateFolderName fills in error itself, which is why its
    // branch is empty, and it is asked for folders only. A name that differs from the old one just
    // in case skips the uniqueness test, so renaming "News" to "NEWS" is not refused because the
    // row's own old name is in the table.
    if (name.empty())
        error = m_isDesk ? cabinetdialogs::kDeskNameEmpty : cabinetdialogs::kFolderNameEmpty;
    else if (!m_isDesk && !ValidateFolderName(name, error))
        ;  // the folder manager's reason
    else if (StrICmp(name.c_str(), m_oldName.c_str()) != 0 && !m_table.IsNameValidForRow(m_row, name))
        error = m_isDesk ? cabinetdialogs::kDeskNameTaken : cabinetdialogs::kFolderNameTaken;
    return cabinetdialogs::AcceptName(*this, ID_NAME, error, name, m_name);
}

// ---- deleting folders ----------------------------------------------------------------------

DeleteFolderQueryDlg::DeleteFolderQueryDlg(wxWindow* parent, const char* layoutName, const std::string& text,
                                           const std::string& label)
    : FDialog(parent, layoutName, HELP_ID)
{
    // The text's '&' are doubled by the caller already.
    SetControlText(ID_TEXT, text);
    SetControlText(ID_CONFIRM, label);
    // OK starts out disabled, and ticking the confirm box enables it through OnConfirm.
    EnableControl(wxID_OK, false);
    Bind(wxEVT_CHECKBOX, &DeleteFolderQueryDlg::OnConfirm, this, ID_CONFIRM);
    if (GetSizer())
        GetSizer()->Fit(this);
}

void DeleteFolderQueryDlg::OnConfirm(wxCommandEvent& event) { EnableControl(wxID_OK, event.IsChecked()); }

// ---- the desk to show ------------------------------------------------------------------------

SelectDeskDlg::SelectDeskDlg(wxWindow* parent, uint32_t desk) : FDialog(parent, "DLG_SELECTDESK", HELP_ID), m_desk(desk)
{
    m_list = FindControlOf<FListBox>(ID_LIST);
    if (m_list) {
        FillDeskControl(m_list, false, true, nullptr);
        // A desk that is not in the list falls back to the first entry, so that there is a
        // selection unless the list is empty.
        if (m_list->FindItemData(ItemValue(desk)) >= 0)
            m_list->SelectItemData(ItemValue(desk));
        else if (m_list->GetCount())
            m_list->SetSelection(0);
        m_list->SetFocus();
    }
    Bind(wxEVT_BUTTON, &SelectDeskDlg::OnShow, this, ID_SHOW);
    Bind(wxEVT_LISTBOX_DCLICK, &SelectDeskDlg::OnDoubleClick, this, ID_LIST);
    // OnHidden stores the placement under this same parameter; the two have to stay in step.
    RestorePlacementFrom(PRM_View_ViewSingleDeskPosition);
}

uint32_t SelectDeskDlg::SelectedDesk() const
{
    // Zero covers both a missing list and an empty selection.
    return m_list && m_list->GetSelection() != wxNOT_FOUND ? uint32_t(m_list->GetSelectedItemData()) : 0;
}

void SelectDeskDlg::OnShow(wxCommandEvent&) { m_desk = SelectedDesk(); }

void SelectDeskDlg::OnDoubleClick(wxCommandEvent&)
{
    // EndModal does not run the checks itself, so the double click does both steps first and the
    // dialog stays open when either fails.
    if (Validate() && TransferDataFromWindow())
        EndModal(ID_RESULT_OK);
}

bool SelectDeskDlg::TransferDataFromWindow()
{
    if (!FDialog::TransferDataFromWindow())
        return false;
    m_desk = SelectedDesk();
    return true;
}

void SelectDeskDlg::OnHidden() { StorePlacementIn(PRM_View_ViewSingleDeskPosition); }

// ---- an empty newsgroup ----------------------------------------------------------------------

ViewGroupDlg::ViewGroupDlg(wxWindow* parent) : FDialog(parent, "DLG_VIEWGROUP", HELP_ID)
{
    if (auto* count = FindControlOf<NumEdit>(ID_COUNT)) {
        count->Setup(true, 1, int32_t(cabinetdialogs::kSampleCountMax), 10, 0);
        // The minimum is taken while the value is still unsigned: a stored 3000000000 becomes
        // 1000000000 instead of turning negative where long has 32 bits.
        count->SetNumber(long(std::min<uint32_t>(GetSampleNewCount(), uint32_t(cabinetdialogs::kSampleCountMax))));
    }
    // Neither button is the standard OK, so each handler ends the dialog itself and m_result tells
    // them apart.
    Bind(wxEVT_BUTTON, &ViewGroupDlg::OnSample, this, ID_SAMPLE);
    Bind(wxEVT_BUTTON, &ViewGroupDlg::OnAll, this, ID_ALL);
}

void ViewGroupDlg::OnSample(wxCommandEvent&)
{
    if (!Validate() || !TransferDataFromWindow())
        return;
    if (auto* count = FindControlOf<NumEdit>(ID_COUNT))
        SetParamNumber(PRM_Groups_SampleNewCount, int32_t(count->GetNumber()));
    m_result = 0;
    EndModal(ID_RESULT_OK);
}

void ViewGroupDlg::OnAll(wxCommandEvent&)
{
    m_result = 1;
    EndModal(ID_RESULT_OK);
}

// ---- a sample of headers ---------------------------------------------------------------------

SampleGroupDlg::SampleGroupDlg(wxWindow* parent) : FDialog(parent, "DLG_SAMPLEGROUP", HELP_ID)
{
    // Any stored value other than 1 selects the count, which matches the 0 or 1 that
    // TransferDataFromWindow writes.
    const bool byDays = GetParamInt(PRM_Groups_SampleMode) == 1;
    if (auto* radio = FindControlOf<wxRadioButton>(byDays ? ID_BY_DAYS : ID_BY_COUNT))
        radio->SetValue(true);
    if (auto* count = FindControlOf<NumEdit>(ID_COUNT)) {
        count->Setup(true, 1, int32_t(cabinetdialogs::kSampleCountMax), 10, 0);
        count->SetNumber(std::clamp<long>(GetParamNumber(PRM_Groups_SampleCount), 1, cabinetdialogs::kSampleCountMax));
    }
    if (auto* days = FindControlOf<NumEdit>(ID_DAYS)) {
        days->Setup(true, 1, int32_t(cabinetdialogs::kSampleDaysMax), 5, 0);
        days->SetNumber(GetParamInt(PRM_Groups_SampleDays));
    }
    SetCheck(ID_UPDATE_RANGES, GetParamBool(PRM_Groups_SampleUpdateRanges));
    Bind(wxEVT_RADIOBUTTON, &SampleGroupDlg::OnRadio, this, ID_BY_COUNT);
    Bind(wxEVT_RADIOBUTTON, &SampleGroupDlg::OnRadio, this, ID_BY_DAYS);
    Bind(wxEVT_TEXT, &SampleGroupDlg::OnDaysChanged, this, ID_DAYS);
    // The handlers were bound after the fields were filled, so the enabled state and the date are
    // brought up to date here once.
    UpdateRadio();
    UpdateDate();
    FocusControl(byDays ? ID_DAYS : ID_COUNT);
}

std::string SampleGroupDlg::SinceText(long days)
{
    if (days < 1 || days > cabinetdialogs::kSampleDaysMax)
        return std::string();
    // Today counts as the first day: 1 subtracts nothing and 7 goes back 6 * 86400 = 518400
    // seconds.
    const time_t then = time(nullptr) - time_t(days - 1) * 86400;
    struct tm local {};
    localtime_r(&then, &local);
    const DateTime value(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec);
    return FormatMsg(cabinetdialogs::kSinceText, value.FormatPattern(DateFmt::Get().c_str()).c_str());
}

void SampleGroupDlg::UpdateRadio()
{
    auto* byCount = FindControlOf<wxRadioButton>(ID_BY_COUNT);
    const bool count = byCount && byCount->GetValue();
    for (int id : {ID_COUNT_LABEL, ID_COUNT})
        EnableControl(id, count);
    for (int id : {ID_DAYS_LABEL, ID_DAYS, ID_SINCE})
        EnableControl(id, !count);
}

void SampleGroupDlg::UpdateDate()
{
    long days = 0;
    if (auto* edit = FindControlOf<NumEdit>(ID_DAYS))
        days = edit->GetNumber();
    // A missing field leaves days at 0, for which SinceText returns an empty string; a number out
    // of range clears the old date in the same way.
    SetControlTextLiteral(ID_SINCE, SinceText(days));
}

void SampleGroupDlg::OnRadio(wxCommandEvent&) { UpdateRadio(); }
void SampleGroupDlg::OnDaysChanged(wxCommandEvent&) { UpdateDate(); }

bool SampleGroupDlg::TransferDataFromWindow()
{
    if (!FDialog::TransferDataFromWindow())
        return false;
    auto* byDays = FindControlOf<wxRadioButton>(ID_BY_DAYS);
    SetParamInt(PRM_Groups_SampleMode, byDays && byDays->GetValue() ? 1 : 0);
    // Both numbers are stored whichever mode is chosen, so the unused one is still there the next
    // time the dialog opens.
    if (auto* count = FindControlOf<NumEdit>(ID_COUNT))
        SetParamNumber(PRM_Groups_SampleCount, int32_t(count->GetNumber()));
    if (auto* days = FindControlOf<NumEdit>(ID_DAYS))
        SetParamInt(PRM_Groups_SampleDays, int32_t(days->GetNumber()));
    SetParamBool(PRM_Groups_SampleUpdateRanges, GetCheck(ID_UPDATE_RANGES));
    return true;
}
