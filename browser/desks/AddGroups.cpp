/*
 * Turns the newsgroups picked in a list into folders, asking the user first for the desks, scheme,
 * server plan and header mode. AddGroups confirms large or one-server picks, then fills a working
 * record that is copied for each group; outside a drop, a dialog edits either that record (several
 * groups) or the single group's own copy. Each group's carriers are compared with the servers its
 * plan would use, and the plan is replaced where they don't meet. After the folders are created
 * and shown, it offers to switch on disabled servers and queues the first headers. The dialogs
 * hand their choices back through references to the desk set and record, and through the stored
 * parameters.
 */
#include "browser/desks/AddGroups.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/DeskMgr.h"
#include "browser/cabinet/DeskListBox.h"
#include "browser/framework/Navigation.h"
#include "sessions/HeadersTask.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "ui/ProgressDlg.h"
#include "ui/controls/NumEdit.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/lists/ListSet.h"
#include "ui/resources/XmlHandlers.h"

#include <algorithm>
#include <wx/radiobox.h>

namespace addgroups {

constexpr uint32_t kMsgManyGroups = 12363;
// The limit is inclusive: 19 groups go ahead unasked, 20 bring up the question.
constexpr int kManyGroups = 20;
constexpr int kSingleServerTip = 20544;
constexpr int kDragTip = 20545;
constexpr int kProgressHelp = 20258;
constexpr uint32_t kProgressTitle = 11956;
constexpr uint32_t kProgressText = 11957;
constexpr uint32_t kMsgEnableOneServer = 11947;
constexpr uint32_t kMsgEnableOneGroup = 11950;
constexpr uint32_t kMsgEnableGroups = 11958;
constexpr uint32_t kAvailInPlanSingle = 11940;
constexpr uint32_t kAvailInPlanMulti = 12173;
constexpr uint32_t kAvailOneServerSingle = 11941;
constexpr uint32_t kAvailOneServerMulti = 12172;
constexpr uint32_t kAvailNotFound = 11942;
// The text is shortened at its end to fit the control.
constexpr int kFitMode = 0;
// The header task's queue kind for folders made by a subscription.
constexpr int kQueueKindSubscribe = 1;
// Header modes of the header task: the new headers, a sample.
constexpr int kHeaderModeNew = 5;
constexpr int kHeaderModeSample = 2;

const EnumItem kGetHeadersModes[] = {{GETHEADERS_NONE, 8628}, {GETHEADERS_SAMPLE, 8629}, {GETHEADERS_NEW, 8630}};
EnumRadioBoxXmlRegistrar<GETHEADERSMODE> g_modeRegistrar("EnumRadioBoxAddGetHeadersMode",
                                                          MakeEnumTable(kGetHeadersModes));

// The hook lives in a function-local static, so it is built on first use and does not depend on
// the order in which globals are initialised.
QueueHeadersFn& QueueHook()
{
    static QueueHeadersFn hook = [](int mode, const std::vector<FolderId>& folders, int queueKind) {
        QueueHeadersTasks(uint32_t(mode), folders, queueKind);
    };
    return hook;
}

// The configured servers as the news plan's list operations want them.
struct ServerListIndex {
    // Held by reference, so the vector must outlive the index; AddGroups keeps both as locals,
    // with the vector declared first.
    const std::vector<AddGroupsModel::Server>& servers;
    bool Contains(uint32_t uid) const
    {
        return std::any_of(servers.begin(), servers.end(), [uid](const auto& s) { return s.uid == uid; });
    }
    int Count() const { return int(servers.size()); }
    // An index outside the list gives 0 instead of reading past the vector.
    uint32_t UidAt(int i) const { return i >= 0 && i < Count() ? servers[size_t(i)].uid : 0; }
};

// The result points into the vector, so it holds only while the vector is unchanged; null means
// that the uid is not configured.
const AddGroupsModel::Server* FindServer(const std::vector<AddGroupsModel::Server>& servers, uint32_t uid)
{
    for (const auto& server : servers)
        if (server.uid == uid)
            return &server;
    return nullptr;
}

// Keeps the desk table and the saves for the end of a run of many folders.
class DeskBatch {
public:
    explicit DeskBatch(bool on) : m_on(on)
    {
        if (m_on)
            GetDeskMgr()->BeginBatch();
    }
    // Leaving the scope early still closes the batch. End clears m_on first, so an explicit End
    // followed by the destructor calls EndBatch once.
    ~DeskBatch() { End(); }
    void End()
    {
        if (m_on) {
            m_on = false;
            GetDeskMgr()->EndBatch();
        }
    }

private:
    bool m_on;
};

} // namespace addgroups

