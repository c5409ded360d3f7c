/*
 * Reads and writes the tab-separated lines that describe a stored message, with the server
 * locations they carry. A line is read into one buffer and split in place, and callers get
 * pointers to its columns. A full line marked as compressed is then rebuilt against the short
 * record and its location list, so the short line must be read and its locations parsed first.
 * Writing goes the other way: values are cleaned of separators, compressed against the short
 * line's values and collected in a string before they reach the stream.
 */
#include "content/MsgHeader.h"

#include "settings/Params.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

namespace msgheader {

// Logical field -> column, for each form.
constexpr int kShortColumns[MsgHeader::FieldCount] = {0, 1, 2, 3, 5, 6, 4, 0, 0, 0, 0};
// A field that a form does not have is mapped onto another field's column, such as the section
// number onto column 0 of a short line, so ask only for fields of the form that was read.
constexpr int kFullColumns[MsgHeader::FieldCount] = {2, 3, 4, 5, 8, 9, 2, 0, 1, 7, 6};

// Every absent column points here, so that an absent column can be told from a
// present empty one.
const char kAbsent[] = "";

// A value as a column: the characters that would end the column or the line become
// blanks.
void PutValue(std::string& line, const char* value)
{
    for (const char* run = value;;) {
        const size_t n = strcspn(run, "\t\r\n");
        line.append(run, n);
        if (run[n] == '\0')
            return;
        line += ' ';
        run += n + 1;
    }
}

std::string CleanValue(const char* value)
{
    std::string s;
    PutValue(s, value);
    return s;
}

// Decimal digits from the start of a span; an empty span is 0, a leading '-' makes
// the number negative.
int64_t SpanNumber(const char* from, const char* to)
{
    bool negative = from < to && *from == '-';
    if (negative)
        ++from;
    // The cap of 2^40 is applied after each digit, so the next n * 10 + 9 stays far below the
    // 64-bit limit, however many digits the text holds.
    int64_t n = 0;
    for (; from < to && *from >= '0' && *from <= '9'; ++from)
        n = std::min<int64_t>(n * 10 + (*from - '0'), INT64_C(1) << 40);
    return negative ? -n : n;
}

// Low byte first, whatever the machine's own order: the bytes 00 19 give 0x1900, which is 6400.
uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace msgheader

// ---- XrefList ----

XrefList::XrefList(const XrefList& other) { *this = other; }

XrefList::XrefList(char* text, const char* currentGroup, uint32_t article, NamePool* pool, bool spare)
{
    Parse(text, currentGroup, article, pool, spare);
}

XrefList::XrefList(uint32_t server, const char* group, uint64_t article) { Append(server, group, article); }

XrefList& XrefList::operator=(const XrefList& other)
{
    if (this == &other)
        return *this;
    // The old entries may be dropped first because the copy below replaces them all. Copied
    // entries keep their group pointers, so both lists then borrow from the same text or pool.
    if (other.m_count > m_capacity) {
        m_heap.reset(new XrefEntry[other.m_count]);
        m_capacity = other.m_count;
    }
    std::copy(other.Entries(), other.Entries() + other.m_count, Entries());
    m_count = other.m_count;
    return *this;
}

XrefList XrefList::CopyInterned(const XrefList& other, NamePool& pool)
{
    XrefList copy;
    copy.Reserve(std::max(other.m_count + 1, kInline));
    for (uint32_t i = 0; i < other.m_count; ++i) {
        const XrefEntry& e = other.GetEntry(i);
        copy.Append(e.m_server, pool.Intern(e.m_group), e.m_article);
    }
    return copy;
}

void XrefList::Reserve(uint32_t capacity)
{
    if (capacity <= m_capacity)
        return;
    std::unique_ptr<XrefEntry[]> entries(new XrefEntry[capacity]);
    // Entries() still means the old storage here. Once m_heap is set it means the new one, so the
    // copy comes before the move.
    std::copy(Entries(), Entries() + m_count, entries.get());
    m_heap = std::move(entries);
    m_capacity = capacity;
}

void XrefList::Append(uint32_t server, const char* group, uint64_t article)
{
    // The capacity starts at five and never falls, so doubling always makes room: 5, 10, 20.
    // Duplicates are not looked for; that is Add's part.
    if (m_count == m_capacity)
        Reserve(m_capacity * 2);
    Entries()[m_count++].Set(server, group, article);
}

bool XrefList::Add(uint32_t server, const char* group, uint64_t article)
{
    for (uint32_t i = 0; i < m_count; ++i) {
        XrefEntry& e = Entries()[i];
        if (e.m_server == server && strcmp(e.m_group, group) == 0) {
            if (e.m_article == article)
                return false;
            e.m_article = article;
            return true;
        }
    }
    Append(server, group, article);
    return true;
}

void XrefList::Write(const XrefList* previous, std::ostream& out)
{
    std::string text;
    AppendText(previous, text);
    out.write(text.data(), std::streamsize(text.size()));
}

// Each unwritten entry opens a group, and a scan from there writes and marks the later entries of
// the same group. The entries {1, a.b, 100}, {2, c.d, 7}, {2, a.b, 90} give "$a.b #1 100 #2 90
// $c.d #2 7"; if a.b first appears at index 1 of the previous list, the text starts with "$@1".
// The marks are why the list cannot be const, and they are cleared first so that a list can be
// written again.
void XrefList::AppendText(const XrefList* previous, std::string& out)
{
    XrefEntry* entries = Entries();
    for (uint32_t i = 0; i < m_count; ++i)
        entries[i].m_written = 0;
    char item[48];
    for (uint32_t i = 0; i < m_count; ++i) {
        if (entries[i].m_written)
            continue;
        const char* group = entries[i].m_group;
        if (i > 0)
            out += ' ';
        out += '$';
        uint32_t at = previous ? previous->m_count : 0;
        for (uint32_t k = 0; previous && k < previous->m_count; ++k)
            if (strcmp(previous->GetEntry(k).m_group, group) == 0) {
                at = k;
                break;
            }
        if (previous && at < previous->m_count) {
            out += '@';
            out += std::to_string(at);
        } else {
            out += group;
        }
        for (uint32_t j = i; j < m_count; ++j) {
            if (entries[j].m_written || strcmp(entries[j].m_group, group) != 0)
                continue;
            // " #%u %llu", written by hand: this runs for every header stored.
            char* end = item;
            *end++ = ' ';
            *end++ = '#';
            // The server number's bound leaves room for the space after it.
            end = std::to_chars(end, item + 24, entries[j].m_server).ptr;
            *end++ = ' ';
            // The longest item is 2 + 10 + 1 + 20 = 33 characters, so the 48 bytes hold any server
            // and article number.
            end = std::to_chars(end, item + sizeof item, entries[j].m_article).ptr;
            out.append(item, size_t(end - item));
            entries[j].m_written = 1;
        }
    }
}

void XrefList::ExpandText(const XrefList* previous, const char* text, std::ostream& out)
{
    // Copies everything but the "@index" codes: "$@1 #1 100" becomes "$a.b #1 100" when entry 1 of
    // the previous list is in a.b. The previous list must have the entry order the writer used.
    for (const char* p = text; *p;) {
        if (*p != '@') {
            out << *p++;
            continue;
        }
        const char* digits = ++p;
        while (*p && *p != ' ')
            ++p;
        int64_t index = msgheader::SpanNumber(digits, p);
        if (previous && index >= 0 && index < int64_t(previous->m_count)) {
            const char* name = previous->GetEntry(uint32_t(index)).m_group;
            out.write(name, std::streamsize(strcspn(name, " ")));
        } else {
            out << "unknown";
        }
    }
}

void XrefList::Parse(char* text, const char* currentGroup, uint32_t article, NamePool* pool, bool spare)
{
    m_count = 0;
    // An empty text with any other article number goes on to the one-server branch, where the
    // server number comes from the settings.
    if (!*text && (article == 0 || article == 0xFFFFFFFF))
        return;
    if (*text != '$') {
        // The one-server form of earlier versions.
        uint32_t server = uint32_t(strtoul(text, nullptr, 10));
        if (server == 0)
            server = uint32_t(GetParamInt(PRM_Servers_OldNNTPServerUid));
        if (article != 0 && server != 0)
            Append(server, pool ? pool->Intern(currentGroup) : currentGroup, article);
        return;
    }
    // An entry needs a "#" token of its own, because the server number is reset after each append,
    // so the count of "#" is an upper bound on the entries. Room for one more is reserved, and for
    // a second with spare.
    uint32_t expected = uint32_t(std::count(text, text + strlen(text), '#'));
    Reserve(expected + 1 + (spare ? 1 : 0));
    const char* group = nullptr;
    uint32_t server = 0;
    char* p = text;
    // Blank-separated tokens change the state: "$" sets the group, "#" sets the server, and a
    // plain number completes an entry. "$a.b #1 100 #2 90" gives (1, a.b, 100) and (2, a.b, 90),
    // as the group carries over.
    while (*p && m_count < expected) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        char* token = p;
        while (*p && *p != ' ')
            ++p;
        // Noted before the blank may be overwritten, because p may step forward only over a blank;
        // at the end of the text it must stay on the terminator.
        bool more = *p != 0;
        if (*token == '$') {
            // The name ends at the blank, which becomes its terminator.
            if (more)
                *p = 0;
            group = token[1] ? token + 1 : currentGroup;
            if (pool)
                group = pool->Intern(group);
        } else if (*token == '#') {
            server = uint32_t(msgheader::SpanNumber(token + 1, p));
        } else {
            uint64_t number = strtoull(token, nullptr, 10);
            if (group && server != 0 && number != 0) {
                Append(server, group, number);
                // A second plain number after the same "#" is ignored: "#1 100 200 #2 5" yields
                // articles 100 and 5.
                server = 0;
            }
        }
        if (more)
            ++p;
    }
}

