/*
 * Lets the user edit two tables through working copies: the MIME types on an Options page and the
 * safe types in a list dialog. On the page, controls show one row at a time; Commit writes them
 * back into that row and ShowSelection fills them from the list's selection, so Commit has to run
 * before the selection index moves. The copy reaches the global manager only in SaveControls. The
 * add dialogs check their input while transferring data, and a refusal keeps them open. The launch
 * question is separate and hands back an answer and the state of its check box.
 */
#include "content/MimeTypeDialogs.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "ui/WxText.h"
#include "ui/XmlRegistrar.h"
#include "ui/controls/ListCtrl.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/options/OptionsDlg.h"

#include <algorithm>
#include <cstring>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

namespace mimetypedialogs {

constexpr uint32_t kHeadingFormat = 10660;
constexpr uint32_t kBrowseTitle = 10414;
constexpr uint32_t kBrowseFilter = 10584;
constexpr uint32_t kDeleteQuestion = 11131;
constexpr uint32_t kDuplicateType = 11176;
constexpr uint32_t kBadType = 11177;
constexpr uint32_t kBadSubtype = 11178;
constexpr uint32_t kNoSubtype = 11179;
constexpr uint32_t kDuplicateSafeType = 11211;
constexpr uint32_t kNoSafeType = 11212;

// Fitting modes of FitTextToWindow: the end of a name is cut, a description is
// shortened in its middle.
constexpr int kFitName = 1;
constexpr int kFitDescription = 3;

XmlRegistrar<MimeTypesComboBox, FChoiceXmlHandler> g_comboRegistrar("MimeTypesComboBox");

// The argument is the only value passed on, so the text of textId may hold at most one string
// conversion.
void Warn(wxWindow* parent, uint32_t textId, const std::string& argument)
{
    MessageBoxMsg(parent, wxOK | wxICON_EXCLAMATION, 0, textId, argument.c_str());
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts keep bytes above 127 from reaching AnsiToLower as negative numbers.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return platform::AnsiToLower(static_cast<unsigned char>(x)) ==
                      platform::AnsiToLower(static_cast<unsigned char>(y));
           });
}

// A chosen program path becomes a command whose first word is the whole path.
std::string ProgramCommand(const std::string& path)
{
    // The quotes keep a blank from ending the command's first word: C:\My Apps\view.exe is put in
    // quotes, while C:\view.exe stays as it is.
    return path.find_first_of(" \t") == std::string::npos ? path : "\"" + path + "\"";
}

} // namespace mimetypedialogs

using namespace mimetypedialogs;

bool IsValidMimeToken(const std::string& text)
{
    // The range test must come before strchr, which would also find the terminating NUL of its
    // list. The unsigned type makes bytes above 127 fail the test against 126 instead of turning
    // negative.
    for (unsigned char c : text)
        if (c < 33 || c > 126 || std::strchr("()<>@,;:\\\"/[]?=|", c))
            return false;
    return true;
}

// ---- MimeTypesPanel ----------------------------------------------------------------

wxBEGIN_EVENT_TABLE(MimeTypesPanel, OptionsPanel)
    EVT_LIST_ITEM_SELECTED(MimeTypesPanel::ID_LIST, MimeTypesPanel::OnSelectionChanged)
    EVT_LIST_ITEM_DESELECTED(MimeTypesPanel::ID_LIST, MimeTypesPanel::OnSelectionChanged)
    EVT_COMMAND(MimeTypesPanel::ID_PROGRAM, EVT_FEDIT_KILL_FOCUS, MimeTypesPanel::OnEditLeft)
    EVT_COMMAND(MimeTypesPanel::ID_EXTENSIONS, EVT_FEDIT_KILL_FOCUS, MimeTypesPanel::OnEditLeft)
    EVT_BUTTON(MimeTypesPanel::ID_ADD, MimeTypesPanel::OnAdd)
    EVT_BUTTON(MimeTypesPanel::ID_DELETE, MimeTypesPanel::OnDelete)
    EVT_BUTTON(MimeTypesPanel::ID_BROWSE, MimeTypesPanel::OnBrowse)
    EVT_TEXT(wxID_ANY, MimeTypesPanel::OnChanged)
    EVT_CHECKBOX(wxID_ANY, MimeTypesPanel::OnChanged)
