/*
 * Runs a signature editing page over a working copy of the signature list, plus two dialogs that
 * add and rename entries. m_current is the row on show, and CurrentSignature turns it into a
 * signature through the uid kept as the row's item data. Edits stay in the controls until
 * StoreCurrent writes them to that signature, so it has to run before m_current moves to another
 * row. RefreshSelection then fills the controls from the signature now current. m_loading counts
 * the stretches in which the page itself changes controls, so that those changes do not mark the
 * page modified.
 */
#include "compose/identity/SigPanel.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "shell/app/ProductTexts.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/options/OptionsDlg.h"

#include <wx/font.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace sigpanel {

constexpr uint32_t kBrowseTitle = 10358;
constexpr uint32_t kBrowseFilter = 10581;
constexpr uint32_t kHeadingFormat = 10660;
// Indexed by the text kind. Kinds 2 and 3 share a text, and ShowTextKind uses entry 3 for a kind
// outside 0 to 3.
constexpr uint32_t kKindTexts[4] = {10633, 10634, 10635, 10635};
constexpr uint32_t kNoSuchFile = 11160;
constexpr uint32_t kNameTaken = 12408;
constexpr uint32_t kSignatureInUse = 12411;
// Fitting mode of SetControlTextFitted: the name is shortened in its middle.
constexpr int kFitMiddle = 3;

// Controls that pass the focus to Add when no signature is left to show.
constexpr int kRowFocusControls[] = {SigPanel::ID_LIST,   SigPanel::ID_DELETE, SigPanel::ID_FILE,
                                     SigPanel::ID_RENAME, SigPanel::ID_BROWSE, SigPanel::ID_TEXT};
// Enabled exactly when a row is current. ID_TEXT and ID_KIND are left out because they also depend
// on the text kind, which ShowTextKind handles.
constexpr int kRowControls[] = {SigPanel::ID_LIST,       SigPanel::ID_RENAME, SigPanel::ID_DELETE, SigPanel::ID_NAME,
                                SigPanel::ID_FILE_LABEL, SigPanel::ID_FILE,   SigPanel::ID_BROWSE};

// Signature texts keep CR LF line ends; the edit shows plain line feeds.
std::string EditText(const std::string& stored)
{
    // Only a CR directly before an LF is dropped, so "a\r\nb" becomes "a\nb" while a lone CR stays
    // in the text.
    std::string out;
    out.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        if (!(stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n'))
            out += stored[i];
    return out;
}

// The way back from EditText: "a\nb" becomes "a\r\nb", and an LF that already has its CR gets no
// second one. StoreCurrent compares this result with the stored body, so an untouched CR LF text
// must come out identical.
std::string StoredText(const std::string& edited)
{
    std::string out;
    out.reserve(edited.size() + edited.size() / 16);
    for (size_t i = 0; i < edited.size(); ++i) {
        if (edited[i] == '\n' && (i == 0 || edited[i - 1] != '\r'))
            out += '\r';
        out += edited[i];
    }
    return out;
}

// A count instead of a flag, because scopes nest: OnSelect holds one while RefreshSelection opens
// another, and the end of the inner one must leave the outer in force. The destructor also covers
// early returns.
class LoadingScope {
public:
    explicit LoadingScope(int& count) : m_count(count) { ++m_count; }
    ~LoadingScope() { --m_count; }

private:
    int& m_count;
};

} // namespace sigpanel

SigPanel::SigPanel()
{
    Bind(wxEVT_BUTTON, &SigPanel::OnAdd, this, ID_ADD);
    Bind(wxEVT_BUTTON, &SigPanel::OnRename, this, ID_RENAME);
    Bind(wxEVT_BUTTON, &SigPanel::OnDelete, this, ID_DELETE);
    Bind(wxEVT_BUTTON, &SigPanel::OnBrowse, this, ID_BROWSE);
    Bind(wxEVT_LISTBOX, &SigPanel::OnSelect, this, ID_LIST);
    Bind(wxEVT_TEXT, &SigPanel::OnFileChanged, this, ID_FILE);
    Bind(wxEVT_TEXT, &SigPanel::OnTextChanged, this, ID_TEXT);
}

wxFont SigPanel::FixedPitchFont()
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT);
    if (font.IsOk())
        return font;
    const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // Without a usable GUI font the size falls back to 9 points.
    return wxFont(wxFontInfo(gui.IsOk() ? gui.GetPointSize() : 9).Family(wxFONTFAMILY_TELETYPE));
}

FListBox* SigPanel::List() const { return FindControlOf<FListBox>(ID_LIST); }

