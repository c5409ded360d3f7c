// The read-marking, retrieval, purge, purge-timing and NZB pages.
#include "groups/props/PropPages.h"

#include "groups/props/PageControls.h"

#include "browser/FolderChoosers.h"
#include "browser/cabinet/DeskListBox.h"
#include "store/FolderMgr.h"
#include "store/PurgeModes.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/options/OverrideCheck.h"
#include "ui/options/PropPageEnums.h"

#include <set>

namespace retrievalpages {

// The two purge rules of the purge page: the read and the unread messages, each with
// the four presets of the buttons "Keep nothing", "Unread headers only", "Short" and
// "Long" ({value, amount}; amount 0 leaves the amount as it is).
constexpr uint16_t kHeadersAtOnce = PurgeValue(HeaderPurgeMode::AtOnce);
constexpr uint16_t kHeadersWhenGone = PurgeValue(HeaderPurgeMode::WhenUnavailable);
constexpr uint16_t kBodiesAtOnce = PurgeValue(BodyPurgeMode::AtOnce);
constexpr uint16_t kBodiesStripped = PurgeValue(BodyPurgeMode::StripBody);
constexpr uint16_t kBodiesAfterAge = PurgeValue(BodyPurgeMode::AfterAge);
// The columns of each table follow the button order, since OnPreset passes the button id minus
// 7400 to both pairs. For read messages the first two presets are the same: headers and bodies
// both go at once. They part at index 2, where headers stay until unavailable and bodies are
// stripped. Index 3 keeps bodies by age, with amount 30.
const PurgePairDescriptor kReadPair = {
    7404,
    {7405, 7406, 7408, 7407, {{kHeadersAtOnce, 0}, {kHeadersAtOnce, 0}, {kHeadersWhenGone, 0}, {kHeadersWhenGone, 0}}},
    {7409, 7410, 7412, 7411, {{kBodiesAtOnce, 0}, {kBodiesAtOnce, 0}, {kBodiesStripped, 0}, {kBodiesAfterAge, 30}}},
    460,
    462,
    464,
    466};
// Unread messages are kept longer than read ones by the same button. At index 1 the read pair
// drops headers and bodies at once, while this one keeps headers until unavailable and strips the
// body. At index 2 the read body is stripped, and the unread one is kept by age with amount 15.
const PurgePairDescriptor kUnreadPair = {
    7413,
    {7414, 7415, 7417, 7416, {{kHeadersAtOnce, 0}, {kHeadersWhenGone, 0}, {kHeadersWhenGone, 0}, {kHeadersWhenGone, 0}}},
    {7418, 7419, 7421, 7420, {{kBodiesAtOnce, 0}, {kBodiesStripped, 0}, {kBodiesAfterAge, 15}, {kBodiesAfterAge, 30}}},
    8,
    10,
    14,
    16};

constexpr int kTipPurgeEmail = 12196;
constexpr int kTipPurgeEmailDefaults = 20561;
// The special folder NZB parts go to when the chosen default folder is gone.
constexpr int kRoleDownload = 2;

template <class Box>
int GetRadio(const ControlPanel& page, int id, int fallback)
{
    // The fallback is cast to unsigned for the call and the result is cast back, so a negative
    // fallback that is handed back arrives with its sign intact.
    return int(proppages::Selected<Box>(page, id, uint32_t(fallback)));
}

} // namespace retrievalpages

// ---- MarkReadPanel

MarkReadPanel::MarkReadPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel2(GroupPropPageLayout(PAGE_MARKREAD, defaults, false),
                      GroupPropPageHelpId(PAGE_MARKREAD, defaults, false), proppages::Page(PAGE_MARKREAD).titleId,
                      record, globals, defaults, proppages::Page(PAGE_MARKREAD).mark,
                      proppages::Page(PAGE_MARKREAD).mark2)
{
}

void MarkReadPanel::UpdateControls()
{
    GroupPropPanel2::UpdateControls();
    // The numbers 2, 4 and 632 are positions in the record. CheckData writes the same ones, so a
    // change here has to be made there as well.
    proppages::Select<MarkReadRadioBox>(*this, 7390, GroupPropsBase::MARKREAD(Record().Get16(2)));
    proppages::Select<MarkReadRadioBox>(*this, 7394, GroupPropsBase::MARKREAD(Record().Get16(4)));
    SetCheck(7398, Record().Get16(632) != 0);
    UpdateEnabling();
}

