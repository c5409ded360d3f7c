/*
 * Describes the property pages in a constant table and gives them their base panels. A page comes
 * in a defaults, a scheme and a folder variant, and the lookup functions pick the layout and help
 * id to match. A panel may have a 16-bit mark in the record that its own-settings box shows: 1
 * means no settings of its own, 0 means own settings, and 2 is a third state. The mark goes from
 * the record to the box in UpdateControls and back in CheckData, while the tree item's mark
 * follows the record at loading and the boxes after a click.
 */
#include "ui/options/GroupPropPanel.h"

#include "ui/options/OverrideCheck.h"

#include <wx/checkbox.h>

// clang-format off
const GroupPropPageInfo kGroupPropPages[PAGE_COUNT] = {
    {"MarkReadPanel", true, "DLG_DEFGROUPPROP_MARKREAD", nullptr, "DLG_GROUPPROP_MARKREAD", 20299, 20310, 0, 10570, 0, 178, 630},
    {"TrainingPanel", true, "DLG_DEFGROUPPROP_TRAINING", "DLG_SCHEMEGROUPPROP_TRAINING", "DLG_GROUPPROP_TRAINING", 20856, 20857, 0, 13318, 0, 614, 622},
    {"HTMLPanel", true, "DLG_DEFGROUPPROP_HTML", nullptr, "DLG_GROUPPROP_HTML", 20883, 20884, 0, 13428, 0, 638, 654},
    {"PurgePanel", false, "DLG_DEFGROUPPROP_PURGE", nullptr, "DLG_GROUPPROP_PURGE", 20300, 20311, 0, 10571, 0, 180, -1},
    {"PurgeWhenPanel", false, "DLG_DEFGROUPPROP_PURGEWHEN", nullptr, "DLG_GROUPPROP_PURGEWHEN", 20301, 20312, 0, 10572, 0, -1, -1},
    {"RetrievePanel", false, "DLG_DEFGROUPPROP_RETRIEVE", nullptr, "DLG_GROUPPROP_RETRIEVE", 20302, 20313, 0, 10573, 0, 186, -1},
    {"PostUsenetPanel", false, "DLG_DEFGROUPPROP_POSTUSENET", nullptr, "DLG_GROUPPROP_POSTUSENET", 20696, 20698, 0, 12450, 0, 188, -1},
    {"AttachPanel", false, "DLG_DEFGROUPPROP_ATTACHDIR", nullptr, "DLG_GROUPPROP_ATTACHDIR", 20304, 20315, 0, 10575, 0, 194, -1},
    {"GrpNzbPanel", false, "DLG_DEFGROUPPROP_NZB", nullptr, "DLG_GROUPPROP_NZB", 20953, 20954, 0, 13703, 0, 680, -1},
    {"DisplayPanel", true, "DLG_DEFGROUPPROP_DISPLAY", nullptr, "DLG_GROUPPROP_DISPLAY", 20972, 20973, 0, 13772, 0, 686, 690},
    {"XpostPanel", false, "DLG_DEFGROUPPROP_XPOST", nullptr, "DLG_GROUPPROP_XPOST", 20309, 20320, 0, 10580, 0, 604, -1},
    {"FiltersPanel", false, "DLG_DEFGROUPPROP_FILTERS", nullptr, "DLG_GROUPPROP_FILTERS", 20305, 20316, 0, 10579, 0, 510, -1},
    {"SendFilePanel", false, "DLG_DEFGROUPPROP_SENDFILE", nullptr, "DLG_GROUPPROP_SENDFILE", 20700, 20702, 0, 12446, 0, 560, -1},
    {"SendFilePanel", false, "DLG_DEFGROUPPROP_SENDFILE", nullptr, "DLG_GROUPPROP_SENDFILE", 20701, 20703, 0, 12447, 0, 54, -1},
    {"ReceiveFilePanel", false, "DLG_DEFGROUPPROP_RECEIVEFILE", nullptr, "DLG_GROUPPROP_RECEIVEFILE", 20307, 20318, 0, 10576, 0, 590, -1},
    {"SaveAttachPanel", false, "DLG_DEFGROUPPROP_ATTACHMENTS", nullptr, "DLG_GROUPPROP_ATTACHMENTS", 20916, 20917, 0, 13518, 0, 650, -1},
    {"LocalePanel", false, "DLG_DEFGROUPPROP_LOCALE", nullptr, "DLG_GROUPPROP_LOCALE", 20306, 20317, 0, 10578, 0, 528, -1},
    {"MsgViewPanel", false, "DLG_DEFGROUPPROP_MSGVIEW", nullptr, "DLG_GROUPPROP_MSGVIEW", 20623, 20624, 0, 12339, 0, 553, -1},
    {"IntrosPanel", false, "DLG_DEFGROUPPROP_INTROS", nullptr, "DLG_GROUPPROP_INTROS", 20689, 20692, 0, 12428, 0, -1, -1},
    {"GrpPersonasPanel", false, "DLG_DEFGROUPPROP_PERSONAS", nullptr, "DLG_GROUPPROP_PERSONAS", 20691, 20694, 0, 12430, 0, 184, -1},
    {"PostFilingPanel", false, "DLG_DEFGROUPPROP_POSTFILING", nullptr, "DLG_GROUPPROP_POSTFILING", 20697, 20699, 0, 12445, 0, -1, -1},
    {"MsgFieldsPanel", false, "DLG_DEFGROUPPROP_MSGFIELDS", nullptr, "DLG_GROUPPROP_MSGFIELDS", 20690, 20693, 0, 12429, 0, -1, -1},
    {"NameIconPanel", false, "DLG_DEFGROUPPROP_NAMEICON", "DLG_SCHEMEGROUPPROP_NAMEICON", "DLG_GROUPPROP_NAMEICON", 20495, 20493, 20900, 11931, 11928, 646, -1},
};
// clang-format on

