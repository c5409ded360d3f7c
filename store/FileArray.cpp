/*
 * Keeps fixed-size records in a file and finds them by index, the byte offset being the index
 * times the element size. ReadOne serves single records from a read-ahead cache; other reads go to
 * the file, and a failed write ends in an XError from ThrowWriteError. Writes behind, syncs and
 * the renaming of a replacement file can run on other threads, and their errors wait in members
 * until a call on the owner's side raises them or closing logs them. Such work uses the file
 * handle, so it has to be finished before the handle is closed or exchanged.
 */
#include "store/FileArray.h"

#include "base/Format.h"
#include "base/StartLog.h"
#include "base/XError.h"
#include "platform/FileView.h"
#include "platform/SystemError.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "store/FileTransaction.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {

constexpr XErrorCode kWriteErrorCode = MakeXErrorCode(2, 69, 958);
constexpr uint32_t kInsertBufferBytes = 32256;

std::mutex g_failWriteLock;
// No value means the setting has not been read yet; an empty string means it was read and names no
// file.
std::optional<std::string> g_failWrite;

bool FailWritesFor(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_failWriteLock);
    if (!g_failWrite)
        g_failWrite = GetIniString("Debugging", "FailWrite", "");
    if (g_failWrite->empty())
        return false;
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Looks for the file name inside the setting, not the reverse: a setting of "a.dat,b.dat"
    // matches b.dat in whatever directory. A path ending in a slash gives an empty name, which
    // find would match everywhere, hence the first test.
    return !name.empty() && g_failWrite->find(name) != std::string::npos;
}

} // namespace

// A replacement of the file on its way into place (ReplaceInBackground).
struct FileArrayBase::Replace {
    std::string newPath;
    std::string primaryPath;
    platform::FileHandle old = platform::kInvalidFile;  // the replaced file, closed by the thread
    std::thread thread;
    // The thread writes error and step, and the owner reads them after joining it, so they need no
    // lock.
    uint32_t error = 0;
    const char* step = nullptr;
};

// The thread of the writes behind and what it has been handed.
struct FileArrayBase::Behind {
    // The data is borrowed, not copied: the buffer must stay alive and unchanged until the write
    // has ended.
    struct Job {
        uint64_t offset;
        const void* data;
        size_t bytes;
    };
    platform::FileHandle file;
    bool failWrites;
    std::mutex mutex;
    std::condition_variable wake;   // a job or the stop
    std::condition_variable ended;  // a job ended
    std::deque<Job> jobs;
    // Jobs run in the order they were handed over, so write number n has ended once this is at
    // least n.
    uint64_t endedCount = 0;
    bool failed = false;  // a write failed since the owner last took its error
    uint32_t error = 0;
    bool stop = false;
    std::thread thread;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !jobs.empty() || stop; });
            // The stop takes effect only with an empty queue, so jobs handed over before it are
            // still written.
            if (jobs.empty())
                return;
            const Job job = jobs.front();
            lock.unlock();
            size_t done = 0;
            uint32_t err = 0;
            const bool ok = !failWrites && platform::WriteFileAt(file, job.offset, job.data, job.bytes, &done, &err) &&
                            done == job.bytes;
            lock.lock();
            jobs.pop_front();
            // Keeps the first failure until the owner takes it; later ones often just follow from
            // it.
            if (!ok && !failed) {
                failed = true;
                error = err;
            }
            // Failed writes count too, otherwise WaitWritesBehind would wait for them without end.
            ++endedCount;
            ended.notify_all();
        }
    }
};

// The setting is read again when the next array is built; existing arrays keep the answer they got
// in their constructor.
void FileArrayBase::ReloadFailWrite()
{
    std::lock_guard<std::mutex> lock(g_failWriteLock);
    g_failWrite.reset();
}

// Does not throw when the file cannot be opened. The array is then closed, and the cause stays in
// m_lastError for the first write to report.
FileArrayBase::FileArrayBase(uint32_t elementSize, const std::string& path)
    : m_elementSize(elementSize), m_cache(elementSize), m_failWrites(FailWritesFor(path))
{
    Open(path);
}

