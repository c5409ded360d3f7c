// Converters between a local charset (the one a message locale displays in, always a
// table charset) and a message charset. Encoding writes local text in the message
// charset into a MimeWriter; decoding turns message bytes into local bytes and says
// how much input it used, so a caller feeding a stream passes the unused tail again
// with its next piece.
//
// Byte-oriented pairs go byte to byte through the CharTable; UTF-7, UTF-8 and the
// ISO-2022 families go through UTF-16; ISO-2022-JP and -CN into a Japanese or Chinese
// local code page convert directly.
//
// Destinations: Decode writes at most MaxDecodedBytes(n) bytes for n input bytes
// (pending bytes included): n for byte maps, 2n for the direct ISO-2022 maps (a
// JIS-Roman backslash becomes a two-byte yen sign), 4n through UTF-16.
#pragma once

#include "content/Charset.h"
#include "content/MimeWriter.h"

#include <memory>
#include <vector>

class Big5CnsMap;

class MimeMap {
public:
    virtual ~MimeMap() = default;
    virtual void Encode(const unsigned char* local, size_t length, MimeWriter& writer) = 0;
    virtual size_t Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed) = 0;
    virtual bool Is7Bit(const UsedBytes used) const = 0;
    // The most bytes Decode writes for n input bytes.
    virtual size_t MaxDecodedBytes(size_t n) const { return n; }

    // (local, message): the converter for the pair.
    static MimeMap* Create(const Charset& local, const Charset& message, bool useTable);
};

class NullMimeMap : public MimeMap {
public:
    void Encode(const unsigned char* local, size_t length, MimeWriter& writer) override;
    size_t Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed) override;
    bool Is7Bit(const UsedBytes used) const override;
};

class TableMimeMap : public MimeMap {
public:
    TableMimeMap(const Charset& local, const Charset& message) : m_local(local), m_message(message) {}
    void Encode(const unsigned char* local, size_t length, MimeWriter& writer) override;
    size_t Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed) override;
    bool Is7Bit(const UsedBytes used) const override;

private:
    const Charset& m_local;
    const Charset& m_message;
    std::vector<unsigned char> m_buffer;
};

class UnicodeMimeMap : public MimeMap {
public:
    UnicodeMimeMap(const Charset& local, bool useTable) : m_local(local), m_useTable(useTable), m_wide(1000) {}
    void Encode(const unsigned char* local, size_t length, MimeWriter& writer) override;
    size_t Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed) override;
    size_t MaxDecodedBytes(size_t n) const override { return 4 * n; }
    virtual void EncodeWide(const char16_t* units, size_t count, MimeWriter& writer) = 0;
    // Writes at most `length` units.
    virtual size_t DecodeWide(const unsigned char* message, size_t length, char16_t* units, size_t& consumed) = 0;

protected:
    void MakeRoom(size_t n);

    const Charset& m_local;
    bool m_useTable;
    std::vector<char16_t> m_wide;
};

class TableUnicodeMimeMap : public UnicodeMimeMap {
public:
    TableUnicodeMimeMap(const Charset& local, const Charset& message)
        : UnicodeMimeMap(local, false), m_message(message)
    {
    }
    bool Is7Bit(const UsedBytes) const override { return false; }
    void EncodeWide(const char16_t* units, size_t count, MimeWriter& writer) override;
    size_t DecodeWide(const unsigned char* message, size_t length, char16_t* units, size_t& consumed) override;

private:
    const Charset& m_message;
    std::vector<unsigned char> m_narrow;
};

class Utf7MimeMap : public UnicodeMimeMap {
public:
    using UnicodeMimeMap::UnicodeMimeMap;
    bool Is7Bit(const UsedBytes) const override { return true; }
    void EncodeWide(const char16_t* units, size_t count, MimeWriter& writer) override;
    size_t DecodeWide(const unsigned char* message, size_t length, char16_t* units, size_t& consumed) override;

private:
    bool m_inBase64 = false;
};

class Utf8MimeMap : public UnicodeMimeMap {
public:
    using UnicodeMimeMap::UnicodeMimeMap;
    bool Is7Bit(const UsedBytes used) const override { return m_local.IsAllAscii(used); }
    void EncodeWide(const char16_t* units, size_t count, MimeWriter& writer) override;
    size_t DecodeWide(const unsigned char* message, size_t length, char16_t* units, size_t& consumed) override;
};

