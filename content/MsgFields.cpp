/*
 * Keeps a message's header fields and turns them into header lines, on top of a fixed table of
 * field ids, names and flags. Setters find a field by name through a chained hash, then change it
 * or append a new entry; the forms that take an id go through the table name. Bucket chains hold
 * indexes into the entry vector, so code that moves entries must rebuild the chains before the
 * next lookup. Removal only marks an entry dead, and a later sweep frees the slots. Trimming with
 * KeepOnly or DropEmpty has to come before writing, since the writers put out whatever is still
 * live.
 */
#include "content/MsgFields.h"

#include "base/AbsDate.h"
#include "base/Address.h"
#include "base/Format.h"
#include "base/Hash.h"
#include "base/Regexp.h"
#include "content/AddressQuoting.h"
#include "content/MimeMapRef.h"
#include "content/ReplyPrefixes.h"
#include "content/Rfc822Date.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <ostream>
#include <vector>
#include <strings.h>

namespace msgfields {

struct Row {
    const char* name;
    // Besides the bits listed at HasFlags in the header, 0x400 matters here: ParseStates puts such
    // fields into state 1, marked, before it reads the text.
    uint32_t flags;
};

// Ids are stored and exchanged as numbers: the order is fixed.
constexpr Row kTable[MsgField::FieldCount] = {
    {"From", 0x713},
    {"Apparently-From", 0x213},
    {"To", 0x221},
    {"Apparently-To", 0x221},
    {"Cc", 0x621},
    {"Bcc", 0x621},
    {"Control", 0x402},
    {"Newsgroups", 0x603},
    {"Approved", 0x402},
    {"Subject", 0x103},
    {"Followup-To", 0x402},
    {"Date", 0x103},
    {"Distribution", 0x402},
    {"Keywords", 0x403},
    {"Summary", 0x402},
    {"Sender", 0x613},
    {"Organization", 0x403},
    {"Reply-To", 0x613},
    {"Lines", 0x2},
    {"Expires", 0x402},
    {"Message-ID", 0x3},
    {"References", 0x3},
    {"In-Reply-To", 0x1},
    {"User-Agent", 0x3},
    {"XRef", 0x2},
    {"X-No-Archive", 0x2},
    {"Received", 0x1},
    {"X-Mailer", 0x1},
    {"Mailer", 0x1},
    {"X-Sender", 0x211},
    {"MIME-Version", 0x3},
    {"Content-Type", 0x3},
    {"Content-Transfer-Encoding", 0x3},
    {"Content-ID", 0x3},
    {"Content-Description", 0x3},
    {"Content-Disposition", 0x3},
    {"Content-MD5", 0x3},
    {"Status", 0x1},
    {"Any-Recipient", 0x4},
    {"Any-Sender", 0x4},
    {"Any-Header", 0x4},
    {"Body", 0x4},
    {"Raw-Body", 0x4},
    {"Recipients", 0x4},
    {"X-Notes-Intended-Recipients", 0x4},
    {"X-Notes-Failure-Reason", 0x4},
    {"X-Notes-Route-Servers", 0x4},
    {"X-Notes-Form", 0x4},
    {"X-Signature", 0x4},
    {"X-Signature-File", 0x4},
    {"X-Attachment", 0xc},
    {"X-Field-Reserved", 0x4},
    {"X-CC-Author-To", 0x4},
    {"X-Original-From", 0x4},
    {"X-Original-Reply-To", 0x4},
    {"X-Original-Sender", 0x4},
    {"X-Original-Apparently-From", 0x4},
    {"X-Original-To", 0x4},
    {"X-Original-Cc", 0x4},
    {"X-Original-Bcc", 0x4},
    {"X-Original-Subject", 0x4},
    {"X-Original-Date", 0x4},
    {"X-Original-Newsgroups", 0x4},
    {"X-Original-Followup-To", 0x4},
    {"X-Original-Organization", 0x4},
    {"X-Original-Message-ID", 0x4},
    {"X-Original-X-No-Archive", 0x4},
    {"X-Pelbo-Id", 0x3},
    {"X-Folder", 0x4},
    {"X-Pelbo-Group", 0x4},
    {"X-Pelbo-Properties", 0x4},
    {"X-Pelbo-Defaults", 0x4},
    {"X-Pelbo-Format", 0x4},
    {"X-Pelbo-Display-Fields", 0x4},
    {"X-Sent-Folder", 0x4},
    {"X-Intro", 0x4},
    {"X-Pelbo-Received", 0xc},
    {"X-Pelbo-Log-Tag", 0x4},
    {"X-Field-Unknown", 0x3},
    {"X-Field-Body", 0x4},
    {"X-Field-EOF", 0x4},
};

// Case-blind hashing and comparison of field names by the code page's own case
// mapping (the ELF hash over the lower-cased bytes).
uint32_t HashNoCase(std::string_view name)
{
    const platform::CodePage& page = platform::CodePage::Active();
    uint32_t h = 0;
    for (unsigned char c : name) {
        h = (h << 4) + page.ToLower(c);
        // The top four bits are folded into bits 4 to 7 and then cleared, so h stays below 2^28
        // after each byte. For "to" the steps give 0x74, then 0x740 + 0x6F = 0x7AF.
        const uint32_t g = h & 0xF0000000u;
        if (g)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const platform::CodePage& page = platform::CodePage::Active();
    // Equal bytes skip the case mapping. The casts to uint8_t hand bytes from 0x80 up to the code
    // page as 128 to 255, not as negative numbers.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && page.ToLower(uint8_t(a[i])) != page.ToLower(uint8_t(b[i])))
            return false;
    return true;
}

bool LessNoCase(std::string_view a, std::string_view b)
{
    const platform::CodePage& page = platform::CodePage::Active();
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = page.ToLower(uint8_t(a[i]));
        const unsigned char y = page.ToLower(uint8_t(b[i]));
        if (x != y)
            return x < y;
    }
    // When one name is the start of the other, the shorter sorts first: "X-Sender" comes before
    // "X-Sender-Id".
    return a.size() < b.size();
}

// The table's names by hash, built once (thread-safe) and read-only afterwards.
struct NameIndex {
    static constexpr uint32_t kMinBuckets = 101;
    std::vector<int8_t> first;  // per bucket: the first id, -1 when empty
    // Per id, the next id in the same bucket, -1 at the end. The type int8_t holds the ids 0 to
    // 80; a table of more than 128 rows would need a wider one.
    int8_t next[MsgField::FieldCount];