// ---- MsgHeader ----

MsgHeader::MsgHeader() { Clear(); }

// The result of the read is dropped. After an empty line or an exhausted stream HasStrings is
// false, because column 0 alone is present.
MsgHeader::MsgHeader(std::istream& in, uint32_t capacityHint)
{
    Clear();
    ReadShort(in, capacityHint);
}

MsgHeader::MsgHeader(const MsgHeader& previous, const XrefList& previousLocations, std::istream& in,
                     uint32_t capacityHint)
{
    Clear();
    Read(previous, previousLocations, in, capacityHint);
}

// Columns are compared with kAbsent by address, so an absent column must hold this very pointer
// and not some other empty text.
void MsgHeader::SetAbsent()
{
    for (const char*& c : m_columns)
        c = msgheader::kAbsent;
}

void MsgHeader::Clear()
{
    m_full = false;
    SetAbsent();
}

bool MsgHeader::ReadLine(std::istream& in, uint32_t capacityHint)
{
    if (!m_line) {
        m_capacity = capacityHint ? capacityHint : 1024;
        m_line.reset(new char[m_capacity]);
    }
    // Characters are taken from the stream buffer directly, which leaves the stream's flags alone,
    // so the end has to be reported with setstate.
    std::streambuf* buf = in.rdbuf();
    size_t length = 0;
    bool any = false;
    for (;;) {
        int c = buf ? buf->sbumpc() : EOF;
        if (c == EOF) {
            in.setstate(std::ios::eofbit);
            break;
        }
        if (c == '\n')
            break;
        // Set for a CR too, so a line of CR LF alone counts as read, with an empty column 0.
        any = true;
        if (length + 1 >= m_capacity) {
            std::unique_ptr<char[]> bigger(new char[size_t(m_capacity) * 2]);
            memcpy(bigger.get(), m_line.get(), length);
            m_line = std::move(bigger);
            m_capacity *= 2;
        }
        m_line[length++] = c == '\r' ? 0 : char(c);
    }
    m_line[length] = 0;
    // Column pointers from an earlier read are no longer valid here: the buffer has been
    // overwritten or replaced.
    SetAbsent();
    char* p = m_line.get();
    m_columns[0] = p;
    if (!any)
        return false;
    // A CR (kept as NUL) ends the text that is split.
    for (int column = 1; column <= FieldCount && *p; ++p) {
        // Tabs become terminators and the columns point into the line: "a", TAB, "b" fills columns
        // 0 and 1 and leaves the others absent.
        if (*p != '\t')
            continue;
        *p = 0;
        if (column == FieldCount)
            break;
        m_columns[column++] = p + 1;
    }
    return true;
}

