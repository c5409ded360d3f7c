/*
 * Collects the user's answers for the scheme dialog and checks them before a dialog may close; the
 * scheme set is merely read here, and the caller makes the change. A constructor fills the
 * controls, OnOk copies them into members and ends the modal loop, and the getters are meant to be
 * read once RunModal has returned wxID_OK. The naming dialogs share one OnOk, which calls the
 * virtual TakeChoice for whatever a derived dialog asks besides the name. They hold the set by
 * reference, so it must outlive them.
 */
#include "groups/props/SchemeDialogs.h"

#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/FolderChoosers.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/store/SchemeUi.h"

#include <wx/msgdlg.h>

namespace schemedialogs {
constexpr uint32_t kMsgNameEmpty = 13470;
constexpr uint32_t kMsgNameTaken = 13471;
constexpr uint32_t kMsgNameInvalid = 13472;
constexpr uint32_t kMsgPatternTaken = 13476;
constexpr uint32_t kTitleAddRule = 13468;
constexpr uint32_t kTitleEditRule = 13469;
constexpr int kHelpAddScheme = 13466;
constexpr int kHelpCloneScheme = 20901;
constexpr int kHelpRenameScheme = 20894;
constexpr int kHelpDeleteQuery = 20899;
} // namespace schemedialogs

// ---- AddRenameSchemeDlg

AddRenameSchemeDlg::AddRenameSchemeDlg(wxWindow* parent, const char* layoutName, int helpId, const SchemeSet& set,
                                       SchemeUid renaming, const std::string& name)
    : FDialog(parent, layoutName, helpId), m_set(set), m_renaming(renaming), m_name(name)
{
    if (auto* edit = FindControlOf<FEdit>(ID_NAME)) {
        edit->Setup(true, false, 256);
        edit->SetText(name);
    }
    Bind(wxEVT_BUTTON, &AddRenameSchemeDlg::OnOk, this, wxID_OK);
}

// `renaming` goes on to IsNameFree so that a scheme does not clash with itself: OK in the rename
// dialog with the text unchanged is not refused as taken. A new scheme passes 0, which exempts no
// scheme.
uint32_t AddRenameSchemeDlg::CheckName(const SchemeSet& set, SchemeUid renaming, const std::string& name)
{
    // Tested first so that an empty name gets its own message and not the one for invalid names.
    if (name.empty())
        return schemedialogs::kMsgNameEmpty;
    if (!IsValidSchemeName(name))
        return schemedialogs::kMsgNameInvalid;
    if (!set.IsNameFree(name, renaming))
        return schemedialogs::kMsgNameTaken;
    return 0;
}

void AddRenameSchemeDlg::OnOk(wxCommandEvent&)
{
    std::string name = GetControlText(ID_NAME);
    if (uint32_t msg = CheckName(m_set, m_renaming, name)) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, msg);
        FocusControl(ID_NAME);
        return;
    }
    // Reached once the name has passed; after a refusal m_name still holds its earlier value. Name
    // and choice are both stored before EndModal, because the caller reads them when RunModal
    // returns.
    m_name = name;
    TakeChoice();
    EndModal(wxID_OK);
}

// ---- AddSchemeDlg

AddSchemeDlg::AddSchemeDlg(wxWindow* parent, const SchemeSet& set, SchemeUid preselected)
    : AddRenameSchemeDlg(parent, "DLG_ADDSCHEME", schemedialogs::kHelpAddScheme, set, 0, std::string())
{
    if (auto* base = FindControlOf<FChoice>(ID_BASE))
        FillSchemeChoice(*base, set, preselected);
}

void AddSchemeDlg::TakeChoice()
{
    auto* base = FindControlOf<FChoice>(ID_BASE);
    // Without the control the base is 0, the same answer as choosing no base scheme.
    m_base = base ? SchemeUid(base->GetSelectedItemData()) : 0;
}

// ---- CloneFolderSchemeDlg

CloneFolderSchemeDlg::CloneFolderSchemeDlg(wxWindow* parent, const SchemeSet& set)
    : AddRenameSchemeDlg(parent, "DLG_CLONEFOLDERSCHEME", schemedialogs::kHelpCloneScheme, set, 0, std::string())
{
    // The pointer is checked at each use; without a folder list the folder is 0, which
    // SchemesDlg::OnFromFolder treats as nothing chosen.
    m_folders = FolderList::InitFromDialog(this, this, ID_FOLDER, 0, false, false, false, false);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (m_folders)
                m_folders->Browse();
        },
        ID_BROWSE);
}