    NameIndex() : first(NextHashSize(kMinBuckets), -1)
    {
        // Each id is put at the head of its chain, so counting down leaves the chains in rising id
        // order.
        for (int id = MsgField::FieldCount - 1; id >= 0; --id) {
            const uint32_t bucket = HashNoCase(kTable[id].name) % first.size();
            next[id] = first[bucket];
            first[bucket] = int8_t(id);
        }
    }
    static const NameIndex& Get()
    {
        // The hashes are made with the code page active at the first call; lookups match only
        // while the active page lowers these names the same way.
        static const NameIndex index;
        return index;
    }
    int Find(std::string_view name, uint32_t hash) const
    {
        // The hash must be HashNoCase of this same name, otherwise the wrong bucket is searched.
        // The result Unknown (78) is also the id of a real row, so the name "X-Field-Unknown"
        // gives the same answer as a name that is not in the table.
        for (int id = first[hash % first.size()]; id >= 0; id = next[id])
            if (SameNoCase(name, kTable[id].name))
                return id;
        return MsgField::Unknown;
    }
};

} // namespace msgfields

const char* MsgField::GetName(int id)
{
    return id >= 0 && id < FieldCount ? msgfields::kTable[id].name : "";
}

int MsgField::FindId(std::string_view name)
{
    return msgfields::NameIndex::Get().Find(name, msgfields::HashNoCase(name));
}

uint32_t MsgField::GetKind(int id)
{
    // The numbers are row positions in kTable: 15 is Sender, 17 Reply-To, 9 Subject, 13 Keywords,
    // 14 Summary, 16 Organization and 34 Content-Description. Moving a row would give its encoding
    // to another field.
    switch (id) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 15: case 17:
        return 2;
    case 9:
        return 3;
    case 13: case 14: case 16: case 34:
        return 1;
    default:
        return 0;
    }
}

