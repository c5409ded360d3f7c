/*
 * Builds the encoded words of a header field: the first byte after a Flush opens a word, each byte
 * takes room, and Flush closes the word, so the result is complete only after a final Flush.
 */
#include "content/MimeWriter.h"

#include "base/Format.h"

namespace mimewriter {

constexpr int32_t kWordLength = 75;
const char kHex[] = "0123456789ABCDEF";

} // namespace mimewriter

FieldMimeWriter::FieldMimeWriter(bool phrase, const std::string& charsetName)
{
    if (phrase) {
        for (int c = 0x21; c <= 0x7E; ++c)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                m_special += char(c);
    } else {
        m_special = "=?_";
    }
    m_prefix = Format("=?%.60s?Q?", charsetName.c_str());
    // Counts a byte at its longest form, three characters as in "=3D". UTF-8 gives a prefix of 10,
    // so (75 - 12) / 3 = 21 bytes fit; cutting the name at 60 keeps at least 2.
    m_capacity = (mimewriter::kWordLength - int32_t(m_prefix.size() + 2)) / 3;
    m_room = m_capacity;
}

void FieldMimeWriter::PutChar(unsigned char b)
{
    if (m_room == m_capacity) {
        if (m_started)
            m_result += "\r\n ";
        m_started = true;
        m_result += m_prefix;
    }
    if (b == ' ') {
        m_result += '_';
    } else if (b < 0x20 || b >= 0x7F || m_special.find(char(b)) != std::string::npos) {
        m_result += '=';
        m_result += mimewriter::kHex[b >> 4];
        m_result += mimewriter::kHex[b & 15];
    } else {
        m_result += char(b);
    }
    --m_room;
}

void FieldMimeWriter::Flush()
{
    if (m_room < m_capacity) {
        m_result += "?=";
        m_room = m_capacity;
    }
}