bool MsgHeader::ReadShort(std::istream& in, uint32_t capacityHint)
{
    m_full = false;
    return ReadLine(in, capacityHint);
}

// After an expansion four columns point into m_expanded and the others stay in the line buffer.
// The previous record must be another object, because this one's line is replaced before the
// previous columns are read.
bool MsgHeader::Read(const MsgHeader& previous, const XrefList& previousLocations, std::istream& in,
                     uint32_t capacityHint)
{
    m_full = true;
    bool ok = ReadLine(in, capacityHint);
    if (GetNumber(FieldCompressed) != 1)
        return ok;
    m_expanded.clear();
    struct StringOut : std::streambuf {
        std::string& s;
        explicit StringOut(std::string& target) : s(target) {}
        int_type overflow(int_type c) override
        {
            if (c != traits_type::eof())
                s += char(c);
            return c;
        }
        std::streamsize xsputn(const char* data, std::streamsize n) override
        {
            s.append(data, size_t(n));
            return n;
        }
    } sink(m_expanded);
    std::ostream out(&sink);
    const int fields[3] = {FieldSubject, FieldAuthor, FieldMsgId};
    // Offsets and not pointers, because the string may move while it grows.
    size_t starts[4];
    for (int i = 0; i < 3; ++i) {
        starts[i] = m_expanded.size();
        ExpandColumn(previous.GetColumn(fields[i]), GetColumn(fields[i]), out);
        out.put(0);
    }
    starts[3] = m_expanded.size();
    XrefList::ExpandText(&previousLocations, GetColumn(FieldServers), out);
    out.put(0);
    out.flush();
    const char* base = m_expanded.c_str();
    for (int i = 0; i < 3; ++i)
        m_columns[msgheader::kFullColumns[fields[i]]] = base + starts[i];
    m_columns[msgheader::kFullColumns[FieldServers]] = base + starts[3];
    return ok;
}

