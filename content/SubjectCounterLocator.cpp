/*
 * Makes the object that rewrites a subject's part counter through a replaceable function pointer,
 * which starts as the part-tag search and is shared by all callers.
 */
#include "content/SubjectCounterLocator.h"

#include "base/SubjectShrinker.h"

#include <atomic>

namespace subjectcounterlocator {

// The subject shortener's part tags: the rightmost tag of the total.
class PartTagLocator : public SubjectCounterLocator {
public:
    PartTagLocator(const std::string& subject, uint32_t total) : m_tag(subject, long(total)) {}
    std::string Format(int32_t n) const override { return m_tag.WithPart(n); }

private:
    SubjectPartTag m_tag;
};

std::unique_ptr<SubjectCounterLocator> MakePartTagLocator(const std::string& subject, uint32_t total)
{
    return std::make_unique<PartTagLocator>(subject, total);
}

std::atomic<SubjectCounterLocatorMaker> g_maker{MakePartTagLocator};

} // namespace subjectcounterlocator

SubjectCounterLocatorMaker SetSubjectCounterLocatorMaker(SubjectCounterLocatorMaker maker)
{
    // The swap is one atomic step, so concurrent setters cannot both get the same previous maker
    // back.
    return subjectcounterlocator::g_maker.exchange(maker);
}

std::unique_ptr<SubjectCounterLocator> MakeSubjectCounterLocator(const std::string& subject, uint32_t total)
{
    // Loaded once, so the pointer tested for null is the one called even if another thread swaps
    // it.
    SubjectCounterLocatorMaker maker = subjectcounterlocator::g_maker.load();
    return maker ? maker(subject, total) : nullptr;
}