// Takes over an open handle, which Close will close; the path serves for messages and as the
// target of a replacement.
FileArrayBase::FileArrayBase(uint32_t elementSize, platform::FileHandle handle, const std::string& path)
    : m_handle(handle), m_elementSize(elementSize), m_cache(elementSize), m_path(path),
      m_failWrites(FailWritesFor(path))
{
}

FileArrayBase::~FileArrayBase() { Close(); }

void FileArrayBase::FormatError(std::string& out, uint32_t msgId, const std::string& detail) const
{
    out = FormatMsg(msgId, m_path.c_str(), detail.c_str());
}

bool FileArrayBase::Tracing() const { return StartLog::IsOpen() && GetParamBool(PRM_Debugging_FileIOLog); }

void FileArrayBase::Trace(const std::string& line) const { StartLog::Write(line); }

bool FileArrayBase::Open(const std::string& path)
{
    // Comes before m_path changes, so that messages about the former file still carry its name.
    Close();
    m_path = path;
    m_pointer = 0;
    m_cachedIndex = -1;
    m_handle = platform::OpenFileAlways(path, &m_lastError);
    if (Tracing())
        Trace(Format("open  %s %u %" PRIx32, m_path.c_str(), unsigned(m_handle), m_lastError));
    OnOpen();
    return !IsClosed();
}

void FileArrayBase::Close()
{
    if (!IsClosed() && GetParamBool(PRM_Misc_FlushFileBuffers))
        Flush();
    CloseUnflushed();
}

void FileArrayBase::CloseUnflushed()
{
    // The order matters: writes, replacement and sync all work on the handle and must be over
    // before it is closed. Failures are logged instead of thrown, because the destructor comes
    // through here.
    StopWritesBehind();
    if (std::exchange(m_behindFailed, false))
        StartLog::Write(Format("%s: data written behind could not be written (%s)", m_path.c_str(),
                               FormatSystemError(std::exchange(m_behindError, 0)).c_str()));
    if (m_replace) {
        if (uint32_t err = WaitForReplace())
            StartLog::Write(Format("%s: the new contents were closed before they could take the name (%s); the "
                                   "file keeps its former contents",
                                   m_path.c_str(), FormatSystemError(err).c_str()));
        // WaitForReplace drops m_replace itself on success. After a failure it is dropped here, or
        // writes to the next file opened would fail with this one's error.
        m_replace.reset();
    }
    FinishSyncBehind();
    if (m_syncBehindError != 0)
        StartLog::Write(Format("%s: data written earlier did not reach the disk (%s)", m_path.c_str(),
                               FormatSystemError(std::exchange(m_syncBehindError, 0)).c_str()));
    if (IsClosed())
        return;
    platform::CloseFile(m_handle);
    if (Tracing())
        Trace(Format("close %s %u %" PRIx32, m_path.c_str(), unsigned(m_handle), m_lastError));
    m_handle = platform::kInvalidFile;
}

uint64_t FileArrayBase::GetLength()
{
    if (IsClosed())
        return 0;
    uint64_t size = 0;
    uint32_t err = 0;
    if (!platform::GetFileSize(m_handle, &size, &err) && Tracing())
        Trace(Format("XXXGetLength %s %u %" PRIx32, m_path.c_str(), unsigned(m_handle), err));
    return size;
}

void FileArrayBase::SetLength(uint64_t bytes)
{
    if (IsClosed())
        return;
    // A queued write that landed after the cut would make the file longer again.
    FinishWritesBehind();
    if (m_replace)
        SettleReplace();
    uint32_t err = 0;
    if (platform::SetFileSize(m_handle, bytes, &err))
        return;
    // A file that keeps its old end would bring back records its owner removed.
    m_lastError = err;
    if (Tracing())
        Trace(Format("XXXSetLength %s %u %" PRIx32 " %" PRIu64, m_path.c_str(), unsigned(m_handle), err, bytes));
    ThrowWriteError();
}

