/*
 * Runs the dialog for a new folder and creates the folder once its entries pass the checks.
 * RunNewFolderDlg presets name and parent, then gives the dialog's record, the desks and the
 * chosen parent to the desk manager. The base class handles parent, desks and scheme; NewFolderDlg
 * adds the name and the properties dialog, with m_record carrying values between them. On OK the
 * base transfer must come first, because it fills the chosen scheme used right after it. An empty
 * parent text means a top-level folder, the one case in which the desk ticks count.
 */
#include "browser/desks/NewFolderDlg.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/DeskMgr.h"
#include "browser/FolderChoosers.h"
#include "browser/FolderTree.h"
#include "browser/cabinet/DeskListBox.h"
#include "browser/framework/BrowserServices.h"
#include "browser/framework/Navigation.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/store/SchemeComboBox.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

namespace newfolderdlg {

constexpr uint32_t kMsgNameEmpty = 10990;
constexpr uint32_t kMsgNameTaken = 10991;
constexpr uint32_t kMsgNoSuchFolder = 10434;
constexpr uint32_t kMsgInboxName = 11612;
constexpr int kMaxNameLength = 255;
// The sort order of a new inbox-like folder: by date, newest first.
constexpr uint16_t kInboxSortOrder = 55;

// UpdateControls switches these controls on and off as one group.
const int kDeskControls[] = {7765, 7766, 7767, 7768, 7769, 7770, 7771};

struct TypeRow {
    const char* layout;
    int helpId;
    ParamId schemeParam;
};

// Indexed by the folder type, so the order of the rows must follow the type values. Several types
// share a layout and differ only in the setting that presets the scheme.
const TypeRow kTypes[] = {
    {"DLG_NEWFOLDER", 20220, PRM_Schemes_NewGeneral},      {"DLG_NEWFOLDER", 20220, PRM_Schemes_NewNews},
    {"DLG_NEWFOLDER", 20220, PRM_Schemes_NewEmail},        {"DLG_NEWFOLDERINBOX", 20221, PRM_Schemes_NewGeneral},
    {"DLG_NEWFOLDER", 20220, PRM_Schemes_NewEmail},        {"DLG_NEWFOLDER", 20220, PRM_Schemes_NewNzb},
};

// A type outside 0 to 5, such as -1 or 6, gets row 0 instead of reading past the table. The bound
// is written out, so it has to grow with the table.
const TypeRow& Row(int type) { return kTypes[type >= 0 && type < 6 ? type : 0]; }

} // namespace newfolderdlg

// ---- settings snapshot --------------------------------------------------------------

void FolderDlgSettings::Take()
{
    // Called first in the dialog's constructor, so these are the values from before the dialog was
    // shown.
    purgeOnExit = GetParamBool(PRM_Purging_PurgeOnExit);
    purgeOnExitDesks = GetParamString(PRM_Purging_PurgeOnExitDesks);
    compressOnExit = GetParamBool(PRM_Purging_CompressOnExit);
}

// NewFolderDlg calls this only after the name has passed its checks; a rejected OK writes nothing
// here.
void FolderDlgSettings::WriteBack() const
{
    SetParamBool(PRM_Purging_PurgeOnExit, purgeOnExit);
    SetParamString(PRM_Purging_PurgeOnExitDesks, purgeOnExitDesks);
    SetParamBool(PRM_Purging_CompressOnExit, compressOnExit);
}

// ---- types --------------------------------------------------------------------------

const char* NewFolderLayout(int type) { return newfolderdlg::Row(type).layout; }

int NewFolderHelpId(int type) { return newfolderdlg::Row(type).helpId; }

SchemeUid NewFolderSchemePreset(int type) { return SchemeUid(GetParamInt(newfolderdlg::Row(type).schemeParam)); }

// The inbox type has a fixed order and ignores the stored default, which applies to the other
// types.
uint16_t NewFolderSortOrder(int type)
{
    if (type == NEWFOLDER_INBOX)
        return newfolderdlg::kInboxSortOrder;
    return uint16_t(GetParamInt(PRM_Sort_FolderDefault));
}

// ---- NewFolderDlgBase ---------------------------------------------------------------

