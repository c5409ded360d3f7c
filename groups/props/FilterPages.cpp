// The filter, cross-post and training pages.
#include "groups/props/PropPages.h"

#include "groups/props/PageControls.h"

#include "browser/DeskMgr.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/OptionControls.h"
#include "ui/controls/Panel.h"
#include "ui/options/OverrideCheck.h"
#include "ui/options/PropPageEnums.h"

namespace filterpages {

// The training page's two radio buttons: 0 not trained, 1 trained.
const RadioGroupRow kTrainingRows[] = {{0, 7627}, {1, 7628}};

} // namespace filterpages

// ---- FiltersPanel

wxBEGIN_EVENT_TABLE(FiltersPanel, GroupPropPanel) EVT_CHECKBOX(7939, FiltersPanel::OnSwitch) wxEND_EVENT_TABLE()

    FiltersPanel::FiltersPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_FILTERS, defaults, false),
                     GroupPropPageHelpId(PAGE_FILTERS, defaults, false), proppages::Page(PAGE_FILTERS).titleId, record,
                     globals, defaults, proppages::Page(PAGE_FILTERS).mark)
{
}

// The base class sets the window up first, since the number fields are then looked up in it. They
// are prepared here, before UpdateControls puts the record's values in them.
void FiltersPanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    proppages::SetupNumber(*this, 7936, 0, 1000, 5);
    proppages::SetupNumber(*this, 7938, 0, 1000, 5);
    proppages::SetupNumber(*this, 7940, 0, 32767, 6);
}

// Copies the record into the controls. CheckData does the reverse with the same control ids,
// record keys and widths, so a change to one of the two methods needs the same change in the
// other. The enabling pass comes last because it reads box 7939, which must already show the
// record's value.
void FiltersPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    // The three states in every dialog, the defaults' included.
    SetOverrideCheck(*this, 7942, Record().Get16(GP_FILTERS_FLAG));
    proppages::Select<FilterActionChoice>(*this, 7926, FILTERACTION(Record().Get16(514)));
    proppages::SetNumber(*this, 7936, Record().Get16(520));
    proppages::Select<FilterSelectionChoice>(*this, 7946, FILTERSELECTION(Record().Get16(534)));
    // Keys 516 and 517 are single bytes, although the first action choice at 514 takes 16 bits.
    // CheckData writes them back with Set8, and the widths have to stay matched.
    proppages::Select<FilterActionChoice>(*this, 7927, FILTERACTION(Record().Get8(516)));
    SetCheck(7950, Record().Get8(517) != 0);
    proppages::SetNumber(*this, 7938, Record().Get16(522));
    proppages::Select<FilterSelectionChoice>(*this, 7948, FILTERSELECTION(Record().Get16(536)));
    proppages::Select<FilterScopeRadioBox>(*this, 7917, FILTERSCOPE(Record().Get16(518)));
    SetCheck(7939, Record().Get16(524) != 0);
    proppages::SetNumber(*this, 7940, Record().Get16(526));
    SetCheck(7952, Record().Get8(512) != 0);
    UpdateEnabling();
}

// Greys the page by two conditions: whether the own settings apply, and whether box 7939 is
// ticked. The override box 7942 is not in the list, so this method does not grey it.
void FiltersPanel::UpdateEnabling()
{
    const bool on = EnabledByOwnSettings();
    for (int id : {7917, 7924, 7925, 7926, 7927, 7950, 7935, 7936, 7937, 7938, 7945, 7946, 7947, 7948, 7939, 7941})
        EnableControl(id, on);
    // These two depend on 7939 as well. With own settings in effect and 7939 clear, 7939 itself
    // stays usable while 7940 and 7952 are greyed; ticking it runs OnSwitch, which enables both.
    EnableControl(7940, on && GetCheck(7939));
    EnableControl(7952, on && GetCheck(7939));
    SetModified();
}