// An incomplete record at the end is left out: 100 bytes of 32-byte records count as 3. A closed
// file counts as 0.
int32_t FileArrayBase::GetCount() { return int32_t(std::min<uint64_t>(INT32_MAX, GetLength() / m_elementSize)); }

void FileArrayBase::SetCount(int32_t n)
{
    SetLength(uint64_t(std::max(n, 0)) * m_elementSize);
    // The cache may hold records behind the new end, which ReadOne would still return.
    m_cachedIndex = -1;
}

// Converts nothing in the file; it just changes which bytes an index stands for. The size must not
// be 0, since GetCount divides by it. The cache is laid out in elements of the old size and has to
// go.
void FileArrayBase::SetElementSize(uint32_t n)
{
    if (n == m_elementSize)
        return;
    m_elementSize = n;
    m_cache.assign(n, 0);
    m_cachedIndex = -1;
}

void FileArrayBase::SyncWrittenInBackground()
{
    if (IsClosed())
        return;
    if (!m_syncBehind)
        m_syncBehind = std::make_unique<platform::FileSyncer>(m_handle);
    m_syncBehind->Request();
}

// Ends the syncer, which is bound to the current handle, and keeps the earliest error until
// FlushOrThrow raises it or closing logs it.
void FileArrayBase::FinishSyncBehind()
{
    if (!m_syncBehind)
        return;
    const uint32_t err = m_syncBehind->Finish();
    m_syncBehind.reset();
    if (m_syncBehindError == 0)
        m_syncBehindError = err;
}

// Returns the number of this write for WaitWritesBehind. Writes done at once are numbered in the
// same series: after three of them a new thread starts with endedCount 3, and its first job is
// number 4.
uint64_t FileArrayBase::WriteBehind(int32_t index, const void* data, int32_t n)
{
    uint64_t offset;
    // These cases go through Write, which raises the error for a bad count, a bad index or a
    // closed file and waits for a replacement still under way.
    if (n < 0 || IsClosed() || m_replace || !OffsetOf(index, &offset)) {
        Write(index, data, n);
        return ++m_behindHanded;
    }
    if (!m_behind) {
        auto behind = std::make_unique<Behind>();
        behind->file = m_handle;
        behind->failWrites = m_failWrites;
        // Counts on from the writes handed over before: their numbers stay ended.
        behind->endedCount = m_behindHanded;
        Behind* state = behind.get();
        try {
            behind->thread = std::thread([state] { state->Run(); });
        } catch (const std::system_error&) {
            // No thread to spare: written at once, as without writes behind.
            Write(index, data, n);
            return ++m_behindHanded;
        }
        m_behind = std::move(behind);
    }
    {
        std::lock_guard<std::mutex> lock(m_behind->mutex);
        m_behind->jobs.push_back(Behind::Job{offset, data, size_t(n) * m_elementSize});
    }
    m_behind->wake.notify_one();
    return ++m_behindHanded;
}

uint64_t FileArrayBase::WritesBehindEnded()
{
    // Without a thread there is nothing pending, so every number handed out has ended.
    uint64_t ended = m_behindHanded;
    if (m_behind) {
        std::lock_guard<std::mutex> lock(m_behind->mutex);
        ended = m_behind->endedCount;
        TakeBehindFailure();
    }
    // Elements read ahead into the cache before a write ended may be older than it.
    if (ended != m_behindSeen) {
        m_behindSeen = ended;
        m_cachedIndex = -1;
    }
    return ended;
}

// The number must be one that WriteBehind returned; with the thread running, a higher one would
// not be reached. The error raised may belong to a different write than the one waited for.
void FileArrayBase::WaitWritesBehind(uint64_t number)
{
    if (m_behind) {
        std::unique_lock<std::mutex> lock(m_behind->mutex);
        m_behind->ended.wait(lock, [&] { return m_behind->endedCount >= number; });
        TakeBehindFailure();
    }
    // Called for its effect on the cache, and after the block above has released the mutex, which
    // it locks itself.
    WritesBehindEnded();
    RaiseWriteBehindError();
}

