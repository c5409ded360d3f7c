// The name and icon, display, HTML, locale, message view and introduction pages.
#include "groups/props/PropPages.h"

#include "groups/props/PageControls.h"

#include "base/Format.h"
#include "base/Path.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/FolderTree.h"
#include "content/LocaleControls.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "store/SchemeMgr.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/options/OverrideCheck.h"
#include "ui/options/PropPageEnums.h"
#include "ui/store/FolderIconComboBox.h"
#include "ui/store/SchemeComboBox.h"

#include <wx/combobox.h>

namespace displaypages {

// Message ids of this page group. CheckName returns the first two as its result, so 0 has to stay
// free as its value for an acceptable name.
constexpr uint32_t kMsgNameEmpty = 10990;
constexpr uint32_t kMsgNameTaken = 10991;
constexpr uint32_t kMsgSeveralFolders = 11937;
// A format text that takes one string: IntrosPanel::UpdateControls puts the inherited introduction
// into it, so the item shows what the folder would get.
constexpr uint32_t kMsgInheritedIntro = 12431;
constexpr uint32_t kMsgMixed = 12045;
// The title of the defaults' and a scheme's page.
constexpr int kTitleFolderPage = 11928;
constexpr int kFitPath = 1;

// Defaults and schemes have layouts of their own, so the mode is reduced here to the one question
// the layout table asks: scheme or not.
const char* NameIconLayout(bool defaults, int mode)
{
    return GroupPropPageLayout(PAGE_NAMEICON, defaults, IsSchemeMode(mode));
}

// Defaults and schemes share the title registered for the page; a folder's page takes
// kTitleFolderPage instead.
int NameIconTitle(bool defaults, int mode)
{
    return defaults || IsSchemeMode(mode) ? proppages::Page(PAGE_NAMEICON).titleId : kTitleFolderPage;
}

// A boolean radio box of two items: the first stands for a value that is not 0.
void SelectSwitch(ControlPanel& page, int box, int onItem, int offItem, bool on)
{
    if (auto* radio = page.FindControlOf<FRadioBox>(box))
        radio->SelectItemId(on ? onItem : offItem);
}

// Turns the selection back into 1 or 0, the counterpart of SelectSwitch. Anything selected other
// than onItem gives 0; a missing box or one without a selection gives the fallback, so the
// caller's value survives.
uint16_t SwitchValue(const ControlPanel& page, int box, int onItem, uint16_t fallback)
{
    auto* radio = page.FindControlOf<FRadioBox>(box);
    if (!radio || radio->GetSelectedItemId() < 0)
        return fallback;
    return radio->GetSelectedItemId() == onItem ? 1 : 0;
}

} // namespace displaypages

// ---- NameIconPanel

wxBEGIN_EVENT_TABLE(NameIconPanel, GroupPropPanel) EVT_CHOICE(NameIconPanel::ID_SCHEME, NameIconPanel::OnScheme)
    wxEND_EVENT_TABLE()

        NameIconPanel::NameIconPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, int mode,
                                     FolderId folder)
    : GroupPropPanel(displaypages::NameIconLayout(defaults, mode),
                     GroupPropPageHelpId(PAGE_NAMEICON, defaults, IsSchemeMode(mode)),
                     displaypages::NameIconTitle(defaults, mode), record, globals, defaults,
                     proppages::Page(PAGE_NAMEICON).mark, !defaults && IsSeveralFoldersMode(mode)),
      m_folder(folder), m_folderPage(!defaults && !IsSchemeMode(mode)),
      m_schemesDiffer(IsSeveralFoldersMode(mode) && record.Get32(GP_SCHEME) == SCHEME_NOT_FIXED),
      m_fixedName(m_folderPage && !IsDirectMode(mode)), m_initialName(record.folderName)
{
}

