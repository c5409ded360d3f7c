/*
 * Keeps the paths of temporary copies in arrival order under one mutex and deletes the files on
 * request; adding a path does not prune, so callers must do that themselves.
 */
#include "content/TempFileList.h"

#include "base/ModuleStatics.h"
#include "platform/FileApi.h"
#include "settings/Params.h"

namespace tempfilelist {

GModuleStatics<TempFileList> g_statics;

} // namespace tempfilelist

TempFileList& TempFileList::Instance() { return *tempfilelist::g_statics.Get(); }

void TempFileList::Add(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_files.push_back(path);
}

void TempFileList::Prune()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Signed, so a list under the limit gives a negative excess and deletes nothing. With 7 listed
    // and a limit of 5, excess is 2; if the oldest cannot be deleted, the second and third go
    // instead.
    int64_t excess = int64_t(m_files.size()) - GetParamInt(PRM_Attachment_MaxTempFiles);
    for (auto it = m_files.begin(); excess > 0 && it != m_files.end();) {
        if (platform::DeleteFile(*it) == 0) {
            it = m_files.erase(it);
            --excess;
        } else {
            ++it;
        }
    }
}

void TempFileList::DeleteAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::string& path : m_files)
        platform::DeleteFile(path);
    m_files.clear();
}

std::vector<std::string> TempFileList::GetFiles() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_files;
}

void DeleteTempFiles()
{
    // Nothing to do when no part was ever opened.
    if (tempfilelist::g_statics.Exists())
        TempFileList::Instance().DeleteAll();
}
