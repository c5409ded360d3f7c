// The posting, sending, receiving, attachment-saving and attachment-directory pages.
#include "groups/props/PropPages.h"

#include "groups/props/PageControls.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/Path.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "compose/props/MsgPropsDlg.h"
#include "content/EncodingControls.h"
#include "settings/ProgramPaths.h"
#include "shell/app/MapiMgr.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/options/PropPageEnums.h"

#include <wx/dirdlg.h>

namespace filepages {

// Texts for the directory choices and their messages. The data directory's item is a format that
// takes the directory's own name.
constexpr uint32_t kMsgAbsoluteItem = 13515;
constexpr uint32_t kMsgDataDirItem = 13514;
constexpr uint32_t kMsgTempBase = 13516;
constexpr uint32_t kMsgAttachPreset = 13517;
constexpr uint32_t kMsgSubfolder = 13523;
constexpr uint32_t kMsgPathTooLong = 21421;
constexpr int kFitPath = 1;
// The largest signed 32-bit value, so a part size read as a number still fits the unsigned 32-bit
// splitSize field.
constexpr int kMaxPartSize = 2147483647;

// The last component of a directory, without its separator.
std::string OwnName(const std::string& directory)
{
    // The separator goes first, otherwise the search would find the final slash and return an
    // empty name. "/home/ann/News/" gives "News"; a path without a slash is returned whole.
    std::string path = StripTrailingSeparator(directory.c_str());
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace filepages

// ---- PostUsenetPanel

PostUsenetPanel::PostUsenetPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_POSTUSENET, defaults, false),
                     GroupPropPageHelpId(PAGE_POSTUSENET, defaults, false), proppages::Page(PAGE_POSTUSENET).titleId,
                     record, globals, defaults, proppages::Page(PAGE_POSTUSENET).mark)
{
}

// The first switch is a 16-bit field and the other two are single bytes. CheckData must use the
// same widths, because a 16-bit write at 501 would also change the byte at 502.
void PostUsenetPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    SetCheck(7468, Record().Get16(468) != 0);
    SetCheck(7500, Record().Get8(501) != 0);
    SetCheck(7501, Record().Get8(503) != 0);
    UpdateEnabling();
}

// The first box needs more than own settings: it is also disabled while MAPI is enabled.
void PostUsenetPanel::UpdateEnabling()
{
    const bool on = EnabledByOwnSettings();
    // The mail copy goes through the program's own mail, which the system's mail
    // client would replace.
    EnableControl(7468, on && !MapiMgrX::IsMapiEnabled());
    EnableControl(7500, on);
    EnableControl(7501, on);
}

// The boxes are stored as 1 or 0 whether they are enabled or not, so any other nonzero value in
// the record becomes 1.
bool PostUsenetPanel::CheckData()
{
    GroupPropPanel::CheckData();
    Record().Set16(468, GetCheck(7468) ? 1 : 0);
    Record().Set8(501, GetCheck(7500) ? 1 : 0);
    Record().Set8(503, GetCheck(7501) ? 1 : 0);
    return true;
}

// ---- SendFilePanel

wxBEGIN_EVENT_TABLE(SendFilePanel, GroupPropPanel) EVT_CHECKBOX(SendFilePanel::ID_SPLIT, SendFilePanel::OnSplit)
    EVT_TEXT(SendFilePanel::ID_PART_SIZE, SendFilePanel::OnPartChanged)
        EVT_CHOICE(SendFilePanel::ID_FORMAT, SendFilePanel::OnPartChanged) wxEND_EVENT_TABLE()

            SendFilePanel::SendFilePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, bool email)
    : GroupPropPanel(GroupPropPageLayout(email ? PAGE_SENDFILE_EMAIL : PAGE_SENDFILE_USENET, defaults, false),
                     GroupPropPageHelpId(email ? PAGE_SENDFILE_EMAIL : PAGE_SENDFILE_USENET, defaults, false),
                     proppages::Page(email ? PAGE_SENDFILE_EMAIL : PAGE_SENDFILE_USENET).titleId, record, globals,
                     defaults, proppages::Page(email ? PAGE_SENDFILE_EMAIL : PAGE_SENDFILE_USENET).mark),
      m_email(email)
{
}

