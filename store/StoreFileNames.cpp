/*
 * Matches directory entries to the store's exact file names without regard to case and renames
 * those spelled otherwise. The directory is listed once up front; a set of the names present,
 * extended after each rename, decides whether a target is still free. A listing that fails counts
 * as nothing renamed.
 */
#include "store/StoreFileNames.h"

#include "base/Format.h"
#include "base/StartLog.h"
#include "base/StringUtil.h"
#include "platform/DirList.h"

#include <cctype>
#include <set>
#include <vector>

namespace storefilenames {

const char* const kFixedNames[] = {"folders.dat", "grpprops.dat", "GROUPS.DAT", "GROUPS.IDX", "RANGES.DAT"};

// Eight hex digits and ".idx" or ".dat", in any case: a folder's index or data file.
bool IsFolderFileName(const std::string& name)
{
    // The length test comes first: it makes name[8] valid and leaves exactly four characters for
    // the extension.
    if (name.size() != 12 || name[8] != '.')
        return false;
    for (int i = 0; i < 8; ++i)
        if (!isxdigit((unsigned char)name[i]))
            return false;
    const std::string ext = name.substr(8);
    return StrICmp(ext.c_str(), ".idx") == 0 || StrICmp(ext.c_str(), ".dat") == 0;
}

} // namespace storefilenames

using namespace storefilenames;

std::string ExactStoreFileName(const std::string& name)
{
    // The fixed names come from the table because their case differs; a folder file is
    // upper-cased, so "0000002a.idx" gives "0000002A.IDX".
    for (const char* fixed : kFixedNames)
        if (StrICmp(name.c_str(), fixed) == 0)
            return fixed;
    return IsFolderFileName(name) ? ToUpper(name) : std::string();
}

int NormalizeStoreFileNames(const std::string& directory)
{
    std::vector<platform::FindRecord> entries;
    if (!platform::ListDirectory(directory, entries))
        return 0;
    std::set<std::string> present;
    for (const platform::FindRecord& entry : entries)
        present.insert(entry.name);
    const std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    int renamed = 0;
    for (const platform::FindRecord& entry : entries) {
        if (entry.directory)
            continue;
        const std::string exact = ExactStoreFileName(entry.name);
        // With both "folders.dat" and "FOLDERS.DAT" listed, the second stays as it is.
        if (exact.empty() || exact == entry.name || present.count(exact))
            continue;
        if (platform::RenameNoReplace(dir + entry.name, dir + exact) == 0) {
            present.insert(exact);
            ++renamed;
            StartLog::Write(Format("Store file %s renamed to %s", entry.name.c_str(), exact.c_str()));
        }
    }
    return renamed;
}
