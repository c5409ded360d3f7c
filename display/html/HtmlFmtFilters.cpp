#include "display/html/HtmlFmtFilters.h"

#include "display/text/UrlScan.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace htmlfmtfilters {

constexpr char kTab[] = "<t>";
constexpr char kBreak[] = "<br>\r\n";
constexpr char kFontEnd[] = "</font>";
constexpr char kNbsp[] = "&nbsp;";
constexpr char kTableStart[] = "<table border=\"0\" width=\"100%\" height=\"100%\" cellspacing=\"0\" cellpadding=\"0\"";
constexpr char kCellStart[] = "<tr width=\"100%\" height=\"100%\" valign=\"top\"><td width=\"100%\" height=\"100%\">";
constexpr char kTableEnd[] = "</td></tr></table>";
constexpr char kPartStart[] = "<div>";

// A plain line of this length or less is never searched for URLs.
constexpr int32_t kShortestUrlLine = 2;

// The tag names only the program's own pages may use.
constexpr const char* kProgramTags[] = {"t", "xmsgsection", "xmsganchor"};
// The longest of them, with "<" and "/": a tag start this long or shorter at the end of
// a cut line is held back for the next piece.
constexpr size_t kLongestTagStart = 13;
// A numeric character reference held back likewise ("&#x" and more digits than any
// character needs).
constexpr size_t kLongestReference = 16;

bool IsNameChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || c == '.';
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// True when the "<" at text[0] opens or closes a tag named as one of the program's.
bool IsProgramTag(const char* text, size_t length)
{
    size_t at = 1;
    if (at < length && text[at] == '/')
        ++at;
    size_t end = at;
    while (end < length && IsNameChar(static_cast<unsigned char>(text[end])))
        ++end;
    const size_t n = end - at;
    for (const char* name : kProgramTags) {
        if (std::strlen(name) != n)
            continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = LowerAscii(text[at + i]) == name[i];
        if (same)
            return true;
    }
    return false;
}

// True when the "&" at text[0] starts a numeric character reference the HTML window
// cannot take: a code that is no character (0, a surrogate, beyond U+10FFFF) makes it
// drop the page's text or fail converting it.
bool IsBadCharacterReference(const char* text, size_t length)
{
    if (length < 2 || text[1] != '#')
        return false;
    size_t at = 2;
    const bool hex = at < length && (text[at] == 'x' || text[at] == 'X');
    if (hex)
        ++at;
    uint64_t code = 0;
    size_t digits = 0;
    for (; at < length; ++at, ++digits) {
        const char c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        code = std::min<uint64_t>(code * (hex ? 16 : 10) + uint64_t(digit), 0x110000);
    }
    return digits > 0 && (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF);
}

// Where the first of the two spellings occurs in text[from, length); npos when neither.
size_t FindEither(const std::string_view line, size_t from, const char* lower, const char* upper)
{
    const size_t a = line.find(lower, from);
    const size_t b = line.find(upper, from);
    return a < b ? a : b;
}

} // namespace htmlfmtfilters

// ---- plain text -------------------------------------------------------------------

HtmlPlainFmtFilter::HtmlPlainFmtFilter(std::ostream& out, bool wrap, std::string quoteCharacters,
                                       const std::string& quoteColour, bool urls)
    : m_out(out), m_wrap(wrap), m_quoteCharacters(std::move(quoteCharacters)),
      m_fontTag("<font color=\"" + quoteColour + "\">"), m_urls(urls)
{
}

HtmlPlainFmtFilter::~HtmlPlainFmtFilter() { pubsync(); }

void HtmlPlainFmtFilter::WriteEscaped(const char* text, size_t length, bool attribute)
{
    size_t run = 0;  // start of the bytes copied as they are
    auto flush = [&](size_t i) {
        if (i > run)
            m_out.write(text + run, std::streamsize(i - run));
    };
    for (size_t i = 0; i < length; ++i) {
        const char* replacement = nullptr;
        switch (text[i]) {
        case '\t':
            replacement = htmlfmtfilters::kTab;
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '&':
            replacement = "&amp;";
            break;
        case '"':
            replacement = "&quot;";
            break;
        case ' ':
            // A blank stays where a line may break: alone between words, or last.
            if (attribute || (m_wrap && (i + 1 == length || text[i + 1] != ' ')))
                continue;
            replacement = htmlfmtfilters::kNbsp;
            break;
        default:
            continue;
        }
        flush(i);
        m_out << replacement;
        run = i + 1;
    }
    flush(length);
}

