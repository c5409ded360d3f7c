#include "articles/folder/FragmentFolderSet.h"

#include "articles/folder/MsgCombiner.h"
#include "sessions/GetMail.h"

#include <algorithm>

namespace fragmentfolderset {
FragmentFolderSet::Combiner g_combiner = &CombineListFragments;

// The folders a mail check filed fragments into.
class CheckFragments : public MailFragmentCollector {
public:
    FragmentFolderSet* GetFolders() override { return &m_folders; }
    bool HasSections() const override { return m_folders.GetCount() != 0; }
    void CombineAll() override { m_folders.CombineAll(); }

private:
    FragmentFolderSet m_folders;
};
} // namespace fragmentfolderset

std::unique_ptr<MailFragmentCollector> MakeMailFragmentCollector()
{
    return std::make_unique<fragmentfolderset::CheckFragments>();
}

FragmentFolderSet::Combiner FragmentFolderSet::SetCombiner(Combiner combiner)
{
    Combiner old = fragmentfolderset::g_combiner;
    fragmentfolderset::g_combiner = combiner;
    return old;
}

void FragmentFolderSet::Add(const DocKey& listKey)
{
    if (!Contains(listKey))
        m_keys.push_back(listKey);
}

bool FragmentFolderSet::Contains(const DocKey& listKey) const
{
    return std::find(m_keys.begin(), m_keys.end(), listKey) != m_keys.end();
}

void FragmentFolderSet::CombineAll()
{
    if (!fragmentfolderset::g_combiner)
        return;
    for (const DocKey& key : m_keys)
        fragmentfolderset::g_combiner(key);
}
