// A log kept as one XML file per local calendar day, with an index over all days
// that lets a list show every record without opening the day files.
//
// Files in the log folder (the folder always ends in '/'):
//   <log name>-<yyyy-mm-dd>.xml   a day: the root element, one record element per
//                                 record in the order written
//   <log name>.idx                the binary index (index kind 1)
//   <log name>Idx.xml             the XML index (index kind 0): the root element
//                                 with version "3", one "logx" element per entry
//   <log name>-temp.idx           what earlier runs wrote the pruned binary index to
//                                 (removed at the open; a whole-file write now goes
//                                 through platform/FileReplace.h)
//
// Binary index: a little-endian u32 version (3, skipped when read), then the
// entries back to back in the order written. An entry is its fields in order (the
// base: record id and log tag; a subclass adds its own): a string is a u32 byte
// count and that many bytes, numbers are u32, a time is 16 bytes (eight u16:
// year, month, day of week, day, hour, minute, second, milliseconds), a flag one
// byte. An entry that runs past the end of the file or holds a value no entry is
// written with, or an index that lacks a day for which a day file exists or names a
// day that has none, is a corrupt index: it is deleted and made again from the day
// files, once per load. The log's open (the first load, and the load after
// SetLogDir or InvalidateIdx) also checks each day's records against the day's
// entries, id by id (the XML index's too): an add writes the record before its
// entry, so a process killed between the two leaves a record the open finds and
// indexes, and an entry whose id was damaged would open no record (the ids are read
// from the files' bytes, not parsed). A day file that does not parse is mended: cut
// inside its last record (a killed append, which the open sees at its end), it is
// cut back to its whole records; damaged anywhere else (found when the day is first
// loaded: a record looked up, today's next add, a rebuild), it keeps every record
// that still parses, and the index is checked again. The file as it stood is set
// aside first. The open also removes the temporaries of whole-file writes a killed
// run left.
//
// Log tag: the day of the file that holds a record, ".", and that file's size in
// bytes just before the record was appended, so that a record is found again from
// its tag; entries made from the day files carry ".0". Only the text before the
// first "." is used as a day, and only when it has the form yyyy-mm-dd: a tag
// read from a message header never names any other file.
#pragma once

#include "base/ByteString.h"
#include "base/CritSect.h"
#include "base/SystemTime.h"
#include "settings/XmlDoc.h"
#include "ui/controls/Publisher.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class XPathObj;

// The document of the day that receives the next record.
class XmlLogDoc : public XmlDocNodeObj {
public:
    std::string day; // "yyyy-mm-dd" of the local date
};

class XmlLogMgr : public Publisher<XmlLogMgr>, public FCriticalSection {
public:
    // Index kinds.
    enum { IdxXml = 0, IdxBinary = 1 };
    // The binary index's version word.
    static constexpr uint32_t kIdxVersion = 3;

    // [EMailFilters] LogFast is read here: while it is off the index kind is
    // forced to the XML index.
    XmlLogMgr(const std::string& logName, const std::string& recordElement, int indexKind,
              const std::string& rootName);
    ~XmlLogMgr() override;
    XmlLogMgr(const XmlLogMgr&) = delete;
    XmlLogMgr& operator=(const XmlLogMgr&) = delete;

    // The log folder: '\' and '/' alike, stored with '/' and a trailing '/'; a path
    // that does not start with '/' lies below the data directory.
    void SetLogDir(const std::string& path);
    std::string GetLogDir();
    std::string GetLogName() const { return m_logName; }
    std::string GetRecordElementName() const { return m_recordElement; }
    std::string GetRootName() const { return m_rootName; }
    int GetIdxKind() const { return m_indexKind; }

    std::string DayFilePath(const std::string& day);
    std::string IdxPath();
    std::string XmlIdxPath();
    std::string TempIdxPath();

    // The local time the log goes by (tests put their own clock in).
    using Clock = std::function<SystemTime()>;
    void SetClock(Clock clock);

    // ---- records ----
    // Appends the record (which the log takes over) to today's file and its entry
    // to the index, then tells the subscribers (code 0, the record). Returns the
    // day of the file, and in *sizeOut that file's size before the append; empty
    // when the day file could not be opened (the record is then dropped).
    std::string AddRecord(xmlNodePtr record, uint32_t* sizeOut = nullptr);
    // A new unlinked copy of the last record of the tag's day whose record id
    // matches (and whose rule is not "Outgoing" when asked), or null. The caller
    // owns the copy.
    xmlNodePtr FindRecord(const std::string& recordId, const std::string& logTag, bool skipOutgoing);

