/*
 * Purges old messages and compresses data files across many folders, each run behind its own
 * progress window. Menu handlers and exit hooks, registered during static initialisation, lead to
 * PurgeDesks and CompressFolders. The first turns desks into table rows for PurgeRows; the second
 * gathers file sizes in CompressCandidates and passes them to RunCompress. An interactive purge
 * can hand its folders on to a compression run, which then follows the automatic rules. The
 * interactive flag chooses between questions and stored settings, and sizes stay in 512-byte units
 * until they are shown.
 */
#include "browser/desks/FolderMaintenance.h"

#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/ProgressHook.h"
#include "base/XError.h"
#include "browser/DeskTable.h"
#include "browser/cabinet/DeskListBox.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "shell/app/AppCommands.h"
#include "shell/app/AppSteps.h"
#include "shell/app/ProductTexts.h"
#include "shell/frame/MainWin.h"
#include "store/FolderMgr.h"
#include "tasks/TaskMgr.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/Idle.h"
#include "ui/ProgressDlg.h"

#include <algorithm>

#include <sys/statvfs.h>
#include <wx/utils.h>

namespace foldermaint {

constexpr uint32_t kPurgePending = 11144;
constexpr uint32_t kCompressPending = 11150;
constexpr uint32_t kNothingToCompress = 11146;
constexpr uint32_t kCompressQuestion = 11147;
constexpr uint32_t kCompressQuestionSmall = 11148;
constexpr uint32_t kNoSpace = 11149;
constexpr uint32_t kPurgeTitle = 10591;
constexpr uint32_t kPurgeText = 10521;
constexpr uint32_t kCompressTitle = 10593;
constexpr uint32_t kCompressText = 10523;
constexpr int kPurgeTextId = 7716;
constexpr int kCompressTextId = 7717;
constexpr uint32_t kPurgeDesksDlg = 20599;
constexpr uint32_t kPurgeDesksLabel = 12259;
// A reserve of 32768 bytes beside each folder's compressed size.
constexpr uint64_t kSpaceReserve = 64;
constexpr int kDefaultCompressPercent = 20;

// f_bavail counts blocks of f_frsize bytes, so 1000 blocks of 4096 bytes give 8000 units. A failed
// statvfs gives 0, which RunCompress treats as a full volume, so it compresses nothing further.
uint64_t ReadFreeSpace()
{
    struct statvfs info {};
    if (statvfs(HomePath().c_str(), &info) != 0)
        return 0;
    return uint64_t(info.f_bavail) * uint64_t(info.f_frsize) / 512;
}

// The function-local static is built on the first call, whatever the construction order of global
// objects. It is returned by reference because SetMaintenanceFreeSpace swaps it in place.
FreeSpaceFn& FreeSpace()
{
    static FreeSpaceFn fn = ReadFreeSpace;
    return fn;
}

bool TasksPending()
{
    TaskMgr* tasks = TaskMgr::Get();
    return tasks && tasks->HasPendingTasks();
}

// The run's window: the operations of one folder report to it, while the run keeps
// its own range over all folders.
class RunProgress : public ProgressWindow {
public:
    RunProgress(const char* layout, uint32_t titleId, int textId) : m_dialog(nullptr, layout, 0, titleId, true, ""), m_textId(textId) {}
    void Show() override { m_dialog.Show(); }
    // A folder's operation may only advance the bar. Taking over its range here would rescale the
    // bar from the whole run to that one folder.
    void SetRange(uint32_t) override {}
    void Advance(uint32_t n) override { m_dialog.Advance(n); }
    bool IsCancelled() override { return m_dialog.IsCancelled(); }

    void SetRunRange(uint32_t n) { m_dialog.SetRange(n); }
    void SetText(const std::string& text) { m_dialog.SetControlTextFitted(m_textId, text, 3); }
    // Puts the bar at the run's own sum after each folder, whatever that folder's operation
    // reported through Advance.
    void MoveTo(uint32_t position) { m_dialog.SetPosition(position); }

private:
    ProgressDlg m_dialog;
    int m_textId;
};

// Clamps instead of truncating: 4294967296 would otherwise wrap to 0 and leave the bar without a
// range.
uint32_t Units(uint64_t n) { return uint32_t(std::min<uint64_t>(n, UINT32_MAX)); }

} // namespace foldermaint

using namespace foldermaint;

