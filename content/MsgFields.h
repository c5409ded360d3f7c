// Header fields of one message: the fixed table of the well-known fields, addressed
// by id (0 to 80), and a message's set of fields with their values.
//
// A field set keeps each field's value unfolded and the order in which fields were
// added; names compare without regard to case and keep the case they were first
// added with.
#pragma once

#include "store/PropsServices.h"

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace MsgField {

constexpr int FieldCount = 81;
// The ids the program's code names.
enum Id : int {
    From = 0,
    To = 2,
    ApparentlyTo = 3,
    Cc = 4,
    Bcc = 5,
    Newsgroups = 7,
    Subject = 9,
    Date = 11,
    MessageId = 20,
    References = 21,
    InReplyTo = 22,
    Signature = 48,
    OriginalFrom = 53,
    OriginalNoArchive = 66,
    Properties = 70,
    Intro = 75,
    PelboReceived = 76,
    Unknown = 78,
    BodyStart = 79,
    TextEnd = 80,
};

// The table name of an id; empty for ids outside the table.
const char* GetName(int id);
// The id of a name, found without regard to case; Unknown for names the table lacks.
int FindId(std::string_view name);
// The table row of the id has any of the bits (0x001 mail, 0x002 news, 0x004
// program field, 0x010 author fields, 0x020 recipient fields, 0x100 kept empty,
// 0x200 list field).
bool HasFlags(int id, uint32_t bits);
// How a value is encoded for transmission: 0 verbatim, 1 unstructured text, 2 an
// address list (names and comments only), 3 a subject (reply prefixes verbatim).
uint32_t GetKind(int id);
// Every byte 0x21 to 0x7F and no ':' (an empty name is valid).
bool IsValidName(std::string_view name);
// name ": " value CR LF. A CR or LF in the value is written as a blank: a value can
// never start another header line.
void WriteLine(std::ostream& out, std::string_view name, std::string_view value);
void WriteLine(std::ostream& out, int id, std::string_view value);
std::string FormatLine(int id, std::string_view value);
// A header line (or a field name followed by ':') of a field that only this program
// writes: incoming mail and imported files lose these, so that a message cannot pose
// as received from elsewhere or steer the log of another copy.
bool IsReservedField(std::string_view line);

} // namespace MsgField

// The store reaches a message's fields through MsgFieldAccess; its Set writes a
// program-generated value (mode 4).
class MimeMapRef;

class MsgFields : public MsgFieldAccess {
public:
    // How Set treats an existing field: 0 a received or composed value, 1 a folder
    // default (replaces only values of states 0 and 2), 2 an edited value, 3 a
    // rewrite in place, 4 a generated value, 5 as 1 but never replacing.
    void Set(int id, std::string_view value, int mode);
    void Set(int id, std::string_view value) override { Set(id, value, 4); }
    void SetByName(std::string_view name, std::string_view value, int mode);
    // One more header line of a field: list fields are joined with ",", other
    // fields with one blank.
    void Add(std::string_view name, std::string_view value);
    void Clear();
    void Remove(int id);
    void RemoveByName(std::string_view name);

    // The header lines, unfolded: the table's fields in id order, then the others in
    // the order they were added. WriteAllEncoded encodes values by their kind.
    void WriteAll(std::ostream& out) const;
    void WriteAllEncoded(std::ostream& out, MimeMapRef* map) const;
    // Removes the fields that do not belong to the output kind (0x001 mail, 0x002
    // news), unknown fields only when empty.
    void KeepOnly(uint32_t mask);
    // Removes empty fields not generated (state 4) that the table does not keep empty.
    void DropEmpty();
    // "Name:<f|d|e><*|->" per field not generated, separated by blanks.
    std::string FormatStates() const;
    std::string GetByName(std::string_view name) const;
    // The sequence number of the field, -1 when absent; name and value by sequence
    // number, empty when none.
    int IndexOfName(std::string_view name) const;
    std::string NameAt(uint32_t sequence) const;
    std::string ValueAt(uint32_t sequence) const;
    // Rewrites a list value with "," between its pieces (mode 3).
    void NormalizeList(int id);
    // The names of the fields not generated (state 4).
    void ListNames(std::set<std::string>& names) const;
    // State 0 into b; state 1 and marked into both; state 2 and marked into b.
    void SplitNames(std::set<std::string>& a, std::set<std::string>& b) const;
    // Drops unwanted state-1 fields and renumbers the rest from 0.
    void Compact(bool flag, const std::set<std::string>& names);
    void ParseStates(std::string_view text);

    // False (out unchanged) when the field is absent.
    bool Lookup(int id, std::string& out) const override;
    bool LookupByName(std::string_view name, std::string& out) const;
    std::string Get(int id) const;
    bool Has(int id) const;
    bool HasByName(std::string_view name) const;
    // Absent, or only blanks, tabs, CR and LF.
    bool IsBlank(int id) const;
    // The next sequence number: the number of fields added.
    uint32_t Count() const { return m_next; }

    // Sets "X-Pelbo-Received" to the server (at most 200 characters) and the current
    // local time; the time back in seconds since 1970, 0 when the field is absent or
    // holds no ';'.
    void AddReceived(std::string_view server);
    int64_t GetReceivedTime() const;
    // The first "<...@...>" in In-Reply-To; false (out unchanged) when there is none.
    bool GetInReplyToId(std::string& out) const;

private:
    // Fields sit in m_entries in sequence order (new ones are appended, Compact keeps
    // the order); a removed field stays there, dead, until dead ones outnumber the
    // living. Names are found through a chained hash over the case-folded name, so a
    // message with thousands of distinct fields costs no more per field than one with
    // ten.
    struct Entry {
        std::string name;
        std::string value;
        int32_t state = 0;
        bool marked = false;
        bool live = true;
        int32_t id = 0;  // the table id of the name, MsgField::Unknown when none
        uint32_t sequence = 0;
        uint32_t hash = 0;
        int32_t nextInBucket = -1;
    };

    const Entry* Find(std::string_view name) const;
    Entry* Find(std::string_view name);
    Entry& Insert(std::string_view name, std::string_view value, int32_t state, bool marked);
    void Erase(Entry& entry);
    template <class Pred>
    void EraseIf(Pred drop);
    void Rehash(size_t buckets);
    void DropDead();

    std::vector<Entry> m_entries;
    std::vector<int32_t> m_buckets;  // index of a bucket's first entry, -1 when empty
    uint32_t m_live = 0;
    uint32_t m_next = 0;
};