// Goes by the uid in the row's item data, not by position in m_list, as the two orders can differ
// after a rename. Without a list, or with a row outside it (row 3 of 3 rows, or -1), the result is
// an invalid signature, which callers test with IsValid.
Signature SigPanel::CurrentSignature()
{
    FListBox* list = List();
    if (!list || m_current < 0 || m_current >= int(list->GetCount()))
        return Signature(nullptr, static_cast<XmlElement*>(nullptr));
    return m_list.GetItemByUid(uint32_t(list->GetItemDataAt(m_current)));
}

void SigPanel::MarkChanged()
{
    if (!m_loading)
        SetModified();
}

void SigPanel::LoadControls() { SignatureMgrX::GetSignatures(m_list); }

// The mark comes after the hand-over, so an exception from SetSignatures leaves the parameter
// unmarked.
void SigPanel::SaveControls()
{
    SignatureMgrX::SetSignatures(m_list);
    MarkParamModified(PRM_Notify_Signatures);
}

// Limits and font belong to the controls, so they have to be set again for each new window.
void SigPanel::OnWindowCreated()
{
    SetupEdit(GetWindow(), ID_FILE, false, true, kMaxPath);
    if (FEdit* text = SetupEdit(GetWindow(), ID_TEXT, false, false, kMaxText))
        text->SetFont(FixedPitchFont());
}

void SigPanel::UpdateControls()
{
    FListBox* list = List();
    if (!list)
        return;
    sigpanel::LoadingScope loading(m_loading);
    // The window is made again each time the page is shown: the row of the
    // signature shown before, which may have moved (renamed rows come back in list
    // order), is looked up by its uid.
    const uint32_t shown = m_firstRefresh ? uint32_t(GetParamNumber(PRM_View_SelectedSignature))
                                          : uint32_t(m_current >= 0 ? m_currentUid : 0);
    list->Clear();
    for (Signature signature : m_list.List())
        list->AppendWithData(signature.GetName(), ItemValue(signature.GetUid()));
    // With no current row after the first filling there is nothing to look up, and m_current stays
    // -1. m_currentUid may then still hold the uid of an earlier signature, which is why it is
    // read only while m_current is not negative.
    if (m_firstRefresh || m_current >= 0)
        m_current = list->FindItemData(ItemValue(shown));
    m_firstRefresh = false;
    if (m_current != -1)
        list->SelectClamped(m_current);
    // Set only once the list has its rows, as OnClosing takes the selection to remember from them.
    m_filled = true;
    RefreshSelection(true);
}

void SigPanel::ShowName(const std::string& name)
{
    SetControlTextFitted(ID_NAME, name.empty() ? std::string() : FormatMsg(sigpanel::kHeadingFormat, name.c_str()),
                         sigpanel::kFitMiddle);
}

void SigPanel::ShowBody(const std::string& stored)
{
    FEdit* edit = FindControlOf<FEdit>(ID_TEXT);
    if (!edit)
        return;
    // GTK's text view can crash replacing the whole text it was filled with before
    // it was first drawn; emptied first, it takes the new text safely.
    edit->ChangeValue(wxString());
    edit->SetText(sigpanel::EditText(stored));
}

void SigPanel::ShowTextKind(bool haveRow, int kind)
{
    // A kind of -1 or 4, for example, shows entry 3 and never reads past the table.
    SetControlTextRes(ID_KIND, sigpanel::kKindTexts[kind >= 0 && kind <= 3 ? kind : 3]);
    const bool editable = haveRow && kind != SIGTEXT_MISSING_FILE;
    EnableControl(ID_KIND, editable);
    EnableControl(ID_TEXT, editable);
    // A read-only file's text stays enabled but cannot be typed into. In every other case the edit
    // is made editable again, so the state does not carry over to the next signature.
    if (auto* text = FindControlOf<wxTextCtrl>(ID_TEXT))
        text->SetEditable(!(haveRow && kind == SIGTEXT_READONLY_FILE));
}