    // ---- the index ----
    // Loads the index when it is due (after construction, SetLogDir or
    // InvalidateIdx) or when forced; a missing or corrupt index is made again.
    void LoadIdx(bool force);
    // Writes a new index from all day files. Runs under the caller's lock.
    void RebuildIdx();
    // Drops the index held in memory; the next LoadIdx reads it again.
    void InvalidateIdx();
    // The XML index document after LoadIdx (false).
    XmlDocNodeObj* GetIdxDoc();
    // The expression evaluated on the XML index's root; null for the binary index.
    std::unique_ptr<XPathObj> GetFiltered(const std::string& xpath);
    // A new "logx" element holding entry i of the binary index (in the order of
    // the entry offsets); null outside the entries. The caller owns it.
    xmlNodePtr ReadIdxEntry(size_t i);
    // One byte offset into the index data per entry, in file order after a load;
    // a list may reorder it in place (LoadIdx (true) restores it).
    std::vector<uint32_t>& GetEntryOffsets() { return m_entryOffsets; }
    size_t GetEntryCount();

    // ---- pruning ----
    // Deletes the day files older than that many days (-1 keeps every day) whose
    // root element is the log's, and drops their days' index entries.
    void Prune(int days);
    // Keeps only the index entries of those days; binary entries are copied byte
    // for byte.
    void PruneIdx(const std::set<std::string>& keptDays);

    // ---- notices ----
    // Under the manager's lock; Notify tells a copy of the list after releasing it.
    void Subscribe(Subscriber<XmlLogMgr>* subscriber);
    void Unsubscribe(Subscriber<XmlLogMgr>* subscriber);
    void Notify(int code, void* data);

    // ---- entries ----
    // A new "logx" element for the record: the base copies the record id.
    virtual xmlNodePtr MakeIndexNode(xmlNodePtr record, const std::string& logTag);
    // The entry's binary form appended to out (binary index only; the base writes
    // the record id and the log tag).
    virtual void WriteIndexFields(xmlNodePtr entry, const std::string& logTag, std::string& out);
    // Reads one binary entry from the reader into the element's attributes
    // (binary index only). Raises SerializerError when the entry runs past the data.
    virtual void ReadIndexFields(xmlNodePtr entry, ByteStringReader& reader);

    // The day of a log tag: the text before its first "." when it has the form
    // yyyy-mm-dd, else empty.
    static std::string DayOfLogTag(const std::string& logTag);
    static bool IsDayText(const std::string& text);

protected:
    // The binary index's little-endian u32, and a string as its byte count and bytes.
    static void PutU32(std::string& out, uint32_t value);
    static void PutString(std::string& out, const std::string& text);
    // Moves the reader past the fields a subclass adds to a binary entry; raises
    // SerializerError for a value no entry is written with.
    virtual void SkipIndexFields(ByteStringReader& reader);

private:
    bool OpenCurrentDocument();
    // Day → path of the files named "<log name>-yyyy-mm-dd.xml" (the name's prefix
    // compared without regard to case), ordered by day.
    std::map<std::string, std::string> ListDayFiles();
    // verify: every day's records are checked against its entries (the log's open).
    void LoadBinaryIdx(bool verify);
    // The record ids of the index's entries, by day.
    using DayEntries = std::map<std::string, std::vector<std::string>>;
    // Whether the index's entries per day fit the day files: no entries of a day
    // without its file, no day file left out (with verify: the entries of a day name
    // exactly the records it holds). The id lists are sorted on the way.
    bool IndexMatchesDays(DayEntries& entriesPerDay, bool verify);
    bool XmlIdxMatchesDays(bool verify);
    // Loads a day file, mended first when it does not parse, and collects its
    // records; false (no records) when it does not load or is no day of this log.
    bool LoadDay(const std::string& path, XmlDocNodeObj& document, std::vector<xmlNodePtr>& records);
    // A day file that does not parse is kept aside as it stands and replaced by the
    // records it still holds whole: a file cut inside its last record (an append
    // killed mid-write) by RepairCutDay, damage anywhere else by SalvageDay. False
    // when the file parses or nothing of it can be kept (it is left as it is).
    bool MendDay(const std::string& path);
    // The text of a day cut at its end, up to its last whole record; false for a
    // text whose end is whole or whose mend would drop more than the last record.
    bool RepairCutDay(const std::string& text, std::string& repaired);
    // The text of a day with every record that still parses alone, in order.
    bool SalvageDay(const std::string& text, std::string& salvaged);
    void AppendBinaryEntry(xmlNodePtr entry, const std::string& logTag);
    // Whether the index of the manager's kind exists as a file.
    bool IdxFileExists();
    time_t NowSeconds();

    int m_indexKind;
    std::string m_rootName;
    XmlDocNodeObj m_indexDoc;
    ByteString m_indexData;
    ByteStringReader m_cursor;
    std::vector<uint32_t> m_entryOffsets;
    std::string m_logDir;
    std::string m_logName;
    std::string m_recordElement;
    bool m_needsLoad = true;
    // The open's check of the index against the day files is still to run.
    bool m_needsCheck = true;
    XmlLogDoc m_current;
    Clock m_clock;
    // Days whose files gave no entry when the index was last made (a file that
    // does not load, or holds no record): the check of a later load passes them,
    // so that such a day does not make every load rebuild the index.
    std::set<std::string> m_daysWithoutEntries;
    // A prune reads the index while the days it drops are already gone.
    bool m_pruning = false;
};