// Reorders stats.candidates in place. A cancel or a lack of space ends the loop, but folders
// already compressed stay so.
void RunCompress(CompressCandidates& stats, bool interactive)
{
    if (stats.candidates.empty()) {
        if (interactive)
            MessageBoxMsg(nullptr, wxOK | wxICON_INFORMATION, 0, kNothingToCompress);
        return;
    }
    const uint64_t saved = stats.Saved();
    const uint32_t percent = stats.Percent();
    if (!interactive) {
        // A negative setting stands for the default of 20, under which a saving of 19 percent ends
        // the run silently. A setting of 0 lets a run with at least one candidate go ahead.
        int32_t threshold = GetParamInt(PRM_Purging_CompressPercent);
        if (threshold < 0)
            threshold = kDefaultCompressPercent;
        if (int64_t(percent) < threshold)
            return;
    } else {
        const std::string size = FormatByteSize(saved * 512, true, 0);
        // A saving that comes out as 0 percent gets its own question, and the number passed along
        // is at least 1.
        if (MessageBoxMsg(nullptr, wxYES_NO | wxICON_QUESTION, 0, percent == 0 ? kCompressQuestionSmall : kCompressQuestion,
                          size.c_str(), int(std::max<uint32_t>(percent, 1))) != ID_RESULT_YES)
            return;
    }
    // The smallest first, so that as many as possible fit into the free space.
    std::stable_sort(stats.candidates.begin(), stats.candidates.end(),
                     [](const CompressCandidate& a, const CompressCandidate& b) { return a.compressed < b.compressed; });
    RunProgress progress("DLG_PROGRESS", kCompressTitle, kCompressTextId);
    progress.SetRunRange(Units(stats.work));
    progress.Show();
    uint64_t position = 0;
    // Declared outside the loop because the message after it quotes the figures of the folder that
    // did not fit.
    uint64_t needed = 0, free = 0;
    bool noSpace = false;
    FolderMgrX* folders = GetFolderMgr();
    for (const CompressCandidate& candidate : stats.candidates) {
        if (progress.IsCancelled())
            break;
        free = foldermaint::FreeSpace() ? foldermaint::FreeSpace()() : 0;
        needed = candidate.compressed + kSpaceReserve;
        // The order is ascending, so later folders need at least as much and the first misfit can
        // end the run. A folder of 1000 units needs 1064 free.
        if (free < needed) {
            noSpace = true;
            break;
        }
        progress.SetText(FormatMsg(kCompressText, folders->GetFolderPath(candidate.folder).c_str()));
        try {
            CompactFolder(candidate.folder, progress);
        } catch (const XError& error) {
            // A folder that needs a repair first is left as it is; the others go on.
            ShowExceptionMessage(error);
        }
        // Counted after an exception too: stats.work sums the same values, so the bar still
        // reaches its end.
        position += candidate.used;
        progress.MoveTo(Units(position));
    }
    const bool cancelled = progress.IsCancelled();
    // An automatic run stops for lack of space without a message, and a cancel suppresses it as
    // well.
    if (interactive && noSpace && !cancelled) {
        const std::string neededText = FormatByteSize(needed * 512, true, 0);
        const std::string freeText = FormatByteSize(free * 512, true, 0);
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kNoSpace, neededText.c_str(), freeText.c_str());
    }
}

namespace foldermaint {

// Action > Purge Desks and Compress All Folders, wherever the focus is.
class FolderMaintenanceCmdEvtHandler : public GlobalCmdEvtHandler {
public:
    FolderMaintenanceCmdEvtHandler()
    {
        Bind(wxEVT_MENU, [](wxCommandEvent&) { PurgeDesks(true); }, CM_PURGEALLGROUPS);
        Bind(wxEVT_MENU, [](wxCommandEvent&) { CompressAllFolders(true); }, CM_COMPRESSALLGROUPS);
        // The command stays enabled even while tasks are pending; that check is made when the
        // command runs.
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CM_PURGEALLGROUPS);
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CM_COMPRESSALLGROUPS);
    }
};

// The global object's constructor does the registering, so no other code has to call in here for
// the commands and exit steps to exist.
struct Registration {
    Registration()
    {
        RegisterGlobalCmdHandlerMaker(6, []() -> GlobalCmdEvtHandler* { return new FolderMaintenanceCmdEvtHandler; });
        // At exit: the exit's desks purged, then the automatic compression.
        SetShutdownHook(ShutdownStep::PurgeDesks, [](const ExitOptions&) { PurgeDesks(false); });
        SetShutdownHook(ShutdownStep::CompressFolders, [](const ExitOptions&) { CompressFolders(nullptr, false); });
    }
} g_registration;

} // namespace foldermaint


// The candidate test compares bytes, the sums use whole units. With length 1400 and compact 1100
// both are 2 units, so the folder is a candidate yet adds nothing to the saving. A folder that
// cannot shrink enters both total and after at full size, which lowers the percentage without
// adding work.
void CompressCandidates::Add(FolderId folder, uint64_t length, uint64_t used, uint64_t compact)
{
    const uint64_t size = length / 512, inUse = used / 512, compressed = compact / 512;
    total += size;
    if (compact < length) {
        candidates.push_back({folder, inUse, compressed});
        work += inUse;
        after += compressed;
    } else {
        after += size;
    }
}