bool MsgField::IsValidName(std::string_view name)
{
    for (unsigned char c : name)
        if (c < 0x21 || c > 0x7F || c == ':')
            return false;
    return true;
}

void MsgField::WriteLine(std::ostream& out, std::string_view name, std::string_view value)
{
    out.write(name.data(), std::streamsize(name.size()));
    out.write(": ", 2);
    size_t start = 0;
    // Copies the stretches between line breaks and puts one blank for each CR or LF, so a CR LF
    // pair becomes two blanks. FormatLine replaces them in the same way.
    for (size_t i = 0; i < value.size(); ++i)
        if (value[i] == '\r' || value[i] == '\n') {
            out.write(value.data() + start, std::streamsize(i - start));
            out.put(' ');
            start = i + 1;
        }
    out.write(value.data() + start, std::streamsize(value.size() - start));
    out.write("\r\n", 2);
}

void MsgField::WriteLine(std::ostream& out, int id, std::string_view value) { WriteLine(out, GetName(id), value); }

std::string MsgField::FormatLine(int id, std::string_view value)
{
    std::string line = std::string(GetName(id)) + ": ";
    for (char c : value)
        line += c == '\r' || c == '\n' ? ' ' : c;
    return line + "\r\n";
}

bool MsgField::IsReservedField(std::string_view line)
{
    auto starts = [line](std::string_view prefix) {
        // The size is checked first because a string_view need not end in a zero byte. The last
        // two prefixes include the ':' and so match just that one name, while "X-Pelbo-" matches
        // the whole family.
        return line.size() >= prefix.size() && strncasecmp(line.data(), prefix.data(), prefix.size()) == 0;
    };
    return starts("X-Pelbo-") || starts("X-LogDate:") || starts("X-LogOffset:");
}

bool MsgField::HasFlags(int id, uint32_t bits)
{
    // One matching bit is enough. Ids outside the table have no flags, so they give false instead
    // of reading past the rows.
    return id >= 0 && id < FieldCount && (msgfields::kTable[id].flags & bits) != 0;
}

// ---- the field set ----------------------------------------------------------

