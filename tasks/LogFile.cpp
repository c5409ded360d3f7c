/*
 * Keeps the error log and the task log as XML files of items, appended on the log's own thread and
 * read back by row for the views. Post collects items under one lock, a single DrainMsg moves them
 * as a batch to Append, and Append writes them over the root end tag and trims old items once
 * there are too many. A second lock guards the file, the sparse index of item positions, the count
 * and the cache, which must always describe the same file contents. Load has to open the file
 * before anything is appended or read. While a document is attached, row changes are posted to the
 * UI thread.
 */
#include "tasks/LogFile.h"

#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/RowMap.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/DamagedFile.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "settings/ProgramPaths.h"
#include "tasks/TaskMgr.h"
#include "tasks/TaskMsg.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string_view>
#include <utility>

namespace logfile {

constexpr uint32_t kMsgLogDamaged = 12391;
// Also the size of the blocks in which Trim copies the kept items.
constexpr size_t kScanChunk = 1 << 20;
constexpr size_t kReadChunk = 1 << 14;
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" ?>\n";
constexpr std::string_view kItemStart = "<item>";
constexpr std::string_view kItemEnd = "</item>\n";

// A function-local static is built on first use, so the hook can be set regardless of the order in
// which globals are initialised. Trim calls it with 1 before the new file takes the log's place
// and with 2 after.
std::function<void(int)>& TrimHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// To the UI thread: a change of a log's rows for the views of its document.
class OpRebuildLogFileMsg : public TaskMsg {
public:
    OpRebuildLogFileMsg(uint32_t kind, const RowMap& change) : m_kind(kind), m_change(change) {}
    void Execute(TaskMgr*) override
    {
        // The views get the address of m_change, the message's own copy of the change. It is valid
        // only while the message lives, so a view must not keep the pointer.
        DocKey key(m_kind);
        // Only an open document has views; none is created for the notice.
        if (DocMgrX::Get()->IsDocumentOpen(key))
            Document::NotifyByKey(key, 0, 1, 1, intptr_t(&m_change));
    }
    std::string Describe() const override { return std::string(); }

private:
    uint32_t m_kind;
    RowMap m_change;
};

std::string Escaped(const std::string& text)
{
    std::ostringstream out;
    XmlWriter writer(out);
    writer.WriteEscapedText(text);
    return out.str();
}

// Only the text is escaped; the name is written as it stands and must be a valid tag name.
void Element(std::string& out, const char* name, const std::string& text)
{
    out += '<';
    out += name;
    out += '>';
    out += Escaped(text);
    out += "</";
    out += name;
    out += '>';
}

// The start of 2004-01-01 00:00:00 local time in seconds since 1970.
int64_t Epoch2004()
{
    struct tm fields = {};
    fields.tm_year = 2004 - 1900;
    fields.tm_mon = 0;
    fields.tm_mday = 1;
    // -1 lets mktime find out itself whether daylight saving applies. The result depends on the
    // local time zone, and so do the task ids built from it.
    fields.tm_isdst = -1;
    return int64_t(mktime(&fields));
}

} // namespace logfile

using namespace logfile;

// Seconds since the start of 2004, a dot and the task id: task 7 started one minute into 2004
// becomes "60.7".
std::string FormatTaskUid(int64_t startTime, uint32_t taskId)
{
    // long is 64 bits here: the seconds are passed at their full width.
    return Format("%ld.%lu", long(startTime - Epoch2004()), (unsigned long)taskId);
}

const char* TaskResultWord(int result)
{
    switch (result) {
    case 0:
        return "success";
    case 1:
        return "failed";
    case 2:
        return "cancelled";
    default:
        return "unknown";
    }
}

// Case does not matter. Everything but the two known words reads as 1, so "unknown", written for
// an unexpected result, comes back as failed.
int ParseTaskResultWord(const std::string& word)
{
    if (strcasecmp(word.c_str(), "success") == 0)
        return 0;
    if (strcasecmp(word.c_str(), "cancelled") == 0)
        return 2;
    return 1;
}

void LogFile::SetTrimHook(std::function<void(int)> hook) { TrimHook() = std::move(hook); }

