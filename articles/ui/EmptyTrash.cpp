/*
 * Deletes old messages from the Trash and Junk folders, either after a dialog or straight away.
 * EmptyTrashCommand and EmptyTrashOnExit both fill a pair of settings records and hand them to
 * RunEmptyTrash, which resolves the folders, lets the dialog edit the records if asked to, and
 * opens each chosen folder's list. ArticleList::EmptyOlderThan then picks the rows by age and
 * deletes them. The records and kRows share one index, 0 for Trash and 1 for Junk, and every loop
 * here depends on that order.
 */
#include "articles/ui/EmptyTrash.h"

#include "articles/ArticleList.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/ProgressDlg.h"
#include "ui/controls/NumEdit.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/utils.h>

#include <ctime>

namespace emptytrash {

constexpr int kDialogHelp = 20345;
constexpr int kProgressHelp = 20258;
constexpr uint32_t kProgressText = 10676;
constexpr int32_t kMaxDays = 32767;

// Ties a folder's role to its three parameters and four controls, so that the loops treat both
// folders alike.
struct FolderRow {
    int role;
    ParamId empty, keep, days;
    int emptyBox, keepBox, daysField, label;
};
constexpr FolderRow kRows[2] = {
    {SFR_Trash, PRM_Trash_ManualEmpty, PRM_Trash_ManualKeepMsgs, PRM_Trash_ManualDaysToKeepMsgs,
     EmptyTrashDlg::ID_TRASH_EMPTY, EmptyTrashDlg::ID_TRASH_KEEP, EmptyTrashDlg::ID_TRASH_DAYS,
     EmptyTrashDlg::ID_TRASH_LABEL},
    {SFR_Junk, PRM_Junk_ManualEmpty, PRM_Junk_ManualKeepMsgs, PRM_Junk_ManualDaysToKeepMsgs,
     EmptyTrashDlg::ID_JUNK_EMPTY, EmptyTrashDlg::ID_JUNK_KEEP, EmptyTrashDlg::ID_JUNK_DAYS,
     EmptyTrashDlg::ID_JUNK_LABEL},
};

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

} // namespace emptytrash

EmptyTrashDlg::EmptyTrashDlg(wxWindow* parent, EmptyTrashSettings* settings)
    : FDialog(parent, "DLG_EMPTYTRASH", emptytrash::kDialogHelp), m_settings(settings)
{
    FolderMgrX* folders = GetFolderMgr();
    for (size_t i = 0; i < 2; ++i) {
        const emptytrash::FolderRow& row = emptytrash::kRows[i];
        if (NumEdit* days = SetupNumEdit(this, row.daysField, false, 0, emptytrash::kMaxDays, 6, 0))
            days->SetNumber(m_settings[i].days);
        // The box's text names the folder.
        const std::string name = folders ? folders->GetSpecialFolderName(row.role) : std::string();
        // The control's own text serves as the format pattern. Once the name is filled in the
        // pattern is gone, so this can be done only once per dialog.
        SetControlText(row.emptyBox, Format(GetControlText(row.emptyBox).c_str(), name.c_str()));
        SetCheck(row.emptyBox, m_settings[i].empty);
        SetCheck(row.keepBox, m_settings[i].keep);
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); }, row.emptyBox);
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); }, row.keepBox);
    }
    UpdateControls();
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

void EmptyTrashDlg::UpdateControls()
{
    for (const emptytrash::FolderRow& row : emptytrash::kRows) {
        const bool empty = GetCheck(row.emptyBox);
        EnableControl(row.keepBox, empty);
        EnableControl(row.label, empty);
        // The days matter only when the folder is emptied and its recent messages are kept, so
        // both boxes must be ticked.
        EnableControl(row.daysField, empty && GetCheck(row.keepBox));
    }
}

bool EmptyTrashDlg::TransferDataFromWindow()
{
    if (!FDialog::TransferDataFromWindow())
        return false;
    for (size_t i = 0; i < 2; ++i) {
        const emptytrash::FolderRow& row = emptytrash::kRows[i];
        m_settings[i].empty = GetCheck(row.emptyBox);
        m_settings[i].keep = GetCheck(row.keepBox);
        // Without the field the record keeps the days it came with.
        if (auto* days = FindControlOf<NumEdit>(row.daysField))
            m_settings[i].days = int32_t(days->GetNumber());
    }
    // The box is stored inverted: ticking it sets the confirmation to false, and the next
    // EmptyTrashCommand runs without the dialog.
    SetParamBool(PRM_Confirm_EmptyTrash, !GetCheck(ID_DONT_ASK));
    return true;
}

