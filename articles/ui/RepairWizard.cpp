/*
 * Repairs the chosen folders one after another behind a two-page wizard: the first page fills a
 * RepairState, the second queues a command that starts the run. The run works inside that
 * command's handler, so it pumps events itself, and Cancel or closing the window only sets a flag
 * in the shared state, which the repair polls through its context. Results gather in a
 * RepairReport, from which the run page can be filled again. A wizard runs once, guarded by m_ran.
 * The same wizard is offered for a folder found damaged, through a callback registered at
 * start-up.
 */
#include "articles/ui/RepairWizard.h"

#include "articles/folder/DamagedFolders.h"
#include "articles/folder/FolderRepair.h"
#include "articles/folder/FolderStore.h"
#include "base/Format.h"
#include "base/Heap.h"
#include "base/ModalHook.h"
#include "base/Stopwatch.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "tasks/TaskMgr.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"
#include "ui/resources/XmlHandlers.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>

#include <algorithm>
#include <cinttypes>

namespace repairwizard {

enum {
    ID_REPAIR_DAMAGED = 8940,
    ID_RECOVER_DELETED = 8941,
    ID_OPERATION = 8942,
    ID_OPTIONS_LABEL = 8945,
    ID_BODIES_ONLY = 8946,
    ID_FULL_ONLY = 8947,
    ID_MARK_UNREAD = 8948,
    ID_FINAL_TEXT = 8949,
    ID_OVERALL_GAUGE = 8950,
    ID_STATUS_TEXT = 8952,
    ID_FOLDER_GAUGE = 8953,
    ID_RESULTS = 8954,
    ID_REPORT_NOTE = 8955,
};

constexpr int kHelpId = 12551;
constexpr int kConfigPage = 20810;
constexpr int kRunPage = 20811;
constexpr uint32_t kNextText = 11785;
constexpr uint32_t kCloseText = 12536;
constexpr uint32_t kCancelText = 13384;
constexpr uint32_t kStopText = 12566;
constexpr uint32_t kFolderStatusMsg = 12558;
constexpr uint32_t kRowsStatusMsg = 12567;
constexpr uint32_t kAllDoneText = 12568;
constexpr uint32_t kStoppedText = 12569;
constexpr XErrorCode kNoAccessError = MakeXErrorCode(2, 141, 100);

const EnumItem kOperations[] = {{RepairState::OP_REPORT, 8943}, {RepairState::OP_APPLY, 8944}};
EnumRadioBoxXmlRegistrar<RepairState::OP> g_operationRegistrar("EnumRadioBoxRepairOp", MakeEnumTable(kOperations));

// A count against a total, as a percentage that is recomputed on every change.
class Progress {
public:
    // A total of 0, as a folder of weight 0 gives, is raised to 1 so that SetCount never divides
    // by zero. Count and percentage start again from nothing.
    void SetTotal(uint64_t total)
    {
        m_total = std::max<uint64_t>(total, 1);
        m_count = 0;
        m_percent = 0;
    }
    // The change of the percentage.
    int SetCount(uint64_t count)
    {
        m_count = count;
        int old = m_percent;
        // The division rounds down, and the cap holds the value at 100 when more blocks are
        // reported than were estimated. With a total of 250, a count of 100 gives 40; Advance(5)
        // then gives 105 * 100 / 250 = 42 and returns 2, and a further Advance(1) stays at 42 and
        // returns 0.
        m_percent = int(std::min<uint64_t>(100, m_count * 100 / m_total));
        return m_percent - old;
    }
    int Advance(uint64_t n) { return SetCount(m_count + n); }
    int GetPercent() const { return m_percent; }

private:
    uint64_t m_count = 0;
    uint64_t m_total = 1;
    int m_percent = 0;
};

// One run over the folders, reporting into the run page.
class RepairRun : public RepairRunContext {
public:
    // The options are copied and the controls looked up once, here, so the page must live as long
    // as the run. A control that is missing leaves a null pointer, which the methods below check
    // before use.
    RepairRun(RepairState& state, ControlPanel& page, RepairReport& report)
        : m_state(state), m_page(page), m_report(report),
          m_overallGauge(page.FindControlOf<wxGauge>(ID_OVERALL_GAUGE)),
          m_folderGauge(page.FindControlOf<wxGauge>(ID_FOLDER_GAUGE)),
          m_list(page.FindControlOf<FListCtrl>(ID_RESULTS))
    {
        m_options.repairDamagedFolders = state.repairDamagedFolders;
        m_options.recoverDeletedMessages = state.recoverDeletedMessages;
        m_options.applyChanges = state.operation == RepairState::OP_APPLY;
        m_options.bodiesOnly = state.bodiesOnly;
        m_options.fullMessagesOnly = state.fullMessagesOnly;
        m_options.markNewUnread = state.markNewUnread;
        m_options.logRepairs = GetParamBool(PRM_Debugging_LogRepairs);
    }

