// A growable heap buffer of bytes with an explicit length, and a read cursor that
// takes binary records apart field by field. The bytes may hold NULs; the length,
// not a terminator, says where the data ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

class wxString;

// Raised when serialised data cannot be read.
class SerializerError : public std::runtime_error {
public:
    explicit SerializerError(const std::string& text) : std::runtime_error(text) {}
};

class ByteString {
public:
    ByteString() = default;
    ByteString(const ByteString& other);
    ByteString& operator=(const ByteString& other);
    virtual ~ByteString();

    // Room for n bytes of data plus a terminator; grows to exactly that, no doubling.
    void Reserve(size_t n);
    void Grow(size_t extra) { Reserve(m_length + extra); }
    void Append(const void* bytes, size_t n);
    void Assign(const void* bytes, size_t n);
    // Writes a NUL after the data (not counted) and returns the data.
    char* Terminate();

    char* Data() { return m_data; }
    const char* Data() const { return m_data; }
    size_t Length() const { return m_length; }
    size_t Capacity() const { return m_capacity; }
    // After the caller filled the buffer directly, within the reserved room.
    void SetLength(size_t n) { m_length = n; }

    // The bytes as text of the same length, each NUL shown as a blank.
    wxString ToDisplayString() const;

private:
    char* m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
};

// The whole file's bytes; a missing or unreadable file gives an empty string.
ByteString ReadFileToByteString(const std::string& path);

// Reads little-endian values from a ByteString it does not own. Every read checks
// that the value lies within the data and raises SerializerError when it does not.
class ByteStringReader {
public:
    ByteStringReader() = default;
    explicit ByteStringReader(const ByteString& source) { Init(source); }

    void Init(const ByteString& source);
    bool AtEnd() const { return !m_source || m_position >= m_source->Length(); }
    size_t Position() const { return m_position; }
    // Moves the position to that offset from the start of the data. Any offset is
    // accepted: a read past the end still raises SerializerError.
    void Seek(size_t offset) { m_position = offset; }

    int32_t ReadInt32();
    uint8_t ReadByte();
    // A 16-byte date-time record: year, month, day of week, day, hour, minute,
    // second, milliseconds, each 16 bits.
    struct DateTime {
        uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
    };
    DateTime ReadDateTime();
    // A 32-bit byte count, then that many bytes.
    std::string ReadString();

private:
    const unsigned char* Take(size_t n);

    const ByteString* m_source = nullptr;
    size_t m_position = 0;
};
