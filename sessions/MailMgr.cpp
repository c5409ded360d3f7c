/*
 * Starts mail checks, follows them server by server and turns their counts into report texts and
 * an alert. StartMailCheck enters a numbered check under the lock and then starts a task for each
 * chosen server; the tasks' reports and ends come back through the hooks that the constructor
 * installs, and the last report posts a MailAlertTaskMsg to the UI thread. Reports and ends are
 * counted down separately, and the record goes with the last end. m_lock guards the check table,
 * the servers in progress and the accumulated counts, but not the timer fields. Replaceable
 * services for the interface and the sound follow, and the conversion of the old mail-filter file.
 */
#include "sessions/MailMgr.h"

#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "base/XError.h"
#include "content/MsgFields.h"
#include "platform/FileApi.h"
#include "platform/Sound.h"
#include "sessions/GetMail.h"
#include "sessions/MailTaskStream.h"
#include "sessions/ui/MailDialogs.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "tasks/TaskMgr.h"

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

#include <wx/utils.h>

namespace mailmgr {

constexpr uint32_t kMsgNoServer = 11249;       // no POP3 server at all
constexpr uint32_t kMsgNoneChecked = 12537;    // a regular check with no server checked
constexpr uint32_t kMsgAllInProgress = 12538;  // by hand: every server is being checked
constexpr uint32_t kMsgCheckedBusy = 12539;    // every checked server is being checked
constexpr uint32_t kMsgCounts = 10539;         // six counts, mail came in
constexpr uint32_t kMsgCountsNone = 11253;     // six counts, nothing came in
constexpr long kWarningStyle = wxOK | wxICON_EXCLAMATION;  // 260

GModuleStatics<MailMgr> g_mgr;
// The POP3 task of each server of a check.
MailTaskStarter g_starter = [](uint32_t server, uint32_t check, bool quiet) { StartGetMail(check, server, quiet); };
CanInteractQuery g_canInteract;
HaveMailIndicator g_haveMail;
HaveMailClearer g_haveMailClear;
AlertSoundPlayer* g_player = nullptr;
OldMailFilterSink* g_sink = nullptr;

// The reports of the POP3 tasks' streams reach the manager through this.
bool SummaryHook(uint32_t check, bool silent, uint32_t received, uint32_t markedRead, uint32_t discarded,
                 std::string& first, std::string& second)
{
    return GetMailMgr()->OnServerChecked(check, silent, received, markedRead, discarded, first, second);
}

// A mail task has ended, on its own thread.
void CheckEndHook(uint32_t check, uint32_t account)
{
    // GetMailMgr would create a manager on demand; the test keeps a task that ends after its
    // destruction from bringing up a new one.
    if (HasMailMgr())
        GetMailMgr()->EndServerCheck(check, account);
}

void HaveMailChanged(bool newMail) { PostHaveMail(newMail); }

class DesktopSoundPlayer : public AlertSoundPlayer {
public:
    bool Play(const std::string& path) override
    {
        return path.empty() ? platform::PlaySoundEvent("message-new-email") : platform::PlaySoundFile(path);
    }
    void Beep() override { wxBell(); }
};

AlertSoundPlayer& Player()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static DesktopSoundPlayer desktop;
    return g_player ? *g_player : desktop;
}

} // namespace mailmgr

// ---- MailMgr -------------------------------------------------------------------------

MailMgr::MailMgr() : WinTimer(kTimerInterval)
{
    SetMailSummaryHook(&mailmgr::SummaryHook);
    SetMailCheckEndHook(&mailmgr::CheckEndHook);
    SetHaveMailHook(&mailmgr::HaveMailChanged);
    try {
        ConvertOldMailFilters();
    } catch (const std::exception&) {
        // The old file stays for the next start; the scheduler works without it.
    }
}

MailMgr::~MailMgr()
{
    // A hook someone else installed meanwhile stays.
    MailSummaryHook previous = SetMailSummaryHook(nullptr);
    // The setter hands back the hook that was installed, so null is set first to learn it, and a
    // foreign hook is then put back. The two hooks below are treated the same way.
    if (previous != &mailmgr::SummaryHook)
        SetMailSummaryHook(previous);
    if (MailCheckEndHook end = SetMailCheckEndHook(nullptr); end != &mailmgr::CheckEndHook)
        SetMailCheckEndHook(end);
    if (HaveMailHook have = SetHaveMailHook(nullptr); have != &mailmgr::HaveMailChanged)
        SetHaveMailHook(have);
}

