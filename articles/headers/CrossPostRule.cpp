/*
 * Numbers a desk's folder names in listing order and uses those numbers to decide how a
 * cross-posted article is treated in this folder. The constructor builds the name table and this
 * folder's own number; Check looks up an article's groups and compares the lowest number found
 * with that one.
 */
#include "articles/headers/CrossPostRule.h"

#include "articles/headers/NewHeadersServices.h"
#include "settings/Params.h"
#include "store/GroupProps.h"

#include <algorithm>
#include <vector>

namespace crosspostrule {

// Property-record offsets of the rule.
constexpr size_t kLaterAction = 606;
constexpr size_t kOnlyNewHeaders = 608;
constexpr size_t kFirstAction = 658;
constexpr size_t kDesk = 660;
constexpr size_t kLimitFlag = 664;
constexpr size_t kLimit = 666;
constexpr size_t kTooManyAction = 668;

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace crosspostrule

using namespace crosspostrule;

CrossPostRule::CrossPostRule(FolderId folder, uint32_t kind, const GroupPropsBase& props)
{
    m_tooMany = props.Get16(kTooManyAction);
    m_first = props.Get16(kFirstAction);
    m_later = props.Get16(kLaterAction);
    const bool limitOn = props.Get16(kLimitFlag) != 0;
    // With no limit and both actions zero the rule stays off; kOnlyNewHeaders restricts it to
    // retrieval kind 0.
    m_enabled = GetParamInt(PRM_Xpost_Enable) != 0 && !(int16_t(props.Get16(kOnlyNewHeaders)) != 0 && kind != 0) &&
                (limitOn || m_first != 0 || m_later != 0);
    m_limit = limitOn ? props.Get16(kLimit) : kUnlimited;
    if (!m_enabled)
        return;

    std::vector<DeskFolder> folders;
    ListDeskFolders(props.Get32(kDesk), folders);
    std::string ownName;
    for (const DeskFolder& f : folders)
        if (f.folder == folder) {
            ownName = Lower(f.name);
            break;
        }
    int32_t next = 0;
    for (const DeskFolder& f : folders) {
        std::string name = Lower(f.name);
        // Another folder of this folder's name is passed over, so that the position
        // kept is this folder's own.
        if (f.folder != folder && !ownName.empty() && name == ownName)
            continue;
        // A repeated name takes no number, so positions have no holes: a, b, a, c give a 0, b 1, c
        // 2.
        if (m_table.emplace(name, next).second)
            ++next;
        if (f.folder == folder)
            m_own = m_table[name];
    }
    if (m_own < 0) {
        // The folder is not on the desk: no order to go by.
        m_enabled = false;
        m_table.clear();
    }
}

uint16_t CrossPostRule::Check(std::string_view groups, uint32_t count) const
{
    if (!m_enabled || count <= 1)
        return kNothing;
    // The limit itself counts as too many: at 5, a post to 5 groups gets m_tooMany, one to 4 goes
    // on.
    if (count >= m_limit)
        return m_tooMany;
    int32_t lowest = -1;
    size_t at = 0;
    while (at <= groups.size()) {
        size_t comma = std::min(groups.find(',', at), groups.size());
        auto found = m_table.find(Lower(groups.substr(at, comma - at)));
        if (found != m_table.end() && (lowest < 0 || found->second < lowest)) {
            lowest = found->second;
            if (lowest < m_own)
                break;  // an earlier folder takes it: nothing can change that
        }
        at = comma + 1;
    }
    // With this folder at 1 among a, b, c, the groups "b,c" give 1 and m_first, while "a,b" stop
    // at 0 and give m_later. Finding no desk group also gives m_first.
    return lowest < 0 || lowest == m_own ? m_first : m_later;
}
