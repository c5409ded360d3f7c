// The sort keys of folders closed lately. A key names the stored message it was made
// from (its first block and Message-ID hash); the data file's size and write time,
// taken when the folder closed, tell that no block has changed since.
#include "articles/sort/ArticleSorters.h"

#include "platform/FileInfo.h"

#include <deque>
#include <mutex>
#include <utility>

namespace keptsortkeys {

struct KeptFolder {
    uint32_t folder;
    platform::FileInfo data;
    std::shared_ptr<SortKeyCache> keys;
};

struct KeptFolders {
    std::mutex lock;
    // The most recently closed last.
    std::deque<KeptFolder> folders;
};

KeptFolders& TheKeptFolders()
{
    static KeptFolders kept;
    return kept;
}

// Takes the folder's entry out of the list.
std::shared_ptr<SortKeyCache> Remove(KeptFolders& kept, uint32_t folder, platform::FileInfo* data)
{
    for (auto at = kept.folders.begin(); at != kept.folders.end(); ++at) {
        if (at->folder == folder) {
            std::shared_ptr<SortKeyCache> keys = std::move(at->keys);
            if (data)
                *data = at->data;
            kept.folders.erase(at);
            return keys;
        }
    }
    return nullptr;
}

} // namespace keptsortkeys

using namespace keptsortkeys;

void SortKeyCache::KeepForFolder(uint32_t folder, const std::string& dataPath, std::shared_ptr<SortKeyCache> keys)
{
    platform::FileInfo data;
    const bool keep = keys && (keys->GetCount(SubjectKeys) || keys->GetCount(AuthorKeys)) &&
                      platform::GetFileInfo(dataPath.c_str(), data) && !data.directory;
    // What goes is freed outside the lock.
    std::shared_ptr<SortKeyCache> dropped, replaced;
    KeptFolders& kept = TheKeptFolders();
    std::lock_guard<std::mutex> hold(kept.lock);
    replaced = Remove(kept, folder, nullptr);
    if (!keep)
        return;
    kept.folders.push_back(KeptFolder{folder, data, std::move(keys)});
    if (kept.folders.size() > kKeptFolders) {
        dropped = std::move(kept.folders.front().keys);
        kept.folders.pop_front();
    }
}

std::shared_ptr<SortKeyCache> SortKeyCache::TakeForFolder(uint32_t folder, const std::string& dataPath)
{
    platform::FileInfo was;
    std::shared_ptr<SortKeyCache> keys;
    {
        KeptFolders& kept = TheKeptFolders();
        std::lock_guard<std::mutex> hold(kept.lock);
        keys = Remove(kept, folder, &was);
    }
    platform::FileInfo now;
    if (!keys || !platform::GetFileInfo(dataPath.c_str(), now) || now.size != was.size ||
        now.writeTime != was.writeTime)
        return nullptr;
    return keys;
}

void SortKeyCache::DropForFolder(uint32_t folder)
{
    std::shared_ptr<SortKeyCache> dropped;
    KeptFolders& kept = TheKeptFolders();
    std::lock_guard<std::mutex> hold(kept.lock);
    dropped = Remove(kept, folder, nullptr);
}
