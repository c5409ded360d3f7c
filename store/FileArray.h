// Record files: a data file seen as an array of fixed-size elements addressed by a
// 32-bit element index, with a read cache of one element, or of a window of them
// when elements are read one after the other. Every binary file of the
// store is one of these or is built on one.
//
// Opening never truncates: a missing file is created empty, an existing one is used
// as it is. Reads report failure by their result; every failing write (and every
// failing truncation) raises the file's write error, message 11303.
//
// A record file has no lock: one thread uses it at a time, or its owner guards it.
#pragma once

#include "platform/FileApi.h"
#include "platform/FileSyncer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {
class FileView;
}

// The write error of every store file.
inline constexpr uint32_t kWriteErrorMsg = 11303;

class FileArrayBase {
public:
    // Opens (or creates) the path. The open made here runs this class's OnOpen;
    // a subclass that needs its own runs it after construction.
    FileArrayBase(uint32_t elementSize, const std::string& path);
    // Takes over an open handle (a temporary file created exclusively), which is
    // never reopened by name; path names it in messages.
    FileArrayBase(uint32_t elementSize, platform::FileHandle handle, const std::string& path);
    virtual ~FileArrayBase();
    FileArrayBase(const FileArrayBase&) = delete;
    FileArrayBase& operator=(const FileArrayBase&) = delete;

    // The text of an error about this file: the UI text of msgId with the path and
    // the detail as its two string arguments.
    virtual void FormatError(std::string& out, uint32_t msgId, const std::string& detail) const;
    // Called at the end of every Open, whether it succeeded or not.
    virtual void OnOpen() {}

    bool Open(const std::string& path);
    void Close();
    // Closes without the flush: a temporary file that is read back and deleted, which
    // nothing needs after a crash, spares the wait for the disk.
    void CloseUnflushed();
    bool IsClosed() const { return m_handle == platform::kInvalidFile; }

    // File size in bytes; 0 when closed or unreadable.
    uint64_t GetLength();
    // Sets the file's size; raises the write error when that fails.
    void SetLength(uint64_t bytes);
    // Whole elements in the file (a trailing part element is not counted).
    int32_t GetCount();
    void SetCount(int32_t n);
    void SetElementSize(uint32_t n);
    uint32_t GetElementSize() const { return m_elementSize; }

    // One element through the cache: the same index twice reads the file once, and
    // the next index after the last one read reads ahead.
    bool ReadOne(int32_t index, void* out);
    void WriteOne(int32_t index, const void* data);
    bool Read(int32_t index, void* buffer, int32_t n);
    // Elements index … end − 1.
    bool ReadRange(int32_t index, void* buffer, int32_t end);
    bool ReadToEnd(int32_t index, void* buffer);
    void Write(int32_t index, const void* data, int32_t n);
    // Syncs what has been written so far on a thread of its own while the writer goes
    // on, so that the next flush finds little left to write; its error fails that flush.
    void SyncWrittenInBackground();

    // ---- writes behind
    // Hands a write of n elements at the index to a thread of this file, which writes
    // what it is handed in that order while the caller goes on; the data must stay as
    // it is until the write has ended (WritesBehindEnded). Returns the write's number,
    // counting from 1. Without a thread to take it (none can be started, or the file
    // is being replaced) the write is done at once and raises as Write does.
    uint64_t WriteBehind(int32_t index, const void* data, int32_t n);
    // How many writes behind have ended, written or failed; reads of the file see
    // what those that succeeded wrote.
    uint64_t WritesBehindEnded();
    // Whether a write behind found to have ended failed (not raised yet).
    bool WriteBehindFailed() const { return m_behindFailed; }
    // Waits until the write with that number has ended, then raises the write error
    // when a write behind failed since the last raise (the writes after it stand).
    void WaitWritesBehind(uint64_t number);
    // Waits for every write behind and ends their thread, raising as WaitWritesBehind.
    void FinishWritesBehind();
    // Write, then cut the file behind the written elements.
    void WriteAndCut(int32_t index, const void* data, int32_t n);
    void WriteBytesAndCut(int32_t index, const void* data, uint32_t bytes);
    // Places the file pointer at the element and returns the bytes from there to
    // the end (at most INT32_MAX); ReadRaw then loads them in one read.
    int32_t BytesFrom(int32_t index);
    uint32_t ReadRaw(void* buffer, uint32_t bytes);
    // Reads bytes at a byte offset straight from the file, around the cache and the
    // file pointer, so that several threads may read at once while the owner keeps
    // the file open. Returns the bytes read.
    size_t ReadShared(uint64_t offset, void* buffer, size_t bytes) const;
    // Maps the file's first bytes (at most maxBytes) into the view, to read them in
    // place under the same terms as ReadShared; false when closed or not mappable.
    bool MapShared(platform::FileView& view, uint64_t maxBytes) const;
    // Moves every element from the index on up by one and writes the data there.
    void InsertAt(int32_t index, const void* data);
    // Flushes the file's data to the disk; a failure is only traced (closing).
    void Flush();
    // The same, raising the write error when the flush fails: after a failed flush
    // the system may have dropped the written pages, so what was written is not
    // known to be on the disk.
    void FlushOrThrow();

