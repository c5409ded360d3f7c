// A filtered, sorted view of the group directory for the windows that list groups.
//
// The windows never read the directory itself: each GroupDirView builds row sets
// (GroupIndex) on a thread of its own ("groupdirview") from the groups that pass the
// window's filter (only included servers, optionally only groups new on their server,
// optionally a group-search expression), in group-name order, one row per group or one
// row per group and server. A finished row set goes to the UI thread with a map from
// old to new row numbers, so that the window keeps its selection.
//
// Threads: requests, installation and every row accessor run on the UI thread; the
// build runs on the view's thread under the directory lock. The current row set is a
// shared_ptr loaded and stored atomically: the UI thread replaces it, the build reads
// it at its start, and both may hold it at once.
#pragma once

#include "base/CritSect.h"
#include "base/RowMap.h"
#include "groups/GroupDir.h"
#include "groups/GroupFilter.h"
#include "groups/ServerIndex.h"
#include "store/Document.h"
#include "tasks/DocViewTaskMsg.h"
#include "tasks/TaskMsg.h"
#include "tasks/TaskThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct GroupRecord;

// One row of a row set.
struct GroupDirRow {
    static constexpr uint32_t kValueMask = 0x3FFFFFFFu;
    // Set: bits 0-29 are a mask of ServerIndex bits; clear: a server position.
    static constexpr uint32_t kMaskRow = 0x40000000u;
    // The row could not name all its servers (it names its representative only).
    static constexpr uint32_t kIncomplete = 0x80000000u;

    const GroupRecord* group = nullptr;  // null only in an empty row
    const char* description = "";       // into the directory's pool
    uint32_t packed = 0;
    // The uid of the server the row stands for: the row's server, or for a row of
    // several servers the first of them (in position order) through which the group
    // passed the filter. Row keys, the row map and the preferred description use it.
    uint32_t representative = 0;
};

// What the windows show of a row.
struct GroupDirRowText {
    std::string name;
    std::string servers;
    int incomplete = 0;
    std::string description;
};

// A description as a server lists it, as the characters it stands for: encoded words
// (RFC 2047) are decoded for the locale whose charset shows them; other text is UTF-8,
// as news servers list descriptions, unless it is not valid UTF-8 (an older server's
// 8-bit text), which is read in the ANSI page.
std::u16string GroupDescriptionText(const std::string& description);

// One finished row set: the rows and the server index their positions and bits
// refer to.
struct GroupIndex {
    std::vector<GroupDirRow> rows;
    ServerIndex servers;

    int RowCount() const { return int(rows.size()); }
    // Outside [0, count): empty texts.
    GroupDirRowText GetRow(int i) const;
    // The uids of the row's servers are added; nothing outside the range.
    void RowServerUids(int i, std::set<uint32_t>& uids) const;
    // "name,uid" of the row's group (at most 200 characters of it) and representative
    // server; "" outside the range.
    std::string RowKey(int i) const;
    // The row of a key made by RowKey, or -1.
    int FindRow(const std::string& key) const;
};

// What one build is asked for.
struct GroupRowRequest {
    // A copy of the caller's analyzer (matching changes its state), or null.
    std::unique_ptr<GroupExpnAnalyzer> expression;
    bool newOnly = false;
    bool perServer = false;
    // A copy of the current row set's servers, with the windows' `included` marks.
    ServerIndex servers;
};

class GroupDirView;
class GroupDirViewThread;

// A request, executed on the view's thread.
class UpdateGroupViewMsg : public TaskMsg {
public:
    explicit UpdateGroupViewMsg(GroupDirView& view) : m_view(view) {}
    void Execute(TaskMgr* mgr) override;
    std::string Describe() const override { return "task UpdateGroupViewMsg"; }

    GroupRowRequest request;

private:
    GroupDirView& m_view;
};

// A finished row set on its way to the one view that asked for it (document hint
// kInstallHint with the message as data).
class UpdateGroupViewDoneMsg : public DocViewTaskMsg {
public:
    UpdateGroupViewDoneMsg(const DocKey& key, int32_t viewId, std::shared_ptr<const GroupIndex> base);
    std::string Describe() const override { return "task UpdateGroupViewDoneMsg"; }

    // The row set the row map counts from.
    std::shared_ptr<const GroupIndex> base;
    std::shared_ptr<GroupIndex> index;
    // One entry per row of base: the row's new number or -1.
    RowMap rowMap;
};

// The view's worker thread and the row set the windows read.
class GroupDirViewThread : public TaskThread {
public:
    // How long a build waits for its row set to be installed before moving on.
    static constexpr unsigned kInstallWaitMs = 10000;

    explicit GroupDirViewThread(GroupDirView& view);
    // Shuts down and drops the row set.
    ~GroupDirViewThread() override;
    // Abandons a build in progress, stops and joins the thread.
    void Shutdown();

    // UI thread: makes the message's row set current and tells the view. A row set
    // built from another than the current one (its build gave up waiting, and a later
    // one was installed meanwhile) comes with a map of all -1.
    void InstallIndex(UpdateGroupViewDoneMsg& msg);
    // Whether a newer request is waiting (or the view is going away).
    bool IsPending();
    bool IsStopping() const { return m_stopping.load(); }
    // Waits for the installation of the row set just posted.
    bool Wait() { return m_event.Wait(kInstallWaitMs); }
    // Forgets an installation signal that nobody waited for.
    void ClearSignal() { m_event.Wait(0); }

    std::shared_ptr<GroupIndex> Current() const { return m_current.load(); }
    void AddPending(int delta);

private:
    GroupDirView& m_view;
    TaskEvent m_event;
    std::atomic<std::shared_ptr<GroupIndex>> m_current;
    FCriticalSection m_lock;  // guards m_pending
    int m_pending = 0;
    std::atomic<bool> m_stopping{false};
};

class GroupDirView : public View {
public:
    // The document hint that carries a finished row set.
    static constexpr int32_t kInstallHint = 100;

    // Attaches to the group directory's document (made when none is open) and starts
    // the view's thread.
    GroupDirView();
    // Stops the thread first; detaching may then let the directory go.
    ~GroupDirView() override;

    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override;
    // A new row set replaced the old one; the map tells where the old rows went.
    virtual void OnIndexInstalled(const RowMap& rowMap);
    // The directory changed (windows ask for new rows).
    virtual void OnDirectoryChanged();

    // Asks for a new row set; only the latest of a burst of requests is built.
    void RequestUpdate(const GroupExpnAnalyzer* expression, bool newOnly, bool perServer);
    // A request is waiting for its row set: the set just installed answers an older
    // one.
    bool HasPendingRequest() { return m_thread->IsPending(); }

    // The current row set.
    int RowCount() const;
    GroupDirRowText GetRow(int i) const;
    void RowServerUids(int i, std::set<uint32_t>& uids) const;
    std::string RowKey(int i) const;
    int FindRow(const std::string& key) const;
    // The servers of the current row set; the windows mark `included` and `selected`
    // in it, and the next request takes a copy.
    ServerIndex& GetServerIndex();

    void StartLoad(bool sync) { m_doc->StartLoad(0, sync); }
    bool IsEmpty() { return m_doc->IsEmpty(); }
    bool FindGroup(const char* name, std::set<uint32_t>* uids) { return m_doc->FindGroup(name, uids); }
    GroupDir* GetGroupDir() const { return m_doc; }

    // The view's thread: takes the request up and builds its rows.
    void RunUpdate(UpdateGroupViewMsg& msg);

private:
    GroupDir* m_doc;
    DocKey m_key;
    std::unique_ptr<GroupDirViewThread> m_thread;
};