wxEND_EVENT_TABLE()

MimeTypesPanel::MimeTypesPanel()
    : OptionsPanel("DLG_CONFIG_MIME", PAGE_ID, PAGE_ID, 0), m_copy(GetGlobalMimeMgr())
{
}

// The index is checked against the table on each call. The pointer leads into the table's own
// storage, so fetch it again after rows were added or removed.
MimeTypeRec* MimeTypesPanel::GetCurrentRow()
{
    auto& rows = m_copy.GetTypes();
    return m_current >= 0 && size_t(m_current) < rows.size() ? &rows[size_t(m_current)] : nullptr;
}

void MimeTypesPanel::OnWindowCreated() { m_list = FindControlOf<FListCtrl>(ID_LIST); }

void MimeTypesPanel::SaveControls() { GetGlobalMimeMgr().Apply(m_copy); }

// Brings edits not yet written back into the working copy, since SaveControls passes on the copy
// without reading the controls. It refuses nothing.
bool MimeTypesPanel::CheckData()
{
    Commit();
    return true;
}

// Column 0, the type text, is set when the item is inserted; the page offers no way to change a
// row's type, so only these two columns need refreshing.
void MimeTypesPanel::SetItemColumns(long item, const MimeTypeRec& row)
{
    m_list->SetItem(item, 1, AnsiToWx(row.extensions));
    m_list->SetItem(item, 2, AnsiToWx(row.GetProgramDescription()));
}

void MimeTypesPanel::AppendItem(const MimeTypeRec& row)
{
    long item = m_list->InsertItem(m_list->GetItemCount(), AnsiToWx(row.GetTypeText()));
    SetItemColumns(item, row);
}

void MimeTypesPanel::UpdateControls()
{
    if (!m_list)
        return;
    // Emptying and filling the list can raise selection events. With the flag set
    // OnSelectionChanged ignores them, so no half-filled list leads to a Commit.
    m_showing = true;
    m_list->DeleteAllRows();
    for (const MimeTypeRec& row : m_copy.GetTypes())
        AppendItem(row);
    m_showing = false;
    // Keeps the former index where the list still has it and otherwise takes the first item.
    long select = m_current >= 0 && m_current < m_list->GetItemCount() ? m_current : 0;
    // Selecting an item can call OnSelectionChanged, which commits first. Without a current row
    // that Commit does nothing; otherwise the old contents of the controls would overwrite a row
    // of the refreshed table.
    m_current = -1;
    m_list->SelectAndShowItem(select);
    // Called directly as well, so that the controls are also cleared when the list is empty and no
    // selection event comes.
    ShowSelection();
}

// Writes to the row m_current names, which may differ from the row now selected in the list.
// Without a current row or a window it changes nothing.
void MimeTypesPanel::Commit()
{
    MimeTypeRec* row = GetCurrentRow();
    if (!row || !GetWindow())
        return;
    row->program = GetControlText(ID_PROGRAM);
    row->extensions = GetControlText(ID_EXTENSIONS);
    // Both inline flags are forced to false for a row that is not text, whatever the boxes hold;
    // ShowSelection disables the boxes for such rows.
    row->showInline = row->isText && GetCheck(ID_SHOW_INLINE);
    row->showInlineAttached = row->isText && GetCheck(ID_SHOW_INLINE_ATTACHED);
    // The program description is derived from the row, so the item is redrawn after the new
    // program has been stored.
    if (m_list && m_current < m_list->GetItemCount())
        SetItemColumns(m_current, *row);
}