LogFile::LogFile(const char* fileName, const char* rootName, ParamId maxParam, uint32_t docKind)
    : TaskThread("logfile", -1), m_fileName(fileName), m_root(rootName), m_maxParam(maxParam), m_docKind(docKind),
      m_maximum(kMinItems)
{
}

// The thread is stopped before the members go, because a DrainMsg running on it uses the pending
// list and the file.
LogFile::~LogFile() { Stop(); }

std::string LogFile::GetPath() const { return m_path.empty() ? HomePath(m_fileName) : m_path; }

// Clamped, so a setting out of range cannot make the log keep fewer than kMinItems or more than
// kMaxItems.
void LogFile::ReadMaximum() { m_maximum = std::clamp(GetParamInt(m_maxParam), kMinItems, kMaxItems); }

// One message for every item that arrives before the log's thread gets to it.
struct LogFile::DrainMsg : TaskMsg {
    explicit DrainMsg(LogFile* log) : log(log) {}
    ~DrainMsg() override
    {
        // A message deleted unexecuted must reset the posted flag; otherwise Post would believe a
        // message is still on its way and never send another.
        if (!executed)
            log->DropPending();
    }
    void Execute(TaskMgr*) override
    {
        // Set before draining: if Append throws, the destructor then leaves alone the items that
        // arrived since.
        executed = true;
        log->DrainPending();
    }
    std::string Describe() const override { return std::string(); }
    LogFile* log;
    bool executed = false;
};

void LogFile::Post(std::string text)
{
    bool post;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_pending.push_back(std::move(text));
        // exchange returns the old flag, so only the first item after a drain posts a message and
        // later ones join its batch. The message is posted after the lock is released: if it is
        // deleted at once, its destructor runs DropPending, which takes the same mutex and would
        // deadlock.
        post = !std::exchange(m_drainPosted, true);
    }
    // A message the thread does not take is deleted at once, dropping the items.
    if (post)
        PostMsg(new DrainMsg(this));
}

void LogFile::DrainPending()
{
    std::vector<std::string> batch;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        // List and flag change under one lock, so an item is either in this batch or posts a new
        // message. The file is written after the lock is released, and threads calling Post do not
        // wait for the disk.
        batch.swap(m_pending);
        m_drainPosted = false;
    }
    Append(batch);
}

void LogFile::DropPending()
{
    std::lock_guard<std::mutex> guard(m_pendingLock);
    m_pending.clear();
    m_drainPosted = false;
}

void LogFile::PostChange(const RowMap& change)
{
    TaskMgr::Get()->PostToMainWindow(new OpRebuildLogFileMsg(m_docKind, change));
}

void LogFile::SetAttached(bool attached)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_attached = attached;
}

// The number of rows to show: the file may hold more items than the maximum until the next trim.
// GetItemCount gives the uncapped number.
int32_t LogFile::GetCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loaded ? std::min(m_count, m_maximum.load()) : 0;
}

int32_t LogFile::GetItemCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

// ---- loading

void LogFile::Load()
{
    ReadMaximum();
    std::string path = GetPath();
    // A removal killed before its rename leaves its temporary file behind (earlier
    // runs under the one name "<log>.tmp").
    platform::RemoveStaleReplacements(path);
    platform::DeleteFile(path + ".tmp");
    std::lock_guard<std::mutex> guard(m_lock);
    m_file = std::make_unique<FileArray<char>>(path);
    if (m_file->IsClosed()) {
        std::string text;
        m_file->FormatError(text, kWriteErrorMsg, strerror(int(m_file->GetLastError())));
        // Dropped before the throw, so a later Append or ReadItem finds no file and returns.
        m_file.reset();
        throw XError(MakeXErrorCode(2, 262, __LINE__), kWriteErrorMsg, text);
    }
    m_index.clear();
    m_count = 0;
    // -1 means that no item was read last, so ReadItem has to start from the index.
    m_lastRead = -1;
    m_cache.clear();
    m_cacheOrder.clear();
    // Bytes may follow the root end tag in a file written earlier; the first Append therefore cuts
    // the file behind what it writes.
    m_exactLength = false;
    if (ScanFile()) {
        m_loaded = true;
        if (m_attached) {
            RowMap change;
            change.Reset(0);
            PostChange(change);
        }
        return;
    }
    // Only a file that holds something else is kept: an empty one was never a log.
    if (m_file->GetLength() != 0)
        CopyAside();
    Recreate(0);
}