// Writes the controls back to the record without asking whether they are enabled, so the values of
// greyed controls are stored too. The choice and number helpers are also handed the value the
// record holds now.
bool FiltersPanel::CheckData()
{
    GroupPropPanel::CheckData();
    Record().Set16(GP_FILTERS_FLAG, uint16_t(GetOverrideCheck(*this, 7942)));
    Record().Set16(514, uint16_t(proppages::Selected<FilterActionChoice>(*this, 7926, Record().Get16(514))));
    Record().Set16(520, uint16_t(proppages::GetNumber(*this, 7936, Record().Get16(520))));
    Record().Set16(534, uint16_t(proppages::Selected<FilterSelectionChoice>(*this, 7946, Record().Get16(534))));
    Record().Set8(516, uint8_t(proppages::Selected<FilterActionChoice>(*this, 7927, Record().Get8(516))));
    Record().Set8(517, GetCheck(7950) ? 1 : 0);
    Record().Set16(522, uint16_t(proppages::GetNumber(*this, 7938, Record().Get16(522))));
    Record().Set16(536, uint16_t(proppages::Selected<FilterSelectionChoice>(*this, 7948, Record().Get16(536))));
    Record().Set16(518, uint16_t(proppages::Selected<FilterScopeRadioBox>(*this, 7917, Record().Get16(518))));
    Record().Set16(524, GetCheck(7939) ? 1 : 0);
    Record().Set16(526, uint16_t(proppages::GetNumber(*this, 7940, Record().Get16(526))));
    Record().Set8(512, GetCheck(7952) ? 1 : 0);
    return true;
}

// No separate SetModified call is needed here, because UpdateEnabling makes it.
void FiltersPanel::OnSwitch(wxCommandEvent&) { UpdateEnabling(); }

// ---- XpostPanel

wxBEGIN_EVENT_TABLE(XpostPanel, GroupPropPanel) EVT_CHECKBOX(7546, XpostPanel::OnSwitch)
    EVT_CHECKBOX(7547, XpostPanel::OnSwitch) wxEND_EVENT_TABLE()

        XpostPanel::XpostPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_XPOST, defaults, false), GroupPropPageHelpId(PAGE_XPOST, defaults, false),
                     proppages::Page(PAGE_XPOST).titleId, record, globals, defaults, proppages::Page(PAGE_XPOST).mark)
{
}

void XpostPanel::LoadControls()
{
    // With the handling switched off nothing of the folder's is in force.
    if (Globals().xpostEnable && RecordHasOwnSettings())
        SetItemOverridden(true);
}

// Answers from the controls what LoadControls answers from the data: box 7546 stands for the
// global xpostEnable. With 7546 clear the result is false even when the own-settings box is
// ticked.
bool XpostPanel::HasOwnSettingsChecked() const { return GetCheck(7546) && GroupPropPanel::HasOwnSettingsChecked(); }

void XpostPanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    proppages::SetupNumber(*this, 7548, 2, 32767, 6);
    // The list has to be filled here, before UpdateControls selects an entry by its item data. A
    // layout without control 7558 simply skips this.
    if (auto* desks = FindControlOf<wxChoice>(7558))
        ListDesks(desks);
}

void XpostPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    // This box shows a program-wide value, not one of the record's. CheckData puts it back into
    // the globals object that the dialog's pages share, while the other controls here belong to
    // the record.
    SetCheck(7546, Globals().xpostEnable);
    SetCheck(7547, Record().Get16(664) != 0);
    proppages::SetNumber(*this, 7548, Record().Get16(666));
    proppages::Select<XpostActionChoice>(*this, 7551, GroupPropsBase::XPOSTACTION(Record().Get16(668)));
    proppages::Select<XpostActionChoice>(*this, 7554, GroupPropsBase::XPOSTACTION(Record().Get16(658)));
    proppages::Select<XpostActionChoice>(*this, 7556, GroupPropsBase::XPOSTACTION(Record().Get16(606)));
    // The stored id passes through ValidDeskOrAllFolders before the selection, and CheckData later
    // stores the id of whichever entry is selected then.
    if (auto* desks = FindControlOf<FChoice>(7558))
        desks->SelectItemData(ValidDeskOrAllFolders(Record().Get32(660)));
    SetCheck(7559, Record().Get16(608) != 0);
    UpdateEnabling();
}

