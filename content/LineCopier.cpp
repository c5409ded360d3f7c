#include "content/LineCopier.h"

#include "content/MsgFields.h"

namespace linecopier {

constexpr size_t kMaxLine = 1997;

} // namespace linecopier

LineCopier::LineCopier(std::istream& source) : m_source(source) {}

bool LineCopier::ReadLine()
{
    if (m_ready)
        return true;
    m_line.clear();
    std::streambuf* buf = m_source.rdbuf();
    bool any = false;
    for (;;) {
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            m_source.setstate(std::ios::eofbit);
            break;
        }
        any = true;
        if (c == '\r') {
            if (buf->sgetc() == '\n') {
                buf->sbumpc();
                m_ready = true;
                ++m_lineNumber;
                return true;
            }
        } else if (c == '\n') {
            m_ready = true;
            ++m_lineNumber;
            return true;
        }
        if (m_line.size() < linecopier::kMaxLine)
            m_line += char(c);
    }
    // A last line without its terminator counts unless it is empty.
    m_ready = any && !m_line.empty();
    if (m_ready)
        ++m_lineNumber;
    return m_ready;
}

int LineCopier::NextLine(std::string* name)
{
    if (m_state == kHeaderEnd)
        return MsgField::BodyStart;
    for (;;) {
        if (m_state == kField) {
            Consume();
            while (ReadLine() && IsContinuation())
                Consume();
            m_state = kNoField;
        }
        if (!ReadLine())
            return MsgField::TextEnd;
        if (IsEmptyLine()) {
            Consume();
            m_state = kHeaderEnd;
            return MsgField::BodyStart;
        }
        m_state = kField;
        size_t colon = m_line.find(':');
        if (colon != std::string::npos && m_line.find_first_of(" \t") > colon) {
            std::string fieldName = m_line.substr(0, colon);
            m_valuePos = m_line.find_first_not_of(" \t", colon + 1);
            if (m_valuePos == std::string::npos)
                m_valuePos = m_line.size();
            if (name)
                *name = fieldName;
            return MsgField::FindId(fieldName);
        }
    }
}

std::string LineCopier::ReadHeaderField(int mode)
{
    if (m_state != kField)
        return std::string();
    std::string value = m_line.substr(m_valuePos);
    Consume();
    while (ReadLine() && IsContinuation()) {
        if (mode == 1) {
            value += "\r\n";
            value += m_line;
        } else {
            size_t text = m_line.find_first_not_of(" \t");
            value += ' ';
            value += m_line.substr(text == std::string::npos ? m_line.size() : text);
        }
        Consume();
    }
    m_state = kNoField;
    return value;
}

bool LineCopier::ReadFields(MsgFields& fields)
{
    bool any = false;
    std::string name;
    for (;;) {
        int id = NextLine(&name);
        if (id == MsgField::BodyStart || id == MsgField::TextEnd)
            return any;
        fields.Add(name, ReadHeaderField(0));
        any = true;
    }
}
