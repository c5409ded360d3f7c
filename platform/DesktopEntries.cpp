#include "platform/DesktopEntries.h"

#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"
#include "platform/ProgramLaunch.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace desktopentries {

// GIO learns of a new file in a folder of desktop entries from a file monitor on its
// own thread, a few milliseconds after the write; until then its look-ups miss the
// entry. An entry this process wrote is waited for that long, never longer.
constexpr auto kEntryNoticeLimit = std::chrono::milliseconds(250);
constexpr const char* kDefaultApplications = "Default Applications";

// The entry GIO finds for the desktop id (null when none); the caller unrefs it.
GDesktopAppInfo* FindEntry(const std::string& utf8Id) { return g_desktop_app_info_new(utf8Id.c_str()); }

bool SameFile(const char* a, const std::string& b)
{
    struct stat one, two;
    return a && stat(a, &one) == 0 && stat(b.c_str(), &two) == 0 && one.st_dev == two.st_dev &&
           one.st_ino == two.st_ino;
}

// Whether GIO's look-up of the id gives the file.
bool EntryIsKnown(const std::string& utf8Id, const std::string& osPath)
{
    GDesktopAppInfo* info = FindEntry(utf8Id);
    const bool known = info && SameFile(g_desktop_app_info_get_filename(info), osPath);
    if (info)
        g_object_unref(info);
    return known;
}

// The desktop ids the mimeapps.list files name as the type's default, in the folders
// and files GIO reads: the user's and the system's configuration folders, then the
// applications folders of the data folders; in each the current desktops' lists
// before the common one.
std::vector<std::string> NamedDefaults(const char* type)
{
    std::vector<std::string> folders;
    folders.emplace_back(g_get_user_config_dir());
    for (const char* const* dir = g_get_system_config_dirs(); *dir; ++dir)
        folders.emplace_back(*dir);
    folders.push_back(std::string(g_get_user_data_dir()) + "/applications");
    for (const char* const* dir = g_get_system_data_dirs(); *dir; ++dir)
        folders.push_back(std::string(*dir) + "/applications");
    std::vector<std::string> prefixes;
    if (const char* desktops = getenv("XDG_CURRENT_DESKTOP")) {
        gchar** names = g_strsplit(desktops, ":", 0);
        for (gchar** name = names; *name; ++name) {
            if (**name) {
                gchar* lower = g_ascii_strdown(*name, -1);
                prefixes.push_back(std::string(lower) + "-");
                g_free(lower);
            }
        }
        g_strfreev(names);
    }
    prefixes.emplace_back();
    std::vector<std::string> ids;
    for (const std::string& folder : folders) {
        for (const std::string& prefix : prefixes) {
            GKeyFile* list = g_key_file_new();
            const std::string file = folder + "/" + prefix + "mimeapps.list";
            if (g_key_file_load_from_file(list, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
                if (gchar** named = g_key_file_get_string_list(list, kDefaultApplications, type, nullptr, nullptr)) {
                    for (gchar** id = named; *id; ++id)
                        ids.emplace_back(*id);
                    g_strfreev(named);
                }
            }
            g_key_file_free(list);
        }
    }
    return ids;
}

// Whether an entry lists the type itself among the types it opens (GIO's
// recommended programs: MimeType lines through mimeinfo.cache and the added
// associations).
bool ListsType(const char* type, const char* id)
{
    bool listed = false;
    GList* apps = g_app_info_get_recommended_for_type(type);
    for (GList* app = apps; app; app = app->next) {
        const char* appId = g_app_info_get_id(G_APP_INFO(app->data));
        listed = listed || (appId && strcmp(appId, id) == 0);
    }
    g_list_free_full(apps, g_object_unref);
    return listed;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size_t(got));
    close(fd);
    return got == 0;
}

bool MakeFolders(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

} // namespace desktopentries

