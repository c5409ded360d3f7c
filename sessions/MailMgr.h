// The mail-check scheduler: when mail is fetched from the POP3 servers (on a timer,
// on the check-mail commands) and what the user is told about what arrived.
//
// A check is one round over the chosen POP3 servers: one mail task per server, all
// with the check's number. Each task reports its counts (OnServerChecked) and ends
// (EndServerCheck), on its own thread; once the last server of a check has reported,
// the alert goes to the UI thread, which sounds it and shows the alert dialog.
#pragma once

#include "base/CritSect.h"
#include "base/WinTimer.h"
#include "sessions/ServerMgrs.h"
#include "store/FolderServices.h"
#include "tasks/TaskMsg.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <vector>

// The counts one alert shows: those of the check, and the totals since the new-mail
// indicator was last cleared.
struct MailAlertCounts {
    uint32_t newCount = 0;
    uint32_t markedRead = 0;
    uint32_t discarded = 0;
    uint32_t grandNew = 0;
    uint32_t grandMarkedRead = 0;
    uint32_t grandDiscarded = 0;

    bool operator==(const MailAlertCounts&) const = default;
};

class MailMgr : public WinTimer {
public:
    static constexpr int32_t kTimerInterval = 10000;

    MailMgr();
    ~MailMgr() override;

    // Start-up: arms the timer; then, unless automatic checks wait for a dial-up
    // connection, an automatic check starts at once when they are on.
    void Arm();
    // Shut-down.
    void Disarm();
    bool IsArmed() const { return m_armed; }

    // The check-mail command: a regular check, not quiet.
    void CheckMail() { StartMailCheck(false, false); }
    // The command that asks which servers first.
    void CheckMailByHand() { StartMailCheck(true, false); }
    // The check-mail command's update test: no regular check is running.
    bool CanCheckMail();
    void StartMailCheck(bool byHand, bool quiet);

    // A server's task reports its counts (any thread). silent: the report does not
    // by itself ask for an alert. The texts get the report's and the check's counts.
    // True when this was the check's last report and mail has come in since the
    // indicator was cleared.
    bool OnServerChecked(uint32_t check, bool silent, uint32_t received, uint32_t markedRead, uint32_t discarded,
                         std::string& reportText, std::string& checkText);
    // A server's task has ended (any thread).
    void EndServerCheck(uint32_t check, uint32_t server);
    // The new-mail indicator was cleared.
    void ClearAccumulatedCounts();

    void Notify(uint32_t now) override;

    // For the dialogs and tests.
    std::set<uint32_t> GetServersInProgress();
    bool IsRegularCheckRunning();
    size_t GetCheckCount();

private:
    struct Check {
        bool byHand = false;
        uint32_t serversToEnd = 0;
        uint32_t serversToReport = 0;
        bool alert = false;
        uint32_t received = 0;
        uint32_t markedRead = 0;
        uint32_t discarded = 0;
    };

    void StartAutomaticCheck(uint32_t now);

    // Timer fields: the UI thread's own.
    bool m_armed = false;
    bool m_lastCheckValid = false;
    uint32_t m_lastCheck = 0;
    bool m_rasWasConnected = false;

    FCriticalSection m_lock;
    bool m_regularRunning = false;
    uint32_t m_accReceived = 0;
    uint32_t m_accMarkedRead = 0;
    uint32_t m_accDiscarded = 0;
    std::map<uint32_t, Check> m_checks;
    uint32_t m_nextCheck = 1;
    std::set<uint32_t> m_inProgress;
};

// The program's one mail manager, created on first use.
MailMgr* GetMailMgr();
bool HasMailMgr();
// Destroys it (tests).
void DestroyMailMgr();

// Posts the new-mail indicator's change to the UI thread (a mail task).
void PostHaveMail(bool flag);

// Raises the new-mail indicator on the UI thread.
class HaveMailTaskMsg : public TaskMsg {
public:
    explicit HaveMailTaskMsg(bool flag) : m_flag(flag) {}
    void Execute(TaskMgr* mgr) override;

private:
    bool m_flag;
};

// Sounds the alert and shows (or updates) the alert dialog on the UI thread.
class MailAlertTaskMsg : public TaskMsg {
public:
    MailAlertTaskMsg(bool playSound, const MailAlertCounts& counts) : m_playSound(playSound), m_counts(counts) {}
    void Execute(TaskMgr* mgr) override;

private:
    bool m_playSound;
    MailAlertCounts m_counts;
};

// ---- what the scheduler uses of the layers around it

// Starts the mail task of a server for a check: the POP3 task unless replaced.
// Without one, the server's part of the check ends at once.
using MailTaskStarter = std::function<void(uint32_t server, uint32_t check, bool quiet)>;
MailTaskStarter SetMailTaskStarter(MailTaskStarter starter);

// Whether the user interface is free: the application is not busy and no window
// holds the mouse capture; with requireActive also the program is the active one.
// The shell registers it; without one the interface counts as free.
using CanInteractQuery = std::function<bool(bool requireActive)>;
CanInteractQuery SetCanInteractQuery(CanInteractQuery query);
bool CanInteract(bool requireActive);

// The new-mail indicator of the main window (the shell registers it).
using HaveMailIndicator = std::function<void(bool flag)>;
HaveMailIndicator SetHaveMailIndicator(HaveMailIndicator indicator);
using HaveMailClearer = std::function<void()>;
HaveMailClearer SetHaveMailClearer(HaveMailClearer clearer);
void ClearHaveMailIndicator();

// The alert sound, behind an interface so that it can be replaced.
class AlertSoundPlayer {
public:
    virtual ~AlertSoundPlayer() = default;
    // Plays the file, or the desktop's new-mail sound for an empty path, without
    // waiting and without cutting off a sound that plays; false when it cannot.
    virtual bool Play(const std::string& path) = 0;
    // The information beep.
    virtual void Beep() = 0;
};
// Installs the player (not owned) and returns the previous one; null restores the
// program's own.
AlertSoundPlayer* SetAlertSoundPlayer(AlertSoundPlayer* player);
// [EMail] AlertSoundFile with ".wav" added to a name without an extension; empty for
// the desktop's sound.
std::string AlertSoundPath();
// Plays the alert sound, beeping when that fails.
void PlayAlertSound();

// One old mail-filter definition of "MAILFILT.DAT".
struct OldMailFilter {
    std::string field;
    uint32_t flags = 0;
    std::string folderPath;
    std::string pattern;
    int priority = 0;
};
// Reads the old file's definitions: two lines each (a pattern missing at the end of
// the file reads as empty); a definition line without a field name, a number and at
// least one character after the number is skipped with its pattern line.
std::vector<OldMailFilter> ReadOldMailFilters(std::istream& in);

// The mail filter set that the old file's definitions go into (the filters register
// it). Without one the file is left for a later start.
class OldMailFilterSink {
public:
    virtual ~OldMailFilterSink() = default;
    virtual int CountMailFilters() = 0;
    // A filter that files mail whose field matches the pattern into the folder.
    struct Filter {
        std::string field;
        std::string pattern;
        uint32_t flags = 0;
        int priority = 0;
        FolderId folder = 0;
    };
    // The file's filters, added together (one commit of the set for all of them).
    virtual void AddMailFilters(const std::vector<Filter>& filters) = 0;
};
OldMailFilterSink* SetOldMailFilterSink(OldMailFilterSink* sink);
// Converts "MAILFILT.DAT" of the data directory when it exists: into filters when the
// mail filter set is empty; then it becomes "MAILFILT.OLD" in any case.
void ConvertOldMailFilters();