// One class serves the e-mail and the Usenet page, so the title is set at run time. The part size
// runs from 1024 to the 32-bit limit, whose ten digits match the last argument.
void SendFilePanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    SetControlText(ID_TITLE, GetTitle());
    SetupDispositionComboBox(GetWindow(), ID_DISPOSITION, 0);
    proppages::SetupNumber(*this, ID_PART_SIZE, 1024, filepages::kMaxPartSize, 10);
}

void SendFilePanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    // The settings are unpacked from the record's bytes at offset Block() into a local copy.
    // Changes reach the record only when CheckData packs a block again.
    const SendFormat block = SendFormat::From(Record().Image() + Block());
    if (auto* format = FindControlOf<MsgFmtComboBox>(ID_FORMAT)) {
        format->SetForEmail(m_email);
        format->SelectEnum(EncodingMgr::MSGFMT(block.encoding));
    }
    SetCheck(7497, block.second != 0);
    proppages::Select<DispositionComboBox>(*this, ID_DISPOSITION, EncodingMgr::DISPOSITION(block.third));
    // Read noSplit by its use, not its name: a nonzero value checks the split box, and a checked
    // box is what enables the part size.
    SetCheck(ID_SPLIT, block.noSplit != 0);
    SetCheck(7496, block.text != 0);
    SetCheck(7499, block.switch9 != 0);
    proppages::SetNumber(*this, ID_PART_SIZE, long(block.splitSize));
    // The description is computed from the format and size controls, so it follows once both have
    // been filled. The enabling after it likewise needs the split box already set.
    RefreshPartText();
    UpdateEnabling();
}

// The casts give the braced lists a single element type; a mix of int and the page's enumerators
// would not let the compiler deduce one.
void SendFilePanel::UpdateEnabling()
{
    const bool on = EnabledByOwnSettings();
    for (int id : {7488, int(ID_FORMAT), 7490, int(ID_DISPOSITION), 7497, 7498, int(ID_SPLIT), 7496, 7499})
        EnableControl(id, on);
    // The part-size controls need both own settings and a checked split box.
    for (int id : {7493, int(ID_PART_SIZE), int(ID_PART_TEXT)})
        EnableControl(id, on && GetCheck(ID_SPLIT));
}

// Starts from the stored block and replaces the fields that have controls, so a box without a
// selection keeps the stored format or disposition.
bool SendFilePanel::CheckData()
{
    GroupPropPanel::CheckData();
    SendFormat block = SendFormat::From(Record().Image() + Block());
    block.encoding = uint16_t(proppages::Selected<MsgFmtComboBox>(*this, ID_FORMAT, block.encoding));
    block.second = GetCheck(7497) ? 1 : 0;
    block.third = uint16_t(proppages::Selected<DispositionComboBox>(*this, ID_DISPOSITION, block.third));
    block.noSplit = GetCheck(ID_SPLIT) ? 1 : 0;
    block.text = GetCheck(7496) ? 1 : 0;
    block.switch9 = GetCheck(7499) ? 1 : 0;
    block.splitSize = uint32_t(proppages::GetNumber(*this, ID_PART_SIZE, long(block.splitSize)));
    // To() packs the block into 14 bytes, which are then written one at a time at the offset
    // UpdateControls read from. Size and offset must match what From() unpacks.
    uint8_t bytes[14];
    block.To(bytes);
    for (size_t i = 0; i < sizeof bytes; ++i)
        Record().Set8(Block() + i, bytes[i]);
    return true;
}

