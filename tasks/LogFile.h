// The two XML logs of the background tasks, errorlog.xml (one item per error line of
// a task) and tasklog.xml (one item per finished task), each kept by a thread of its
// own. The format, which other programs and older runs read:
//
//   <?xml version="1.0" ?>\n
//   <root>\n
//   <item><child>text</child>...</item>\n      one line per item, oldest first
//   </root>\n
//
// Line breaks are single line feeds; children follow each other without white space;
// texts are escaped by the program's XML writer (UTF-8). New items go directly before
// the root end tag.
//
// The log keeps at most a maximum number of items (a parameter clamped to [10,
// 1000000]); old items are removed only in whole blocks of 64 and only once 256 items
// above the maximum have gathered, so the file is not rewritten at every append. The
// kept items are written to a temporary file beside the log and renamed over it
// (platform/FileReplace.h), so a process killed during the removal leaves either the
// old log or the new one.
//
// Items posted while the log's thread is busy wait together and are appended as one
// batch: one write, and at most one removal (one synced replacement of the file) for
// the whole batch, however many items it holds.
//
// Rows for the task monitor are numbered from the newest item (row 0). Reading a row
// costs at most one read at an indexed position (every 64th item's position is kept)
// plus up to 63 skipped items, and nothing for rows read in sequence or cached.
//
// Threads: Append and Load run on the log's thread; the UI thread reads rows; both
// take the log's lock around the counters, the index, the cache and the last-read
// position.
#pragma once

#include "settings/XmlTree.h"
#include "store/Document.h"
#include "store/FileArray.h"
#include "tasks/TaskServices.h"
#include "tasks/TaskThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum ParamId : int32_t;
class RowMap;

// "%ld.%lu": the start time in seconds since 2004-01-01 00:00:00 local time, and the
// task's id; the error lines of one run of a task carry the taskuid of its task-log item.
std::string FormatTaskUid(int64_t startTime, uint32_t taskId);

// The result words of the task log: "success", "failed", "cancelled", "unknown".
const char* TaskResultWord(int result);
// Without regard to case; anything else reads as failed (1).
int ParseTaskResultWord(const std::string& word);

class LogFile : public TaskThread {
public:
    static constexpr int32_t kIndexStep = 64;     // every 64th item's position is kept
    static constexpr int32_t kTrimExcess = 256;   // items above the maximum before a removal
    static constexpr size_t kCacheItems = 100;    // item texts kept for the readers
    static constexpr int32_t kMinItems = 10;
    static constexpr int32_t kMaxItems = 1000000;

    LogFile(const char* fileName, const char* rootName, ParamId maxParam, uint32_t docKind);
    ~LogFile() override;

    // Any thread: hands one item's inner text (its children) to the log's thread.
    void Post(std::string text);

    // ---- UI side, each under the lock
    void SetAttached(bool attached);
    // The visible count: min(item count, maximum); 0 until loaded.
    int32_t GetCount();
    // The item of the row (0: the newest) parsed into element ("item" with its
    // children). False when nothing was read.
    bool ReadItem(int32_t row, XmlElement& element);

    // ---- on the log's thread (or its owner's while the thread is not running)
    // Reads the file: counts its items and indexes them; a file that is not a log is
    // copied aside and replaced by an empty log.
    void Load();
    void Append(const std::string& text);
    // The items in order, as if appended one by one, except that old items are
    // removed at most once, for the whole batch: when the batch's last item finds
    // 256 or more items above the maximum, the oldest whole blocks of 64 of that
    // excess go, whether they were in the file or in the batch.
    void Append(const std::vector<std::string>& texts);
    // Closes the file; deletes it when EraseLogsOnExit is on.
    void Close();

    // The file's full path: the data directory's file unless one was set (before Load).
    std::string GetPath() const;
    void SetPath(const std::string& path) { m_path = path; }
    const std::string& GetRootName() const { return m_root; }
    uint32_t GetDocKind() const { return m_docKind; }
    int32_t GetMaximum() const { return m_maximum.load(); }
    int32_t GetItemCount();

    // Tests: called inside a removal of old items, with 1 once the kept items are
    // written to the temporary file and 2 once it has replaced the log.
    static void SetTrimHook(std::function<void(int)> hook);

protected:
    void Init() override { Load(); }
    void Exit() override { Close(); }

private:
    void Recreate(int32_t previousVisible);
    // Removes the oldest k items (all of them when k reaches the count).
    void Trim(int32_t k);
    struct DrainMsg;
    // On the log's thread: appends what was posted since the last batch.
    void DrainPending();
    // The batch's message was dropped unexecuted (the thread takes no more messages).
    void DropPending();
    void ReadMaximum();
    bool ScanFile();
    void CopyAside();
    // Skips `skip` items from pos and takes the next one up to and including its end
    // tag; next is the position behind its line. False at the end.
    bool ReadItemText(int64_t pos, int32_t skip, std::string& text, int64_t& next);
    void PostChange(const RowMap& change);

