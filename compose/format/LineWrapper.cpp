#include "compose/format/LineWrapper.h"

#include "content/MimeMapRef.h"
#include "content/MimeWriter.h"
#include "display/text/DirectiveLines.h"
#include "platform/CodePage.h"
#include "settings/Params.h"
#include "ui/Idle.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linewrapper {

// The longest line a message may carry (RFC 5322) in the target charset, and the
// quoted-printable limit: 73 source columns leave room for one "=XX" and the soft "=".
constexpr int kMaxLineBytes = 998;
constexpr int kQpColumns = 73;
constexpr char kHex[] = "0123456789ABCDEF";

bool IsBlank(int c) { return c == ' ' || c == '\t'; }

// Bytes quoted-printable writes as they are (TAB and space included, "F" aside).
struct QpPlainBytes {
    bool plain[256] = {};
    QpPlainBytes()
    {
        for (int c = 0; c < 256; ++c)
            plain[c] = !(c >= 128 || c <= 8 || (c >= 10 && c <= 31) || c == 127 || c == '=');
    }
};
const QpPlainBytes kQpPlain;

// Each byte's quoted-printable form (itself, or "=XX") in the low three bytes, its
// length in the high one.
struct QpForms {
    uint32_t form[256];
    QpForms()
    {
        for (int c = 0; c < 256; ++c) {
            const QpPlainBytes plain;
            form[c] = plain.plain[c] ? uint32_t(c) | 1u << 24
                                     : uint32_t('=') | uint32_t(kHex[c >> 4]) << 8 | uint32_t(kHex[c & 15]) << 16 |
                                           3u << 24;
        }
    }
};
const QpForms kQpForms;

// Bytes that end a run: line ends, and the editor's line marks where they count.
struct QpStopBytes {
    bool stop[2][256] = {};
    QpStopBytes()
    {
        for (int marks = 0; marks < 2; ++marks) {
            stop[marks]['\r'] = stop[marks]['\n'] = true;
            if (marks)
                stop[marks][1] = stop[marks][2] = stop[marks][3] = true;
        }
    }
};
const QpStopBytes kQpStop;

// Collects a converted line in a string whose storage is kept from line to line.
class StringMimeWriter : public MimeWriter {
public:
    explicit StringMimeWriter(std::string& out) : m_out(out) { m_out.clear(); }
    void PutChar(unsigned char b) override { m_out.push_back(char(b)); }
    void Flush() override {}
    size_t Length() const override { return m_out.size(); }

private:
    std::string& m_out;
};

} // namespace linewrapper

LineWrapper::LineWrapper(std::istream* source, bool wrap, bool plainBreak, bool quotedPrintable, bool editorBreaks,
                         MimeMapRef* map)
    : m_source(source ? source->rdbuf() : nullptr), m_wrap(wrap), m_plainBreak(plainBreak),
      m_quotedPrintable(quotedPrintable), m_editorBreaks(editorBreaks), m_map(map)
{
    using namespace linewrapper;
    m_wrapColumn = GetParamInt(PRM_Message_LineLength);
    if (m_quotedPrintable)
        m_maxColumn = kQpColumns;
    else if (m_map)
        m_maxColumn = int(std::max<size_t>(1, m_map->MaxSourceLength(kMaxLineBytes)));
    else
        m_maxColumn = kMaxLineBytes;
    m_tabWidth = std::max(0, GetParamInt(PRM_Article_TabSpacing));
    m_quoteMarkers = GetParamString(PRM_Article_QuotedTextMarkers);
    if (m_quotedPrintable) {
        m_wrapColumn = m_lineWrapColumn = kQpColumns;
        m_lineCanBreak = true;
    } else if (m_wrapColumn > 0) {
        m_wrapColumn = std::max(10, std::min(m_maxColumn, m_wrapColumn));
    } else {
        m_wrapColumn = m_maxColumn;
    }
    m_utf8 = !m_quotedPrintable && (m_map ? m_map->Local() && m_map->Local()->GetCodePage() == 65001
                                          : platform::CodePage::Active().IsUtf8());
    if (m_quotedPrintable || !m_map || m_map->IsIdentity())
        m_output = m_line;
    else
        m_converted.reserve(4 * kAreaSize); // the widest conversion of a line, kept for every line
}