void FileArrayBase::FinishWritesBehind()
{
    StopWritesBehind();
    RaiseWriteBehindError();
}

void FileArrayBase::StopWritesBehind()
{
    if (!m_behind)
        return;
    {
        std::lock_guard<std::mutex> lock(m_behind->mutex);
        // Set under the mutex, so that the thread cannot miss it between testing its condition and
        // going to sleep.
        m_behind->stop = true;
    }
    m_behind->wake.notify_one();
    m_behind->thread.join();  // after the jobs handed over
    TakeBehindFailure();
    m_behind.reset();
    m_behindSeen = m_behindHanded;
    m_cachedIndex = -1;
}

// The caller holds the mutex or has joined the thread, and m_behind is set. An error already
// waiting in m_behindError is kept in favour of the newer one.
void FileArrayBase::TakeBehindFailure()
{
    if (!m_behind->failed)
        return;
    m_behind->failed = false;
    if (!m_behindFailed) {
        m_behindFailed = true;
        m_behindError = m_behind->error;
    }
}

void FileArrayBase::RaiseWriteBehindError()
{
    if (!std::exchange(m_behindFailed, false))
        return;
    // Cleared while it is taken, so one failure is raised once and not logged again on closing.
    m_lastError = std::exchange(m_behindError, 0);
    if (Tracing())
        Trace(Format("XXXWriteBehind %s %u %" PRIx32, m_path.c_str(), unsigned(m_handle), m_lastError));
    ThrowWriteError();
}

// Refuses negative indexes only; one past the end is valid and lets a write extend the file. The
// product is formed in 64 bits: record 100,000,000 of 64 bytes starts at 6,400,000,000, beyond 32
// bits.
bool FileArrayBase::OffsetOf(int32_t index, uint64_t* offset)
{
    if (index >= 0) {
        *offset = uint64_t(index) * m_elementSize;
        return true;
    }
    m_lastError = EINVAL;
    if (Tracing())
        Trace(Format("XXXSeek %s %u %" PRIx32 " %" PRId64 " %" PRIu64, m_path.c_str(), unsigned(m_handle),
                     m_lastError, int64_t(index) * m_elementSize, m_pointer));
    return false;
}

bool FileArrayBase::ReadAt(int32_t index, void* buffer, uint64_t bytes)
{
    uint64_t offset;
    if (!OffsetOf(index, &offset))
        return false;
    size_t done = 0;
    uint32_t err = 0;
    bool ok = platform::ReadFileAt(m_handle, offset, buffer, size_t(bytes), &done, &err);
    // Advances by what was really read, so ReadRaw can continue from here after a short read.
    m_pointer = offset + done;
    if (ok && done == bytes)
        return true;
    if (err && Tracing())
        Trace(Format("XXXRead %s %u %" PRIx32 " %d %u", m_path.c_str(), unsigned(m_handle), err, int(bytes),
                     unsigned(done)));
    return false;
}

bool FileArrayBase::WriteAt(int32_t index, const void* data, uint64_t bytes)
{
    uint64_t offset;
    if (!OffsetOf(index, &offset))
        return false;
    // Waits before the handle is used, because a failed rename makes CopyIntoPlace exchange
    // m_handle for that of a copy.
    if (m_replace && (m_lastError = WaitForReplace()) != 0)
        return false;
    if (m_failWrites) {
        m_lastError = 0;
        return false;
    }
    // A file that could not be opened keeps the cause of that failure: the write's
    // own error would only say that there is no file.
    if (IsClosed()) {
        if (!m_lastError)
            m_lastError = EBADF;
        return false;
    }
    size_t done = 0;
    uint32_t err = 0;
    bool ok = platform::WriteFileAt(m_handle, offset, data, size_t(bytes), &done, &err);
    m_pointer = offset + done;
    if (ok && done == bytes)
        return true;
    m_lastError = err;
    if (err && Tracing())
        Trace(Format("XXXWrite %s %u %" PRIx32 " %d %u", m_path.c_str(), unsigned(m_handle), err, int(bytes),
                     unsigned(done)));
    return false;
}