const char* GroupPropPageLayout(GroupPropPage page, bool defaults, bool scheme)
{
    // The page number is the index, unchecked, so the table rows must stay in the order of the
    // enum and PAGE_COUNT itself must not be passed.
    const GroupPropPageInfo& info = kGroupPropPages[page];
    if (defaults)
        return info.defaultsLayout;
    // A page without a scheme layout uses the folder one: the mark-read page gives
    // DLG_GROUPPROP_MARKREAD for a scheme too, while the training page gives
    // DLG_SCHEMEGROUPPROP_TRAINING.
    return scheme && info.schemeLayout ? info.schemeLayout : info.folderLayout;
}

int GroupPropPageHelpId(GroupPropPage page, bool defaults, bool scheme)
{
    const GroupPropPageInfo& info = kGroupPropPages[page];
    if (defaults)
        return info.defaultsHelpId;
    // Falls back separately from the layout, so a page can have its own scheme layout and still
    // show the folder variant's help when its scheme help id is 0.
    return scheme && info.schemeHelpId ? info.schemeHelpId : info.folderHelpId;
}

// ---- GroupPropPanel

wxBEGIN_EVENT_TABLE(GroupPropPanel, OptionsPanel) EVT_CHECKBOX(GroupPropPanel::ID_OWN_SETTINGS,
                                                               GroupPropPanel::OnOwnSettingsEvent)
    EVT_CHECKBOX(wxID_ANY, GroupPropPanel::OnControlChanged) EVT_TEXT(wxID_ANY, GroupPropPanel::OnControlChanged)
        EVT_CHOICE(wxID_ANY, GroupPropPanel::OnControlChanged) EVT_RADIOBOX(wxID_ANY, GroupPropPanel::OnControlChanged)
            EVT_CHECKLISTBOX(wxID_ANY, GroupPropPanel::OnControlChanged) wxEND_EVENT_TABLE()

                GroupPropPanel::GroupPropPanel(const char* layout, int helpId, int titleId, GroupPropsBase& record,
                                               GroupPropsGlobals& globals, bool defaults, int markOffset)
    : GroupPropPanel(layout, helpId, titleId, record, globals, defaults, markOffset,
                     !defaults && markOffset != kNoMark && record.Get16(size_t(markOffset)) == 2)
{
}

// A defaults page drops its mark offset here. The constructor above works out multi from a mark of
// 2, and tests defaults and kNoMark first so that the record is not read at an offset that means
// no mark.
GroupPropPanel::GroupPropPanel(const char* layout, int helpId, int titleId, GroupPropsBase& record,
                               GroupPropsGlobals& globals, bool defaults, int markOffset, bool multi)
    : OptionsPanel(layout, helpId, titleId, 0), m_markOffset(defaults ? kNoMark : markOffset), m_record(record),
      m_globals(globals), m_defaults(defaults), m_multi(multi)
{
}

// Told apart from the first constructor only by the type of the last argument: true selects this
// one, while an int 1 would be taken as a mark offset.
GroupPropPanel::GroupPropPanel(const char* layout, int helpId, int titleId, GroupPropsBase& record,
                               GroupPropsGlobals& globals, bool defaults, bool multi)
    : GroupPropPanel(layout, helpId, titleId, record, globals, defaults, kNoMark, multi)
{
}

// Needs the window, since it asks the box. A box in state 2 counts as own settings here, but
// EnabledByOwnSettings says no to it.
bool GroupPropPanel::HasOwnSettingsChecked() const
{
    return m_hasCheck && GetOverrideCheck(*this, ID_OWN_SETTINGS) != 1;
}

