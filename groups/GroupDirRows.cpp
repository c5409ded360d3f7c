// The row builder of the directory views: members of the directory because they walk
// its records under its lock. They write the directory only in the entries' match
// mark and scratch number, which nothing else reads.
#include "base/BitSet.h"
#include "base/RowMap.h"
#include "groups/GroupDirData.h"
#include "groups/GroupDirView.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace groupdirrows {

constexpr uint32_t kMark = GroupServerEntry::kMatchMark;

// The server item an entry counts for: configured, included and, for new-only
// requests, listed first in the server's last retrieval or later; else null.
const ServerIndexItem* QualifyingItem(const GroupRowRequest& request, const GroupServerEntry& entry)
{
    const ServerIndexItem* item = request.servers.Find(entry.Uid());
    if (!item || !item->included)
        return nullptr;
    if (request.newOnly && entry.firstSeen < item->lastRetrieval)
        return nullptr;
    return item;
}

bool NonEmpty(const char* text) { return text && *text; }

// The rows of one counted record: its marked entries whose servers the request
// knows, one row each per server, else one row for the group that names them all.
template <class AddRow>
void AddRecordRows(const GroupRowRequest& request, GroupRecord& record, GroupIndex& built,
                   std::vector<std::pair<int, GroupServerEntry*>>& found, AddRow& addRow)
{
    found.clear();
    const bool perServer = request.perServer;
    int representative = -1;
    GroupServerEntry* repEntry = nullptr;
    for (GroupServerEntry* e = record.entries; e; e = e->next) {
        if (!(e->packed & kMark))
            continue;
        const ServerIndexItem* item = request.servers.Find(e->Uid());
        if (!item)
            continue;
        found.emplace_back(item->position, e);
        if (!perServer && (!repEntry || item->position < representative) && QualifyingItem(request, *e)) {
            representative = item->position;
            repEntry = e;
        }
    }
    if (found.empty())
        return;
    if (perServer) {
        if (found.size() > 1)
            std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [position, entry] : found)
            addRow(&record, uint32_t(position), entry).description = entry->description;
        return;
    }
    if (!repEntry) {  // a counted record always has one; never left without
        representative = found.front().first;
        repEntry = found.front().second;
    }
    uint32_t packed;
    if (found.size() == 1) {
        packed = uint32_t(found.front().first);
    } else {
        // Servers that have their bits already need no selection set.
        uint32_t mask = 0;
        bool complete = true;
        for (const auto& [position, entry] : found) {
            const uint32_t bit = built.servers.At(position).bit;
            mask |= bit;
            complete = complete && bit != 0;
        }
        if (!complete) {
            BitSet selection(request.servers.Count());
            for (const auto& [position, entry] : found)
                selection.Set(position);
            built.servers.AssignBits(selection, mask, complete);
        }
        // A row that cannot name all its servers names the one it stands for.
        packed = complete ? (mask | GroupDirRow::kMaskRow) : (uint32_t(representative) | GroupDirRow::kIncomplete);
    }
    // The representative server's description, else the first one there is.
    const char* description = repEntry->description;
    if (!NonEmpty(description)) {
        description = "";
        for (GroupServerEntry* e = record.entries; e; e = e->next) {
            if (NonEmpty(e->description)) {
                description = e->description;
                break;
            }
        }
    }
    addRow(&record, packed, repEntry).description = description;
}

} // namespace groupdirrows

using namespace groupdirrows;

int GroupDirData::EntryPosition(const GroupRowRequest& request, const GroupServerEntry& entry)
{
    const ServerIndexItem* item = QualifyingItem(request, entry);
    return item ? item->position : -1;
}

