// Texts hidden in Flash animations attached to a message. The message reader hands a
// Flash part's decoded bytes to a flashTextExtractor, which walks the SWF tag stream
// and returns the texts of the tags that carry them one string at a time (glyph texts
// through the fonts' code tables, edit-text variables and contents, URLs and targets,
// frame labels and font names); the reader tokenizes each like a line of text. Only
// uncompressed SWF ("FWS") is understood: anything else yields no strings.
//
// The data is outside input: every read stops quietly at its end, every loop ends at
// the end of the data or on an error, and every skip is clamped to what is left, so a
// truncated or lying file ends the part instead of looping.
//
// Layout read (all integers little-endian):
//   header    "FWS", version (1 byte), file length (u32), frame size (RECT),
//             frame rate (u16), frame count (u16)
//   tag       u16 = code << 6 | length; a length of 63 means a u32 length follows
//   RECT      bit count n (5 bits), then x min, x max, y min, y max (n bits each,
//             signed), starting on a byte boundary
//   MATRIX    optional scale and rotation pairs, then the translation pair, each with
//             its own 5-bit width, starting on a byte boundary
//   0  End                    the rest of the data is consumed
//   10 DefineFont             font id, offset table (its first u16 / 2 = glyph count)
//   11 DefineText, 33 DefineText2
//             character id, RECT, MATRIX, glyph bits, advance bits (bytes), then
//             records up to a 0 byte: a style record (bit 0x80: 0x08 font id, 0x04
//             colour of 3 or 4 bytes, 0x01 x, 0x02 y, 0x08 height) or a glyph record
//             (low 7 bits the glyph count, then glyph index and advance bit fields)
//   12 DoAction               actions up to code 0; codes with bit 0x80 carry a u16
//                             length; GetURL (0x83) holds two NUL-terminated strings
//   13 DefineFontInfo         font id, name length and name, flags (0x01 wide codes,
//                             0x10 Shift-JIS, 0x20 Unicode), one code per glyph
//   37 DefineEditText         character id, RECT, flags (u16), optional fields, the
//                             variable name and, with flag 0x0080, the initial text
//   43 FrameLabel             the label (NUL-terminated)
//   48 DefineFont2            font id, flags, language, name length and name, glyph
//                             count (u16)
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class messageReader;

// A parser that pulls strings out of an application file whose bytes come from the
// message reader one at a time.
class applicationStringParser {
public:
    explicit applicationStringParser(messageReader* source = nullptr) : m_source(source) {}
    virtual ~applicationStringParser() = default;

    // The next byte, or -1 at the end of the data (which sets the end flag).
    virtual int NextByte();
    // Up to n bytes into buffer, stopping at the end; the number read.
    virtual uint32_t ReadBytes(unsigned char* buffer, uint32_t n);
    virtual std::string Name() const = 0;
    virtual bool NextString(std::string& out) = 0;
    virtual void Reset()
    {
        m_atEnd = false;
        m_error = false;
    }

    void SetSource(messageReader* source) { m_source = source; }
    bool AtEnd() const { return m_atEnd; }
    bool HasError() const { return m_error; }

protected:
    bool Stopped() const { return m_atEnd || m_error; }

    messageReader* m_source;
    bool m_atEnd = false;
    bool m_error = false;
};

// The SWF reading primitives.
class flashStream : public applicationStringParser {
public:
    using applicationStringParser::applicationStringParser;

    void Reset() override;

protected:
    // 0 for bytes past the end.
    uint32_t ReadU8();
    uint32_t ReadU16();
    uint32_t ReadU32();
    // Skips up to n bytes; stops at the end.
    void Skip(uint64_t n);
    void ReadTagHeader();
    uint32_t ReadUBits(uint32_t n);
    int32_t ReadSBits(uint32_t n);
    void ClearBits() { m_bitsLeft = 0; }
    void ReadRect();
    void ReadMatrix();
    std::string ReadString(uint32_t n);
    std::string ReadCString();
    // Bytes taken from the source since the part began.
    uint64_t Consumed() const { return m_consumed; }
    // Consumes the rest of the data.
    void SkipToEnd();

    uint32_t m_tagCode = 0;
    uint32_t m_tagLength = 0;
    uint64_t m_consumed = 0;

private:
    uint32_t m_bitByte = 0;
    uint32_t m_bitsLeft = 0;
};

class flashTextExtractor : public flashStream {
public:
    explicit flashTextExtractor(messageReader* source = nullptr) : flashStream(source) {}
    ~flashTextExtractor() override;

    std::string Name() const override { return "Flash"; }
    bool NextString(std::string& out) override;
    void Reset() override;

private:
    struct Font {
        uint32_t glyphs = 0;
        const std::vector<uint16_t>* codes = nullptr;
        uint8_t flags = 0;
    };

    bool ReadHeader();
    void ReadTag();
    void DefineFont(uint64_t tagEnd);
    void DefineText(bool withAlpha);
    void DoAction();
    void DefineFontInfo(uint64_t tagEnd);
    void DefineEditText();
    void DefineFont2(uint64_t tagEnd);
    // Skips to the tag's declared end, never backwards.
    void SkipTo(uint64_t tagEnd);

    std::map<uint16_t, uint16_t> m_fontGlyphCounts;
    std::map<uint16_t, std::vector<uint16_t>> m_fontCodeTables;
    std::map<uint16_t, uint8_t> m_fontFlags;
    std::deque<std::string> m_pending;
    bool m_headerRead = false;
    char m_signature[3] = {0, 0, 0};
    uint32_t m_version = 0;
    uint32_t m_fileLength = 0;
    uint32_t m_frameRate = 0;
    uint32_t m_frameCount = 0;
};