// Uses the controls rather than the record, so the text follows the input while the user is still
// typing. A missing selection or number counts as 0.
void SendFilePanel::RefreshPartText()
{
    const int encoding = int(proppages::Selected<MsgFmtComboBox>(*this, ID_FORMAT, 0));
    SetControlText(ID_PART_TEXT, SplitDescription(encoding, proppages::GetNumber(*this, ID_PART_SIZE, 0)));
}

// The split box governs the part-size controls, so they are enabled or disabled at once.
void SendFilePanel::OnSplit(wxCommandEvent&)
{
    UpdateEnabling();
    SetModified();
}

void SendFilePanel::OnPartChanged(wxCommandEvent&)
{
    RefreshPartText();
    SetModified();
}

// ---- ReceiveFilePanel

namespace filepages {

// The switches of the receiving page: check box, byte of the record.
const struct {
    // Pairs a check box with its byte in the record. Loading, enabling and storing loop over this
    // one table, so a switch added here is covered by the three of them.
    int id;
    size_t offset;
} kReceiveSwitches[] = {{7533, 602}, {7534, 600}, {7535, 598}, {7538, 603}, {7539, 601}, {7540, 599}, {7542, 611}};

} // namespace filepages

// Box 7534 needs a handler because box 7541 is enabled through it.
wxBEGIN_EVENT_TABLE(ReceiveFilePanel, GroupPropPanel) EVT_CHECKBOX(7534, ReceiveFilePanel::OnSwitch) wxEND_EVENT_TABLE()

    ReceiveFilePanel::ReceiveFilePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_RECEIVEFILE, defaults, false),
                     GroupPropPageHelpId(PAGE_RECEIVEFILE, defaults, false),
                     proppages::Page(PAGE_RECEIVEFILE).titleId, record, globals, defaults,
                     proppages::Page(PAGE_RECEIVEFILE).mark)
{
}

// Box 7541 is kept out of the table because its byte has the opposite sense. The boxes are set
// before UpdateEnabling, which reads 7534.
void ReceiveFilePanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    for (const auto& s : filepages::kReceiveSwitches)
        SetCheck(s.id, Record().Get8(s.offset) != 0);
    // Shown the other way round: checked while the byte is 0.
    SetCheck(7541, Record().Get8(595) == 0);
    SetCheck(7543, Globals().requireFilenameWithTag);
    UpdateEnabling();
}

void ReceiveFilePanel::UpdateEnabling()
{
    const bool on = EnabledByOwnSettings();
    for (const auto& s : filepages::kReceiveSwitches)
        EnableControl(s.id, on);
    // Both conditions count: with own settings off, 7541 stays disabled even if 7534 is checked.
    // Box 7543 is not handled here, as it holds a global switch.
    EnableControl(7541, on && GetCheck(7534));
    SetModified();
}

bool ReceiveFilePanel::CheckData()
{
    GroupPropPanel::CheckData();
    for (const auto& s : filepages::kReceiveSwitches)
        Record().Set8(s.offset, GetCheck(s.id) ? 1 : 0);
    // Inverted to match UpdateControls: a checked box writes 0, an unchecked one 1.
    Record().Set8(595, GetCheck(7541) ? 0 : 1);
    Globals().requireFilenameWithTag = GetCheck(7543);
    return true;
}

// No separate SetModified is needed, because UpdateEnabling ends with that call.
void ReceiveFilePanel::OnSwitch(wxCommandEvent&) { UpdateEnabling(); }

// ---- SaveAttachPanel

wxBEGIN_EVENT_TABLE(SaveAttachPanel, GroupPropPanel) EVT_RADIOBOX(7521, SaveAttachPanel::OnMode) wxEND_EVENT_TABLE()

    SaveAttachPanel::SaveAttachPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_SAVEATTACH, defaults, false),
                     GroupPropPageHelpId(PAGE_SAVEATTACH, defaults, false), proppages::Page(PAGE_SAVEATTACH).titleId,
                     record, globals, defaults, proppages::Page(PAGE_SAVEATTACH).mark)
{
}

void SaveAttachPanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    SetupEdit(GetWindow(), 7526, false, false, kMaxPatterns);
}

// Mixes values of the record with one global, the name conversion mode. The auto-save mode must be
// selected before UpdateEnabling, which reads it from the radio box.
void SaveAttachPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    proppages::Select<AutoSaveModeRadioBox>(*this, 7521, GroupPropsBase::AUTOSAVEMODE(Record().Get16(GP_AUTOSAVE_MODE)));
    SetControlText(7526, Record().saveTypes);
    proppages::Select<AttDupNameChoice>(*this, 7529, ATTDUPNAMEVALUE(Record().Get8(596)));
    proppages::Select<AttErrChoice>(*this, 7531, ATTERRVALUE(Record().Get8(597)));
    SetCheck(7532, Record().Get8(594) != 0);
    SetCheck(7527, Record().Get16(458) != 0);
    proppages::Select<AttNameConversionChoice>(*this, 7537, ATTNAMECONVERSIONMODE(Globals().nameConversionMode));
    UpdateEnabling();
}

void SaveAttachPanel::UpdateEnabling()
{
    const bool on = EnabledByOwnSettings();
    for (int id : {7520, 7521, 7527, 7528, 7529, 7530, 7531, 7532})
        EnableControl(id, on);
    // The file patterns matter in one mode only, so their label and edit are enabled just for the
    // listed types. The mode is taken from the control, so a click takes effect before anything is
    // stored.
    const bool listed = proppages::Selected<AutoSaveModeRadioBox>(*this, 7521, 0) == GroupPropsBase::AUTOSAVE_LISTED_TYPES;
    EnableControl(7525, on && listed);
    EnableControl(7526, on && listed);
    SetModified();
}

bool SaveAttachPanel::CheckData()
{
    GroupPropPanel::CheckData();
    Record().Set16(GP_AUTOSAVE_MODE,
                   uint16_t(proppages::Selected<AutoSaveModeRadioBox>(*this, 7521, Record().Get16(GP_AUTOSAVE_MODE))));
    // Without the edit the record keeps its patterns instead of having them emptied.
    if (auto* patterns = FindControlOf<FEdit>(7526))
        Record().saveTypes = patterns->GetText();
    Record().Set8(596, uint8_t(proppages::Selected<AttDupNameChoice>(*this, 7529, Record().Get8(596))));
    Record().Set8(597, uint8_t(proppages::Selected<AttErrChoice>(*this, 7531, Record().Get8(597))));
    Record().Set8(594, GetCheck(7532) ? 1 : 0);
    Record().Set16(458, GetCheck(7527) ? 1 : 0);
    Globals().nameConversionMode =
        int32_t(proppages::Selected<AttNameConversionChoice>(*this, 7537, uint32_t(Globals().nameConversionMode)));
    return true;
}

// Selecting another mode can enable or disable the pattern edit; UpdateEnabling marks the page as
// modified as well.
void SaveAttachPanel::OnMode(wxCommandEvent&) { UpdateEnabling(); }

// ---- directory settings

bool attachdir::IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Joins the setting into a full directory. Nothing is put between the parts, so base and dataDir
// must end with a separator: "/home/ann/" and "News" give "/home/ann/News" before normalising. A
// mode other than the two relative ones takes the text as it is.
std::string attachdir::FullPath(int mode, const std::string& text, const std::string& base, const std::string& dataDir)
{
    switch (mode) {
    case BELOW_BASE: return NormalizeDirectory((base + text).c_str());
    case BELOW_DATA: return NormalizeDirectory((dataDir + text).c_str());
    default: return NormalizeDirectory(text.c_str());
    }
}

