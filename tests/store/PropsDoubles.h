// Test doubles of the services that folder property records reach through
// store/PropsServices.h. Each registers itself while it lives.
#pragma once

#include "store/ArticleListServices.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "store/PropsServices.h"
#include "tests/store/StoreTest.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace storetest {

// A few rows of the header-field table and a table of named character sets.
class FakeContent : public ContentServices {
public:
    // The setter returns the service that was active before, and the destructor puts it back.
    // Doubles of one kind must therefore be destroyed in the reverse order of their creation,
    // which locals and members do by themselves.
    FakeContent() : m_previous(SetContentServices(this)) {}
    ~FakeContent() override { SetContentServices(m_previous); }

    std::string GetHeaderFieldName(int id) override
    {
        auto it = fields.find(id);
        return it == fields.end() ? std::string() : it->second.first;
    }
    bool HeaderFieldHasFlags(int id, uint32_t bits) override
    {
        // One matching bit is enough. For field 72 with flags 0x4, asking for 0x6 gives true and
        // asking for 0x2 gives false; an unknown id gives false.
        auto it = fields.find(id);
        return it != fields.end() && (it->second.second & bits) != 0;
    }
    const Charset* FindCharset(const std::string& name) override
    {
        // A character set is represented by the address of its name in the vector. Adding names
        // later can move the strings and leave pointers given out earlier dangling. The comparison
        // respects case, so "UTF-8" is not found.
        for (size_t i = 0; i < charsets.size(); ++i)
            if (charsets[i] == name)
                return reinterpret_cast<const Charset*>(&charsets[i]);
        return nullptr;
    }
    std::string GetCharsetName(const Charset* charset) override
    {
        // Reverses the cast in FindCharset, so only a pointer from there may be passed. Null or a
        // real Charset would be read as a string.
        return *reinterpret_cast<const std::string*>(charset);
    }

    std::map<int, std::pair<std::string, uint32_t>> fields = {
        {0, {"From", 0x713}},         {4, {"Cc", 0x621}},           {5, {"Bcc", 0x621}},
        {6, {"Control", 0x402}},      {7, {"Newsgroups", 0x603}},   {8, {"Approved", 0x402}},
        {10, {"Followup-To", 0x402}}, {12, {"Distribution", 0x402}}, {13, {"Keywords", 0x403}},
        {14, {"Summary", 0x402}},     {15, {"Sender", 0x613}},      {16, {"Organization", 0x403}},
        {17, {"Reply-To", 0x613}},    {19, {"Expires", 0x402}},     {72, {"X-Pelbo-Format", 0x4}},
    };
    std::vector<std::string> charsets = {"iso-8859-1", "utf-8", "windows-1252"};

private:
    ContentServices* m_previous;
};

// The header fields of one message.
class FakeMessage : public MsgFieldAccess {
public:
    // For a missing field, value is left as it was, so the caller has to look at the result.
    bool Lookup(int id, std::string& value) const override
    {
        auto it = fields.find(id);
        if (it == fields.end())
            return false;
        value = it->second;
        return true;
    }
    void Set(int id, std::string_view value) override { fields[id] = std::string(value); }

    std::map<int, std::string> fields;
};

// Locales by id; an unknown id falls back to the second id. Encodings: the explicit
// one when asked, else 2 for mail and 0 for news, with MIME headers for mail.
class FakeLocales : public LocaleServices {
public:
    FakeLocales() : m_previous(SetLocaleServices(this)) {}
    ~FakeLocales() override { SetLocaleServices(m_previous); }

    // Null comes back when neither id is known. The pointer is the address of the name inside the
    // map and stays valid while its entry exists, even if other locales are added.
    const MsgLocale* FindLocale(uint32_t id, uint32_t secondId) override
    {
        auto it = locales.find(id);
        if (it == locales.end())
            it = locales.find(secondId);
        return it == locales.end() ? nullptr : reinterpret_cast<const MsgLocale*>(&it->second);
    }
    uint32_t FindLocaleByCode(const char* code, uint32_t startId) override
    {
        // The map is walked in ascending order, so the lowest matching id from startId on wins.
        // From 2, "deu" gives 7, while "enu" has only the lower id 1 and gives back 2, the same
        // value as a match at 2 would.
        for (const auto& [id, name] : locales)
            if (id >= startId && name == code)
                return id;
        return startId;
    }
    bool GetLocaleFont(FontSpec&, int, uint32_t, uint32_t) override { return false; }
    std::string GetLocaleText(uint32_t id, uint32_t secondId) override
    {
        const MsgLocale* locale = FindLocale(id, secondId);
        return locale ? *reinterpret_cast<const std::string*>(locale) : std::string();
    }
    uint32_t GetLocaleEncoding(uint32_t id, uint32_t, bool useExplicit, uint32_t explicitEncoding, bool forEmail,
                               bool sevenBit, bool& mimeHeaders) override
    {
        encodingAskedFor = id;
        sevenBitAsked = sevenBit;
        mimeHeaders = forEmail;
        // An explicit encoding overrides the choice between mail and news, but mimeHeaders has
        // followed forEmail in both cases.
        return useExplicit ? explicitEncoding : forEmail ? 2 : 0;
    }
    bool ChooseLocale(uint32_t&, const GroupPropsBase*) override { return false; }