void MarkReadPanel::UpdateEnabling()
{
    // Two separate switches rule this page: 7398 follows the second own-settings state, the two
    // radio boxes follow the first. That is why the constructor hands two marks to the base class.
    EnableControl(7398, EnabledBySecondOwnSettings());
    EnableControl(7390, EnabledByOwnSettings());
    EnableControl(7394, EnabledByOwnSettings());
}

bool MarkReadPanel::CheckData()
{
    GroupPropPanel2::CheckData();
    // The value already in the record serves as the fallback for the radio box, so a box that
    // yields no choice of its own does not bring in a foreign value.
    Record().Set16(2, uint16_t(retrievalpages::GetRadio<MarkReadRadioBox>(*this, 7390, Record().Get16(2))));
    Record().Set16(4, uint16_t(retrievalpages::GetRadio<MarkReadRadioBox>(*this, 7394, Record().Get16(4))));
    Record().Set16(632, GetCheck(7398) ? 1 : 0);
    return true;
}

// ---- RetrievePanel

wxBEGIN_EVENT_TABLE(RetrievePanel, GroupPropPanel) EVT_CHECKBOX(7442, RetrievePanel::OnSwitch)
    EVT_CHECKBOX(7443, RetrievePanel::OnSwitch) EVT_CHECKBOX(7446, RetrievePanel::OnSwitch)
        EVT_RADIOBOX(7449, RetrievePanel::OnSwitch) wxEND_EVENT_TABLE()

            RetrievePanel::RetrievePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_RETRIEVE, defaults, false),
                     GroupPropPageHelpId(PAGE_RETRIEVE, defaults, false), proppages::Page(PAGE_RETRIEVE).titleId,
                     record, globals, defaults, proppages::Page(PAGE_RETRIEVE).mark)
{
}

void RetrievePanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    // The upper limit 32767 keeps the number within the 16-bit field at position 87 that CheckData
    // stores it in. The limit of 1000000000 for 7447 fits the 32-bit field at 538 in the same way.
    proppages::SetupNumber(*this, 7444, 0, 32767, 6);
    proppages::SetupNumber(*this, 7447, 0, 1000000000, 0);
    proppages::SetupNumber(*this, 7456, 1, 1000000000, 0);
}

void RetrievePanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    SetCheck(7442, Record().Get16(83) != 0);
    SetCheck(7443, Record().Get16(85) != 0);
    proppages::SetNumber(*this, 7444, Record().Get16(87));
    SetCheck(7446, Record().Get16(89) != 0);
    proppages::SetNumber(*this, 7447, long(Record().Get32(538)));
    // Both effective values are remembered as shown, because CheckData compares the controls with
    // them. If the effective sample count is 100 and the field still reads 100 on saving,
    // sampleNewCount is not written; if it reads 200, 200 is stored. Refreshing the controls
    // without these members would break that test.
    m_shownViewEmpty = Globals().EffectiveViewEmptyAction();
    m_shownSample = Globals().EffectiveSampleNewCount();
    proppages::Select<ViewEmptyGroupRadioBox>(*this, 7449, GroupPropsBase::VIEWEMPTYGROUPACTION(m_shownViewEmpty));
    proppages::Select<AutoViewRadioBox>(*this, 7457, AUTOVIEW(Globals().autoView));
    proppages::SetNumber(*this, 7456, m_shownSample);
    SetCheck(7448, Globals().unkeepUnavailable);
    UpdateEnabling();
}

// The controls form a chain: 7443 and 7445 need 7442, and 7444 needs both 7442 and 7443. The
// controls for program-wide values, such as 7449 and 7456, are left out because they do not depend
// on the group's own settings.
void RetrievePanel::UpdateEnabling()
{
    const bool on = EnabledByOwnSettings();
    EnableControl(7442, on);
    EnableControl(7443, on && GetCheck(7442));
    EnableControl(7445, on && GetCheck(7442));
    EnableControl(7444, on && GetCheck(7442) && GetCheck(7443));
    EnableControl(7446, on);
    EnableControl(7447, on && GetCheck(7446));
    SetModified();
}

bool RetrievePanel::CheckData()
{
    GroupPropPanel::CheckData();
    // Dependent values are saved whether or not their controls are enabled. Clearing 7442
    // therefore leaves the state of 7443 and the number in 7444 stored as they stand, ready for
    // when it is set again.
    Record().Set16(83, GetCheck(7442) ? 1 : 0);
    Record().Set16(85, GetCheck(7443) ? 1 : 0);
    Record().Set16(87, uint16_t(proppages::GetNumber(*this, 7444, 0)));
    Record().Set16(89, GetCheck(7446) ? 1 : 0);
    Record().Set32(538, uint32_t(proppages::GetNumber(*this, 7447, 0)));
    // A value that is not set stays so unless the user chose another.
    int32_t viewEmpty = retrievalpages::GetRadio<ViewEmptyGroupRadioBox>(*this, 7449, m_shownViewEmpty);
    if (viewEmpty != m_shownViewEmpty)
        Globals().viewEmptyAction = viewEmpty;
    int32_t sample = int32_t(proppages::GetNumber(*this, 7456, m_shownSample));
    if (sample != m_shownSample)
        Globals().sampleNewCount = sample;
    Globals().autoView = retrievalpages::GetRadio<AutoViewRadioBox>(*this, 7457, Globals().autoView);
    Globals().unkeepUnavailable = GetCheck(7448);
    return true;
}

