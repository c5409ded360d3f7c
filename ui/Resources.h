// The resource archives: zip files with the extension ".xrs" beside the program that
// hold the layouts (dialogs.xrc, menus.xrc, accels.xrc), the numbered UI strings
// (strings.xsr) and version.xml. The base archive (language "exe") carries the
// untranslated interface; one archive per translation may lie beside it.
#pragma once

#include "base/Format.h"
#include "base/ModuleStatics.h"
#include "base/Ptr.h"
#include "base/StringTable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <wx/xrc/xmlres.h>

class wxZipEntry;

// One archive found on disk.
struct ArchiveInfo {
    std::string path;
    std::string language;     // "exe" for the base archive
    std::string description;  // the language's display name
    uint32_t resourceBuild = 0;
};

// The XML resource object of one archive: the program's handlers, then the GUI
// library's.
class FXmlResource : public wxXmlResource {
public:
    explicit FXmlResource(int flags = wxXRC_USE_LOCALE) : wxXmlResource(flags) {}
};

// Reads the "VersionInfo" object of version.xml into an ArchiveInfo; yields an
// object only when the archive fits this build.
class VersionXmlHandler : public wxXmlResourceHandler {
public:
    explicit VersionXmlHandler(ArchiveInfo* info) : m_info(info) {}
    bool CanHandle(wxXmlNode* node) override;
    wxObject* DoCreateResource() override;

private:
    ArchiveInfo* m_info;
};

// One opened archive; lives for the rest of the run.
class ResourceFile {
public:
    explicit ResourceFile(const std::string& path);
    ~ResourceFile();
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    const std::string& GetPath() const { return m_path; }
    std::string GetString(uint32_t id) const { return m_table.Lookup(id); }
    const StringTable& GetTable() const { return m_table; }
    FXmlResource& GetXmlResource() { return *m_xml; }
    // Reads a member whole into the buffer with a terminating NUL.
    bool ReadMember(const std::string& member, CharBuf& buffer) const;

private:
    // The archive's directory, read once: a member is then read straight from its
    // place instead of the archive being searched again for each one.
    void IndexMembers() const;

    std::string m_path;
    mutable std::mutex m_indexLock;
    mutable bool m_indexed = false;
    mutable std::map<std::string, std::unique_ptr<wxZipEntry>> m_members;
    std::unique_ptr<FXmlResource> m_xml;
    CharBuf m_strings;
    StringTable m_table;
};

struct ResourceStatics {
    Ptr<ResourceFile> base;
    Ptr<ResourceFile> ui;  // the same object as base when the UI uses the base archive
    bool uiIsBase = false;
    std::string language;
    uint32_t resourceBuild = 0;

    // The base (true) or UI-language archive; throws before Resources::Init.
    ResourceFile& GetResourceFile(bool wantBase);
};

extern GModuleStatics<ResourceStatics> g_resourceStatics;

namespace Resources {

// The folders searched for archives, in order: the program's, the shared and the
// data folder.
std::vector<std::string> ArchiveFolders();
// Every archive of the folders that fits this build, each file once.
std::vector<ArchiveInfo> FindAllArchives(const std::vector<std::string>& folders);
std::vector<ArchiveInfo> FindAllArchives();
bool IsValidArchive(const std::string& path, ArchiveInfo& info);

// Resources::Init (base/UiStrings.h) over the given folders.
void InitFrom(const std::vector<std::string>& folders, const std::string& language);

// Makes Resources::Init, Resources::ReadFile and the string lookups of
// base/UiStrings.h reach this module. Called once at start-up.
void Install();

FXmlResource& GetXmlResource();
void GetLanguage(std::string& language, uint32_t& resourceBuild);
bool IsBaseLanguage();

// The virtual file-system location of an archive's member.
wxString MemberLocation(const std::string& archive, const std::string& member);

} // namespace Resources