// The base class goes first. The folder-only controls are then set up under m_folderPage, since
// the layouts for defaults and schemes are chosen separately and those modes have no folder behind
// them.
void NameIconPanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    if (m_folderPage) {
        if (auto* name = FindControlOf<FEdit>(ID_NAME))
            name->Setup(false, false, kMaxName);
        // UpdateControls and CheckData look this control up as a SchemeComboBox, so it is attached
        // here, before either runs. m_schemesDiffer is set when several folders are edited and the
        // record holds SCHEME_NOT_FIXED.
        SchemeComboBox::Attach(GetWindow(), ID_SCHEME, Record().baseScheme, m_schemesDiffer);
        // Several folders have no common name to edit. The box stays visible but disabled, and
        // UpdateControls fills it with a general text instead.
        if (IsMulti()) {
            EnableControl(ID_NAME_LABEL, false);
            EnableControl(ID_NAME, false);
        }
        // The index and data files belong to one folder, the one in m_folder. With several
        // folders, or with a name that can't be edited here, their paths and sizes are hidden, and
        // UpdateControls skips filling them under the same condition.
        if (IsMulti() || m_fixedName)
            for (int id : {ID_FILES_LABEL, ID_INDEX_PATH, ID_DATA_PATH, ID_INDEX_SIZE, ID_DATA_SIZE})
                ShowEnableControl(id, false);
    }
    m_icon = FolderIconComboBox::FromDialog(GetWindow(), ID_ICON, false);
}

// Fills the controls from the record. Enabling comes last because it depends on the state the base
// class has just loaded.
void NameIconPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    if (m_folderPage) {
        SetControlText(ID_NAME, OneFolder() ? Record().folderName
                                            : Resources::GetString(displaypages::kMsgSeveralFolders));
        if (auto* scheme = FindControlOf<SchemeComboBox>(ID_SCHEME))
            scheme->Select(Record().Get32(GP_SCHEME));
        if (OneFolder() && !m_fixedName) {
            const struct {
                const char* suffix;
                int path, size;
            } files[] = {{".IDX", ID_INDEX_PATH, ID_INDEX_SIZE}, {".DAT", ID_DATA_PATH, ID_DATA_SIZE}};
            for (const auto& file : files) {
                // Both file names are built from the folder id as FormatHex8 writes it, plus the
                // suffix, and are placed in the home directory. Renaming a folder therefore has no
                // effect on the paths shown.
                const std::string path = HomePath(FormatHex8(m_folder) + file.suffix);
                SetControlTextFitted(file.path, path, displaypages::kFitPath);
                SetControlText(file.size, FormatByteSize(GetFileSize64(path.c_str()), true, 0));
            }
        }
    }
    if (m_icon) {
        // The icon is read back after it is set, rather than copied from the record, because the
        // box may show another icon than the number it was given. CheckData compares with
        // m_shownIcon to tell a real choice from an untouched box.
        m_icon->SetIcon(Record().Get32(GP_ICON));
        m_shownIcon = m_icon->GetIcon();
    }
    UpdateEnabling();
}

// Label and box follow the page's own-settings state together. The name and scheme controls are
// left out, as neither is an overridable setting of this page.
void NameIconPanel::UpdateEnabling()
{
    const bool on = EnabledByOwnSettings();
    EnableControl(ID_ICON_LABEL, on);
    EnableControl(ID_ICON, on);
}

// Returns 0 for an acceptable name, otherwise the id of the message to show. The cheap tests come
// first: empty, then the general rules of ValidateFolderName, which supplies its own message id,
// then the search among the siblings.
uint32_t NameIconPanel::CheckName(const std::string& name, bool changed) const
{
    if (name.empty())
        return displaypages::kMsgNameEmpty;
    uint32_t msgId = 0;
    if (!ValidateFolderName(name, msgId))
        return msgId;
    // An unchanged name is not looked up. Without a node or a parent there is nothing to search,
    // and the name passes this step.
    if (changed) {
        // Among the folder's siblings (the top-level folders for one at the top).
        FolderTree* node = GetFolderNode(m_folder);
        FolderTree* parent = node ? node->GetParent() : nullptr;
        FolderTree* holder = parent ? parent->FindChild(name) : nullptr;
        // Finding the folder itself under the name is no clash; another node has to hold it.
        if (holder && holder != node)
            return displaypages::kMsgNameTaken;
    }
    return 0;
}