// The reverse of FullPath: splits a chosen directory into mode and text. Only the directory of the
// current mode is tried, so a choice outside it becomes absolute even if it lies below the other
// one.
void attachdir::SettingForChosen(int mode, const std::string& chosen, const std::string& base,
                                 const std::string& dataDir, int& newMode, std::string& text)
{
    // File names are case-sensitive here: "/home/Ann" does not lie below "/home/ann".
    const std::string path = NormalizeDirectory(chosen.c_str());
    const std::string& below = mode == BELOW_BASE ? base : dataDir;
    // Compares the leading characters only. The separator at the end of the directory keeps
    // "/home/annex/" from matching "/home/ann/". With "/home/ann/" as the base,
    // "/home/ann/News/in" leaves a text starting "News/in".
    if ((mode == BELOW_BASE || mode == BELOW_DATA) && !below.empty() && path.compare(0, below.size(), below) == 0) {
        newMode = mode;
        text = path.substr(below.size());
        return;
    }
    newMode = ABSOLUTE;
    text = path;
}

// ---- AttachPanel::EditItem

AttachPanel::EditItem::EditItem(AttachPanel& page, const Descriptor& descriptor, std::string base)
    : ControlPanel(page.GetWindow(), 0), m_page(page), m_descriptor(descriptor), m_base(std::move(base))
{
}

// Fills the choice with the modes as item data, so later code works with modes and not with list
// positions. An empty base label leaves the first item out, which moves the others up.
void AttachPanel::EditItem::Create()
{
    if (auto* modes = FindControlOf<FChoice>(m_descriptor.modeId)) {
        modes->Clear();
        const std::string base0 = Base0Label();
        if (!base0.empty())
            modes->AppendWithData(base0, attachdir::BELOW_BASE);
        modes->AppendWithData(m_page.DataDirLabel(), attachdir::BELOW_DATA);
        modes->AppendWithData(Resources::GetString(filepages::kMsgAbsoluteItem), attachdir::ABSOLUTE);
    }
}

void AttachPanel::EditItem::Load()
{
    // The mode is used as an index into m_texts, so a stored value outside 0 to 2 is pulled into
    // range: 7 becomes 2.
    m_mode = std::clamp(StoredMode(), 0, 2);
    // Only the stored mode's slot is replaced. The others keep the presets from the constructor,
    // which appear when the user switches to those modes.
    m_texts[m_mode] = StoredText();
    // What "unchanged" is measured against when the page is left.
    for (int mode = 0; mode < 3; ++mode)
        m_loadedTexts[mode] = m_texts[mode];
    if (auto* modes = FindControlOf<FChoice>(m_descriptor.modeId))
        modes->SelectItemData(ItemValue(m_mode));
    SetControlText(m_descriptor.pathId, m_texts[m_mode]);
    RefreshLabels();
}

std::string AttachPanel::EditItem::FullPath(const std::string& text) const
{
    return attachdir::FullPath(m_mode, text, m_base, m_page.DataDir());
}

// Each mode has its own text, so switching there and back brings the earlier input back.
void AttachPanel::EditItem::OnModeChanged()
{
    auto* modes = FindControlOf<FChoice>(m_descriptor.modeId);
    if (!modes || modes->GetSelection() == wxNOT_FOUND)
        return;
    // The text must be saved before m_mode changes; afterwards it would land in the slot of the
    // new mode and overwrite that one's text.
    m_texts[m_mode] = GetControlText(m_descriptor.pathId);
    m_mode = int(modes->GetSelectedItemData());
    SetControlText(m_descriptor.pathId, m_texts[m_mode]);
    RefreshLabels();
}

// The label above the path depends on whether the text is a whole path or a part below another
// directory. The resolved path is refreshed with it, as it depends on the mode too.
void AttachPanel::EditItem::RefreshLabels()
{
    SetControlTextRes(m_descriptor.pathLabelId,
                      m_mode == attachdir::ABSOLUTE ? m_descriptor.absoluteLabel : m_descriptor.relativeLabel);
    RefreshPath();
}

void AttachPanel::EditItem::RefreshPath() { SetControlTextFitted(m_descriptor.resolvedId, FullPathForDisplay(), filepages::kFitPath); }