    std::map<uint32_t, std::string> locales = {{1, "enu"}, {7, "deu"}, {9, "fra"}};
    uint32_t encodingAskedFor = 0;  // the locale id of the last encoding asked for
    bool sevenBitAsked = false;

private:
    LocaleServices* m_previous;
};

// Schemes by number: each is a record completed from the default record.
class FakeSchemes : public SchemeServices {
public:
    FakeSchemes() : m_previous(SetSchemeServices(this)) {}
    ~FakeSchemes() override { SetSchemeServices(m_previous); }

    void GetSchemeFolderProps(GroupPropsBase& out, const SchemeSet*, uint32_t schemeUid) override
    {
        auto it = schemes.find(schemeUid);
        if (it == schemes.end()) {
            out.AssignDefaults();
            return;
        }
        // The completion works on the copy. The stored scheme keeps its inherited values open, so
        // a later change of the default record still shows in the next call.
        out = it->second;
        out.ResolveInherited();
    }
    void GetFolderSchemeProps(GroupPropsBase& out, uint32_t folder) override
    {
        // A folder without an entry asks for scheme 0, which gives the defaults unless a test has
        // stored a scheme under that number.
        auto it = folderSchemes.find(folder);
        GetSchemeFolderProps(out, nullptr, it == folderSchemes.end() ? 0 : it->second);
    }
    void OnDefaultsChanged() override { ++defaultsChanged; }

    std::map<uint32_t, GroupPropsBase> schemes;
    std::map<uint32_t, uint32_t> folderSchemes;
    int defaultsChanged = 0;

private:
    SchemeServices* m_previous;
};

// The folders' property records as the article lists keep them. Each call notes
// whether the folder manager's lock was free.
class FakeFolderProps : public ArticleListInterface {
public:
    // The manager is kept by reference and its lock is looked at in later calls, so it has to
    // outlive this object.
    explicit FakeFolderProps(FolderMgrX& mgr) : m_mgr(mgr), m_previous(SetArticleLists(this)) {}
    ~FakeFolderProps() override { SetArticleLists(m_previous); }

    void GetGroupProps(FolderId id, GroupPropsBase& props) override
    {
        Note();
        // Looking up a missing folder does not create a record, so the map holds just what was
        // stored or put there by a test.
        auto it = records.find(id);
        if (it != records.end())
            props = it->second;
        else
            props.AssignDefaults();
    }
    bool SetGroupProps(FolderId id, const GroupPropsBase& props, bool saveFolderList) override
    {
        Note();
        records[id] = props;
        // Repeated stores of one folder are all kept in call order, which lets a test check the
        // sequence and not only the final record.
        stored.push_back({id, saveFolderList});
        return true;
    }
    void CreateFolder(FolderId, const GroupPropsBase&, uint16_t) override {}
    void RenameFolder(FolderId, const std::string&) override {}
    void SetFolderName(FolderId, const std::string&) override {}
    void MarkDeleted(FolderId) override {}
    // Only the first counter is set; the other two keep what the caller had in them.
    void InitFolder(FolderId, const ArticleListInit&, uint32_t counters[3]) override { counters[0] = 0; }
    void GetFolderInfo(FolderId, ArticleListFolderInfo&) override {}

    std::map<FolderId, GroupPropsBase> records;
    std::vector<std::pair<FolderId, bool>> stored;  // folder, folder list saved
    bool calledUnderLock = false;

private:
    // The flag is raised and not lowered here, so a single call made with the lock held is still
    // visible at the end of a test.
    void Note() { calledUnderLock |= !LockIsFree(m_mgr.GetLock()); }

    FolderMgrX& m_mgr;
    ArticleListInterface* m_previous;
};

// A folder tree: nodes found by name and path, folders added in order.
class FakeFolderTree : public FolderTreeInterface {
public:
    FakeFolderTree() : m_previous(SetFolderTree(this)) {}
    ~FakeFolderTree() override { SetFolderTree(m_previous); }

    bool ContainsFolder(FolderId id) const override { return contained.count(id) != 0; }
    void AddFolder(FolderId id) override
    {
        // The list keeps the order of the additions, while the set makes a second pass over the
        // same tree find the folder present.
        added.push_back(id);
        contained.insert(id);
    }
    FolderTreeNode* FindFolderByName(const std::string& name) const override { return Find(byName, name); }
    FolderTreeNode* FindFolderByPath(const std::string& path) const override { return Find(byPath, path); }
    FolderTreeNode* FindFolderByNames(const std::vector<std::string>& names) const override
    {
        // The names are joined with "/", so {"Mail", "Lists"} looks for the key "Mail/Lists" in
        // byPath. An empty list looks for an empty key.
        std::string path;
        for (const std::string& name : names)
            path += (path.empty() ? "" : "/") + name;
        return Find(byPath, path);
    }

    // The nodes belong to the test, which must keep them alive while the tree is in use.
    std::map<std::string, FolderTreeNode*> byName, byPath;
    std::set<FolderId> contained;
    std::vector<FolderId> added;

private:
    static FolderTreeNode* Find(const std::map<std::string, FolderTreeNode*>& nodes, const std::string& key)
    {
        auto it = nodes.find(key);
        return it == nodes.end() ? nullptr : it->second;
    }
    FolderTreeInterface* m_previous;
};

} // namespace storetest