    void Run(const std::vector<FolderId>& folders);

    // RepairRunContext
    const RepairOptions& GetOptions() const override { return m_options; }
    bool IsCancelled() override;
    void AdvanceBlocks(uint32_t blocks) override;
    void ReportFolder(uint32_t records, uint32_t good, uint32_t lostFound, uint32_t deletedFound) override;

private:
    uint64_t FolderWeight(FolderId id) const;
    void SetGauge(wxGauge* gauge, int percent)
    {
        if (gauge)
            gauge->SetValue(percent);
    }
    // Whether the user asked to go on after the folder's error.
    bool ReportError(const std::string& text);

    RepairState& m_state;
    ControlPanel& m_page;
    RepairReport& m_report;
    RepairOptions m_options;
    Progress m_overall;
    Progress m_folder;
    Stopwatch m_pump{true};
    wxGauge* m_overallGauge;
    wxGauge* m_folderGauge;
    FListCtrl* m_list;
    // Run sets the id and the path before it opens a folder's store, because ReportFolder is given
    // only counts and takes the folder's name from here.
    FolderId m_folderId = 0;
    std::string m_folderPath;
};

// Estimates the folder's share of the gauges in blocks, the unit in which AdvanceBlocks counts.
uint64_t RepairRun::FolderWeight(FolderId id) const
{
    uint64_t total = 0, used = 0;
    uint32_t blockSize = 0;
    GetFolderUsage(id, total, used, blockSize);
    if (blockSize == 0)
        return 0;
    // Repairing counts the used part, recovering the rest, and both together the whole. With total
    // 1024000, used 614400 and blocks of 512 bytes the weights are 1200, 800 and 2000. The min
    // keeps the unsigned subtraction from wrapping when used is larger than total.
    uint64_t bytes = m_options.repairDamagedFolders && m_options.recoverDeletedMessages ? total
                     : m_options.repairDamagedFolders                                    ? used
                                                                                         : total - std::min(used, total);
    return bytes / blockSize;
}

void RepairRun::Run(const std::vector<FolderId>& folders)
{
    m_state.cancelRequested = false;
    if (m_list) {
        wxBitmap mark = LoadResourceBitmap("BITMAP_REPAIR");
        wxSize size = mark.IsOk() ? mark.GetSize() : wxSize(16, 16);
        // An image list holds pictures of one size, so the empty one is made as large as the mark,
        // with alpha 0 throughout. Index 0 is the empty picture and index 1 the mark (or a second
        // empty one if the bitmap did not load); ReportFolder picks the index by row.changed.
        wxImage blank(size);
        blank.InitAlpha();
        memset(blank.GetAlpha(), 0, size_t(size.x) * size_t(size.y));
        auto* images = new wxImageList(size.x, size.y, true, 2);
        images->Add(wxBitmap(blank));
        images->Add(mark.IsOk() ? mark : wxBitmap(blank));
        // AssignImageList hands the images over to the control, which deletes them; with
        // SetImageList that would be left to this code.
        m_list->AssignImageList(images, wxIMAGE_LIST_SMALL);
        for (int column = 1; column <= 5 && column < m_list->GetColumnCount(); ++column) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_FORMAT);
            item.SetAlign(wxLIST_FORMAT_RIGHT);
            m_list->SetColumn(column, item);
        }
    }

    std::vector<uint64_t> weights;
    uint64_t sum = 0;
    for (FolderId id : folders) {
        weights.push_back(FolderWeight(id));
        sum += weights.back();
    }
    m_overall.SetTotal(sum);
    if (m_overallGauge)
        m_overallGauge->SetRange(100);
    if (m_folderGauge)
        m_folderGauge->SetRange(100);

    FolderStoreAccess* access = GetFolderStoreAccess();
    uint64_t done = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
        // Puts the overall gauge back to the sum of the finished weights, whatever number of
        // blocks the last folder really reported. With weights 300 and 100 the second folder
        // starts at 300 of 400, or 75 percent.
        m_overall.SetCount(done);
        SetGauge(m_overallGauge, m_overall.GetPercent());
        m_folder.SetTotal(weights[i]);
        SetGauge(m_folderGauge, 0);
        m_folderId = folders[i];
        m_folderPath = GetFolderMgr()->GetFolderPath(m_folderId);
        m_page.SetControlText(ID_STATUS_TEXT,
                              FormatMsg(kFolderStatusMsg, int(i + 1), int(folders.size()), m_folderPath.c_str()));
        // There are three ways on from the try: RepairFolder returns true and the loop continues,
        // it returns false and the run ends, or an exception leaves the choice to the user. Going
        // on after an error sets completed by hand, since the assignment in the lambda may have
        // been skipped.
        bool completed = false;
        try {
            if (!access)
                throw XError(kNoAccessError, -1);
            access->Run(m_folderId, [&](FolderStore& store) { completed = RepairFolder(store, *this); });
        } catch (const std::exception& error) {
            if (!ReportError(ExceptionText(error)))
                break;
            completed = true;
        }
        if (!completed)
            break;  // cancelled
        done += weights[i];
    }

    // A folder counts as done when it has a row. One passed over after an error without a row
    // therefore brings the stopped text, even though the loop reached its end: 2 rows for 3
    // folders is not all done.
    m_report.allDone = m_report.rows.size() == folders.size();
    if (m_report.allDone)
        SetGauge(m_overallGauge, 100);
    m_report.finalText = Resources::GetString(m_report.allDone ? kAllDoneText : kStoppedText);
    m_report.statusText = FormatMsg(kRowsStatusMsg, int(m_report.rows.size()));
    m_page.SetControlText(ID_FINAL_TEXT, m_report.finalText);
    m_page.SetControlText(ID_STATUS_TEXT, m_report.statusText);
}