// Returns the hook it replaces so that a caller can put it back later. An empty function is
// accepted too: AddGroups tests the hook before calling it and then queues nothing.
QueueHeadersFn SetQueueHeadersHook(QueueHeadersFn hook)
{
    QueueHeadersFn previous = std::move(addgroups::QueueHook());
    addgroups::QueueHook() = std::move(hook);
    return previous;
}

// ---- AddGroupDlgBase ----------------------------------------------------------------

AddGroupDlgBase::AddGroupDlgBase(wxWindow* parent, const char* layoutName, int helpId, std::set<uint32_t>& desks,
                                 GroupPropsBase& record, SchemeUid scheme, bool multi, int availability,
                                 const std::string& serverText)
    : NewFolderDlgBase(parent, layoutName, helpId, desks, 0, multi), m_groupRecord(record), m_scheme(scheme),
      m_multi(multi), m_planAtStart(record.newsPlan.GetPlan()), m_givenAvailability(availability),
      m_availability(availability), m_serverText(serverText)
{
    // The sample count accepts 1 to kMaxSampleCount; the control may be absent from a layout,
    // hence the test.
    if (auto* count = FindControlOf<NumEdit>(ID_SAMPLE_COUNT))
        count->Setup(true, 1, kMaxSampleCount, 10, 0);
    Bind(wxEVT_RADIOBOX, &AddGroupDlgBase::OnModeChanged, this, ID_MODE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunProperties(); }, ID_PROPERTIES_BUTTON);
    EnableControl(ID_PROPERTIES_BUTTON, CanRunProperties());
}

// A layout without the mode box counts as GETHEADERS_NONE.
GETHEADERSMODE AddGroupDlgBase::GetMode() const
{
    auto* box = FindControlOf<EnumRadioBox<GETHEADERSMODE>>(ID_MODE);
    return box ? box->GetSelectedEnum() : GETHEADERS_NONE;
}

void AddGroupDlgBase::SetMode(GETHEADERSMODE mode)
{
    if (auto* box = FindControlOf<EnumRadioBox<GETHEADERSMODE>>(ID_MODE))
        box->SelectEnum(mode);
    // Called explicitly so that the count field follows a mode set from code, not just one the
    // user clicks.
    EnableSampleCount();
}

void AddGroupDlgBase::EnableSampleCount() { EnableControl(ID_SAMPLE_COUNT, GetMode() == GETHEADERS_SAMPLE); }

void AddGroupDlgBase::OnModeChanged(wxCommandEvent&) { EnableSampleCount(); }

bool AddGroupDlgBase::TransferDataToWindow()
{
    NewFolderDlgBase::TransferDataToWindow();
    int mode = GetParamInt(PRM_Groups_AddGetHeadersMode);
    // A stored number outside the range from NONE to NEW falls back to NONE, so that the box is
    // not asked to select a mode it doesn't have.
    SetMode(GETHEADERSMODE(mode >= GETHEADERS_NONE && mode <= GETHEADERS_NEW ? mode : GETHEADERS_NONE));
    if (auto* count = FindControlOf<NumEdit>(ID_SAMPLE_COUNT))
        count->SetNumber(GetParamInt(PRM_Groups_SampleCount));
    UpdateAvailability();
    SetScheme(m_scheme);
    EnableSampleCount();
    return true;
}