    // This file's contents become those of replacement, a file written in full under
    // another name (and not flushed): from now on this object reads and writes that
    // file, under this file's name, and replacement is left closed. The new file's
    // sync, its rename over this file's name and the folder's sync run on a thread of
    // their own meanwhile, and the old file is closed there once the rename has
    // dropped it. A kill at any point leaves the old or the new contents whole under
    // the name.
    //
    // Reads go on at once. Every write, flush, close or reopen of this file, and every
    // transaction over it, first waits for those steps (SettleReplace): the name never
    // holds other contents than a later write or sync assumes. A step that failed is
    // tried again there with a fresh copy of the contents; when that fails too, the
    // write or sync that waited raises the write error, and so does each later one
    // until a copy is in place, while reads keep seeing the new contents.
    void ReplaceInBackground(FileArrayBase& replacement);
    // Waits for a replacement under way (above); raises the write error when its
    // contents are not under this file's name.
    void SettleReplace();
    bool IsReplacePending() const { return m_replace != nullptr; }

    const std::string& GetPath() const { return m_path; }
    // errno of the last failing call; 0 after a successful open.
    uint32_t GetLastError() const { return m_lastError; }

    // Re-reads [Debugging] FailWrite (read once per process otherwise), for files
    // created afterwards.
    static void ReloadFailWrite();

protected:
    [[noreturn]] void ThrowWriteError();
    void SetLastError(uint32_t error) { m_lastError = error; }

private:
    struct Replace;
    // SettleReplace without the raise: 0, or the error that keeps the contents from
    // the name.
    uint32_t WaitForReplace();
    // Puts a fresh copy of the contents under the name after a step failed.
    uint32_t CopyIntoPlace(Replace& replace);

    // Waits for the background syncs; their first error is kept for the next flush.
    void FinishSyncBehind();
    struct Behind;
    // Waits for the writes behind and ends their thread; a failure not raised yet is
    // kept in m_behindError.
    void StopWritesBehind();
    // Moves the thread's failure into m_behindFailed (with the thread's lock held).
    void TakeBehindFailure();
    // Raises the failure of a write behind that has not been raised yet.
    void RaiseWriteBehindError();

    bool ReadAt(int32_t index, void* buffer, uint64_t bytes);
    bool WriteAt(int32_t index, const void* data, uint64_t bytes);
    bool OffsetOf(int32_t index, uint64_t* offset);
    void Trace(const std::string& line) const;
    bool Tracing() const;

    platform::FileHandle m_handle = platform::kInvalidFile;
    uint32_t m_elementSize;
    uint64_t m_pointer = 0;  // the file pointer: where ReadRaw reads
    static constexpr uint32_t kReadAheadBytes = 16384;
    std::vector<char> m_cache;
    int32_t m_cachedIndex = -1;  // the first element in the cache; -1: none (every write clears it)
    int32_t m_cachedCount = 0;
    int32_t m_lastReadIndex = -2;
    std::string m_path;
    bool m_failWrites = false;
    uint32_t m_lastError = 0;
    std::unique_ptr<Replace> m_replace;  // a replacement not yet known to be in place
    std::unique_ptr<platform::FileSyncer> m_syncBehind;
    uint32_t m_syncBehindError = 0;
    std::unique_ptr<Behind> m_behind;
    uint64_t m_behindHanded = 0;
    uint64_t m_behindSeen = 0;  // writes behind ended when the cache was last cleared for them
    bool m_behindFailed = false;
    uint32_t m_behindError = 0;
};

// A record file of T. T's object representation is its stored form: a record type
// keeps its bytes and reads its fields at fixed little-endian offsets.
template <class T>
class FileArray : public FileArrayBase {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>);

public:
    explicit FileArray(const std::string& path) : FileArrayBase(sizeof(T), path) {}
    FileArray(platform::FileHandle handle, const std::string& path) : FileArrayBase(sizeof(T), handle, path) {}

    // The ordering of two records: T::Compare when the type has one, otherwise
    // the order of their bytes.
    virtual int Compare(const T& a, const T& b) const
    {
        if constexpr (requires { T::Compare(a, b); }) {
            return T::Compare(a, b);
        } else {
            int c = memcmp(&a, &b, sizeof(T));
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
    }

    bool ReadOne(int32_t index, T& out) { return FileArrayBase::ReadOne(index, &out); }
    void WriteOne(int32_t index, const T& record) { FileArrayBase::WriteOne(index, &record); }
    bool Read(int32_t index, T* out, int32_t n) { return FileArrayBase::Read(index, out, n); }
    void Write(int32_t index, const T* records, int32_t n) { FileArrayBase::Write(index, records, n); }
    bool ReadRange(int32_t index, T* out, int32_t end) { return FileArrayBase::ReadRange(index, out, end); }
    bool ReadToEnd(int32_t index, T* out) { return FileArrayBase::ReadToEnd(index, out); }
    void InsertAt(int32_t index, const T& record) { FileArrayBase::InsertAt(index, &record); }
    // The whole contents become the n records.
    void Replace(const T* records, int32_t n) { WriteAndCut(0, records, n); }
};
