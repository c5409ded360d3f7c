// Completion suppliers drawn from the address book: the addresses and distribution
// lists of the book (most recently used first), the routing destinations' names and
// the personas' addresses (both alphabetical). Each keeps a prepared candidate list,
// so that a keystroke costs one scan of it and touches no XML; the manager rebuilds
// the list (Attach) when the book changed.
//
// Locking: each supplier guards its candidates with its own lock. Attach is called
// with the manager's lock held and takes the supplier's after it; a request takes
// only the supplier's lock and never calls into the manager.
#pragma once

#include "base/CritSect.h"
#include "ui/controls/AutoComplete.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class ZabMgr;

struct AcCandidate {
    // What typed text is matched against (prefix, ignoring case).
    std::string key;
    // What the list offers and the field receives.
    std::string completion;
    // What orders the list.
    std::string sortkey;
};

class ZabAutoCompleteHelper : public IAutoCompleteHelper {
public:
    ZabAutoCompleteHelper() = default;
    ~ZabAutoCompleteHelper() override = default;
    ZabAutoCompleteHelper(const ZabAutoCompleteHelper&) = delete;
    ZabAutoCompleteHelper& operator=(const ZabAutoCompleteHelper&) = delete;

    // Appends the completions whose key begins with the item around the caret (a
    // byte index; items are separated by commas and line ends outside quotes), in
    // candidate order; a text already in the output, also one the caller put there,
    // is not added again. Nothing for an empty item. selected becomes -1.
    void GetCompletions(const char* text, int caretIndex, std::deque<std::string>& completions,
                        int& selected) override;
    // Remembers the manager; a non-null one replaces the candidates by those built
    // from its current state. A null one keeps the candidates.
    virtual void Attach(ZabMgr* manager);

    // A copy of the candidates in scan order.
    std::deque<AcCandidate> GetCandidates();

protected:
    // Orders the candidates by sort key ignoring ASCII case (equal keys keep their
    // order) and numbers their completions.
    void Sort(bool descending);
    // Remembers the manager; a non-null one replaces the candidates by the texts the
    // function lists (each its own key and completion), ordered.
    void AttachTexts(ZabMgr* manager, const std::function<void(std::vector<std::string>&)>& texts);

    FCriticalSection m_lock;
    ZabMgr* m_manager = nullptr;
    std::deque<AcCandidate> m_candidates;
    // Per candidate, the number of its completion text (equal texts, equal numbers).
    std::vector<uint32_t> m_completionIds;
    size_t m_completionCount = 0;
};

// The names of the zone manager's destinations.
class ZabZoneAutoCompleteHelper : public ZabAutoCompleteHelper {
public:
    void Attach(ZabMgr* manager) override;
};

// The addresses of the user's personas.
class ZabPersonaAutoCompleteHelper : public ZabAutoCompleteHelper {
public:
    void Attach(ZabMgr* manager) override;
};