bool RepairRun::ReportError(const std::string& text)
{
    wxWindow* parent = m_state.wizard;
    // The text is an argument of "%s", so percent signs in an error message are not taken as
    // format codes.
    return MessageBoxFmt(parent, wxOK | wxCANCEL | wxICON_WARNING, nullptr, "%s", text.c_str()) != ID_RESULT_CANCEL;
}

// The repair runs on the call stack of OnRun, so a click on the stop button needs the events
// pumped here to get through. The Yield lets OnCancel or OnClose set the flag, which is why the
// flag is read after it and not before.
bool RepairRun::IsCancelled()
{
    if (m_pump.Elapsed() >= 100) {
        if (wxTheApp)
            wxTheApp->Yield(true);
        m_pump.Restart();
    }
    return m_state.cancelRequested;
}

void RepairRun::AdvanceBlocks(uint32_t blocks)
{
    if (m_overall.Advance(blocks))
        SetGauge(m_overallGauge, m_overall.GetPercent());
    if (m_folder.Advance(blocks))
        SetGauge(m_folderGauge, m_folder.GetPercent());
}

void RepairRun::ReportFolder(uint32_t records, uint32_t good, uint32_t lostFound, uint32_t deletedFound)
{
    RepairReport::Row row;
    // A row is marked when something was found or when not all records were good. With 100
    // records, 97 good, 5 lost found and 2 deleted found, the last cell shows 104 and the row is
    // marked.
    row.changed = lostFound || deletedFound || good != records;
    row.cells[0] = Format("%.200s (%08" PRIX32 ".IDX/DAT)", m_folderPath.c_str(), m_folderId);
    row.cells[1] = Format("%" PRIu32, records);
    row.cells[2] = Format("%" PRIu32, good);
    row.cells[3] = m_options.repairDamagedFolders ? Format("%" PRIu32, lostFound) : "-";
    row.cells[4] = m_options.recoverDeletedMessages ? Format("%" PRIu32, deletedFound) : "-";
    row.cells[5] = Format("%" PRIu32, good + lostFound + deletedFound);
    m_report.rows.push_back(row);
    if (!m_list)
        return;
    long count = m_list->GetItemCount();
    // Asked before the new row goes in. The list scrolls along only while its last row is
    // selected, so a user who has picked an earlier row to read keeps it.
    bool follow = count == 0 || m_list->IsRowSelected(count - 1);
    long at = m_list->InsertItem(count, AnsiToWx(row.cells[0]), row.changed ? 1 : 0);
    for (int column = 1; column < 6; ++column)
        m_list->SetItem(at, column, AnsiToWx(row.cells[column]));
    if (follow)
        m_list->SelectAndShowItem(at);
    if (wxTheApp)
        wxTheApp->Yield(true);
}

} // namespace repairwizard