// Moves m_current to the first selected item, or to -1, and fills the controls from that row.
// Edits still in the controls are lost unless Commit ran before.
void MimeTypesPanel::ShowSelection()
{
    if (!m_list)
        return;
    // Filling the edits and boxes can raise change events, which OnChanged would otherwise report
    // as modifications by the user.
    m_showing = true;
    long selected = m_list->GetFirstSelected();
    m_current = selected >= 0 && selected < m_list->GetItemCount() ? selected : -1;
    const MimeTypeRec* row = GetCurrentRow();
    // With no row selected, a default row supplies the values that clear the controls.
    const MimeTypeRec empty;
    const MimeTypeRec& shown = row ? *row : empty;
    SetControlTextLiteral(ID_HEADING, row ? FormatMsg(kHeadingFormat, row->GetTypeText().c_str()) : std::string());

    static const int kRowControls[] = {ID_HEADING, ID_PROGRAM_LABEL, ID_EXTENSIONS, ID_EXTENSIONS_LABEL,
                                       ID_PROGRAM, ID_DELETE,        ID_BROWSE};
    EnableControls(kRowControls, std::size(kRowControls), row != nullptr);
    EnableControl(ID_SHOW_INLINE, row && row->isText);
    EnableControl(ID_SHOW_INLINE_ATTACHED, row && row->isText);
    // Must follow EnableControls, which has just switched Delete on for whichever row is selected;
    // this narrows it to rows that are not built in.
    EnableControl(ID_DELETE, row && !row->builtIn);

    SetControlText(ID_PROGRAM, shown.program);
    SetControlText(ID_EXTENSIONS, shown.extensions);
    SetControlTextFitted(ID_DESCRIPTION, row ? row->GetProgramDescription() : std::string(), kFitDescription);
    SetCheck(ID_SHOW_INLINE, shown.showInline);
    SetCheck(ID_SHOW_INLINE_ATTACHED, shown.showInlineAttached);

    // The new icon is held locally until the control has its new bitmap. Only then does it replace
    // m_icon, so the old icon is not destroyed while still on display. A missing icon gives an
    // empty bitmap, which clears the picture.
    auto icon = std::make_unique<wxIcon>(row ? row->GetIcon(std::string()) : wxIcon());
    wxBitmap bitmap;
    if (icon->IsOk())
        bitmap.CopyFromIcon(*icon);
    SetControlBitmap(ID_ICON, bitmap);
    m_icon = std::move(icon);
    m_showing = false;
}

void MimeTypesPanel::Add()
{
    if (!m_list)
        return;
    // The dialog checks for duplicates against the working copy, so types added earlier but not
    // yet saved count too.
    AddMimeTypeDlg dialog(GetDialog(), m_copy);
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    // Pending edits go into the old row before AddType changes the table and m_current moves on.
    Commit();
    MimeTypeRec* row = m_copy.AddType(dialog.GetNewRow());
    if (!row)
        return;
    m_showing = true;
    // The item is appended at the end of the list, so item and table index agree only if AddType
    // has put its row last.
    AppendItem(*row);
    m_showing = false;
    m_current = -1;  // the new row is shown, nothing is committed into another
    m_list->SelectAndShowItem(m_list->GetItemCount() - 1);
    ShowSelection();
    SetModified();
}

void MimeTypesPanel::DeleteSelected()
{
    MimeTypeRec* row = GetCurrentRow();
    if (!m_list || !row)
        return;
    // Kept aside because m_current is reset before the item is deleted.
    const long item = m_current;
    if (!AskConfirm(FormatMsg(kDeleteQuestion, row->GetTypeText().c_str()), GetWindow()))
        return;
    // A copy is needed: row points into the table, and remove_if moves other rows over that place
    // while it is still comparing.
    const MimeTypeRec removed = *row;
    auto& rows = m_copy.GetTypes();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const MimeTypeRec& r) { return r.SameType(removed); }),
               rows.end());
    // Deleting the item can raise a selection event. With m_current still set, its Commit would
    // write the deleted row's fields into the row that has moved up to the same index.
    m_current = -1;
    m_list->DeleteRow(item);
    ShowSelection();
    SetModified();
}