void MailMgr::Arm()
{
    if (!m_armed)
        m_armed = true;
    // With the dial-up setting on, the first check is left to Notify, which waits for the
    // connection.
    if (!GetParamBool(PRM_EMail_AutoCheckRasOnly) && GetParamBool(PRM_EMail_AutoCheck))
        StartAutomaticCheck(GetWinTimerStatics().Now());
}

// Only the timer's work stops: Notify returns early from now on, while checks already started run
// to their end.
void MailMgr::Disarm() { m_armed = false; }

// Only a regular check sets this flag, so a check by hand neither blocks a regular one nor is
// blocked by it as a whole; StartMailCheck keeps the two off the same server.
bool MailMgr::CanCheckMail()
{
    CritSectLock lock(m_lock);
    return !m_regularRunning;
}

void MailMgr::Notify(uint32_t now)
{
    if (!m_armed || !GetParamBool(PRM_EMail_AutoCheck))
        return;
    // Leaving here does not touch m_lastCheck, so an overdue check starts at the first tick that
    // finds the interface free.
    if (!CanInteract(false))
        return;
    if (GetParamBool(PRM_EMail_AutoCheckRasOnly)) {
        DialUpService* dialUp = TaskMgr::Get()->GetDialUp();
        // Without a dial-up service the connection counts as down.
        bool connected = dialUp && dialUp->GetRasStatus() == 2;
        if (!connected) {
            m_rasWasConnected = false;
            return;
        }
        // A fresh connection starts a check at once, whatever the period says. The flag then holds
        // this back until a tick has seen the connection down again.
        if (!m_rasWasConnected) {
            m_rasWasConnected = true;
            StartAutomaticCheck(now);
            return;
        }
    }
    int32_t minutes = GetParamInt(PRM_EMail_AutoCheckPeriod);
    // The product is taken in 64 bits because 100000 minutes, 6000000000 ms, would not fit in 32.
    // A negative setting counts as 0, which makes a check due at each tick that gets this far.
    uint64_t period = uint64_t(minutes < 0 ? 0 : minutes) * 60000u;
    // Before the first automatic check the time counts from the start of the module
    // clock, as a stopwatch started with the program would.
    uint32_t since = m_lastCheckValid ? now - m_lastCheck : now;
    // Unsigned subtraction stays right when the clock wraps: a last check at 0xFFFFFF00 and now at
    // 0x100 give 0x200, or 512 ms.
    if (since >= period)
        StartAutomaticCheck(now);
}

void MailMgr::StartAutomaticCheck(uint32_t now)
{
    // The time is noted before the attempt, so a check that is refused or finds no server also
    // waits a full period before the next try.
    m_lastCheck = now;
    m_lastCheckValid = true;
    StartMailCheck(false, true);
}

