/*
 * Replaces a whole file by syncing a newly written one and renaming it over the primary name.
 * Commit closes the file object, links the old contents to the backup name if one is wanted, swaps
 * the files and reopens; Finish or Rollback then settles the backup. The state decides what
 * Rollback and the destructor still have to undo. Separately, the names registered through
 * StaleTransactionName tell the start-up clean-up which leftovers to delete.
 */
#include "store/FileTransaction.h"

#include "base/Format.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/OsPath.h"
#include "platform/SystemError.h"
#include "settings/ProgramPaths.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

constexpr int kTries = 10;
constexpr auto kRetryPause = std::chrono::milliseconds(500);

// Errors that waiting cannot clear; everything else (a file busy for a moment, an
// interrupted call, a full disk being cleaned up) is worth the ten tries.
bool IsLasting(uint32_t err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case EXDEV:
    case EINVAL:
    case EEXIST:
    case ENAMETOOLONG:
    case ELOOP:
        return true;
    default:
        return false;
    }
}

// Op returns 0 or an errno value. An error that IsLasting does not list and that persists costs
// about 5 seconds (ten pauses of 500 ms) before it is returned.
template <class Op>
uint32_t Retried(Op op)
{
    uint32_t err = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        err = op();
        if (err == 0 || IsLasting(err))
            return err;
        std::this_thread::sleep_for(kRetryPause);
    }
    return err;
}

uint32_t DeleteRetried(const std::string& path)
{
    return Retried([&] { return platform::DeleteFile(path); });
}

// The list is created on first use, so statics in other source files can register in whatever
// order they are initialized. It keeps the pointers, not copies of the text.
std::vector<const char*>& StaleNames()
{
    static std::vector<const char*> names;
    return names;
}

bool IsStaleName(const char* file)
{
    for (const char* name : StaleNames()) {
        // For "*.EXT" the tail is ".EXT", 4 characters: "a.ext" matches from offset 1, whatever
        // its case, while a file named just ".ext" is not longer than the tail and stays. Names
        // without the star must match exactly.
        if (name[0] == '*') {
            size_t n = strlen(file), tail = strlen(name + 1);
            if (n > tail && strcasecmp(file + n - tail, name + 1) == 0)
                return true;
        } else if (strcmp(file, name) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

uint32_t PutNewFileInPlace(const std::string& newPath, const std::string& primaryPath, platform::FileHandle open,
                           const char** step)
{
    // What the rename publishes must be on the disk before the name is.
    uint32_t err = 0;
    if (open != platform::kInvalidFile)
        platform::FlushFile(open, &err);
    else
        err = platform::SyncFileAt(newPath);
    if (!err)
        err = Retried([&] { return platform::ReplaceFile(newPath, primaryPath); });
    if (err) {
        *step = "rename new";
        return err;
    }
    platform::SyncDirectoryOf(primaryPath);
    return 0;
}

StaleTransactionName::StaleTransactionName(const char* name) { StaleNames().push_back(name); }

void RemoveStaleTransactionFiles()
{
    const std::string home = HomePath();
    platform::RemoveStaleCopies(home);
    platform::RemoveStaleReplacementsIn(home);
    std::vector<std::string> stale;
    if (DIR* dir = opendir(platform::ToOsPath(home).c_str())) {
        while (dirent* entry = readdir(dir))
            if (IsStaleName(entry->d_name))
                stale.push_back(platform::FromOsPath(entry->d_name));
        closedir(dir);
    }
    // Deleting waits until the directory is closed, so the listing does not change while it is
    // read.
    for (const std::string& name : stale)
        platform::DeleteFile(HomePath(name));
}

FileTransBase::FileTransBase(const std::string& primaryPath, const char* backupName, const char* newName)
    : m_primaryPath(primaryPath),
      m_backupPath(backupName ? HomePath(backupName) : std::string()),
      m_newPath(HomePath(newName))
{
}

// Works by path alone: CloseFile and ReopenFile belong to the derived part, which is already
// destroyed here.
FileTransBase::~FileTransBase()
{
    if (m_state == kOpen)
        DeleteRetried(m_newPath);
}

bool FileTransBase::Commit(std::string* errorText)
{
    CloseFile();
    const char* step = nullptr;
    uint32_t err = 0;
    bool backup = !m_backupPath.empty();
    if (backup) {
        // The old contents get a second name; the primary name stays in place.
        err = DeleteRetried(m_backupPath);
        if (err)
            step = "delete backup";
        else if ((err = Retried([&] { return platform::LinkFile(m_primaryPath, m_backupPath); })))
            step = "rename primary";
    }
    if (!step) {
        err = PutNewFileInPlace(m_newPath, m_primaryPath, platform::kInvalidFile, &step);
        if (err) {
            // The primary name still holds the old contents, so their second name is not needed.
            // The state stays kOpen, which leaves the new file to Rollback or the destructor.
            if (backup)
                platform::DeleteFile(m_backupPath);
        } else {
            m_state = kCommitted;
        }
    }
    ReopenFile(m_primaryPath);
    if (step && errorText)
        *errorText = FormatMsg(kStepFailedMsg, m_primaryPath.c_str(), step, FormatSystemError(err).c_str());
    return !step;
}

void FileTransBase::Finish(bool deleteBackup)
{
    if (m_state != kCommitted)
        return;
    if (deleteBackup && !m_backupPath.empty())
        DeleteRetried(m_backupPath);
    // From here on neither Rollback nor the destructor touches a file, and a backup that was not
    // deleted stays on the disk.
    m_state = kFinished;
}

bool FileTransBase::CommitAndFinish(std::string* errorText, bool deleteBackup)
{
    bool ok = Commit(errorText);
    if (ok)
        Finish(deleteBackup);
    return ok;
}

// A committed replacement without a backup cannot be undone and is left as it is.
void FileTransBase::Rollback()
{
    if (m_state == kOpen) {
        DeleteRetried(m_newPath);
    } else if (m_state == kCommitted && !m_backupPath.empty()) {
        CloseFile();
        if (Retried([&] { return platform::ReplaceFile(m_backupPath, m_primaryPath); }) == 0)
            platform::SyncDirectoryOf(m_primaryPath);
        ReopenFile(m_primaryPath);
        // Open again, so that a further Rollback, such as the one in ~FileTransaction, does not
        // try to restore the backup a second time.
        m_state = kOpen;
    }
}
