// File transactions: a file rewritten as a whole is written under a new name in the
// data directory and then put in the place of the old one, optionally keeping the
// old contents as a backup until the caller is satisfied.
//
// At no instant is the primary file missing or partly written: the new file is
// synced, the backup is a second name of the old file (a hard link), and the new file
// is renamed over the primary in one step, after which the folder is synced. A crash
// at any point leaves either the old or the new contents under the primary name.
//
// Use: construct, write and close the file at GetNewPath, CommitAndFinish (or Commit,
// check the reopened file, Finish), destroy. Destroying an unfinished transaction
// undoes it. Failures are results, never exceptions.
#pragma once

#include "platform/FileApi.h"

#include <cstdint>
#include <string>

// The report of a transaction step that failed: path, step name, system error.
inline constexpr uint32_t kStepFailedMsg = 11304;

// The last steps of every replacement: the new file synced (through its open handle
// when one is given, which also sees a write-back that failed before: the system
// reports that once per open file), renamed over the primary (tried again while the
// error may pass) and the folder synced. 0, or the error with *step naming the step
// that failed; the new file is then left where it was.
uint32_t PutNewFileInPlace(const std::string& newPath, const std::string& primaryPath, platform::FileHandle open,
                           const char** step);

// A new-file name that file transactions use in the data directory ("*.EXT": every
// name with that extension). Its owner registers it with a static of this type, so
// that the start-up knows what a killed run may have left under it.
class StaleTransactionName {
public:
    explicit StaleTransactionName(const char* name);
};

// Removes from the data directory the new files that transactions of a killed run
// never put in place (the registered names), the copies that a replace or link
// across file systems left, and the temporaries of whole-file replacements
// (platform/FileReplace.h) that no writer holds. Backups stay: one may hold the only
// whole copy of a file.
// Called at start-up, before anything opens a file there.
void RemoveStaleTransactionFiles();

class FileTransBase {
public:
    // The backup and new names are file names in the data directory; a null backup
    // name keeps no backup.
    FileTransBase(const std::string& primaryPath, const char* backupName, const char* newName);
    // Deletes a replacement that was never committed. A class that closes and reopens
    // a file calls Rollback in its own destructor, while its file is still reachable.
    virtual ~FileTransBase();
    FileTransBase(const FileTransBase&) = delete;
    FileTransBase& operator=(const FileTransBase&) = delete;

    const std::string& GetNewPath() const { return m_newPath; }

    // Puts the new file in the place of the primary; on failure fills errorText
    // (when given) with message 11304 naming the failed step. The primary file object
    // is reopened either way.
    bool Commit(std::string* errorText);
    // After a commit: deletes the backup when asked to, and ends the transaction.
    void Finish(bool deleteBackup);
    bool CommitAndFinish(std::string* errorText, bool deleteBackup);
    // Not committed: deletes the new file. Committed but not finished, with a backup:
    // puts the backup back in place.
    void Rollback();

protected:
    virtual void CloseFile() = 0;
    virtual void ReopenFile(const std::string& path) = 0;

private:
    enum State { kOpen = 0, kCommitted = 1, kFinished = 2 };

    State m_state = kOpen;
    std::string m_primaryPath;
    std::string m_backupPath;
    std::string m_newPath;
};

// A transaction over a file object that must be closed while its file is replaced:
// a record file (FileArray<T>, a partition file) or a block file.
template <class T>
class FileTransaction : public FileTransBase {
public:
    FileTransaction(T& file, const char* backupName, const char* newName)
        : FileTransBase(Settled(file).GetPath(), backupName, newName), m_file(&file)
    {
    }
    ~FileTransaction() override { Rollback(); }

protected:
    void CloseFile() override { m_file->Close(); }
    void ReopenFile(const std::string& path) override
    {
        if constexpr (requires { m_file->Reopen(path); })
            m_file->Reopen(path);
        else
            m_file->Open(path);
    }

private:
    // A file whose own replacement is still being put in place finishes it first: its
    // new name is the one this transaction writes, and a failure of it fails this
    // transaction before anything is written.
    static T& Settled(T& file)
    {
        if constexpr (requires { file.SettleReplace(); })
            file.SettleReplace();
        return file;
    }

    T* m_file;
};
