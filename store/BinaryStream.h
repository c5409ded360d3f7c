// Counted strings of the binary data files: a little-endian 32-bit byte count N,
// then the text and a 0 byte (N includes the 0). ASCII text is stored as it is;
// other text is converted from the ANSI code page to UTF-16 and each 16-bit unit is
// written in UTF-8 on its own (at most three bytes, so a surrogate pair takes two
// three-byte forms). Readers skip any bytes between the 0 and the end of the N.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

// The stored bytes of UTF-16 units (without the 0 byte), and back. Decoding stops at
// a 0 byte or the end of the bytes; false when the last form is cut short.
void EncodeStoredUnits(std::u16string_view units, std::string& out);
bool DecodeStoredUnits(std::string_view bytes, std::u16string& units);

class BinaryStreamWriter {
public:
    explicit BinaryStreamWriter(std::ostream& out) : m_out(out) {}

    // Writes one counted string; raises what the stream raises.
    void WriteStreamString(std::string_view text);

private:
    std::ostream& m_out;
    std::string m_bytes;
};

class BinaryStreamReader {
public:
    explicit BinaryStreamReader(std::istream& in) : m_in(in) {}

    // Reads one counted string into buffer[size] (ANSI, 0-terminated, cut to fit).
    // False, with an empty text, when the count is unreadable or above maxCount (the
    // string's bytes are then left unread) or the string is damaged: the caller
    // treats the rest of its file as damaged. Never raises.
    bool ReadStreamString(char* buffer, size_t size, uint32_t maxCount);
    // The same with room for 4095 characters and a largest count of 4096.
    bool ReadStreamString(std::string& text);

private:
    bool ReadText(std::string& text, size_t maxLength, uint32_t maxCount);

    std::istream& m_in;
    std::string m_bytes;
    std::u16string m_units;
};
