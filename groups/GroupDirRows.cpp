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
            e->scratch = -1;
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
        e->scratch = -1;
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
    size_t total = 0, entryCount = 0;
    for (GroupRecord* record : m_sorted)
        total += CountRows(request, *record, entryCount);
    if (superseded())
        return false;

    built.rows.reserve(total);
    // The marked entries of one record that the request's servers know: position and
    // entry, put in position order when a record gives several rows.
    std::vector<std::pair<int, GroupServerEntry*>> found;
    const bool perServer = request.perServer;
    for (GroupRecord* record : m_sorted) {
        found.clear();
        int representative = -1;
        GroupServerEntry* repEntry = nullptr;
        for (GroupServerEntry* e = record->entries; e; e = e->next) {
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
            continue;
        if (perServer) {
            std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [position, entry] : found) {
                GroupDirRow& row = built.rows.emplace_back();
                row.group = record;
                row.packed = uint32_t(position);
                row.representative = entry->Uid();
                row.description = entry->description;
            }
            continue;
        }
        if (!repEntry) {  // a counted record always has one; never left without
            representative = found.front().first;
            repEntry = found.front().second;
        }
        GroupDirRow& row = built.rows.emplace_back();
        row.group = record;
        row.representative = repEntry->Uid();
        if (found.size() == 1) {
            row.packed = uint32_t(found.front().first);
        } else {
            BitSet selection(request.servers.Count());
            for (const auto& [position, entry] : found)
                selection.Set(position);
            uint32_t mask = 0;
            bool complete = false;
            built.servers.AssignBits(selection, mask, complete);
            // A row that cannot name all its servers names the one it stands for.
            row.packed = complete ? (mask | GroupDirRow::kMaskRow)
                                  : (uint32_t(representative) | GroupDirRow::kIncomplete);
        }
        // The representative server's description, else the first one there is.
        const char* description = repEntry->description;
        if (!NonEmpty(description)) {
            description = "";
            for (GroupServerEntry* e = record->entries; e; e = e->next) {
                if (NonEmpty(e->description)) {
                    description = e->description;
                    break;
                }
            }
        }
        row.description = description;
    }

    // Old rows to new: each old row's number goes into the entry of its group and
    // representative server, where the new row of the same pair finds it.
    for (int i = 0; i < old.RowCount(); ++i) {
        const GroupDirRow& row = old.rows[size_t(i)];
        if (!row.group)
            continue;
        if (GroupServerEntry* e = row.group->FindEntry(row.representative))
            e->scratch = i;
    }
    for (int j = 0; j < built.RowCount(); ++j) {
        const GroupDirRow& row = built.rows[size_t(j)];
        GroupServerEntry* e = row.group->FindEntry(row.representative);
        if (e && e->scratch >= 0)
            rowMap.Set(e->scratch, j);
    }
    return !superseded();
}