bool LogFile::ScanFile()
{
    int64_t length = int64_t(m_file->GetLength());
    // File positions are passed as 32-bit integers, so a longer file cannot be used. Like an empty
    // one it is answered with false, which leads Load to start a new log.
    if (length <= 0 || length > INT32_MAX)
        return false;
    const std::string rootStart = "<" + m_root + ">";
    const std::string rootEnd = "</" + m_root + ">";
    std::string buffer;
    int64_t base = 0;  // the file position of buffer[0]
    auto fill = [&](size_t keep) {
        // Keeps the last `keep` bytes and appends the next chunk; false at the end.
        if (base + int64_t(buffer.size()) >= length)
            return false;
        // With 100 bytes in the buffer and 10 to keep, 90 are dropped and base moves on by 90; the
        // next chunk is read from base + 10. base plus an offset in the buffer thus remains a file
        // position.
        size_t drop = buffer.size() - std::min(keep, buffer.size());
        buffer.erase(0, drop);
        base += int64_t(drop);
        int64_t at = base + int64_t(buffer.size());
        size_t n = size_t(std::min<int64_t>(int64_t(kScanChunk), length - at));
        size_t old = buffer.size();
        buffer.resize(old + n);
        return m_file->Read(int32_t(at), buffer.data() + old, int32_t(n));
    };
    if (!fill(0))
        return false;
    // The declaration (optional) and white space, then the root start tag.
    size_t pos = 0;
    auto skipSpace = [&] {
        while (pos < buffer.size() && strchr(" \t\r\n", buffer[pos]))
            ++pos;
    };
    skipSpace();
    if (buffer.compare(pos, 5, "<?xml") == 0) {
        size_t end = buffer.find("?>", pos);
        if (end == std::string::npos)
            return false;
        pos = end + 2;
        skipSpace();
    }
    if (buffer.compare(pos, rootStart.size(), rootStart) != 0)
        return false;
    pos += rootStart.size();
    int64_t lastItemEnd = base + int64_t(pos);
    if (pos < buffer.size() && buffer[pos] == '\n')
        lastItemEnd = base + int64_t(++pos);
    std::string_view itemEnd = "</item>";
    // The longest tag that must be seen whole, plus one byte for the line end behind it. For the
    // root "errorlog" that is 11 + 1 = 12.
    const size_t need = std::max(rootEnd.size(), itemEnd.size()) + 1;
    // An item runs from its start tag to the next end tag; a start tag that another
    // start tag follows before any end tag was never finished (a damaged file) and is
    // no item, nor is an end tag without its start. The readers take items by the same
    // rule, so that row n is always the n-th item counted here.
    int64_t openItem = -1;
    bool eof = false;
    for (;;) {
        size_t next = buffer.find('<', pos);
        // Too few bytes behind the '<' could hide a tag split between chunks, so more are fetched
        // with the '<' kept as the new start of the buffer. At the end of the file the same place
        // is examined again with eof set, and the short rest is taken as it is.
        if (!eof && (next == std::string::npos || buffer.size() - next < need)) {
            size_t keep = next == std::string::npos ? 0 : buffer.size() - next;
            eof = !fill(keep);
            pos = eof ? (next == std::string::npos ? buffer.size() : next) : 0;
            continue;
        }
        if (next == std::string::npos)
            break;
        std::string_view at(buffer.data() + next, buffer.size() - next);
        if (at.substr(0, kItemStart.size()) == kItemStart) {
            // A second start tag simply overwrites the first, which drops the unfinished item.
            openItem = base + int64_t(next);
            pos = next + kItemStart.size();
        } else if (at.substr(0, itemEnd.size()) == itemEnd) {
            pos = next + itemEnd.size();
            if (openItem < 0)
                continue;
            // Tested before the count goes up, so the index holds the positions of items 0,
            // kIndexStep, 2 * kIndexStep and so on. Append keeps the same rule.
            if (m_count % kIndexStep == 0)
                m_index.push_back(openItem);
            ++m_count;
            openItem = -1;
            if (pos < buffer.size() && buffer[pos] == '\n')
                ++pos;
            lastItemEnd = base + int64_t(pos);
        } else if (at.substr(0, rootEnd.size()) == rootEnd) {
            // m_endPos is where the root end tag begins, and so where the next item is written.
            m_endPos = base + int64_t(next);
            return true;
        } else {
            // Tags inside an item, such as "<date>", are passed over one '<' at a time.
            pos = next + 1;
        }
    }
    // No root end tag (the program ended in the middle of a write): the log goes on
    // behind its last whole item; an item that was only begun is dropped.
    m_endPos = lastItemEnd;
    return true;
}