const char* MsgHeader::GetColumn(int field) const
{
    if (field < 0 || field >= FieldCount)
        return msgheader::kAbsent;
    return m_columns[(m_full ? msgheader::kFullColumns : msgheader::kShortColumns)[field]];
}

uint32_t MsgHeader::GetNumber(int field) const { return uint32_t(strtoul(GetColumn(field), nullptr, 10)); }

// Compares addresses and not text, so an empty column still counts as present. A short line needs
// at least four tabs to have a sections column.
bool MsgHeader::HasSections() const
{
    return m_columns[(m_full ? msgheader::kFullColumns : msgheader::kShortColumns)[FieldSections]] !=
           msgheader::kAbsent;
}

bool MsgHeader::HasStrings() const
{
    for (int field : {FieldSubject, FieldAuthor, FieldMsgId, FieldRefs})
        if (m_columns[(m_full ? msgheader::kFullColumns : msgheader::kShortColumns)[field]] == msgheader::kAbsent)
            return false;
    return true;
}

namespace msgheader {

// Collects the written text so that the byte count is exact on any stream.
struct LineOut : std::streambuf {
    std::string text;
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            text += char(c);
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize n) override
    {
        text.append(data, size_t(n));
        return n;
    }
};

// The whole line goes out in one write. A stream that has failed, now or earlier, gives 0 and not
// a partial count.
int64_t Emit(const std::string& line, std::ostream& out)
{
    out.write(line.data(), std::streamsize(line.size()));
    return out ? int64_t(line.size()) : 0;
}

} // namespace msgheader