void LineWrapper::ResetLine() { m_blankStart = m_wordStart = m_column = m_length = 0; }

void LineWrapper::Emit(int count, bool soft)
{
    using namespace linewrapper;
    if (m_quotedPrintable) {
        m_outputLength = count;
        if (soft) {
            m_line[m_outputLength++] = '=';
        } else if (count > 0 && IsBlank((unsigned char)m_line[count - 1])) {
            // Trailing white space would be lost in transport: it is written encoded.
            unsigned char b = (unsigned char)m_line[count - 1];
            m_line[count - 1] = '=';
            m_line[count] = kHex[b >> 4];
            m_line[count + 1] = kHex[b & 15];
            m_outputLength = count + 2;
        }
        m_output = m_line;
        return;
    }
    if (!m_map || m_map->IsIdentity()) {
        m_output = m_line;
        m_outputLength = count;
        return;
    }
    StringMimeWriter writer(m_converted);
    m_map->Map().Encode(reinterpret_cast<const unsigned char*>(m_line), size_t(count), writer);
    m_converted.append(2, '\0'); // room for the line end GetLine adds
    m_output = m_converted.data();
    m_outputLength = int(m_converted.size() - 2);
}

inline void LineWrapper::Append(unsigned char c)
{
    using namespace linewrapper;
    if (!m_quotedPrintable) {
        m_line[m_length++] = char(c);
        if (c == '\t' && m_tabWidth > 0)
            m_column += m_tabWidth - m_column % m_tabWidth;
        else if (!m_utf8 || (c & 0xC0) != 0x80)
            ++m_column;
        return;
    }
    if (!kQpPlain.plain[c] || (c == 'F' && m_column == 0)) {
        // "F" at a line start is encoded so that no line of the body begins "From ".
        m_line[m_length++] = '=';
        m_line[m_length++] = kHex[c >> 4];
        m_line[m_length++] = kHex[c & 15];
        m_column += 3;
    } else {
        m_line[m_length++] = char(c);
        ++m_column;
    }
}

bool LineWrapper::Refill()
{
    m_inPos = m_inEnd = 0;
    if (!m_source)
        return false;
    std::streamsize ready = m_source->in_avail();
    if (ready <= 0) {
        if (m_source->sgetc() == EOF)
            return false;
        ready = std::max<std::streamsize>(1, m_source->in_avail());
    }
    const std::streamsize got = m_source->sgetn(m_in, std::min<std::streamsize>(ready, sizeof m_in));
    m_inEnd = got > 0 ? size_t(got) : 0;
    return m_inEnd > 0;
}

// Both work on local copies of the line's state: the line is written through a char
// pointer, which the compiler must assume could change any member.
// The run ends at the first control byte (line ends, editor marks and TAB, whose width
// goes the long way) or at the wrap column; it is copied whole, and the blank and word
// starts it leaves are found from its end backwards: only the last ones count.
void LineWrapper::TakeWordRun()
{
    const char* const in = m_in + m_inPos;
    int limit = std::min<int>(m_lineWrapColumn - m_column, int(m_inEnd - m_inPos));
    if (m_utf8)
        limit = std::min(limit, m_maxColumn - m_length);
    if (limit <= 0)
        return;
    int n = 0;
#if defined(__SSE2__)
    const __m128i control = _mm_set1_epi8(31);
    for (; n + 16 <= limit; n += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n));
        const int low = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
        if (low) {
            n += __builtin_ctz(unsigned(low));
            goto found;
        }
    }
#endif
    while (n < limit && (unsigned char)in[n] >= 32)
        ++n;