void HtmlPlainFmtFilter::OnLine(char* text, int32_t length, bool endedInLf)
{
    size_t n = size_t(length);
    if (endedInLf) {
        --n;
        if (n > 0 && text[n - 1] == '\r')
            --n;
    }
    text[n] = '\0';  // the URL search reads up to a NUL
    const bool quoted = n > 0 && m_quoteCharacters.find(text[0]) != std::string::npos;
    size_t start = 0;
    if (quoted) {
        m_out << m_fontTag;
    } else {
        while (start < n && text[start] == ' ') {
            m_out << htmlfmtfilters::kNbsp;
            ++start;
        }
    }
    const char* rest = text + start;
    const int32_t restLength = int32_t(n - start);
    UrlSegments segments;
    segments.Split(rest, restLength, m_urls && n > size_t(htmlfmtfilters::kShortestUrlLine));
    int32_t at = 0;
    for (int i = 0; i < segments.Count(); ++i) {
        const UrlSegment& segment = segments[i];
        const int32_t take = std::min(segment.length, restLength - at);
        if (take <= 0)
            break;
        if (segment.isUrl) {
            m_out << "<a href=\"";
            WriteEscaped(rest + at, size_t(take), true);
            m_out << "\">";
            WriteEscaped(rest + at, size_t(take), false);
            m_out << "</a>";
        } else {
            WriteEscaped(rest + at, size_t(take), false);
        }
        at += take;
    }
    if (at < restLength)
        WriteEscaped(rest + at, size_t(restLength - at), false);
    if (quoted)
        m_out << htmlfmtfilters::kFontEnd;
    if (endedInLf)
        m_out << htmlfmtfilters::kBreak;
}

// ---- HTML parts -------------------------------------------------------------------

HtmlHtmlFmtFilter::HtmlHtmlFmtFilter(std::ostream& out) : m_out(out) {}

HtmlHtmlFmtFilter::~HtmlHtmlFmtFilter()
{
    pubsync();
    EndPart();
}

void HtmlHtmlFmtFilter::Reset()
{
    Clear();
    m_carry.clear();
    m_endSeen = false;
    m_htmlSeen = false;
    m_bodySeen = false;
    m_tagPending = false;
    m_held.clear();
    m_holding = true;
    Write(htmlfmtfilters::kPartStart);
}

void HtmlHtmlFmtFilter::EndPart()
{
    if (!m_carry.empty()) {
        const std::string carry = std::move(m_carry);
        m_carry.clear();
        Copy(carry.data(), carry.size());
    }
    if (!m_held.empty())
        m_out.write(m_held.data(), std::streamsize(m_held.size()));
    m_held.clear();
    m_holding = false;
}

void HtmlHtmlFmtFilter::Write(const char* text, size_t length)
{
    if (m_holding)
        m_held.append(text, length);
    else
        m_out.write(text, std::streamsize(length));
}

void HtmlHtmlFmtFilter::Write(const char* text) { Write(text, std::strlen(text)); }

void HtmlHtmlFmtFilter::Rewind() { m_held.clear(); }

// Once the body is open nothing of the part is dropped any more.
void HtmlHtmlFmtFilter::Release()
{
    if (!m_holding)
        return;
    m_out.write(m_held.data(), std::streamsize(m_held.size()));
    m_held.clear();
    m_holding = false;
}

void HtmlHtmlFmtFilter::Copy(const char* text, size_t length)
{
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        const char* replacement = nullptr;
        if (text[i] == '<' && htmlfmtfilters::IsProgramTag(text + i, length - i))
            replacement = "&lt;";
        else if (text[i] == '&' && htmlfmtfilters::IsBadCharacterReference(text + i, length - i))
            replacement = "&amp;";
        if (!replacement)
            continue;
        Write(text + run, i - run);
        Write(replacement);
        run = i + 1;
    }
    Write(text + run, length - run);
}

