// Test doubles of what the folder operations reach above the store: the article
// lists, the filters, the group directory, the address book and the folder
// classifier, and the windows (progress, questions). Every call is written to one
// shared log, so that tests can check the order of the calls across subsystems.
#pragma once

#include "base/ProgressHook.h"
#include "settings/AddressBookServices.h"
#include "settings/RoutingServices.h"
#include "store/ArticleListServices.h"
#include "store/FolderOpsServices.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace folderopstest {

using CallLog = std::vector<std::string>;

class FakeArticleLists : public ArticleListInterface {
public:
    explicit FakeArticleLists(CallLog& log) : m_log(log), m_previous(SetArticleLists(this)) {}
    ~FakeArticleLists() override { SetArticleLists(m_previous); }

    void CreateFolder(FolderId id, const GroupPropsBase&, uint16_t sortOrder) override
    {
        Note("create", id, std::to_string(sortOrder));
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
    void GetGroupProps(FolderId id, GroupPropsBase&) override { Note("getprops", id); }
    bool SetGroupProps(FolderId id, const GroupPropsBase&, bool save) override
    {
        Note("setprops", id, save ? "save" : "");
        return true;
    }
    void MarkDeleted(FolderId id) override { Note("markdeleted", id); }
    void InitFolder(FolderId id, const ArticleListInit& init, uint32_t counters[3]) override
    {
        Note("init", id, init.name);
        inits[id] = init;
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

    std::map<FolderId, ArticleListInit> inits;
    std::map<FolderId, ArticleListFolderInfo> infos;
    std::function<void(FolderId, const std::string&)> onRename;

private:
    void Note(const char* what, FolderId id, const std::string& detail = "")
    {
        m_log.push_back(std::string(what) + " " + std::to_string(id) + (detail.empty() ? "" : " " + detail));
    }
    CallLog& m_log;
    ArticleListInterface* m_previous;
};

// A progress window that records what it was asked; onAdvance runs after each step.
class FakeProgress : public ProgressWindow {
public:
    struct Record {
        ProgressRequest request;
        bool shown = false;
        uint32_t range = 0;
        uint32_t advanced = 0;
    };
    FakeProgress(Record& record, std::function<bool()> cancelled, std::function<void()> onAdvance)
        : m_record(record), m_cancelled(std::move(cancelled)), m_onAdvance(std::move(onAdvance))
    {
    }
    void Show() override { m_record.shown = true; }
    void SetRange(uint32_t n) override { m_record.range = n; }
    void Advance(uint32_t n) override
    {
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

} // namespace folderopstest
