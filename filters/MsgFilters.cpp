#include "filters/MsgFilters.h"

#include <wx/app.h>
#include <wx/thread.h>

namespace msgfilters {

class MsgFiltersIndexEntry : public DocIndexEntry {
public:
    MsgFiltersIndexEntry() : DocIndexEntry(DK_MsgFilters) {}
    Document* CreateDocument(const DocKey& key) override { return new MsgFilters(int(key[1])); }
};

MsgFiltersIndexEntry g_indexEntry;

} // namespace msgfilters

MsgFilters::MsgFilters(int type) : m_x(std::make_unique<MsgFiltersX>(type))
{
    m_x->SetCommitHook([this] { OnCommitted(); });
}

void MsgFilters::AddFollower(FilterRunFollower* follower)
{
    std::lock_guard<std::mutex> lock(m_followersLock);
    m_followers.insert(follower);
}

void MsgFilters::RemoveFollower(FilterRunFollower* follower)
{
    std::lock_guard<std::mutex> lock(m_followersLock);
    m_followers.erase(follower);
}

void MsgFilters::OnCommitted()
{
    {
        std::lock_guard<std::mutex> lock(m_followersLock);
        for (FilterRunFollower* follower : m_followers)
            follower->OnFiltersCommitted();
    }
    if (wxIsMainThread()) {
        UpdateAllViews(kChangeCommitted, 0, 0);
    } else if (wxTheApp) {
        // The document may be gone when the UI thread gets to it: the notice goes by
        // key and reaches whatever views are open then.
        const DocKey key = GetKey();
        wxTheApp->CallAfter([key] {
            // A set nobody follows any more is not loaded again for the notice.
            if (DocMgrX::Get()->IsDocumentOpen(key))
                Document::NotifyByKey(key, 0, kChangeCommitted, 0, 0);
        });
    }
}

MsgFilters::~MsgFilters() = default;

DocKey MsgFiltersKey(int type) { return DocKey(DK_MsgFilters, uint32_t(type)); }