    std::string m_fileName;
    std::string m_root;
    ParamId m_maxParam;
    uint32_t m_docKind;
    std::string m_path;
    std::unique_ptr<FileArray<char>> m_file;
    int64_t m_endPos = 0;  // where the root end tag starts

    std::mutex m_lock;
    bool m_loaded = false;
    bool m_attached = false;
    int32_t m_count = 0;
    std::vector<int64_t> m_index;
    int32_t m_lastRead = -1;   // the item last read, and the position behind it
    int64_t m_lastReadEnd = 0;
    std::map<int64_t, std::string> m_cache;  // by item number + m_cacheOffset
    std::deque<int64_t> m_cacheOrder;
    int64_t m_cacheOffset = 0;
    std::atomic<int32_t> m_maximum;
    // The file ends right behind the root end tag: appends need no cut.
    bool m_exactLength = false;

    std::mutex m_pendingLock;
    std::vector<std::string> m_pending;
    bool m_drainPosted = false;
};

// errorlog.xml: {date, taskuid, task, server, message}.
class ErrorLogFile : public LogFile {
public:
    ErrorLogFile();
    ~ErrorLogFile() override { Stop(); }
    // Nothing while LogErrors is off.
    void Write(time_t time, uint32_t taskId, int32_t taskStart, const std::string& task, const std::string& server,
               const std::string& message);
    static std::string MakeItem(time_t time, uint32_t taskId, int32_t taskStart, const std::string& task,
                                const std::string& server, const std::string& message);
};

// tasklog.xml: {taskuid, task, result, message, startdate, stopdate}.
class TaskLogFile : public LogFile {
public:
    TaskLogFile();
    ~TaskLogFile() override { Stop(); }
    // Nothing while LogErrors is off.
    void Write(uint32_t taskId, int32_t startTime, time_t stopTime, const std::string& task, int result,
               const std::string& message);
    static std::string MakeItem(uint32_t taskId, int32_t startTime, time_t stopTime, const std::string& task,
                                int result, const std::string& message);
};

// The task manager's two logs as its log writer.
class TaskLogs : public TaskLogWriter {
public:
    ErrorLogFile& GetErrorLog() { return m_errorLog; }
    TaskLogFile& GetTaskLog() { return m_taskLog; }
    void WriteError(time_t time, uint32_t taskId, int32_t taskStart, const std::string& task,
                    const std::string& server, const std::string& message) override
    {
        m_errorLog.Write(time, taskId, taskStart, task, server, message);
    }
    void WriteTask(uint32_t taskId, int32_t taskStart, time_t stopTime, const std::string& task, int result,
                   const std::string& message) override
    {
        m_taskLog.Write(taskId, taskStart, stopTime, task, result, message);
    }

private:
    ErrorLogFile m_errorLog;
    TaskLogFile m_taskLog;
};

// ---- what the task monitor reads

struct ErrorLogRecord {
    int64_t date = 0;  // seconds since 1970; 0 when the text does not parse
    std::string taskuid;
    std::string task;
    std::string server;
    std::string message;
};

struct TaskLogRecord {
    std::string taskuid;
    int64_t start = 0;  // seconds since 1970
    int64_t stop = 0;
    std::string task;
    int result = 1;     // 0 success, 1 failed, 2 cancelled
    std::string message;
};

// The log document of one log: the log counts as attached while it exists. Change
// notices reach its views as (1, 1, const RowMap*).
class LogDoc : public Document {
public:
    explicit LogDoc(LogFile* log);
    ~LogDoc() override;
    LogFile* GetLog() const { return m_log; }
    int32_t GetCount() const { return m_log->GetCount(); }

private:
    LogFile* m_log;
};

class ErrorLogDoc : public LogDoc {
public:
    using LogDoc::LogDoc;
};

class TaskLogDoc : public LogDoc {
public:
    using LogDoc::LogDoc;
};

class ErrorLogDocView : public View {
public:
    ErrorLogDocView();
    ErrorLogDoc* GetDoc() const { return static_cast<ErrorLogDoc*>(GetDocument()); }
};

class TaskLogDocView : public View {
public:
    TaskLogDocView();
    TaskLogDoc* GetDoc() const { return static_cast<TaskLogDoc*>(GetDocument()); }
};

bool ReadErrorLogItem(LogDoc* doc, int32_t row, ErrorLogRecord& out);
bool ReadTaskLogItem(LogDoc* doc, int32_t row, TaskLogRecord& out);

// Seconds since 1970 of the RFC 822 dates the logs write ("Mon, 01 Mar 2010
// 12:00:00 +0100"); 0 for any other text.
int64_t ParseLogDate(const std::string& text);

// The task manager's logs (created with it).
TaskLogs& GetTaskLogs();
