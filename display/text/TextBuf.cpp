/*
 * Holds display text as a list of byte spans of limited size and works out its lines on demand,
 * with no stored line table. Positions are byte offsets; CursorAt turns one into a span and an
 * offset, and InsertAt and EraseAt are where spans are split, shrunk or dropped. Line functions
 * pass TextLine records of a start and a length, and a physical line longer than kMaxLine becomes
 * several records. Cursors hold list iterators, so after a change they are made anew from
 * positions. Loading and AppendText make sure that the text ends with CR LF.
 */
#include "display/text/TextBuf.h"

#include "base/XError.h"
#include "display/text/DirectiveLines.h"
#include "store/StoreStream.h"
#include "ui/Idle.h"
#include "ui/WxText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace textbuf {

constexpr uint32_t kFile = 73;

inline bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}

TextSpan* NewSpan()
{
    TextSpan* span = new TextSpan;
    span->count = 0;
    return span;
}

} // namespace textbuf

using textbuf::IsBreak;

// ---- SpanList ----

SpanList::SpanList()
{
    // The list keeps at least one span, even for empty text, so InsertAt can step back from the
    // end of the list to a span it can fill.
    spans.push_back(textbuf::NewSpan());
}

SpanList::~SpanList()
{
    for (TextSpan* span : spans)
        delete span;
}

// Leaves the same state as the constructor: one span with count 0. An empty span is kept only when
// it is the sole one, and the cursor's steps backwards rely on that.
void SpanList::Clear()
{
    for (TextSpan* span : spans)
        delete span;
    spans.clear();
    total = 0;
    spans.push_back(textbuf::NewSpan());
}

// ---- TextCursor ----

TextCursor::TextCursor(SpanList* list, TextPos pos, SpanList::List::iterator span, int32_t offset)
    : m_list(list), m_pos(pos), m_span(span), m_offset(offset)
{
    Sync();
}

// Refreshes the cached count and byte pointer after m_span or m_offset has changed. At the end of
// the list there is no byte, so the pointer is null.
void TextCursor::Sync()
{
    if (m_span != m_list->spans.end()) {
        m_count = static_cast<int32_t>((*m_span)->count);
        m_byte = (*m_span)->bytes + m_offset;
    } else {
        m_count = 0;
        m_byte = nullptr;
    }
}

void TextCursor::Next()
{
    if (AtEnd())
        return;
    ++m_pos;
    if (++m_offset < m_count) {
        ++m_byte;
        return;
    }
    // Past the last byte this gives the end of the list with offset 0, the same form that
    // EndCursor makes.
    m_offset = 0;
    ++m_span;
    Sync();
}

void TextCursor::Advance(int32_t n)
{
    if (n <= 0 || AtEnd())
        return;
    // Going to the end is handled here, so below the target byte exists and the loop stops inside
    // the list. Example: with spans of 5 and 7 bytes, 4 steps from position 3 make offset 7, which
    // becomes offset 2 in the second span.
    if (n >= m_list->total - m_pos) {
        m_pos = m_list->total;
        m_span = m_list->spans.end();
        m_offset = 0;
        Sync();
        return;
    }
    m_pos += n;
    m_offset += n;
    while (m_offset >= m_count) {
        m_offset -= m_count;
        ++m_span;
        m_count = static_cast<int32_t>((*m_span)->count);
    }
    Sync();
}

void TextCursor::Prev()
{
    if (m_pos <= 0)
        return;
    --m_pos;
    if (m_span != m_list->spans.end() && m_offset > 0) {
        --m_offset;
        --m_byte;
        return;
    }
    // Reached from the first byte of a span or from the end of the list. The span before it holds
    // at least one byte, so count - 1 is a valid offset.
    --m_span;
    m_offset = static_cast<int32_t>((*m_span)->count) - 1;
    Sync();
}

// Returns 0 at the start of the text, which IsBreak does not take for a line break; callers test
// for the start separately.
char TextCursor::PeekPrev() const
{
    if (m_pos <= 0)
        return 0;
    if (m_span != m_list->spans.end() && m_offset > 0)
        return m_byte[-1];
    auto prev = std::prev(m_span);
    return (*prev)->bytes[(*prev)->count - 1];
}

char TextCursor::PeekNext() const
{
    if (m_span == m_list->spans.end())
        return 0;
    if (m_offset + 1 < m_count)
        return m_byte[1];
    auto next = std::next(m_span);
    return next != m_list->spans.end() ? (*next)->bytes[0] : 0;
}

