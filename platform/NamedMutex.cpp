#include "platform/NamedMutex.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// The private directory of the lock files: $XDG_RUNTIME_DIR/pelbo, else
// /tmp/pelbo-<uid>. Used only when it is a real directory owned by the user and
// closed to others, so no other account can hold or swap our lock files.
const std::string& LockDirectory()
{
    static const std::string dir = [] {
        std::string base;
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        if (runtime && *runtime == '/')
            base = std::string(runtime) + "/pelbo";
        else
            base = "/tmp/pelbo-" + std::to_string(getuid());
        if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
            return std::string();
        struct stat st;
        if (lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
            return std::string();
        if ((st.st_mode & 077) != 0 && chmod(base.c_str(), 0700) != 0)
            return std::string();
        return base;
    }();
    return dir;
}

// A file name for any mutex name: its safe characters (up to 100) for the reader,
// then a 64-bit hash of the whole name.
std::string LockFileName(const std::string& name)
{
    uint64_t hash = 1469598103934665603ull;
    std::string readable;
    for (unsigned char c : name) {
        hash = (hash ^ c) * 1099511628211ull;
        if (readable.size() < 100)
            readable += (isalnum(c) || c == '.' || c == '-' || c == '_' || c == '$') ? char(c) : '_';
    }
    char tail[24];
    snprintf(tail, sizeof tail, "-%016llx.lock", (unsigned long long)hash);
    return readable + tail;
}

// Holders within this process: flock excludes other open files, and so other
// threads, but the owning thread may take a name again.
struct Holder {
    std::thread::id owner;
    unsigned count = 0;
    int fd = -1;
};

std::mutex g_tableLock;
std::condition_variable g_released;
std::map<std::string, Holder>& Table()
{
    static std::map<std::string, Holder>* table = new std::map<std::string, Holder>;
    return *table;
}

enum class Acquire { Held, TimedOut, Failed };

Acquire AcquireName(const std::string& name, uint32_t timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string path = NamedMutexLockPath(name);
    if (path.empty())
        return Acquire::Failed;

    std::unique_lock<std::mutex> lock(g_tableLock);
    auto self = std::this_thread::get_id();
    for (;;) {
        auto it = Table().find(name);
        if (it == Table().end())
            break;
        if (it->second.owner == self) {
            ++it->second.count;
            return Acquire::Held;
        }
        if (g_released.wait_until(lock, deadline) == std::cv_status::timeout && Table().count(name))
            return Acquire::TimedOut;
    }
    // Claim the name in this process, then take the file lock outside the table lock.
    Holder& claim = Table()[name];
    claim.owner = self;
    claim.count = 1;
    lock.unlock();

    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    Acquire result = fd < 0 ? Acquire::Failed : Acquire::TimedOut;
    if (fd >= 0) {
        // flock has no timed wait: poll, backing off from 1 ms to 20 ms.
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                result = Acquire::Held;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                result = Acquire::Failed;
                break;
            }
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                break;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }

    lock.lock();
    if (result == Acquire::Held) {
        Table()[name].fd = fd;
    } else {
        if (fd >= 0)
            close(fd);
        Table().erase(name);
        g_released.notify_all();
    }
    return result;
}

void ReleaseName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto it = Table().find(name);
    if (it == Table().end() || --it->second.count > 0)
        return;
    flock(it->second.fd, LOCK_UN);
    close(it->second.fd);
    Table().erase(it);
    g_released.notify_all();
}

} // namespace

std::string NamedMutexLockPath(const std::string& name)
{
    const std::string& dir = LockDirectory();
    return dir.empty() ? std::string() : dir + "/" + LockFileName(name);
}

bool FileLock::TryLock(const std::string& path)
{
    Release();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    return true;
}

void FileLock::Release()
{
    if (m_fd < 0)
        return;
    flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
}

bool IsFileLocked(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!locked)
        flock(fd, LOCK_UN);
    close(fd);
    return locked;
}

NamedMutex::NamedMutex(const std::string& name, uint32_t timeoutMs) : m_name(name)
{
    Acquire result = AcquireName(name, timeoutMs);
    m_held = result == Acquire::Held;
    m_timedOut = result == Acquire::TimedOut;
}

NamedMutex::~NamedMutex()
{
    if (m_held)
        ReleaseName(m_name);
}

} // namespace platform

namespace {
std::string FMutexName(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '_';
    return path;
}
} // namespace

FMutex::FMutex(const std::string& path, uint32_t timeoutMs) : m_mutex(FMutexName(path), timeoutMs) {}

FMutex::~FMutex() = default;