const MsgFields::Entry* MsgFields::Find(std::string_view name) const
{
    // A new or cleared set has no buckets, and the modulo below would divide by zero. The pointer
    // returned points into m_entries: it holds only until an entry is inserted or dead ones are
    // swept out.
    if (m_buckets.empty())
        return nullptr;
    const uint32_t hash = msgfields::HashNoCase(name);
    for (int32_t i = m_buckets[hash % m_buckets.size()]; i >= 0; i = m_entries[size_t(i)].nextInBucket) {
        const Entry& entry = m_entries[size_t(i)];
        if (entry.hash == hash && msgfields::SameNoCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

MsgFields::Entry* MsgFields::Find(std::string_view name)
{
    return const_cast<Entry*>(static_cast<const MsgFields*>(this)->Find(name));
}

// Rebuilds the chains from the stored hashes, without hashing the names again. The bucket count
// must not be 0 while there are live entries. Dead entries have to stay unlinked, as their names
// are gone.
void MsgFields::Rehash(size_t buckets)
{
    m_buckets.assign(buckets, -1);
    for (size_t i = m_entries.size(); i-- > 0;) {
        Entry& entry = m_entries[i];
        if (!entry.live)
            continue;
        int32_t& head = m_buckets[entry.hash % buckets];
        entry.nextInBucket = head;
        head = int32_t(i);
    }
}

// The caller must have made sure that Find gives nothing for this name, as no check for duplicates
// is made here. The strings are copied into a local entry before push_back, which may move the
// vector. The reference returned is valid only until entries move again.
MsgFields::Entry& MsgFields::Insert(std::string_view name, std::string_view value, int32_t state, bool marked)
{
    Entry entry;
    entry.name = name;
    entry.value = value;
    entry.state = state;
    entry.marked = marked;
    entry.id = MsgField::FindId(name);
    // Numbers only rise and entries are only appended, so m_entries stays sorted by sequence;
    // NameAt and ValueAt search it by halves.
    entry.sequence = m_next++;
    entry.hash = msgfields::HashNoCase(name);
    m_entries.push_back(std::move(entry));
    ++m_live;
    // Grows when there are more live fields than buckets, which keeps chains short on average. The
    // first field asks for at least 101 buckets; later growth asks for twice the live count.
    // Rehash links the new entry as well, since it is already in the vector, so only the other
    // branch links it by hand.
    if (m_buckets.empty() || m_live > m_buckets.size()) {
        Rehash(NextHashSize(std::max<uint32_t>(msgfields::NameIndex::kMinBuckets, 2 * m_live)));
    } else {
        Entry& added = m_entries.back();
        int32_t& head = m_buckets[added.hash % m_buckets.size()];
        added.nextInBucket = head;
        head = int32_t(m_entries.size() - 1);
    }
    return m_entries.back();
}

void MsgFields::Erase(Entry& entry)
{
    // The entry must be an element of m_entries, since its index comes from its address.
    const int32_t index = int32_t(&entry - m_entries.data());
    // Walks the links rather than the entries, so the head of a bucket and a link in mid-chain are
    // changed in the same way.
    for (int32_t* link = &m_buckets[entry.hash % m_buckets.size()]; *link >= 0;
         link = &m_entries[size_t(*link)].nextInBucket)
        if (*link == index) {
            *link = entry.nextInBucket;
            break;
        }
    // The slot stays in place with its sequence number: the indexes in the chains remain right,
    // and a caller may go on looping over m_entries. Swapping with an empty string gives up the
    // text's memory, which clear() need not do.
    entry.live = false;
    entry.nextInBucket = -1;
    std::string().swap(entry.name);
    std::string().swap(entry.value);
    --m_live;
}

void MsgFields::DropDead()
{
    // Removing dead entries shifts indexes, so the chains are rebuilt; done only when
    // the dead outnumber the living, which keeps every removal cheap on average.
    const size_t dead = m_entries.size() - m_live;
    // With 10 live fields, 15 dead ones stay and the 16th triggers the sweep; with 40 live ones it
    // takes 40 dead.
    if (dead < 16 || dead < m_live)
        return;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.live; }),
                    m_entries.end());
    Rehash(m_buckets.size());
}

template <class Pred>
void MsgFields::EraseIf(Pred drop)
{
    // Erase moves nothing, so it can be called inside the loop; the sweep moves entries and has to
    // wait until the loop is done.
    for (Entry& entry : m_entries)
        if (entry.live && drop(entry))
            Erase(entry);
    DropDead();
}

void MsgFields::Set(int id, std::string_view value, int mode)
{
    SetByName(MsgField::GetName(id), value, mode);
}

void MsgFields::SetByName(std::string_view name, std::string_view value, int mode)
{
    // Mode 5 becomes mode 1 with a flag, so a missing field is still added, with state 1, and only
    // an existing one is left alone.
    bool keepExisting = mode == 5;
    if (keepExisting)
        mode = 1;
    Entry* found = Find(name);
    if (!found) {
        // The mode becomes the state of a new field. An edit counts as a change from nothing, so
        // it is marked only if it brings a value.
        Insert(name, value, mode, mode == 2 && !value.empty());
        return;
    }
    Entry& entry = *found;
    switch (mode) {
    case 1:
        // A default replaces a value of state 0 or 2 and takes over the state. Fields in state 1,
        // 3 or 4 keep what they have.
        if (keepExisting || (entry.state != 0 && entry.state != 2))
            return;
        entry.state = 1;
        entry.marked = false;
        break;
    case 2:
        // An edit leaves the state alone: a state 1 field changed from "a" to "b" stays in state 1
        // but is marked. Setting the same value again neither sets nor clears the mark, so the
        // comparison must come before the assignment at the end.
        if (entry.value != value)
            entry.marked = true;
        break;
    case 3:
        break;
    default:
        entry.state = mode;
        entry.marked = false;
        break;
    }
    entry.value = value;
}

