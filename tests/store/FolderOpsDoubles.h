// Test doubles of what the folder operations reach above the store: the article
// lists, the filters, the group directory, the address book and the folder
// classifier, and the windows (progress, questions). Every call is written to one
// shared log, so that tests can check the order of the calls across subsystems, and
// is checked by the lock watch while one is installed.
#pragma once

#include "base/ProgressHook.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "store/OldStore.h"
#include "store/StoreStream.h"
#include "base/Endian.h"
#include "tests/store/StoreTest.h"
#include "tests/support/TestSupport.h"
#include "settings/AddressBookServices.h"
#include "settings/RoutingServices.h"
#include "store/ArticleListServices.h"
#include "store/FolderOpsServices.h"

#include <deque>
#include <functional>
#include <tuple>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace folderopstest {

using CallLog = std::vector<std::string>;

// While it lives, every call into the doubles (and into the hooks that report to it)
// probes whether another thread could take the folder manager's lock at that moment:
// a call made under the lock would deadlock against a thread that holds the callee's
// lock and waits for the manager's. The manager is looked up at each call, as tests
// replace it.
class LockWatch {
public:
    explicit LockWatch(const std::unique_ptr<FolderMgrX>& mgr) : m_mgr(mgr), m_previous(s_current) { s_current = this; }
    ~LockWatch() { s_current = m_previous; }
    LockWatch(const LockWatch&) = delete;
    LockWatch& operator=(const LockWatch&) = delete;

    static void Check(const std::string& call)
    {
        if (s_current && s_current->m_mgr) {
            s_current->probed.push_back(call);
            if (!storetest::LockIsFree(s_current->m_mgr->GetLock()))
                s_current->heldDuring.push_back(call);
        }
    }
    // The kinds of call probed (the first word of each).
    std::set<std::string> ProbedKinds() const
    {
        std::set<std::string> kinds;
        for (const std::string& call : probed)
            kinds.insert(call.substr(0, call.find(' ')));
        return kinds;
    }

    std::vector<std::string> probed;
    std::vector<std::string> heldDuring;  // the calls made while the lock was held

private:
    const std::unique_ptr<FolderMgrX>& m_mgr;
    LockWatch* m_previous;
    inline static LockWatch* s_current = nullptr;
};

class FakeArticleLists : public ArticleListInterface {
public:
    explicit FakeArticleLists(CallLog& log) : m_log(log), m_previous(SetArticleLists(this)) {}
    ~FakeArticleLists() override { SetArticleLists(m_previous); }

    // A created or initialised folder gets an index file, as the real lists make.
    void CreateFolder(FolderId id, const GroupPropsBase& props, uint16_t sortOrder) override
    {
        Note("create", id, std::to_string(sortOrder));
        if (onCreate)
            onCreate(id);
        records[id] = props;
        MakeIndexFile(id);
    }
    void RenameFolder(FolderId id, const std::string& name) override
    {
        Note("rename", id, name);
        if (onRename)
            onRename(id, name);
    }
    void SetFolderName(FolderId id, const std::string& name) override
    {
        Note("setname", id, name);
        infos[id].name = name;
    }
    void GetGroupProps(FolderId id, GroupPropsBase& props) override
    {
        Note("getprops", id);
        auto it = records.find(id);
        if (it != records.end())
            props = it->second;
        else
            props.AssignDefaults();
    }
    bool SetGroupProps(FolderId id, const GroupPropsBase& props, bool save) override
    {
        Note("setprops", id, save ? "save" : "");
        records[id] = props;
        return true;
    }
    void MarkDeleted(FolderId id) override { Note("markdeleted", id); }
    void InitFolder(FolderId id, const ArticleListInit& init, uint32_t counters[3]) override
    {
        Note("init", id, init.name);
        inits[id] = init;
        MakeIndexFile(id);
        ArticleListFolderInfo& info = infos[id];
        info.name = init.name;
        info.newsgroup = init.isNewsgroup ? init.newsgroup : "";
        info.icon = init.icon;
        info.hasOwnIcon = true;
        info.isNewsgroup = init.isNewsgroup;
        info.sortOrder = init.sortOrder;
        for (int i = 0; i < 3; ++i)
            counters[i] = info.counters[i] = uint32_t(id * 10 + i);
    }
    void GetFolderInfo(FolderId id, ArticleListFolderInfo& info) override
    {
        Note("info", id);
        info = infos[id];
    }

    std::map<FolderId, GroupPropsBase> records;
    std::map<FolderId, ArticleListInit> inits;
    std::map<FolderId, ArticleListFolderInfo> infos;
    std::function<void(FolderId, const std::string&)> onRename;
    std::function<void(FolderId)> onCreate;

private:
    static void MakeIndexFile(FolderId id)
    {
        const std::string path = HomePath(FormatHex8(id) + ".IDX");
        if (!testsupport::FileExists(path))
            testsupport::WriteFileText(path, "");
    }
    void Note(const char* what, FolderId id, const std::string& detail = "")
    {
        m_log.push_back(std::string(what) + " " + std::to_string(id) + (detail.empty() ? "" : " " + detail));
        LockWatch::Check(m_log.back());
    }
    CallLog& m_log;
    ArticleListInterface* m_previous;
};