NewFolderDlgBase::NewFolderDlgBase(wxWindow* parent, const char* layoutName, int helpId, std::set<uint32_t>& desks,
                                   FolderId parentFolder, bool withMixed)
    : FDialog(parent, layoutName, helpId), m_desks(desks), m_parentFolder(parentFolder)
{
    m_settings.Take();
    m_deskList = InitDeskListBox(this, ID_DESK_LIST, ID_DESK_LABEL, false);
    SchemeComboBox::Attach(this, ID_SCHEME, nullptr, withMixed);
    // No parent (an empty text) makes a folder at the top level.
    m_parentList = FolderList::InitFromDialog(this, this, ID_PARENT, m_parentFolder, true, false, false, true);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_parentList)
            m_parentList->Browse();
    }, ID_BROWSE_PARENT);
    // Without a properties dialog the button stays disabled; NewFolderDlg::RunProperties tests the
    // same condition again.
    EnableControl(ID_PROPERTIES, CanRunProperties());
    Bind(wxEVT_BUTTON, &NewFolderDlgBase::OnToggle, this, ID_DESK_TOGGLE);
    Bind(wxEVT_BUTTON, &NewFolderDlgBase::OnAll, this, ID_DESK_ALL);
    Bind(wxEVT_BUTTON, &NewFolderDlgBase::OnNone, this, ID_DESK_NONE);
    Bind(wxEVT_BUTTON, &NewFolderDlgBase::OnNewDesk, this, ID_NEW_DESK);
    // Bound after the parent list is set up. The first UpdateControls comes from
    // TransferDataToWindow, later ones from edits to the parent text and from NewDesk.
    Bind(wxEVT_TEXT, &NewFolderDlgBase::OnParentChanged, this, ID_PARENT);
    Bind(wxEVT_CHOICE, &NewFolderDlgBase::OnSchemeChosen, this, ID_SCHEME);
    Bind(wxEVT_MENU, &NewFolderDlgBase::OnSchemeTip, this, CMD_SCHEME_TIP);
}

bool NewFolderDlgBase::CanRunProperties() { return GroupPropsDlgRunner::HasDialog(); }

// Used for presets, for the user's own choice and for values coming back from the properties, so
// each of these ways can bring up the tip.
void NewFolderDlgBase::SetScheme(SchemeUid uid)
{
    if (auto* scheme = FindControlOf<SchemeComboBox>(ID_SCHEME))
        scheme->Select(uid);
    // The test for 0 keeps "no scheme" from matching a setting that is itself 0. m_tipPosted stops
    // a second tip from being queued while one is waiting.
    if (uid != 0 && (uid == SchemeUid(GetParamInt(PRM_Schemes_BaseBinary)) ||
                     uid == SchemeUid(GetParamInt(PRM_Schemes_NewNzb))) && !m_tipPosted) {
        // Once per choice: the tip waits until the dialog runs.
        m_tipPosted = true;
        wxCommandEvent event(wxEVT_MENU, CMD_SCHEME_TIP);
        wxPostEvent(this, event);
    }
}

SchemeUid NewFolderDlgBase::GetShownScheme() const
{
    auto* scheme = FindControlOf<SchemeComboBox>(ID_SCHEME);
    return scheme ? scheme->GetSelectedScheme() : 0;
}

// Reads the scheme when the tip appears, not when it was posted, so a change made in between shows
// the later name. Clearing the flag first lets a choice made afterwards post a new tip.
void NewFolderDlgBase::ShowSchemeTip()
{
    m_tipPosted = false;
    const SchemeUid uid = GetShownScheme();
    const std::string name = g_schemeMgr.Get()->GetSchemeName(uid);
    ShowTipDlg(this, TIP_KIND_INFO, CMD_SCHEME_TIP, CMD_SCHEME_TIP, CMD_SCHEME_TIP, name.c_str(), name.c_str());
}

void NewFolderDlgBase::OnSchemeTip(wxCommandEvent&) { ShowSchemeTip(); }

// The scheme is already selected in the box; passing it through SetScheme serves to post the tip.
void NewFolderDlgBase::OnSchemeChosen(wxCommandEvent&) { SetScheme(GetShownScheme()); }

std::string NewFolderDlgBase::GetChooserText() const { return GetControlTextTrimmed(ID_PARENT, true); }