bool AddGroupDlgBase::TransferDataFromWindow()
{
    NewFolderDlgBase::TransferDataFromWindow();
    const GETHEADERSMODE mode = GetMode();
    SetParamInt(PRM_Groups_AddGetHeadersMode, mode);
    // The count is stored for the sample mode alone; with another mode the earlier stored count
    // stays for next time.
    if (mode == GETHEADERS_SAMPLE)
        if (auto* count = FindControlOf<NumEdit>(ID_SAMPLE_COUNT))
            SetParamInt(PRM_Groups_SampleCount, int32_t(count->GetNumber()));
    SaveGroupControls();
    m_groupRecord.Set32(GP_SCHEME, m_chosenScheme);
    return true;
}

// Refreshes the group's controls, then works out the availability line. While the plan equals the
// one the dialog opened with, the caller's finding still holds. Once it was edited that finding is
// void, and the plan itself decides: useGroupDir set gives AVAIL_IN_PLAN, cleared gives
// AVAIL_NOT_FOUND. Changing the plan back to its first value restores the given finding.
void AddGroupDlgBase::UpdateAvailability()
{
    using namespace addgroups;
    LoadGroupControls();
    const NewsPlan& plan = m_groupRecord.newsPlan.GetPlan();
    if (plan.Equals(m_planAtStart))
        m_availability = m_givenAvailability;
    else
        m_availability = plan.useGroupDir ? AVAIL_IN_PLAN : AVAIL_NOT_FOUND;
    std::string text;
    switch (m_availability) {
    case AVAIL_IN_PLAN:
        text = Resources::GetString(m_multi ? kAvailInPlanMulti : kAvailInPlanSingle);
        break;
    case AVAIL_ONE_SERVER:
        text = m_multi ? Resources::GetString(kAvailOneServerMulti)
                       : FormatMsg(kAvailOneServerSingle, m_serverText.c_str());
        break;
    default:
        text = Resources::GetString(kAvailNotFound);
        break;
    }
    SetControlTextFitted(ID_AVAILABILITY, text, kFitMode);
}

void AddGroupDlgBase::RunProperties()
{
    if (!CanRunProperties())
        return;
    // What was typed goes into the record before it is copied to m_record. Apply later copies
    // m_record back and reloads the controls from it, so a folder name not saved here would be
    // overwritten with the old one.
    SaveGroupControls();
    m_groupRecord.Set32(GP_SCHEME, GetShownScheme());
    m_record = m_groupRecord;
    Run run;
    run.scheme = GetShownScheme();
    run.title = Resources::GetString(kPropertiesTitle);
    run.mode = m_multi ? 3 : 2;
    run.parent = this;
    RunGroupPropsDlg(run);
}

void AddGroupDlgBase::Apply()
{
    m_groupRecord = m_record;
    UpdateAvailability();
}

// ---- the two dialogs ----------------------------------------------------------------

AddGroupDlgSingle::AddGroupDlgSingle(wxWindow* parent, std::set<uint32_t>& desks, GroupPropsBase& record,
                                     int availability, const std::string& serverText)
    : AddGroupDlgBase(parent, "DLG_ADDGROUPSINGLE", 20541, desks, record, record.Get32(GP_SCHEME), false,
                      availability, serverText)
{
}

void AddGroupDlgSingle::LoadGroupControls()
{
    const NewsPlan* plan = m_groupRecord.newsPlan.FindPlan();
    // A record without a plan of its own shows an empty group name.
    SetControlTextLiteral(ID_GROUP, plan ? plan->groupName : std::string());
    SetEditText(ID_FOLDER_NAME, m_groupRecord.folderName, 255);
}

void AddGroupDlgSingle::SaveGroupControls() { m_groupRecord.folderName = GetControlText(ID_FOLDER_NAME); }

bool AddGroupDlgSingle::TransferDataFromWindow()
{
    AddGroupDlgBase::TransferDataFromWindow();
    // The name is checked after the base has moved the controls into the record. An invalid name
    // puts the focus back on its field and returns false before m_settings is written back.
    if (!ValidateFolderName(m_groupRecord.folderName)) {
        FocusControl(ID_FOLDER_NAME);
        return false;
    }
    m_settings.WriteBack();
    return true;
}

