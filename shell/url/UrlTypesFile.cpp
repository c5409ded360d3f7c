// "urltype.dat" and the desktop's scheme handlers.
#include "shell/url/UrlMgr.h"

#include "base/Format.h"
#include "base/XError.h"
#include "content/LineCopier.h"
#include "content/MsgFields.h"
#include "platform/CodePage.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "settings/ProgramPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace urltypesfile {

constexpr XErrorCode kError = MakeXErrorCode(2, 311, 1);

// Values are written as they are: a line break inside one would end the record.
std::string OneLine(std::string value)
{
    std::replace(value.begin(), value.end(), '\r', ' ');
    std::replace(value.begin(), value.end(), '\n', ' ');
    return value;
}

void Line(std::ostream& out, const char* key, const std::string& value)
{
    out << key << ": " << OneLine(value) << "\r\n";
}

bool SameNoCase(const std::string& a, const char* b) { return platform::AnsiCompareNoCase(a.c_str(), b) == 0; }

// -1 stands for a path that is missing or can't be read, so a folder that appears later changes
// its stamp and causes a new scan.
int64_t ModifiedNs(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return -1;
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

struct DesktopEntry {
    bool valid = false;
    std::string name;
    std::string exec;
    std::vector<std::string> schemes;
};

// The keys of the [Desktop Entry] group that matter here. Entries that are hidden or
// start nothing are no handlers.
DesktopEntry ReadDesktopEntry(const std::string& path)
{
    DesktopEntry entry;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return entry;
    std::string line;
    bool inGroup = false;
    bool hidden = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Any other group header switches reading off, so the Name and Exec of a further group
            // such as "[Desktop Action new]" don't replace the entry's own.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup)
            continue;
        // Only the first '=' splits the line: "Exec=app --url=%u" keeps "app --url=%u" as its
        // value.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        // The first non-empty Name stays, while a later Exec replaces an earlier one. A translated
        // "Name[de]" is another key and is ignored.
        if (key == "Name" && entry.name.empty())
            entry.name = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "Hidden")
            hidden = value == "true";
        else if (key == "MimeType") {
            std::stringstream types(value);
            std::string type;
            while (std::getline(types, type, ';')) {
                if (type.compare(0, 17, "x-scheme-handler/") == 0 && type.size() > 17)
                    entry.schemes.push_back(type.substr(17));
            }
        }
    }
    entry.valid = !hidden && !entry.exec.empty();
    return entry;
}

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace urltypesfile

// ---- one record ----

UrlType UrlType::Read(LineCopier& reader)
{
    UrlType type;
    type.DdeMethod = UrlMgrX::Request;
    reader.Reset();
    for (;;) {
        std::string name;
        const int id = reader.NextLine(&name);
        // At the end of the file no field is read, so Type stays empty, which LoadTypes takes as
        // its sign to stop.
        if (id == MsgField::BodyStart || id == MsgField::TextEnd)
            break;
        // The value is read before the name is compared, so an unknown field is read and ignored.
        const std::string value = reader.ReadHeaderField(0);
        using urltypesfile::SameNoCase;
        if (SameNoCase(name, "Type"))
            type.Type = value;
        else if (SameNoCase(name, "Name"))
            type.Name = value;
        else if (SameNoCase(name, "Enable"))
            type.Enable = atoi(value.c_str()) != 0;
        else if (SameNoCase(name, "UseHttp"))
            type.UseHttp = atoi(value.c_str()) != 0;
        else if (SameNoCase(name, "RemovePrefix"))
            type.RemovePrefix = atoi(value.c_str()) != 0;
        else if (SameNoCase(name, "Mode"))
            type.Mode = atoi(value.c_str());
        else if (SameNoCase(name, "App"))
            type.App = value;
        else if (SameNoCase(name, "UseDde"))
            type.UseDde = atoi(value.c_str()) != 0;
        else if (SameNoCase(name, "DdeMethod"))
            type.DdeMethod = atoi(value.c_str());
        else if (SameNoCase(name, "DdeApp"))
            type.DdeApp = value;
        else if (SameNoCase(name, "DdeTopic"))
            type.DdeTopic = value;
        else if (SameNoCase(name, "DdeMsg"))
            type.DdeMsg = value;
    }
    // Tested after the loop because App may follow Mode in the record, as it does in what Write
    // puts out. A mode that can't work, such as Application without an App or a number like 7,
    // falls back to SystemDefault.
    if ((type.Mode == UrlMgrX::Application && type.App.empty()) ||
        (type.Mode == UrlMgrX::Internal && !HasOwnHandler(type.Type)) ||
        (type.Mode != UrlMgrX::SystemDefault && type.Mode != UrlMgrX::Application && type.Mode != UrlMgrX::Internal))
        type.Mode = UrlMgrX::SystemDefault;
    return type;
}

