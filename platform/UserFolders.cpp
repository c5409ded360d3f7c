/*
 * Finds the user's directories from environment variables, with the password database and defaults
 * under the home directory to fall back on. The lookups build on one another: the desktop needs
 * the configuration directory, and the defaults need the home directory, so an unknown home leaves
 * them empty. Paths stay system paths inside; SpecialFolderPath and UserTempDirectory convert to
 * ANSI text on return. Nothing is cached, so a changed environment shows in the next call.
 */
#include "platform/UserFolders.h"

#include "platform/OsPath.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string StripSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An environment variable that names an absolute path.
std::string AbsoluteFromEnvironment(const char* name)
{
    const char* value = getenv(name);
    return value && value[0] == '/' ? StripSlash(value) : std::string();
}

// A home of "/" adds nothing before the slash, so ".config" gives "/.config" and not "//.config".
std::string UnderHome(const char* relative)
{
    std::string home = UserHomeDirectory();
    return home.empty() ? std::string() : (home == "/" ? "" : home) + "/" + relative;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: an absolute path or one beginning with
// "$HOME/", in double quotes.
std::string DesktopDirectory()
{
    std::ifstream in(UserConfigDirectory() + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(in, line)) {
        // The first line starting with the key decides; without an end quote, or with a relative
        // value, the default is used.
        if (line.compare(0, key.size(), key) != 0)
            continue;
        size_t end = line.find('"', key.size());
        if (end == std::string::npos)
            break;
        std::string value = line.substr(key.size(), end - key.size());
        if (value.compare(0, 6, "$HOME/") == 0)
            return UnderHome(value.c_str() + 6);
        if (!value.empty() && value[0] == '/')
            return StripSlash(value);
        break;
    }
    return UnderHome("Desktop");
}

bool IsDirectory(const std::string& osPath)
{
    struct stat st;
    return stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes missing parents first: with only /a there, /a/b/c makes /a/b and then /a/b/c. Levels
// already made stay when a later one fails.
bool MakeTree(const std::string& osPath)
{
    if (osPath.empty() || IsDirectory(osPath))
        return true;
    size_t slash = osPath.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeTree(osPath.substr(0, slash)))
        return false;
    // EEXIST passes if a directory is there by now, as when another process made it after the
    // check above.
    return mkdir(osPath.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(osPath));
}

} // namespace

std::string UserHomeDirectory()
{
    std::string home = AbsoluteFromEnvironment("HOME");
    if (!home.empty())
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // pw_dir points into buffer, so the result must be a copy taken before returning.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return StripSlash(found->pw_dir);
    return std::string();
}

std::string UserConfigDirectory()
{
    std::string config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    return config.empty() ? UnderHome(".config") : config;
}

std::string UserTempDirectory()
{
    std::string root = AbsoluteFromEnvironment("TMPDIR");
    std::string path = (root.empty() || root == "/" ? std::string("/tmp") : root) + "/pelbo-" +
                       std::to_string(getuid());
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    // Someone else's folder, or a link planted under the name, is never used.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return std::string();
    // A folder of this user's with wider rights is narrowed: 0755 & 077 leaves 055, so chmod sets
    // 0700.
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
        return std::string();
    return FromOsPath(path);
}

std::string SpecialFolderPath(int folder, bool create)
{
    std::string path;
    switch (folder) {
    case kFolderAppData:
        path = AbsoluteFromEnvironment("XDG_DATA_HOME");
        if (path.empty())
            path = UnderHome(".local/share");
        break;
    case kFolderDocuments:
        path = UserHomeDirectory();
        break;
    case kFolderDesktop:
    case kFolderDesktopDirectory:
        path = DesktopDirectory();
        break;
    default:
        return std::string();
    }
    if (path.empty() || (create && !MakeTree(path)))
        return std::string();
    return FromOsPath(path);
}

uint32_t MakeDirectory(const std::string& ansiPath, unsigned mode)
{
    if (mkdir(ToOsPath(ansiPath).c_str(), mode_t(mode)) == 0)
        return 0;
    return errno ? uint32_t(errno) : uint32_t(EIO);
}

} // namespace platform