// UTF-16 and UTF-32 text, read only: the byte order is settled by the first unit
// (its byte-order mark, or its zero bytes) and kept for the rest of the text.
class WideUnicodeMimeMap : public UnicodeMimeMap {
public:
    WideUnicodeMimeMap(const Charset& local, bool useTable, const WideUnicodeCharset& message)
        : UnicodeMimeMap(local, useTable), m_message(message)
    {
    }
    bool Is7Bit(const UsedBytes) const override { return false; }
    void EncodeWide(const char16_t* units, size_t count, MimeWriter& writer) override;
    size_t DecodeWide(const unsigned char* message, size_t length, char16_t* units, size_t& consumed) override;

private:
    const WideUnicodeCharset& m_message;
    bool m_started = false;
    WideUnicodeCharset::Order m_order = WideUnicodeCharset::kBig;
};

// ISO-2022 set codes: bits, so that a mask can hold several.
namespace iso2022 {
constexpr uint32_t kAscii = 1, kJisRoman = 2, kOtherSingle = 4, kJis0208 = 0x100, kGb2312 = 0x200,
                   kCnsPlane1 = 0x400, kCnsPlane2 = 0x800, kOtherDouble = 0x1000;
inline bool IsDoubleByte(uint32_t set) { return (set & 0xFF00) != 0; }
} // namespace iso2022

class Iso2022MimeMap : public UnicodeMimeMap {
public:
    using UnicodeMimeMap::UnicodeMimeMap;
    bool Is7Bit(const UsedBytes) const override { return true; }
    void EncodeWide(const char16_t* units, size_t count, MimeWriter& writer) override;
    size_t DecodeWide(const unsigned char* message, size_t length, char16_t* units, size_t& consumed) override;

    uint32_t CurrentSet() const { return m_current; }

protected:
    // At a control byte (SO, SI, ESC) at s[i]: the bytes it takes, 0 when the input
    // stops before it is complete, -1 when s[i] is no control byte. CR and LF reset
    // the state and are left to the caller.
    int Control(const unsigned char* s, size_t n, size_t i);
    void EndSingleShift();
    void ResetLine();
    void ResetState();

    uint32_t m_current = iso2022::kAscii;
    uint32_t m_g0 = iso2022::kAscii;
    uint32_t m_g1 = iso2022::kOtherDouble;
    uint32_t m_g2 = iso2022::kOtherDouble;
    uint32_t m_g3 = iso2022::kOtherDouble;
    bool m_shiftedOut = false;
    bool m_singleShift = false;
};

class Iso2022xMimeMap : public Iso2022MimeMap {
public:
    Iso2022xMimeMap(const Charset& local, bool useTable, uint32_t mask)
        : Iso2022MimeMap(local, useTable), m_mask(mask)
    {
    }
    size_t Decode(const unsigned char* message, size_t length, unsigned char* dst, size_t& consumed) override;
    size_t MaxDecodedBytes(size_t n) const override { return 2 * n; }
    // One double-byte character to the local byte pair (second 0 for one byte).
    virtual void ToLocalPair(unsigned char& first, unsigned char& second) const = 0;

protected:
    uint32_t m_mask;
};

class Iso2022jpMimeMap : public Iso2022xMimeMap {
public:
    Iso2022jpMimeMap(const Charset& local, bool useTable) : Iso2022xMimeMap(local, useTable, 0x103) {}
    void Encode(const unsigned char* local, size_t length, MimeWriter& writer) override;
    void ToLocalPair(unsigned char& first, unsigned char& second) const override;

private:
    void SwitchTo(MimeWriter& writer, uint32_t set, const char* escape, int n);
};

class Iso2022CnMimeMap : public Iso2022xMimeMap {
public:
    using Iso2022xMimeMap::Iso2022xMimeMap;

protected:
    void ShiftIn(MimeWriter& writer);
    void DesignateAndShiftOut(MimeWriter& writer, uint32_t set, const char* escape);
    void SingleShift2(MimeWriter& writer, uint32_t set, const char* escape);
    void PutSingle(MimeWriter& writer, unsigned char b);
};

class Iso2022gbMimeMap : public Iso2022CnMimeMap {
public:
    Iso2022gbMimeMap(const Charset& local, bool useTable) : Iso2022CnMimeMap(local, useTable, 0x201) {}
    void Encode(const unsigned char* local, size_t length, MimeWriter& writer) override;
    void ToLocalPair(unsigned char& first, unsigned char& second) const override;
};

class Iso2022big5MimeMap : public Iso2022CnMimeMap {
public:
    Iso2022big5MimeMap(const Charset& local, bool useTable);
    void Encode(const unsigned char* local, size_t length, MimeWriter& writer) override;
    void ToLocalPair(unsigned char& first, unsigned char& second) const override;

private:
    const Big5CnsMap& m_map;
};