void MimeTypesPanel::Browse()
{
    if (!GetWindow())
        return;
    FFileOpenDialog dialog(GetDialog(), nullptr, kBrowseTitle, 0, kBrowseFilter, PRM_Directories_Exe, false,
                           GetControlText(ID_PROGRAM), 0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // m_showing is off here, so a text event from this call marks the page as modified, as typing
    // would.
    SetControlText(ID_PROGRAM, ProgramCommand(dialog.GetChosenPath()));
    Commit();
    // Shows the description and icon that belong to the new program.
    ShowSelection();
}

void MimeTypesPanel::OnSelectionChanged(wxListEvent&)
{
    if (m_showing)
        return;
    // m_current still names the row being left, so the edits land there before ShowSelection moves
    // on. Going from item 2 to item 5 may bring a deselect event first: it commits row 2 and
    // leaves m_current at -1, and the select event then commits nothing and shows row 5.
    Commit();
    ShowSelection();
}

// Leaving the program or extensions edit stores the text and refreshes what depends on it: the
// list columns, the description and the icon.
void MimeTypesPanel::OnEditLeft(wxCommandEvent& event)
{
    event.Skip();
    if (m_showing)
        return;
    Commit();
    ShowSelection();
}

void MimeTypesPanel::OnAdd(wxCommandEvent&) { Add(); }

void MimeTypesPanel::OnDelete(wxCommandEvent&) { DeleteSelected(); }

void MimeTypesPanel::OnBrowse(wxCommandEvent&) { Browse(); }

void MimeTypesPanel::OnChanged(wxCommandEvent& event)
{
    event.Skip();
    if (!m_showing)
        SetModified();
}

OptionsPanel* CreateMimeTypesPanel() { return new MimeTypesPanel(); }

// ---- AddMimeTypeDlg ----------------------------------------------------------------

AddMimeTypeDlg::AddMimeTypeDlg(wxWindow* parent, const GlobalMimeMgrX& table)
    : FDialog(parent, "DLG_ADDMIMETYPE", HELP_ID), m_table(table)
{
    SetupEdit(this, ID_TYPE, true, true, kMaxTokenLength);
    SetupEdit(this, ID_SUBTYPE, false, true, kMaxTokenLength);
}

bool AddMimeTypeDlg::TransferDataFromWindow()
{
    if (!FDialog::TransferDataFromWindow())
        return false;
    const std::string type = GetControlTextTrimmed(ID_TYPE, true);
    const std::string subtype = GetControlTextTrimmed(ID_SUBTYPE, true);
    // Built before the checks because the warnings quote its type text. A refused attempt leaves
    // its values here, so GetNewRow is meaningful only after the dialog ended with OK.
    m_row = MimeTypeRec::Make(false, type, subtype, "", "", true, false);
    const std::string text = m_row.GetTypeText();
    if (!IsValidMimeToken(type)) {
        Warn(this, kBadType, text);
        FocusControl(ID_TYPE);
        return false;
    }
    if (!IsValidMimeToken(subtype)) {
        Warn(this, kBadSubtype, text);
        FocusControl(ID_SUBTYPE);
        return false;
    }
    // Needs its own test, as IsValidMimeToken accepts an empty text.
    if (subtype.empty()) {
        Warn(this, kNoSubtype, text);
        FocusControl(ID_SUBTYPE);
        return false;
    }
    if (m_table.HasType(m_row)) {
        Warn(this, kDuplicateType, text);
        return false;
    }
    return true;
}

// ---- ManageSafeTypesDlg ------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ManageSafeTypesDlg, FDialog)
    EVT_BUTTON(ManageSafeTypesDlg::ID_ADD, ManageSafeTypesDlg::OnAdd)
    EVT_BUTTON(ManageSafeTypesDlg::ID_REMOVE, ManageSafeTypesDlg::OnRemove)
    EVT_LISTBOX_DCLICK(ManageSafeTypesDlg::ID_LIST, ManageSafeTypesDlg::OnRemove)
    EVT_BUTTON(ManageSafeTypesDlg::ID_REMOVE_ALL, ManageSafeTypesDlg::OnRemoveAll)
    EVT_LISTBOX(ManageSafeTypesDlg::ID_LIST, ManageSafeTypesDlg::OnSelect)
wxEND_EVENT_TABLE()

ManageSafeTypesDlg::ManageSafeTypesDlg(wxWindow* parent, SafeTypesEdit& edit)
    : FDialog(parent, "DLG_MANAGESAFETYPES", HELP_ID), m_edit(edit), m_list(FindControlOf<FListBox>(ID_LIST))
{
    if (m_list) {
        for (const std::string& entry : m_edit.FillListBox())
            m_list->Append(AnsiToWx(entry));
        if (m_list->GetCount() > 0)
            m_list->SetSelection(0);
    }
    UpdateButtons();
}

// Has to be called after each change made in code, because wxWidgets sends a list box selection
// event only for the user's own actions.
void ManageSafeTypesDlg::UpdateButtons()
{
    const bool any = m_list && m_list->GetCount() > 0;
    EnableControlKeepFocus(ID_REMOVE, m_list && m_list->GetSelectedCount() > 0, wxID_OK);
    EnableControlKeepFocus(ID_REMOVE_ALL, any, wxID_OK);
}

// Called by AddSafeTypeDlg while that dialog is still open; false keeps it open for another try.
// With "exe" in the list, "EXE" is refused.
bool ManageSafeTypesDlg::AddEntry(const std::string& text)
{
    if (!m_list)
        return false;
    for (unsigned i = 0; i < m_list->GetCount(); ++i)
        if (EqualNoCase(m_list->GetItemText(int(i)), text)) {
            Warn(this, kDuplicateSafeType, text);
            return false;
        }
    int added = m_list->Append(AnsiToWx(text));
    // The list can have several items selected, so the old selection is cleared before the new
    // entry is selected.
    m_list->DeselectAll();
    m_list->SetSelection(added);
    UpdateButtons();
    return true;
}

void ManageSafeTypesDlg::RemoveSelected()
{
    if (!m_list)
        return;
    wxArrayInt selected;
    if (m_list->GetSelections(selected) == 0)
        return;
    // Sorted so that the lowest index is known and the loop below can run from the highest down.
    std::sort(selected.begin(), selected.end());
    const int lowest = selected.front();
    // Deleting from the end leaves the smaller indexes valid. With items 1 and 3 of five selected,
    // 3 goes first and 1 still names the right entry.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_list->Delete(unsigned(*it));
    const int count = int(m_list->GetCount());
    // Selects what has moved into the lowest gap, or the last entry if the gap was at the end. In
    // the example three entries remain and min(1, 2) selects item 1, formerly item 2; removing
    // only item 4 of five selects item 3.
    if (count > 0)
        m_list->SetSelection(std::min(lowest, count - 1));
    UpdateButtons();
}

void ManageSafeTypesDlg::RemoveAll()
{
    if (m_list)
        m_list->Clear();
    UpdateButtons();
}

// The one place where the dialog changes the caller's copy, so additions and removals stay in the
// list box until the dialog is accepted.
bool ManageSafeTypesDlg::TransferDataFromWindow()
{
    if (!FDialog::TransferDataFromWindow())
        return false;
    std::vector<std::string> entries;
    if (m_list)
        for (unsigned i = 0; i < m_list->GetCount(); ++i)
            entries.push_back(m_list->GetItemText(int(i)));
    m_edit.ReadListBox(entries);
    return true;
}

bool RunManageSafeTypesDlg(wxWindow* parent, SafeTypesEdit& edit)
{
    ManageSafeTypesDlg dialog(parent, edit);
    return dialog.RunModal() == ID_RESULT_OK;
}

void ManageSafeTypesDlg::OnAdd(wxCommandEvent&)
{
    AddSafeTypeDlg dialog(this);
    // The result is not needed: an accepted entry has already been put into the list through
    // AddEntry.
    dialog.RunModal();
}

void ManageSafeTypesDlg::OnRemove(wxCommandEvent&) { RemoveSelected(); }

void ManageSafeTypesDlg::OnRemoveAll(wxCommandEvent&) { RemoveAll(); }

void ManageSafeTypesDlg::OnSelect(wxCommandEvent&) { UpdateButtons(); }

// ---- AddSafeTypeDlg ----------------------------------------------------------------

AddSafeTypeDlg::AddSafeTypeDlg(ManageSafeTypesDlg* parent)
    : FDialog(parent, "DLG_ADDSAFETYPE", HELP_ID), m_parent(parent)
{
    SetupEdit(this, ID_TEXT, true, true, kMaxLength);
}

bool AddSafeTypeDlg::TransferDataFromWindow()
{
    if (!FDialog::TransferDataFromWindow())
        return false;
    std::string text = GetControlTextTrimmed(ID_TEXT, true);
    // One leading dot is dropped, so ".exe" and "exe" are the same entry for the duplicate check.
    // ".tar.gz" becomes "tar.gz", and a lone "." becomes empty and is refused below.
    if (!text.empty() && text[0] == '.')
        text.erase(0, 1);
    if (text.empty()) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, kNoSafeType);
        FocusControl(ID_TEXT);
        return false;
    }
    // The entry is added during the transfer itself, so returning true means that the parent's
    // list already holds it.
    return m_parent->AddEntry(text);
}

