/*
 * Finds the resource archives, opens the base archive and at most one translation, and serves
 * their layouts, strings and members. Install comes first, so that the calls of base/UiStrings.h
 * arrive at g_access; Init then runs InitFrom, which scans the folders, lets VersionXmlHandler
 * judge each archive and stores the chosen ones in g_resourceStatics. Everything later reads from
 * there: strings from the table parsed at opening, layouts from the FXmlResource, other members
 * straight from the zip file.
 */
#include "ui/Resources.h"

#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/CodePage.h"
#include "settings/ProgramPaths.h"
#include "ui/WxText.h"
#include "ui/XmlRegistrar.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>
#include <wx/log.h>
#include <wx/xrc/xh_bmp.h>
#include <wx/xrc/xh_bmpbt.h>
#include <wx/xrc/xh_bttn.h>
#include <wx/xrc/xh_cald.h>
#include <wx/xrc/xh_chckb.h>
#include <wx/xrc/xh_chckl.h>
#include <wx/xrc/xh_combo.h>
#include <wx/xrc/xh_dlg.h>
#include <wx/xrc/xh_gauge.h>
#include <wx/xrc/xh_html.h>
#include <wx/xrc/xh_menu.h>
#include <wx/xrc/xh_notbk.h>
#include <wx/xrc/xh_panel.h>
#include <wx/xrc/xh_radbt.h>
#include <wx/xrc/xh_sizer.h>
#include <wx/xrc/xh_slidr.h>
#include <wx/xrc/xh_stbmp.h>
#include <wx/xrc/xh_stbox.h>
#include <wx/xrc/xh_stlin.h>
#include <wx/xrc/xh_sttxt.h>
#include <wx/xrc/xh_tree.h>
#include <wx/xrc/xh_unkwn.h>

GModuleStatics<ResourceStatics> g_resourceStatics;

namespace {

// An archive must carry exactly this build to be accepted. The error text in InitFrom repeats the
// number as a literal, so change both together.
constexpr uint32_t kProgramBuild = 1218;

bool SameNoCase(const wxString& a, const char* b) { return StrICmp(WxToAnsi(a).c_str(), b) == 0; }

// The resource object takes ownership of the handlers. It asks them in the order they were added,
// so those registered before this call win for a class that both can handle.
void AddLibraryHandlers(wxXmlResource& xml)
{
    xml.AddHandler(new wxBitmapXmlHandler);
    xml.AddHandler(new wxIconXmlHandler);
    xml.AddHandler(new wxMenuXmlHandler);
    xml.AddHandler(new wxMenuBarXmlHandler);
    xml.AddHandler(new wxDialogXmlHandler);
    xml.AddHandler(new wxPanelXmlHandler);
    xml.AddHandler(new wxSizerXmlHandler);
    xml.AddHandler(new wxStdDialogButtonSizerXmlHandler);  // part of the sizer handler before wx 2.8
    xml.AddHandler(new wxButtonXmlHandler);
    xml.AddHandler(new wxBitmapButtonXmlHandler);
    xml.AddHandler(new wxStaticTextXmlHandler);
    xml.AddHandler(new wxStaticBoxXmlHandler);
    xml.AddHandler(new wxStaticBitmapXmlHandler);
    xml.AddHandler(new wxTreeCtrlXmlHandler);
    xml.AddHandler(new wxCalendarCtrlXmlHandler);
    xml.AddHandler(new wxCheckListBoxXmlHandler);
    xml.AddHandler(new wxSliderXmlHandler);
    xml.AddHandler(new wxGaugeXmlHandler);
    xml.AddHandler(new wxCheckBoxXmlHandler);
    xml.AddHandler(new wxHtmlWindowXmlHandler);
    xml.AddHandler(new wxRadioButtonXmlHandler);
    xml.AddHandler(new wxComboBoxXmlHandler);
    xml.AddHandler(new wxNotebookXmlHandler);
    xml.AddHandler(new wxStaticLineXmlHandler);
    xml.AddHandler(new wxUnknownWidgetXmlHandler);
}

void InstallZipHandler()
{
    // The file system keeps each handler it is given, so a second call must not add another. The
    // handler has to be there before any "#zip:" location is loaded.
    static bool installed = false;
    if (!installed) {
        wxFileSystem::AddHandler(new wxZipFSHandler);
        installed = true;
    }
}

// The archive files of one folder, sorted by name; the extension is matched without
// regard to case (the base archive is PELBO.XRS).
std::vector<std::string> ArchivesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::string osFolder = platform::AnsiToUtf8(folder);
    DIR* dir = opendir(osFolder.c_str());
    // A folder that is missing or cannot be read counts as one without archives.
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = platform::Utf8ToAnsi(entry->d_name);
        // The length test keeps the offset from going below zero for short names and also drops a
        // file called just ".xrs".
        if (name.size() > 4 && StrICmp(name.c_str() + name.size() - 4, ".xrs") == 0)
            names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes the choice among several archives the same on
    // every run.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    for (const auto& name : names)
        paths.push_back(folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name);
    return paths;
}

