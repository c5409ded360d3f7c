// The fixture of the browser tests: a folder manager in a private data directory and
// a fresh folder tree registered as the process's tree; both go at the end.
#pragma once

#include "browser/FolderTree.h"

#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "store/FolderMgrDoc.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace browsertest {

inline void DestroyFolderMgr()
{
    for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
        if (auto* folders = dynamic_cast<GModuleStatics<FolderMgrX>*>(statics))
            folders->Destroy();
}

// A folder record as the loading of the folder list leaves it.
inline void AddFolderRecord(FolderMgrX* mgr, FolderId id, const std::string& name, uint32_t count = 0,
                            uint32_t unread = 0, FolderState state = FOLDER_LOADED)
{
    FolderRec rec;
    rec.id = id;
    rec.name = name;
    rec.state = state;
    rec.counters[0] = count;
    rec.counters[1] = unread;
    CritSectLock lock(mgr->GetLock());
    mgr->InsertRecord(rec);
}

// Hints 4 and 5 of the folder manager's document with their nodes.
class NodeHints : public FolderMgrDocView {
public:
    void OnDocChange(int32_t hint, int32_t, intptr_t data) override
    {
        if (hint == FMH_NodeChanged || hint == FMH_NodeCounters)
            seen.emplace_back(hint, reinterpret_cast<FolderTreeNode*>(data));
    }
    std::vector<std::pair<int32_t, FolderTreeNode*>> seen;
};

class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = HomePath();
        m_dir = testsupport::MakeTempDir("browser");
        SetHomeDirectory(m_dir + "/");
        m_oldBlock = GetIniXmlBlock("FolderTree");
        DestroyFolderMgr();
        m_mgr = GetFolderMgr();
        m_mgr->MarkLoaded();
        m_root = std::make_unique<FolderTree>();
        m_previousRoot = SetFolderTreeRoot(m_root.get());
    }
    void TearDown() override
    {
        SetFolderTreeRoot(m_previousRoot);
        m_root.reset();
        DestroyFolderMgr();
        SetIniXmlBlock("FolderTree", m_oldBlock ? *m_oldBlock : std::string());
        SetHomeDirectory(m_home);
    }
    void Add(FolderId id, const std::string& name, uint32_t count = 0, uint32_t unread = 0)
    {
        AddFolderRecord(m_mgr, id, name, count, unread);
    }
    // Folder id -> node.
    FolderTree* Node(FolderId id) { return GetFolderNode(id); }
    // The tree as "name(child,child),name".
    static std::string Shape(const FolderTree& node)
    {
        std::string text;
        for (const Ptr<FolderTree>& child : node.GetChildren()) {
            if (!text.empty())
                text += ",";
            text += child->GetName();
            if (!child->GetChildren().empty())
                text += "(" + Shape(*child) + ")";
        }
        return text;
    }

    std::string m_home, m_dir;
    std::optional<std::string> m_oldBlock;
    FolderMgrX* m_mgr = nullptr;
    std::unique_ptr<FolderTree> m_root;
    FolderTree* m_previousRoot = nullptr;
};

} // namespace browsertest