#if defined(__SSE2__)
found:
#endif
    if (n == 0)
        return;
    const int base = m_length;
    memcpy(m_line + base, in, size_t(n));
    auto isBlank = [&](int k) { return in[k] == ' '; };
    // Backwards over the last run of one kind, then over the run before it.
    const bool lastBlank = isBlank(n - 1);
    int k = n - 1;
    while (k > 0 && isBlank(k - 1) == lastBlank)
        --k;
    // k starts the last run; a run that starts the span starts anew only when the
    // byte before the span was of the other kind.
    const bool lastRunNew = k > 0 || m_inBlank != lastBlank;
    int before = -1; // where the run before the last one starts, if it is inside the span
    bool beforeNew = false;
    if (k > 0) {
        before = k - 1;
        while (before > 0 && isBlank(before - 1) != lastBlank)
            --before;
        beforeNew = before > 0 || m_inBlank == lastBlank;
    }
    if (lastBlank) {
        if (lastRunNew)
            m_blankStart = base + k;
        if (before >= 0 && beforeNew)
            m_wordStart = base + before;
    } else {
        if (lastRunNew)
            m_wordStart = base + k;
        if (before >= 0 && beforeNew)
            m_blankStart = base + before;
    }
    m_inBlank = lastBlank;
    m_length = base + n;
    m_column += n;
    if (m_utf8)
        for (int i = 0; i < n; ++i)
            m_column -= (static_cast<unsigned char>(in[i]) & 0xC0) == 0x80;
    m_inPos += size_t(n);
}

// The same for quoted-printable, where a byte takes one column or three ("=XX", also
// its column count: the line holds what it shows). Each byte's form comes from a table
// and is stored four bytes at a time; the starts found backwards take the widths off.
void LineWrapper::TakeQuotedPrintableRun()
{
    using namespace linewrapper;
    const unsigned char* const in = reinterpret_cast<const unsigned char*>(m_in + m_inPos);
    const size_t avail = m_inEnd - m_inPos;
    const int base = m_length;
    const int wrapColumn = m_lineWrapColumn;
    if (avail == 0 || base >= wrapColumn)
        return;
    const bool* const stop = kQpStop.stop[m_editorBreaks];
    char* const line = m_line;
    int length = base;
    size_t n = 0;
    // "F" at a line start is encoded: the one byte whose form depends on its place.
    const bool leadingF = base == 0 && in[0] == 'F';
    if (leadingF) {
        memcpy(line, "=46", 3);
        length = 3;
        n = 1;
    }
    while (n < avail && length < wrapColumn) {
        const unsigned char c = in[n];
        if (stop[c])
            break;
        const uint32_t form = kQpForms.form[c];
        memcpy(line + length, &form, 4);
        length += int(form >> 24);
        ++n;
    }
    if (n == 0)
        return;
    auto width = [&](size_t k) { return k == 0 && leadingF ? 3 : int(kQpForms.form[in[k]] >> 24); };
    auto isBlank = [&](size_t k) { return IsBlank(in[k]); };
    const bool lastBlank = isBlank(n - 1);
    size_t k = n - 1;
    int kAt = length - width(k);
    while (k > 0 && isBlank(k - 1) == lastBlank) {
        --k;
        kAt -= width(k);
    }
    const bool lastRunNew = k > 0 || m_inBlank != lastBlank;
    bool before = false, beforeNew = false;
    int beforeAt = 0;
    if (k > 0) {
        size_t b = k - 1;
        beforeAt = kAt - width(b);
        while (b > 0 && isBlank(b - 1) != lastBlank) {
            --b;
            beforeAt -= width(b);
        }
        before = true;
        beforeNew = b > 0 || m_inBlank == lastBlank;
    }
    if (lastBlank) {
        if (lastRunNew)
            m_blankStart = kAt;
        if (before && beforeNew)
            m_wordStart = beforeAt;
    } else {
        if (lastRunNew)
            m_wordStart = kAt;
        if (before && beforeNew)
            m_blankStart = beforeAt;
    }
    m_inBlank = lastBlank;
    m_length = m_column = length;
    m_inPos += n;
}