// ---- TextBuf: storage ----

TextBuf::TextBuf()
{
    // A new buffer already holds one empty line. Clear, in contrast, leaves no bytes at all.
    InsertAt(EndCursor(), "\r\n", 2);
}

TextBuf::TextBuf(StoreReader* reader, uint32_t length)
{
    Load(reader, length);
}

TextBuf::~TextBuf() = default;

void TextBuf::Load(StoreReader* reader, uint32_t length)
{
    m_modified = false;
    // The remembered span is about to be deleted, so the hint has to go first.
    m_hintStart = -1;
    m_spans.Clear();
    if (reader) {
        SpanList::List loaded;
        try {
            uint32_t remaining = length;
            // After one more read of at most kSpanSize bytes the total still lies below EndOfText,
            // which has to stay distinct from real positions.
            while (remaining > 0 && m_spans.total < TextPos::EndOfText - kSpanSize) {
                uint32_t want = std::min<uint32_t>(remaining, kSpanSize);
                std::unique_ptr<TextSpan> span(textbuf::NewSpan());
                uint32_t got = reader->Read(span->bytes, want);
                if (got == 0)
                    break;  // a short record: keep what was there
                span->count = got;
                loaded.push_back(span.release());
                m_spans.total += static_cast<int32_t>(got);
                remaining -= got;
            }
        } catch (...) {
            for (TextSpan* span : loaded)
                delete span;
            // The spans read so far were never put into m_spans, which still has its one empty
            // span; a total of 0 matches that again before the exception goes on.
            m_spans.total = 0;
            throw;
        }
        if (!loaded.empty()) {
            // The placeholder span from Clear is deleted before the swap. Its pointer ends up in
            // the local list, which does not delete what it points to.
            delete m_spans.spans.front();
            m_spans.spans.swap(loaded);
        }
    }
    EnsureFinalNewline();
}

void TextBuf::Load(std::string_view bytes)
{
    m_modified = false;
    m_hintStart = -1;
    m_spans.Clear();
    if (!bytes.empty())
        InsertAt(EndCursor(), bytes.data(), static_cast<int32_t>(bytes.size()));
    EnsureFinalNewline();
}

void TextBuf::Store(StoreWriter& writer) const
{
    for (const TextSpan* span : m_spans.spans)
        if (span->count)
            writer.Write(span->bytes, span->count);
}

// Unlike the Load functions, this adds no CR LF and leaves m_modified alone.
void TextBuf::Clear()
{
    m_hintStart = -1;
    m_spans.Clear();
}

// The position before the final line break: for "abc" with CR LF it is 3. At most one LF and one
// CR are stepped over, so earlier blank lines count as text.
TextPos TextBuf::EndPos() const
{
    TextCursor c = EndCursor();
    if (!c.AtStart() && c.PeekPrev() == '\n')
        c.Prev();
    if (!c.AtStart() && c.PeekPrev() == '\r')
        c.Prev();
    return c.Position();
}

TextCursor TextBuf::StartCursor() const
{
    return TextCursor(&m_spans, 0, m_spans.spans.begin(), 0);
}

TextCursor TextBuf::EndCursor() const
{
    return TextCursor(&m_spans, m_spans.total, m_spans.spans.end(), 0);
}

// Out-of-range positions are brought to the start or the end. Otherwise the walk begins at the
// nearest of the front, the back and the span found last: with 1000 bytes, position 600 and a hint
// at 500, the hint is 100 away against 400 to the end. Code that adds or removes bytes must reset
// the hint, as InsertAt and EraseAt do.
TextCursor TextBuf::CursorAt(TextPos pos) const
{
    if (m_spans.total == 0 || pos < 0)
        return StartCursor();
    if (pos >= m_spans.total)
        return EndCursor();
    const int32_t total = m_spans.total;
    const int32_t fromEnds = std::min<int32_t>(pos, total - pos);
    if (m_hintStart >= 0 && std::abs(pos - m_hintStart) < fromEnds) {
        auto it = m_hintSpan;
        int32_t start = m_hintStart;
        while (pos < start) {
            --it;
            start -= static_cast<int32_t>((*it)->count);
        }
        while (pos >= start + static_cast<int32_t>((*it)->count)) {
            start += static_cast<int32_t>((*it)->count);
            ++it;
        }
        m_hintSpan = it;
        m_hintStart = start;
        return TextCursor(&m_spans, pos, it, pos - start);
    }
    // Without a close hint, the first half is searched from the front and the second half from the
    // back.
    if (pos < total / 2) {
        int32_t start = 0;
        for (auto it = m_spans.spans.begin(); it != m_spans.spans.end(); ++it) {
            int32_t count = static_cast<int32_t>((*it)->count);
            if (pos < start + count) {
                m_hintSpan = it;
                m_hintStart = start;
                return TextCursor(&m_spans, pos, it, pos - start);
            }
            start += count;
        }
    } else {
        int32_t end = total;
        for (auto it = std::prev(m_spans.spans.end());; --it) {
            int32_t count = static_cast<int32_t>((*it)->count);
            if (pos >= end - count) {
                m_hintSpan = it;
                m_hintStart = end - count;
                return TextCursor(&m_spans, pos, it, pos - (end - count));
            }
            end -= count;
        }
    }
    return EndCursor();
}

