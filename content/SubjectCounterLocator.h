// The part counter of a binary post's subject as the message list shortens it and as
// the rows of NZB file entries name their parts: the rightmost "(", "[" or "{" that
// opens a counter "n/total" or "n of total" (n a number from 1 to the total, or "*")
// closed by the matching bracket.
//
// The locator is the subject shortener's part-tag search (base/SubjectShrinker.h)
// unless another maker is set; with a null maker none is made and callers keep the
// subject as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class SubjectCounterLocator {
public:
    virtual ~SubjectCounterLocator() = default;
    // The subject with "*" (n below 0) or n in place of the part number; the subject
    // unchanged when it has no counter of the total.
    virtual std::string Format(int32_t n) const = 0;
};

using SubjectCounterLocatorMaker = std::unique_ptr<SubjectCounterLocator> (*)(const std::string& subject,
                                                                              uint32_t total);
// Returns the previous maker.
SubjectCounterLocatorMaker SetSubjectCounterLocatorMaker(SubjectCounterLocatorMaker maker);
// The locator for the subject and total; null when no maker is registered.
std::unique_ptr<SubjectCounterLocator> MakeSubjectCounterLocator(const std::string& subject, uint32_t total);