// Expects m_lastError to be set by the caller and does not return. The cache is dropped since a
// failed write may have changed part of the file.
void FileArrayBase::ThrowWriteError()
{
    m_cachedIndex = -1;
    if (Tracing())
        Trace(Format("XXXThrowWriteError %s %u %d", m_path.c_str(), unsigned(m_handle), int(m_lastError)));
    std::string text;
    FormatError(text, kWriteErrorMsg, FormatSystemError(m_lastError));
    throw XError(kWriteErrorCode, kWriteErrorMsg, text);
}

// Changes no member, so the owner's position and cache stay as they are. Errors are not reported:
// a count below the one asked for is the sole sign of a failure or the end of the file.
size_t FileArrayBase::ReadShared(uint64_t offset, void* buffer, size_t bytes) const
{
    size_t done = 0;
    uint32_t err = 0;
    platform::ReadFileAt(m_handle, offset, buffer, bytes, &done, &err);
    return done;
}

bool FileArrayBase::MapShared(platform::FileView& view, uint64_t maxBytes) const
{
    return view.Map(m_handle, maxBytes);
}

bool FileArrayBase::ReadOne(int32_t index, void* out)
{
    if (index < 0)
        return false;
    bool sequential = index == m_lastReadIndex + 1;
    // Updated for cache hits as well, so that a scan leaving its window is still seen as
    // sequential and loads the next window.
    m_lastReadIndex = index;
    // A cache starting at 10 with 4 records serves 10 to 13; 14 has to be read.
    if (m_cachedIndex < 0 || index < m_cachedIndex || index - m_cachedIndex >= m_cachedCount) {
        // Elements read one after the other (a list drawn or scanned row by row) are
        // read ahead a window at a time, not one call each.
        uint32_t want = sequential ? std::max<uint32_t>(1, kReadAheadBytes / m_elementSize) : 1;
        if (m_cache.size() < size_t(want) * m_elementSize)
            m_cache.resize(size_t(want) * m_elementSize);
        uint64_t offset;
        size_t done = 0;
        uint32_t err = 0;
        if (!OffsetOf(index, &offset)) {
            m_cachedIndex = -1;
            return false;
        }
        platform::ReadFileAt(m_handle, offset, m_cache.data(), size_t(want) * m_elementSize, &done, &err);
        m_pointer = offset + done;
        if (done < m_elementSize) {
            if (err && Tracing())
                Trace(Format("XXXRead %s %u %" PRIx32 " %d %u", m_path.c_str(), unsigned(m_handle), err,
                             int(m_elementSize), unsigned(done)));
            m_cachedIndex = -1;
            return false;
        }
        m_cachedIndex = index;
        // Near the end of the file the window comes back short, and only whole records count: 100
        // bytes of 32-byte records give 3.
        m_cachedCount = int32_t(done / m_elementSize);
    }
    memcpy(out, m_cache.data() + size_t(index - m_cachedIndex) * m_elementSize, m_elementSize);
    return true;
}

void FileArrayBase::WriteOne(int32_t index, const void* data)
{
    m_cachedIndex = -1;
    if (!WriteAt(index, data, m_elementSize))
        ThrowWriteError();
}

bool FileArrayBase::Read(int32_t index, void* buffer, int32_t n)
{
    m_cachedIndex = -1;
    if (n < 0)
        return false;
    return ReadAt(index, buffer, uint64_t(n) * m_elementSize);
}

// The end is exclusive: index 3 and end 8 read the five records 3 to 7. An end below the index
// gives a negative count, which Read refuses.
bool FileArrayBase::ReadRange(int32_t index, void* buffer, int32_t end) { return Read(index, buffer, end - index); }

bool FileArrayBase::ReadToEnd(int32_t index, void* buffer) { return ReadRange(index, buffer, GetCount()); }

void FileArrayBase::Write(int32_t index, const void* data, int32_t n)
{
    m_cachedIndex = -1;
    if (n < 0 || !WriteAt(index, data, uint64_t(n) * m_elementSize))
        ThrowWriteError();
}