// ---- TextBuf: changes ----

void TextBuf::InsertAt(TextCursor at, const char* bytes, int32_t n)
{
    if (n <= 0)
        return;
    // The insertion moves later bytes, so a remembered span start may no longer be right.
    m_hintStart = -1;
    auto it = at.m_span;
    int32_t offset = at.m_offset;
    if (it == m_spans.spans.end()) {
        it = std::prev(m_spans.spans.end());
        offset = static_cast<int32_t>((*it)->count);
    }
    TextSpan* span = *it;
    int32_t used = static_cast<int32_t>(span->count);
    // Enough room: the bytes after the offset move up by n and the new ones fill the gap. memmove
    // is needed because the two ranges can overlap.
    if (kSpanSize - used >= n) {
        std::memmove(span->bytes + offset + n, span->bytes + offset, used - offset);
        std::memcpy(span->bytes + offset, bytes, n);
        span->count += n;
        m_spans.total += n;
        return;
    }

    // Split: the new spans are made before the span is touched, so a failed
    // allocation leaves the buffer as it was.
    int32_t head = std::min(n, kSpanSize - offset);
    // Example with spans of 8: inserting "12345" at offset 4 of "abcdef" gives head 4, tail 2 and
    // rest 1. The old span becomes "abcd1234" and a new one holds "5ef".
    int32_t tail = used - offset;
    int32_t rest = n - head;
    const char* source = bytes + head;
    SpanList::List made;
    try {
        // Full spans are made until what is left fits into one span together with the tail.
        while (rest > kSpanSize - tail) {
            int32_t take = std::min(kSpanSize, rest);
            TextSpan* s = textbuf::NewSpan();
            made.push_back(s);
            std::memcpy(s->bytes, source, take);
            s->count = take;
            source += take;
            rest -= take;
        }
        if (rest + tail > 0) {
            TextSpan* s = textbuf::NewSpan();
            made.push_back(s);
            std::memcpy(s->bytes, source, rest);
            // The tail has to be copied out here, before the head is written over it below.
            std::memcpy(s->bytes + rest, span->bytes + offset, tail);
            s->count = rest + tail;
        }
    } catch (const std::bad_alloc&) {
        for (TextSpan* s : made)
            delete s;
        throw XError(MakeXErrorCode(2, textbuf::kFile, 662), 11314);
    }
    std::memcpy(span->bytes + offset, bytes, head);
    span->count = offset + head;
    // The old span gains the head and loses the tail; the tail is counted again with the new
    // spans. In the example above this is 4 - 2 + 3 = 5, the number of bytes inserted.
    m_spans.total += head - tail;
    for (TextSpan* s : made)
        m_spans.total += static_cast<int32_t>(s->count);
    // splice moves the list nodes without allocating, so nothing can fail once the old span has
    // been changed.
    m_spans.spans.splice(std::next(it), made);
}

// Removes up to n bytes and stops at the end of the text. Example: with spans of 4, 3 and 6 bytes,
// erasing 7 from offset 2 takes 2 from the first, drops the second and takes 2 from the front of
// the third.
void TextBuf::EraseAt(TextCursor at, int32_t n)
{
    m_hintStart = -1;
    auto& list = m_spans.spans;
    auto it = at.m_span;
    if (n <= 0 || it == list.end())
        return;
    TextSpan* span = *it;
    int32_t offset = at.m_offset;
    if (offset == 0 && n == static_cast<int32_t>(span->count) && list.size() > 1) {
        m_spans.total -= n;
        delete span;
        list.erase(it);
        return;
    }
    int32_t count = static_cast<int32_t>(span->count);
    int32_t k = std::min(count - offset, n);
    std::memmove(span->bytes + offset, span->bytes + offset + k, count - offset - k);
    span->count -= k;
    m_spans.total -= k;
    n -= k;
    auto next = std::next(it);
    while (n > 0 && next != list.end() && n >= static_cast<int32_t>((*next)->count)) {
        int32_t c = static_cast<int32_t>((*next)->count);
        n -= c;
        m_spans.total -= c;
        delete *next;
        next = list.erase(next);
    }
    if (n > 0 && next != list.end()) {
        TextSpan* s = *next;
        std::memmove(s->bytes, s->bytes + n, s->count - n);
        s->count -= n;
        m_spans.total -= n;
    }
    // A first span left empty is removed only if another remains, which keeps the list from ever
    // being without a span.
    if (span->count == 0 && list.size() > 1) {
        delete span;
        list.erase(it);
    }
}