void RepairState::Load()
{
    repairDamagedFolders = GetParamBool(PRM_Repair_RepairDamagedFolders);
    recoverDeletedMessages = GetParamBool(PRM_Repair_RecoverDeletedMessages);
    operation = GetParamBool(PRM_Repair_ApplyChanges) ? OP_APPLY : OP_REPORT;
    bodiesOnly = GetParamBool(PRM_Repair_BodiesOnly);
    fullMessagesOnly = GetParamBool(PRM_Repair_FullMessagesOnly);
    markNewUnread = GetParamBool(PRM_Repair_MarkNewUnread);
    running = false;
    cancelRequested = false;
}

void RepairState::Save() const
{
    SetParamBool(PRM_Repair_RepairDamagedFolders, repairDamagedFolders);
    SetParamBool(PRM_Repair_RecoverDeletedMessages, recoverDeletedMessages);
    SetParamBool(PRM_Repair_ApplyChanges, operation == OP_APPLY);
    SetParamBool(PRM_Repair_BodiesOnly, bodiesOnly);
    SetParamBool(PRM_Repair_FullMessagesOnly, fullMessagesOnly);
    SetParamBool(PRM_Repair_MarkNewUnread, markNewUnread);
}

wxBEGIN_EVENT_TABLE(RepairPanelCONFIG, WizardPanel)
    EVT_CHECKBOX(repairwizard::ID_REPAIR_DAMAGED, RepairPanelCONFIG::OnChange)
    EVT_CHECKBOX(repairwizard::ID_RECOVER_DELETED, RepairPanelCONFIG::OnChange)
    EVT_RADIOBOX(repairwizard::ID_OPERATION, RepairPanelCONFIG::OnChange)
wxEND_EVENT_TABLE()

RepairPanelCONFIG::RepairPanelCONFIG(RepairState& state)
    : WizardPanel("DLG_REPAIR_CONFIG", repairwizard::kHelpId, repairwizard::kConfigPage, repairwizard::kRunPage),
      m_state(state)
{
}

void RepairPanelCONFIG::UpdateControls()
{
    using namespace repairwizard;
    RepairWizard* wizard = m_state.wizard;
    // The buttons belong to the wizard and are shared by the pages, so what the run page did to
    // them (other captions, Cancel disabled) has to be undone on coming back here.
    wizard->SetControlTextRes(WizardDlg::ID_NEXT, kNextText);
    wizard->EnableNext(true);
    wizard->SetDefaultButton(WizardDlg::ID_NEXT);
    wizard->SetControlTextRes(wxID_CANCEL, kCancelText);
    wizard->EnableControl(wxID_CANCEL, true);
    SetCheck(ID_REPAIR_DAMAGED, m_state.repairDamagedFolders);
    SetCheck(ID_RECOVER_DELETED, m_state.recoverDeletedMessages);
    if (auto* op = FindControlOf<EnumRadioBox<RepairState::OP>>(ID_OPERATION))
        op->SelectEnum(m_state.operation);
    SetCheck(ID_BODIES_ONLY, m_state.bodiesOnly);
    SetCheck(ID_FULL_ONLY, m_state.fullMessagesOnly);
    SetCheck(ID_MARK_UNREAD, m_state.markNewUnread);
    UpdateStep();
}

void RepairPanelCONFIG::UpdateStep()
{
    using namespace repairwizard;
    bool on = GetCheck(ID_REPAIR_DAMAGED) || GetCheck(ID_RECOVER_DELETED);
    static const int kDependent[] = {ID_OPERATION, ID_OPTIONS_LABEL, ID_BODIES_ONLY, ID_FULL_ONLY, ID_MARK_UNREAD};
    EnableControls(kDependent, std::size(kDependent), on);
    RepairWizard* wizard = m_state.wizard;
    wxWindow* next = wizard->FindControl(WizardDlg::ID_NEXT);
    // The focus is asked for before Next is disabled, because a disabled button may no longer have
    // it. It then moves to Cancel, so that the keyboard still has a button to work on.
    bool nextFocused = next && next->HasFocus();
    wizard->EnableNext(on);
    if (!on && nextFocused)
        wizard->FocusControl(wxID_CANCEL);
    wizard->SetDefaultButton(on ? int(WizardDlg::ID_NEXT) : int(wxID_CANCEL));
}