void LogFile::CopyAside()
{
    std::string path = GetPath();
    std::string copy;
    // What cannot be read is kept: without a copy the file is not replaced.
    if (uint32_t error = platform::SetDamagedFileAside(path, &copy))
        throw XError(MakeXErrorCode(2, 262, __LINE__), kWriteErrorMsg,
                     FormatMsg(kWriteErrorMsg, path.c_str(), strerror(int(error))));
    std::string text = FormatMsg(kMsgLogDamaged, path.c_str(), copy.c_str());
    std::string name = Resources::GetString(11888);
    // The user is told in a message box where the damaged log was kept.
    TaskMgr::Get()->Log(TLF_MSGBOX, 0, 0, ChannelKey(), "[TASK]", name, name, text, 0);
}

// Callers hold m_lock. previousVisible is the number of rows the views showed until now, which the
// posted change resets.
void LogFile::Recreate(int32_t previousVisible)
{
    m_loaded = true;
    m_count = 0;
    m_index.clear();
    m_lastRead = -1;
    m_lastReadEnd = 0;
    m_cache.clear();
    m_cacheOrder.clear();
    if (m_attached) {
        RowMap change;
        change.Reset(previousVisible);
        PostChange(change);
    }
    std::string head(kDeclaration);
    head.append("<").append(m_root).append(">\n");
    std::string text = head;
    text.append("</").append(m_root).append(">\n");
    m_file->WriteBytesAndCut(0, text.data(), uint32_t(text.size()));
    m_exactLength = true;
    // Behind the head and before the root end tag: the first item will overwrite that tag.
    m_endPos = int64_t(head.size());
}

// ---- appending

void LogFile::Append(const std::string& text) { Append(std::vector<std::string>{text}); }

void LogFile::Append(const std::vector<std::string>& texts)
{
    if (texts.empty())
        return;
    // Read again for each batch, so a changed setting takes effect without a restart.
    ReadMaximum();
    const int32_t maximum = m_maximum;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_file)
        return;
    // The removal the batch's last item would make, made once before the batch.
    const int32_t excess = m_count + int32_t(texts.size()) - 1 - maximum;
    size_t skip = 0;
    if (excess >= kTrimExcess) {
        // Rounded down to a whole index step, because the index knows only the positions of those
        // items. For illustration, take a maximum of 1000 and a step and trim excess of 100: 1100
        // items and a batch of 50 give an excess of 149 and k = 100.
        const int32_t k = excess / kIndexStep * kIndexStep;
        // Either everything in the file goes or the index has an entry for item k, from which Trim
        // learns where the kept part begins.
        if (k >= m_count || k / kIndexStep < int32_t(m_index.size())) {
            const int32_t old = m_count;
            Trim(k);
            // Items of the batch that the removal reaches are never written.
            skip = size_t(std::max(0, k - old));
        }
    }
    if (skip >= texts.size())
        return;
    std::string bytes;
    size_t size = 0;
    for (size_t i = skip; i < texts.size(); ++i)
        size += texts[i].size() + kItemStart.size() + kItemEnd.size();
    bytes.reserve(size + m_root.size() + 4);
    std::vector<int64_t> starts;
    starts.reserve(texts.size() - skip);
    for (size_t i = skip; i < texts.size(); ++i) {
        // The batch is written at m_endPos, so its offsets in bytes turn into file positions by
        // adding it.
        starts.push_back(m_endPos + int64_t(bytes.size()));
        bytes += kItemStart;
        bytes += texts[i];
        bytes += kItemEnd;
    }
    const size_t itemBytes = bytes.size();
    bytes += "</" + m_root + ">\n";
    // The items and the end tag replace the old end tag; only a file that may run on
    // behind it needs a cut.
    if (m_exactLength) {
        // No cut is needed here: the new text ends in the same end tag and has at least one item
        // before it, so it covers the old tag completely.
        m_file->Write(int32_t(m_endPos), bytes.data(), int32_t(bytes.size()));
    } else {
        m_file->WriteBytesAndCut(int32_t(m_endPos), bytes.data(), uint32_t(bytes.size()));
        m_exactLength = true;
    }
    for (int64_t start : starts) {
        // Index and count advance after the write call has returned, so they do not run ahead of
        // the file.
        if (m_count % kIndexStep == 0)
            m_index.push_back(start);
        const int32_t before = std::min(m_count, maximum);
        ++m_count;
        if (m_attached) {
            const int32_t after = std::min(m_count, maximum);
            RowMap change;
            if (after == before)
                change.InitForRemove(before, before - 1, 1);
            else
                change.InitForInsert(before, 0, after - before);
            PostChange(change);
        }
    }
    // Advanced by the items alone, without the end tag, so that the next batch replaces the tag
    // again.
    m_endPos += int64_t(itemBytes);
}