// Returns the position after the inserted bytes, so calls can be chained. With n = 0 the buffer is
// not marked as modified.
TextPos TextBuf::InsertText(TextPos pos, const char* bytes, int32_t n)
{
    if (n > 0) {
        InsertAt(CursorAt(pos), bytes, n);
        m_modified = true;
    }
    return pos + n;
}

TextPos TextBuf::InsertString(TextPos pos, const char* text)
{
    return InsertText(pos, text, static_cast<int32_t>(std::strlen(text)));
}

TextPos TextBuf::InsertBuf(TextPos pos, const TextBuf& other)
{
    if (&other == this) {
        // Inserting changes the spans that would be read, so a buffer inserted into itself is
        // copied first.
        std::string copy = Text();
        InsertAt(CursorAt(pos), copy.data(), static_cast<int32_t>(copy.size()));
    } else {
        TextPos at = pos;
        for (const TextSpan* span : other.m_spans.spans) {
            // The cursor is looked up anew for each span, since the insertion before may have
            // split the span it pointed into.
            InsertAt(CursorAt(at), span->bytes, static_cast<int32_t>(span->count));
            at += static_cast<int32_t>(span->count);
        }
    }
    m_modified = true;
    return pos;
}

// Overwriting stops at a line break: on a CR or LF the character is inserted instead, so the line
// grows and does not merge with the next. Undo receives the replaced byte; a plain insertion
// leaves it untouched.
TextPos TextBuf::InsertChar(TextPos pos, char ch, bool overwrite, Ptr<TextBuf>* undo)
{
    if (overwrite && pos >= 0 && pos < m_spans.total) {
        TextCursor c = CursorAt(pos);
        if (!IsBreak(c.Current())) {
            CaptureForUndo(c, 1, undo);
            (*c.m_span)->bytes[c.m_offset] = ch;
            m_modified = true;
            return pos + 1;
        }
    }
    InsertText(pos, &ch, 1);
    return pos + 1;
}

TextPos TextBuf::InsertNewline(TextPos pos)
{
    return InsertText(pos, "\r\n", 2);
}

// The bytes go after the final CR LF, so they begin a new line. AppendText also closes that line.
void TextBuf::Append(const char* bytes, int32_t n)
{
    if (n > 0) {
        InsertAt(EndCursor(), bytes, n);
        m_modified = true;
    }
}

void TextBuf::AppendText(const char* bytes, int32_t n)
{
    Append(bytes, n);
    EnsureFinalNewline();
}

// The last two bytes must be exactly CR LF. Text that ends with a lone LF gets a further CR LF,
// and text of fewer than two bytes gets one as well.
void TextBuf::EnsureFinalNewline()
{
    TextCursor c = EndCursor();
    if (m_spans.total >= 2) {
        c.Prev();
        char last = c.Current();
        c.Prev();
        if (c.Current() == '\r' && last == '\n')
            return;
    }
    InsertAt(EndCursor(), "\r\n", 2);
}

void TextBuf::Delete(TextPos pos, int32_t count, Ptr<TextBuf>* undo)
{
    const int32_t total = m_spans.total;
    if (pos < 0 || count <= 0 || pos + 2 >= total)
        return;
    // The final two bytes are kept out of reach: with 10 bytes, deleting 9 from position 6 removes
    // 2.
    count = std::min(count, total - pos - 2);
    if (count <= 0)
        return;
    TextCursor last = CursorAt(pos + count - 1);
    // If the range ends on the CR of a CR LF, the LF goes too, so that no half of the pair stays
    // behind.
    if (last.Current() == '\r' && !last.IsLast() && last.PeekNext() == '\n')
        ++count;
    m_modified = true;
    TextCursor at = CursorAt(pos);
    // The bytes have to be saved before EraseAt. Capturing only reads, so the cursor is still good
    // afterwards.
    CaptureForUndo(at, count, undo);
    EraseAt(at, count);
}