void RepairPanelCONFIG::OnChange(wxCommandEvent& event)
{
    UpdateStep();
    event.Skip();
}

// Takes the page's settings into the shared state, where the run and Save find them. The result is
// false with both searches off, the same condition on which UpdateStep disables Next.
bool RepairPanelCONFIG::CheckData()
{
    using namespace repairwizard;
    m_state.repairDamagedFolders = GetCheck(ID_REPAIR_DAMAGED);
    m_state.recoverDeletedMessages = GetCheck(ID_RECOVER_DELETED);
    if (auto* op = FindControlOf<EnumRadioBox<RepairState::OP>>(ID_OPERATION))
        m_state.operation = op->GetSelectedEnum();
    m_state.bodiesOnly = GetCheck(ID_BODIES_ONLY);
    m_state.fullMessagesOnly = GetCheck(ID_FULL_ONLY);
    m_state.markNewUnread = GetCheck(ID_MARK_UNREAD);
    return m_state.repairDamagedFolders || m_state.recoverDeletedMessages;
}

RepairPanelRUN::RepairPanelRUN(RepairState& state)
    : WizardPanel("DLG_REPAIR_RUN", repairwizard::kHelpId, repairwizard::kRunPage, 0), m_state(state)
{
}

void RepairPanelRUN::UpdateControls()
{
    using namespace repairwizard;
    RepairWizard* wizard = m_state.wizard;
    if (m_state.operation == RepairState::OP_APPLY)
        ShowEnableControl(ID_REPORT_NOTE, false);
    if (wizard->HasRun()) {
        // One run per wizard: coming back shows the finished run again.
        ShowFinished(wizard->GetReport());
        return;
    }
    wizard->SetControlTextRes(wxID_CANCEL, kStopText);
    wizard->SetDefaultButton(wxID_CANCEL);
    wizard->EnableNext(false);
    // Queued instead of called, so that the page change can finish and the event loop gets control
    // before the long run starts. wxQueueEvent takes over the event object.
    wxQueueEvent(wizard, new wxCommandEvent(wxEVT_MENU, RepairWizard::ID_RUN));
}

void RepairPanelRUN::Run(RepairReport& report)
{
    repairwizard::RepairRun run(m_state, *this, report);
    run.Run(*m_state.folders);
}

// Called right after the run and again on a return to the page. A list that still has its rows is
// left alone; only an empty one is filled, which prevents duplicates.
void RepairPanelRUN::ShowFinished(const RepairReport& report)
{
    using namespace repairwizard;
    RepairWizard* wizard = m_state.wizard;
    auto* list = FindControlOf<FListCtrl>(ID_RESULTS);
    if (list && list->GetItemCount() == 0 && !report.rows.empty()) {
        // The page was made anew: its rows from the report, without the images.
        for (const auto& row : report.rows) {
            long at = list->InsertItem(list->GetItemCount(), AnsiToWx(row.cells[0]));
            for (int column = 1; column < 6; ++column)
                list->SetItem(at, column, AnsiToWx(row.cells[column]));
        }
    }
    if (auto* gauge = FindControlOf<wxGauge>(ID_OVERALL_GAUGE); gauge && report.allDone)
        gauge->SetValue(100);
    SetControlText(ID_FINAL_TEXT, report.finalText);
    SetControlText(ID_STATUS_TEXT, report.statusText);
    ShowEnableControl(ID_FOLDER_GAUGE, false);
    wizard->EnableNext(true);
    wizard->SetControlTextRes(WizardDlg::ID_NEXT, kCloseText);
    wizard->SetDefaultButton(WizardDlg::ID_NEXT);
    wizard->EnableControl(wxID_CANCEL, false);
    wizard->EnableControl(WizardDlg::ID_BACK, true);
}