// Removes the k oldest items by writing a shorter file and putting it in the log's place, then
// shifts all positions kept in memory. Callers hold m_lock and pass a k that is a multiple of
// kIndexStep. An empty index means there are no items, and the log is simply written anew.
void LogFile::Trim(int32_t k)
{
    const int32_t maximum = m_maximum;
    if (m_index.empty()) {
        Recreate(std::min(m_count, maximum));
        return;
    }
    k = std::min(k, m_count);
    int64_t first = m_index[0];
    // Every item goes when k reaches the count: only the head and the end tag stay.
    int64_t kept = k < m_count ? m_index[size_t(k / kIndexStep)] : m_endPos;
    // The number of bytes that fall out. If the first item begins at 40 and the first kept one at
    // 5000, it is 4960, and an m_endPos of 9000 becomes 4040.
    int64_t distance = kept - first;
    std::string path = GetPath();
    platform::FileReplacement replacement(path);
    {
        // The declaration and root start tag as they stand, the kept items, the root
        // end tag: written whole and synced before it replaces the log. Written through
        // the platform layer so that it is synced once: a record file would flush again
        // when it closes, and every sync waits for the disk even with nothing to write.
        uint32_t error = replacement.Open();
        const std::string temporary = replacement.TempPath().empty() ? path : replacement.TempPath();
        if (error)
            throw XError(MakeXErrorCode(2, 262, __LINE__), kWriteErrorMsg,
                         FormatMsg(kWriteErrorMsg, temporary.c_str(), strerror(int(error))));
        const platform::FileHandle out = replacement.Handle();
        auto fail = [&](uint32_t cause) {
            // The unfinished replacement is given up before the throw; the log itself has not been
            // touched at this point.
            replacement.Abandon();
            throw XError(MakeXErrorCode(2, 262, __LINE__), kWriteErrorMsg,
                         FormatMsg(kWriteErrorMsg, temporary.c_str(), strerror(int(cause))));
        };
        std::vector<char> block(kScanChunk);
        auto copy = [&](int64_t from, int64_t to, int64_t target) {
            while (from < to) {
                int32_t n = int32_t(std::min<int64_t>(int64_t(block.size()), to - from));
                if (!m_file->Read(int32_t(from), block.data(), n)) {
                    std::string message;
                    m_file->FormatError(message, kWriteErrorMsg, strerror(EIO));
                    replacement.Abandon();
                    throw XError(MakeXErrorCode(2, 262, __LINE__), kWriteErrorMsg, message);
                }
                size_t done = 0;
                if (!platform::WriteFileAt(out, uint64_t(target), block.data(), size_t(n), &done, &error))
                    fail(error);
                from += n;
                target += n;
            }
        };
        copy(0, first, 0);
        // The kept items land where the first item used to begin, directly behind the head.
        copy(kept, m_endPos, first);
        std::string tail = "</" + m_root + ">\n";
        size_t done = 0;
        if (!platform::WriteFileAt(out, uint64_t(m_endPos - distance), tail.data(), tail.size(), &done, &error))
            fail(error);
    }
    if (TrimHook())
        TrimHook()(1);
    // Closed before the replacement and opened again after it: a handle kept open would still
    // refer to the old file.
    m_file.reset();
    uint32_t error = replacement.Commit();
    // Opened before the error is looked at, so m_file is set again even when the exception leaves
    // this method.
    m_file = std::make_unique<FileArray<char>>(path);
    if (error)
        throw XError(MakeXErrorCode(2, 262, __LINE__), kWriteErrorMsg,
                     FormatMsg(kWriteErrorMsg, path.c_str(), strerror(int(error))));
    m_exactLength = true;
    if (TrimHook())
        TrimHook()(2);

    int32_t before = std::min(m_count, maximum);
    // Cache keys are item number plus offset, so they survive the renumbering. With k = 100, item
    // 150 becomes item 50, and 50 + 100 still finds the text stored under 150. Entries of removed
    // items are no longer asked for and leave the cache in turn.
    m_cacheOffset += k;
    m_count -= k;
    int32_t after = std::min(m_count, maximum);
    // The oldest items have the highest rows, so a shrinking log loses rows at its end. When the
    // surplus alone was removed, the visible number is unchanged and nothing is posted.
    if (m_attached && after < before) {
        RowMap change;
        change.InitForRemove(before, after, before - after);
        PostChange(change);
    }
    // The last item read is renumbered too. If it was among the removed ones the result is -1, and
    // the next read goes through the index.
    m_lastRead = std::max(-1, m_lastRead - k);
    m_lastReadEnd = m_lastRead < 0 ? 0 : m_lastReadEnd - distance;
    if (m_count == 0)  // every item went
        m_index.clear();
    else
        m_index.erase(m_index.begin(), m_index.begin() + k / kIndexStep);
    // Every remaining position moves down by the removed bytes, as m_endPos does below; a missed
    // one would make reads begin in the middle of an item.
    for (int64_t& position : m_index)
        position -= distance;
    m_endPos -= distance;
}