// ---- LaunchExeQueryDlg -------------------------------------------------------------

wxBEGIN_EVENT_TABLE(LaunchExeQueryDlg, FDialog)
    EVT_BUTTON(wxID_YES, LaunchExeQueryDlg::OnYes)
    EVT_BUTTON(wxID_NO, LaunchExeQueryDlg::OnNo)
    EVT_BUTTON(wxID_CANCEL, LaunchExeQueryDlg::OnCancel)
    EVT_CHAR_HOOK(LaunchExeQueryDlg::OnCharHook)
wxEND_EVENT_TABLE()

LaunchExeQueryDlg::LaunchExeQueryDlg(wxWindow* parent, const std::string& displayName, const std::string& queryKey,
                                     bool allowCancel)
    : FDialog(parent, "DLG_LAUNCHEXEQUERY", HELP_ID), m_displayName(displayName), m_allowCancel(allowCancel)
{
    // The key comes from a message: it is only ever an argument of the layout's text.
    const std::string label = GetControlText(ID_ASK_AGAIN);
    // The label is used as a format only if its single conversion is a string; any other label
    // stays as the layout has it. Ampersands in the key are escaped because a check box label
    // takes "&" as the mark of an access key.
    if (FormatConversions(label) == "s")
        SetControlText(ID_ASK_AGAIN, FormatStr(label.c_str(), EscapeAmpersands(queryKey).c_str()));
    SetCheck(ID_ASK_AGAIN, true);
    if (!allowCancel)
        ShowEnableControl(wxID_CANCEL, false);
    // Done last, since the longer label and the hidden Cancel button change the size the dialog
    // needs.
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
}