bool RunEmptyTrash(bool ask, EmptyTrashSettings* settings)
{
    FolderMgrX* folders = GetFolderMgr();
    if (!folders)
        return false;
    for (size_t i = 0; i < 2; ++i) {
        // Both folders are resolved before the dialog and before any deletion. A zero folder id in
        // either ends the run, even if that folder was not chosen.
        settings[i].key = folders->GetSpecialFolderKey(emptytrash::kRows[i].role);
        if (settings[i].key[2] == 0)
            return false;
    }
    if (ask) {
        wxBell();
        EmptyTrashDlg dlg(emptytrash::MainWindow(), settings);
        if (dlg.RunModal() != ID_RESULT_OK)
            return false;
        // The choices are saved after OK but before the emptying starts, so cancelling the
        // progress window does not lose them.
        for (size_t i = 0; i < 2; ++i) {
            const emptytrash::FolderRow& row = emptytrash::kRows[i];
            SetParamBool(row.empty, settings[i].empty);
            SetParamBool(row.keep, settings[i].keep);
            SetParamInt(row.days, settings[i].days);
        }
    }
    ProgressDlg progress(emptytrash::MainWindow(), "DLG_PROGRESS", emptytrash::kProgressHelp, 0, true, std::string());
    // One window serves both folders: cancelling during the Trash also keeps the Junk folder from
    // being opened.
    for (size_t i = 0; i < 2 && !progress.IsCancelled(); ++i) {
        if (!settings[i].empty)
            continue;
        // The list is reached through this view, so the view stays in scope until the emptying is
        // done.
        ArticleListView view(ArticleList::MakeKey(settings[i].key[2]), true, false);
        // Not keeping anything is passed as 0 days, which puts the age limit at the present
        // moment.
        if (ArticleList* list = view.GetArticleList(); list && view.HasOpened())
            list->EmptyOlderThan(settings[i].keep ? settings[i].days : 0, progress);
    }
    progress.Hide();
    return true;
}

void EmptyTrashCommand()
{
    const bool ask = GetParamBool(PRM_Confirm_EmptyTrash);
    EmptyTrashSettings settings[2];
    for (size_t i = 0; i < 2; ++i) {
        const emptytrash::FolderRow& row = emptytrash::kRows[i];
        // Without the dialog both folders are emptied whatever the saved boxes say; the saved keep
        // and days values still apply.
        settings[i].empty = !ask || GetParamBool(row.empty);
        settings[i].keep = GetParamBool(row.keep);
        settings[i].days = GetParamInt(row.days);
    }
    RunEmptyTrash(ask, settings);
}

void EmptyTrashOnExit(bool emptyTrash, int32_t trashDays, bool emptyJunk, int32_t junkDays)
{
    EmptyTrashSettings settings[2];
    settings[0].empty = emptyTrash;
    // Zero or negative days switch keeping off, so such a value never reaches the age calculation.
    settings[0].keep = trashDays > 0;
    settings[0].days = trashDays;
    settings[1].empty = emptyJunk;
    settings[1].keep = junkDays > 0;
    settings[1].days = junkDays;
    RunEmptyTrash(false, settings);
}

void ArticleList::EmptyOlderThan(int32_t days, ProgressDlg& progress)
{
    const int32_t rows = GetRowCount();
    if (rows == 0)
        return;
    // Seven days put the limit 604800 seconds before now. The product needs 64 bits: 32767 days
    // are 2831068800 seconds, more than an int32_t holds.
    const int64_t limit = int64_t(std::time(nullptr)) - int64_t(days) * 86400;
    if (rows > 1) {
        progress.SetRange(uint32_t(rows));
        progress.SetPosition(0);
        progress.SetControlTextFitted(ProgressDlg::ID_TEXT,
                                      FormatMsg(emptytrash::kProgressText, GetFolderName().c_str()), 2);
        progress.Show();
    }
    // Rows are only marked in the loop and deleted together at the end, so row numbers do not
    // shift while they are being read. It also means that cancelling during the scan deletes
    // nothing from this folder.
    BitSet doomed;
    for (int32_t row = 0; row < rows && !progress.IsCancelled(); ++row) {
        const ArticleRow value = GetRow(row, true);
        // Where the Trash noted when the message was deleted, that counts; else its Date.
        const int64_t time = value.GetDeletedDate() > 0 ? value.GetDeletedDate() : value.date;
        // The comparison is strict: a message exactly at the limit stays.
        if (time < limit)
            doomed.Set(row);
        if (rows > 1)
            progress.SetPosition(uint32_t(row + 1));
    }
    if (!doomed.IsEmpty() && !progress.IsCancelled())
        DeleteMessages(doomed, false, false, false, false, 0, nullptr);
}
