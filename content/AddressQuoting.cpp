/*
 * Quotes and unquotes the words of address lists and encodes the names in such a list while
 * leaving the rest of its bytes alone. QuoteString decides by mode whether a text needs quotes and
 * builds the quoted form from the unquoted one, so both directions share the same rules.
 * FmtAdrsHandler receives name ranges from the parser in ascending order, copies the bytes between
 * them and encodes each range; m_pos marks how far the list has been consumed, and GetResult adds
 * what follows it.
 */
#include "content/AddressQuoting.h"

#include "content/MimeMapRef.h"

#include <cstring>

namespace addressquoting {

bool IsSpecial(unsigned char c, int mode)
{
    if ((c >= 0x01 && c <= 0x08) || (c >= 0x0A && c <= 0x1F) || c == 0x7F)
        return true;
    // The test for 0 is needed because strchr also finds the terminating NUL, which would make a
    // zero byte count as special.
    if (c != 0 && strchr("<>|()[]\\,;:@\"", c))
        return true;
    if (mode >= 1 && (c == ' ' || c == '\t' || c >= 0x80))
        return true;
    return mode == 2 && c != 0 && strchr("/?=", c);
}

} // namespace addressquoting

std::string UnquoteString(const std::string& text)
{
    size_t begin = 0, end = text.size();
    // A lone quote character is not a pair and stays.
    if (text.size() > 1 && text.front() == '"' && text.back() == '"')
        ++begin, --end;
    std::string out;
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        if (text[i] == '\\') {
            // A backslash at the very end has no byte to protect and disappears.
            if (++i < end)
                out += text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string QuoteString(const std::string& text, int mode)
{
    bool needed = false;
    for (unsigned char c : text)
        needed = needed || addressquoting::IsSpecial(c, mode);
    if (!needed)
        return text;
    std::string out = "\"";
    // Unquoting first keeps quoted input from being quoted twice: "a b" with its quotes comes back
    // the same in mode 1.
    for (char c : UnquoteString(text)) {
        // A line break inside a quoted word would end the header line, escaped or
        // not: it is dropped.
        if (c == '\r' || c == '\n')
            continue;
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string MakeAngleAddress(const std::string& route, const std::string& localPart, const std::string& domain)
{
    std::string out = "<" + route + QuoteString(localPart, 1);
    if (!domain.empty())
        out += "@" + domain;
    return out + ">";
}

FmtAdrsHandler::FmtAdrsHandler(const std::string& list, MimeMapRef& map) : m_list(list), m_map(map) {}

void FmtAdrsHandler::OnAddress(const std::string&, const std::string&, const std::string&, const std::string&,
                               const std::string&, int nameStart, int nameEnd)
{
    // An address without a usable name range is skipped here; its bytes are still copied by the
    // next range or by GetResult.
    if (nameStart < 0 || nameStart >= nameEnd || size_t(nameEnd) > m_list.size())
        return;
    size_t start = size_t(nameStart), end = size_t(nameEnd);
    // The parentheses of a comment stay outside the encoded word: for (Bob) only Bob is encoded.
    if (m_list[start] == '(' && m_list[end - 1] == ')') {
        ++start;
        --end;
    }
    if (start < m_pos)
        return;  // ranges come in order; one that goes back is not encoded twice
    m_result.append(m_list, m_pos, start - m_pos);
    m_result += m_map.EncodeHeader(m_list.substr(start, end - start), true);
    m_pos = end;
}

std::string FmtAdrsHandler::GetResult() const { return m_result + m_list.substr(m_pos); }
