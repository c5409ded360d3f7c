/*
 * Writes timestamped lines to a main log and filtered bytes with markers to an optional data log.
 * Both files live in one process-wide state, and its lock covers opening, writing and closing.
 * Open and Toggle first collect their settings without the lock, then take it and act on the state
 * they find. The helpers that open, reopen and close files take no lock themselves and rely on the
 * caller to hold it. Writes to a closed log are dropped silently.
 */
#include "base/StartLog.h"

#include "base/CritSect.h"
#include "platform/DamagedFile.h"
#include "platform/CodePage.h"
#include "platform/MemoryStatus.h"
#include "platform/TickCount.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace StartLog {

namespace {

struct LogFile {
    int fd = -1;
    std::string path;
    // Separate from fd, which can be -1 while the log counts as open; atomic because IsOpen and
    // IsDataLogOpen read it without the lock.
    std::atomic<bool> open{false};

    void Append(const std::string& bytes)
    {
        // write may take only part of the bytes, so the loop goes on from where it stopped. An
        // error or a zero result gives up the rest of this text.
        size_t done = 0;
        while (fd >= 0 && done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
    }
    void CloseFd()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

// The process-wide log; never destroyed, so that threads still writing at exit
// find it intact.
struct State {
    FCriticalSection lock;
    LogFile main;
    LogFile data;
    // Tick of the last WriteAt line; 0 means none yet.
    uint32_t lastWriteTick = 0;
    bool showPasswords = false;  // LogPasswords, read when the files open
    std::atomic<const Environment*> environment{nullptr};
};

State& S()
{
    static State* state = new State;
    return *state;
}

int OpenFd(const std::string& path, bool append)
{
    std::string osPath = platform::AnsiToUtf8(path);
    // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the descriptor
    // out of programs started by exec. Mode 0600 counts only when the file is created.
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (append ? 0 : O_TRUNC);
    return open(osPath.c_str(), flags, 0600);
}

std::string Line(uint32_t tick, std::string_view text)
{
    uint32_t size = 0, count = 0;
    platform::GetHeapStatistics(size, count);
    return FormatLine(tick, size, count, text);
}

// What opening needs from the environment, read before the log's lock is taken:
// the environment reads settings under their own lock, and a thread that holds that
// lock may be writing to this log.
struct OpenSettings {
    bool valid = false;
    bool fileLog = false;
    bool append = false;
    bool logData = false;
    bool showPasswords = false;
    std::string mainPath, dataPath, startText;
};

OpenSettings ReadSettings()
{
    OpenSettings o;
    const Environment* env = S().environment.load();
    // Without an environment, valid and fileLog stay false, so neither Open nor Toggle opens
    // anything.
    if (!env)
        return o;
    o.valid = true;
    o.fileLog = env->IsOn(Switch::FileLog);
    o.append = env->IsOn(Switch::AppendLog);
    o.logData = env->IsOn(Switch::LogData);
    o.showPasswords = env->IsOn(Switch::LogPasswords);
    o.mainPath = env->FilePath("pelbo.log");
    o.dataPath = env->FilePath("data.log");
    o.startText = FormatStartText(env->VersionText());
    return o;
}

// Opens one file (truncating unless AppendLog is on) and writes its START line. A
// file that cannot be created still counts as open; its lines are lost.
void OpenOne(const OpenSettings& o, LogFile& file, const std::string& path)
{
    // Kept because Reopen opens the main file again by this path.
    file.path = path;
    file.fd = OpenFd(path, o.append);
    file.open = true;
    file.Append(Line(platform::GetTickCount(), o.startText));
}

// A damaged file set aside is named in the log as it happens; those set aside before
// the log opened (the registry is read before the data directory is known) are named
// right after the START line.
bool TakeDamagedFileNote(const std::string& note)
{
    CritSectLock lock(S().lock);
    // The listener stays registered after the log closes, so this check is needed for each note;
    // false tells that the note was not written.
    if (!S().main.open)
        return false;
    S().main.Append(Line(platform::GetTickCount(), note));
    return true;
}

// Does not look at fileLog: Open checks that switch itself, while Toggle opens the log even with
// it off.
void OpenAll(const OpenSettings& o)
{
    if (!o.valid)
        return;
    S().showPasswords = o.showPasswords;
    OpenOne(o, S().main, o.mainPath);
    if (o.logData)
        OpenOne(o, S().data, o.dataPath);
    if (S().main.open) {
        for (const std::string& note : platform::TakeDamagedFileNotes())
            S().main.Append(Line(platform::GetTickCount(), note));
        platform::SetDamagedFileListener(&TakeDamagedFileNote);
    }
}

void CloseOne(LogFile& file)
{
    // STOP has to go out while the descriptor is still open.
    file.Append(Line(platform::GetTickCount(), "STOP"));
    file.CloseFd();
    file.open = false;
}

void Reopen()
{
    LogFile& main = S().main;
    main.CloseFd();
    // Always appends, whatever AppendLog says, since truncating here would lose the lines written
    // so far. If the file was moved away, a new one is created at the path; if opening fails,
    // lines are lost until a later reopen succeeds.
    main.fd = OpenFd(main.path, true);
}

} // namespace

// Returns the previous environment. ReadSettings uses the pointer without the lock, so the object
// must outlive any Open or Toggle in progress.
const Environment* SetEnvironment(const Environment* environment) { return S().environment.exchange(environment); }

// Milliseconds as seconds with three decimals: 61005 gives "61.005".
std::string FormatTick(uint32_t tick)
{
    char buf[24];
    snprintf(buf, sizeof buf, "%" PRIu32 ".%03" PRIu32, tick / 1000, tick % 1000);
    return buf;
}

std::string FormatLine(uint32_t tick, uint32_t heapSize, uint32_t heapCount, std::string_view text)
{
    char head[64];
    snprintf(head, sizeof head, "%s %6" PRIu32 " %8" PRIu32 " ", FormatTick(tick).c_str(), heapSize, heapCount);
    // Only the numbers go through the fixed buffer, so the text may have any length.
    std::string line(head);
    line.append(text);
    line += "\r\n";
    return line;
}

std::string FormatMarker(uint32_t tick, std::string_view text)
{
    // Starts with a line break because WriteBytes adds none after its data.
    std::string line = "\r\n[*** " + FormatTick(tick) + ' ';
    line.append(text);
    line += "]\r\n";
    return line;
}

std::string FormatStartText(const std::string& version)
{
    platform::MemoryStatus mem;
    platform::GetMemoryStatus(mem);
    platform::OsVersion os = platform::GetOsVersion();
    char buf[512];
    // snprintf cuts the text at 511 characters; the description is limited to 100 so that it
    // cannot crowd out the memory figures.
    snprintf(buf, sizeof buf,
             "START %s %" PRIu32 ".%" PRIu32 ".%" PRIu32 " %.100s Load=%" PRIu32 " TPhys=%" PRIu64 " APhys=%" PRIu64
             " TPage=%" PRIu64 " APage=%" PRIu64,
             version.c_str(), os.major, os.minor, os.build & 0xFFFF, os.description.c_str(), mem.load, mem.totalPhys,
             mem.availPhys, mem.totalPage, mem.availPage);
    return buf;
}

void Open()
{
    OpenSettings settings = ReadSettings();
    CritSectLock lock(S().lock);
    // Tested under the lock, so of two threads calling Open at once only one opens the files.
    if (settings.fileLog && !S().main.open)
        OpenAll(settings);
}

void Write(std::string_view text) { WriteAt(platform::GetTickCount(), text); }

void WriteAt(uint32_t tick, std::string_view text)
{
    State& s = S();
    CritSectLock lock(s.lock);
    if (!s.main.open)
        return;
    s.main.Append(Line(tick, text));
    // After more than a minute without a line the main file is reopened, once the new line is
    // written. The unsigned difference survives the tick counter's wrap: from 4294967000 to 500 is
    // 796 ms.
    if (s.lastWriteTick != 0 && uint32_t(tick - s.lastWriteTick) > 60000)
        Reopen();
    s.lastWriteTick = tick;
}

// Append keeps nothing back in the process, so flushing means closing and reopening the main file;
// the data log is left alone.
void Flush()
{
    CritSectLock lock(S().lock);
    if (S().main.open)
        Reopen();
}

void WriteMarker(std::string_view text)
{
    CritSectLock lock(S().lock);
    if (S().data.open)
        S().data.Append(FormatMarker(platform::GetTickCount(), text));
}

void WriteBytes(const char* data, size_t length, Secret secret)
{
    State& s = S();
    CritSectLock lock(s.lock);
    if (!s.data.open)
        return;
    // A zero length means there is no secret; it must not reach the skip below, which subtracts 1
    // from the length.
    bool hide = secret.length > 0 && !s.showPasswords;
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (hide && i == secret.offset) {
            out += "<password>";
            // With offset 5 and length 4, i becomes 8 and the loop's increment moves it to 9, the
            // first byte after the secret. The fixed placeholder does not show the password's
            // length.
            i += secret.length - 1;
            continue;
        }
        unsigned char c = (unsigned char)data[i];
        // Line breaks and printable ASCII pass; other bytes, tabs included, become a dot.
        out += (c == '\r' || c == '\n' || (c >= 32 && c <= 126)) ? char(c) : '.';
    }
    s.data.Append(out);
}

// Read without the lock, so the answer may be outdated at once; the write functions check again
// under the lock.
bool IsOpen() { return S().main.open; }
bool IsDataLogOpen() { return S().data.open; }

namespace {
void CloseAll()
{
    CloseOne(S().main);
    if (S().data.open)
        CloseOne(S().data);
}
} // namespace

void Toggle()
{
    // Read even when the call turns out to close the log, because which case applies is known only
    // under the lock.
    OpenSettings settings = ReadSettings();
    CritSectLock lock(S().lock);
    if (S().main.open)
        CloseAll();
    else
        OpenAll(settings);
}

void Close()
{
    CritSectLock lock(S().lock);
    // Makes a second Close harmless: no further STOP line is written.
    if (S().main.open)
        CloseAll();
}

} // namespace StartLog