void UrlType::Write(std::ostream& out) const
{
    using urltypesfile::Line;
    Line(out, "Type", Type);
    Line(out, "Name", Name);
    Line(out, "Enable", Enable ? "1" : "0");
    Line(out, "UseHttp", UseHttp ? "1" : "0");
    Line(out, "RemovePrefix", RemovePrefix ? "1" : "0");
    Line(out, "Mode", std::to_string(Mode));
    Line(out, "App", App);
    Line(out, "UseDde", UseDde ? "1" : "0");
    Line(out, "DdeMethod", std::to_string(DdeMethod));
    Line(out, "DdeApp", DdeApp);
    Line(out, "DdeTopic", DdeTopic);
    Line(out, "DdeMsg", DdeMsg);
    // The empty line ends the record. Line turns breaks inside a value into blanks, so no value
    // can end it early.
    out << "\r\n";
}

// ---- the file ----

std::string UrlMgrX::TypesFilePath() { return HomePath("urltype.dat"); }

void UrlMgrX::LoadTypes()
{
    std::ifstream in(TypesFilePath(), std::ios::binary);
    if (!in)
        return;
    LineCopier reader(in);
    for (;;) {
        UrlType type = UrlType::Read(reader);
        if (type.Type.empty())
            break;
        // The first record of a scheme wins, and a type already in m_types isn't replaced by the
        // file.
        if (!HasType(type.Type))
            m_types.push_back(std::move(type));
    }
}

void UrlMgrX::SaveTypes()
{
    std::ostringstream out;
    for (const UrlType& type : m_types)
        type.Write(out);
    const std::string bytes = out.str();
    // The file is replaced whole: a run that ends while writing leaves the old one.
    const std::string path = TypesFilePath();
    platform::FileReplacement replacement(path);
    if (uint32_t error = replacement.Open())
        throw XError(urltypesfile::kError, urlmgr::kCannotCreate,
                     FormatMsg(urlmgr::kCannotCreate, path.c_str(), strerror(int(error))));
    replacement.Write(bytes);
    if (uint32_t error = replacement.Commit())
        throw XError(urltypesfile::kError, urlmgr::kCannotWrite,
                     FormatMsg(urlmgr::kCannotWrite, path.c_str(), strerror(int(error))));
}

// ---- the desktop's handlers ----

std::vector<std::string> DesktopEntryFolders()
{
    // The order is the precedence: SchemeHandlerScan keeps the first handler it meets, so the
    // user's own folder comes before the system's. An empty variable counts as unset. With only
    // HOME=/home/u set, the list is /home/u/.local/share/applications,
    // /usr/local/share/applications and /usr/share/applications.
    std::vector<std::string> folders;
    const char* dataHome = getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome)
        folders.push_back(std::string(dataHome) + "/applications");
    else if (const char* home = getenv("HOME"))
        folders.push_back(std::string(home) + "/.local/share/applications");
    const char* dataDirs = getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    std::stringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':'))
        if (!dir.empty())
            folders.push_back(dir + "/applications");
    return folders;
}

std::string ExecToCommand(const std::string& exec)
{
    std::string out;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 >= exec.size()) {
            out += exec[i];
            continue;
        }
        // Stepping over the code here makes "%%u" come out as "%u" and not as "%1".
        const char code = exec[++i];
        if (code == '%')
            out += '%';
        else if (strchr("uUfF", code))
            out += "%1";
        // Other field codes (icons, names, locations) give the URL nothing.
    }
    // A code dropped between blanks leaves two.
    std::string collapsed;
    // "app %i %u" has two blanks before its "%1" by now and ends as "app %1"; the Trim below takes
    // the blank that a code dropped at either end leaves.
    for (char c : out) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ')
            continue;
        collapsed += c;
    }
    return urltypesfile::Trim(collapsed);
}