// Opens the chooser at the directory currently typed, not the stored one. Cancelling returns false
// with the item unchanged, which lets OnItemEvent leave the page unmodified.
bool AttachPanel::EditItem::Browse()
{
    const std::string start = StripTrailingSeparator(FullPath(GetControlText(m_descriptor.pathId)).c_str());
    wxDirDialog chooser(m_page.GetWindow(), AnsiToWx(Resources::GetString(m_descriptor.browseTitle)), AnsiToWx(start),
                        wxDD_DEFAULT_STYLE);
    if (RunModalThroughHook(&chooser, "wxDirDialog", 0, [&chooser] { return chooser.ShowModal(); }) != wxID_OK)
        return false;
    TakeChosen(WxToAnsi(chooser.GetPath()));
    return true;
}

// Takes over a chosen directory, which may turn a relative mode into the absolute one. The slot of
// the mode left behind keeps its text.
void AttachPanel::EditItem::TakeChosen(const std::string& chosen)
{
    int mode = m_mode;
    std::string text;
    attachdir::SettingForChosen(m_mode, chosen, m_base, m_page.DataDir(), mode, text);
    // Set before the labels are refreshed, since both the label and the resolved path are worked
    // out from m_mode.
    m_mode = mode;
    m_texts[mode] = text;
    if (auto* modes = FindControlOf<FChoice>(m_descriptor.modeId))
        modes->SelectItemData(ItemValue(mode));
    SetControlText(m_descriptor.pathId, text);
    RefreshLabels();
}

// Returns false if the page has to stay open. In the cases that return true the mode and text have
// been stored; in the failing ones the record or globals keep their values.
bool AttachPanel::EditItem::Validate(wxWindow* parent, bool check)
{
    const std::string text = GetControlText(m_descriptor.pathId);
    // Without checking, the text is stored as typed: the directory is neither tested nor created.
    if (!check) {
        Store(m_mode, text);
        return true;
    }
    const std::string path = FullPath(text);
    if (m_mode == attachdir::ABSOLUTE && !attachdir::IsAbsolute(path)) {
        MessageBoxMsg(parent, wxOK | wxICON_EXCLAMATION, 0, m_descriptor.invalidMsg, text.c_str());
        FocusControl(m_descriptor.pathId);
        return false;
    }
    // A result of 2 is taken as a directory that already exists, so there is nothing to ask or
    // create. The trailing separator is removed for the test.
    if (Path::Exists(StripTrailingSeparator(path.c_str()).c_str()) == 2) {
        Store(m_mode, text);
        return true;
    }
    // A relative directory the page was opened with is made without a question.
    const bool unchanged = m_mode != attachdir::ABSOLUTE && path == FullPath(m_loadedTexts[m_mode]);
    if (!unchanged &&
        MessageBoxMsg(parent, wxYES_NO | wxICON_QUESTION, 0, m_descriptor.createQueryMsg, path.c_str()) != ID_RESULT_YES) {
        // Answering no declines the creation, not the setting: the path is stored and the page may
        // close without the directory existing.
        Store(m_mode, text);
        return true;
    }
    // A failed creation keeps the page open with the focus on the path, and nothing is stored.
    if (!CreateDirectoryTree(path)) {
        MessageBoxMsg(parent, wxOK | wxICON_EXCLAMATION, 0, m_descriptor.createFailMsg, path.c_str());
        FocusControl(m_descriptor.pathId);
        return false;
    }
    Store(m_mode, text);
    return true;
}

// ---- AttachPanel::AttachEditItem

const AttachPanel::Descriptor AttachPanel::kAttachItem = {7504,  7505,  7506,  7508,  7509,  13519,
                                                          13520, 11071, 13531, 13527, 13528, 7511};
// These control ids start at 7513, above those of kAttachItem, which end at 7511. OnItemEvent
// relies on this order to tell the two items apart.
const AttachPanel::Descriptor AttachPanel::kTempItem = {7513,  7514,  7515,  7517,  7518,  13521,
                                                        13522, 11072, 13532, 13529, 13530, 7519};

