// Unique file names: a name from outside (an attachment's name, a subject) turned into
// one that the target volume accepts and that neither exists nor is reserved by
// another writer at the same moment. Reservations live in one process-wide list until
// their holder lets them go, so two threads never receive the same name.
#pragma once

#include "base/ModuleStatics.h"

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class UniqueName {
public:
    UniqueName() = default;
    // Holds the path; with `reserve` the path also joins the reserved list.
    UniqueName(const std::string& path, bool reserve);
    ~UniqueName();
    UniqueName(const UniqueName&) = delete;
    UniqueName& operator=(const UniqueName&) = delete;

    const std::string& Path() const { return m_path; }
    bool IsReserved() const { return m_reserved; }

    // Gives up the reservation (once the file exists) and returns the path, which the
    // holder keeps.
    std::string Release();
    // Puts the file at `source` in place under the reserved name: any file already
    // there is deleted first. The reservation ends either way; false when the rename
    // failed.
    bool ReplaceWith(const std::string& source);

private:
    friend class UniqueMgr;
    void Set(const std::string& path, bool reserve);

    bool m_reserved = false;
    std::string m_path;
};

class UniqueMgr {
public:
    enum Mode {
        MODE_NUMBER = 0,  // number the name until it is free
        MODE_TEST = 1,    // only test the cleaned name
        MODE_ACCEPT = 2,  // take the cleaned name without testing
    };
    // Numbered candidates tried at most; the last one is never reported usable.
    static constexpr unsigned MaxCandidates = 1000;

    static UniqueMgr& Instance();

    // Builds the full path for `name` in `folder` into `holder` and reports whether it
    // is usable; a usable path is also reserved in the holder. An unusable one is
    // still put in the holder, without a reservation.
    bool MakeUniqueName(const std::string& folder, std::string_view name, int mode, UniqueName& holder);

    bool IsReserved(const std::string& path);

private:
    friend class UniqueName;
    friend class GModuleStatics<UniqueMgr>;
    UniqueMgr() = default;

    void Reserve(const std::string& path);
    void Unreserve(const std::string& path);
    bool IsReservedLocked(const std::string& path) const;

    std::recursive_mutex m_lock;
    // Case-folded path -> how many holders reserve it.
    std::unordered_map<std::string, unsigned> m_reserved;
};