wxBEGIN_EVENT_TABLE(RepairWizard, WizardDlg)
    EVT_MENU(RepairWizard::ID_RUN, RepairWizard::OnRun)
    EVT_BUTTON(wxID_CANCEL, RepairWizard::OnCancel)
    EVT_CLOSE(RepairWizard::OnClose)
wxEND_EVENT_TABLE()

RepairWizard::RepairWizard(wxWindow* parent, const std::vector<FolderId>& folders)
    : WizardDlg(parent, "DLG_WIZARD", repairwizard::kHelpId, PRM_View_RepairWizardPosition, PRM_View_RepairWizardSize)
{
    // The pages keep a reference to m_state, so it is filled before they are made. The folders are
    // kept as a pointer: the caller's vector must outlive the wizard.
    m_state.wizard = this;
    m_state.folders = &folders;
    m_state.Load();
    AddPage(new RepairPanelCONFIG(m_state));
    m_runPage = new RepairPanelRUN(m_state);
    AddPage(m_runPage);
}

void RepairWizard::OnHidden()
{
    WizardDlg::OnHidden();
    m_state.Save();
}

void RepairWizard::OnRun(wxCommandEvent&)
{
    // The page may have been left before the queued command arrived.
    if (m_ran || GetCurrentPage() != m_runPage)
        return;
    // Set before the run, because events are pumped during it: a second ID_RUN, queued by leaving
    // and re-entering the page, then stops at the check above. Back is disabled so that the user
    // stays on the page whose controls RepairRun is using.
    m_ran = true;
    EnableControl(ID_BACK, false);
    SetControlTextRes(ID_NEXT, repairwizard::kNextText);
    m_state.running = true;
    m_runPage->Run(m_report);
    m_state.running = false;
    m_runPage->ShowFinished(m_report);
}

void RepairWizard::OnCancel(wxCommandEvent&)
{
    // During a run the window stays open and the flag is left for IsCancelled to return to the
    // repair. The stopped run then shows its results, and the dialog is not ended from here.
    if (m_state.running)
        m_state.cancelRequested = true;
    else if (IsModal())
        EndModal(wxID_CANCEL);
}

void RepairWizard::OnClose(wxCloseEvent& event)
{
    // The run is under way on this window's call stack: it is stopped, not closed.
    if (m_state.running && event.CanVeto()) {
        m_state.cancelRequested = true;
        event.Veto();
        return;
    }
    event.Skip();
}

void RunRepairWizard(wxWindow* parent, const std::vector<FolderId>& folders)
{
    if (folders.empty())
        return;
    auto* wizard = new RepairWizard(parent, folders);
    wizard->RunModal();
    // Destroy is used in place of delete, as wxWidgets puts off deleting a top-level window until
    // its pending events are handled.
    wizard->Destroy();
}

namespace repairwizard {

constexpr uint32_t kDamagedQuestion = 14973;  // folder path, copy sentence
constexpr uint32_t kDamagedCopy = 14974;      // copy path
constexpr uint32_t kRepairWhileBusy = 12556;

// A folder whose map was found damaged: the user is asked whether to repair it now.
void OfferDamagedFolderRepair(FolderId folder, const std::string& copy)
{
    FolderMgrX* mgr = GetFolderMgr();
    std::string path = mgr ? mgr->GetFolderPath(folder) : std::string();
    if (path.empty())
        path = Format("%08X", folder);
    const std::string copyText = copy.empty() ? std::string() : FormatMsg(kDamagedCopy, copy.c_str());
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (MessageBoxMsg(top, wxYES_NO | wxICON_EXCLAMATION, 0, kDamagedQuestion, path.c_str(), copyText.c_str()) !=
        ID_RESULT_YES)
        return;
    // A repair waits for the tasks that may use the folder.
    if (TaskMgr* tasks = TaskMgr::Get(); tasks && tasks->HasPendingTasks()) {
        MessageBoxMsg(top, wxOK | wxICON_EXCLAMATION, 0, kRepairWhileBusy);
        return;
    }
    // The temporary vector lives until RunRepairWizard returns, which covers the modal loop that
    // reads it through m_state.folders.
    RunRepairWizard(top, {folder});
}

// The comma expression is there for its side effect: initialising this constant registers the
// callback, and the constant itself is simply true.
const bool g_damagedOffer = (SetDamagedFolderOffer(&OfferDamagedFolderRepair), true);

} // namespace repairwizard