// Works in three stages: find a reason not to check, enter the check and its servers under the
// lock, then start the tasks with the lock released. A message found on the way is shown last, and
// only when not quiet.
void MailMgr::StartMailCheck(bool byHand, bool quiet)
{
    // A second regular check is dropped without a message, even when quiet is false.
    if (!byHand && !CanCheckMail())
        return;
    PopChecklist list;
    PopServerMgrX::FillChecklist(list, byHand);
    std::set<uint32_t> inProgress = GetServersInProgress();

    uint32_t message = 0;
    if (list.empty()) {
        message = mailmgr::kMsgNoServer;
    } else if (!byHand) {
        bool anyChecked = false;
        for (const auto& entry : list)
            anyChecked = anyChecked || entry.second;
        if (!anyChecked)
            message = mailmgr::kMsgNoneChecked;
    } else {
        // The list is not empty here, so the initial true cannot stand by itself; one free server
        // is enough to open the dialog.
        bool allBusy = true;
        for (const auto& entry : list)
            allBusy = allBusy && inProgress.count(entry.first) != 0;
        if (allBusy)
            message = mailmgr::kMsgAllInProgress;
    }

    std::vector<uint32_t> servers;
    uint32_t check = 0;
    if (message == 0) {
        // The dialog runs before the lock is taken, so tasks can report and end while it is open.
        // A false result ends the command with nothing entered and no message.
        if (byHand && !RunGetEmailSpecialDlg(list, inProgress))
            return;
        CritSectLock lock(m_lock);
        // The servers in progress are read again under the lock: a task may have
        // ended while the dialog was open.
        for (const auto& [server, checked] : list)
            if (checked && m_inProgress.count(server) == 0)
                servers.push_back(server);
        // By hand, an empty choice simply ends the command; a regular check explains that its
        // checked servers are busy.
        if (servers.empty()) {
            if (!byHand)
                message = mailmgr::kMsgCheckedBusy;
        } else {
            // The record must exist before a task starts, since a task may report at once and
            // OnServerChecked refuses an unknown number.
            check = m_nextCheck++;
            Check& record = m_checks[check];
            record.byHand = byHand;
            // Three servers set both counters to 3. They fall separately, so the check can finish
            // even when a task ends without a report.
            record.serversToEnd = record.serversToReport = uint32_t(servers.size());
            if (!byHand)
                m_regularRunning = true;
            // Done under the same lock as the test above, so that two checks cannot both pick the
            // same server.
            m_inProgress.insert(servers.begin(), servers.end());
        }
    }

    for (uint32_t server : servers) {
        if (mailmgr::g_starter) {
            mailmgr::g_starter(server, check, quiet);
        } else {
            // Nothing can fetch the mail: the server's part ends at once.
            EndServerCheck(check, server);
        }
    }

    // No lock is held here, so an open message box does not hold up the mail tasks.
    if (!quiet && message != 0)
        MessageBoxMsg(nullptr, mailmgr::kWarningStyle, 0, message);
}

// Adds one report to its check and writes both texts. Suppose 5 messages, 1 of them read, have
// accumulated, the check already has 3 unread ones, and this report brings 4 with 1 read and 1
// discarded. Then the report has 2 new, the check 7 received and 5 new, and the totals are 12
// received, 2 read, 1 discarded and 9 new.
bool MailMgr::OnServerChecked(uint32_t check, bool silent, uint32_t received, uint32_t markedRead,
                              uint32_t discarded, std::string& reportText, std::string& checkText)
{
    CritSectLock lock(m_lock);
    auto it = m_checks.find(check);
    // A report beyond the servers of the check would count its mail twice.
    if (it == m_checks.end() || it->second.serversToReport == 0)
        return false;
    Check& record = it->second;
    // A report that is not silent asks for the alert even with no mail; a silent one does so only
    // when it brought some. One such report is enough for the whole check.
    if (!silent || received != 0)
        record.alert = true;
    record.received += received;
    record.markedRead += markedRead;
    record.discarded += discarded;
    --record.serversToReport;
    bool last = record.serversToReport == 0;

    uint32_t grandReceived = record.received + m_accReceived;
    uint32_t grandRead = record.markedRead + m_accMarkedRead;
    uint32_t grandDiscarded = record.discarded + m_accDiscarded;
    // The difference is unsigned, so read and discarded together must not exceed received.
    // MailTaskStream keeps to this by counting a discarded message as received too.
    uint32_t grandNew = grandReceived - grandRead - grandDiscarded;
    uint32_t recordNew = record.received - record.markedRead - record.discarded;

    if (last && record.alert) {
        bool unreadOnly = GetParamBool(PRM_EMail_AlertSoundUnreadOnly);
        // With the unread-only setting, a check whose mail was all marked read or discarded still
        // posts the alert, but without the sound.
        bool playSound = (unreadOnly ? recordNew : record.received) != 0;
        MailAlertCounts counts{recordNew, record.markedRead, record.discarded, grandNew, grandRead, grandDiscarded};
        (new MailAlertTaskMsg(playSound, counts))->PostForeground();
    }

    // The total decides the wording, so a check that brought nothing still uses the mail text
    // while earlier mail has not been cleared.
    uint32_t textId = grandReceived != 0 ? mailmgr::kMsgCounts : mailmgr::kMsgCountsNone;
    uint32_t reportNew = received - markedRead - discarded;
    reportText = FormatMsg(textId, reportNew, grandNew, markedRead, grandRead, discarded, grandDiscarded);
    checkText = FormatMsg(textId, recordNew, grandNew, record.markedRead, grandRead, record.discarded, grandDiscarded);

    // The check joins the totals once, with its last report. Doing it before the sums above would
    // count its mail twice.
    if (last) {
        m_accReceived += record.received;
        m_accMarkedRead += record.markedRead;
        m_accDiscarded += record.discarded;
    }
    // This tests the accumulated mail, so it can be true for a last check that brought none
    // itself.
    return last && m_accReceived != 0;
}

