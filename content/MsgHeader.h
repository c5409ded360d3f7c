// The header record at the start of every stored message: one TAB-separated line in
// the short form (Subject, Author, Message-ID, References, Sections, Locations and, in
// records of earlier versions, an old group), then, for a message of several
// sections, one line in the full form per section, whose Subject, Author, Message-ID
// and locations are compressed against the short line's. Existing data files hold
// these lines, so every byte of both forms is fixed.
//
// The record is read through eleven logical fields; each form maps them onto its
// columns through a fixed table. The message's locations (`XrefList`) are the
// {server, group, article} triples of the article on the news servers.
//
// The record lives with the message-content layer because the reader of a stored
// message's head is there; the article lists build on it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>

// Interns group names for lists that outlive the text they were parsed from. A name
// keeps its address for the pool's lifetime.
class NamePool {
public:
    const char* Intern(const char* name) { return m_names.insert(name).first->c_str(); }
    size_t GetCount() const { return m_names.size(); }

private:
    std::unordered_set<std::string> m_names;
};

class XrefEntry {
public:
    void Set(uint32_t server, const char* group, uint64_t article)
    {
        m_server = server;
        m_group = group;
        m_article = article;
        m_written = 0;
    }
    uint32_t GetServer() const { return m_server; }
    // Borrowed: see XrefList.
    const char* GetGroup() const { return m_group; }
    uint64_t GetArticle() const { return m_article; }
    void SetArticle(uint64_t article) { m_article = article; }

private:
    friend class XrefList;
    uint32_t m_server = 0;
    const char* m_group = "";
    uint64_t m_article = 0;
    uint8_t m_written = 0;
};

// The locations of one article. Group names are borrowed: they point into the text
// the list was parsed from, into a name pool, or into another list's entries, and
// the list never frees them. Up to five entries live inside the list.
class XrefList {
public:
    static constexpr uint32_t kInline = 5;

    XrefList() = default;
    XrefList(const XrefList& other);
    // Parses a locations text in place (see Parse).
    XrefList(char* text, const char* currentGroup, uint32_t article, NamePool* pool = nullptr,
             bool spare = false);
    XrefList(uint32_t server, const char* group, uint64_t article);
    XrefList& operator=(const XrefList& other);

    // A copy whose names are interned in the pool, with room for one more entry.
    static XrefList CopyInterned(const XrefList& other, NamePool& pool);

    // The same server and group (exact): sets the article number and returns whether
    // it changed. Otherwise appends an entry and returns true.
    bool Add(uint32_t server, const char* group, uint64_t article);

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsInline() const { return !m_heap; }
    const XrefEntry& GetEntry(uint32_t i) const { return Entries()[i]; }
    XrefEntry& GetEntry(uint32_t i) { return Entries()[i]; }

    // "$group #server article ..." items; entries of one group together, in the order
    // of the group's first appearance. A group that the previous list holds is
    // written "$@index" of its first entry there.
    void Write(const XrefList* previous, std::ostream& out);
    void AppendText(const XrefList* previous, std::string& out);
    // Replaces each "@index" by the previous list's group name, or "unknown".
    static void ExpandText(const XrefList* previous, const char* text, std::ostream& out);
    // A text beginning with "$" is parsed into entries; its group names point into the
    // text (blanks after names become NULs) unless a pool is given. "$" alone selects
    // currentGroup. Any other text is the one-server form of earlier versions: a
    // server number (0 means [Servers] OldNNTPServerUid) with the given article. An
    // empty text with article 0 or 0xFFFFFFFF gives an empty list.
    void Parse(char* text, const char* currentGroup, uint32_t article, NamePool* pool = nullptr,
               bool spare = false);

private:
    XrefEntry* Entries() { return m_heap ? m_heap.get() : m_inline; }
    const XrefEntry* Entries() const { return m_heap ? m_heap.get() : m_inline; }
    void Reserve(uint32_t capacity);
    void Append(uint32_t server, const char* group, uint64_t article);

    uint32_t m_count = 0;
    uint32_t m_capacity = kInline;
    XrefEntry m_inline[kInline];
    std::unique_ptr<XrefEntry[]> m_heap;
};

class MsgHeader {
public:
    // Logical fields.
    enum Field {
        FieldSubject = 0,
        FieldAuthor = 1,
        FieldMsgId = 2,
        FieldRefs = 3,
        FieldServers = 4,
        FieldOldGroup = 5,
        FieldSections = 6,
        FieldSectionNumber = 7,
        FieldArticleNumber = 8,
        FieldSectionSize = 9,
        FieldCompressed = 10,
        FieldCount = 11,
    };