void HtmlHtmlFmtFilter::OnLine(char* text, int32_t length, bool endedInLf)
{
    for (int32_t i = 0; i < length; ++i)
        if (text[i] == '\0')
            text[i] = ' ';
    std::string joined;
    const char* line = text;
    size_t n = size_t(length);
    if (!m_carry.empty()) {
        joined = std::move(m_carry);
        m_carry.clear();
        joined.append(text, n);
        line = joined.data();
        n = joined.size();
    }
    if (!endedInLf) {
        // A line cut for its length may end inside a tag's name or a character
        // reference; either is judged whole with the next piece.
        const size_t amp = std::string_view(line, n).rfind('&');
        if (amp != std::string_view::npos && n - amp <= htmlfmtfilters::kLongestReference) {
            size_t k = amp + 1;
            while (k < n && (std::isalnum(static_cast<unsigned char>(line[k])) || line[k] == '#'))
                ++k;
            if (k == n) {
                std::string carry(line + amp, n - amp);
                HandleLine(line, amp, false);
                m_carry = std::move(carry);
                return;
            }
        }
        const size_t lt = std::string_view(line, n).rfind('<');
        if (lt != std::string_view::npos && n - lt <= htmlfmtfilters::kLongestTagStart) {
            size_t k = lt + 1;
            if (k < n && line[k] == '/')
                ++k;
            while (k < n && htmlfmtfilters::IsNameChar(static_cast<unsigned char>(line[k])))
                ++k;
            if (k == n) {
                std::string carry(line + lt, n - lt);
                n = lt;
                HandleLine(line, n, false);
                m_carry = std::move(carry);
                return;
            }
        }
    }
    HandleLine(line, n, endedInLf);
}

void HtmlHtmlFmtFilter::HandleLine(const char* text, size_t length, bool)
{
    const std::string_view line(text, length);
    size_t pos = 0;
    if (m_tagPending) {
        const size_t close = line.find('>');
        if (close == std::string_view::npos) {
            Copy(text, length);
            return;
        }
        Copy(text, close + 1);
        Write(htmlfmtfilters::kCellStart);
        Release();
        m_tagPending = false;
        pos = close + 1;
    }
    // The page's own structure tags, each where it stands on the line; the text
    // between them is copied.
    while (pos < length) {
        const size_t body = htmlfmtfilters::FindEither(line, pos, "<body", "<BODY");
        const size_t html = htmlfmtfilters::FindEither(line, pos, "<html>", "<HTML>");
        const size_t bodyEnd = htmlfmtfilters::FindEither(line, pos, "</body>", "</BODY>");
        const size_t htmlEnd = htmlfmtfilters::FindEither(line, pos, "</html>", "</HTML>");
        const size_t next = std::min({body, html, bodyEnd, htmlEnd});
        if (next == std::string_view::npos) {
            Copy(text + pos, length - pos);
            return;
        }
        Copy(text + pos, next - pos);
        if (next == body) {
            if (!m_bodySeen) {
                // What the part had before its body (head, style, title) is dropped.
                Rewind();
                m_bodySeen = true;
            }
            Write(htmlfmtfilters::kTableStart);
            const size_t attributes = body + 5;
            const size_t close = line.find('>', attributes);
            if (close == std::string_view::npos) {
                Copy(text + attributes, length - attributes);
                m_tagPending = true;
                return;
            }
            Copy(text + attributes, close + 1 - attributes);
            Write(htmlfmtfilters::kCellStart);
            Release();
            pos = close + 1;
        } else if (next == html) {
            if (!m_bodySeen && !m_htmlSeen) {
                Rewind();
                m_htmlSeen = true;
                Write(htmlfmtfilters::kPartStart);
            } else {
                Copy(text + html, 6);
            }
            pos = html + 6;
        } else if (next == bodyEnd) {
            m_endSeen = true;
            Write(htmlfmtfilters::kTableEnd);
            pos = bodyEnd + 7;
        } else {
            m_endSeen = true;
            Write("\r\n");
            return;
        }
    }
}