int LineWrapper::NextLine()
{
    try {
        return NextLineFrom();
    } catch (...) {
        // A stream that fails ends the text as its end would: what was read is kept.
        m_source = nullptr;
        return NextLineFrom();
    }
}

int LineWrapper::NextLineFrom()
{
    using namespace linewrapper;
    if (m_pending == 3) {
        m_length = m_column = m_carryLength;
        memcpy(m_line, m_carry, size_t(m_carryLength));
        m_blankStart = m_wordStart = 0;
        m_pending = 0;
    }
    for (;;) {
        // Inside a line, between the decisions: the bytes that only extend it.
        if (m_pending == 0 && !m_atLineStart && m_inPos < m_inEnd) {
            if (m_quotedPrintable)
                TakeQuotedPrintableRun();
            else
                TakeWordRun();
        }
        int c = Peek();
        if (c == EOF) {
            // Blanks skipped after a wrap leave nothing to write: the wrap ended the text.
            if (m_length == 0 && (m_atLineStart || m_pending == 1)) {
                m_pending = 0;
                m_atLineStart = true;
                Emit(0, false);
                return m_lastResult = End;
            }
            Emit(m_length, false);
            m_length = 0;
            m_atLineStart = true;
            return m_lastResult = LineEnd;
        }
        if (m_atLineStart) {
            m_atLineStart = false;
            if (!m_quotedPrintable) {
                // Quoted lines keep their shape: they are never wrapped at the wrap column.
                if (!m_wrap || m_quoteMarkers.find(char(c)) != std::string::npos) {
                    m_lineWrapColumn = m_maxColumn;
                    m_lineCanBreak = m_plainBreak;
                } else {
                    m_lineWrapColumn = m_wrapColumn;
                    m_lineCanBreak = true;
                }
            }
        }
        if (c == '\r' || c == '\n' || (m_editorBreaks && c >= 1 && c <= 3)) {
            Take();
            if (c == '\r') {
                int d = Peek();
                if (d == '\n' || (m_editorBreaks && d >= 1 && d <= 3))
                    Take();
            }
            bool afterWrap = m_pending == 1;
            if (!afterWrap)
                Emit(m_length, false);
            m_pending = 0;
            m_atLineStart = m_inBlank = true;
            m_wordStart = m_blankStart = m_length = m_column = 0;
            if (!afterWrap)
                return m_lastResult = LineEnd;
            // A line end right after a wrap: the wrap already ended the line.
            continue;
        }
        if (m_utf8 && (c & 0xC0) == 0x80 && m_pending != 1) {
            // The rest of a character: no cut falls before it.
            Append((unsigned char)c);
            Take();
            continue;
        }
        bool blank = IsBlank(c);
        if (blank && !m_inBlank) {
            m_blankStart = m_length;
            m_inBlank = true;
        } else if (!blank && m_inBlank) {
            m_wordStart = m_length;
            m_inBlank = false;
        }
        if (m_pending == 1) {
            if (blank) {
                Take();
                continue;
            }
            m_pending = 0;
        } else if (m_pending == 2) {
            bool atBlank = m_inBlank && m_lineCanBreak;
            if (atBlank || m_column >= m_maxColumn || (m_utf8 && m_length >= m_maxColumn)) {
                Emit(m_length, true);
                ResetLine();
                m_pending = atBlank ? 1 : 0;
                return m_lastResult = m_lineCanBreak ? Wrapped : Continued;
            }
        } else if (m_column >= m_lineWrapColumn || (m_utf8 && m_length >= m_maxColumn)) {
            if (m_lineCanBreak && m_blankStart != m_wordStart) {
                int cut = m_quotedPrintable ? (m_inBlank ? m_length : m_wordStart) : m_blankStart;
                if (!m_inBlank) {
                    m_carryLength = m_length - m_wordStart;
                    memcpy(m_carry, m_line + m_wordStart, size_t(m_carryLength));
                }
                Emit(cut, true);
                if (!m_inBlank) {
                    m_pending = 3;
                } else {
                    ResetLine();
                    if (!m_quotedPrintable)
                        m_pending = 1;
                }
                return m_lastResult = Wrapped;
            }
            if (m_lineCanBreak && m_inBlank) {
                Emit(m_quotedPrintable ? m_length : 0, true);
                ResetLine();
                if (!m_quotedPrintable)
                    m_pending = 1;
                return m_lastResult = Wrapped;
            }
            if (m_lineWrapColumn >= m_maxColumn || (m_utf8 && m_length >= m_maxColumn)) {
                Emit(m_length, true);
                ResetLine();
                return m_lastResult = m_lineCanBreak ? Wrapped : Continued;
            }
            m_pending = 2;
        }
        Append((unsigned char)c);
        Take();
    }
}