// The share is taken of all files examined, not just the candidates': 1000 units shrinking to 800
// give 20. The zero test prevents a division by zero when no file reaches 512 bytes.
uint32_t CompressCandidates::Percent() const
{
    if (total == 0)
        return 0;
    return uint32_t(MulDivRound64(Saved(), 100, total));
}

// An empty fn restores ReadFreeSpace, so the slot always holds a reader. The previous one is
// returned for the caller to put back later.
FreeSpaceFn SetMaintenanceFreeSpace(FreeSpaceFn fn) { return std::exchange(FreeSpace(), fn ? std::move(fn) : ReadFreeSpace); }

void PurgeSelectedRows(DeskTable& table, const BitSet& rows) { PurgeRows(table, rows, true); }

void PurgeDesks(bool interactive)
{
    std::set<uint32_t> desks;
    if (interactive) {
        if (!RunSelectDesksDlg(PelboMainWinX::Get(), kPurgeDesksDlg, kPurgeDesksLabel, true, true, PRM_Groups_PurgeDesks,
                               desks))
            return;
    } else {
        GetParamULongList(PRM_Purging_PurgeOnExitDesks, desks);
    }
    // Leaves before PurgeRows, so without desks there is no message about pending tasks either.
    if (desks.empty())
        return;
    DeskTableDocView view;
    if (DeskTable* table = view.GetDeskTable())
        PurgeRows(*table, table->GetFolderRowsOfDesks(&desks), interactive);
}

// Works in two passes: the first adds up the message counts for the bar's range, the second
// purges.
void PurgeRows(DeskTable& table, const BitSet& rows, bool interactive)
{
    if (TasksPending()) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kPurgePending);
        return;
    }
    uint64_t messages = 0;
    std::vector<std::pair<FolderId, uint32_t>> folders;
    {
        wxBusyCursor busy;
        BitSetIterator it(rows);
        for (int row; (row = it.Next()) != BitSetIterator::End;) {
            const DeskRowInfo info = table.GetRowInfo(row);
            if (info.kind != 1)
                continue;
            // The count is kept with the folder because purging can change the counter, while the
            // bar's steps must add up to the range set beforehand.
            folders.emplace_back(FolderId(info.id), info.folder.counters[0]);
            messages += info.folder.counters[0];
        }
    }
    if (messages == 0)
        return;
    const bool compress = GetParamBool(PRM_Purging_CompressOnPurge);
    std::vector<FolderId> purged;
    bool cancelled = false;
    {
        // The enclosing block destroys this window before a following compression opens its own.
        RunProgress progress("DLG_PURGING", kPurgeTitle, kPurgeTextId);
        progress.SetRunRange(Units(messages));
        progress.Show();
        uint64_t position = 0;
        for (const auto& [folder, count] : folders) {
            if (progress.IsCancelled())
                break;
            if (count == 0)
                continue;
            progress.SetText(FormatMsg(kPurgeText, GetFolderMgr()->GetFolderName(folder).c_str()));
            try {
                PurgeFolder(ArticleList::MakeKey(folder), progress);
            } catch (const XError& error) {
                ShowExceptionMessage(error);
            }
            position += count;
            progress.MoveTo(Units(position));
            // A folder listed twice would have its size counted twice in CompressCandidates. Exit
            // runs collect nothing here, since compression is a separate exit step.
            if (compress && interactive &&
                std::find(purged.begin(), purged.end(), folder) == purged.end())
                purged.push_back(folder);
        }
        cancelled = progress.IsCancelled();
    }
    // The follow-up asks no question; the percentage threshold decides, measured over the purged
    // folders alone.
    if (compress && interactive && !cancelled && !purged.empty())
        CompressListedFolders(purged);
}

void CompressAllFolders(bool interactive) { CompressFolders(nullptr, interactive); }

void CompressListedFolders(const std::vector<FolderId>& folders) { CompressFolders(&folders, false); }

void CompressFolders(const std::vector<FolderId>* folders, bool interactive)
{
    if (TasksPending()) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kCompressPending);
        return;
    }
    CompressCandidates stats;
    {
        wxBusyCursor busy;
        // With null folders the pointer is set to this local list, so it must not be used after
        // the block ends.
        std::vector<FolderId> all;
        if (!folders) {
            GetFolderMgr()->ForEachFolder([&all](FolderId folder) { all.push_back(folder); });
            folders = &all;
        }
        for (FolderId folder : *folders) {
            uint64_t length = 0, used = 0, compact = 0;
            GetFolderFileUsage(folder, length, used, compact);
            stats.Add(folder, length, used, compact);
        }
    }
    RunCompress(stats, interactive);
}