// The base is the documents directory. The preset fills the slot for a directory below it, and
// Load replaces it if that is the stored mode.
AttachPanel::AttachEditItem::AttachEditItem(AttachPanel& page) : EditItem(page, kAttachItem, MyDocumentsPath())
{
    m_texts[attachdir::BELOW_BASE] = Resources::GetString(filepages::kMsgAttachPreset);
}

// The subfolder box comes first because EditItem::Load ends by showing the resolved path, and
// FullPathForDisplay reads this box.
void AttachPanel::AttachEditItem::Load()
{
    SetCheck(ID_SUBFOLDER, m_page.Record().Get16(GP_ATTACH_SUBDIR) != 0);
    EditItem::Load();
}

std::string AttachPanel::AttachEditItem::Base0Label() const { return filepages::OwnName(m_base); }

int AttachPanel::AttachEditItem::StoredMode() const { return m_page.Record().Get16(GP_ATTACH_DIR_MODE); }

std::string AttachPanel::AttachEditItem::StoredText() const { return m_page.Record().GetText(GP_ATTACH_DIR, 256); }

// Adds the subfolder for display only. EditItem::Validate works with FullPath, so the subfolder is
// neither tested nor created there.
std::string AttachPanel::AttachEditItem::FullPathForDisplay() const
{
    std::string path = EditItem::FullPathForDisplay();
    if (GetCheck(ID_SUBFOLDER))
        path += Resources::GetString(filepages::kMsgSubfolder) + "/";
    return path;
}

// Writes mode, text and subfolder switch together, since the three describe one directory. The
// size given to SetText is one more than the longest text Validate lets through.
void AttachPanel::AttachEditItem::Store(int mode, const std::string& text)
{
    m_page.Record().Set16(GP_ATTACH_DIR_MODE, uint16_t(mode));
    m_page.Record().SetText(GP_ATTACH_DIR, kMaxTextBytes + 1, text);
    m_page.Record().Set16(GP_ATTACH_SUBDIR, GetCheck(ID_SUBFOLDER) ? 1 : 0);
}

// The length is tested before the base class runs, and even when check is false, because that path
// stores the text as well.
bool AttachPanel::AttachEditItem::Validate(wxWindow* parent, bool check)
{
    // The edit counts characters, the record's field bytes: a longer text would lose
    // its end, or be cut inside a character.
    const std::string text = GetControlText(m_descriptor.pathId);
    if (text.size() > kMaxTextBytes) {
        MessageBoxMsg(parent, wxOK | wxICON_EXCLAMATION, 0, filepages::kMsgPathTooLong, int(kMaxTextBytes));
        FocusControl(m_descriptor.pathId);
        return false;
    }
    return EditItem::Validate(parent, check);
}

// ---- AttachPanel::TempEditItem

AttachPanel::TempEditItem::TempEditItem(AttachPanel& page) : EditItem(page, kTempItem, SystemTempPath())
{
    // Preset for a directory below the data directory: with "/home/ann/data/" there it would
    // resolve to "/home/ann/data/temp".
    m_texts[attachdir::BELOW_DATA] = "temp";
}

std::string AttachPanel::TempEditItem::Base0Label() const { return Resources::GetString(filepages::kMsgTempBase); }

// Mode and text of the temporary directory live in the globals, so unlike the attachment directory
// they don't depend on the folder's own settings.
int AttachPanel::TempEditItem::StoredMode() const { return m_page.Globals().tempRoot; }

std::string AttachPanel::TempEditItem::StoredText() const { return m_page.Globals().tempDir; }

void AttachPanel::TempEditItem::Store(int mode, const std::string& text)
{
    m_page.Globals().tempRoot = mode;
    m_page.Globals().tempDir = text;
}

// ---- AttachPanel