void MsgFields::Add(std::string_view name, std::string_view value)
{
    Entry* entry = Find(name);
    if (!entry) {
        Insert(name, value, 0, false);
        return;
    }
    std::string& old = entry->value;
    // An empty value takes the new text without a separator in front. State and mark of an
    // existing field are not touched.
    if (old.empty()) {
        old = value;
        return;
    }
    // Two To lines "a" and "b" become "a,b", while References, which lacks 0x200, gets "<1> <2>".
    // No blank follows the comma.
    old += entry->id != MsgField::Unknown && MsgField::HasFlags(entry->id, 0x200) ? "," : " ";
    old += value;
}

void MsgFields::Clear()
{
    m_entries.clear();
    // Find takes empty buckets as the sign of an empty set, so both vectors are cleared together.
    // Numbering starts again at 0.
    m_buckets.clear();
    m_live = 0;
    m_next = 0;
}

bool MsgFields::LookupByName(std::string_view name, std::string& out) const
{
    const Entry* entry = Find(name);
    if (!entry)
        return false;
    out = entry->value;
    return true;
}

bool MsgFields::Lookup(int id, std::string& out) const { return LookupByName(MsgField::GetName(id), out); }

std::string MsgFields::Get(int id) const
{
    std::string value;
    // An absent field and an empty one both give an empty string here; Has tells them apart.
    Lookup(id, value);
    return value;
}

bool MsgFields::HasByName(std::string_view name) const { return Find(name) != nullptr; }

bool MsgFields::Has(int id) const { return HasByName(MsgField::GetName(id)); }

bool MsgFields::IsBlank(int id) const
{
    const Entry* entry = Find(MsgField::GetName(id));
    return !entry || entry->value.find_first_not_of(" \t\r\n") == std::string::npos;
}

void MsgFields::RemoveByName(std::string_view name)
{
    if (Entry* entry = Find(name)) {
        Erase(*entry);
        DropDead();
    }
}

void MsgFields::Remove(int id) { RemoveByName(MsgField::GetName(id)); }

void MsgFields::WriteAll(std::ostream& out) const { WriteAllEncoded(out, nullptr); }

void MsgFields::WriteAllEncoded(std::ostream& out, MimeMapRef* map) const
{
    // A map that encodes nothing is treated like no map, so values go out verbatim and the address
    // parser is not run.
    if (map && map->IsNone())
        map = nullptr;
    // Goes by id, so the order of the table decides the order of the lines. Rows for program
    // fields (0x004) are written too if the set holds them; KeepOnly removes them beforehand.
    for (int id = 0; id < MsgField::FieldCount; ++id) {
        const Entry* entry = Find(MsgField::GetName(id));
        if (!entry)
            continue;
        const uint32_t kind = MsgField::GetKind(id);
        if (!map || kind == 0) {
            MsgField::WriteLine(out, entry->name, entry->value);
            continue;
        }
        std::string text = entry->value;
        if (kind == 1) {
            text = map->EncodeHeader(text, false);
        } else if (kind == 2) {
            FmtAdrsHandler handler(entry->value, *map);
            ADRSParser parser;
            // If the address list cannot be parsed, text keeps the plain value, so the field is
            // still written.
            if (parser.Parse(entry->value.c_str(), &handler))
                text = handler.GetResult();
        } else if (kind == 3) {
            // Counts the characters of the reply prefixes, which stay unencoded. If "Re: " is
            // skipped, kept is 4 and only the rest of the subject goes to EncodeHeader. Both
            // pointers come from the same unchanged text, so their difference is valid.
            const size_t kept =
                HasReplyPrefix(text.c_str()) ? size_t(SkipReplyPrefixes(text.c_str()) - text.c_str()) : 0;
            text = text.substr(0, kept) + map->EncodeHeader(text.substr(kept), false);
        }
        MsgField::WriteLine(out, entry->name, text);
    }
    // The rest in the order they were added (m_entries is in sequence order). The
    // row named like the unknown-field id is written above already.
    const Entry* unknownRow = Find(MsgField::GetName(MsgField::Unknown));
    for (const Entry& entry : m_entries)
        if (entry.live && entry.id == MsgField::Unknown && &entry != unknownRow)
            MsgField::WriteLine(out, entry.name, entry.value);
}