AddGroupDlgMulti::AddGroupDlgMulti(wxWindow* parent, std::set<uint32_t>& desks, GroupPropsBase& record,
                                   SchemeUid scheme, int groupCount, bool singleServer)
    : AddGroupDlgBase(parent, "DLG_ADDGROUPMULTI", 20542, desks, record, scheme, true,
                      singleServer ? AVAIL_ONE_SERVER : AVAIL_IN_PLAN, std::string()),
      m_groupCount(groupCount)
{
    // The layout's text is a format of the number of groups.
    std::string format = GetControlText(ID_GROUP);
    // The text is used as a format only if its single percent sign belongs to a %d, since exactly
    // one int is passed. "Add %d groups" qualifies; "%d groups, 100%" has two percent signs and is
    // left as it stands.
    if (format.find("%d") != std::string::npos && std::count(format.begin(), format.end(), '%') == 1)
        SetControlText(ID_GROUP, Format(format.c_str(), m_groupCount));
}

bool AddGroupDlgMulti::TransferDataToWindow()
{
    AddGroupDlgBase::TransferDataToWindow();
    if (m_deskList && m_deskList->GetCount() > 0)
        FocusWindow(m_deskList);
    else
        FocusControl(ID_MODE);
    return true;
}

bool AddGroupDlgMulti::TransferDataFromWindow()
{
    AddGroupDlgBase::TransferDataFromWindow();
    m_settings.WriteBack();
    return true;
}

// ---- AddGroups ----------------------------------------------------------------------