wxBEGIN_EVENT_TABLE(AttachPanel, GroupPropPanel) EVT_CHOICE(7504, AttachPanel::OnItemEvent)
    EVT_CHOICE(7513, AttachPanel::OnItemEvent) EVT_TEXT(7506, AttachPanel::OnItemEvent)
        EVT_TEXT(7515, AttachPanel::OnItemEvent) EVT_CHECKBOX(7510, AttachPanel::OnItemEvent)
            EVT_BUTTON(7511, AttachPanel::OnItemEvent) EVT_BUTTON(7519, AttachPanel::OnItemEvent) wxEND_EVENT_TABLE()

                AttachPanel::AttachPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_ATTACH, defaults, false),
                     GroupPropPageHelpId(PAGE_ATTACH, defaults, false), proppages::Page(PAGE_ATTACH).titleId, record,
                     globals, defaults, proppages::Page(PAGE_ATTACH).mark),
      m_dataDir(HomePath("")),
      m_dataDirLabel(Format(Resources::GetString(filepages::kMsgDataDirItem).c_str(),
                            filepages::OwnName(m_dataDir).c_str()))
{
}

AttachPanel::~AttachPanel() = default;

// The items work on the page's window, so they can't be made before it exists. Both choices are
// filled here, ahead of the first Load, which selects among their items.
void AttachPanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    m_attach = std::make_unique<AttachEditItem>(*this);
    m_temp = std::make_unique<TempEditItem>(*this);
    m_attach->Create();
    m_temp->Create();
    // This limit counts characters. AttachEditItem::Validate applies the same number to bytes,
    // which catches texts with multi-byte characters.
    SetupEdit(GetWindow(), kAttachItem.pathId, false, false, int(AttachEditItem::kMaxTextBytes));
}

// Ends the items that hold on to the page's window. CheckData and OnItemEvent test for null
// pointers and do nothing with the items from then on.
void AttachPanel::OnClosing()
{
    m_attach.reset();
    m_temp.reset();
}

// Needs the items made in OnWindowCreated; the pointers are not tested here.
void AttachPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    m_attach->Load();
    m_temp->Load();
    UpdateEnabling();
}

void AttachPanel::UpdateEnabling()
{
    // The range covers the attachment directory's controls. Those of the temporary directory, from
    // 7513 on, stay usable because they edit a global setting.
    for (int id = 7503; id <= 7511; ++id)
        EnableControl(id, EnabledByOwnSettings());
}

bool AttachPanel::CheckData()
{
    GroupPropPanel::CheckData();
    if (!m_attach || !m_temp)
        return true;
    // The attachment directory is checked only where it applies, the temporary one in every case.
    // The first failure stops the test, so one message appears at a time; if the second item
    // fails, the first has already been stored.
    return m_attach->Validate(GetWindow(), EnabledByOwnSettings()) && m_temp->Validate(GetWindow(), true);
}

void AttachPanel::OnItemEvent(wxCommandEvent& event)
{
    // Both items share this handler, and the id decides: 7511 goes to the attachment item, 7513
    // and above to the temporary one.
    EditItem* item = event.GetId() >= kTempItem.modeId ? static_cast<EditItem*>(m_temp.get())
                                                       : static_cast<EditItem*>(m_attach.get());
    // Guards against events that arrive while the items don't exist, before OnWindowCreated has
    // made them or after OnClosing.
    if (!item)
        return;
    switch (event.GetEventType() == wxEVT_CHOICE     ? 0
            : event.GetEventType() == wxEVT_BUTTON ? 1
                                                   : 2) {
    case 0: item->OnModeChanged(); break;
    case 1:
        // A cancelled chooser changes nothing, so the page must not be marked as modified.
        if (!item->Browse())
            return;
        break;
    // Typing and the subfolder box both end up here: the mode stays the same and only the resolved
    // path has to be shown anew.
    default: item->RefreshPath(); break;
    }
    SetModified();
}