// The radio box 7449 enables nothing, yet it is routed here too: UpdateEnabling ends with
// SetModified, which records the change.
void RetrievePanel::OnSwitch(wxCommandEvent&) { UpdateEnabling(); }

// ---- PurgePanel

wxBEGIN_EVENT_TABLE(PurgePanel, GroupPropPanel) EVT_BUTTON(7400, PurgePanel::OnPreset)
    EVT_BUTTON(7401, PurgePanel::OnPreset) EVT_BUTTON(7402, PurgePanel::OnPreset) EVT_BUTTON(7403, PurgePanel::OnPreset)
        wxEND_EVENT_TABLE()

            PurgePanel::PurgePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_PURGE, defaults, false), GroupPropPageHelpId(PAGE_PURGE, defaults, false),
                     proppages::Page(PAGE_PURGE).titleId, record, globals, defaults, proppages::Page(PAGE_PURGE).mark)
{
}

// Destroying the two rule pairs needs their complete type, which is known in this file.
PurgePanel::~PurgePanel() = default;

void PurgePanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    // The pairs are bound to this panel and its record, so they are built after the base class has
    // done its own window setup. UpdateControls, CheckData and OnPreset use them without a null
    // test and must run between this point and OnClosing.
    m_read = std::make_unique<PurgeRulePair>(*this, retrievalpages::kReadPair, Record());
    m_unread = std::make_unique<PurgeRulePair>(*this, retrievalpages::kUnreadPair, Record());
}

void PurgePanel::OnClosing()
{
    m_read.reset();
    m_unread.reset();
}

void PurgePanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    m_read->Load();
    m_unread->Load();
    SetCheck(7423, Record().Get8(550) != 0);
    SetCheck(7424, Record().Get8(551) != 0);
    SetCheck(7425, Record().Get8(552) != 0);
    SetCheck(7430, Globals().purgeByNumber);
    UpdateEnabling();
}

void PurgePanel::UpdateEnabling()
{
    const bool on = EnabledByOwnSettings();
    for (int id : {7399, 7400, 7401, 7402, 7403, 7422, 7423, 7424, 7425})
        EnableControl(id, on);
    // The pairs exist only from OnWindowCreated until OnClosing. The tests let a call outside that
    // span still set the plain controls above.
    if (m_read)
        m_read->Enable(on);
    if (m_unread)
        m_unread->Enable(on);
}

bool PurgePanel::CheckData()
{
    // The warning appears when 7424 or 7425 is being switched on, not when it was on already: a
    // checked box over a stored 0 asks, a checked box over a stored 1 does not. The test has to
    // come before the writes below, which would make box and record equal. Any answer but OK
    // returns false with the record and the globals still untouched by this method.
    if ((GetCheck(7424) && Record().Get8(551) == 0) || (GetCheck(7425) && Record().Get8(552) == 0)) {
        // The defaults are tested first, so their layout wins even if the panel also reports
        // several groups.
        const char* layout = IsDefaults() ? "DLG_PURGEEMAILPROPWARNINGDEF"
                             : IsMulti()  ? "DLG_PURGEEMAILPROPWARNINGMULTI"
                                          : "DLG_PURGEEMAILPROPWARNINGSINGLE";
        int tip = IsDefaults() ? retrievalpages::kTipPurgeEmailDefaults : retrievalpages::kTipPurgeEmail;
        if (RunTipDlgNoText(GetWindow(), layout, retrievalpages::kTipPurgeEmail, tip) != wxID_OK)
            return false;
    }
    GroupPropPanel::CheckData();
    m_read->Save();
    m_unread->Save();
    Record().Set8(550, GetCheck(7423) ? 1 : 0);
    Record().Set8(551, GetCheck(7424) ? 1 : 0);
    Record().Set8(552, GetCheck(7425) ? 1 : 0);
    Globals().purgeByNumber = GetCheck(7430);
    return true;
}