// Two listed paths are the same archive when they name the same file.
std::string Canonical(const std::string& path)
{
    char buf[PATH_MAX];
    std::string os = platform::AnsiToUtf8(path);
    // Resolves links and relative parts. When that fails the path stands for itself, which still
    // catches an identical spelling.
    return realpath(os.c_str(), buf) ? std::string(buf) : os;
}

class ArchiveAccessImpl : public Resources::ArchiveAccess, public Resources::StringProvider {
public:
    void Init(const std::string& language) override { Resources::InitFrom(Resources::ArchiveFolders(), language); }
    bool ReadFile(bool base, const std::string& member, CharBuf& buffer) override
    {
        return g_resourceStatics->GetResourceFile(base).ReadMember(member, buffer);
    }
    std::string GetStringFrom(uint32_t id, bool base) const override
    {
        return g_resourceStatics->GetResourceFile(base).GetString(id);
    }
};

// Has no state of its own, and as a static object it outlives the registrations made in Install
// and InitFrom.
ArchiveAccessImpl g_access;

} // namespace

// ---- VersionXmlHandler -------------------------------------------------------------

bool VersionXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "VersionInfo"); }

// The returned object only says "fits"; the real result goes into m_info, and only after every
// check has passed. A null makes LoadObject in IsValidArchive return null, which rejects the
// archive.
wxObject* VersionXmlHandler::DoCreateResource()
{
    if (!SameNoCase(GetParamValue("ProgramName"), "Quarn Pelbo"))
        return nullptr;
    if (!SameNoCase(GetParamValue("ProgramVersion"), "7.20"))
        return nullptr;
    // A missing build number becomes -1 and so never matches.
    if (GetLong("ProgramBuild", -1) != long(kProgramBuild))
        return nullptr;
    if (!SameNoCase(GetParamValue("OperatingSystem"), "win32"))
        return nullptr;
    m_info->language = WxToAnsi(GetParamValue("Language"));
    m_info->description = WxToAnsi(GetParamValue("LanguageDescription"));
    std::string build = WxToAnsi(GetParamValue("ResourceBuild"));
    m_info->resourceBuild = uint32_t(strtoul(build.c_str(), nullptr, 10));
    return new wxObject;
}

// ---- ResourceFile ------------------------------------------------------------------

ResourceFile::ResourceFile(const std::string& path) : m_path(path), m_xml(new FXmlResource)
{
    // Before the library's handlers, so that the program's own get the first chance at a node.
    XmlRegistrarBase::RegisterAllHandlers(*m_xml);
    AddLibraryHandlers(*m_xml);
    for (const char* member : {"dialogs.xrc", "menus.xrc", "accels.xrc"})
        m_xml->Load(Resources::MemberLocation(path, member));
    if (ReadMember("strings.xsr", m_strings))
        m_table.Parse(m_strings.Data());
}

// Defined here, where wxZipEntry is a complete type: the header only declares it, and the map of
// unique_ptr needs the whole type to delete its entries.
ResourceFile::~ResourceFile() = default;

void ResourceFile::IndexMembers() const
{
    // Set before the reading, so an archive that cannot be opened is not tried again for each
    // member. The caller holds m_indexLock.
    m_indexed = true;
    wxLogNull quiet;  // an unreadable archive has no members
    wxFFileInputStream file(AnsiToWx(m_path));
    if (!file.IsOk())
        return;
    wxZipInputStream zip(file);
    // GetNextEntry hands over ownership of the entry. Internal names use forward slashes, as in
    // "bitmaps/<name>.png"; of two entries with one name the later stays.
    while (wxZipEntry* entry = zip.GetNextEntry())
        m_members[WxToAnsi(entry->GetInternalName())].reset(entry);
}

bool ResourceFile::ReadMember(const std::string& member, CharBuf& buffer) const
{
    // Covers the first building of the index as well as the lookup, so that two threads cannot
    // fill m_members together.
    std::lock_guard<std::mutex> lock(m_indexLock);
    if (!m_indexed)
        IndexMembers();
    auto found = m_members.find(member);
    if (found == m_members.end())
        return false;
    wxLogNull quiet;  // a damaged member is an answer, not an error to show
    // Each read opens its own stream and goes to the indexed entry; no file stays open between
    // reads.
    wxFFileInputStream file(AnsiToWx(m_path));
    wxZipInputStream zip(file);
    if (!file.IsOk() || !zip.OpenEntry(*found->second))
        return false;
    // Negative when the zip entry does not state its size.
    const wxFileOffset size = found->second->GetSize();
    if (size < 0)
        return false;
    char* data = buffer.Resize(size_t(size) + 1);
    zip.Read(data, size_t(size));
    size_t got = zip.LastRead();
    // The NUL follows the bytes really read: if 7 of 10 arrive it stands at index 7, and the
    // result is false although the buffer has changed.
    data[got] = 0;
    return got == size_t(size);
}

// ---- ResourceStatics ---------------------------------------------------------------