// ---- reading

bool LogFile::ReadItemText(int64_t pos, int32_t skip, std::string& text, int64_t& next)
{
    // One buffer for the skipped items and the wanted one: they usually share a chunk.
    // Items are taken by the scan's rule: a start tag that another start tag follows
    // before an end tag is no item.
    constexpr std::string_view itemEnd = "</item>";
    std::string buffer;
    int64_t at = pos;  // the file position behind the buffer
    auto more = [&] {
        // Reading stops before the root end tag, where the items end.
        if (at >= m_endPos)
            return false;
        int32_t n = int32_t(std::min<int64_t>(int64_t(kReadChunk), m_endPos - at));
        size_t old = buffer.size();
        buffer.resize(old + size_t(n));
        if (!m_file->Read(int32_t(at), buffer.data() + old, n)) {
            buffer.resize(old);
            return false;
        }
        at += n;
        return true;
    };
    size_t cursor = 0;
    for (;;) {
        size_t start = buffer.find(kItemStart, cursor);
        if (start == std::string::npos) {
            // After more bytes arrive the search resumes at the same cursor, so a tag split
            // between two chunks is found once it is whole.
            if (!more())
                return false;
            continue;
        }
        size_t end = buffer.find(itemEnd, start + kItemStart.size());
        size_t again = buffer.find(kItemStart, start + kItemStart.size());
        // The first start tag has no end of its own; the search goes on from the second without
        // counting an item.
        if (again != std::string::npos && (end == std::string::npos || again < end)) {
            cursor = again;
            continue;
        }
        if (end == std::string::npos) {
            if (!more())
                return false;
            continue;
        }
        end += itemEnd.size();
        size_t behind = end;
        if (behind < buffer.size() && buffer[behind] == '\n')
            ++behind;
        // Compared before it is decremented: with skip 0 the first whole item is the answer, with
        // 2 the third.
        if (skip-- == 0) {
            text.assign(buffer, start, end - start);
            // Nothing is ever removed from the front of the buffer, so its offsets count from pos.
            // next points behind the line end, where the following item starts.
            next = pos + int64_t(behind);
            return true;
        }
        cursor = behind;
    }
}

