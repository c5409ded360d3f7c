/*
 * Converts ANSI text to and from the counted strings of the data files. The writer stores ASCII
 * directly and sends other text through UTF-16 and EncodeStoredUnits; both public readers go
 * through ReadText, which reverses this and cuts the result to the caller's room. The byte and
 * unit buffers are members reused from call to call, so one reader or writer object must not be
 * used by two threads at once.
 */
#include "store/BinaryStream.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kDefaultBuffer = 4096;
constexpr uint32_t kDefaultMaxCount = 4096;

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// The longest prefix of ANSI text of at most n bytes that does not end inside a
// multi-byte character.
size_t FitAnsi(std::string_view text, size_t n) { return platform::AnsiCutLength(text, n); }

} // namespace

void EncodeStoredUnits(std::u16string_view units, std::string& out)
{
    // Each unit stands alone: 0x20AC becomes E2 82 AC, and the halves of a surrogate pair are not
    // joined.
    for (char16_t u : units) {
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
}

bool DecodeStoredUnits(std::string_view bytes, std::u16string& units)
{
    units.clear();
    size_t i = 0;
    while (i < bytes.size() && bytes[i] != 0) {
        unsigned b = (unsigned char)bytes[i];
        if (b < 0x80) {
            units += char16_t(b);
            // Lead bytes up to 0xDF are taken as two-byte forms and higher ones as three-byte
            // forms; the following bytes are only masked, not checked.
            i += 1;
        } else if (b <= 0xDF) {
            if (i + 2 > bytes.size())
                return false;
            units += char16_t((b & 0x1F) << 6 | ((unsigned char)bytes[i + 1] & 0x3F));
            i += 2;
        } else {
            if (i + 3 > bytes.size())
                return false;
            // The mask drops the marker bits of the lead byte: E2 shifted by 12 is 0xE2000, which
            // leaves 0x2000, and 82 AC add 0x80 and 0x2C to give 0x20AC.
            units += char16_t((b << 12 | ((unsigned char)bytes[i + 1] & 0x3F) << 6 | ((unsigned char)bytes[i + 2] & 0x3F)) &
                              0xFFFF);
            i += 3;
        }
    }
    return true;
}

void BinaryStreamWriter::WriteStreamString(std::string_view text)
{
    m_bytes.clear();
    if (IsAscii(text))
        m_bytes.assign(text);
    else
        EncodeStoredUnits(platform::AnsiToUtf16(text), m_bytes);
    // The count includes the closing 0 that c_str() supplies: "abc" is written as 04 00 00 00,
    // then 61 62 63 00.
    uint32_t n = uint32_t(m_bytes.size() + 1);
    char count[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    m_out.write(count, 4);
    m_out.write(m_bytes.c_str(), std::streamsize(n));
}

bool BinaryStreamReader::ReadText(std::string& text, size_t maxLength, uint32_t maxCount)
{
    text.clear();
    unsigned char count[4];
    if (!m_in.read(reinterpret_cast<char*>(count), 4))
        return false;
    uint32_t n = uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 | uint32_t(count[3]) << 24;
    // Checked before the resize, so a damaged count cannot ask for a huge buffer.
    if (n > maxCount)
        return false;
    m_bytes.resize(n);
    if (n && !m_in.read(m_bytes.data(), std::streamsize(n)))
        return false;
    // Bounded by n because a damaged string may lack its 0. A count of 0 passes and gives an empty
    // text.
    std::string_view bytes(m_bytes.data(), std::min<size_t>(n, strnlen(m_bytes.data(), n)));
    if (IsAscii(bytes)) {
        text.assign(bytes.substr(0, maxLength));
        return true;
    }
    if (!DecodeStoredUnits(std::string_view(m_bytes.data(), n), m_units))
        return false;
    std::string ansi = platform::Utf16ToAnsi(m_units);
    // Cut only after the conversion, since maxLength counts ANSI bytes, not stored ones.
    text.assign(ansi, 0, FitAnsi(ansi, maxLength));
    return true;
}

bool BinaryStreamReader::ReadStreamString(char* buffer, size_t size, uint32_t maxCount)
{
    if (size == 0)
        return false;
    std::string text;
    // One byte is kept for the 0. A failed read leaves text empty, so the buffer is terminated
    // either way.
    bool ok = ReadText(text, size - 1, maxCount);
    memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return ok;
}

bool BinaryStreamReader::ReadStreamString(std::string& text)
{
    return ReadText(text, kDefaultBuffer - 1, kDefaultMaxCount);
}