ResourceFile& ResourceStatics::GetResourceFile(bool wantBase)
{
    const Ptr<ResourceFile>& file = wantBase ? base : ui;
    if (!file)
        throw XError(MakeXErrorCode(2, 166, 690), -1, "Attempt to access ResourceFile before Resources::Init() was called");
    return *file;
}

// ---- Resources ---------------------------------------------------------------------

namespace Resources {

wxString MemberLocation(const std::string& archive, const std::string& member)
{
    // FileNameToURL escapes a '#' in the path, which would otherwise be taken for the start of
    // "#zip:".
    return wxFileSystem::FileNameToURL(wxFileName(AnsiToWx(archive))) + "#zip:" + AnsiToWx(member);
}

// The order decides between archives of the same language, as InitFrom takes the first that
// matches: the program's folder wins over the other two.
std::vector<std::string> ArchiveFolders() { return {ProgramDirPath(), SharedPath(), HomePath()}; }

bool IsValidArchive(const std::string& path, ArchiveInfo& info)
{
    wxLogNull quiet;  // archives that do not fit are passed over without a message
    // Declared before scratch, whose handler points to it, so it is destroyed after it. The
    // caller's info stays unchanged unless the archive fits.
    ArchiveInfo found;
    found.path = path;
    // A separate object for each check keeps version.xml out of the layouts in use.
    FXmlResource scratch(0);
    scratch.AddHandler(new VersionXmlHandler(&found));
    if (!scratch.Load(MemberLocation(path, "version.xml")))
        return false;
    std::unique_ptr<wxObject> object(scratch.LoadObject(nullptr, "VersionInfo", "VersionInfo"));
    if (!object)
        return false;
    info = found;
    return true;
}

std::vector<ArchiveInfo> FindAllArchives(const std::vector<std::string>& folders)
{
    InstallZipHandler();
    std::vector<ArchiveInfo> list;
    std::vector<std::string> seen;
    for (const auto& folder : folders) {
        for (const auto& path : ArchivesIn(folder)) {
            std::string canonical = Canonical(path);
            // Folders may coincide or be linked to each other. A path is noted before its check,
            // so a rejected archive is not opened twice either.
            if (std::find(seen.begin(), seen.end(), canonical) != seen.end())
                continue;
            seen.push_back(canonical);
            ArchiveInfo info;
            if (IsValidArchive(path, info))
                list.push_back(info);
        }
    }
    return list;
}

std::vector<ArchiveInfo> FindAllArchives() { return FindAllArchives(ArchiveFolders()); }

void InitFrom(const std::vector<std::string>& folders, const std::string& language)
{
    InstallZipHandler();
    std::vector<ArchiveInfo> archives = FindAllArchives(folders);
    auto isBase = [](const ArchiveInfo& a) { return StrICmp(a.language.c_str(), "exe") == 0; };
    auto baseInfo = std::find_if(archives.begin(), archives.end(), isBase);
    // Thrown before any of the statics change.
    if (baseInfo == archives.end())
        throw XError(MakeXErrorCode(2, 166, 721), -1,
                     "Pelbo cannot find file PELBO.XRS (build 1218) and is unable to run without it.\n\n"
                     "File PELBO.XRS normally resides in the same folder as pelbo.\n"
                     "Try re-installing Pelbo to restore the file.\n\n"
                     "The application will now close.");

    ResourceStatics& rs = *g_resourceStatics.Get();
    rs.base = Ptr<ResourceFile>(new ResourceFile(baseInfo->path));
    // The base archive's values stand unless a translation replaces them below.
    rs.language = baseInfo->language;
    rs.resourceBuild = baseInfo->resourceBuild;

    const ArchiveInfo* chosen = nullptr;
    if (StrICmp(language.c_str(), "exe") != 0) {
        for (const auto& a : archives) {
            // An empty language takes the first translation found. With exe, de and fr present, ""
            // gives de, "FR" gives fr, and "it" finds nothing and falls back to the base.
            if (!isBase(a) && (language.empty() || StrICmp(a.language.c_str(), language.c_str()) == 0)) {
                chosen = &a;
                break;
            }
        }
    }
    if (!chosen) {
        // Shares the one object, so the base archive is not loaded a second time.
        rs.ui = rs.base;
        rs.uiIsBase = true;
    } else {
        rs.language = chosen->language;
        rs.resourceBuild = chosen->resourceBuild;
        rs.ui = Ptr<ResourceFile>(new ResourceFile(chosen->path));
        rs.uiIsBase = false;
    }
    // Last, so that string lookups come here only when both archives are in place.
    SetStringProvider(&g_access);
}

void Install() { SetArchiveAccess(&g_access); }

// Call it only after InitFrom has succeeded: ui is used directly here, without the check in
// GetResourceFile.
FXmlResource& GetXmlResource() { return g_resourceStatics->ui->GetXmlResource(); }

void GetLanguage(std::string& language, uint32_t& resourceBuild)
{
    language = g_resourceStatics->language;
    resourceBuild = g_resourceStatics->resourceBuild;
}

bool IsBaseLanguage() { return g_resourceStatics->uiIsBase; }

} // namespace Resources
