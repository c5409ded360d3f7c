/*
 * Keeps one running instance per home directory and passes the requests of later starts to it. The
 * start-up mutex covers the time between asking IsAnotherInstanceRunning and recording this
 * process with WriteMutexFile, which then frees it. A later start sends numbered messages through
 * the local socket instead; a URL travels in a numbered file, and only the number is sent.
 * ProcessHandedOverUrl turns such messages back into calls of the registered hooks, and
 * ReleaseInstance removes the record, socket and lock.
 */
#include "shell/app/SingleInstance.h"

#include "base/StartLog.h"
#include "platform/CodePage.h"
#include "platform/LocalMessages.h"
#include "platform/NamedMutex.h"
#include "settings/ProgramPaths.h"
#include "shell/app/ProductTexts.h"
#include "shell/url/UrlMgr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace singleinst {

std::unique_ptr<platform::NamedMutex> g_startup;
platform::FileLock g_instanceLock;
platform::LocalMessageServer g_server;
std::string g_mutexFile;  // kept from the writing: the exit deletes this very file
std::optional<int> g_handOverStatus;

std::function<void(const std::string&)> g_urlOpener;
std::function<void(int, int)> g_defaultProgramOp;
std::function<void()> g_bringForward;
std::function<InstallationPaths(const std::string&)> g_installationLookup;
std::function<int(const std::string&)> g_clientItemLookup;

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists under another
// user. Pid 0 is ruled out because kill would take it as the caller's own process group.
bool ProcessAlive(uint32_t pid)
{
    return pid != 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Reads at most limit bytes. A shorter or even empty file still counts as read, so the length is
// left to the caller to check.
bool ReadWholeFile(const std::string& path, std::string& bytes, size_t limit)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.resize(limit);
    size_t got = fread(bytes.data(), 1, limit, file);
    bytes.resize(got);
    fclose(file);
    return true;
}

} // namespace singleinst

// Turns path separators into '$': "/home/a/mutex.tmp" becomes "QuarnPelbo$$home$a$mutex.tmp". The
// cut to kNameSize - 1 leaves room for a zero byte in the record's name field.
std::string BuildInstanceName(const std::string& mutexFilePath)
{
    std::string name = "QuarnPelbo$" + mutexFilePath;
    for (char& c : name)
        if (c == '\\' || c == '/')
            c = '$';
    if (name.size() > instance::kNameSize - 1)
        name.resize(instance::kNameSize - 1);
    return name;
}

std::string MutexFilePath() { return HomePath("mutex.tmp"); }

std::string UrlFilePath(unsigned n) { return HomePath("url" + std::to_string(n) + ".tmp"); }

// Must stay a file apart from mutex.tmp, which is truncated and deleted while this lock is held.
std::string InstanceLockPath() { return HomePath("mutex.lock"); }

std::string InstanceSocketPath() { return HomePath("pelbo.sock"); }

std::string EncodeMutexRecord(const std::string& name, uint32_t processId)
{
    std::string record(instance::kMutexFileSize, '\0');
    // Replaces as many bytes as it inserts, so the record keeps its fixed size and the rest of the
    // name field stays zero.
    record.replace(0, std::min(name.size(), instance::kNameSize - 1), name, 0, instance::kNameSize - 1);
    // Lowest byte first: pid 1000 (0x3E8) is stored as E8 03 00 00.
    for (int i = 0; i < 4; ++i)
        record[instance::kNameSize + i] = char(uint8_t(processId >> (8 * i)));
    return record;
}

std::optional<uint32_t> DecodeMutexRecordPid(const std::string& bytes)
{
    if (bytes.size() < instance::kMutexFileSize)
        return std::nullopt;
    uint32_t pid = 0;
    // The step through uint8_t keeps a byte such as 0xE8 from being sign-extended into the higher
    // bytes of the pid.
    for (int i = 0; i < 4; ++i)
        pid |= uint32_t(uint8_t(bytes[instance::kNameSize + i])) << (8 * i);
    return pid;
}

// False only when the wait timed out. A mutex that could not be made gives true without being
// held; HoldsStartupMutex tells the difference.
bool AcquireStartupMutex()
{
    auto mutex = std::make_unique<platform::NamedMutex>("PelboStartupMutex", instance::kStartupWaitMs);
    if (mutex->TimedOut())
        return false;
    if (mutex->IsHeld())
        singleinst::g_startup = std::move(mutex);
    return true;
}

void ReleaseStartupMutex() { singleinst::g_startup.reset(); }

bool HoldsStartupMutex() { return singleinst::g_startup != nullptr; }