void MailMgr::EndServerCheck(uint32_t check, uint32_t server)
{
    CritSectLock lock(m_lock);
    auto it = m_checks.find(check);
    // The test for zero comes before the decrement, because an extra end would otherwise wrap the
    // unsigned counter.
    if (it != m_checks.end() && it->second.serversToEnd > 0 && --it->second.serversToEnd == 0) {
        if (!it->second.byHand)
            m_regularRunning = false;
        // Reports that arrive after this find no record and are refused, so a task has to report
        // before it ends.
        m_checks.erase(it);
    }
    // The server is freed even when the check is unknown; otherwise it would count as busy in
    // later checks.
    m_inProgress.erase(server);
}

void MailMgr::ClearAccumulatedCounts()
{
    CritSectLock lock(m_lock);
    m_accReceived = m_accMarkedRead = m_accDiscarded = 0;
}

// The set is returned as a copy, so the caller can walk it without the lock while tasks end.
std::set<uint32_t> MailMgr::GetServersInProgress()
{
    CritSectLock lock(m_lock);
    return m_inProgress;
}

bool MailMgr::IsRegularCheckRunning()
{
    CritSectLock lock(m_lock);
    return m_regularRunning;
}

size_t MailMgr::GetCheckCount()
{
    CritSectLock lock(m_lock);
    return m_checks.size();
}

MailMgr* GetMailMgr() { return mailmgr::g_mgr.Get(); }

bool HasMailMgr() { return mailmgr::g_mgr.Exists(); }

void DestroyMailMgr() { mailmgr::g_mgr.Destroy(); }

// ---- messages to the UI thread ---------------------------------------------------------

void PostHaveMail(bool flag) { (new HaveMailTaskMsg(flag))->PostForeground(); }

void HaveMailTaskMsg::Execute(TaskMgr*)
{
    if (mailmgr::g_haveMail)
        mailmgr::g_haveMail(m_flag);
}

void MailAlertTaskMsg::Execute(TaskMgr*)
{
    if (m_playSound && GetParamBool(PRM_EMail_AlertSound))
        PlayAlertSound();
    // An open dialog takes the new counts whatever the alert-box setting or the state of the
    // interface; only opening a new one depends on them.
    if (MailAlertDlg* open = MailAlertDlg::GetOpen()) {
        open->SetCounts(m_counts);
        return;
    }
    if (GetParamBool(PRM_EMail_AlertBox) && CanInteract(true))
        RunMailAlertDlg(m_counts);
}

// ---- services ----------------------------------------------------------------------------

MailTaskStarter SetMailTaskStarter(MailTaskStarter starter)
{
    // After the swap the parameter holds the former starter, which the caller can reinstall later.
    // The other setters below work the same way.
    std::swap(starter, mailmgr::g_starter);
    return starter;
}

CanInteractQuery SetCanInteractQuery(CanInteractQuery query)
{
    std::swap(query, mailmgr::g_canInteract);
    return query;
}

bool CanInteract(bool requireActive) { return mailmgr::g_canInteract ? mailmgr::g_canInteract(requireActive) : true; }

HaveMailIndicator SetHaveMailIndicator(HaveMailIndicator indicator)
{
    std::swap(indicator, mailmgr::g_haveMail);
    return indicator;
}

HaveMailClearer SetHaveMailClearer(HaveMailClearer clearer)
{
    std::swap(clearer, mailmgr::g_haveMailClear);
    return clearer;
}

void ClearHaveMailIndicator()
{
    if (mailmgr::g_haveMailClear)
        mailmgr::g_haveMailClear();
}

AlertSoundPlayer* SetAlertSoundPlayer(AlertSoundPlayer* player)
{
    std::swap(player, mailmgr::g_player);
    return player;
}

std::string AlertSoundPath()
{
    std::string path = GetParamString(PRM_EMail_AlertSoundFile);
    if (path.empty())
        return path;
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A folder without a file name plays the desktop's sound.
    if (nameStart >= path.size())
        return std::string();
    // The dot is looked for in the file name only: "/snd.d/ding" becomes "/snd.d/ding.wav", while
    // "bell.ogg" stays.
    if (path.find('.', nameStart) == std::string::npos)
        path += ".wav";
    return path;
}