// Answers from the record alone, so it works before the page has a window.
bool GroupPropPanel::RecordHasOwnSettings() const { return HasPageMark() && PageMark() != 1; }

bool GroupPropPanel::EnabledByOwnSettings() const
{
    return !m_hasCheck || GetOverrideCheck(*this, ID_OWN_SETTINGS) == 0;
}

// Marks the tree item without making the window. The call is virtual, so a page with two marks is
// marked for either of them.
void GroupPropPanel::LoadControls()
{
    if (RecordHasOwnSettings())
        SetItemOverridden(true);
}

// Both are needed, a mark in the record and a box in the layout. With only the mark, CheckData
// leaves the record's value as it is.
void GroupPropPanel::OnWindowCreated() { m_hasCheck = HasPageMark() && HasControl(ID_OWN_SETTINGS); }

// Must run before the box is asked for anything: until then its state does not come from the
// record.
void GroupPropPanel::UpdateControls()
{
    if (m_hasCheck)
        SetOverrideCheck(*this, ID_OWN_SETTINGS, PageMark());
}

bool GroupPropPanel::CheckData()
{
    if (m_hasCheck)
        SetPageMark(uint16_t(GetOverrideCheck(*this, ID_OWN_SETTINGS)));
    return true;
}

// Shared by both own-settings boxes. The box has already changed when the event arrives, so the
// enabling and the tree mark see the new state.
void GroupPropPanel::OnOwnSettingsClicked()
{
    UpdateEnabling();
    RefreshItemMark();
    SetModified();
}

// Can also clear the mark, unlike LoadControls. With two boxes, setting one to 1 while the other
// is 0 leaves the item marked.
void GroupPropPanel::RefreshItemMark() { SetItemOverridden(HasOwnSettingsChecked()); }

// This box's entry stands before the wxID_ANY one in the event table, and the first match wins. In
// the other order a click would only mark the dialog changed.
void GroupPropPanel::OnOwnSettingsEvent(wxCommandEvent&) { OnOwnSettingsClicked(); }

void GroupPropPanel::OnControlChanged(wxCommandEvent&) { SetModified(); }

// ---- GroupPropPanel2

wxBEGIN_EVENT_TABLE(GroupPropPanel2, GroupPropPanel)
    EVT_CHECKBOX(GroupPropPanel::ID_OWN_SETTINGS2, GroupPropPanel2::OnOwnSettings2Event) wxEND_EVENT_TABLE()

        GroupPropPanel2::GroupPropPanel2(const char* layout, int helpId, int titleId, GroupPropsBase& record,
                                         GroupPropsGlobals& globals, bool defaults, int markOffset, int mark2Offset)
    : GroupPropPanel(layout, helpId, titleId, record, globals, defaults, markOffset),
      m_mark2Offset(defaults ? kNoMark : mark2Offset)
{
}

bool GroupPropPanel2::HasOwnSettingsChecked() const
{
    return GroupPropPanel::HasOwnSettingsChecked() || (m_hasCheck2 && GetOverrideCheck(*this, ID_OWN_SETTINGS2) != 1);
}

// The offset test has to come first, as Mark must not be called with kNoMark.
bool GroupPropPanel2::RecordHasOwnSettings() const
{
    return GroupPropPanel::RecordHasOwnSettings() || (m_mark2Offset != kNoMark && Mark(m_mark2Offset) != 1);
}

// Looks at the second box only, so each box can govern its own group of controls.
bool GroupPropPanel2::EnabledBySecondOwnSettings() const
{
    return !m_hasCheck2 || GetOverrideCheck(*this, ID_OWN_SETTINGS2) == 0;
}

void GroupPropPanel2::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    // Independent of the first box: a layout may have either one without the other.
    m_hasCheck2 = m_mark2Offset != kNoMark && HasControl(ID_OWN_SETTINGS2);
}

void GroupPropPanel2::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    if (m_hasCheck2)
        SetOverrideCheck(*this, ID_OWN_SETTINGS2, Mark(m_mark2Offset));
}

bool GroupPropPanel2::CheckData()
{
    // The result can be dropped because the base version returns true in every case.
    GroupPropPanel::CheckData();
    if (m_hasCheck2)
        SetMark(m_mark2Offset, uint16_t(GetOverrideCheck(*this, ID_OWN_SETTINGS2)));
    return true;
}

// Reached although the base table has a wxID_ANY entry for check boxes, because the derived
// class's table is searched first.
void GroupPropPanel2::OnOwnSettings2Event(wxCommandEvent&) { OnOwnSettingsClicked(); }