void SigPanel::RefreshSelection(bool initial)
{
    sigpanel::LoadingScope loading(m_loading);
    // Taken before any control is changed or disabled; the focus decisions below compare against
    // this window.
    wxWindow* focus = wxWindow::FindFocus();
    auto focusIsOn = [&](int id) { return focus && focus == FindControl(id); };
    FEdit* file = FindControlOf<FEdit>(ID_FILE);
    Signature signature = CurrentSignature();
    const bool haveRow = signature.IsValid();
    if (!haveRow)
        m_current = -1;
    int kind = SIGTEXT_MISSING_FILE;
    if (!haveRow) {
        // The focus moves to Add before EnableControls disables the row's controls, so it does not
        // remain on a disabled one. A page just filled keeps its focus as it is.
        if (!initial)
            for (int id : sigpanel::kRowFocusControls)
                if (focusIsOn(id)) {
                    FocusControl(ID_ADD);
                    break;
                }
        ShowName(std::string());
        if (file)
            file->SetText(std::string());
        ShowBody(std::string());
    } else {
        m_currentUid = signature.GetUid();
        ShowName(signature.GetName());
        if (file)
            file->SetText(signature.GetFile());
        ShowBody(signature.GetText(&kind));
        // ShowTextKind is about to disable the body edit for a missing file, so the focus leaves
        // it first.
        if (!initial && kind == SIGTEXT_MISSING_FILE && focusIsOn(ID_TEXT))
            FocusControl(ID_LIST);
    }
    EnableControls(sigpanel::kRowControls, std::size(sigpanel::kRowControls), haveRow);
    ShowTextKind(haveRow, kind);
}

// Runs on each change of the path and replaces the body edit with the text for the path typed so
// far, including any body edits not yet stored. The path reaches the signature only through
// SetText in StoreCurrent.
void SigPanel::OnFileChanged(wxCommandEvent&)
{
    Signature signature = CurrentSignature();
    if (!signature.IsValid())
        return;
    int kind = SIGTEXT_MISSING_FILE;
    ShowBody(signature.GetTextFor(GetControlTextTrimmed(ID_FILE, true), &kind));
    ShowTextKind(true, kind);
    MarkChanged();
}

void SigPanel::OnTextChanged(wxCommandEvent&)
{
    // A multi-line edit takes no length limit from the toolkit: a longer text is cut
    // back as the limit of a one-line edit would refuse it.
    if (auto* text = FindControlOf<wxTextCtrl>(ID_TEXT); text && !m_loading) {
        const wxString value = text->GetValue();
        // Counts the characters of the edit, where a line end is a single LF. A text of 4000
        // characters with 100 line ends can thus be stored with 4100. ChangeValue raises no text
        // event, so the cut does not call this handler again.
        if (value.length() > size_t(kMaxText)) {
            text->ChangeValue(value.Left(kMaxText));
            text->SetInsertionPointEnd();
            wxBell();
        }
    }
    MarkChanged();
}

bool SigPanel::StoreCurrent()
{
    Signature signature = CurrentSignature();
    if (!signature.IsValid())
        return true;
    const std::string path = GetControlTextTrimmed(ID_FILE, true);
    const std::string text = sigpanel::StoredText(GetControlText(ID_TEXT));
    // A text signature left as it was stays as it was: nothing is added to it.
    if (path.empty() && signature.GetFile().empty() && text == signature.GetBody())
        return true;
    if (signature.SetText(text, path))
        return true;
    MessageBoxMsg(GetWindow(), wxOK | wxICON_EXCLAMATION, 0, sigpanel::kNoSuchFile, path.c_str());
    // When called from OnSelect, the list box already highlights the newly clicked row while
    // m_current is still the old one. Selecting m_current brings the two together again.
    if (FListBox* list = List())
        list->SetSelection(m_current);
    FocusControl(ID_FILE);
    return false;
}

bool SigPanel::CheckData()
{
    try {
        return StoreCurrent();
    } catch (const std::exception& error) {
        ShowExceptionMessage(error);
        return false;
    }
}

void SigPanel::OnClosing()
{
    // A page that was never filled leaves the remembered uid alone. A filled one with no row
    // selected stores 0.
    if (m_filled) {
        FListBox* list = List();
        const int row = list ? list->GetSelection() : wxNOT_FOUND;
        SetParamNumber(PRM_View_SelectedSignature, row == wxNOT_FOUND ? 0 : int32_t(list->GetItemDataAt(row)));
    }
    m_filled = false;
}

void SigPanel::OnSelect(wxCommandEvent&)
{
    FListBox* list = List();
    if (!list || m_loading)
        return;
    sigpanel::LoadingScope loading(m_loading);
    // The edits still belong to the old row here. Going from row 0 to row 2, they are stored into
    // row 0's signature before m_current becomes 2; if they are refused, m_current stays 0.
    if (!StoreCurrent())
        return;
    m_current = list->GetSelection();
    RefreshSelection(false);
}