bool LogFile::ReadItem(int32_t row, XmlElement& element)
{
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_loaded || !m_file || row < 0)
            return false;
        // Row 0 is the newest item: of 10 items, row 0 is item 9 and row 9 is item 0.
        int32_t item = m_count - row - 1;
        if (item < 0 || item >= m_count)
            return false;
        int64_t key = item + m_cacheOffset;
        auto cached = m_cache.find(key);
        if (cached != m_cache.end()) {
            text = cached->second;
        } else {
            int64_t pos;
            int32_t skip;
            // Reading items in file order continues where the last one ended and spares the search
            // from the index. Any other access starts at the nearest indexed item before it: with
            // a step of 100, item 250 would use entry 2 and skip 50.
            if (m_lastRead >= 0 && item == m_lastRead + 1) {
                pos = m_lastReadEnd;
                skip = 0;
            } else {
                size_t block = size_t(item / kIndexStep);
                if (block >= m_index.size())
                    return false;
                pos = m_index[block];
                skip = item % kIndexStep;
            }
            int64_t next = pos;
            if (!ReadItemText(pos, skip, text, next))
                return false;
            m_lastRead = item;
            m_lastReadEnd = next;
            // The entry that was stored first is evicted; a hit does not renew an entry's place.
            if (m_cache.size() >= kCacheItems) {
                m_cache.erase(m_cacheOrder.front());
                m_cacheOrder.pop_front();
            }
            m_cache.emplace(key, text);
            m_cacheOrder.push_back(key);
        }
    }
    // The parsing works on a local copy of the text after the lock is released, so it does not
    // hold up the log's thread.
    std::string_view inner(text);
    if (inner.substr(0, kItemStart.size()) != kItemStart || inner.size() < kItemStart.size() + 7)
        return false;
    inner.remove_prefix(kItemStart.size());
    // 7 is the length of "</item>".
    inner.remove_suffix(7);
    element = XmlElement();
    element.Parse("item", std::string(inner).c_str());
    return true;
}

void LogFile::Close()
{
    {
        // The braces release the lock and leave the file closed before it may be deleted.
        // Afterwards Append finds no file and drops its items, and ReadItem answers false.
        std::lock_guard<std::mutex> guard(m_lock);
        m_file.reset();
        m_loaded = false;
        m_cache.clear();
        m_cacheOrder.clear();
    }
    if (GetParamBool(PRM_Online_EraseLogsOnExit))
        platform::DeleteFile(GetPath());
}

// ---- the two logs

ErrorLogFile::ErrorLogFile() : LogFile("errorlog.xml", "errorlog", PRM_Online_MaxErrorLogItems, DK_ErrorLog) {}

std::string ErrorLogFile::MakeItem(time_t time, uint32_t taskId, int32_t taskStart, const std::string& task,
                                   const std::string& server, const std::string& message)
{
    std::string item;
    Element(item, "date", AbsDate(time).FormatRfc822());
    Element(item, "taskuid", FormatTaskUid(taskStart, taskId));
    Element(item, "task", task);
    Element(item, "server", server);
    Element(item, "message", message);
    return item;
}

// The option PRM_Online_LogErrors governs both logs: TaskLogFile::Write tests it as well. The item
// is formatted on the calling thread and only the finished text is posted.
void ErrorLogFile::Write(time_t time, uint32_t taskId, int32_t taskStart, const std::string& task,
                         const std::string& server, const std::string& message)
{
    if (GetParamBool(PRM_Online_LogErrors))
        Post(MakeItem(time, taskId, taskStart, task, server, message));
}

TaskLogFile::TaskLogFile() : LogFile("tasklog.xml", "tasklog", PRM_Online_MaxTaskLogItems, DK_TaskLog) {}

std::string TaskLogFile::MakeItem(uint32_t taskId, int32_t startTime, time_t stopTime, const std::string& task,
                                  int result, const std::string& message)
{
    std::string item;
    Element(item, "taskuid", FormatTaskUid(startTime, taskId));
    Element(item, "task", task);
    Element(item, "result", TaskResultWord(result));
    Element(item, "message", message);
    Element(item, "startdate", AbsDate(time_t(startTime)).FormatRfc822());
    Element(item, "stopdate", AbsDate(stopTime).FormatRfc822());
    return item;
}

void TaskLogFile::Write(uint32_t taskId, int32_t startTime, time_t stopTime, const std::string& task, int result,
                        const std::string& message)
{
    if (GetParamBool(PRM_Online_LogErrors))
        Post(MakeItem(taskId, startTime, stopTime, task, result, message));
}

