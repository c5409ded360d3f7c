// The fixture of the message-property tests: three folders found by name, property
// records per folder, and personas with their signatures, servers and fields.
#pragma once

#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "store/ArticleListServices.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/PropsServices.h"
#include "settings/ProgramPaths.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace msgpropstest {

// Stands in for a tree node where a test only needs a distinct pointer; the folder manager gets
// one per folder through AttachTreeNode.
class Node : public FolderTreeNode {
public:
    std::string GetPath() const override { return std::string(); }
    void Refresh() override {}
    void SetCounters(uint32_t, uint32_t, uint32_t) override {}
};

// Folders found by name, as the folder tree finds them.
class Tree : public FolderTreeInterface {
public:
    // Registering replaces the current tree and keeps it in m_previous, which the destructor puts
    // back. byName is declared before m_previous, so the map already exists when the tree becomes
    // reachable; keep that order. Personas and Lists below are built the same way.
    Tree() : m_previous(SetFolderTree(this)) {}
    ~Tree() override { SetFolderTree(m_previous); }
    bool ContainsFolder(FolderId) const override { return false; }
    void AddFolder(FolderId) override {}
    FolderTreeNode* FindFolderByName(const std::string& name) const override
    {
        // An unknown name gives null, which is how the tests get newsgroups without a folder.
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : it->second;
    }
    FolderTreeNode* FindFolderByPath(const std::string&) const override { return nullptr; }
    FolderTreeNode* FindFolderByNames(const std::vector<std::string>&) const override { return nullptr; }

    std::map<std::string, FolderTreeNode*> byName;

private:
    FolderTreeInterface* m_previous;
};

// Answers with three fixed personas, three signatures and three servers, whose ids are held in the
// sets below, so a test can tell an id that exists from one that does not, such as persona 77.
class Personas : public PersonaServices {
public:
    Personas() : m_previous(SetPersonaServices(this)) {}
    ~Personas() override { SetPersonaServices(m_previous); }
    uint32_t FindPersonaByName(const std::string&) override { return 0; }
    std::string MakeDisplayAddress(const std::string&, const std::string& address) override { return address; }
    bool PersonaExists(uint32_t id) override { return personas.count(id) != 0; }
    bool SignatureExists(uint32_t id) override { return signatures.count(id) != 0; }
    bool MailServerExists(uint32_t id) override { return servers.count(id) != 0; }
    uint32_t FindSignatureByName(const std::string& name) override { return name == "Work" ? 31 : 0; }
    void GetSignatureAndServer(uint32_t persona, bool reply, uint32_t& signature, uint32_t& server) override
    {
        // Persona 5 is the one whose signature depends on reply: 32 for a reply, 31 otherwise.
        // Persona 6 has 33 with server 42, and other ids, 7 included, get 0 for both.
        signature = persona == 5 ? (reply ? 32 : 31) : persona == 6 ? 33 : 0;
        server = persona == 5 ? 41 : persona == 6 ? 42 : 0;
    }
    // Persona 5 writes From and "X-Persona: five", persona 6 From and "X-Persona: six"
    // and, for articles only, "X-Six"; persona 7 only From.
    void ApplyPersonaFields(uint32_t persona, int32_t kind, bool keep, MsgFields& fields) override
    {
        const int mode = keep ? 5 : 1;
        if (persona == 7)
            fields.Set(MsgField::From, "seven@example.com", mode);
        if (persona != 5 && persona != 6)
            return;
        fields.Set(MsgField::From, persona == 5 ? "five@example.com" : "six@example.com", mode);
        fields.SetByName("X-Persona", persona == 5 ? "five" : "six", mode);
        if (persona == 6 && kind == MSGKIND_ARTICLE)
            fields.SetByName("X-Six", "6", mode);
    }
    // Must list the same names that ApplyPersonaFields sets for the same persona and kind; a field
    // added to one belongs in the other.
    void CollectPersonaFieldNames(uint32_t persona, int32_t kind, std::set<std::string>& names) override
    {
        if (persona == 7)
            names.insert("From");
        if (persona != 5 && persona != 6)
            return;
        names.insert("From");
        names.insert("X-Persona");
        if (persona == 6 && kind == MSGKIND_ARTICLE)
            names.insert("X-Six");
    }