// Moves the page into the record. A rejected name returns false before the name, scheme or icon
// has been written, and puts the focus on the name box so that it can be corrected.
bool NameIconPanel::CheckData()
{
    GroupPropPanel::CheckData();
    if (OneFolder()) {
        const std::string name = GetControlText(ID_NAME);
        // Case is ignored, and both the name at opening and the record's present name count as
        // unchanged. Turning "News" into "news" thus skips the sibling search but is still stored
        // below, and a name accepted by an earlier pass is not searched for again.
        const bool changed = StrICmp(name.c_str(), m_initialName.c_str()) != 0 &&
                             StrICmp(name.c_str(), Record().folderName.c_str()) != 0;
        // A fixed name is tested only if it differs after all, so an existing name that breaks
        // today's rules doesn't block the page for a folder whose name can't be edited here.
        if (!m_fixedName || changed) {
            if (uint32_t msgId = CheckName(name, changed)) {
                // Only the taken name is named: the other texts say what is wrong.
                if (msgId == displaypages::kMsgNameTaken)
                    MessageBoxMsg(GetWindow(), wxOK | wxICON_EXCLAMATION, 0, msgId, name.c_str());
                else
                    MessageBoxMsg(GetWindow(), wxOK | wxICON_EXCLAMATION, 0, msgId);
                FocusControl(ID_NAME);
                return false;
            }
        }
        Record().folderName = name;
    }
    if (m_folderPage)
        if (auto* scheme = FindControlOf<SchemeComboBox>(ID_SCHEME); scheme && scheme->GetSelection() != wxNOT_FOUND) {
            const SchemeUid chosen = scheme->GetSelectedScheme();
            // Resolving is done only for a scheme that really differs. It comes before the icon is
            // written, so that an icon picked on this page is set on the resolved record.
            if (chosen != Record().Get32(GP_SCHEME)) {
                Record().Set32(GP_SCHEME, chosen);
                Record().ResolveForFolder(m_folder);
            }
        }
    // An icon shown for the record's value and left alone keeps that value (icon 0
    // shows as the generic icon).
    if (m_icon && m_icon->GetSelection() != wxNOT_FOUND && m_icon->GetIcon() != m_shownIcon)
        Record().Set32(GP_ICON, m_icon->GetIcon());
    return true;
}

// Previews the icon of the newly selected scheme. The record is not touched here; CheckData stores
// the scheme when the page is accepted.
void NameIconPanel::OnScheme(wxCommandEvent&)
{
    auto* scheme = FindControlOf<SchemeComboBox>(ID_SCHEME);
    if (m_folderPage && !EnabledByOwnSettings() && scheme && m_icon) {
        // The icon follows the scheme while the folder has none of its own.
        GroupPropsBase schemeProps;
        // The scheme's values go into a scratch record, which leaves the settings being edited as
        // they are if the user picks another scheme or cancels.
        GetSchemeFolderProps(schemeProps, Record().baseScheme, scheme->GetSelectedScheme());
        m_icon->SetIcon(schemeProps.GetIconNumber());
    }
    SetModified();
}

// ---- DisplayPanel

wxBEGIN_EVENT_TABLE(DisplayPanel, GroupPropPanel2) EVT_RADIOBOX(7581, DisplayPanel::OnSecondChoice) wxEND_EVENT_TABLE()

    DisplayPanel::DisplayPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel2(GroupPropPageLayout(PAGE_DISPLAY, defaults, false),
                      GroupPropPageHelpId(PAGE_DISPLAY, defaults, false), proppages::Page(PAGE_DISPLAY).titleId,
                      record, globals, defaults, proppages::Page(PAGE_DISPLAY).mark,
                      proppages::Page(PAGE_DISPLAY).mark2)
{
}

// The width accepts 0 to 1000; the last argument, 4, matches the digits of the upper limit.
void DisplayPanel::OnWindowCreated()
{
    GroupPropPanel2::OnWindowCreated();
    proppages::SetupNumber(*this, 7584, 0, 1000, 4);
}

