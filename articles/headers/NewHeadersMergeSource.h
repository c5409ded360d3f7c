// What merging newly retrieved headers into a folder needs of the buffer that
// collected them during a header retrieval. The buffer holds the new rows as index
// records in a temporary record file (each new record's parent-hash slot names the
// list of reference hashes the buffer keeps for it in memory), the article numbers
// each server reported, and the folder's keyed names of this retrieval.
//
// The merge (ArticleListData::MergeNewHeaders) calls these on the task's exec thread,
// in this order: NewPositionMap, ApplyGrouper, IsAvailable / WasMatched while it
// decides what to purge, AppendKeptRows, ReadMergedRows, GetRefHashes while it
// threads, ReleaseNewRowMemory. ArticleList::FinishMerge then reads IsPassive and the
// keyed names on the UI thread.
#pragma once

#include "articles/data/ArticleRec.h"
#include "base/RowMap.h"

#include <cstdint>
#include <vector>

class KeyedNameList;
class MsgHeader;

class NewHeadersMergeSource {
public:
    virtual ~NewHeadersMergeSource() = default;

    // A map of rowCount entries, all -1, that the buffer keeps: the merge fills it
    // from old rows to new rows, and it is handed on to ArticleList::FinishMerge and
    // to the buffer's own users of row numbers.
    virtual RowMap& NewPositionMap(int32_t rowCount) = 0;
    // The buffer's part grouper updates the folder's existing rows (entry q is
    // folder row q, count entries) and is dropped. Nothing without a grouper.
    virtual void ApplyGrouper(ArticleRec* rows, int32_t count) = 0;
    // True when one of the stored header's locations (server, group ignoring case,
    // article number) lies among the numbers that server reported for that group
    // during this retrieval.
    virtual bool IsAvailable(const MsgHeader& header) = 0;
    // True when an arriving header matched this existing row (through the buffer's
    // Message-ID index).
    virtual bool WasMatched(const ArticleRec& record, int32_t row) = 0;
    // Writes the kept rows behind the new rows in the record file, then drops the
    // Message-ID index.
    virtual void AppendKeptRows(const ArticleRec* rows, int32_t count) = 0;
    // Reads the last count records of the record file into rows[0 … count − 1] and
    // removes the file. Raises XError 0x025C121C (message 11303, naming the file)
    // when the file cannot be read back.
    virtual void ReadMergedRows(ArticleRec* rows, int32_t count) = 0;
    // The reference hashes the buffer attached to a new row (the record as read back
    // from the record file), newest reference first. False when the list cannot be
    // read; the row is then threaded as if it had no references.
    virtual bool GetRefHashes(const ArticleRec& record, std::vector<uint32_t>& hashes) = 0;
    // Frees the reference-hash lists of the new rows.
    virtual void ReleaseNewRowMemory() = 0;
    // The buffer neither purges nor retrieves (the retrieval was cut short).
    virtual bool IsPassive() const = 0;
    // The keyed-names-on switch of the retrieval.
    virtual bool HasKeyedNames() const = 0;
    // The keyed names of this retrieval, with the retrieval's newest date set into
    // them (KeyedNameList::SetNewestDate) before they are handed out.
    virtual const KeyedNameList& GetKeyedNames() = 0;
};