const char* LineWrapper::GetLine(size_t& length)
{
    int result = NextLine();
    if (result == End) {
        length = 0;
        return nullptr;
    }
    length = size_t(m_outputLength);
    if (result != Continued) {
        m_output[length++] = '\r';
        m_output[length++] = '\n';
    }
    return m_output;
}

int LineWrapper::WriteLines(std::ostream& out, bool yieldOften, bool editorMarks, bool quote, bool skipDirectives)
{
    std::string prefix = quote ? GetParamString(PRM_Message_QuotePrefix) : std::string();
    int pendingEnd = -1;
    int yieldCounter = 1000;
    int lines = 0;
    bool lineStart = true;
    for (int result; (result = NextLine()) != End;) {
        ++lines;
        if (pendingEnd >= 0)
            out.put(char(pendingEnd));
        pendingEnd = -1;
        if (yieldOften) {
            yieldCounter += m_outputLength;
            if (yieldCounter > 999) {
                yieldCounter = 0;
                YieldIfNeeded();
            }
        }
        // A piece that continues a long line is not a line of its own: no second prefix.
        if (quote && lineStart)
            out << prefix;
        bool directive = skipDirectives && m_outputLength >= kDirectiveHeadLength &&
                         (m_output[m_outputLength] = '\0', IsDirectiveLine(m_output));
        if (!directive)
            out.write(m_output, m_outputLength);
        lineStart = result != Continued;
        if (result != Continued) {
            out.put('\r');
            pendingEnd = editorMarks && result == Wrapped ? 1 : '\n';
        }
    }
    if (editorMarks) {
        if (lines == 0)
            out.put('\r');
        pendingEnd = 2;
    }
    if (pendingEnd >= 0)
        out.put(char(pendingEnd));
    return lines;
}

// ---- streams over lines ------------------------------------------------------------------

void LineIstreamBuf::SetBuffer(const char* data, size_t length)
{
    char* p = const_cast<char*>(data);
    setg(p, p, p + length);
}

LineIstreamBuf::int_type LineIstreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    const char* data = nullptr;
    size_t length = 0;
    do {
        if (!NextLine(data, length)) {
            setg(nullptr, nullptr, nullptr);
            return traits_type::eof();
        }
    } while (length == 0);
    SetBuffer(data, length);
    return traits_type::to_int_type(*gptr());
}

LineIstreamBuf::int_type LineIstreamBuf::pbackfail(int_type c)
{
    if (eback() == nullptr || gptr() == eback())
        return traits_type::eof();
    gbump(-1);
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        *gptr() = traits_type::to_char_type(c);
    return traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::not_eof(c) : c;
}

bool LineWrapperStreamBuf::NextLine(const char*& data, size_t& length)
{
    data = m_wrapper.GetLine(length);
    return data != nullptr;
}