// ---- documents and readers

namespace logfile {

template <class Doc>
class LogDocIndexEntry : public DocIndexEntry {
public:
    // Holds a function instead of the log itself: the entries below are globals, built before the
    // program runs, and the log is looked up when a document is created.
    LogDocIndexEntry(uint32_t kind, LogFile& (*log)()) : DocIndexEntry(kind), m_log(log) {}
    Document* CreateDocument(const DocKey&) override { return new Doc(&m_log()); }

private:
    LogFile& (*m_log)();
};

LogFile& ErrorLogOfTaskMgr() { return GetTaskLogs().GetErrorLog(); }
LogFile& TaskLogOfTaskMgr() { return GetTaskLogs().GetTaskLog(); }

LogDocIndexEntry<ErrorLogDoc> g_errorLogIndexEntry(DK_ErrorLog, &ErrorLogOfTaskMgr);
LogDocIndexEntry<TaskLogDoc> g_taskLogIndexEntry(DK_TaskLog, &TaskLogOfTaskMgr);

const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 to a date of the Gregorian calendar. Years are counted from March, so a
// leap day is the last day of its year. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and
// doe 135080; 4 * 146097 + 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

} // namespace logfile

// Row changes are posted only between this call and the destructor's, that is while somebody can
// show them.
LogDoc::LogDoc(LogFile* log) : m_log(log) { m_log->SetAttached(true); }

LogDoc::~LogDoc() { m_log->SetAttached(false); }

ErrorLogDocView::ErrorLogDocView() : View(DocKey(DK_ErrorLog)) {}

TaskLogDocView::TaskLogDocView() : View(DocKey(DK_TaskLog)) {}

int64_t ParseLogDate(const std::string& text)
{
    char weekday[4] = {}, month[4] = {}, sign = 0;
    int day, year, hour, minute, second, zoneHours, zoneMinutes;
    // All ten fields must be found. The widths keep the two words within their four-byte arrays,
    // terminator included.
    if (sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d %c%2d%2d", weekday, &day, month, &year, &hour, &minute,
               &second, &sign, &zoneHours, &zoneMinutes) != 10 ||
        (sign != '+' && sign != '-'))
        return 0;
    int m = 0;
    while (m < 12 && strcmp(MonthNames[m], month) != 0)
        ++m;
    // m is 12 when the month name matched none of the English ones, and second 60 is let through
    // for a leap second. The answer 0 stands for a date that cannot be read.
    if (m == 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || year < 1970)
        return 0;
    int64_t seconds = DaysFromCivil(year, unsigned(m + 1), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
    int64_t offset = (zoneHours * 60 + zoneMinutes) * 60;
    // The text gives local time, so an eastern offset is subtracted: "Fri, 2 Jan 1970 01:00:00
    // +0100" is 86400 + 3600 - 3600 = 86400.
    return sign == '+' ? seconds - offset : seconds + offset;
}

// Returns false without touching out when there is no document or the row cannot be read, for
// instance because a trim has shortened the log since the view counted its rows.
bool ReadErrorLogItem(LogDoc* doc, int32_t row, ErrorLogRecord& out)
{
    XmlElement item;
    if (!doc || !doc->GetLog()->ReadItem(row, item))
        return false;
    out.date = ParseLogDate(item.GetAttr("date"));
    out.taskuid = item.GetAttr("taskuid");
    out.task = item.GetAttr("task");
    out.server = item.GetAttr("server");
    out.message = item.GetAttr("message");
    return true;
}

bool ReadTaskLogItem(LogDoc* doc, int32_t row, TaskLogRecord& out)
{
    XmlElement item;
    if (!doc || !doc->GetLog()->ReadItem(row, item))
        return false;
    out.taskuid = item.GetAttr("taskuid");
    out.task = item.GetAttr("task");
    // The result is stored as a word and turned back into its number here.
    out.result = ParseTaskResultWord(item.GetAttr("result"));
    out.message = item.GetAttr("message");
    out.start = ParseLogDate(item.GetAttr("startdate"));
    out.stop = ParseLogDate(item.GetAttr("stopdate"));
    return true;
}