// Returns 0 both for an empty text and for a path that names no folder. ValidateFolderName tells
// the two apart, so callers must not take 0 alone as a wish for the top level.
FolderId NewFolderDlgBase::FindChooserFolder() const
{
    const std::string text = GetChooserText();
    if (text.empty())
        return 0;
    FolderTree* node = FindFolderByPath(text);
    return node ? node->GetFolder() : 0;
}

bool NewFolderDlgBase::TransferDataToWindow()
{
    if (m_deskList)
        m_deskList->SetChecked(m_desks);
    EnableControl(ID_NEW_DESK, true);
    UpdateControls();
    return true;
}

bool NewFolderDlgBase::TransferDataFromWindow()
{
    m_chosenScheme = GetShownScheme();
    // A subfolder takes the desks of its top-level folder: the ticks count only for a
    // folder at the top level.
    if (m_deskList && GetChooserText().empty()) {
        m_desks.clear();
        m_deskList->GetChecked(m_desks);
    }
    // May be 0 for an unknown path at this point; NewFolderDlg rejects that case in
    // ValidateFolderName before the value is used.
    m_chosenParent = FindChooserFolder();
    return true;
}

// With a parent entered, the desk controls and the New Desk button are disabled. With none, the
// button is enabled even if the list is empty, so that a first desk can be made.
void NewFolderDlgBase::UpdateControls()
{
    const bool noParent = GetChooserText().empty();
    EnableControl(ID_NEW_DESK, noParent);
    const bool desks = noParent && m_deskList && m_deskList->GetCount() > 0;
    for (int id : newfolderdlg::kDeskControls)
        EnableControl(id, desks);
}

void NewFolderDlgBase::NewDesk()
{
    const uint32_t uid = CreateDeskInBrowser();
    // A uid of 0 means no desk was created, and the existing ticks are then left alone.
    if (uid && m_deskList) {
        m_deskList->UncheckAll();
        m_deskList->AddDesk(uid);
    }
    // The first desk takes the list's count from 0 to 1, which is what enables the desk controls.
    UpdateControls();
}

void NewFolderDlgBase::OnToggle(wxCommandEvent&)
{
    if (m_deskList)
        m_deskList->ToggleCurrent();
}

void NewFolderDlgBase::OnAll(wxCommandEvent&)
{
    if (m_deskList)
        m_deskList->CheckAll();
}

void NewFolderDlgBase::OnNone(wxCommandEvent&)
{
    if (m_deskList)
        m_deskList->UncheckAll();
}

void NewFolderDlgBase::OnNewDesk(wxCommandEvent&) { NewDesk(); }

void NewFolderDlgBase::OnParentChanged(wxCommandEvent&) { UpdateControls(); }

// Checks run from the name alone to its place in the tree, and the first failure shows one message
// and returns false. The parent is looked up before the name is tested for being free, because
// that test depends on the folder that will hold it.
bool NewFolderDlgBase::ValidateFolderName(const std::string& name)
{
    const long style = wxOK | wxICON_EXCLAMATION;
    if (name.empty()) {
        MessageBoxMsg(this, style, 0, newfolderdlg::kMsgNameEmpty);
        return false;
    }
    uint32_t msgId = 0;
    // The leading colons pick the global function; without them the name would resolve to this
    // member.
    if (!::ValidateFolderName(name, msgId)) {
        // The folder manager's texts say what is wrong without the name.
        MessageBoxMsg(this, style, 0, msgId);
        return false;
    }
    FolderTree* parent = GetChooserText().empty() ? nullptr : FindFolderByPath(GetChooserText());
    if (!GetChooserText().empty() && !parent) {
        // A parent path that names no folder would put the folder at the top level
        // unasked.
        MessageBoxMsg(this, style, 0, newfolderdlg::kMsgNoSuchFolder, GetChooserText().c_str());
        FocusControl(ID_PARENT);
        return false;
    }
    // Names need to be free only among their future siblings, so a name used under another parent
    // is accepted.
    const bool free = parent ? parent->IsNameFree(name) : IsTopLevelNameFree(name);
    if (!free) {
        MessageBoxMsg(this, style, 0, newfolderdlg::kMsgNameTaken, name.c_str());
        return false;
    }
    return true;
}

// ---- NewFolderDlg -------------------------------------------------------------------

