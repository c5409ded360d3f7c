#include "platform/DesktopEntries.h"

#include "platform/CodePage.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace desktopentries {

constexpr size_t kMaxHelperOutput = 64 * 1024;
// xdg-mime is a shell script that may start a few programs of its own.
constexpr int kXdgMimeTimeoutMs = 10000;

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

HelperResult RunHelperProgram(const CommandArgs& command, int timeoutMs)
{
    HelperResult result;
    if (command.empty() || command[0].empty())
        return result;
    std::vector<std::string> words;
    words.push_back(ToOsPath(command[0]));
    for (size_t i = 1; i < command.size(); ++i)
        words.push_back(AnsiToUtf8(command[i]));
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A group of its own, so that a time-out ends whatever the script started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeFds[1]);
    if (error != 0) {
        close(pipeFds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd entry = {pipeFds[0], POLLIN, 0};
        const int ready = poll(&entry, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (result.output.size() < desktopentries::kMaxHelperOutput)
            result.output.append(buffer, std::min(size_t(got), desktopentries::kMaxHelperOutput - result.output.size()));
    }
    close(pipeFds[0]);
    if (result.timedOut)
        kill(-pid, SIGKILL);
    int status = 0;
    // The output ended: the program ends too, or is ended when its time is out.
    for (;;) {
        const pid_t done = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return result;
        if (done == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                result.timedOut = true;
                kill(-pid, SIGKILL);
            } else {
                usleep(2000);
            }
        }
    }
    if (!result.timedOut && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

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
    HelperResult result = RunHelperProgram({"xdg-mime", "query", "default", mimeType}, desktopentries::kXdgMimeTimeoutMs);
    if (status)
        *status = result.status;
    if (result.status != 0)
        return std::string();
    std::string id = result.output;
    // One line: the desktop id.
    const size_t end = id.find_first_of("\r\n");
    if (end != std::string::npos)
        id.erase(end);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t'))
        id.pop_back();
    return id;
}

int SetDesktopDefault(const std::string& desktopId, const std::string& mimeType)
{
    return RunHelperProgram({"xdg-mime", "default", desktopId, mimeType}, desktopentries::kXdgMimeTimeoutMs).status;
}

void UpdateDesktopDatabase(const std::string& osFolder)
{
    if (IsProgramOnPath("update-desktop-database"))
        RunHelperProgram({"update-desktop-database", FromOsPath(osFolder)}, desktopentries::kXdgMimeTimeoutMs);
}

} // namespace platform
