/*
 * Keeps one item per server uid in a map that owns the items, with two sets of plain pointers into
 * it: by position and, when the uids lie close together, a direct table by uid. Filling, loading
 * and assigning start from Clear and end by building the direct table, which Find prefers over the
 * map. AssignBits hands out mask bits on demand and yields either a mask or a position;
 * ServersText and CollectUids turn that value back into servers, and need to be told which of the
 * two it is.
 */
#include "groups/ServerIndex.h"

#include "base/DateTime.h"
#include "base/BitSet.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"

#include <type_traits>

namespace serverindex {

// Seconds since 1970 of a UTC date as an unsigned number, so that dates after 2038
// keep counting instead of stopping at the largest signed value. Before 1970 (and a
// server never asked, which reads as 1970-01-01): 0.
uint32_t UtcSeconds(const DateTime& date)
{
    // The Julian day number of 1970-01-01. One day later at 01:00:00 gives 1 * 86400 + 3600 =
    // 90000.
    constexpr int64_t kJulianDay1970 = 2440588;
    const int64_t seconds = (int64_t(date.DayNumber()) - kJulianDay1970) * 86400 + date.GetHour() * 3600 +
                            date.GetMinute() * 60 + date.GetSecond();
    if (seconds <= 0)
        return 0;
    // Later dates stop at the largest value instead of wrapping round to small ones.
    return seconds > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(seconds);
}

} // namespace serverindex

ServerIndex::ServerIndex(const NewsServers& servers) { Fill(servers); }

ServerIndex::ServerIndex(const PopServers& servers) { Fill(servers); }

void ServerIndex::Clear()
{
    m_items.clear();
    m_byPosition.clear();
    m_direct.clear();
    m_directBuilt = false;
    m_bitsGiven = 0;
    // The range starts inverted, so the first uid added sets both ends.
    m_minUid = UINT32_MAX;
    m_maxUid = 0;
}

template <class List>
void ServerIndex::FillFrom(const List& servers, bool news)
{
    Clear();
    List& list = const_cast<List&>(servers);  // the item handles read only
    m_byPosition.reserve(list.GetCount());
    for (auto it = list.FirstItem(); it != list.End(); ++it) {
        auto server = list.GetItem(it);
        uint32_t last = 0;
        // Decided at compile time, so the retrieval date is asked only of items from a NewsServers
        // list.
        if constexpr (std::is_same_v<List, NewsServers>) {
            if (news) {
                last = serverindex::UtcSeconds(server.GetLastRetrievalDate());
            }
        }
        Add(server, last);
    }
    // Built once at the end, because each Add that takes a server drops the table.
    BuildDirect();
}

void ServerIndex::Fill(const NewsServers& servers) { FillFrom(servers, true); }

void ServerIndex::Fill(const PopServers& servers) { FillFrom(servers, false); }

void ServerIndex::LoadNewsServers()
{
    NewsServers copy;
    NewsServerMgrX::CopyServers(copy);
    Fill(copy);
}

void ServerIndex::LoadPopServers()
{
    PopServers copy;
    PopServerMgrX::CopyServers(copy);
    Fill(copy);
}

void ServerIndex::Add(const ServerBase& server, uint32_t lastRetrieval)
{
    Add(server.GetUid(), server.GetName(), lastRetrieval, server.IsEnabled());
}

void ServerIndex::Add(uint32_t uid, const std::string& name, uint32_t lastRetrieval, bool enabled)
{
    auto item = std::make_unique<ServerIndexItem>();
    item->uid = uid;
    item->name = name;
    item->lastRetrieval = lastRetrieval;
    item->enabled = enabled;
    // Taken before the item is appended, so it equals the item's index in m_byPosition.
    item->position = Count();
    // The map takes over the pointer, but the item itself stays where it is on the heap, so this
    // address remains good until the item is removed.
    ServerIndexItem* raw = item.get();
    // For a known uid the new item is discarded before anything else changes, which keeps the
    // positions free of gaps.
    if (!m_items.emplace(uid, std::move(item)).second)
        return;
    m_byPosition.push_back(raw);
    if (uid < m_minUid)
        m_minUid = uid;
    if (uid > m_maxUid)
        m_maxUid = uid;
    m_direct.clear();
    m_directBuilt = false;
}