void TextBuf::CaptureForUndo(const TextCursor& at, int32_t n, Ptr<TextBuf>* undo) const
{
    if (n <= 0 || !undo)
        return;
    auto* captured = new TextBuf;
    // Drops the CR LF a new buffer starts with, so the undo buffer holds exactly the removed
    // bytes.
    captured->Clear();
    TextPos from = at.Position();
    std::vector<char> chunk(std::min(n, kSpanSize));
    while (n > 0) {
        int32_t got = Read(chunk.data(), std::min<int32_t>(n, static_cast<int32_t>(chunk.size())), from);
        if (got <= 0)
            break;
        captured->InsertAt(captured->EndCursor(), chunk.data(), got);
        n -= got;
    }
    undo->Reset(captured);
}

// ---- TextBuf: reading and lines ----

int32_t TextBuf::Read(char* destination, int32_t n, TextPos& pos) const
{
    // Reading moves pos on by the number of bytes copied, which is less than n near the end; a
    // position outside the text gives 0 and leaves pos alone.
    if (n <= 0 || pos < 0 || pos >= m_spans.total)
        return 0;
    TextCursor c = CursorAt(pos);
    int32_t copied = 0;
    auto it = c.m_span;
    int32_t offset = c.m_offset;
    while (copied < n && it != m_spans.spans.end()) {
        int32_t take = std::min(n - copied, static_cast<int32_t>((*it)->count) - offset);
        std::memcpy(destination + copied, (*it)->bytes + offset, take);
        copied += take;
        offset = 0;
        ++it;
    }
    pos += copied;
    return copied;
}

std::string TextBuf::Text() const
{
    std::string text;
    text.reserve(m_spans.total);
    for (const TextSpan* span : m_spans.spans)
        text.append(span->bytes, span->count);
    return text;
}

// Counts the bytes up to the next CR or LF, across spans, and stops at kMaxLine. A longer line is
// cut there and NextLine goes on from the cut.
int32_t TextBuf::LengthFrom(TextCursor c)
{
    // Scans the spans' bytes directly: every line operation runs this.
    int32_t length = 0;
    auto it = c.m_span;
    int32_t offset = c.m_offset;
    const auto end = c.m_list->spans.end();
    while (it != end && length < kMaxLine) {
        const char* p = (*it)->bytes + offset;
        const char* stop = (*it)->bytes + (*it)->count;
        if (stop - p > kMaxLine - length)
            stop = p + (kMaxLine - length);
        const char* q = p;
        while (q < stop && *q != '\r' && *q != '\n')
            ++q;
        length += static_cast<int32_t>(q - p);
        if (q < stop)
            break;
        offset = 0;
        ++it;
    }
    return std::min(length, kMaxLine);
}

// Looks at the bytes before pos for the nearest break: in "ab", CR LF, "cd", position 5 gives 4.
// For the LF of a CR LF it would give that LF itself, which is why LineAt first steps back to the
// CR.
TextPos TextBuf::PhysicalLineStart(TextPos pos) const
{
    TextCursor c = CursorAt(pos);
    // Walk back span by span.
    auto it = c.m_span;
    int32_t offset = c.m_offset;
    TextPos at = pos;
    if (it == m_spans.spans.end()) {
        if (m_spans.spans.empty())
            return 0;
        it = std::prev(it);
        offset = static_cast<int32_t>((*it)->count);
    }
    for (;;) {
        const char* bytes = (*it)->bytes;
        int32_t i = offset;
        while (i > 0 && !IsBreak(bytes[i - 1]))
            --i;
        at -= offset - i;
        if (i > 0 || it == m_spans.spans.begin())
            return at;
        --it;
        offset = static_cast<int32_t>((*it)->count);
    }
}

TextLine TextBuf::LineAt(TextPos pos) const
{
    if (!pos.IsValid())
        return {pos, 0};
    if (pos >= m_spans.total)
        return EndLine();
    TextCursor c = CursorAt(pos);
    char here = c.Current();
    if (here == '\n' && c.PeekPrev() == '\r')
        --pos;
    const bool onBreak = IsBreak(here);
    TextPos start = PhysicalLineStart(pos);
    int32_t chunk;
    // With a kMaxLine of 100, position 120 in a line that starts at 0 belongs to record 1, from
    // 100. For the break after a line of exactly 200 bytes, (200 - 1) / 100 also gives record 1,
    // so the break goes with the last text and not with an empty record at 200.
    if (onBreak) {
        int32_t length = pos - start;
        chunk = length == 0 ? 0 : (length - 1) / kMaxLine;
    } else {
        chunk = (pos - start) / kMaxLine;
    }
    start += chunk * kMaxLine;
    return {start, LengthFrom(CursorAt(start))};
}