bool LaunchExeQueryDlg::TransferDataToWindow()
{
    SetControlTextFitted(ID_NAME, m_displayName, kFitName);
    // The focus starts on No, so a key press that goes to the focused button declines.
    FocusControl(wxID_NO);
    return FDialog::TransferDataToWindow();
}

// Read here and not in OnYes, because No and Cancel end the dialog without a data transfer and
// their callers get the box's state as well.
void LaunchExeQueryDlg::OnHidden() { m_askAgain = GetCheck(ID_ASK_AGAIN); }

void LaunchExeQueryDlg::OnYes(wxCommandEvent&)
{
    if (Validate() && TransferDataFromWindow())
        EndModal(ID_RESULT_YES);
}

void LaunchExeQueryDlg::OnNo(wxCommandEvent&) { EndModal(ID_RESULT_NO); }

void LaunchExeQueryDlg::OnCancel(wxCommandEvent&) { EndCancelled(); }

void LaunchExeQueryDlg::EndCancelled() { EndModal(m_allowCancel ? ID_RESULT_CANCEL : ID_RESULT_NO); }

void LaunchExeQueryDlg::OnCharHook(wxKeyEvent& event)
{
    // The hidden Cancel button would keep the dialog's own Escape from answering.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        // Returns without Skip, so the key is not handled a second time after the dialog has been
        // ended.
        EndCancelled();
        return;
    }
    event.Skip();
}

// The caller's askAgain is overwritten whatever the answer, so the result must be looked at before
// the flag is acted on.
int RunLaunchExeQuery(const std::string& displayName, const std::string& queryKey, bool allowCancel, bool& askAgain)
{
    LaunchExeQueryDlg dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, displayName, queryKey, allowCancel);
    const int result = dialog.RunModal();
    askAgain = dialog.AskAgain();
    return result;
}

// ---- MimeTypesComboBox -------------------------------------------------------------

void MimeTypesComboBox::OnCreated()
{
    // Reads the manager's table and not the Options page's working copy, so types added there
    // appear only in a choice created after SaveControls has run.
    for (const MimeTypeRec& row : GetGlobalMimeMgr().GetTypes())
        Append(AnsiToWx(row.GetTypeText()));
}
