// Test doubles of the subsystems the folder manager reaches through the interfaces of
// store/FolderServices.h: folder-tree nodes, the scheme manager and the message
// views. The managers register themselves while they live.
#pragma once

#include "base/Format.h"
#include "store/FolderMgr.h"
#include "store/FolderServices.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace storetest {

// A record as "folders.dat" gives it.
inline FolderRec MakeRec(FolderId id, const std::string& name, const std::string& newsgroup = "")
{
    FolderRec rec;
    rec.id = id;
    rec.name = name;
    rec.newsgroup = newsgroup;
    // A non-empty newsgroup is what makes the record a newsgroup; with the default empty text it
    // stands for a mail folder.
    rec.isNewsgroup = !newsgroup.empty();
    rec.state = FOLDER_LOADED;
    return rec;
}

class FakeTreeNode : public FolderTreeNode {
public:
    std::string GetPath() const override { return path; }
    void Refresh() override { ++refreshes; }
    void SetCounters(uint32_t count, uint32_t second, uint32_t third) override
    {
        shown.push_back({count, second, third});
        // The hook runs after the triple is stored, so it can already read the newest entry of
        // shown. An unset hook is skipped because calling an empty std::function throws.
        if (onCounters)
            onCounters();
    }

    std::string path;
    int refreshes = 0;
    std::vector<std::array<uint32_t, 3>> shown;
    std::function<void()> onCounters;
};

class FakeSchemeMgr : public SchemeMgrInterface {
public:
    // SetSchemeMgr hands back the manager registered before, and the destructor puts it back, so
    // nested fakes must go in the reverse order of their making. m_previous is declared last, so
    // the maps are ready before the fake can be reached.
    FakeSchemeMgr() : m_previous(SetSchemeMgr(this)) {}
    ~FakeSchemeMgr() override { SetSchemeMgr(m_previous); }
    SchemeDisplay GetSchemeDisplay(uint32_t schemeRef) override
    {
        ++asked;
        auto it = schemes.find(schemeRef);
        return it != schemes.end() ? it->second : defaultScheme;
    }

    uint32_t GetDefaultScheme(int kind) override
    {
        auto it = defaultSchemes.find(kind);
        return it != defaultSchemes.end() ? it->second : 0;
    }

    std::map<uint32_t, SchemeDisplay> schemes;
    SchemeDisplay defaultScheme;
    std::map<int, uint32_t> defaultSchemes;
    int asked = 0;

private:
    SchemeMgrInterface* m_previous;
};

class FakeMsgViewMgr : public MsgViewMgrInterface {
public:
    explicit FakeMsgViewMgr(std::map<std::string, uint32_t> namedViews)
        : views(std::move(namedViews)), m_previous(SetMsgViewMgr(this))
    {
    }
    ~FakeMsgViewMgr() override { SetMsgViewMgr(m_previous); }
    uint32_t FindViewId(const std::string& name) override
    {
        // Walks the names instead of using the map's find because the match ignores case: a view
        // stored as "Main" is found as "MAIN". An unknown name gives 0.
        for (const auto& [viewName, id] : views)
            if (StrICmp(viewName.c_str(), name.c_str()) == 0)
                return id;
        return 0;
    }

    std::map<std::string, uint32_t> views;

private:
    MsgViewMgrInterface* m_previous;
};

} // namespace storetest
