#include "content/SubjectCounterLocator.h"

#include <atomic>

namespace subjectcounterlocator {
std::atomic<SubjectCounterLocatorMaker> g_maker{nullptr};
} // namespace subjectcounterlocator

SubjectCounterLocatorMaker SetSubjectCounterLocatorMaker(SubjectCounterLocatorMaker maker)
{
    return subjectcounterlocator::g_maker.exchange(maker);
}

std::unique_ptr<SubjectCounterLocator> MakeSubjectCounterLocator(const std::string& subject, uint32_t total)
{
    SubjectCounterLocatorMaker maker = subjectcounterlocator::g_maker.load();
    return maker ? maker(subject, total) : nullptr;
}
