#include "store/UniqueName.h"

#include "base/Path.h"
#include "platform/OsPath.h"
#include "base/StringUtil.h"
#include "settings/Params.h"

#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace uniquename {

GModuleStatics<UniqueMgr> g_statics;

// Longest path on volumes other than the short-name kind. Linux has no 260-character
// limit; PATH_MAX bounds what a call accepts.
constexpr int LongVolumePath = PATH_MAX;
constexpr int ShortVolumePath = 80;

std::string FoldKey(const std::string& path) { return ToLower(path); }

// The cleaner of the volume's kind, and on top of it the two bytes no Linux file name
// may hold, whatever the kind's table says of them.
std::string Clean(std::string_view text, int kind)
{
    std::string name = SanitizeFileName(text, kind);
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    return name;
}

std::string Cut(const std::string& text, int length)
{
    return length <= 0 ? std::string() : text.substr(0, std::min<size_t>(text.size(), size_t(length)));
}

} // namespace uniquename

UniqueName::UniqueName(const std::string& path, bool reserve) { Set(path, reserve); }

UniqueName::~UniqueName()
{
    if (m_reserved)
        UniqueMgr::Instance().Unreserve(m_path);
}

void UniqueName::Set(const std::string& path, bool reserve)
{
    UniqueMgr& mgr = UniqueMgr::Instance();
    std::lock_guard<std::recursive_mutex> lock(mgr.m_lock);
    if (m_reserved)
        mgr.Unreserve(m_path);
    m_path = path;
    m_reserved = reserve;
    if (reserve)
        mgr.Reserve(path);
}

std::string UniqueName::Release()
{
    if (m_reserved) {
        UniqueMgr::Instance().Unreserve(m_path);
        m_reserved = false;
    }
    return m_path;
}

bool UniqueName::ReplaceWith(const std::string& source)
{
    UniqueMgr& mgr = UniqueMgr::Instance();
    std::lock_guard<std::recursive_mutex> lock(mgr.m_lock);
    if (m_reserved) {
        mgr.Unreserve(m_path);
        m_reserved = false;
    }
    const std::string target = platform::ToOsPath(m_path);
    ::unlink(target.c_str());
    return ::rename(platform::ToOsPath(source).c_str(), target.c_str()) == 0;
}

UniqueMgr& UniqueMgr::Instance()
{
    // Any thread may be the first to ask; the static's initialisation is the one
    // synchronised creation.
    static UniqueMgr* const instance = uniquename::g_statics.Get();
    return *instance;
}

void UniqueMgr::Reserve(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++m_reserved[uniquename::FoldKey(path)];
}

void UniqueMgr::Unreserve(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_reserved.find(uniquename::FoldKey(path));
    if (it != m_reserved.end() && --it->second == 0)
        m_reserved.erase(it);
}

bool UniqueMgr::IsReservedLocked(const std::string& path) const
{
    return m_reserved.count(uniquename::FoldKey(path)) != 0;
}

bool UniqueMgr::IsReserved(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return IsReservedLocked(path);
}

bool UniqueMgr::MakeUniqueName(const std::string& folder, std::string_view name, int mode, UniqueName& holder)
{
    using namespace uniquename;
    std::lock_guard<std::recursive_mutex> lock(m_lock);

    int volumeKind = VOLUME_OTHER, maxName = 13, volumePath = 0;
    ::Path(folder + "/x").GetVolumeInfo(volumeKind, maxName, volumePath);
    const int maxPath = volumeKind == VOLUME_FAT ? ShortVolumePath : LongVolumePath;
    int kind = volumeKind;
    const int64_t conversion = GetParamInt(PRM_Attachment_NameConversionMode);
    if (conversion == 2 || (conversion == 1 && kind == VOLUME_VFAT))
        kind = VOLUME_FAT;

    int extBudget = kind == VOLUME_FAT ? 5 : maxName;
    int baseBudget = kind == VOLUME_FAT ? 9 : maxName;

    std::string base(name);
    std::string ext;
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) {
        ext = base.substr(dot);
        base.erase(dot);
        if (int(ext.size()) >= extBudget)
            ext = Cut(ext, extBudget - 1);
        // A name that ends in its dot has no extension: "abc." is "abc", and ".."
        // leaves the base "." for the cleaner.
        ext = ext.size() > 1 ? "." + Clean(std::string_view(ext).substr(1), kind) : std::string();
    }
    if (kind != VOLUME_FAT)
        baseBudget = maxName - int(ext.size());
    if (int(base.size()) >= baseBudget)
        base = Cut(base, baseBudget - 1);
    // A hidden-file name such as ".profile" is all extension and stays so.
    if (!base.empty() || ext.empty())
        base = Clean(base, kind);

    const std::string dir = NormalizeDirectory(folder.c_str());
    std::string path = dir + base + ext;
    if (int(path.size()) >= maxPath) {
        const int rest = int(path.size() - base.size());
        if (maxPath - 1 >= rest) {
            baseBudget = std::min(baseBudget, maxPath - rest);
            base = Cut(base, baseBudget - 1);
            path = dir + base + ext;
        }
    }

    // Any entry takes the name, a link whose target is missing too: the exclusive create
    // and the no-replace rename refuse every entry, so a name only they would find
    // taken must not be handed out as free.
    auto taken = [&](const std::string& candidate) {
        struct stat entry;
        return ::lstat(platform::ToOsPath(candidate).c_str(), &entry) == 0 || IsReservedLocked(candidate);
    };
    bool usable = true;
    if (mode == MODE_TEST) {
        usable = !taken(path);
    } else if (mode != MODE_ACCEPT) {
        // The counter is raised after each renaming, so the 999th numbered candidate
        // ends the search as unusable even when it is free.
        unsigned n = 1, digits = 1;
        while (taken(path) && n < MaxCandidates) {
            if (n == 10 || n == 100)
                ++digits;
            char numbered[64];
            std::snprintf(numbered, sizeof numbered, "%u", n);
            path = dir + Cut(base, std::max(0, baseBudget - int(digits) - 1)) + numbered + ext;
            ++n;
        }
        usable = n < MaxCandidates;
    }
    holder.Set(path, usable);
    return usable;
}