void ServerIndex::BuildDirect()
{
    m_direct.clear();
    m_directBuilt = false;
    // The test for an empty index must come first: its inverted range wraps to a difference of 1
    // and would pass as a small span. Uids 10 and 16393 differ by 16383 and get a table; 10 and
    // 16394 do not.
    if (m_items.empty() || m_maxUid - m_minUid >= kDirectSpan)
        return;
    // Uids missing from the range keep nullptr, which Find returns as unknown.
    m_direct.assign(size_t(m_maxUid - m_minUid) + 1, nullptr);
    for (auto& [uid, item] : m_items)
        m_direct[uid - m_minUid] = item.get();
    m_directBuilt = true;
}

// The other index must not be this one, since Clear would empty the source first; operator= checks
// for that.
void ServerIndex::Assign(const ServerIndex& other)
{
    Clear();
    // Sized in advance because the items come in uid order, while each goes to the slot of its
    // position.
    m_byPosition.assign(other.m_byPosition.size(), nullptr);
    for (const auto& [uid, item] : other.m_items) {
        auto copy = std::make_unique<ServerIndexItem>(*item);
        // Clear has set the bit count back to 0, so a bit kept here could be given to a second
        // server.
        copy->bit = 0;
        m_byPosition[size_t(copy->position)] = copy.get();
        if (uid < m_minUid)
            m_minUid = uid;
        if (uid > m_maxUid)
            m_maxUid = uid;
        m_items.emplace(uid, std::move(copy));
    }
    BuildDirect();
}

const ServerIndexItem* ServerIndex::Find(uint32_t uid) const
{
    if (m_directBuilt) {
        // Without this check the unsigned subtraction could index far outside the table.
        if (uid < m_minUid || uid > m_maxUid)
            return nullptr;
        return m_direct[uid - m_minUid];
    }
    auto it = m_items.find(uid);
    return it == m_items.end() ? nullptr : it->second.get();
}

std::string ServerIndex::GetName(uint32_t uid) const
{
    const ServerIndexItem* item = Find(uid);
    return item ? item->name : std::string();
}

bool ServerIndex::IsEnabled(uint32_t uid) const
{
    const ServerIndexItem* item = Find(uid);
    return item && item->enabled;
}

uint32_t ServerIndex::UidAt(int position) const
{
    if (position < 0 || position >= Count())
        return 0;
    return m_byPosition[size_t(position)]->uid;
}

int ServerIndex::PositionOf(uint32_t uid) const
{
    const ServerIndexItem* item = Find(uid);
    return item ? item->position : -1;
}

std::string ServerIndex::ServersText(uint32_t value, bool isMask) const
{
    if (!isMask)
        return value < uint32_t(Count()) ? m_byPosition[value]->name : std::string();
    std::string text;
    for (const auto& [uid, item] : m_items) {
        // A value of 5 names the servers holding bits 1 and 4. A server without a bit never
        // appears.
        if (!(item->bit & value))
            continue;
        if (!text.empty())
            text += ", ";
        text += item->name;
    }
    return text;
}

void ServerIndex::CollectUids(uint32_t value, bool isMask, std::set<uint32_t>& uids) const
{
    if (!isMask) {
        if (value < uint32_t(Count()))
            uids.insert(m_byPosition[value]->uid);
        return;
    }
    for (const auto& [uid, item] : m_items)
        if (item->bit & value)
            uids.insert(uid);
}

// Works in two passes, so that a selection gets all the bits it lacks or none. With 28 bits given
// and two servers lacking one, 2 > 29 - 28: no bit is used up and mask becomes the first position.
// An empty selection gives mask 0 and true.
bool ServerIndex::AssignBits(const BitSet& selection, uint32_t& mask, bool& complete)
{
    mask = 0;
    int missing = 0;
    int first = -1;
    BitSetIterator it(selection);
    for (int position = it.Next(); position != BitSetIterator::End; position = it.Next()) {
        if (position >= Count())
            break;
        if (first < 0)
            first = position;
        const ServerIndexItem& item = *m_byPosition[size_t(position)];
        mask |= item.bit;
        if (item.bit == 0)
            ++missing;
    }
    if (missing > 0 && missing <= kMaxBits - m_bitsGiven) {
        BitSetIterator again(selection);
        for (int position = again.Next(); position != BitSetIterator::End; position = again.Next()) {
            if (position >= Count())
                break;
            ServerIndexItem& item = *m_byPosition[size_t(position)];
            if (item.bit == 0) {
                // With three bits given, the next server gets 1 << 3 = 8 and the count becomes 4.
                item.bit = 1u << m_bitsGiven++;
                mask |= item.bit;
            }
        }
        missing = 0;
    } else if (missing > 0) {
        // Replaces the bits collected so far; the caller must now read the value as a position,
        // not as a mask.
        mask = uint32_t(first);
    }
    complete = missing == 0;
    return complete;
}