// Unlike LineAt, the record starts at pos itself, even in the middle of a line. Only an LF after a
// CR is moved back, to the CR, which gives an empty record.
TextLine TextBuf::LineFrom(TextPos pos) const
{
    if (!pos.IsValid())
        return {pos, 0};
    if (pos >= m_spans.total)
        return EndLine();
    TextCursor c = CursorAt(pos);
    if (c.Current() == '\n' && c.PeekPrev() == '\r') {
        c.Prev();
        --pos;
    }
    return {pos, LengthFrom(c)};
}

// An Invalid start asks for the first line. In "ab", CR LF, "cd", CR LF the records are {0, 2} and
// {4, 2}, followed by EndLine(). After the end comes PastEnd, which is what a caller's loop should
// test for.
TextLine TextBuf::NextLine(const TextLine& line) const
{
    if (line.start == TextPos::Invalid) {
        if (m_spans.total == 0)
            return EndLine();
        return {0, LengthFrom(StartCursor())};
    }
    if (line.start == TextPos::EndOfText || line.start == TextPos::PastEnd || line.start < 0)
        return {TextPos::PastEnd, 0};
    TextPos at = line.start + line.length;
    if (at >= m_spans.total)
        return EndLine();
    TextCursor c = CursorAt(at);
    char ch = c.Current();
    if (!IsBreak(ch))
        return {at, LengthFrom(c)};  // the rest of a line longer than one record
    c.Next();
    if (ch == '\r' && !c.AtEnd() && c.Current() == '\n')
        c.Next();
    if (c.AtEnd())
        return EndLine();
    return {c.Position(), LengthFrom(c)};
}

TextLine TextBuf::PrevLine(const TextLine& line) const
{
    if (line.start == TextPos::PastEnd)
        return EndLine();
    if (line.start == TextPos::Invalid || line.start <= 0 || (line.start != TextPos::EndOfText && IsEmpty()))
        return {TextPos::Invalid, 0};
    TextPos from = line.start == TextPos::EndOfText ? TextPos(m_spans.total) : line.start;
    if (from > m_spans.total)
        from = m_spans.total;
    TextCursor c = CursorAt(from);
    // With no break just before it, this is a later record of a long line. For a kMaxLine of 100,
    // a record at 200 in a line from 0 gives 199 / 100 = 1, so the one before is {100, 100}.
    if (line.start != TextPos::EndOfText && from < m_spans.total && !IsBreak(c.PeekPrev())) {
        // A later record of a long line: the record before it in the same line.
        TextPos start = PhysicalLineStart(from);
        TextPos prev = start + ((from - start - 1) / kMaxLine) * kMaxLine;
        return {prev, from - prev};
    }
    c.Prev();
    if (!c.AtStart()) {
        char ch = c.Current();
        if (ch == '\n') {
            if (c.PeekPrev() == '\r')
                c.Prev();
        } else if (ch != '\r') {
            while (!c.AtStart() && !IsBreak(c.Current()))
                c.Prev();
        }
    }
    TextPos end = c.Position();
    TextPos start = PhysicalLineStart(end);
    int32_t length = end - start;
    // The step back enters a long line at its last record: 250 bytes with a kMaxLine of 100 give
    // the record at start + 200 with 50 bytes, and 200 bytes give the one at start + 100 with 100.
    if (length > kMaxLine) {
        int32_t chunk = (length - 1) / kMaxLine;
        start += chunk * kMaxLine;
        length -= chunk * kMaxLine;
    }
    return {start, length};
}

// Points straight into the span when the line lies in one, and otherwise copies it to m_scratch.
// The bytes are not terminated, so use them with the line's length, and before the buffer changes
// or LineText is called again.
const char* TextBuf::LineText(const TextLine& line) const
{
    if (!line.start.IsValid() || line.start >= m_spans.total || line.length <= 0)
        return "";
    TextCursor c = CursorAt(line.start);
    int32_t length = std::min(line.length, m_spans.total - line.start);
    if (c.m_offset + length <= c.m_count)
        return c.m_byte;
    if (static_cast<int32_t>(m_scratch.size()) < length)
        m_scratch.resize(length);
    TextPos at = line.start;
    Read(m_scratch.data(), length, at);
    return m_scratch.data();
}