// Two independent groups share the page: box 7577 goes with the first own-settings mark and 7581
// with the second. The number in 7584 comes from the globals and belongs to neither.
void DisplayPanel::UpdateControls()
{
    GroupPropPanel2::UpdateControls();
    displaypages::SelectSwitch(*this, 7577, 7578, 7579, Record().Get16(GP_DISPLAY_SWITCH) != 0);
    displaypages::SelectSwitch(*this, 7581, 7582, 7583, Record().Get16(692) != 0);
    proppages::SetNumber(*this, 7584, Globals().minSubjectFilenameWidth);
    UpdateEnabling();
}

// Box 7584 is missing here on purpose of its storage: it edits a global value, so a folder without
// its own settings doesn't lock it.
void DisplayPanel::UpdateEnabling()
{
    EnableControl(7576, EnabledByOwnSettings());
    EnableControl(7577, EnabledByOwnSettings());
    EnableControl(7580, EnabledBySecondOwnSettings());
    EnableControl(7581, EnabledBySecondOwnSettings());
}

bool DisplayPanel::CheckData()
{
    GroupPropPanel2::CheckData();
    // The fallback is reduced to 0 or 1 as well. A stored 5 shows as on and is written back as 1,
    // whether or not the box has a selection.
    Record().Set16(GP_DISPLAY_SWITCH,
                   displaypages::SwitchValue(*this, 7577, 7578, Record().Get16(GP_DISPLAY_SWITCH) != 0));
    Record().Set16(692, displaypages::SwitchValue(*this, 7581, 7582, Record().Get16(692) != 0));
    Globals().minSubjectFilenameWidth =
        int32_t(proppages::GetNumber(*this, 7584, Globals().minSubjectFilenameWidth));
    return true;
}

// A click in the second group can change what is enabled, so the state is worked out again before
// the page is marked as modified.
void DisplayPanel::OnSecondChoice(wxCommandEvent&)
{
    UpdateEnabling();
    SetModified();
}

// ---- HTMLPanel

HTMLPanel::HTMLPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel2(GroupPropPageLayout(PAGE_HTML, defaults, false), GroupPropPageHelpId(PAGE_HTML, defaults, false),
                      proppages::Page(PAGE_HTML).titleId, record, globals, defaults, proppages::Page(PAGE_HTML).mark,
                      proppages::Page(PAGE_HTML).mark2)
{
}

// Two image modes are shown, one for each own-settings mark: the value at 640 in box 7647, the one
// at 656 in box 7641. CheckData has to keep the same pairs, or the two settings would change
// places.
void HTMLPanel::UpdateControls()
{
    GroupPropPanel2::UpdateControls();
    proppages::Select<HtmlImageModeRadioBox>(*this, 7647, GroupPropsBase::HTMLIMAGEMODE(Record().Get16(640)));
    proppages::Select<HtmlImageModeRadioBox>(*this, 7641, GroupPropsBase::HTMLIMAGEMODE(Record().Get16(656)));
    SetCheck(7639, Globals().downloadImagesWhenOnline);
    UpdateEnabling();
}

// Each label goes with its radio box. Check box 7639 stays as it is because it stands for a global
// switch.
void HTMLPanel::UpdateEnabling()
{
    EnableControl(7646, EnabledByOwnSettings());
    EnableControl(7647, EnabledByOwnSettings());
    EnableControl(7640, EnabledBySecondOwnSettings());
    EnableControl(7641, EnabledBySecondOwnSettings());
}

// The record's present values serve as fallbacks, so a radio box that yields no selection leaves
// its mode unchanged.
bool HTMLPanel::CheckData()
{
    GroupPropPanel2::CheckData();
    Record().Set16(640, uint16_t(proppages::Selected<HtmlImageModeRadioBox>(*this, 7647, Record().Get16(640))));
    Record().Set16(656, uint16_t(proppages::Selected<HtmlImageModeRadioBox>(*this, 7641, Record().Get16(656))));
    Globals().downloadImagesWhenOnline = GetCheck(7639);
    return true;
}

// ---- LocalePanel

LocalePanel::LocalePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_LOCALE, defaults, false),
                     GroupPropPageHelpId(PAGE_LOCALE, defaults, false), proppages::Page(PAGE_LOCALE).titleId, record,
                     globals, defaults, proppages::Page(PAGE_LOCALE).mark)
{
}

