// Receivers of encoded output. Every MimeMap's Encode writes into a MimeWriter:
// SimpleMimeWriter collects bytes (message bodies), FieldMimeWriter packs them into
// RFC 2047 "Q" words with line folding (header fields).
//
// Room is the number of bytes that may still be written before the current piece
// must be closed; multi-byte encoders Reserve() their whole sequence first, so a
// sequence is never split between two words.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MimeWriter {
public:
    virtual ~MimeWriter() = default;
    // Writes one byte without a room check.
    virtual void PutChar(unsigned char b) = 0;
    // Closes the current piece.
    virtual void Flush() = 0;
    // Bytes or characters produced.
    virtual size_t Length() const = 0;

    int32_t Room() const { return m_room; }
    void Reserve(int32_t n)
    {
        if (m_room < n)
            Flush();
    }
    void Put(unsigned char b)
    {
        Reserve(1);
        PutChar(b);
    }
    void PutString(const char* text)
    {
        while (*text)
            PutChar((unsigned char)*text++);
    }
    void PutBytes(const unsigned char* data, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
            Put(data[i]);
        Flush();
    }

protected:
    int32_t m_room = INT32_MAX;
};

// Collects the bytes in a growing buffer (the caller never has to size it).
class SimpleMimeWriter : public MimeWriter {
public:
    void PutChar(unsigned char b) override { m_bytes.push_back(b); }
    void Flush() override {}
    size_t Length() const override { return m_bytes.size(); }
    const std::vector<unsigned char>& Bytes() const { return m_bytes; }
    std::string Text() const { return std::string(m_bytes.begin(), m_bytes.end()); }
    void Clear() { m_bytes.clear(); }

private:
    std::vector<unsigned char> m_bytes;
};

// Encoded words "=?charset?Q?...?=" of at most 75 characters, joined by CR LF and a
// blank. A phrase (an address display name) encodes every printable special
// character; other text only "=?_".
class FieldMimeWriter : public MimeWriter {
public:
    FieldMimeWriter(bool phrase, const std::string& charsetName);
    void PutChar(unsigned char b) override;
    void Flush() override;
    size_t Length() const override { return m_result.size(); }
    const std::string& Result() const { return m_result; }
    int32_t Capacity() const { return m_capacity; }

private:
    std::string m_special;
    std::string m_prefix;
    int32_t m_capacity;
    std::string m_result;
    bool m_started = false;
};
