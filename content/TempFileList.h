// The temporary copies of attachments opened in other programs. A launched part that
// had no saved file is decoded into the program's private temporary directory; the
// copy has to live while its program reads it, so it is kept in this list until more
// than MaxTempFiles copies are listed (the oldest go first) or the program ends.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class TempFileList {
public:
    static TempFileList& Instance();

    // Appends the path (the newest copy).
    void Add(const std::string& path);
    // Deletes the oldest copies while more than MaxTempFiles are listed; a copy that
    // cannot be deleted stays listed and does not count as deleted.
    void Prune();
    // Tries to delete every listed copy; failures are ignored.
    void DeleteAll();
    std::vector<std::string> GetFiles() const;

private:
    template <class T>
    friend class GModuleStatics;
    TempFileList() = default;

    mutable std::mutex m_lock;
    std::vector<std::string> m_files;  // oldest first
};

// The shut-down's step that removes the copies.
void DeleteTempFiles();