// Attaches the locale box under id 7545. The other methods find it again by that id and skip their
// locale work if the lookup gives null.
void LocalePanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    AttachLocaleComboBox(GetWindow(), 7545, nullptr, nullptr);
}

void LocalePanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    if (LocaleComboBox* locales = FindLocaleComboBox(GetWindow(), 7545)) {
        // A record for which GetLocale finds nothing is shown as an empty choice (nullopt), not as
        // some locale picked for it.
        const MsgLocale* locale = Record().GetLocale();
        locales->Select(locale ? std::optional<uint32_t>(locale->uid) : std::nullopt);
        // Remembers what the box really shows after the selection, as the baseline CheckData needs
        // to recognise an untouched box.
        m_shownLocale = locales->GetSelectedLocale();
    }
    UpdateEnabling();
}

void LocalePanel::UpdateEnabling()
{
    EnableControl(7544, EnabledByOwnSettings());
    EnableControl(7545, EnabledByOwnSettings());
}

// Writes the locale only when the selection has moved away from m_shownLocale. A choice of no
// locale is stored as 0.
bool LocalePanel::CheckData()
{
    GroupPropPanel::CheckData();
    // The locale shown is the record's resolved through the defaults: left as shown,
    // the record keeps what it holds (none stays none and follows the defaults).
    if (LocaleComboBox* locales = FindLocaleComboBox(GetWindow(), 7545))
        if (const std::optional<uint32_t> chosen = locales->GetSelectedLocale(); chosen != m_shownLocale)
            Record().Set32(GP_LOCALE, chosen.value_or(0));
    return true;
}

// ---- MsgViewPanel

MsgViewPanel::MsgViewPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_MSGVIEW, defaults, false),
                     GroupPropPageHelpId(PAGE_MSGVIEW, defaults, false), proppages::Page(PAGE_MSGVIEW).titleId,
                     record, globals, defaults, proppages::Page(PAGE_MSGVIEW).mark)
{
}

// The mode is held in a single byte, so it is read with Get8 here and written with Set8 in
// CheckData; a wider access would take in the neighbouring byte.
void MsgViewPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    proppages::Select<MsgViewModeRadioBox>(*this, 7573, GroupPropsBase::MSGVIEWMODE(Record().Get8(GP_VIEW_MODE)));
    UpdateEnabling();
}

void MsgViewPanel::UpdateEnabling() { EnableControl(7573, EnabledByOwnSettings()); }

// With no selection the byte is written back with the value it already had.
bool MsgViewPanel::CheckData()
{
    GroupPropPanel::CheckData();
    Record().Set8(GP_VIEW_MODE,
                  uint8_t(proppages::Selected<MsgViewModeRadioBox>(*this, 7573, Record().Get8(GP_VIEW_MODE))));
    return true;
}

// ---- IntrosPanel

wxBEGIN_EVENT_TABLE(IntrosPanel, GroupPropPanel) EVT_COMBOBOX(wxID_ANY, IntrosPanel::OnChanged)
    EVT_TEXT(wxID_ANY, IntrosPanel::OnChanged) wxEND_EVENT_TABLE()

        IntrosPanel::IntrosPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_INTROS, defaults, false),
                     GroupPropPageHelpId(PAGE_INTROS, defaults, false), proppages::Page(PAGE_INTROS).titleId, record,
                     globals, defaults, false)
{
}

// This page has one mark per introduction instead of a common one, which is why its constructor
// passes no mark. The first introduction whose mark is not 1 (inherited) is enough to show the
// page as overridden. Defaults inherit from nothing and are skipped.
void IntrosPanel::LoadControls()
{
    if (IsDefaults())
        return;
    // The marks are 16-bit fields in a row, hence the step of 2: introduction 3 has its mark at
    // GP_INTRO_FLAGS + 6.
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        if (Mark(GP_INTRO_FLAGS + 2 * i) != 1) {
            SetItemOverridden(true);
            return;
        }
}