int64_t MsgHeader::WriteShort(const char* subject, const char* author, const char* msgId, const char* refs,
                              uint32_t sections, XrefList& locations, std::ostream& out)
{
    std::string t;
    AppendShort(t, subject, author, msgId, refs, sections, locations);
    return msgheader::Emit(t, out);
}

void MsgHeader::AppendShort(std::string& out, const char* subject, const char* author, const char* msgId,
                            const char* refs, uint32_t sections, XrefList& locations)
{
    AppendColumns(out, subject, author, msgId, refs, sections);
    out += '\t';
    // Without a previous list the group names are written in full, as this is the line that the
    // full lines refer back to.
    locations.AppendText(nullptr, out);
    out += "\r\n";
}

int64_t MsgHeader::WriteShortFrom(const MsgHeader& record, uint32_t sections, XrefList& locations,
                                  std::ostream& out)
{
    return WriteShort(record.GetSubject(), record.GetAuthor(), record.GetMsgId(), record.GetRefs(), sections,
                      locations, out);
}

// Read reverses this, so it needs the same previous texts and a previous list with the same entry
// order. References are written whole; CompressColumn supplies the closing tab of the other three
// texts.
int64_t MsgHeader::WriteFull(const char* prevSubject, const char* prevAuthor, const char* prevMsgId,
                             const XrefList* prevLocations, uint32_t section, const char* subject,
                             const char* author, const char* msgId, const char* refs, uint32_t size,
                             XrefList& locations, std::ostream& out)
{
    msgheader::LineOut line;
    std::ostream s(&line);
    s << section << "\t0\t";
    // The previous texts are cleaned as well, because the short line holds cleaned text and the
    // run codes must find the same characters there.
    CompressColumn(msgheader::CleanValue(prevSubject).c_str(), msgheader::CleanValue(subject).c_str(), s);
    CompressColumn(msgheader::CleanValue(prevAuthor).c_str(), msgheader::CleanValue(author).c_str(), s);
    CompressColumn(msgheader::CleanValue(prevMsgId).c_str(), msgheader::CleanValue(msgId).c_str(), s);
    // The 1 after the references is the mark that makes Read expand the line.
    s << msgheader::CleanValue(refs) << "\t1\t" << size << '\t';
    locations.Write(prevLocations, s);
    s << "\r\n";
    s.flush();
    return msgheader::Emit(line.text, out);
}

int64_t MsgHeader::WriteFullAfter(const MsgHeader& shortRecord, const XrefList* prevLocations, uint32_t section,
                                  const char* subject, const char* author, const char* msgId, const char* refs,
                                  uint32_t size, XrefList& locations, std::ostream& out)
{
    return WriteFull(shortRecord.GetSubject(), shortRecord.GetAuthor(), shortRecord.GetMsgId(), prevLocations,
                     section, subject, author, msgId, refs, size, locations, out);
}

std::string MsgHeader::FormatLine(const char* subject, const char* author, const char* msgId, const char* refs,
                                  uint32_t sections)
{
    std::string t;
    AppendColumns(t, subject, author, msgId, refs, sections);
    t += "\r\n";
    return t;
}

