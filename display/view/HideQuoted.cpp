#include "display/view/HideQuoted.h"

#include "display/text/DirectiveLines.h"
#include "settings/Params.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace hidequoted {

constexpr char kCrLf[] = "\r\n";

bool IsBlankLine(const char* piece, int32_t length)
{
    return length == 1 || (length == 2 && piece[0] == '\r');
}

const std::string& HiddenQuoteLine()
{
    static const std::string line = [] {
        std::ostringstream out;
        WriteHiddenQuoteLine(out);
        return out.str();
    }();
    return line;
}

} // namespace hidequoted

HideQuotedBuf::HideQuotedBuf(bool hide, TextBuf* target)
    : m_hide(hide),
      m_showFirst(uint32_t(std::max(0, GetParamInt(PRM_Article_ShowQuotedFirst)))),
      m_showLast(uint32_t(std::max(0, GetParamInt(PRM_Article_ShowQuotedLast)))),
      m_markers(GetParamString(PRM_Article_QuotedTextMarkers)),
      m_out(*target)
{
}

bool HideQuotedBuf::IsMarker(char c) const
{
    return c != '\0' && m_markers.find(c) != std::string::npos;
}

void HideQuotedBuf::Write(const char* text, size_t length)
{
    m_out.write(text, std::streamsize(length));
    m_written += int64_t(length);
}

void HideQuotedBuf::WriteLine(int64_t input, const char* text, size_t length)
{
    if (m_hide)
        m_origins.push_back({input, m_written});
    Write(text, length);
}

std::string* HideQuotedBuf::KeptCopyOfLastLine()
{
    switch (m_lastKept) {
    case Kept::Head:
        return &m_headLines.back().text;
    case Kept::Tail:
        return &m_tailLines.back().text;
    case Kept::None:
        break;
    }
    return nullptr;
}

void HideQuotedBuf::OnLine(char* piece, int32_t length, bool endsLine)
{
    using namespace hidequoted;
    const int64_t input = Emitted();
    if (!m_hide || m_midLine) {
        if (m_hide && m_inQuote) {
            // The rest of an over-long quoted line stays with its first piece, so the
            // line is neither split nor moved ahead of its block.
            m_blockLines.back().text.append(piece, size_t(length));
            if (std::string* kept = KeptCopyOfLastLine())
                kept->append(piece, size_t(length));
        } else if (m_hide) {
            Write(piece, size_t(length));
        } else {
            m_out.write(piece, length);
        }
    } else if (endsLine && IsBlankLine(piece, length)) {
        ++m_pendingBlankLines;
        if (m_inQuote) {
            ++m_trailingBlankLines;
            m_blockLines.push_back({input, std::string(piece, size_t(length))});
        }
    } else {
        const bool quoted = IsMarker(piece[0]);
        if (quoted && !m_inQuote) {
            m_headLines.clear();
            m_tailLines.clear();
            m_blockLines.clear();
            m_inQuote = true;
        } else if (!quoted && m_inQuote) {
            FlushQuotedBlock();
            m_inQuote = false;
            m_pendingBlankLines = 1;
        }
        if (m_inQuote) {
            m_blockLines.push_back({input, std::string(piece, size_t(length))});
            m_trailingBlankLines = 0;
            m_lastKept = Kept::None;
            // An empty quote line or a deeper quote level belongs to the block but is
            // never one of the lines left visible around the marker.
            int32_t i = 1;
            while (i < length && std::isspace(static_cast<unsigned char>(piece[i])))
                ++i;
            if (i < length && !IsMarker(piece[i])) {
                if (m_headLines.size() < m_showFirst) {
                    m_headLines.push_back(m_blockLines.back());
                    m_lastKept = Kept::Head;
                } else if (m_showLast != 0) {
                    if (m_tailLines.size() >= m_showLast)
                        m_tailLines.pop_front();
                    m_tailLines.push_back(m_blockLines.back());
                    m_lastKept = Kept::Tail;
                }
            }
        } else {
            WritePendingBlankLines();
            WriteLine(input, piece, size_t(length));
        }
    }
    m_midLine = !endsLine;
}

void HideQuotedBuf::FlushQuotedBlock()
{
    Write(hidequoted::kCrLf, 2);
    const size_t shown = m_blockLines.size() - size_t(m_trailingBlankLines);
    if (shown > m_headLines.size() + m_tailLines.size() + 1) {
        for (const Line& line : m_headLines)
            WriteLine(line.input, line.text.data(), line.text.size());
        const std::string& marker = hidequoted::HiddenQuoteLine();
        Write(marker.data(), marker.size());
        for (const Line& line : m_tailLines)
            WriteLine(line.input, line.text.data(), line.text.size());
    } else {
        for (size_t i = 0; i < shown; ++i)
            WriteLine(m_blockLines[i].input, m_blockLines[i].text.data(), m_blockLines[i].text.size());
    }
    m_headLines.clear();
    m_tailLines.clear();
    m_blockLines.clear();
    m_lastKept = Kept::None;
}

void HideQuotedBuf::WritePendingBlankLines()
{
    for (; m_pendingBlankLines > 0; --m_pendingBlankLines)
        Write(hidequoted::kCrLf, 2);
}

void HideQuotedBuf::Finish()
{
    if (m_inQuote) {
        FlushQuotedBlock();
        m_inQuote = false;
    } else {
        WritePendingBlankLines();
    }
    m_out.flush();
}

int64_t HideQuotedBuf::OutputPosition(int64_t input) const
{
    if (!m_hide)
        return input;
    auto it = std::lower_bound(m_origins.begin(), m_origins.end(), input,
                               [](const Origin& o, int64_t value) { return o.input < value; });
    return it == m_origins.end() ? m_written : it->output;
}

HideQuotedStream::HideQuotedStream(bool hide, TextBuf& target) : std::ostream(nullptr), m_buf(hide, &target)
{
    rdbuf(&m_buf);
}

HideQuotedStream::~HideQuotedStream() { rdbuf(nullptr); }

void HideQuotedStream::Finish()
{
    flush();
    m_buf.Finish();
}
