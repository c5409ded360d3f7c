// Whole-file replacement: a file's new contents are written under a temporary name
// of their own in the file's folder, synced, and renamed over the file; then the
// folder is synced. A reader, and a process killed at any instant, find either the
// old file or the new one under the name, never a mix or nothing.
//
// The temporary name is "<name>.pelbo-XXXXXX.tmp" (six random letters or digits; a
// name too long for that is cut on a character's boundary first), created new
// (O_EXCL, no link followed), so it never meets a file of the user's and two writers
// never share one. The writer holds a lock on it (flock) from its creation until it
// is renamed or removed: a temporary of that form that nobody holds was left by a
// killed process. Such leftovers of a target are removed when its next replacement
// opens (Open) and when its owner opens the target (RemoveStaleReplacements); those
// of a whole folder by RemoveStaleReplacementsIn (the data directory at start-up).
//
// Paths are the program's ANSI text (converted by ToOsPath). Error codes are errno
// values, 0 for none.
#pragma once

#include "platform/FileApi.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum ReplaceFlags : unsigned {
    kReplaceDefault = 0,
    // The new file gets the old file's permission bits (a new target: 0600).
    kReplaceKeepMode = 1,
    // A symbolic link at the path stays a link: the file it names is replaced.
    kReplaceFollowLink = 2,
    // The path is the system's already (UTF-8), not the program's text.
    kReplaceOsPath = 4,
};

class FileReplacement {
public:
    // newMode: the permission bits of the new file (unless kReplaceKeepMode finds an
    // old one).
    explicit FileReplacement(const std::string& target, unsigned flags = kReplaceDefault, unsigned newMode = 0600);
    // A replacement not committed is abandoned: the target stays as it was.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file (mode 0600), after removing the target's leftovers.
    // 0 or the error.
    uint32_t Open();
    bool IsOpen() const { return m_fd >= 0; }
    // The temporary file, open for writing at its end.
    FileHandle Handle() const { return m_fd; }
    // The temporary's path, to name it when writing it fails; the target as replaced
    // (the file a link names, with kReplaceFollowLink). Both in the form the path was
    // given in.
    const std::string& TempPath() const { return m_tempPath; }
    const std::string& TargetPath() const { return m_targetPath; }

    // Appends the bytes; false once a write failed (Error tells why).
    bool Write(std::string_view bytes);
    // The first error met: of Open, a write or Commit.
    uint32_t Error() const { return m_error; }

    // Syncs the temporary file, renames it over the target and syncs the folder. 0,
    // or the error of the step that failed: the target is then as it was and the
    // temporary gone. A replacement whose write failed commits nothing.
    uint32_t Commit();
    // Removes the temporary; the target stays as it was.
    void Abandon();

private:
    void Fail(uint32_t error);

    std::string m_requested;
    std::string m_targetPath;
    std::string m_tempPath;
    unsigned m_flags;
    unsigned m_newMode;
    int m_fd = -1;
    uint32_t m_error = 0;
    bool m_committed = false;
};

// The whole file in one call: 0 or the error (the target then as it was).
uint32_t ReplaceWholeFile(const std::string& target, std::string_view bytes, unsigned flags = kReplaceDefault,
                          unsigned newMode = 0600);

// Removes the temporaries of the target's replacements that no writer holds
// (flags: kReplaceOsPath).
void RemoveStaleReplacements(const std::string& target, unsigned flags = kReplaceDefault);
// Removes every temporary of a replacement in the folder that no writer holds.
void RemoveStaleReplacementsIn(const std::string& folder, unsigned flags = kReplaceDefault);
// Whether a file name has the form of a replacement's temporary (of any target).
bool IsReplacementTempName(std::string_view name);

} // namespace platform
