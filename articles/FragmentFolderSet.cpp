/*
 * Gathers the distinct keys of lists and later passes each, in the order first added, to one
 * combiner shared by the whole process.
 */
#include "articles/FragmentFolderSet.h"

#include "articles/MsgCombiner.h"

#include <algorithm>

namespace fragmentfolderset {
FragmentFolderSet::Combiner g_combiner = &CombineListFragments;
} // namespace fragmentfolderset

FragmentFolderSet::Combiner FragmentFolderSet::SetCombiner(Combiner combiner)
{
    Combiner old = fragmentfolderset::g_combiner;
    fragmentfolderset::g_combiner = combiner;
    return old;
}

void FragmentFolderSet::Add(const DocKey& listKey)
{
    // Adding A, B, A keeps A, B, so a list is combined once per CombineAll.
    if (!Contains(listKey))
        m_keys.push_back(listKey);
}

bool FragmentFolderSet::Contains(const DocKey& listKey) const
{
    return std::find(m_keys.begin(), m_keys.end(), listKey) != m_keys.end();
}

void FragmentFolderSet::CombineAll()
{
    // A null combiner turns combining off; the keys stay either way.
    if (!fragmentfolderset::g_combiner)
        return;
    for (const DocKey& key : m_keys)
        fragmentfolderset::g_combiner(key);
}