size_t GroupDirData::CountRows(GroupRowRequest& request, GroupRecord& record, size_t& entryCount)
{
    GroupExpnAnalyzer* expression = request.expression.get();
    if (request.perServer) {
        size_t n = 0;
        for (GroupServerEntry* e = record.entries; e; e = e->next) {
            ++entryCount;
            if (EntryPosition(request, *e) >= 0) {
                e->packed |= kMark;
                ++n;
            } else {
                e->packed &= ~kMark;
            }
        }
        if (n > 0 && expression && !expression->Match(record.name)) {
            // The group's name does not match: only servers whose description does
            // keep their rows.
            for (GroupServerEntry* e = record.entries; e; e = e->next) {
                if ((e->packed & kMark) && !expression->Match(e->description)) {
                    e->packed &= ~kMark;
                    --n;
                }
            }
        }
        return n;
    }

    GroupServerEntry* best = nullptr;
    int bestPosition = -1;
    for (GroupServerEntry* e = record.entries; e; e = e->next) {
        ++entryCount;
        e->packed &= ~kMark;
        const int position = EntryPosition(request, *e);
        if (position >= 0 && (!best || position < bestPosition)) {
            best = e;
            bestPosition = position;
        }
    }
    if (!best)
        return 0;
    if (expression && !expression->Match(record.name) && !expression->Match(best->description))
        return 0;
    // The row names every server of the group, also those that did not qualify.
    for (GroupServerEntry* e = record.entries; e; e = e->next)
        e->packed |= kMark;
    return 1;
}

bool GroupDirData::BuildRows(GroupRowRequest& request, const GroupIndex& old, GroupIndex& built, RowMap& rowMap,
                             const std::function<bool()>& superseded)
{
    rowMap.Reset(old.RowCount());
    built.rows.clear();
    // The positions of the rows are the request's; bits are given afresh.
    built.servers = request.servers;
    if (superseded())
        return false;
    EnsureSorted();
    if (superseded())
        return false;

    CritSectLock lock(m_lock);
    EnsureSorted();  // groups merged since are sorted in

    // Old rows to new, first half: each old row's number goes into the entry of its
    // group and representative server, where the new row of the same pair finds it.
    // Between builds every scratch number is -1: the walk below puts them back, and
    // nothing stops a build between here and there.
    const size_t oldCount = old.rows.size();
    for (size_t i = 0; i < oldCount; ++i) {
        if (i + 24 < oldCount)
            __builtin_prefetch(old.rows[i + 24].group);
        if (i + 12 < oldCount && old.rows[i + 12].group)
            __builtin_prefetch(old.rows[i + 12].group->entries);
        const GroupDirRow& row = old.rows[i];
        if (!row.group)
            continue;
        if (GroupServerEntry* e = row.group->FindEntry(row.representative))
            e->scratch = int32_t(i);
    }

    // One walk over the records in name order: each record is counted (its entries
    // marked) and its rows are made while it is at hand, which halves the memory
    // traffic of counting everything first. The rows are reserved for one per group
    // (the most a build can need in one-row mode) or as many as the old set had.
    built.rows.reserve(std::max(old.rows.size(), m_sorted.size()));
    std::vector<std::pair<int, GroupServerEntry*>> found;  // AddRecordRows' scratch
    const size_t recordCount = m_sorted.size();
    size_t entryCount = 0;
    auto addRow = [&](GroupRecord* record, uint32_t packed, GroupServerEntry* representative) -> GroupDirRow& {
        GroupDirRow& row = built.rows.emplace_back();
        row.group = record;
        row.packed = packed;
        row.representative = representative->Uid();
        if (representative->scratch >= 0)
            rowMap.Set(representative->scratch, int32_t(built.rows.size() - 1));
        return row;
    };
    for (size_t k = 0; k < recordCount; ++k) {
        // The records lie scattered in the arena: ask for them, their first entries
        // and those entries' descriptions well before they are needed.
        if (k + 24 < recordCount)
            __builtin_prefetch(m_sorted[k + 24]);
        if (k + 12 < recordCount)
            __builtin_prefetch(m_sorted[k + 12]->entries);
        if (k + 4 < recordCount)
            if (const GroupServerEntry* first = m_sorted[k + 4]->entries)
                __builtin_prefetch(first->description);
        GroupRecord* record = m_sorted[k];
        if (CountRows(request, *record, entryCount) > 0)
            AddRecordRows(request, *record, built, found, addRow);
        for (GroupServerEntry* e = record->entries; e; e = e->next)
            e->scratch = -1;
    }
    return !superseded();
}