    std::set<uint32_t> personas = {5, 6, 7}, signatures = {31, 32, 33}, servers = {41, 42, 43};

private:
    PersonaServices* m_previous;
};

// Property records per folder.
class Lists : public ArticleListInterface {
public:
    Lists() : m_previous(SetArticleLists(this)) {}
    ~Lists() override { SetArticleLists(m_previous); }
    // A folder without a record gets default properties, so a test stores a record only for the
    // folder it examines.
    void GetGroupProps(FolderId id, GroupPropsBase& props) override
    {
        auto it = records.find(id);
        if (it != records.end())
            props = it->second;
        else
            props.AssignDefaults();
    }
    bool SetGroupProps(FolderId, const GroupPropsBase&, bool) override { return false; }
    void CreateFolder(FolderId, const GroupPropsBase&, uint16_t) override {}
    void RenameFolder(FolderId, const std::string&) override {}
    void SetFolderName(FolderId, const std::string&) override {}
    void MarkDeleted(FolderId) override {}
    void InitFolder(FolderId, const ArticleListInit&, uint32_t counters[3]) override { counters[0] = 0; }
    void GetFolderInfo(FolderId, ArticleListFolderInfo&) override {}

    std::map<FolderId, GroupPropsBase> records;

private:
    ArticleListInterface* m_previous;
};

// Walks the list of registered module statics and destroys the one that holds the folder manager,
// found by its type. SetUp calls this before GetFolderMgr() so that folders of an earlier test do
// not stay behind.
inline void DestroyFolderMgr()
{
    for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
        if (auto* folders = dynamic_cast<GModuleStatics<FolderMgrX>*>(statics))
            folders->Destroy();
}

// The tip callback captures nothing, so it counts in a namespace-scope variable; SetUp sets it to
// zero for each test.
inline int g_tips = 0;

class MsgPropsTest : public ::testing::Test {
protected:
    // The members are already constructed here, so the fake tree, personas and lists are
    // registered before the folder manager is filled.
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("msgprops");
        SetHomeDirectory(m_dir + "/");
        g_defGroupProps.Destroy();
        DestroyFolderMgr();
        // Folders 0x10 "alt.test", 0x11 "comp.test", 0x12 "Sent".
        const char* names[] = {"alt.test", "comp.test", "Sent"};
        FolderMgrX* folders = GetFolderMgr();
        for (FolderId id = 0x10; id <= 0x12; ++id) {
            FolderRec rec;
            rec.id = id;
            rec.name = names[id - 0x10];
            rec.state = FOLDER_LOADED;
            {
                // The lock covers the insertion only: the inner block ends before AttachTreeNode
                // is called.
                CritSectLock lock(folders->GetLock());
                folders->InsertRecord(rec);
            }
            uint32_t counters[3];
            folders->AttachTreeNode(id, &m_nodes[id - 0x10], counters);
            // Makes the folder findable by name. The same node was just attached to the id, which
            // ties the name in the map to that id.
            m_tree.byName[rec.name] = &m_nodes[id - 0x10];
        }
        g_tips = 0;
        m_previousTip = SetMsgPropsNotFoundTip([] { ++g_tips; });
    }
    // Runs while m_nodes still exists, so the folder manager goes away before the nodes attached
    // to it. The directory is removed last.
    void TearDown() override
    {
        SetMsgPropsNotFoundTip(m_previousTip);
        DestroyFolderMgr();
        g_defGroupProps.Destroy();
        std::filesystem::remove_all(m_dir);
    }

    static MsgFields Fields(const std::vector<std::pair<std::string, std::string>>& lines)
    {
        MsgFields fields;
        for (const auto& [name, value] : lines)
            fields.Add(name, value);
        return fields;
    }
    static MsgPropsLine Parsed(const MsgFields& fields, bool trusted = true)
    {
        MsgPropsLine line;
        line.Parse(fields, trusted);
        return line;
    }

    std::string m_dir;
    testsupport::ScopedProgramPaths m_paths;
    // Declared before m_tree, whose map points at these nodes, so they are destroyed after it.
    Node m_nodes[3];
    Tree m_tree;
    Personas m_personas;
    Lists m_lists;
    MsgPropsTipFn m_previousTip = nullptr;
};

} // namespace msgpropstest