bool IsAnotherInstanceRunning()
{
    std::string record;
    if (!singleinst::ReadWholeFile(MutexFilePath(), record, instance::kMutexFileSize))
        return false;
    std::optional<uint32_t> pid = DecodeMutexRecordPid(record);
    // A record of another length, a process that is gone or a directory nobody
    // holds: left by an instance that died; this start takes over.
    if (!pid || !singleinst::ProcessAlive(*pid) || uint32_t(getpid()) == *pid)
        return false;
    // The lock has the last word: pids are reused, so a live process with the recorded number may
    // be another program.
    return platform::IsFileLocked(InstanceLockPath());
}

// Numbers start at 1, which leaves 0 to mean that nothing was written.
unsigned WriteHandOverFile(const std::string& text)
{
    for (unsigned n = 1; n <= instance::kMaxUrlFiles; ++n) {
        // O_EXCL makes creating the file and claiming its number one step, so two starts cannot
        // share a file. A taken number leads to the next one; any other error ends the search.
        int fd = open(UrlFilePath(n).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return 0;
        }
        bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
        ok = close(fd) == 0 && ok;
        if (!ok) {
            unlink(UrlFilePath(n).c_str());
            return 0;
        }
        return n;
    }
    return 0;
}

// Gives the first line without its line end: "abc\r\nxyz" yields "abc". At most kMaxHandOverLine
// bytes are read, and a file that cannot be opened yields an empty string.
std::string TakeHandOverFile(unsigned n)
{
    std::string path = UrlFilePath(n);
    std::string line;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        char buffer[instance::kMaxHandOverLine];
        ssize_t got = 0;
        size_t total = 0;
        while (total < sizeof buffer && (got = read(fd, buffer + total, sizeof buffer - total)) > 0)
            total += size_t(got);
        close(fd);
        line.assign(buffer, total);
        size_t end = line.find('\n');
        if (end != std::string::npos)
            line.resize(end);
        // A line written on another system keeps its carriage return: not part of it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    // Runs even after a failed open, to free the number for WriteHandOverFile.
    unlink(path.c_str());
    return line;
}

bool HandOverToRunningInstance(const std::string* url, bool defaultProgramSwitch, int item, int op)
{
    std::vector<platform::LocalMessage> messages;
    if (defaultProgramSwitch) {
        if (item < 0)
            return true;  // an unknown client: nothing to hand over
        // The item goes into the upper 16 bits, the operation into the lower: item 1 with op 2
        // gives 65538, which ProcessHandedOverUrl splits again.
        messages.push_back({instance::kDefaultProgramOp, uint32_t(item) * 65536u + uint32_t(op)});
    } else {
        // Queued whether or not a URL file can be written, so the window is still asked to come
        // forward when the URL is dropped.
        messages.push_back({instance::kBringForward, 0});
        if (url) {
            unsigned n = WriteHandOverFile(*url);
            if (n != 0)
                messages.push_back({n, 0});
            else
                StartLog::Write("hand-over: no free url file, the URL is dropped");
        }
    }
    bool sent = platform::SendLocalMessages(InstanceSocketPath(), messages);
    if (!sent) {
        // Nobody took the file: it would otherwise wait for the next instance.
        for (const auto& message : messages)
            if (message.wParam >= 1 && message.wParam <= instance::kMaxUrlFiles)
                unlink(UrlFilePath(message.wParam).c_str());
    }
    // A url that found no file was lost although the window came forward.
    const bool urlDropped = !defaultProgramSwitch && url && messages.size() < 2;
    return sent && !urlDropped;
}

void SetHandOverExitStatus(int status) { singleinst::g_handOverStatus = status; }

std::optional<int> GetHandOverExitStatus() { return singleinst::g_handOverStatus; }

bool WriteMutexFile(HandOverReceiver receiver)
{
    // Once per process. A start-up mutex that could not be made (no private lock
    // directory) does not keep the instance from recording itself.
    if (singleinst::g_instanceLock.IsHeld())
        return true;
    // The lock decides who is the instance. On failure nothing has been written and the start-up
    // mutex is not released here.
    if (!singleinst::g_instanceLock.TryLock(InstanceLockPath()))
        return false;
    std::string path = MutexFilePath();
    std::string record = EncodeMutexRecord(BuildInstanceName(path), uint32_t(getpid()));
    // The socket is started before the record is written, so a start that reads the record can
    // already connect. A failure is only logged, and the instance goes on without it.
    if (!singleinst::g_server.Start(InstanceSocketPath(),
                                    [receiver](const platform::LocalMessage& m) { receiver(m.wParam, m.lParam); },
                                    [](uint32_t uid) {
                                        StartLog::Write("hand-over refused: a connection of user " +
                                                        std::to_string(uid));
                                    }))
        StartLog::Write("hand-over socket not available: " + std::string(strerror(errno)));
    // Written whole for the owner alone; a file that cannot be written is skipped.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        if (write(fd, record.data(), record.size()) != ssize_t(record.size()))
            StartLog::Write("mutex.tmp could not be written");
        close(fd);
        singleinst::g_mutexFile = path;
    }
    // Freed last, so that a waiting start meets the finished record and the held lock.
    ReleaseStartupMutex();
    return true;
}