void PurgePanel::OnPreset(wxCommandEvent& event)
{
    // The four button ids must stay consecutive, as they give the preset index 0 to 3. Button 7402
    // gives 2, which for read messages means stripped bodies and for unread ones bodies kept by
    // age with amount 15.
    int n = event.GetId() - 7400;
    m_read->ApplyPreset(n);
    m_unread->ApplyPreset(n);
    SetModified();
}

// ---- PurgeWhenPanel

wxBEGIN_EVENT_TABLE(PurgeWhenPanel, GroupPropPanel) EVT_CHECKBOX(7428, PurgeWhenPanel::OnSwitch)
    EVT_CHECKBOX(7436, PurgeWhenPanel::OnSwitch) EVT_CHECKBOX(7437, PurgeWhenPanel::OnSwitch)
        EVT_BUTTON(7433, PurgeWhenPanel::OnDeskButton) EVT_BUTTON(7434, PurgeWhenPanel::OnDeskButton)
            EVT_BUTTON(7435, PurgeWhenPanel::OnDeskButton) wxEND_EVENT_TABLE()

    // Program-wide values only: built as the defaults' page in every dialog.
    PurgeWhenPanel::PurgeWhenPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_PURGEWHEN, defaults, false),
                     GroupPropPageHelpId(PAGE_PURGEWHEN, defaults, false), proppages::Page(PAGE_PURGEWHEN).titleId,
                     record, globals, true, false)
{
}

void PurgeWhenPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    SetCheck(7427, Globals().purgeOnNewHeaders);
    SetCheck(7428, Globals().purgeOnExit);
    SetCheck(7436, Globals().compressOnPurge);
    SetCheck(7437, Globals().compressOnExit);
    // The range is set before the value, so the number goes into a field already limited to 0 to
    // 100.
    proppages::SetupNumber(*this, 7438, 0, 100, 3);
    proppages::SetNumber(*this, 7438, Globals().compressPercent);
    SetCheck(7429, Globals().confirmPurgeOnExit);
    // The stored desk ids are turned into a set for the list box, which drops duplicates. If no
    // list box is returned, the rest of the page is still filled.
    if (DeskListBox* desks = InitDeskListBox(GetWindow(), 7432, 0, false))
        desks->SetChecked(std::set<uint32_t>(Globals().purgeOnExitDesks.begin(), Globals().purgeOnExitDesks.end()));
    UpdateEnabling();
}

void PurgeWhenPanel::UpdateEnabling()
{
    // The percentage applies to both ways of compressing, so either box is enough to enable it.
    // The desk list and its buttons depend on 7428 alone.
    const bool compress = GetCheck(7436) || GetCheck(7437);
    for (int id : {7438, 7439, 7440})
        EnableControl(id, compress);
    for (int id : {7431, 7432, 7433, 7434, 7435})
        EnableControl(id, GetCheck(7428));
    SetModified();
}

bool PurgeWhenPanel::CheckData()
{
    Globals().purgeOnNewHeaders = GetCheck(7427);
    Globals().purgeOnExit = GetCheck(7428);
    Globals().compressOnPurge = GetCheck(7436);
    Globals().compressOnExit = GetCheck(7437);
    Globals().compressPercent = int32_t(proppages::GetNumber(*this, 7438, Globals().compressPercent));
    Globals().confirmPurgeOnExit = GetCheck(7429);
    // Without the list box the stored desks stay as they are, instead of being replaced by an
    // empty list.
    if (auto* desks = FindControlOf<DeskListBox>(7432)) {
        std::set<uint32_t> checked;
        desks->GetChecked(checked);
        // A set is read in ascending order, so the saved list comes out sorted and without
        // duplicates, whatever its order was before.
        Globals().purgeOnExitDesks.assign(checked.begin(), checked.end());
    }
    return true;
}

void PurgeWhenPanel::OnSwitch(wxCommandEvent&) { UpdateEnabling(); }

void PurgeWhenPanel::OnDeskButton(wxCommandEvent& event)
{
    if (auto* desks = FindControlOf<DeskListBox>(7432)) {
        if (event.GetId() == 7433)
            desks->ToggleCurrent();
        else if (event.GetId() == 7434)
            desks->CheckAll();
        else
            desks->UncheckAll();
    }
    // The desk buttons change no box that the enabling depends on; the call serves to mark the
    // page as modified.
    UpdateEnabling();
}

// ---- GrpNzbPanel