class FakeMsgFilters : public MsgFiltersInterface {
public:
    explicit FakeMsgFilters(CallLog& log) : m_log(log), m_previous(SetMsgFilters(this)) {}
    ~FakeMsgFilters() override { SetMsgFilters(m_previous); }
    void RemoveFolderFilters(FolderId id) override
    {
        m_log.push_back("filters " + std::to_string(id));
        LockWatch::Check(m_log.back());
    }

private:
    CallLog& m_log;
    MsgFiltersInterface* m_previous;
};

class FakeAddressBook : public ZabMgrInterface {
public:
    explicit FakeAddressBook(CallLog& log) : m_log(log), m_previous(SetZabMgr(this)) {}
    ~FakeAddressBook() override { SetZabMgr(m_previous); }
    void RemoveFolderReferences(const std::string& ref) override
    {
        m_log.push_back("contacts " + ref);
        LockWatch::Check(m_log.back());
    }
    std::string GetMemPersonas(const std::string&) override { return std::string(); }

private:
    CallLog& m_log;
    ZabMgrInterface* m_previous;
};

// Zones by folder reference.
class FakeClassifier : public ZoneFilterInterface {
public:
    explicit FakeClassifier(CallLog& log) : m_log(log), m_previous(SetZoneFilter(this)) {}
    ~FakeClassifier() override { SetZoneFilter(m_previous); }
    int FindZone(const std::string& ref) override
    {
        LockWatch::Check("findzone " + ref);
        for (size_t i = 0; i < zones.size(); ++i)
            if (zones[i] == ref)
                return int(i);
        return -1;
    }
    void RemoveZone(int index) override
    {
        m_log.push_back("zone " + zones[size_t(index)]);
        LockWatch::Check(m_log.back());
        zones.erase(zones.begin() + index);
    }
    bool Save() override
    {
        m_log.push_back("zones saved");
        LockWatch::Check(m_log.back());
        return true;
    }
    std::vector<std::string> zones;

private:
    CallLog& m_log;
    ZoneFilterInterface* m_previous;
};

class FakeGroupDir : public GroupDirInterface {
public:
    FakeGroupDir() : m_previous(SetGroupDir(this)) {}
    ~FakeGroupDir() override { SetGroupDir(m_previous); }
    void AddGroup(uint32_t server, const std::string& group, int64_t listedAt) override
    {
        added.push_back(group + " " + std::to_string(server) + " " + std::to_string(listedAt));
        LockWatch::Check("addgroup " + group);
    }
    void EndGroups(uint32_t server) override
    {
        ended.push_back(server);
        LockWatch::Check("endgroups");
    }
    std::vector<std::string> added;
    std::vector<uint32_t> ended;

private:
    GroupDirInterface* m_previous;
};

// A progress window that records what it was asked; onAdvance runs after each step.
class FakeProgress : public ProgressWindow {
public:
    struct Record {
        ProgressRequest request;
        bool shown = false;
        uint32_t range = 0;
        uint32_t advanced = 0;

        // Layout, help id, title, range, steps advanced, shown.
        std::tuple<std::string, uint32_t, uint32_t, uint32_t, uint32_t, bool> Seen() const
        {
            return {request.layout, request.helpId, request.titleId, range, advanced, shown};
        }
    };
    FakeProgress(Record& record, std::function<bool()> cancelled, std::function<void()> onAdvance)
        : m_record(record), m_cancelled(std::move(cancelled)), m_onAdvance(std::move(onAdvance))
    {
    }
    void Show() override { m_record.shown = true; }
    void SetRange(uint32_t n) override { m_record.range = n; }
    void Advance(uint32_t n) override
    {
        LockWatch::Check("progress " + m_record.request.layout);
        m_record.advanced += n;
        if (m_onAdvance)
            m_onAdvance();
    }
    bool IsCancelled() override { return m_cancelled && m_cancelled(); }

private:
    Record& m_record;
    std::function<bool()> m_cancelled;
    std::function<void()> m_onAdvance;
};

// Installs a progress hook for its lifetime; every window opened is recorded.
class ProgressWindows {
public:
    ProgressWindows()
        : m_previous(SetProgressHook([this](const ProgressRequest& request) {
              LockWatch::Check("progress " + request.layout);
              opened.push_back({request});
              return std::make_unique<FakeProgress>(opened.back(), cancelled, onAdvance);
          }))
    {
    }
    ~ProgressWindows() { SetProgressHook(m_previous); }

    std::deque<FakeProgress::Record> opened;  // stays in place as it grows
    std::function<bool()> cancelled;
    std::function<void()> onAdvance;

private:
    ProgressHook m_previous;
};

// Stores the ranges as one record of the old range file; returns its first block.
inline uint32_t StoreOldRanges(RangeFile& file, const OldRangeList& ranges)
{
    StoreWriter writer;
    writer.Open(&file);
    for (const OldRange& r : ranges) {
        uint8_t raw[8];
        PutLE32(raw, r.first);
        PutLE32(raw + 4, r.last);
        writer.Write(raw, 8);
    }
    writer.Commit();
    return writer.GetFirstBlock();
}

} // namespace folderopstest
