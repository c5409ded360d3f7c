/*
 * Filters text on its way to the target by sorting lines into plain ones, written at once, and
 * quoted ones, gathered until their block ends. OnLine is the entry point and keeps the state
 * between calls; the first unquoted line or Finish triggers FlushQuotedBlock, which decides
 * whether the block is shortened. While hiding is on, output goes through Write, whose running
 * byte count pairs with the recorded line origins so that OutputPosition can search them later.
 */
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
    // The length includes the line break, so 1 is a lone line feed and 2 with a leading carriage
    // return is CR LF. A line holding a space is not blank.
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

void HideQuotedBuf::WriteBlockLine(size_t index)
{
    const Line& line = m_blockLines[index];
    // Lines keep offsets rather than pointers because appending to the block text may move its
    // buffer.
    WriteLine(line.input, m_blockText.data() + line.offset, line.length);
}

void HideQuotedBuf::OnLine(char* piece, int32_t length, bool endsLine)
{
    using namespace hidequoted;
    const int64_t input = Emitted();
    if (!m_hide || m_midLine) {
        if (m_hide && m_inQuote) {
            // The rest of an over-long quoted line stays with its first piece (the last
            // bytes of the block's text), so the line is neither split nor moved ahead
            // of its block.
            m_blockText.append(piece, size_t(length));
            m_blockLines.back().length += size_t(length);
        } else if (m_hide) {
            Write(piece, size_t(length));
        } else {
            // The byte count is not kept here, since OutputPosition returns its input unchanged
            // when hiding is off.
            m_out.write(piece, length);
        }
    } else if (endsLine && IsBlankLine(piece, length)) {
        ++m_pendingBlankLines;
        if (m_inQuote) {
            ++m_trailingBlankLines;
            m_blockLines.push_back({input, m_blockText.size(), size_t(length)});
            m_blockText.append(piece, size_t(length));
        }
    } else {
        const bool quoted = IsMarker(piece[0]);
        if (quoted && !m_inQuote) {
            m_headLines.clear();
            m_tailLines.clear();
            m_blockLines.clear();
            m_blockText.clear();
            m_inQuote = true;
        } else if (!quoted && m_inQuote) {
            FlushQuotedBlock();
            m_inQuote = false;
            // This replaces the count gathered before and inside the block, so exactly one blank
            // line separates it from the following text.
            m_pendingBlankLines = 1;
        }
        if (m_inQuote) {
            const size_t index = m_blockLines.size();
            m_blockLines.push_back({input, m_blockText.size(), size_t(length)});
            m_blockText.append(piece, size_t(length));
            // A quoted line after blank ones makes them inner lines of the block, so they no
            // longer count as trailing.
            m_trailingBlankLines = 0;
            // An empty quote line or a deeper quote level belongs to the block but is
            // never one of the lines left visible around the marker.
            int32_t i = 1;
            while (i < length && std::isspace(static_cast<unsigned char>(piece[i])))
                ++i;
            if (i < length && !IsMarker(piece[i])) {
                if (m_headLines.size() < m_showFirst) {
                    m_headLines.push_back(index);
                } else if (m_showLast != 0) {
                    if (m_tailLines.size() >= m_showLast)
                        m_tailLines.pop_front();
                    m_tailLines.push_back(index);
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
    // The extra 1 is the directive line, so a block is shortened only if that saves a line. With 2
    // head and 1 tail lines, a block of 4 is written whole and one of 5 becomes 2, the directive
    // and 1.
    if (shown > m_headLines.size() + m_tailLines.size() + 1) {
        for (size_t index : m_headLines)
            WriteBlockLine(index);
        const std::string& marker = hidequoted::HiddenQuoteLine();
        Write(marker.data(), marker.size());
        for (size_t index : m_tailLines)
            WriteBlockLine(index);
    } else {
        for (size_t i = 0; i < shown; ++i)
            WriteBlockLine(i);
    }
    m_headLines.clear();
    m_tailLines.clear();
    m_blockLines.clear();
    m_blockText.clear();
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
    // Origins are appended in rising input order, which the binary search relies on. With origins
    // 0 to 0 and 900 to 130, input 300 lies in hidden text and gives 130.
    auto it = std::lower_bound(m_origins.begin(), m_origins.end(), input,
                               [](const Origin& o, int64_t value) { return o.input < value; });
    return it == m_origins.end() ? m_written : it->output;
}

HideQuotedStream::HideQuotedStream(bool hide, TextBuf& target) : std::ostream(nullptr), m_buf(hide, &target)
{
    // The base is constructed before the buffer member, so it starts with null and is attached
    // here, which also clears the error state that null caused.
    rdbuf(&m_buf);
}

// The buffer member is destroyed before the stream base, so it is detached first.
HideQuotedStream::~HideQuotedStream() { rdbuf(nullptr); }

void HideQuotedStream::Finish()
{
    // Pending text must reach the filter first, or it would arrive after the last block was
    // closed.
    flush();
    m_buf.Finish();
}
