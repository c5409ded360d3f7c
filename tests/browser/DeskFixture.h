// The fixture of the desk tests: a folder manager with named folders in a private
// data directory, the settings blocks of the tree and the desks, and the desk
// manager built from them on demand. Everything goes back at the end.
#pragma once

#include "browser/DeskMgr.h"
#include "browser/DeskTable.h"
#include "tests/browser/TreeFixture.h"

#include "base/Broadcast.h"

#include <map>
#include <string>
#include <vector>

namespace browsertest {

inline void DestroyDeskMgr()
{
    for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
        if (auto* desks = dynamic_cast<GModuleStatics<DeskMgrX>*>(statics))
            desks->Destroy();
}

// The number of broadcasts that named the desks' change notice.
inline int& DeskNotices()
{
    static int count = 0;
    return count;
}

inline void CountDeskNotices(wxEvent& event)
{
    if (auto* params = dynamic_cast<ParamsChangedEvent*>(&event); params && params->IsChanged(PRM_Notify_Desks))
        ++DeskNotices();
}

// Every hint of the desks document with its argument; row maps are copied.
class DeskHints : public DeskTableDocView {
public:
    void OnDocChange(int32_t hint, int32_t, intptr_t data) override
    {
        if (hint == DTH_RowsChanged) {
            const RowMap& map = *reinterpret_cast<const RowMap*>(data);
            std::vector<int> rows;
            for (int32_t i = 0; i < map.GetCount(); ++i)
                rows.push_back(map.Get(i));
            maps.push_back(rows);
        }
        seen.emplace_back(hint, hint == DTH_RowsChanged ? 0 : int(data));
    }
    std::vector<std::pair<int32_t, int>> seen;
    std::vector<std::vector<int>> maps;
};

// The desk manager's rows as "[desk] folder .subfolder ..subsubfolder".
inline std::string DeskLayout()
{
    DeskMgrX* desks = GetDeskMgr();
    std::string text;
    for (const DeskRow& row : desks->GetRows()) {
        if (!text.empty())
            text += " ";
        if (row.kind == 0)
            text += "[" + desks->GetDesks()[size_t(row.desk)].name + "]";
        else
            text += std::string(row.node->GetDepth() - 1, '.') + row.node->GetName();
    }
    return text;
}

class DeskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = HomePath();
        m_dir = testsupport::MakeTempDir("desks");
        SetHomeDirectory(m_dir + "/");
        m_oldTree = GetIniXmlBlock("FolderTree");
        m_oldDesks = GetIniXmlBlock("Desks");
        m_oldHide = GetParamBool(PRM_View_HideAllFoldersDesk);
        m_oldHeaders = GetParamString(PRM_Groups_GetNewHeadersDesks);
        SetIniXmlBlock("FolderTree", "");
        SetIniXmlBlock("Desks", "");
        DestroyDeskMgr();
        DestroyFolderMgr();
        m_mgr = GetFolderMgr();
        m_mgr->MarkLoaded();
        m_previousHook = SetBroadcastHook(CountDeskNotices);
        DeskNotices() = 0;
    }
    void TearDown() override
    {
        DestroyDeskMgr();
        DestroyFolderMgr();
        SetBroadcastHook(m_previousHook);
        SetIniXmlBlock("FolderTree", m_oldTree ? *m_oldTree : std::string());
        SetIniXmlBlock("Desks", m_oldDesks ? *m_oldDesks : std::string());
        SetParamBool(PRM_View_HideAllFoldersDesk, m_oldHide);
        SetParamString(PRM_Groups_GetNewHeadersDesks, m_oldHeaders);
        SetHomeDirectory(m_home);
    }
    void Add(FolderId id, const std::string& name, uint32_t count = 0, uint32_t unread = 0,
             FolderState state = FOLDER_LOADED)
    {
        AddFolderRecord(m_mgr, id, name, count, unread, state);
    }
    // The desk manager built anew from the blocks as they stand.
    DeskMgrX* Load(const std::string& tree, const std::string& desks)
    {
        DestroyDeskMgr();
        SetIniXmlBlock("FolderTree", tree);
        SetIniXmlBlock("Desks", desks);
        DeskNotices() = 0;
        return GetDeskMgr();
    }
    static std::string Layout() { return DeskLayout(); }

    testsupport::ScopedStrings m_strings{{{11896, "All"}, {11897, "News"}, {11898, "Found"}, {11901, "(None)"},
                                          {12044, "Local"}}};
    std::string m_home, m_dir;
    std::optional<std::string> m_oldTree, m_oldDesks;
    bool m_oldHide = false;
    std::string m_oldHeaders;
    FolderMgrX* m_mgr = nullptr;
    BroadcastHook m_previousHook = nullptr;
};

// A desk element of the Desks block.
inline std::string DeskXml(uint32_t uid, const std::string& name, int type, const std::vector<FolderId>& folders)
{
    std::string text = Format("<Desk><UID>%u</UID><Name>%s</Name><Type>%d</Type><Folders>", uid, name.c_str(), type);
    for (FolderId id : folders)
        text += Format("<U>%08X</U>", id);
    return text + "</Folders></Desk>";
}

} // namespace browsertest