void PlayAlertSound()
{
    AlertSoundPlayer& player = mailmgr::Player();
    if (!player.Play(AlertSoundPath()))
        player.Beep();
}

// ---- the old mail-filter file ----------------------------------------------------------------

std::vector<OldMailFilter> ReadOldMailFilters(std::istream& in)
{
    std::vector<OldMailFilter> filters;
    // Earlier definitions get higher priorities: 600, 599 and so on down to 401, which the 200th
    // definition and those after it share.
    int priority = 600;
    std::string definition;
    // The end of the file or a failure stops the reading, tested before and right
    // after each definition line.
    while (in.good()) {
        // A definition line that ends the file without a line break is dropped, since reading it
        // already sets the end-of-file state.
        if (!std::getline(in, definition) || !in.good())
            break;
        std::string pattern;
        if (!std::getline(in, pattern))
            pattern.clear();
        // The file is opened in binary mode, so the CR of a CR LF line end is still there.
        for (std::string* line : {&definition, &pattern})
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
        // The number is used up before the line is parsed, so a skipped definition leaves a gap
        // and does not move the later ones up.
        int thisPriority = priority;
        if (priority > 401)
            --priority;
        // "%*s%n%u%n": the field name, the flags, then one separator and the path.
        int nameEnd = 0;
        int numberEnd = 0;
        unsigned flags = 0;
        // Only "%u" adds to sscanf's result, so 1 means that the flags were read. "Subject 3
        // Inbox/Work" gives nameEnd 7, flags 3 and numberEnd 9, and the path starts at 10.
        if (std::sscanf(definition.c_str(), "%*s%n%u%n", &nameEnd, &flags, &numberEnd) != 1 || numberEnd <= 0 ||
            size_t(numberEnd) >= definition.size())
            continue;
        OldMailFilter filter;
        // "%*s" skips leading blanks but nameEnd counts them, so the start of the name has to be
        // found separately.
        size_t nameStart = definition.find_first_not_of(" \t");
        filter.field = definition.substr(nameStart, size_t(nameEnd) - nameStart);
        filter.flags = flags;
        // Exactly one separator is skipped; further blanks belong to the path.
        filter.folderPath = definition.substr(size_t(numberEnd) + 1);
        filter.pattern = pattern;
        filter.priority = thisPriority;
        filters.push_back(std::move(filter));
    }
    return filters;
}

OldMailFilterSink* SetOldMailFilterSink(OldMailFilterSink* sink)
{
    std::swap(sink, mailmgr::g_sink);
    return sink;
}

// The rename comes last. Without a sink, or when adding the filters throws, the file keeps its
// name and the next manager that is created tries again.
void ConvertOldMailFilters()
{
    const std::string path = HomePath("MAILFILT.DAT");
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    OldMailFilterSink* sink = mailmgr::g_sink;
    if (!sink)
        return;
    // A set that already has filters is left alone: the old definitions are not read, but the file
    // is still renamed.
    if (sink->CountMailFilters() == 0) {
        std::ifstream in(path, std::ios::binary);
        std::vector<OldMailFilterSink::Filter> filters;
        for (const OldMailFilter& filter : ReadOldMailFilters(in)) {
            FolderId folder = 0;
            if (FolderMgrX* folders = GetFolderMgr()) {
                // The lock covers just the lookup and is released before the filters are handed
                // over.
                CritSectLock lock(folders->GetLock());
                folder = folders->FolderByPath(filter.folderPath);
            }
            int field = MsgField::FindId(filter.field);
            if (field != MsgField::Unknown) {
                // The filter is kept even when its folder was not found; it then carries folder 0.
                filters.push_back({filter.field, filter.pattern, filter.flags, filter.priority, folder});
            } else if (folder != 0) {
                // A definition naming no header field named the folder for all other
                // mail: the Inbox.
                GetFolderMgr()->SetSpecialFolder(2, folder);
            }
        }
        if (!filters.empty())
            sink->AddMailFilters(filters);
    }
    const std::string old = HomePath("MAILFILT.OLD");
    // The copy of an earlier conversion goes first, so that the move finds the name free.
    platform::DeleteFile(old);
    platform::MoveFile(path, old);
}