// Cuts after the write has succeeded, so a failed write leaves the old tail in place. With 16-byte
// records, index 2 and n 3 leave a file of 80 bytes.
void FileArrayBase::WriteAndCut(int32_t index, const void* data, int32_t n)
{
    Write(index, data, n);
    SetLength(uint64_t(index + n) * m_elementSize);
}

void FileArrayBase::WriteBytesAndCut(int32_t index, const void* data, uint32_t bytes)
{
    m_cachedIndex = -1;
    if (!WriteAt(index, data, bytes))
        ThrowWriteError();
    // The tail need not be a whole record: 20 bytes written at index 2 of 16-byte records give a
    // length of 52, which GetCount reports as 3 records.
    SetLength(uint64_t(index) * m_elementSize + bytes);
}

// Also sets the position for ReadRaw, which continues from there. Other reads and writes of
// records move that position, so none may come between the two.
int32_t FileArrayBase::BytesFrom(int32_t index)
{
    uint64_t offset;
    if (IsClosed() || !OffsetOf(index, &offset))
        return 0;
    m_pointer = offset;
    uint64_t length = GetLength();
    return length <= offset ? 0 : int32_t(std::min<uint64_t>(INT32_MAX, length - offset));
}

uint32_t FileArrayBase::ReadRaw(void* buffer, uint32_t bytes)
{
    size_t done = 0;
    uint32_t err = 0;
    if (!platform::ReadFileAt(m_handle, m_pointer, buffer, bytes, &done, &err) && Tracing())
        Trace(Format("XXXReadEndBuf %s %u %" PRIx32 " %u %u", m_path.c_str(), unsigned(m_handle), err, bytes,
                     unsigned(done)));
    m_pointer += done;
    return uint32_t(done);
}

// With 5 records, a chunk of 2 and index 1, records 3 and 4 move up first, then 1 and 2, and the
// new record goes to 1. An index at or past the end moves nothing. A failure halfway leaves the
// records already moved where they are.
void FileArrayBase::InsertAt(int32_t index, const void* data)
{
    int32_t chunk = int32_t(std::max<uint32_t>(1, kInsertBufferBytes / m_elementSize));
    std::vector<char> buffer(size_t(chunk) * m_elementSize);
    // From the end downwards, so that no element is overwritten before it moved.
    for (int32_t end = GetCount(); end > index;) {
        int32_t start = std::max(index, end - chunk);
        if (!Read(start, buffer.data(), end - start)) {
            // Moving on would write what was never read over the records.
            m_lastError = EIO;
            ThrowWriteError();
        }
        Write(start + 1, buffer.data(), end - start);
        end = start;
    }
    WriteOne(index, data);
}

// Does not throw, unlike FlushOrThrow: errors of background work stay stored, and a failed flush
// is merely traced.
void FileArrayBase::Flush()
{
    StopWritesBehind();  // a failure is reported when the file closes
    if (m_replace && WaitForReplace() != 0)
        return;  // traced when the file closes
    FinishSyncBehind();
    uint32_t err = 0;
    if (!platform::FlushFile(m_handle, &err) && Tracing())
        Trace(Format("XXXFlush %s %u %" PRIx32, m_path.c_str(), unsigned(m_handle), err));
}

void FileArrayBase::FlushOrThrow()
{
    if (IsClosed())
        return;
    FinishWritesBehind();
    if (m_replace)
        SettleReplace();
    // The system reports a failed write-back once: when a background sync met it, this
    // flush would pass, so its error is raised here.
    FinishSyncBehind();
    uint32_t err = std::exchange(m_syncBehindError, 0);
    if (err == 0 && platform::FlushFile(m_handle, &err))
        return;
    m_lastError = err;
    ThrowWriteError();
}