    MsgHeader();
    MsgHeader(std::istream& in, uint32_t capacityHint);
    MsgHeader(const MsgHeader& previous, const XrefList& previousLocations, std::istream& in,
              uint32_t capacityHint);
    MsgHeader(const MsgHeader&) = delete;
    MsgHeader& operator=(const MsgHeader&) = delete;

    // One line in the short form.
    bool ReadShort(std::istream& in, uint32_t capacityHint);
    // One line in the full form, expanded against the message's short record and its
    // parsed locations.
    bool Read(const MsgHeader& previous, const XrefList& previousLocations, std::istream& in,
              uint32_t capacityHint);
    // Reads up to LF or the end into the reused buffer (CR kept as NUL) and splits it
    // at its tabs into at most eleven columns. False for an empty line or an
    // exhausted stream.
    bool ReadLine(std::istream& in, uint32_t capacityHint);

    // An absent column reads as empty text.
    const char* GetColumn(int field) const;
    // The column's leading decimal digits; 0 without any.
    uint32_t GetNumber(int field) const;

    const char* GetSubject() const { return GetColumn(FieldSubject); }
    const char* GetAuthor() const { return GetColumn(FieldAuthor); }
    const char* GetMsgId() const { return GetColumn(FieldMsgId); }
    const char* GetRefs() const { return GetColumn(FieldRefs); }
    const char* GetServers() const { return GetColumn(FieldServers); }
    const char* GetOldGroup() const { return GetColumn(FieldOldGroup); }
    uint32_t GetSections() const { return GetNumber(FieldSections); }
    uint32_t GetSectionNumber() const { return GetNumber(FieldSectionNumber); }
    uint32_t GetArticleNumber() const { return GetNumber(FieldArticleNumber); }
    uint32_t GetSectionSize() const { return GetNumber(FieldSectionSize); }

    bool HasSections() const;
    bool HasStrings() const;
    bool IsFullForm() const { return m_full; }
    void Clear();

    // The writers return the bytes written. Values come from servers: a TAB, CR or LF
    // in them is written as a blank, so it cannot end a column or the line.
    static int64_t WriteShort(const char* subject, const char* author, const char* msgId, const char* refs,
                              uint32_t sections, XrefList& locations, std::ostream& out);
    static int64_t WriteShortFrom(const MsgHeader& record, uint32_t sections, XrefList& locations,
                                  std::ostream& out);
    static int64_t WriteFull(const char* prevSubject, const char* prevAuthor, const char* prevMsgId,
                             const XrefList* prevLocations, uint32_t section, const char* subject,
                             const char* author, const char* msgId, const char* refs, uint32_t size,
                             XrefList& locations, std::ostream& out);
    static int64_t WriteFullAfter(const MsgHeader& shortRecord, const XrefList* prevLocations, uint32_t section,
                                  const char* subject, const char* author, const char* msgId, const char* refs,
                                  uint32_t size, XrefList& locations, std::ostream& out);
    // The short line appended to a string (what WriteShort writes).
    static void AppendShort(std::string& out, const char* subject, const char* author, const char* msgId,
                            const char* refs, uint32_t sections, XrefList& locations);
    // A short line without a locations column.
    static std::string FormatLine(const char* subject, const char* author, const char* msgId, const char* refs,
                                  uint32_t sections);
    // "index: text\r\n" for each of the eleven columns.
    void Dump(std::ostream& out) const;

    // The value against the previous one of the same field, with run codes where
    // they are shorter than the run, ended by a TAB.
    static void CompressColumn(const char* previous, const char* current, std::ostream& out);
    static void ExpandColumn(const char* previous, const char* text, std::ostream& out);

private:
    void SetAbsent();
    static void AppendColumns(std::string& out, const char* subject, const char* author, const char* msgId,
                              const char* refs, uint32_t sections);

    uint32_t m_capacity = 0;
    std::unique_ptr<char[]> m_line;
    const char* m_columns[FieldCount];
    bool m_full = false;
    std::string m_expanded;
};

// Drops characters up to and including LF; returns the stream position.
int64_t SkipLine(std::istream& in);
// Copies characters up to LF, then writes one LF.
void CopyLine(std::istream& in, std::ostream& out);

// The values of a stored message's optional 32-byte lead block.
struct MsgLead {
    bool flags[3] = {false, false, false};
    uint32_t formerFolder = 0;
    uint32_t time = 0;
};

// Reads a stored message's lead block when it has one (u16 6400 at 0; flags bits
// 0-2 of the word at 16, the time at 18, the former folder at 22, the capacity hint
// at 6) into *lead; otherwise sets the stream back to its start and leaves *lead as
// it was. With a header, then reads the short line. Returns whether a lead block was
// found.
bool ReadMsgHead(std::istream& in, MsgHeader* header, MsgLead* lead = nullptr);
