// The article lists that received message/partial fragments during one run (a mail
// check, an import): at its end every one of them has its fragments combined.
#pragma once

#include "store/Document.h"

#include <memory>
#include <vector>

class MailFragmentCollector;

class FragmentFolderSet {
public:
    // Combines the fragments of the list with this key (CombineListFragments unless
    // replaced). Returns the previous one.
    using Combiner = void (*)(const DocKey& listKey);
    static Combiner SetCombiner(Combiner combiner);

    // The document key of a list; a key already in the set is not added again.
    void Add(const DocKey& listKey);
    bool Contains(const DocKey& listKey) const;
    size_t GetCount() const { return m_keys.size(); }
    // Combines the fragments of every list in the set (nothing without a combiner).
    void CombineAll();

private:
    std::vector<DocKey> m_keys;
};

// The fragment folders of one mail check (registered for the mail task by
// InstallArticleLists).
std::unique_ptr<MailFragmentCollector> MakeMailFragmentCollector();
