#include "filters/MsgFilters.h"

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
    m_x->SetCommitHook([this] { UpdateAllViews(kChangeCommitted, 0, 0); });
}

MsgFilters::~MsgFilters() = default;

DocKey MsgFiltersKey(int type) { return DocKey(DK_MsgFilters, uint32_t(type)); }