int TextBuf::CompareToLine(const TextLine& line, TextPos pos) const
{
    if (pos < line.start)
        return -1;
    if (pos >= m_spans.total)
        return 1;
    TextPos end = line.start + line.length;
    // The start counts as inside even for an empty line, whose end is the same position.
    if (pos == line.start || pos < end)
        return 0;
    if (end < m_spans.total) {
        TextCursor c = CursorAt(end);
        // The line's CR, and an LF after it, belong to the line: for "ab" with CR LF at position
        // 0, positions 2 and 3 give 0.
        if (c.Current() == '\r') {
            if (pos == end)
                return 0;
            if (pos == end + 1 && c.PeekNext() == '\n')
                return 0;
        }
    }
    return 1;
}

int32_t TextBuf::PercentAt(TextPos pos) const
{
    if (pos <= 0 || IsEmpty())
        return 0;
    if (pos >= m_spans.total)
        return 100;
    return MulDivRoundSigned(pos, 100, m_spans.total);
}

// 100 gives EndOfText, not the byte count, so it names the end whatever the length.
TextPos TextBuf::PosAtPercent(int32_t percent) const
{
    if (percent <= 0 || IsEmpty())
        return 0;
    if (percent == 100)
        return TextPos::EndOfText;
    return MulDivRoundSigned(percent, m_spans.total, 100);
}

// ---- TextBuf: transfers ----

std::string TextBuf::PlainText(TextPos pos, int32_t n) const
{
    std::string out;
    if (pos < 0 || n <= 0 || pos >= m_spans.total)
        return out;
    n = std::min(n, m_spans.total - pos);
    // A range that ends after the first byte of a directive line still yields CR LF, so the result
    // can be one byte longer than n.
    out.reserve(n + 1);
    TextCursor c = CursorAt(pos);
    // The byte before the range decides whether a lead byte at its start can begin a directive
    // line.
    bool lineStart = c.AtStart() || IsBreak(c.PeekPrev());
    char head[kDirectiveHeadLength];
    for (int32_t i = 0; i < n; ++i, c.Next()) {
        char ch = c.Current();
        switch (ch) {
        case '\x04': {
            TextPos at = c.Position();
            // The head is read from the buffer, not from the range, so a directive line is
            // recognised even when the range ends inside it. Read moves its position argument,
            // hence the copy in at.
            int32_t got = lineStart ? Read(head, kDirectiveHeadLength, at) : 0;
            if (got == kDirectiveHeadLength && IsDirectiveLineStart(head)) {
                // The whole directive line, up to and including its LF, becomes an
                // empty line.
                out += "\r\n";
                // Stops on the LF, or on the last byte of the range; the loop's own step then
                // passes it.
                while (i + 1 < n && c.Current() != '\n') {
                    c.Next();
                    ++i;
                }
                lineStart = true;
                continue;
            }
            out += ' ';
            break;
        }
        case '\x05':
            out += ' ';
            break;
        case '\x01':
        case '\x02':
        case '\x03':
            out += '\n';
            break;
        default:
            out += ch;
            break;
        }
        lineStart = IsBreak(ch);
    }
    return out;
}

std::string TextBuf::CopyToGlobal(TextPos pos, int32_t n) const
{
    return PlainText(pos, n);
}

wxString TextBuf::CopyToString(TextPos pos, int32_t n) const
{
    return AnsiToWx(PlainText(pos, n));
}

void TextBuf::CopyToClipboard(TextPos pos, int32_t n) const
{
    // The text is converted before the clipboard is opened, so an exception there cannot leave it
    // open.
    wxString text = CopyToString(pos, n);
    if (!wxTheClipboard->Open())
        throw XError(MakeXErrorCode(2, textbuf::kFile, 1247), 11289);
    auto* data = new wxTextDataObject(text);
    if (!wxTheClipboard->SetData(data)) {
        wxTheClipboard->Close();
        delete data;
        throw XError(MakeXErrorCode(2, textbuf::kFile, 1259), 11291);
    }
    wxTheClipboard->Close();
}