// Works in three levels: 7546 governs the own-settings box, both together govern the main
// controls, and 7547 further governs 7548, 7550 and 7551. Box 7546 is in none of the lists, so it
// stays available for switching the handling back on.
void XpostPanel::UpdateEnabling()
{
    const bool handling = GetCheck(7546);
    // The defaults are excluded because the own-settings choice is made for folders and schemes,
    // not for the defaults themselves.
    if (!IsDefaults())
        EnableControl(GroupPropPanel::ID_OWN_SETTINGS, handling);
    const bool on = handling && EnabledByOwnSettings();
    for (int id : {7547, 7549, 7552, 7553, 7554, 7555, 7556, 7557, 7558, 7559, 7560})
        EnableControl(id, on);
    // With 7546 ticked, own settings in effect and 7547 clear, the loop above leaves 7547 usable
    // and this one greys its three dependants.
    for (int id : {7548, 7550, 7551})
        EnableControl(id, on && GetCheck(7547));
    SetModified();
}

bool XpostPanel::CheckData()
{
    GroupPropPanel::CheckData();
    Globals().xpostEnable = GetCheck(7546);
    Record().Set16(664, GetCheck(7547) ? 1 : 0);
    Record().Set16(666, uint16_t(proppages::GetNumber(*this, 7548, Record().Get16(666))));
    Record().Set16(668, uint16_t(proppages::Selected<XpostActionChoice>(*this, 7551, Record().Get16(668))));
    Record().Set16(658, uint16_t(proppages::Selected<XpostActionChoice>(*this, 7554, Record().Get16(658))));
    Record().Set16(606, uint16_t(proppages::Selected<XpostActionChoice>(*this, 7556, Record().Get16(606))));
    // With nothing selected there is no item data to read, so 0 is stored. If the control does not
    // exist, key 660 keeps its value.
    if (auto* desks = FindControlOf<FChoice>(7558))
        Record().Set32(660, desks->GetSelection() == wxNOT_FOUND ? 0 : uint32_t(desks->GetSelectedItemData()));
    Record().Set16(608, GetCheck(7559) ? 1 : 0);
    return true;
}

// Takes the own-settings path rather than calling UpdateEnabling directly, because 7546 is part of
// HasOwnSettingsChecked: clicking it can change that answer while the own-settings box stays as it
// was.
void XpostPanel::OnSwitch(wxCommandEvent&) { OnOwnSettingsClicked(); }

// ---- TrainingPanel

wxBEGIN_EVENT_TABLE(TrainingPanel, GroupPropPanel2)
    EVT_CHECKBOX(TrainingPanel::ID_TRAINING_OWN, TrainingPanel::OnTrainingOwn)
        EVT_RADIOBUTTON(7627, TrainingPanel::OnRadio) EVT_RADIOBUTTON(7628, TrainingPanel::OnRadio) wxEND_EVENT_TABLE()

            TrainingPanel::TrainingPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, bool scheme)
    : GroupPropPanel2(GroupPropPageLayout(PAGE_TRAINING, defaults, scheme),
                      GroupPropPageHelpId(PAGE_TRAINING, defaults, scheme), proppages::Page(PAGE_TRAINING).titleId,
                      record, globals, defaults, proppages::Page(PAGE_TRAINING).mark,
                      proppages::Page(PAGE_TRAINING).mark2),
      m_scheme(scheme)
{
}

TrainingPanel::~TrainingPanel() = default;

// Tells whether the page's settings count at all. In a folder's dialog that has the training
// check, state 1 turns them off, while states 0 and 2 leave them on. The check is read last, after
// m_hasTrainingCheck has shown that the control exists.
bool TrainingPanel::InForce() const
{
    return IsDefaults() || m_scheme || !m_hasTrainingCheck || GetOverrideCheck(*this, ID_TRAINING_OWN) != 1;
}

void TrainingPanel::LoadControls()
{
    // Reads the flag from the record, not from the check box, but keeps the same rule as
    // HasOwnSettingsChecked: value 1 suppresses the overridden mark, except for a scheme, where
    // the flag is not consulted.
    if (RecordHasOwnSettings() && (m_scheme || Mark(GP_TRAINING_SWITCH_FLAG) != 1))
        SetItemOverridden(true);
}

bool TrainingPanel::HasOwnSettingsChecked() const
{
    if (IsDefaults())
        return false;
    // State 1 of the training check outweighs the own-settings boxes, so ticked boxes below it do
    // not count as an override.
    if (!m_scheme && m_hasTrainingCheck && GetOverrideCheck(*this, ID_TRAINING_OWN) == 1)
        return false;
    return GroupPropPanel2::HasOwnSettingsChecked();
}