wxBEGIN_EVENT_TABLE(GrpNzbPanel, GroupPropPanel) EVT_CHECKBOX(9165, GrpNzbPanel::OnSwitch)
    EVT_CHECKBOX(9166, GrpNzbPanel::OnSwitch) EVT_CHECKBOX(9177, GrpNzbPanel::OnSwitch)
        EVT_CHECKBOX(9184, GrpNzbPanel::OnSwitch) EVT_CHECKBOX(9185, GrpNzbPanel::OnSwitch)
            EVT_RADIOBOX(9172, GrpNzbPanel::OnSwitch) wxEND_EVENT_TABLE()

                GrpNzbPanel::GrpNzbPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults)
    : GroupPropPanel(GroupPropPageLayout(PAGE_NZB, defaults, false), GroupPropPageHelpId(PAGE_NZB, defaults, false),
                     proppages::Page(PAGE_NZB).titleId, record, globals, defaults, proppages::Page(PAGE_NZB).mark)
{
}

void GrpNzbPanel::OnWindowCreated()
{
    GroupPropPanel::OnWindowCreated();
    // The replacement folder is worked out before the list is created, as the list takes its
    // starting folder from it. The global keeps its old id here; CheckData later stores whichever
    // folder the list then holds. With no folder manager the stored id is used unchecked.
    FolderId folder = Globals().nzbDefaultFolder;
    if (FolderMgrX* folders = GetFolderMgr(); folders && !folders->FolderExists(folder))
        folder = folders->GetSpecialFolder(retrievalpages::kRoleDownload);
    m_folder = FolderList::InitFromDialog(GetWindow(), GetWindow(), 9168, folder, false, false, false, true);
    // Both handlers test m_folder at the time of the click, not when they are bound, and capture
    // this, so the panel has to outlive the bindings.
    GetWindow()->Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (m_folder)
                m_folder->NewFolder(GetWindow(), 5);
        },
        9169);
    GetWindow()->Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (m_folder)
                m_folder->Browse();
        },
        9170);
}

void GrpNzbPanel::UpdateControls()
{
    GroupPropPanel::UpdateControls();
    SetCheck(9165, Globals().nzbUseNewsgroup);
    SetCheck(9166, Globals().nzbCreateFolder);
    SetCheck(9180, Globals().nzbPromptForOptions);
    proppages::Select<NzbRetrieveRadioBox>(*this, 9172, NZBRETRIEVEMODE(Record().Get16(682)));
    SetCheck(9177, Record().Get16(684) != 0);
    if (auto* patterns = FindControlOf<FEdit>(9179))
        patterns->SetText(Record().nzbTypes);
    UpdateEnabling();
}

void GrpNzbPanel::UpdateEnabling()
{
    // The text of 9167 has three forms. With 9165 clear it is string 9181, whatever 9166 says;
    // with 9165 set it is 9183 if 9166 is checked and 9182 if not. These boxes hold program-wide
    // values and so ignore the own-settings state.
    const bool newsgroup = GetCheck(9165);
    EnableControl(9166, newsgroup);
    SetControlText(9167, GetWindow()->GetStringResource(!newsgroup ? 9181 : GetCheck(9166) ? 9183 : 9182));
    const bool on = EnabledByOwnSettings();
    // Mode 0 counts as not retrieving and is also the fallback, so it switches off 9177 and the
    // pattern controls. Those patterns need three things at once: own settings, a mode other than
    // 0 and 9177 checked.
    const bool retrieve = retrievalpages::GetRadio<NzbRetrieveRadioBox>(*this, 9172, 0) != 0;
    EnableControl(9172, on);
    EnableControl(9177, on && retrieve);
    EnableControl(9178, on && retrieve && GetCheck(9177));
    EnableControl(9179, on && retrieve && GetCheck(9177));
    SetModified();
}

bool GrpNzbPanel::CheckData()
{
    GroupPropPanel::CheckData();
    Globals().nzbUseNewsgroup = GetCheck(9165);
    Globals().nzbCreateFolder = GetCheck(9166);
    Globals().nzbPromptForOptions = GetCheck(9180);
    // The folder is read from the list, so a replacement chosen in OnWindowCreated is saved here
    // even if the user never touched it.
    Globals().nzbDefaultFolder = m_folder ? m_folder->GetFolder() : 0;
    Record().Set16(682, uint16_t(retrievalpages::GetRadio<NzbRetrieveRadioBox>(*this, 9172, Record().Get16(682))));
    Record().Set16(684, GetCheck(9177) ? 1 : 0);
    // The pattern text is kept even while 9177 is clear, so turning the box off does not lose it.
    if (auto* patterns = FindControlOf<FEdit>(9179))
        Record().nzbTypes = patterns->GetText();
    return true;
}

void GrpNzbPanel::OnSwitch(wxCommandEvent&) { UpdateEnabling(); }