void MsgFields::KeepOnly(uint32_t mask)
{
    EraseIf([mask](const Entry& entry) {
        const bool empty = entry.value.empty();
        if (entry.id == MsgField::Unknown)
            return empty;
        // With mask 0x001, Control (0x402) goes in any case, an empty Cc (0x621) goes because it
        // lacks 0x100, and an empty Subject (0x103) stays.
        return !(MsgField::HasFlags(entry.id, mask) && (!empty || MsgField::HasFlags(entry.id, 0x100)));
    });
}

void MsgFields::DropEmpty()
{
    EraseIf([](const Entry& entry) {
        // The table has 0x100 on From, Subject and Date only, so these three survive while empty.
        return entry.state != 4 && entry.value.empty() && !MsgField::HasFlags(entry.id, 0x100);
    });
}

std::string MsgFields::FormatStates() const
{
    // By name, so that the same fields always give the same text.
    std::vector<const Entry*> listed;
    for (const Entry& entry : m_entries)
        if (entry.live && entry.state != 4)
            listed.push_back(&entry);
    std::sort(listed.begin(), listed.end(),
              [](const Entry* a, const Entry* b) { return msgfields::LessNoCase(a->name, b->name); });
    std::string text;
    for (const Entry* entry : listed) {
        if (!text.empty())
            text += ' ';
        text += entry->name;
        text += ':';
        // States other than 0 and 1 are written as 'e', so a state 3 field reads back as state 2.
        // A result looks like "Cc:d* Subject:f-".
        text += entry->state == 0 ? 'f' : entry->state == 1 ? 'd' : 'e';
        text += entry->marked ? '*' : '-';
    }
    return text;
}

void MsgFields::ParseStates(std::string_view text)
{
    // Sets every field back first, so fields the text does not name end in state 1, marked, if
    // their row has 0x400, and otherwise in state 4, unmarked. Values are kept.
    for (Entry& entry : m_entries) {
        const bool listed = MsgField::HasFlags(entry.id, 0x400);
        entry.state = listed ? 1 : 4;
        entry.marked = listed;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        // Blanks and commas both separate tokens, and two in a row give an empty token that is
        // skipped.
        size_t end = text.find_first_of(" ,", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view token = text.substr(pos, end - pos);
        pos = end + 1;
        if (token.empty())
            continue;
        std::string_view name = token;
        // A name without ':' means state 1, unmarked.
        int state = 1;
        bool marked = false;
        const size_t colon = token.find(':');
        if (colon != std::string_view::npos) {
            name = token.substr(0, colon);
            const char letter = colon + 1 < token.size() ? token[colon + 1] : '\0';
            // "Subject:f-" gives state 0, "Cc:d*" state 1 with the mark, and '1' is read like 'd'.
            // Any other letter, or nothing after the ':', gives state 2.
            state = letter == 'f' ? 0 : letter == 'd' || letter == '1' ? 1 : 2;
            marked = letter != '\0' && colon + 2 < token.size() && token[colon + 2] == '*';
        }
        if (Entry* entry = Find(name)) {
            entry->state = state;
            entry->marked = marked;
        } else {
            // A name the set lacks is added with an empty value, so its state is not lost.
            Insert(name, std::string_view(), state, marked);
        }
    }
}

std::string MsgFields::GetByName(std::string_view name) const
{
    const Entry* entry = Find(name);
    return entry ? entry->value : std::string();
}

int MsgFields::IndexOfName(std::string_view name) const
{
    const Entry* entry = Find(name);
    // This is the sequence number, not the position in m_entries; the two drift apart once dead
    // entries have been swept out.
    return entry ? int(entry->sequence) : -1;
}

std::string MsgFields::NameAt(uint32_t sequence) const
{
    // Finds the first entry whose number is not below the one asked for. After a sweep that may be
    // a later field, so the number is compared again; a removed field still in its slot gives an
    // empty string as well. ValueAt works alike.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), sequence,
                               [](const Entry& e, uint32_t s) { return e.sequence < s; });
    return it != m_entries.end() && it->sequence == sequence && it->live ? it->name : std::string();
}