NewFolderDlg::NewFolderDlg(wxWindow* parent, int type, const std::string& name, std::set<uint32_t>& desks,
                           FolderId parentFolder)
    : NewFolderDlgBase(parent, NewFolderLayout(type), NewFolderHelpId(type), desks, parentFolder, false),
      m_type(type), m_presetName(name)
{
    // Only an empty name is replaced, so a name taken from the caller's path wins over the
    // standard text.
    if (m_presetName.empty() && type == NEWFOLDER_MAILBOX)
        m_presetName = Resources::GetString(newfolderdlg::kMsgInboxName);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunProperties(); }, ID_PROPERTIES);
}

bool NewFolderDlg::TransferDataToWindow()
{
    NewFolderDlgBase::TransferDataToWindow();
    SetEditText(ID_NAME, m_presetName, newfolderdlg::kMaxNameLength);
    SetScheme(NewFolderSchemePreset(m_type));
    return true;
}

bool NewFolderDlg::TransferDataFromWindow()
{
    NewFolderDlgBase::TransferDataFromWindow();
    const std::string name = GetControlText(ID_NAME);
    // The record is filled before the check, so after a rejected OK it already holds the rejected
    // name; the next OK overwrites it.
    m_record.folderName = name;
    m_record.Set32(GP_SCHEME, m_chosenScheme);
    if (!ValidateFolderName(name)) {
        FocusControl(ID_NAME);
        return false;
    }
    m_settings.WriteBack();
    return true;
}

// Copies the current name and scheme into the record first, so that it holds what is on screen
// rather than older values. Apply carries them the opposite way.
void NewFolderDlg::RunProperties()
{
    if (!CanRunProperties())
        return;
    m_record.folderName = GetControlText(ID_NAME);
    m_record.Set32(GP_SCHEME, GetShownScheme());
    Run run;
    run.title = Resources::GetString(kPropertiesTitle);
    run.mode = 2;
    run.parent = this;
    RunGroupPropsDlg(run);
}

// Goes through SetScheme instead of setting the box directly, so a scheme picked in the properties
// can bring up its tip as well.
void NewFolderDlg::Apply()
{
    SetEditText(ID_NAME, m_record.folderName, newfolderdlg::kMaxNameLength);
    SetScheme(m_record.Get32(GP_SCHEME));
}

// ---- entry points -------------------------------------------------------------------

FolderId RunNewFolderDlg(wxWindow* parent, int type, const std::string& path, std::set<uint32_t>& desks,
                         FolderId parentFolder)
{
    // The last part of the path becomes the name and the rest locates the parent: parts A, B, C
    // preset the name C and look up A, B. A parentFolder passed by the caller takes precedence
    // over that lookup, and an empty path leaves the name empty.
    std::string name;
    if (!path.empty()) {
        std::vector<std::string> parts;
        SplitFolderPath(path, parts);
        if (!parts.empty()) {
            name = parts.back();
            parts.pop_back();
        }
        if (!parentFolder && !parts.empty())
            parentFolder = GetFolderMgr()->FolderByPathParts(parts);
    }
    NewFolderDlg dialog(parent, type, name, desks, parentFolder);
    // Returns 0 on cancel, before the desk manager is called.
    if (dialog.RunModal() != ID_RESULT_OK)
        return 0;
    GroupPropsBase props(dialog.GetRecord());
    int row = -1;
    return GetDeskMgr()->CreateFolder(props, NewFolderSortOrder(type), false, desks, dialog.GetChosenParent(), row,
                                      0);
}

namespace newfolderdlg {

void RunFromBrowser(wxWindow* parent, const std::set<uint32_t>& desks, FolderId parentFolder)
{
    // RunNewFolderDlg takes its desks by non-const reference, so the browser's const set is copied
    // and stays unchanged.
    std::set<uint32_t> chosen = desks;
    RunNewFolderDlg(parent, NEWFOLDER_GENERAL, std::string(), chosen, parentFolder);
}

// Runs before main, so GetBrowserServices has to work during static initialisation.
struct InstallCommand {
    InstallCommand() { InstallNewFolderCommand(); }
} g_installCommand;

} // namespace newfolderdlg

void InstallNewFolderCommand() { GetBrowserServices().runNewFolderDlg = &newfolderdlg::RunFromBrowser; }