namespace platform {

bool IsProgramOnPath(const std::string& name)
{
    const char* path = getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string UserApplicationsDirectory()
{
    return ToOsPath(SpecialFolderPath(kFolderAppData, false)) + "/applications";
}

std::string DesktopExecArgument(const std::string& ansiWord)
{
    const std::string word = AnsiToUtf8(ansiWord);
    // A word without reserved characters stays bare: the generic ways of xdg-utils
    // take the first blank-separated word of Exec as the program and know no quotes.
    static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    if (word.empty() || word.find_first_of(kReserved) != std::string::npos) {
        // Inside the quotes of an Exec argument these four are escaped by a backslash.
        quoted = "\"";
        for (char c : word) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = word;
    }
    // Then the value is a string of the key file, whose own escape is the backslash,
    // and '%' starts a field code unless doubled.
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

bool WriteFileWhenChanged(const std::string& osPath, const std::string& bytes, bool* changed)
{
    if (changed)
        *changed = false;
    std::string old;
    if (desktopentries::ReadWholeFile(osPath, old) && old == bytes)
        return true;
    const size_t slash = osPath.rfind('/');
    if (slash != std::string::npos && slash > 0 && !desktopentries::MakeFolders(osPath.substr(0, slash)))
        return false;
    // Other programs read these files: a new one is readable by them, as they
    // write their own.
    if (ReplaceWholeFile(osPath, bytes, kReplaceOsPath | kReplaceKeepMode | kReplaceFollowLink, 0644) != 0)
        return false;
    if (changed)
        *changed = true;
    return true;
}

std::string QueryDesktopDefault(const std::string& mimeType, int* status)
{
    if (status)
        *status = mimeType.empty() ? -1 : 0;
    if (mimeType.empty())
        return std::string();
    const std::string type = AnsiToUtf8(mimeType);
    GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (!app)
        return std::string();
    std::string id = g_app_info_get_id(app) ? g_app_info_get_id(app) : "";
    g_object_unref(app);
    // With nothing for the type itself GIO goes on to its parent types; that program
    // does not hold the type.
    if (id.empty())
        return std::string();
    const std::vector<std::string> named = desktopentries::NamedDefaults(type.c_str());
    if (std::find(named.begin(), named.end(), id) == named.end() &&
        !desktopentries::ListsType(type.c_str(), id.c_str()))
        return std::string();
    return Utf8ToAnsi(id);
}

int SetDesktopDefault(const std::string& desktopId, const std::string& mimeType)
{
    const std::string id = AnsiToUtf8(desktopId);
    GDesktopAppInfo* info = desktopentries::FindEntry(id);
    if (!info) {
        // An entry of the user's that GIO has not noticed yet.
        const std::string path = UserApplicationsDirectory() + "/" + id;
        if (access(path.c_str(), R_OK) == 0)
            info = g_desktop_app_info_new_from_filename(path.c_str());
    }
    if (!info)
        return -1;
    GError* error = nullptr;
    const bool done = g_app_info_set_as_default_for_type(G_APP_INFO(info), AnsiToUtf8(mimeType).c_str(), &error);
    g_object_unref(info);
    int code = 0;
    if (!done) {
        code = error && error->code != 0 ? error->code : -1;
        if (error)
            g_error_free(error);
    }
    return code;
}

bool InstallDesktopEntry(const std::string& desktopId, const std::string& bytes, bool* changed)
{
    const std::string folder = UserApplicationsDirectory();
    const std::string id = AnsiToUtf8(desktopId);
    const std::string path = folder + "/" + id;
    bool written = false;
    if (changed)
        *changed = false;
    if (!WriteFileWhenChanged(path, bytes, &written))
        return false;
    if (changed)
        *changed = written;
    if (!written)
        return true;
    UpdateDesktopDatabase(folder);
    // An entry GIO cannot take (its program is missing) is never found: no wait.
    GDesktopAppInfo* entry = g_desktop_app_info_new_from_filename(path.c_str());
    if (!entry)
        return true;
    g_object_unref(entry);
    const auto deadline = std::chrono::steady_clock::now() + desktopentries::kEntryNoticeLimit;
    while (!desktopentries::EntryIsKnown(id, path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void UpdateDesktopDatabase(const std::string& osFolder)
{
    // It only refreshes a cache of the MimeType lines, which nothing here waits for.
    SpawnProgram({"update-desktop-database", FromOsPath(osFolder)});
}

} // namespace platform