std::string MsgFields::ValueAt(uint32_t sequence) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), sequence,
                               [](const Entry& e, uint32_t s) { return e.sequence < s; });
    return it != m_entries.end() && it->sequence == sequence && it->live ? it->value : std::string();
}

void MsgFields::NormalizeList(int id)
{
    std::string value;
    if (!Lookup(id, value))
        return;
    std::string list;
    size_t pos = 0;
    // Runs of blanks, tabs and commas count as one separator, so "a, b  c" becomes "a,b,c". It
    // suits only lists whose items contain no blanks, as an item with one would be split.
    while (pos < value.size()) {
        size_t end = value.find_first_of(" \t,", pos);
        if (end == std::string::npos)
            end = value.size();
        if (end > pos) {
            if (!list.empty())
                list += ',';
            list.append(value, pos, end - pos);
        }
        pos = end + 1;
    }
    // Mode 3 replaces the value alone, so tidying the list does not count as an edit.
    Set(id, list, 3);
}

void MsgFields::ListNames(std::set<std::string>& names) const
{
    for (const Entry& entry : m_entries)
        if (entry.live && entry.state != 4)
            names.insert(entry.name);
}

void MsgFields::SplitNames(std::set<std::string>& a, std::set<std::string>& b) const
{
    for (const Entry& entry : m_entries) {
        if (!entry.live)
            continue;
        // Unmarked fields of state 1 or 2, and fields of any higher state, go into neither set.
        if (entry.state == 0 || (entry.state == 2 && entry.marked))
            b.insert(entry.name);
        else if (entry.state == 1 && entry.marked) {
            a.insert(entry.name);
            b.insert(entry.name);
        }
    }
}

void MsgFields::Compact(bool flag, const std::set<std::string>& names)
{
    // Unmarked state 1 fields go in both cases; without flag, marked ones whose name is in names
    // go too. The set compares names by exact case, so they must be spelled as stored, which is
    // how ListNames and SplitNames give them.
    for (Entry& entry : m_entries)
        if (entry.live && entry.state == 1 && (flag ? !entry.marked : !entry.marked || names.count(entry.name) != 0))
            Erase(entry);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.live; }),
                    m_entries.end());
    // Closes the gaps, so that sequence equals position again and Count gives the number of fields
    // left. Numbers taken from IndexOfName before this call are no longer valid.
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].sequence = uint32_t(i);
    m_next = uint32_t(m_entries.size());
    // Removing entries has shifted the indexes, so the chains must be rebuilt before the next
    // Find.
    if (!m_buckets.empty())
        Rehash(m_buckets.size());
}

void MsgFields::AddReceived(std::string_view server)
{
    const std::string date = AbsDate::Now().FormatRfc822();
    const std::string text = "from " + std::string(server.substr(0, 200)) + "; " + date;
    // Set replaces an earlier value, where Add would append to it, so the field holds one server
    // and one time.
    Set(MsgField::PelboReceived, text, 0);
}

int64_t MsgFields::GetReceivedTime() const
{
    const Entry* entry = Find(MsgField::GetName(MsgField::PelboReceived));
    if (!entry)
        return 0;
    // Searches from the end because the server text may itself contain a ';': in "from a;b; " plus
    // the date, only the last one precedes the date.
    const size_t semi = entry->value.rfind(';');
    if (semi == std::string::npos)
        return 0;
    return ParseRfc822(entry->value.c_str() + semi + 1).ToTimeT();
}

bool MsgFields::GetInReplyToId(std::string& out) const
{
    const Entry* entry = Find(MsgField::GetName(MsgField::InReplyTo));
    if (!entry)
        return false;
    // The value comes from outside: a budget keeps a long, hostile value from making
    // the backtracking search run for long.
    Regexp pattern("<.+@.+>", false);
    pattern.SetStepLimit(200000);
    if (!pattern.Match(entry->value.c_str()))
        return false;
    // Match 0 is the whole match, so the angle brackets are part of the result. The offsets count
    // from the start of the value, which is the text that was searched.
    out = entry->value.substr(size_t(pattern.MatchStart(0)), size_t(pattern.MatchLength(0)));
    return true;
}
