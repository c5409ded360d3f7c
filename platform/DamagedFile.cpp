/*
 * Copies a damaged file byte by byte to a new, exclusively created name beside it, and reports
 * success only after the copy has been synced and closed. Failures travel as errno values, with 0
 * kept for success, and a partial copy is removed. A finished copy produces a note that goes to
 * the listener if one accepts it, and otherwise into a bounded list that waits to be taken. The
 * listener is an atomic pointer, while the list is guarded by a mutex.
 */
#include "platform/DamagedFile.h"

#include "platform/FileApi.h"
#include "platform/OsPath.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace damagedfile {

// Never 0, because callers read 0 as success; an unset errno is reported as EIO. Call it before
// anything else that may change errno, such as close.
uint32_t LastError() { return errno ? uint32_t(errno) : uint32_t(EIO); }

struct Notes {
    std::mutex lock;
    std::vector<std::string> pending;
    std::atomic<DamagedFileListener> listener{nullptr};
};

// Never destroyed: a copy may be set aside while the process winds down.
Notes& TheNotes()
{
    static Notes* notes = new Notes;
    return *notes;
}

// Kept in memory at most this many notes while no listener takes them.
constexpr size_t kMaxPendingNotes = 64;

// The listener runs before the lock is taken, so it may itself call TakeDamagedFileNotes without a
// deadlock. Once the list is full, new notes are dropped and the oldest stay.
void Note(const std::string& note)
{
    Notes& notes = TheNotes();
    DamagedFileListener listener = notes.listener.load();
    if (listener && listener(note))
        return;
    std::lock_guard<std::mutex> hold(notes.lock);
    if (notes.pending.size() < kMaxPendingNotes)
        notes.pending.push_back(note);
}

// Both calls are retried when a signal interrupts them, and a short write continues from where it
// stopped. A write that accepts nothing without an error counts as a full disk, which also keeps
// the loop from spinning.
bool CopyBytes(int in, int out, uint32_t* error)
{
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = LastError();
            return false;
        }
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                *error = put < 0 ? LastError() : uint32_t(ENOSPC);
                return false;
            }
            done += put;
        }
    }
}

} // namespace damagedfile

std::string DamagedCopyName(const std::string& path, time_t when)
{
    struct tm local {};
    localtime_r(&when, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return path + ".damaged-" + stamp;
}

std::string DamagedFileNote(const std::string& path, const std::string& copy)
{
    return "Damaged file " + path + " set aside as " + copy;
}

uint32_t SetDamagedFileAside(const std::string& path, std::string* copy)
{
    int in = open(ToOsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return damagedfile::LastError();
    std::string base = DamagedCopyName(path, time(nullptr));
    std::string name = base;
    int out = -1;
    // O_EXCL makes the name check and the creation one step, so an existing copy is never
    // overwritten. The first try uses the plain name, then "-2", "-3" and so on up to "-1000";
    // after that EEXIST is returned. Any other error ends the loop at once.
    for (int n = 2; out < 0; ++n) {
        out = open(ToOsPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0 && (errno != EEXIST || n > 1000)) {
            uint32_t error = damagedfile::LastError();
            close(in);
            return error;
        }
        if (out < 0)
            name = base + "-" + std::to_string(n);
    }
    uint32_t error = 0;
    bool ok = damagedfile::CopyBytes(in, out, &error);
    if (ok && fsync(out) != 0) {
        error = damagedfile::LastError();
        ok = false;
    }
    close(in);
    // A late write error can surface at close, so it fails the copy too, but an earlier error is
    // the one kept.
    if (close(out) != 0 && ok) {
        error = damagedfile::LastError();
        ok = false;
    }
    if (!ok) {
        unlink(ToOsPath(name).c_str());
        return error;
    }
    SyncDirectoryOf(name);
    if (copy)
        *copy = name;
    damagedfile::Note(DamagedFileNote(path, name));
    return 0;
}

// Returns the previous listener. Notes already waiting are not passed to the new one; they have to
// be fetched with TakeDamagedFileNotes.
DamagedFileListener SetDamagedFileListener(DamagedFileListener listener)
{
    return damagedfile::TheNotes().listener.exchange(listener);
}

std::vector<std::string> TakeDamagedFileNotes()
{
    damagedfile::Notes& notes = damagedfile::TheNotes();
    std::lock_guard<std::mutex> hold(notes.lock);
    return std::exchange(notes.pending, {});
}

} // namespace platform