void FileArrayBase::ReplaceInBackground(FileArrayBase& replacement)
{
    // Settles the old file's work while m_handle still names it. An error raised here leaves both
    // arrays with their own files.
    FinishWritesBehind();
    SettleReplace();
    FinishSyncBehind();
    auto replace = std::make_unique<Replace>();
    replace->newPath = replacement.m_path;
    replace->primaryPath = m_path;
    replace->old = m_handle;
    m_handle = replacement.m_handle;
    replacement.m_handle = platform::kInvalidFile;
    SetElementSize(replacement.m_elementSize);
    m_cachedIndex = -1;
    // Not -1, because ReadOne treats the index after the last one as sequential and a first read
    // of 0 would then fetch a whole window.
    m_lastReadIndex = -2;
    m_pointer = 0;
    m_lastError = 0;
    Replace* steps = replace.get();
    // The thread gets copies of the handle and of the pointer to its record, so it does not touch
    // this object. Moving the unique_ptr into m_replace leaves the record at its address.
    const platform::FileHandle file = m_handle;
    auto run = [steps, file] {
        steps->error = PutNewFileInPlace(steps->newPath, steps->primaryPath, file, &steps->step);
        // The old file's last name went with the rename: closing it frees its blocks,
        // which takes the disk a while of its own.
        if (steps->old != platform::kInvalidFile)
            platform::CloseFile(steps->old);
        steps->old = platform::kInvalidFile;
    };
    try {
        steps->thread = std::thread(run);
    } catch (...) {
        // Without a thread the steps run here; WaitForReplace then finds nothing to join but
        // treats the error in the same way.
        run();
    }
    m_replace = std::move(replace);
}

void FileArrayBase::SettleReplace()
{
    if (!m_replace)
        return;
    if (uint32_t err = WaitForReplace()) {
        m_lastError = err;
        ThrowWriteError();
    }
}

// Returns 0 once the new file has its name. After a failure m_replace stays, so the next call
// finds the error still set and tries the copy again.
uint32_t FileArrayBase::WaitForReplace()
{
    if (!m_replace)
        return 0;
    Replace& replace = *m_replace;
    if (replace.thread.joinable())
        replace.thread.join();
    if (replace.error != 0) {
        StartLog::Write(Format("%s: %s failed (%s); a copy of the new contents is put in place", m_path.c_str(),
                               replace.step ? replace.step : "replace", FormatSystemError(replace.error).c_str()));
        replace.error = CopyIntoPlace(replace);
    }
    if (replace.error != 0)
        return replace.error;
    m_replace.reset();
    return 0;
}

uint32_t FileArrayBase::CopyIntoPlace(Replace& replace)
{
    // The new name names the file this object holds, or nothing: a sync that failed
    // leaves no telling what of it reached the disk, so the contents go into a new
    // file, read back from the pages the system still holds.
    platform::DeleteFile(replace.newPath);
    uint32_t err = 0;
    platform::FileHandle copy = platform::OpenFileAlways(replace.newPath, &err);
    if (copy == platform::kInvalidFile)
        return err ? err : EIO;
    uint64_t size = 0;
    bool ok = platform::GetFileSize(m_handle, &size, &err);
    // At most 1 MiB at a time: a file of 2.5 MiB takes three rounds, an empty one none.
    std::vector<char> buffer(size_t(std::min<uint64_t>(size, 1u << 20)));
    for (uint64_t at = 0; ok && at < size;) {
        size_t done = 0, written = 0;
        // Reading nothing counts as a failure, since the offset would not advance and the loop
        // would not end.
        ok = platform::ReadFileAt(m_handle, at, buffer.data(), size_t(std::min<uint64_t>(size - at, buffer.size())),
                                  &done, &err) &&
             done > 0 && platform::WriteFileAt(copy, at, buffer.data(), done, &written, &err);
        at += done;
    }
    if (ok)
        err = PutNewFileInPlace(replace.newPath, replace.primaryPath, copy, &replace.step);
    else if (!err)
        err = EIO;
    // The half-made copy is removed and m_handle stays open on the contents, so another attempt
    // can still read them.
    if (err) {
        platform::CloseFile(copy);
        platform::DeleteFile(replace.newPath);
        return err;
    }
    // The syncer works on the old handle and has to end before that is closed.
    FinishSyncBehind();
    platform::CloseFile(m_handle);
    m_handle = copy;
    m_cachedIndex = -1;
    return 0;
}