// The order must agree with kShortColumns. The last value gets no tab, so that the caller decides
// whether a locations column follows.
void MsgHeader::AppendColumns(std::string& t, const char* subject, const char* author, const char* msgId,
                              const char* refs, uint32_t sections)
{
    msgheader::PutValue(t, subject);
    t += '\t';
    msgheader::PutValue(t, author);
    t += '\t';
    msgheader::PutValue(t, msgId);
    t += '\t';
    msgheader::PutValue(t, refs);
    t += '\t';
    char digits[16];
    t.append(digits, size_t(std::to_chars(digits, digits + sizeof digits, sections).ptr - digits));
}

void MsgHeader::Dump(std::ostream& out) const
{
    for (int i = 0; i < FieldCount; ++i)
        out << i << ": " << m_columns[i] << "\r\n";
}

namespace msgheader {

// Must count exactly what PutDecimal writes, since CompressColumn compares lengths before it
// formats: 9 takes 1 digit, 10 takes 2, 255 takes 3.
size_t DecimalDigits(size_t n)
{
    size_t digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

// Appends n in decimal.
char* PutDecimal(char* at, size_t n) { return std::to_chars(at, at + 20, n).ptr; }

} // namespace msgheader

// Greedy: at each position the longest run shared with the previous value becomes a code if that
// is shorter, otherwise one character is copied. With previous "Report part 1" and current "Report
// part 2", the run of 12 at offset 0 costs 5 characters, and the output is "||12|2" and a tab.
void MsgHeader::CompressColumn(const char* previous, const char* current, std::ostream& out)
{
    size_t lp = strlen(previous);
    size_t lc = strlen(current);
    // Written in pieces: a long column goes out in a few writes, not one per byte.
    char piece[256];
    size_t used = 0;
    auto flush = [&] {
        out.write(piece, std::streamsize(used));
        used = 0;
    };
    for (size_t i = 0; i < lc;) {
        // A pass adds at most 43 characters: three bars and two numbers of up to 20 digits. The
        // margin of 48 also leaves room for the final tab.
        if (used + 48 > sizeof piece)
            flush();
        size_t rest = lc - i;
        size_t best = 0;
        size_t at = 0;
        // The longest run of the previous value that the rest starts with, the lowest
        // offset among equals: only offsets that hold the rest's first byte can start
        // one, so the search jumps from one of them to the next.
        for (size_t b = 0; lp - b > best && rest > best; ++b) {
            const void* hit = memchr(previous + b, current[i], lp - b);
            if (!hit)
                break;
            b = size_t(static_cast<const char*>(hit) - previous);
            if (lp - b <= best)
                break;
            size_t n = 1;
            while (n < rest && b + n < lp && previous[b + n] == current[i + n])
                ++n;
            if (n > best) {
                best = n;
                at = b;
            }
        }
        if (best >= 1) {
            // The code's length decides before it is formatted: most matches are a
            // byte or two, shorter than any code.
            size_t length;
            // A bare "|" stands for the whole previous value, but ExpandColumn reads it so only as
            // the last character of the column; elsewhere the same run needs "|||".
            if (at == 0 && best == lp)
                length = i + best == lc ? 1 : 3;
            else if (at == 0)
                length = 3 + msgheader::DecimalDigits(best);
            else if (best == lp - at)
                length = 3 + msgheader::DecimalDigits(at);
            else
                length = 3 + msgheader::DecimalDigits(at) + msgheader::DecimalDigits(best);
            // A code must save something: at offset 0, a run of 4 that is not the whole value
            // would cost 4 as "||4|" and is written out, while a run of 5 is coded.
            if (length < best) {
                char* p = piece + used;
                *p++ = '|';
                if (at == 0 && best == lp) {
                    if (length == 3) {
                        *p++ = '|';
                        *p++ = '|';
                    }
                } else if (at == 0) {
                    *p++ = '|';
                    p = msgheader::PutDecimal(p, best);
                    *p++ = '|';
                } else if (best == lp - at) {
                    p = msgheader::PutDecimal(p, at);
                    *p++ = '|';
                    *p++ = '|';
                } else {
                    p = msgheader::PutDecimal(p, at);
                    *p++ = '|';
                    p = msgheader::PutDecimal(p, best);
                    *p++ = '|';
                }
                used = size_t(p - piece);
                i += best;
                continue;
            }
        }
        char c = current[i++];
        // A bar or backslash in the text itself is escaped, or ExpandColumn would take it for a
        // code.
        if (c == '|' || c == '\\')
            piece[used++] = '\\';
        piece[used++] = c;
    }
    piece[used++] = '\t';
    flush();
}

void MsgHeader::ExpandColumn(const char* previous, const char* text, std::ostream& out)
{
    int64_t lp = int64_t(strlen(previous));
    for (const char* p = text; *p;) {
        char c = *p++;
        if (c == '\\') {
            // The character after a backslash is taken literally; a backslash at the very end
            // stands for itself.
            out << (*p ? *p++ : '\\');
            continue;
        }
        if (c != '|') {
            out << c;
            continue;
        }
        if (!*p) {
            out << previous;
            break;
        }
        const char* second = strchr(p, '|');
        const char* third = second ? strchr(second + 1, '|') : nullptr;
        if (!third)
            break;  // an unclosed code ends the column
        // Missing numbers read as 0, and length 0 means up to the end: against "Report part 1",
        // "|7||" gives "part 1" and "|||" gives the whole text.
        int64_t b = msgheader::SpanNumber(p, second);
        int64_t n = msgheader::SpanNumber(second + 1, third);
        // A code whose offset lies outside the previous value adds nothing, and a length beyond
        // its end is cut to what is left.
        if (b >= 0 && b < lp && n >= 0) {
            int64_t left = lp - b;
            out.write(previous + b, std::streamsize(n == 0 || n > left ? left : n));
        }
        p = third + 1;
    }
}

int64_t SkipLine(std::istream& in)
{
    // Works on the stream buffer, so reaching the end sets no flag on the stream. The result is -1
    // when the buffer cannot tell its position.
    std::streambuf* buf = in.rdbuf();
    for (int c = buf->sbumpc(); c != EOF && c != '\n'; c = buf->sbumpc()) {
    }
    return int64_t(buf->pubseekoff(0, std::ios::cur, std::ios::in));
}

void CopyLine(std::istream& in, std::ostream& out)
{
    std::streambuf* buf = in.rdbuf();
    // A CR is copied like any other character, so CR LF stays CR LF. The closing LF is written
    // even if the input ended without one.
    for (int c = buf->sbumpc(); c != EOF && c != '\n'; c = buf->sbumpc())
        out.put(char(c));
    out.put('\n');
}

bool ReadMsgHead(std::istream& in, MsgHeader* header, MsgLead* lead)
{
    unsigned char block[32];
    in.read(reinterpret_cast<char*>(block), sizeof block);
    // All 32 bytes must have arrived before the mark is tested, as a short read leaves part of the
    // block unset.
    bool found = in.gcount() == std::streamsize(sizeof block) && msgheader::Get16(block) == 6400;
    uint32_t hint = 0;
    if (found) {
        if (lead) {
            uint16_t flags = msgheader::Get16(block + 16);
            for (int i = 0; i < 3; ++i)
                lead->flags[i] = (flags >> i) & 1;
            lead->time = msgheader::Get32(block + 18);
            lead->formerFolder = msgheader::Get32(block + 22);
        }
        hint = msgheader::Get16(block + 6);
    } else if (header) {
        // A short read leaves the fail flag set, and seekg does nothing while it is, so clear
        // comes first. The seek goes to position 0, so the message must start the stream. Without
        // a header there is no seek, and the stream stays behind the bytes read.
        in.clear();
        in.seekg(0);
    }
    if (header)
        header->ReadShort(in, hint);
    return found;
}