// The handlers stay in place until the next Get, which then scans whatever the stamps say.
void SchemeHandlerScan::Reset() { m_valid = false; }

void SchemeHandlerScan::SetFolders(std::vector<std::string> folders)
{
    m_folders = std::move(folders);
    m_valid = false;
}

// The returned reference is to m_handlers, which the next scan clears and fills again, so a
// pointer to a handler must not be kept across another call.
const std::map<std::string, SystemSchemeHandler>& SchemeHandlerScan::Get()
{
    using namespace urltypesfile;
    const std::vector<std::string> folders = m_folders.empty() ? DesktopEntryFolders() : m_folders;
    std::vector<std::pair<std::string, int64_t>> stamps;
    // Paths are part of the stamps, so changed environment variables cause a new scan, as does a
    // file added to, removed from or renamed in a folder.
    for (const std::string& folder : folders)
        stamps.emplace_back(folder, ModifiedNs(folder));
    if (m_valid && stamps == m_stamps)
        return m_handlers;
    ++m_scans;
    // These stamps were taken before reading, so a change that comes during the scan differs from
    // them and the next call scans again.
    m_stamps = stamps;
    m_valid = true;
    m_handlers.clear();

    std::map<std::string, DesktopEntry> entries;  // by path, read once
    // Entries named by both the cache and the folder are parsed once. A std::map doesn't move its
    // elements on insertion, so the returned reference stays good while others are added.
    auto entryAt = [&](const std::string& path) -> const DesktopEntry& {
        auto found = entries.find(path);
        if (found == entries.end())
            found = entries.emplace(path, ReadDesktopEntry(path)).first;
        return found->second;
    };
    auto take = [&](const std::string& scheme, const DesktopEntry& entry) {
        const std::string key = LowerAscii(scheme);
        // The first valid entry for a scheme is kept, which is what gives earlier folders, and the
        // cache over the folder's listing, their precedence.
        if (entry.valid && !key.empty() && !m_handlers.count(key))
            m_handlers[key] = SystemSchemeHandler{entry.name, ExecToCommand(entry.exec)};
    };
    // The folders in order of precedence; in each, the desktop's cache first.
    for (const std::string& folder : folders) {
        std::ifstream cache(folder + "/mimeinfo.cache", std::ios::binary);
        std::string line;
        while (cache && std::getline(cache, line)) {
            if (line.compare(0, 17, "x-scheme-handler/") != 0)
                continue;
            size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            // For "x-scheme-handler/mailto=a.desktop;b.desktop;" the scheme is "mailto", the part
            // between the 17-character prefix and the '='; the ids are then tried from left to
            // right.
            const std::string scheme = line.substr(17, eq - 17);
            std::stringstream ids(Trim(line.substr(eq + 1)));
            std::string id;
            while (std::getline(ids, id, ';')) {
                // An id is taken as a plain file name in this folder; one with a slash would lead
                // elsewhere.
                if (id.empty() || id.find('/') != std::string::npos)
                    continue;
                const DesktopEntry& entry = entryAt(folder + "/" + id);
                // An id whose file is gone, hidden or without Exec is passed over and the next one
                // is asked.
                if (entry.valid) {
                    take(scheme, entry);
                    break;
                }
            }
        }
        // This pass finds the handlers the cache doesn't name, or all of them where there is no
        // cache.
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            continue;
        std::vector<std::string> names;
        while (dirent* item = readdir(dir)) {
            std::string name = item->d_name;
            if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0)
                names.push_back(name);
        }
        closedir(dir);
        // readdir gives no fixed order; sorting makes the choice repeatable, so of a.desktop and
        // b.desktop for one scheme a.desktop wins.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const DesktopEntry& entry = entryAt(folder + "/" + name);
            for (const std::string& scheme : entry.schemes)
                take(scheme, entry);
        }
    }
    return m_handlers;
}