std::vector<FolderId> AddGroups(wxWindow* parent, AddGroupsModel& model, ListSet& rows, bool singleServer,
                                bool atDrop, std::set<uint32_t>& desks, int targetRow, int targetDepth)
{
    using namespace addgroups;
    std::vector<FolderId> made;
    // Counted before the loop takes rows out with PopNext; later choices between one and several
    // groups rely on this starting number.
    const int n = rows.GetCount();
    if (n <= 0)
        return made;

    // Many groups, or one server for all, are confirmed first.
    if (n >= kManyGroups &&
        ShowTipDlg(parent, TIP_KIND_QUERY, int(kMsgManyGroups), int(kMsgManyGroups), kMsgManyGroups, n) !=
            ID_RESULT_OK)
        return made;
    if (singleServer &&
        RunTipDlgNoText(parent, "DLG_SINGLESERVERQUERY", kSingleServerTip, kSingleServerTip) == ID_RESULT_CANCEL)
        return made;

    // The scheme each group's name is given, and whether they all agree.
    SchemeMgrX* schemes = g_schemeMgr.Get();
    SchemeUid common = 0;
    {
        // The scan reads the rows as a bit set and leaves the ListSet itself full for the creation
        // loop. Schemes 4, 4, 4 give 4; with 4, 7, 4 the second group sets kMixedSchemes, and the
        // third differs from that too, so it stays mixed.
        BitSet selected = rows.GetRows();
        bool first = true;
        for (int row = 0; row < selected.Size(); ++row) {
            if (!selected.Test(row))
                continue;
            const SchemeUid uid = schemes->FindNewsScheme(model.GroupName(row));
            if (first)
                common = uid;
            else if (uid != common)
                common = kMixedSchemes;
            first = false;
        }
    }

    // The record the dialogs edit.
    GroupPropsBase working(true);
    working.newsPlan.newsgroupMark = 0;
    working.Set32(GP_SCHEME, common);

    // The dialog for several groups.
    FolderId parentFolder = 0;
    bool allNotFound = false;
    if (n > 1 && !atDrop) {
        AddGroupDlgMulti dialog(parent, desks, working, common, n, singleServer);
        if (dialog.RunModal() != ID_RESULT_OK)
            return made;
        // With useGroupDir off after the dialog, the plan chosen there applies to every group. The
        // loop then looks up no carriers, so it neither replaces that plan nor proposes servers to
        // switch on.
        if (!working.newsPlan.GetPlan().useGroupDir)
            allNotFound = true;
        parentFolder = dialog.GetChosenParent();
    }

    const std::vector<AddGroupsModel::Server> servers = model.NewsServers();
    const ServerListIndex index{servers};
    const uint16_t sortOrder = uint16_t(GetParamInt(PRM_Sort_GroupDefault));
    std::vector<uint32_t> toEnable;
    bool singleCancelled = false;

    // One folder per group, under a progress window.
    ProgressDlg progress(parent, "DLG_PROGRESS", kProgressHelp, kProgressTitle, true, std::string());
    if (n > 1)
        progress.SetRange(uint32_t(n));
    progress.Show();
    // Several groups outside a drop are batched; a single group or a drop updates the desks folder
    // by folder.
    DeskBatch batch(n > 1 && !atDrop);
    DeskMgrX* deskMgr = GetDeskMgr();
    // Cancelling the progress window stops further groups but undoes nothing: folders already made
    // stay, and the steps after the loop still run for them.
    for (int row = rows.PopNext(); row != ListSet::End && !progress.IsCancelled(); row = rows.PopNext()) {
        const std::string group = model.GroupName(row);
        // 6.1
        const std::string folderName =
            deskMgr->MakeUniqueFolderName(group, atDrop, parentFolder, targetRow, targetDepth);
        if (n > 1)
            progress.SetControlTextFitted(ProgressDlg::ID_TEXT, FormatMsg(kProgressText, folderName.c_str()),
                                          kFitMode);
        // 6.2
        GroupPropsBase record(working);
        record.folderName = folderName;
        // Mixed is only a marker for the dialog, so it is resolved to this group's own scheme
        // here. A definite scheme picked in the dialog is kept for all groups.
        if (record.Get32(GP_SCHEME) == kMixedSchemes)
            record.Set32(GP_SCHEME, schemes->FindNewsScheme(group));
        NewsPlan plan = record.newsPlan.GetPlan();
        plan.groupName = group;
        // Two lists are kept apart: entries is the folder's own server list, which may be
        // rewritten below, while chosen is what the folder would use if nothing were changed.
        std::vector<PlanServer> entries = NewsPlan::NormaliseServerList(plan.headerServers, index);
        plan.headerServers = entries;
        // The servers the folder will take its headers from: its plan as inherited
        // (from its scheme or the default properties) while it has none of its own.
        GroupPropsBase effective(record, true);
        const std::vector<PlanServer> chosen =
            NewsPlan::NormaliseServerList(effective.newsPlan.GetPlan().headerServers, index);
        // 6.3
        int state = AVAIL_NOT_FOUND;
        bool setHere = false;
        std::set<uint32_t> carriers;
        if (!allNotFound) {
            if (singleServer)
                carriers.insert(model.RowServer(row));
            else
                model.Carriers(group, carriers);
            if (singleServer) {
                state = AVAIL_ONE_SERVER;
                setHere = true;
            } else {
                // One checked server that carries the group is enough to leave the plan alone. Say
                // server 3 is checked and the carriers are 5 and 9: nothing matches, so the folder
                // gets its own list with 5 and 9 checked and 3 cleared. With 3 and 5 checked, 5
                // matches and the plan stays.
                const bool chosenCarrier = std::any_of(chosen.begin(), chosen.end(), [&](const PlanServer& e) {
                    return e.checked && carriers.count(e.uid);
                });
                state = chosenCarrier ? AVAIL_IN_PLAN : AVAIL_NOT_FOUND;
                setHere = !chosenCarrier;
            }
            if (setHere)
                for (PlanServer& entry : entries)
                    entry.checked = carriers.count(entry.uid) != 0;
        }
        // 6.4 A group only switched-off servers would deliver.
        {
            bool enabledChosen = false;
            std::vector<uint32_t> disabled;
            // Examines the list that will really apply: the rewritten one if set here, else the
            // inherited one. If carriers 5 and 9 are both checked and disabled, both are noted; if
            // 5 is enabled, neither is, as the group can already be delivered.
            for (const PlanServer& entry : setHere ? entries : chosen) {
                if (!entry.checked || !carriers.count(entry.uid))
                    continue;
                const AddGroupsModel::Server* server = FindServer(servers, entry.uid);
                if (server && server->enabled)
                    enabledChosen = true;
                else if (server)
                    disabled.push_back(entry.uid);
            }
            if (!enabledChosen)
                for (uint32_t uid : disabled)
                    if (std::find(toEnable.begin(), toEnable.end(), uid) == toEnable.end())
                        toEnable.push_back(uid);
        }
        // 6.5
        if (setHere) {
            plan.headerServers = entries;
            plan.useGroupDir = false;
            plan.state = 0;
        }
        // The plan must be in the record before the single dialog is built, because the dialog
        // takes the plan it finds there as its unchanged starting point.
        record.newsPlan.SetPlan(plan);
        record.newsPlan.newsgroupMark = 0;
        // 6.6
        if (n == 1 && !atDrop) {
            // Carriers are tried in the order of the configured servers, so the dialog names the
            // first of them in that order.
            std::string firstCarrier;
            for (const AddGroupsModel::Server& server : servers)
                if (carriers.count(server.uid)) {
                    firstCarrier = server.name;
                    break;
                }
            AddGroupDlgSingle dialog(parent, desks, record, state, firstCarrier);
            if (dialog.RunModal() != ID_RESULT_OK) {
                singleCancelled = true;
                break;
            }
            parentFolder = dialog.GetChosenParent();
        }
        // 6.7
        std::set<uint32_t> folderDesks = desks;
        GroupPropsBase copy(record);
        const FolderId id =
            deskMgr->CreateFolder(copy, sortOrder, atDrop, folderDesks, parentFolder, targetRow, targetDepth);
        // Inside a batch the desk table is held back, so showing the folder waits until the batch
        // has ended.
        if (!deskMgr->InBatch())
            ShowFolderInBrowser(folderDesks, id, false, true);
        made.push_back(id);
        progress.Advance(1);
    }
    // Must come before the folders are shown below, since they need the updated desk table.
    batch.End();
    progress.Hide();
    if (n > 1 && !atDrop)
        for (FolderId id : made) {
            std::set<uint32_t> shown = desks;
            ShowFolderInBrowser(shown, id, false, true);
        }
    // Only a one-group run sets this flag, before its folder was created, so the list is empty
    // here. Servers already noted for that group must not be offered after a cancel.
    if (singleCancelled)
        return made;

    // Servers that carry a group but are switched off.
    if (!toEnable.empty()) {
        // The wording follows the number of servers first, then of groups: one server gives
        // kMsgEnableOneServer even for ten groups, two servers give kMsgEnableOneGroup for one
        // group and kMsgEnableGroups for more.
        const uint32_t msgId = toEnable.size() == 1 ? kMsgEnableOneServer : n == 1 ? kMsgEnableOneGroup
                                                                                 : kMsgEnableGroups;
        const AddGroupsModel::Server* first = FindServer(servers, toEnable.front());
        const std::string name = first ? first->name : std::string();
        if (MessageBoxMsg(parent, wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT, 0, msgId, name.c_str()) ==
            ID_RESULT_YES) {
            NewsServers list;
            NewsServerMgrX::CopyServers(list);
            bool changed = false;
            for (uint32_t uid : toEnable) {
                // The list is copied anew after the question, so a noted uid may be gone from it
                // and is skipped; a server found enabled by now causes no save.
                if (list.FindByUid(uid) == list.End())
                    continue;
                NewsServer server = list.GetItemByUid(uid);
                if (!server.IsEnabled()) {
                    server.SetEnabled(true);
                    changed = true;
                }
            }
            // One save of the list for every server switched on.
            if (changed)
                NewsServerMgrX::ReplaceServers(list);
        }
    }

    // The first headers, and the tip on dragging groups.
    if (!atDrop && !made.empty()) {
        // Outside a drop a dialog was confirmed before any folder was made, and it stored the mode
        // in this parameter, so the value read is the user's latest choice.
        const int mode = GetParamInt(PRM_Groups_AddGetHeadersMode);
        if (mode != GETHEADERS_NONE && QueueHook())
            QueueHook()(mode == GETHEADERS_NEW ? kHeaderModeNew : kHeaderModeSample, made, kQueueKindSubscribe);
        RunTipDlgNoText(parent, "DLG_ADDGROUPDRAGTIP", kDragTip, kDragTip);
    }
    return made;
}
