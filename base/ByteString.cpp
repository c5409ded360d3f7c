/*
 * Manages a malloc'ed byte buffer, fills one from a file and decodes little-endian records from
 * it. Growth goes through Reserve, which counts one byte more than the data so that Terminate has
 * room. The reader's methods get their bytes from Take, the one place where bounds are checked and
 * the position advances. A reader keeps only a pointer to its source, which must outlive it.
 */
#include "base/ByteString.h"

#include "platform/OsPath.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/string.h>

ByteString::ByteString(const ByteString& other)
{
    Assign(other.m_data, other.m_length);
}

ByteString& ByteString::operator=(const ByteString& other)
{
    if (&other != this)
        Assign(other.m_data, other.m_length);
    return *this;
}

ByteString::~ByteString()
{
    free(m_data);
}

void ByteString::Reserve(size_t n)
{
    if (n < m_capacity)
        return;
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // contents as they were.
    char* data = static_cast<char*>(malloc(n + 1));
    if (!data)
        throw std::bad_alloc();
    if (m_length)
        memcpy(data, m_data, m_length);
    free(m_data);
    m_data = data;
    m_capacity = n + 1;
}

void ByteString::Append(const void* bytes, size_t n)
{
    // The source may lie inside our own buffer, which Grow can move.
    const char* src = static_cast<const char*>(bytes);
    if (n && m_data && src >= m_data && src < m_data + m_capacity) {
        // An offset stays valid when the buffer moves; the source pointer would not.
        size_t offset = size_t(src - m_data);
        Grow(n);
        memmove(m_data + m_length, m_data + offset, n);
    } else {
        Grow(n);
        if (n)
            memmove(m_data + m_length, src, n);
    }
    m_length += n;
}

void ByteString::Assign(const void* bytes, size_t n)
{
    if (m_data && bytes >= m_data && bytes < m_data + m_capacity) {
        // A part of our own data: move it to the front.
        memmove(m_data, bytes, n);
        m_length = n;
        return;
    }
    if (m_capacity < m_length + n + 1) {
        free(m_data);
        // The old contents are dropped first, so Reserve has nothing to copy, and if it throws the
        // string is left empty but valid.
        m_data = nullptr;
        m_capacity = 0;
        m_length = 0;
        Reserve(n);
    }
    if (n)
        memcpy(m_data, bytes, n);
    m_length = n;
}

// A string without a buffer gets one of a single byte, so the result is not null even then. The
// pointer holds until the buffer is next replaced.
char* ByteString::Terminate()
{
    // Reserve keeps room for the terminator after the data.
    if (m_length >= m_capacity)
        Grow(0);
    m_data[m_length] = 0;
    return m_data;
}

wxString ByteString::ToDisplayString() const
{
    wxString text;
    text.reserve(m_length);
    for (size_t i = 0; i < m_length; ++i) {
        unsigned char c = (unsigned char)m_data[i];
        // Each byte becomes the character with the same code, without a charset conversion: 0xE9
        // turns into U+00E9.
        text += wxUniChar(c ? unsigned(c) : unsigned(' '));
    }
    return text;
}

ByteString ReadFileToByteString(const std::string& path)
{
    ByteString result;
    int fd = open(platform::ToOsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        size_t size = size_t(st.st_size);
        result.Reserve(size);
        // A file that grew meanwhile is read only up to its earlier size.
        while (result.Length() < size) {
            ssize_t got = read(fd, result.Data() + result.Length(), size - result.Length());
            if (got < 0 && errno == EINTR)
                continue;
            // End of file or a read error stops the loop, and the bytes read so far are kept.
            if (got <= 0)
                break;
            result.SetLength(result.Length() + size_t(got));
        }
    }
    close(fd);
    return result;
}

void ByteStringReader::Init(const ByteString& source)
{
    m_source = &source;
    m_position = 0;
}

const unsigned char* ByteStringReader::Take(size_t n)
{
    size_t length = m_source ? m_source->Length() : 0;
    // The position is tested first because Seek accepts any offset and the unsigned subtraction
    // would wrap. Comparing n with the remainder also avoids overflow in position + n. With length
    // 10 and position 8, a request for 4 exceeds the 2 left and throws, without moving the
    // position.
    if (m_position > length || n > length - m_position)
        throw SerializerError(
            "Overflow error. ByteString is corrupted. Attempt to read more characters than are present");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_source->Data()) + m_position;
    m_position += n;
    return p;
}

int32_t ByteStringReader::ReadInt32()
{
    const unsigned char* p = Take(4);
    // Widened to unsigned before shifting, so a top byte of 128 or more does not shift into a sign
    // bit. The bytes FE FF FF FF give -2.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

uint8_t ByteStringReader::ReadByte()
{
    return *Take(1);
}

ByteStringReader::DateTime ByteStringReader::ReadDateTime()
{
    const unsigned char* p = Take(16);
    uint16_t v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
    return DateTime{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

std::string ByteStringReader::ReadString()
{
    // Taken as unsigned, a negative count becomes at least 2147483648, and Take checks it against
    // the data before the string is allocated.
    uint32_t n = uint32_t(ReadInt32());
    const unsigned char* p = Take(n);
    return std::string(reinterpret_cast<const char*>(p), n);
}