// Tells which kind of item a box stands on. 0 means typed text, which CheckData handles in its
// default branch. A missing box counts as inherited, so it can't make the page look overridden.
uint32_t IntrosPanel::ChosenItem(int index) const
{
    auto* combo = FindControlOf<FComboBox>(kCombos[size_t(index)]);
    if (!combo)
        return ITEM_INHERITED;
    const int selected = combo->GetSelection();
    // A text typed over the chosen item leaves no item chosen.
    if (selected == wxNOT_FOUND || combo->GetText() != combo->GetItemText(selected))
        return 0;
    return uint32_t(combo->GetSelectedItemData());
}

// Derives the state from the boxes themselves. A mixed item counts as own settings too, since it
// differs from ITEM_INHERITED.
bool IntrosPanel::HasOwnSettingsChecked() const
{
    if (IsDefaults())
        return false;
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i)
        if (ChosenItem(i) != ITEM_INHERITED)
            return true;
    return false;
}

void IntrosPanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    for (int id : kCombos)
        SetupComboBox(GetWindow(), id, kMaxText);
}

// Rebuilds the lists from the marks and texts. The inherited texts are fetched once for the whole
// loop, and only for a page that can inherit.
void IntrosPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    GroupPropsBase inherited;
    if (!IsDefaults())
        Record().GetInherited(inherited);
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i) {
        auto* combo = FindControlOf<FComboBox>(kCombos[size_t(i)]);
        if (!combo)
            continue;
        // The method can run again on a filled box; without clearing, the items would pile up.
        combo->Clear();
        const uint16_t mark = Mark(GP_INTRO_FLAGS + 2 * i);
        if (!IsDefaults()) {
            // The mixed item is offered only where the folders differ at present. Once left and
            // saved as another choice, it is gone at the next rebuild.
            if (mark == 2)
                combo->AppendWithData(Resources::GetString(displaypages::kMsgMixed), ITEM_MIXED);
            combo->AppendWithData(
                Format(Resources::GetString(displaypages::kMsgInheritedIntro).c_str(), inherited.introStrings[i].c_str()),
                ITEM_INHERITED);
        }
        // The own text is listed even while the mark says inherited, so the user can go back to it
        // without typing it again.
        combo->AppendWithData(Record().introStrings[i], ITEM_OWN);
        // Marks map to items as 0 own, 1 inherited and 2 mixed. For example, mark 1 on a folder
        // shows the inherited text while the own text stays in the list. Defaults have only the
        // own item.
        const uint32_t chosen = IsDefaults() ? ITEM_OWN
                                : mark == 2  ? ITEM_MIXED
                                : mark != 0  ? ITEM_INHERITED
                                             : ITEM_OWN;
        combo->SelectItemData(chosen);
    }
    UpdateEnabling();
}

// Reverses the mapping of UpdateControls. Choosing the inherited or mixed item changes the mark
// alone and leaves the stored text in place.
bool IntrosPanel::CheckData()
{
    GroupPropPanel::CheckData();
    for (int i = 0; i < GROUPPROPS_INTRO_COUNT; ++i) {
        auto* combo = FindControlOf<FComboBox>(kCombos[size_t(i)]);
        if (!combo)
            continue;
        const size_t flag = GP_INTRO_FLAGS + 2 * size_t(i);
        // The defaults' marks are left as they are.
        switch (ChosenItem(i)) {
        case ITEM_INHERITED:
            if (!IsDefaults())
                SetMark(int(flag), 1);
            break;
        case ITEM_MIXED:
            if (!IsDefaults())
                SetMark(int(flag), 2);
            break;
        // The item's text came from the record, so setting the mark to 0 is all that is needed.
        case ITEM_OWN:
            if (!IsDefaults())
                SetMark(int(flag), 0);
            break;
        // Typed text becomes the own text. This is the one case that also writes for the defaults,
        // whose text changes while the mark stays.
        default:
            if (!IsDefaults())
                SetMark(int(flag), 0);
            Record().introStrings[i] = combo->GetText();
            break;
        }
    }
    return true;
}

// The event table passes on events from every combo box and text control. Those from the
// introduction boxes also affect the own-settings state, which is derived from them; others merely
// mark the page as modified.
void IntrosPanel::OnChanged(wxCommandEvent& event)
{
    if (std::find(kCombos.begin(), kCombos.end(), event.GetId()) != kCombos.end())
        OnOwnSettingsClicked();
    else
        SetModified();
}
