// What a header retrieval task asks of its folder's new-headers buffer, and how the
// article lists (above this folder) supply the real buffer and the folder update.
//
// One buffer belongs to one HeadersTask for the task's whole life. It decides, per
// server, which article numbers to ask for, takes every line of the data phases (it
// is the headers stream's sink), records what the folder now has from each server and
// at the end merges what it kept into the folder. Every call but EndMerge and
// FinishOnUi comes from the task manager's background thread, one at a time; EndMerge
// runs on a short-lived thread and FinishOnUi on the UI thread, while the task's
// machine waits.
#pragma once

#include "sessions/HeadersSink.h"
#include "store/FolderServices.h"
#include "store/NewsPlan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

class TaskBase;

// What the caller of a header retrieval wants.
enum RetrievalKind : uint32_t {
    RK_NewHeaders = 0,   // the articles the folder does not have yet
    RK_CatchUp = 1,      // none: every available article is recorded as seen
    RK_SampleCount = 2,  // the newest [Groups] SampleCount
    RK_NewestCount = 3,  // the newest [Groups] SampleNewCount
    RK_SampleDays = 4,   // the last [Groups] SampleDays days, by a binary search over dates
    RK_AllHeaders = 5,   // every available article
};

// The four counters a retrieval reports at its end.
struct NewHeadersStats {
    uint32_t added = 0;     // new rows
    uint32_t joined = 0;    // parts joined into multi-part group rows
    uint32_t present = 0;   // already in the folder or in this retrieval
    uint32_t filtered = 0;  // dropped by the cross-post rule or a filter

    bool operator==(const NewHeadersStats&) const = default;
};

// The article lists' new-headers buffer implements it.
class NewHeadersBuffer : public HeadersSink {
public:
    ~NewHeadersBuffer() override = default;

    // ---- once, when the task enters the task manager
    // Copies the folder's properties (the list is opened for the call only).
    virtual void Begin() = 0;
    // From the copied properties: header retrieval is refused while the folder's
    // news-plan flag is set (the folder is no newsgroup folder).
    virtual bool IsPlanDisabled() = 0;
    // The folder's news plan (group name and servers in plan order).
    virtual NewsPlan GetNewsPlan() = 0;

    // ---- per server, in this order
    // The GROUP reply of the server: true when a numbers pass is wanted first.
    virtual bool BeginNewHeaders(uint32_t server, const std::string& group, uint64_t groupCount, uint64_t first,
                                 uint64_t last, bool recordGaps) = 0;
    // The number of articles to fetch and the date limit (0 unless the retrieval is
    // limited by date).
    virtual void GetRange(uint64_t& toFetch, int32_t& dateLimit) = 0;
    // The binary search found where the wanted articles start: fetch low..high.
    virtual void SetRetrieveRange(uint64_t low, uint64_t high) = 0;
    // The wanted range at the chunk cursor (unchanged outputs past the end).
    virtual void GetChunkRange(uint64_t& first, uint64_t& last) = 0;
    // The XHDR passes replace XOVER: the five spool files are created.
    virtual void StartXhdrSpool() = 0;
    // A channel dropped the machine in this header mode: the next try resumes.
    virtual void OnPassStopped(uint32_t mode) = 0;
    // Records what the folder now has from the current server.
    virtual void EndNewHeaders() = 0;
    // The retrieval was cut short (cancelled or a server given up).
    virtual void MarkInterrupted() = 0;

    // ---- the final pass
    // Background thread: marks the folder's list that an update is coming.
    virtual void GetFolderForUpdate() = 0;
    // The short-lived thread: merges the kept headers into the folder.
    virtual bool EndMerge() = 0;
    // UI thread: finishes the merge. The folder's update ends here on every path,
    // also when this raises; an update whose finishing step never ran is ended by
    // HeadersTaskServices::endFolderUpdate.
    virtual void FinishOnUi() = 0;
    virtual NewHeadersStats GetStats() = 0;
};

// Supplied by the article lists at start-up; without them no header task can run
// (the task fails with the text of the missing service).
struct HeadersTaskServices {
    // A new buffer for the task, its folder and retrieval kind.
    std::function<std::unique_ptr<NewHeadersBuffer>(TaskBase* task, FolderId folder, uint32_t kind)> makeBuffer;
    // UI thread: the folder's list is about to change; openers wait until it ends.
    std::function<void(FolderId folder)> beginFolderUpdate;
    // UI thread: ends an update that its merge never finished.
    std::function<void(FolderId folder)> endFolderUpdate;
};

// Installs the services (a copy) and answers the previous ones.
HeadersTaskServices SetHeadersTaskServices(HeadersTaskServices services);
HeadersTaskServices GetHeadersTaskServices();

// The servers whose group lists carry a group (supplied by the group directory at
// start-up). Without a look-up, or when the directory knows no server, the set stays
// empty and the news plan decides alone.
using GroupServersLookup = std::function<void(const std::string& group, std::set<uint32_t>& servers)>;
GroupServersLookup SetGroupServersLookup(GroupServersLookup lookup);
void GetServersOfGroup(const std::string& group, std::set<uint32_t>& servers);