// The lock goes after the unlink: once it is free, a new start may write its own mutex.tmp, which
// a later unlink would delete. A process without the lock leaves the record alone.
void ReleaseInstance()
{
    if (singleinst::g_instanceLock.IsHeld()) {
        if (!singleinst::g_mutexFile.empty())
            unlink(singleinst::g_mutexFile.c_str());
        singleinst::g_mutexFile.clear();
        singleinst::g_server.Stop();
        singleinst::g_instanceLock.Release();
    }
    ReleaseStartupMutex();
}

void SetUrlOpener(std::function<void(const std::string&)> opener) { singleinst::g_urlOpener = std::move(opener); }

void SetDefaultProgramOperation(std::function<void(int item, int op)> operation)
{
    singleinst::g_defaultProgramOp = std::move(operation);
}

void SetBringForward(std::function<void()> bringForward) { singleinst::g_bringForward = std::move(bringForward); }

void ProcessHandedOverUrl(uint32_t n, uint32_t value)
{
    if (n == instance::kBringForward) {
        if (singleinst::g_bringForward)
            singleinst::g_bringForward();
        return;
    }
    if (n == instance::kDefaultProgramOp) {
        int item = int(value >> 16);
        int op = int(value & 0xFFFF);
        // Items 0 and 1 and operations 0 to 2 pass; other values are dropped before they reach the
        // hook.
        if (item > 1 || op > 2)
            return;
        if (singleinst::g_defaultProgramOp)
            singleinst::g_defaultProgramOp(item, op);
        else
            StartLog::Write("hand-over: default programs are not available");
        return;
    }
    if (n > instance::kMaxUrlFiles)
        return;
    std::string url = TakeHandOverFile(n);
    if (!url.empty())
        OpenHandedOverUrl(url);
}

void OpenHandedOverUrl(const std::string& url)
{
    if (!OpenUrlWithManager(url))
        StartLog::Write("no URL manager to open " + url);
}

// True means that an opener was called, not that the URL could be opened.
bool OpenUrlWithManager(const std::string& url)
{
    if (!singleinst::g_urlOpener)
        return false;
    singleinst::g_urlOpener(url);
    return true;
}

void SetInstallationLookup(std::function<InstallationPaths(const std::string& home)> lookup)
{
    singleinst::g_installationLookup = std::move(lookup);
}

InstallationPaths LookUpInstallation(const std::string& home)
{
    return singleinst::g_installationLookup ? singleinst::g_installationLookup(home) : InstallationPaths();
}

void SetClientItemLookup(std::function<int(const std::string& name)> lookup)
{
    singleinst::g_clientItemLookup = std::move(lookup);
}

// Without a lookup the result is -1, which HandOverToRunningInstance takes as an unknown client.
int FindClientItem(const std::string& name)
{
    return singleinst::g_clientItemLookup ? singleinst::g_clientItemLookup(name) : -1;
}

// Chains only to a registered program that exists and differs from this one. The chainSwitch test
// comes first and can stop two installations from starting each other in turn.
bool ShouldChain(bool chainSwitch, const std::string& registeredProgram, const std::string& ownProgram,
                 bool registeredExists)
{
    if (chainSwitch || registeredProgram.empty() || !registeredExists)
        return false;
    return platform::AnsiCompareNoCase(registeredProgram.c_str(), ownProgram.c_str()) != 0;
}

// The registered program takes the place of args[0]: {"a", "-x"} becomes {registered, "-chain",
// "-x"}. The size test keeps begin() + 1 valid for an empty list.
std::vector<std::string> ChainArguments(const std::string& registeredProgram, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {registeredProgram, "-chain"};
    if (args.size() > 1)
        argv.insert(argv.end(), args.begin() + 1, args.end());
    return argv;
}

// Until the URL manager is initialized the registered opener gets the URL. After that a
// std::exception from opening ends in an error box instead of reaching the caller.
void OpenCommandLineUrl(const std::string& url)
{
    if (!UrlMgrX::IsInitialized()) {
        OpenHandedOverUrl(url);
        return;
    }
    try {
        UrlMgrX::Get().OpenUrl(url, 0, 0, false);
    } catch (const std::exception& error) {
        ShowExceptionMessage(error);
    }
}
