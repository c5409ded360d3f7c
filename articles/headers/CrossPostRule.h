// What a header retrieval does with an article cross-posted to several groups of a
// desk: the folder whose group comes first in desk order takes it as usual, the
// folders of later groups mark it read or drop it, and an article posted to too many
// groups gets an action of its own. Built from the folder's properties.
#pragma once

#include "store/FolderServices.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class GroupPropsBase;

class CrossPostRule {
public:
    enum Action : uint16_t { kNothing = 0, kMarkRead = 1, kDrop = 2 };
    static constexpr uint32_t kUnlimited = UINT32_MAX;

    // Off.
    CrossPostRule() = default;
    // From the folder's resolved properties and the retrieval kind; the desk's
    // folders come through ListDeskFolders.
    CrossPostRule(FolderId folder, uint32_t kind, const GroupPropsBase& props);

    // The action for an article posted to `count` groups, named in `groups` joined
    // with commas: 0 unless the rule is on and there is more than one group.
    uint16_t Check(std::string_view groups, uint32_t count) const;

    bool IsEnabled() const { return m_enabled; }
    uint32_t GetLimit() const { return m_limit; }
    // The folder's place in the group order; -1 when off.
    int32_t GetOwnPosition() const { return m_own; }

private:
    bool m_enabled = false;
    uint32_t m_limit = kUnlimited;
    uint16_t m_tooMany = 0, m_first = 0, m_later = 0;
    std::unordered_map<std::string, int32_t> m_table;  // lower-case name -> position
    int32_t m_own = -1;
};