void TrainingPanel::OnWindowCreated()
{
    GroupPropPanel2::OnWindowCreated();
    // Set once the controls exist and before the first UpdateControls. InForce, UpdateControls and
    // CheckData rely on it to avoid touching a check that the defaults and scheme layouts do not
    // use.
    m_hasTrainingCheck = !IsDefaults() && !m_scheme && HasControl(ID_TRAINING_OWN);
    m_radio = std::make_unique<RadioGroup>(GetWindow(), filterpages::kTrainingRows,
                                           std::size(filterpages::kTrainingRows), false);
}

// The group is detached before it is destroyed. From here on m_radio is null, which is why
// UpdateEnabling and CheckData test it.
void TrainingPanel::OnClosing()
{
    if (m_radio)
        m_radio->Detach();
    m_radio.reset();
}

void TrainingPanel::UpdateControls()
{
    GroupPropPanel2::UpdateControls();
    if (m_hasTrainingCheck)
        SetOverrideCheck(*this, ID_TRAINING_OWN, Mark(GP_TRAINING_SWITCH_FLAG));
    // Needs the group made in OnWindowCreated, so this method must not run before that or after
    // OnClosing. A stored 0 stands for button 7627 and 1 for 7628.
    m_radio->SetValue(Record().Get16(GP_TRAINING_VALUE));
    SetCheck(7629, Record().Get16(618) != 0);
    proppages::Select<RbiDupModeRadioBox>(*this, 7631, GroupPropsBase::RBIDUPMODE(Record().Get16(620)));
    SetCheck(7636, Record().Get16(624) != 0);
    SetCheck(7637, Record().Get16(626) != 0);
    SetCheck(7638, Record().Get16(628) != 0);
    UpdateEnabling();
}

void TrainingPanel::UpdateEnabling()
{
    const bool t = InForce();
    // InForce governs the two own-settings boxes and their neighbours, which the defaults leave
    // alone. The enumerators are cast to int because a braced list in a range-based for needs one
    // common element type.
    if (!IsDefaults())
        for (int id : {7624, int(GroupPropPanel::ID_OWN_SETTINGS), 7634, int(GroupPropPanel::ID_OWN_SETTINGS2)})
            EnableControl(id, t);
    const bool first = t && EnabledByOwnSettings();
    for (int id : {7625, 7630, 7627, 7628, 7631})
        EnableControl(id, first);
    // Follows the radio buttons: with the first group enabled, value 1 makes 7629 usable and value
    // 0 greys it.
    EnableControl(7629, first && m_radio && m_radio->GetValue() != 0);
    const bool second = t && EnabledBySecondOwnSettings();
    for (int id : {7635, 7636, 7637, 7638})
        EnableControl(id, second);
}

bool TrainingPanel::CheckData()
{
    GroupPropPanel2::CheckData();
    // Without the check the flag in the record is left as it was, so editing a scheme or the
    // defaults does not alter it.
    if (m_hasTrainingCheck)
        SetMark(GP_TRAINING_SWITCH_FLAG, uint16_t(GetOverrideCheck(*this, ID_TRAINING_OWN)));
    // A negative value is skipped and the stored one kept; cast to uint16_t, -1 would be written
    // as 65535.
    if (m_radio && m_radio->GetValue() >= 0)
        Record().Set16(GP_TRAINING_VALUE, uint16_t(m_radio->GetValue()));
    Record().Set16(618, GetCheck(7629) ? 1 : 0);
    Record().Set16(620, uint16_t(proppages::Selected<RbiDupModeRadioBox>(*this, 7631, Record().Get16(620))));
    Record().Set16(624, GetCheck(7636) ? 1 : 0);
    Record().Set16(626, GetCheck(7637) ? 1 : 0);
    Record().Set16(628, GetCheck(7638) ? 1 : 0);
    return true;
}

// The check takes part in HasOwnSettingsChecked, so a click on it is handled like one on the
// own-settings box.
void TrainingPanel::OnTrainingOwn(wxCommandEvent&) { OnOwnSettingsClicked(); }

void TrainingPanel::OnRadio(wxCommandEvent&)
{
    // Unlike in the two panels above, UpdateEnabling here does not call SetModified, so the
    // handler does it. The enabling pass then brings 7629 into line with the new choice.
    SetModified();
    UpdateEnabling();
}