namespace textbuf {

// Where the text goes into the buffer: a chunk of at most one span at a time.
struct ChunkFiller {
    ChunkFiller(const char* prefix, bool atLineStart)
        : prefix(prefix ? prefix : ""), prefixLength(static_cast<int32_t>(std::strlen(this->prefix))),
          lineStart(prefixLength > 0 && atLineStart)
    {
        chunk.reserve(kSpanSize);
    }
    // One more input byte adds at most the prefix and a CR LF. Below this limit that still makes
    // no more than kSpanSize bytes.
    bool Full() const { return static_cast<int32_t>(chunk.size()) >= kSpanSize - 1 - prefixLength; }
    // The prefix waits for the first byte of a line, so a final break is not followed by a lone
    // prefix: "a", LF, "b", LF with "> " gives "> a" and "> b". An empty line does get it, as its
    // break is a byte too.
    void BeforeByte()
    {
        if (lineStart) {
            chunk.append(prefix, prefixLength);
            lineStart = false;
        }
    }
    void Break()
    {
        chunk += "\r\n";
        lineStart = prefixLength > 0;
    }

    // Members are initialised in this order, and the constructor needs it: prefixLength reads
    // prefix, and lineStart reads prefixLength.
    const char* prefix;
    int32_t prefixLength;
    bool lineStart;
    std::string chunk;
};

void CheckPrefix(const char* prefix)
{
    // A prefix as long as a chunk would leave no room for text; the paste dialog
    // limits its edit to kMaxQuotePrefix.
    if (prefix && std::strlen(prefix) > size_t(kMaxQuotePrefix))
        throw XError(MakeXErrorCode(2, kFile, 1500), -1);
}

} // namespace textbuf

// Inserts pasted text chunk by chunk up to the first NUL and returns the position after it. CR, LF
// and CR LF each become one CR LF.
TextPos TextBuf::InsertFromGlobal(TextPos pos, std::string_view block, const char* prefix, bool breakFirst)
{
    textbuf::CheckPrefix(prefix);
    if (breakFirst)
        pos = InsertNewline(pos);
    m_modified = true;
    // Text pasted into the middle of a line gets its first prefix after the next break.
    bool atStart = pos <= 0 || IsBreak(CursorAt(pos).PeekPrev());
    textbuf::ChunkFiller fill(prefix, atStart);
    size_t i = 0;
    bool stop = false;
    while (!stop && i < block.size()) {
        fill.chunk.clear();
        while (!fill.Full() && i < block.size()) {
            char ch = block[i++];
            if (ch == '\0') {
                stop = true;
                break;
            }
            fill.BeforeByte();
            if (ch == '\r') {
                // The LF is looked up in the block and not in the chunk, so a pair at a chunk's
                // edge still counts as one break.
                if (i < block.size() && block[i] == '\n')
                    ++i;
                fill.Break();
            } else if (ch == '\n') {
                fill.Break();
            } else {
                fill.chunk += ch;
            }
        }
        pos = InsertText(pos, fill.chunk.data(), static_cast<int32_t>(fill.chunk.size()));
    }
    return pos;
}

TextPos TextBuf::InsertFromStream(TextPos pos, std::istream& in, const char* prefix, bool breakFirst)
{
    textbuf::CheckPrefix(prefix);
    if (breakFirst)
        pos = InsertNewline(pos);
    m_modified = true;
    bool atStart = pos <= 0 || IsBreak(CursorAt(pos).PeekPrev());
    textbuf::ChunkFiller fill(prefix, atStart);
    std::streambuf* source = in.rdbuf();
    bool eof = source == nullptr;
    while (!eof) {
        fill.chunk.clear();
        while (!fill.Full()) {
            // Compared with eof as an int, before the cast to char, so a byte 0xFF in the stream
            // is not taken for its end.
            int value = source->sbumpc();
            if (value == std::char_traits<char>::eof()) {
                eof = true;
                break;
            }
            char ch = static_cast<char>(value);
            fill.BeforeByte();
            // Bytes 0x04 and 0x05 from the stream become blanks, so its text cannot supply the
            // lead byte of a directive line.
            if (ch == '\n')
                fill.Break();
            else if (ch >= '\x01' && ch <= '\x03')
                fill.chunk += '\n';
            else if (ch == '\x04' || ch == '\x05')
                fill.chunk += ' ';
            else
                fill.chunk += ch;
        }
        if (in.fail())
            throw XError(MakeXErrorCode(2, textbuf::kFile, 1542), 11292);
        // Runs after the end of the stream as well, so the last, partly filled chunk is inserted
        // too.
        pos = InsertText(pos, fill.chunk.data(), static_cast<int32_t>(fill.chunk.size()));
    }
    return pos;
}