void CloneFolderSchemeDlg::TakeChoice() { m_folder = m_folders ? m_folders->GetFolder() : 0; }

// ---- RenameSchemeDlg

RenameSchemeDlg::RenameSchemeDlg(wxWindow* parent, const SchemeSet& set, SchemeUid uid)
    : AddRenameSchemeDlg(parent, "DLG_RENAMESCHEME", schemedialogs::kHelpRenameScheme, set, uid, set.GetSchemeName(uid))
{
    SetControlTextLiteral(ID_OLD_NAME, set.GetSchemeName(uid));
}

// ---- DeleteSchemeQueryDlg

DeleteSchemeQueryDlg::DeleteSchemeQueryDlg(wxWindow* parent, uint32_t msgId, const SchemeSet& set,
                                           const std::set<SchemeUid>& deleted)
    : FDialog(parent, "DLG_DELETESCHEMEQUERY", schemedialogs::kHelpDeleteQuery)
{
    SetControlTextLiteral(ID_TEXT, Resources::GetString(msgId));
    if (auto* choice = FindControlOf<FChoice>(ID_REPLACEMENT)) {
        // Schemes about to be deleted are left out, so the replacement cannot be one of them. The
        // none item goes last and is preselected: with five schemes and two deleted, the three
        // others take 0 to 2 and the selection is 3.
        for (const auto& [uid, scheme] : set.schemes)
            if (!deleted.count(uid))
                choice->AppendWithData(scheme.name, uid);
        choice->AppendNoneItem();
        choice->SetSelection(int(choice->GetCount()) - 1);
    }
    Bind(wxEVT_BUTTON, &DeleteSchemeQueryDlg::OnOk, this, wxID_OK);
}

void DeleteSchemeQueryDlg::OnOk(wxCommandEvent&)
{
    auto* choice = FindControlOf<FChoice>(ID_REPLACEMENT);
    m_replacement = choice ? SchemeUid(choice->GetSelectedItemData()) : 0;
    EndModal(wxID_OK);
}

// ---- AddEditNewsSchemeDlg

AddEditNewsSchemeDlg::AddEditNewsSchemeDlg(wxWindow* parent, const SchemeSet& set, bool add, bool defaultRow,
                                           const std::string& pattern, SchemeUid uid,
                                           std::set<std::string> otherPatterns)
    : FDialog(parent, "DLG_EDITNEWSSCHEME", int(add ? schemedialogs::kTitleAddRule : schemedialogs::kTitleEditRule)),
      m_defaultRow(defaultRow), m_pattern(pattern), m_uid(uid), m_otherPatterns(std::move(otherPatterns))
{
    SetTitle(AnsiToWx(Resources::GetString(add ? schemedialogs::kTitleAddRule : schemedialogs::kTitleEditRule)));
    if (auto* edit = FindControlOf<FEdit>(ID_PATTERN)) {
        // The default row's text is no pattern: it only names the row.
        edit->Setup(!defaultRow, true, 256);
        edit->SetText(pattern);
        edit->Enable(!defaultRow);
    }
    // A new rule has no scheme yet, so 0 is preselected whatever `uid` holds.
    if (auto* choice = FindControlOf<FChoice>(ID_SCHEME))
        FillSchemeChoice(*choice, set, add ? 0 : uid);
    Bind(wxEVT_BUTTON, &AddEditNewsSchemeDlg::OnOk, this, wxID_OK);
}

void AddEditNewsSchemeDlg::OnOk(wxCommandEvent&)
{
    // For the default row the text is neither checked nor read back; m_pattern keeps what the
    // constructor was given.
    if (!m_defaultRow) {
        std::string pattern = GetControlTextTrimmed(ID_PATTERN, true);
        // The caller leaves the edited rule's own pattern out of this set, so an unchanged pattern
        // passes. The comparison is exact: with "comp.lang" taken, "Comp.Lang" is accepted.
        if (m_otherPatterns.count(pattern)) {
            MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, schemedialogs::kMsgPatternTaken, pattern.c_str());
            FocusControl(ID_PATTERN);
            return;
        }
        m_pattern = pattern;
    }
    auto* choice = FindControlOf<FChoice>(ID_SCHEME);
    m_uid = choice ? SchemeUid(choice->GetSelectedItemData()) : 0;
    EndModal(wxID_OK);
}