void SigPanel::Add()
{
    FListBox* list = List();
    // Stored before the dialog opens because RefreshSelection later overwrites the controls with
    // the new signature. Cancelling the dialog does not undo this storing.
    if (!list || !StoreCurrent())
        return;
    AddSigDlg dialog(GetDialog(), m_list);
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    Signature added = m_list.GetItemByUid(dialog.GetNewUid());
    if (!added.IsValid())
        return;
    {
        sigpanel::LoadingScope loading(m_loading);
        m_current = list->AppendWithData(added.GetName(), ItemValue(added.GetUid()));
        list->SetSelection(m_current);
    }
    SetModified();
    RefreshSelection(false);
}

// The same signature stays current, so the path and body edits are left untouched and nothing is
// stored; only the heading is shown anew.
void SigPanel::RenameCurrent()
{
    FListBox* list = List();
    Signature signature = CurrentSignature();
    if (!list || !signature.IsValid())
        return;
    RenameSigDlg dialog(GetDialog(), signature);
    if (dialog.RunModal() != ID_RESULT_OK)
        return;
    {
        sigpanel::LoadingScope loading(m_loading);
        // The row is replaced, not relabelled, so m_current must take the index AppendWithData
        // returns. The uid is the same as before, and m_currentUid stays valid. The new name is
        // read through this Signature although the dialog renamed its own copy, so both must refer
        // to the same entry.
        list->Delete(unsigned(m_current));
        m_current = list->AppendWithData(signature.GetName(), ItemValue(signature.GetUid()));
        list->SetSelection(m_current);
    }
    ShowName(signature.GetName());
    SetModified();
}

void SigPanel::DeleteCurrent()
{
    FListBox* list = List();
    Signature signature = CurrentSignature();
    if (!list || !signature.IsValid())
        return;
    // The question appears only if a persona list was set and it uses the signature; any answer
    // but Yes keeps the signature.
    if (m_personas && m_personas->IsSignatureUsed(signature.GetUid()) &&
        MessageBoxMsg(GetWindow(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0, sigpanel::kSignatureInUse) !=
            ID_RESULT_YES)
        return;
    signature.Remove();
    {
        sigpanel::LoadingScope loading(m_loading);
        // The row DeleteItem returns becomes the current one. If it names no row, RefreshSelection
        // clears the controls and sets m_current to -1.
        m_current = list->DeleteItem(m_current);
    }
    RefreshSelection(false);
    SetModified();
}

void SigPanel::Browse()
{
    if (!CurrentSignature().IsValid())
        return;
    FFileOpenDialog dialog(GetDialog(), nullptr, sigpanel::kBrowseTitle, 0, sigpanel::kBrowseFilter,
                           PRM_Directories_Signatures, false, GetControlTextTrimmed(ID_FILE, true), 0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (FEdit* file = FindControlOf<FEdit>(ID_FILE))
        file->SetValue(AnsiToWx(dialog.GetChosenPath())); // shows the file's text
    // The result is not needed: StoreCurrent has already reported a refused path, and
    // RefreshSelection shows what the signature holds in either case.
    StoreCurrent();
    RefreshSelection(false);
    SetModified();
}

void SigPanel::OnAdd(wxCommandEvent&) { Add(); }

void SigPanel::OnRename(wxCommandEvent&) { RenameCurrent(); }

void SigPanel::OnDelete(wxCommandEvent&) { DeleteCurrent(); }

void SigPanel::OnBrowse(wxCommandEvent&) { Browse(); }

// ---- AddSigDlg ---------------------------------------------------------------------------

AddSigDlg::AddSigDlg(wxWindow* parent, Signatures& list)
    : NameDlg(parent, "DLG_ADDSIGNATURE", HELP_ID, ID_NAME, kMaxName, std::string(), 0, sigpanel::kNameTaken),
      m_list(list)
{
}

// The signature goes straight into the panel's working list, so SigPanel::Add can find it by
// GetNewUid once the dialog closes. A name already taken adds nothing and leaves m_uid at 0.
bool AddSigDlg::TakeName(const std::string& name)
{
    if (!m_list.IsNameUnique(nullptr, name))
        return false;
    m_uid = m_list.AddSignature(name, "", "").GetUid();
    return true;
}

// ---- RenameSigDlg ------------------------------------------------------------------------

RenameSigDlg::RenameSigDlg(wxWindow* parent, Signature signature)
    : NameDlg(parent, "DLG_RENAMESIGNATURE", HELP_ID, ID_NAME, AddSigDlg::kMaxName, signature.GetName(), ID_OLD_NAME,
              sigpanel::kNameTaken),
      m_signature(signature)
{
}
