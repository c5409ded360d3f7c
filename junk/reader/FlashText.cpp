/*
 * Pulls text strings out of an SWF byte stream, one for each successful call of NextString. The
 * first call reads the file header; after that, tags are read until a handler has put something in
 * m_pending, and the queue is emptied before another tag is read. Font tags fill three maps keyed
 * by font id, which DefineText uses to turn glyph indexes into characters, so a font's tags must
 * come before the text that uses it. Tag ends are measured against m_consumed, the count of bytes
 * taken. Reset must run before the object is used for another file.
 */
#include "junk/reader/FlashText.h"

#include "junk/AnnoyFilterError.h"
#include "junk/Dictionary.h"
#include "junk/reader/MbcsDecoders.h"
#include "junk/reader/MessageReader.h"

#include <algorithm>
#include <iostream>

namespace flashtext {

enum TagCode : uint32_t {
    kEnd = 0,
    kDefineFont = 10,
    kDefineText = 11,
    kDoAction = 12,
    kDefineFontInfo = 13,
    kDefineText2 = 33,
    kDefineEditText = 37,
    kFrameLabel = 43,
    kDefineFont2 = 48,
};

constexpr uint32_t kGetUrl = 0x83;

// Font flags of DefineFontInfo.
constexpr uint8_t kWideCodes = 0x01;
constexpr uint8_t kShiftJis = 0x10;
constexpr uint8_t kUnicode = 0x20;

// Edit-text flags and the bytes each optional field takes.
constexpr uint32_t kEditHasFont = 0x0001;      // font id and height
constexpr uint32_t kEditHasMaxLength = 0x0002;
constexpr uint32_t kEditHasColour = 0x0004;    // RGBA
constexpr uint32_t kEditHasText = 0x0080;
constexpr uint32_t kEditHasLayout = 0x2000;

// Style-record flags of DefineText.
constexpr uint32_t kStyleHasFont = 0x08;
constexpr uint32_t kStyleHasColour = 0x04;
constexpr uint32_t kStyleHasY = 0x02;
constexpr uint32_t kStyleHasX = 0x01;

void Verbose(const std::string& text)
{
    if (IsJunkFilterVerbose())
        std::cerr << text << '\n';
}

} // namespace flashtext


// ---- applicationStringParser ----

int applicationStringParser::NextByte()
{
    if (!m_source)
        throw AnnoyFilterError("mf!=NULL");
    // Once the source has reported its end it is not asked again. m_error plays no part here,
    // which lets SkipToEnd drain the data after a bad header.
    if (m_atEnd)
        return -1;
    int c = m_source->NextByte();
    if (c < 0)
        m_atEnd = true;
    return c;
}

uint32_t applicationStringParser::ReadBytes(unsigned char* buffer, uint32_t n)
{
    uint32_t i = 0;
    while (i < n && !m_atEnd) {
        int c = NextByte();
        if (c < 0)
            break;
        buffer[i++] = static_cast<unsigned char>(c);
    }
    return i;
}

// ---- flashStream ----

void flashStream::Reset()
{
    applicationStringParser::Reset();
    m_tagCode = m_tagLength = 0;
    m_consumed = 0;
    m_bitByte = m_bitsLeft = 0;
}

uint32_t flashStream::ReadU8()
{
    if (Stopped())
        return 0;
    int c = NextByte();
    if (c < 0)
        return 0;
    ++m_consumed;
    return static_cast<uint32_t>(c);
}

uint32_t flashStream::ReadU16()
{
    // The low byte gets a statement of its own because C++ does not fix the order in which the
    // operands of | are evaluated. Bytes 0x34 0x12 give 0x1234.
    uint32_t low = ReadU8();
    return low | ReadU8() << 8;
}

uint32_t flashStream::ReadU32()
{
    uint32_t low = ReadU16();
    return low | ReadU16() << 16;
}

void flashStream::Skip(uint64_t n)
{
    while (n > 0 && !Stopped()) {
        ReadU8();
        --n;
    }
}

void flashStream::SkipToEnd()
{
    while (NextByte() >= 0)
        ++m_consumed;
}

void flashStream::ReadTagHeader()
{
    uint32_t v = ReadU16();
    m_tagCode = v >> 6;
    m_tagLength = v & 63;
    if (m_tagLength == 63)
        m_tagLength = ReadU32();
}

// Takes bits from the highest of each byte down and keeps the unused ones for the next call: with
// the byte 0xB4, a call for 5 bits gives 22 and a call for 3 then gives 4. ReadU8 does not look at
// the kept bits, so a structure that starts on a byte boundary needs ClearBits first.
uint32_t flashStream::ReadUBits(uint32_t n)
{
    // Bits beyond 32 (a width byte may say up to 255) only shift out.
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (m_bitsLeft == 0) {
            if (Stopped())
                break;
            m_bitByte = ReadU8();
            m_bitsLeft = 8;
        }
        --m_bitsLeft;
        v = (v << 1) | ((m_bitByte >> m_bitsLeft) & 1);
    }
    return v;
}

int32_t flashStream::ReadSBits(uint32_t n)
{
    uint32_t v = ReadUBits(n);
    // Extends the sign bit: the 5 bits 11110 are 30 and become -2. Width 0 and widths of 32 or
    // more are left out because the shifts by n - 1 or n would be undefined.
    if (n > 0 && n < 32 && (v & (1u << (n - 1))))
        v |= ~0u << n;
    return static_cast<int32_t>(v);
}

// The values are dropped; only the position matters. With n = 15 the fields take 5 + 60 = 65 bits,
// so 9 bytes are consumed and the next byte read ignores the 7 bits left over.
void flashStream::ReadRect()
{
    ClearBits();
    uint32_t n = ReadUBits(5);
    for (int i = 0; i < 4; ++i)
        ReadSBits(n);
}

// Each flag bit tells whether a pair follows; the last pair has no flag. The smallest matrix is
// two 0 flags and a 5-bit width of 0, which fits in one byte.
void flashStream::ReadMatrix()
{
    ClearBits();
    if (ReadUBits(1)) {
        uint32_t n = ReadUBits(5);
        ReadSBits(n);
        ReadSBits(n);
    }
    if (ReadUBits(1)) {
        uint32_t n = ReadUBits(5);
        ReadSBits(n);
        ReadSBits(n);
    }
    uint32_t n = ReadUBits(5);
    ReadSBits(n);
    ReadSBits(n);
}

std::string flashStream::ReadString(uint32_t n)
{
    std::string s;
    for (uint32_t i = 0; i < n && !Stopped(); ++i) {
        uint32_t c = ReadU8();
        // ReadU8 returns 0 past the end, and that 0 must not become a character of the string.
        if (Stopped())
            break;
        s += static_cast<char>(c);
    }
    return s;
}

std::string flashStream::ReadCString()
{
    std::string s;
    while (!Stopped()) {
        uint32_t c = ReadU8();
        if (c == 0)
            break;
        s += static_cast<char>(c);
    }
    return s;
}

// ---- flashTextExtractor ----

flashTextExtractor::~flashTextExtractor()
{
    Reset();
}

void flashTextExtractor::Reset()
{
    flashStream::Reset();
    // Font ids belong to one file. The maps keep the first entry for an id, so entries left here
    // would hide the next file's fonts.
    m_fontGlyphCounts.clear();
    m_fontCodeTables.clear();
    m_fontFlags.clear();
    m_pending.clear();
    m_headerRead = false;
}

void flashTextExtractor::SkipTo(uint64_t tagEnd)
{
    if (tagEnd > m_consumed)
        Skip(tagEnd - m_consumed);
}

bool flashTextExtractor::ReadHeader()
{
    for (char& c : m_signature)
        c = static_cast<char>(ReadU8());
    if (m_signature[0] != 'F' || m_signature[1] != 'W' || m_signature[2] != 'S') {
        m_error = true;
        flashtext::Verbose("Invalid signature in Flash animation file.");
    }
    m_version = ReadU8();
    m_fileLength = ReadU32();
    ReadRect();
    m_frameRate = ReadU16();
    m_frameCount = ReadU16();
    // m_atEnd is set only by a read beyond the last byte, so data that ends exactly with the
    // header still passes.
    if (m_atEnd || m_error) {
        flashtext::Verbose("Invalid header in Flash application file.");
        SkipToEnd();
        return false;
    }
    return true;
}

void flashTextExtractor::DefineFont(uint64_t tagEnd)
{
    uint16_t id = static_cast<uint16_t>(ReadU16());
    // The first offset is also the size of the offset table, which has two bytes for each glyph:
    // 20 means 10 glyphs.
    uint16_t glyphs = static_cast<uint16_t>(ReadU16() / 2);
    if (!Stopped())
        m_fontGlyphCounts.try_emplace(id, glyphs);
    SkipTo(tagEnd);
}

// Alternates between style records, which can choose a font, and glyph records, each of which
// queues one string. The chosen font stays in force for later glyph records until a style record
// names another.
void flashTextExtractor::DefineText(bool withAlpha)
{
    Skip(2);
    ReadRect();
    ReadMatrix();
    const uint32_t glyphBits = ReadU8();
    const uint32_t advanceBits = ReadU8();
    bool haveFont = false;
    Font font;
    while (!Stopped()) {
        const uint32_t first = ReadU8();
        if (first == 0 || Stopped())
            break;
        if (first & 0x80) {
            if (first & flashtext::kStyleHasFont) {
                uint16_t id = static_cast<uint16_t>(ReadU16());
                // Set even for an unknown id: the fresh Font then has 0 glyphs, so each index is
                // reported as too large and yields no text.
                haveFont = true;
                font = Font();
                auto count = m_fontGlyphCounts.find(id);
                if (count != m_fontGlyphCounts.end()) {
                    font.glyphs = count->second;
                    auto table = m_fontCodeTables.find(id);
                    if (table != m_fontCodeTables.end())
                        font.codes = &table->second;
                    auto flags = m_fontFlags.find(id);
                    if (flags != m_fontFlags.end())
                        font.flags = flags->second;
                } else {
                    flashtext::Verbose("Flash DefineText item references undefined font ID " + std::to_string(id));
                }
            }
            if (first & flashtext::kStyleHasColour)
                Skip(withAlpha ? 4 : 3);
            if (first & flashtext::kStyleHasX)
                Skip(2);
            if (first & flashtext::kStyleHasY)
                Skip(2);
            if (first & flashtext::kStyleHasFont)
                Skip(2);
            continue;
        }
        const uint32_t count = first & 0x7F;
        // Glyph fields start on a fresh byte; bits kept from the matrix or the previous record
        // would shift the indexes.
        ClearBits();
        std::string text;
        for (uint32_t i = 0; i < count && !Stopped(); ++i) {
            const uint32_t index = ReadUBits(glyphBits);
            ReadUBits(advanceBits);
            if (!haveFont) {
                flashtext::Verbose("Flash DefineText does not specify font.");
            } else if (index < font.glyphs) {
                // A font without a code table (DefineFont2, or DefineFont without
                // its DefineFontInfo), or a table cut short, gives nothing.
                if (font.codes && index < font.codes->size()) {
                    const uint16_t code = (*font.codes)[index];
                    // High byte first, as the decoder created with true below expects: code 0x4E2D
                    // is appended as 0x4E 0x2D.
                    if (font.flags & flashtext::kWideCodes)
                        text += static_cast<char>(code >> 8);
                    text += static_cast<char>(code & 0xFF);
                }
            } else {
                flashtext::Verbose("Flash DefineText glyph index " + std::to_string(index) + " exceeds font size of " +
                        std::to_string(font.glyphs) + ".");
            }
        }
        if (haveFont && (font.flags & flashtext::kUnicode)) {
            UCS_2_Unicode_MBCSdecoder decoder(true);
            Unicode_MBCSinterpreter interpreter;
            interpreter.SetDecoder(&decoder);
            text = interpreter.DecodeLine(text);
        } else if (haveFont && (font.flags & flashtext::kShiftJis)) {
            Shift_JIS_MBCSdecoder decoder;
            Shift_JIS_MBCSinterpreter interpreter;
            interpreter.SetDecoder(&decoder);
            text = interpreter.DecodeLine(text);
        }
        m_pending.push_back(std::move(text));
    }
}

void flashTextExtractor::DoAction()
{
    while (!Stopped()) {
        const uint32_t code = ReadU8();
        if (code == 0 || Stopped())
            break;
        if (!(code & 0x80))
            continue;
        const uint32_t length = ReadU16();
        if (code == flashtext::kGetUrl) {
            // The two terminators mark where this action's strings end, so length is not used
            // here.
            std::string url = ReadCString();
            std::string target = ReadCString();
            m_pending.push_back(std::move(url));
            m_pending.push_back(std::move(target));
        } else {
            Skip(length);
        }
    }
}

void flashTextExtractor::DefineFontInfo(uint64_t tagEnd)
{
    // Reads nothing beyond the tag's declared length: codes the tag does not hold
    // count as missing glyphs.
    auto left = [&] { return tagEnd > m_consumed ? tagEnd - m_consumed : 0; };
    if (left() < 3) {
        SkipTo(tagEnd);
        return;
    }
    const uint16_t id = static_cast<uint16_t>(ReadU16());
    const uint32_t nameLength = ReadU8();
    // Queued before the font is looked up, so the name is delivered even when no DefineFont came
    // first.
    m_pending.push_back(ReadString(static_cast<uint32_t>(std::min<uint64_t>(nameLength, left()))));
    const uint8_t flags = left() > 0 ? static_cast<uint8_t>(ReadU8()) : 0;
    auto count = m_fontGlyphCounts.find(id);
    if (count == m_fontGlyphCounts.end()) {
        flashtext::Verbose("DefineFontInfo for font ID " + std::to_string(id) + " without previous DefineFont.");
        SkipTo(tagEnd);
        return;
    }
    const uint64_t width = (flags & flashtext::kWideCodes) ? 2 : 1;
    // With 40 glyphs, wide codes and 30 bytes left, 15 codes are read; DefineText then finds
    // indexes 15 to 39 beyond the table and adds nothing for them.
    const uint64_t held = std::min<uint64_t>(count->second, left() / width);
    std::vector<uint16_t> codes;
    codes.reserve(held);
    for (uint64_t i = 0; i < held && !Stopped(); ++i)
        codes.push_back(static_cast<uint16_t>(width == 2 ? ReadU16() : ReadU8()));
    // Flags are stored only together with a new table, so a repeated tag cannot pair the first
    // table with other flags.
    if (m_fontCodeTables.try_emplace(id, std::move(codes)).second)
        m_fontFlags.try_emplace(id, flags);
    SkipTo(tagEnd);
}

void flashTextExtractor::DefineEditText()
{
    Skip(2);
    ReadRect();
    const uint32_t flags = ReadU16();
    if (flags & flashtext::kEditHasFont)
        Skip(4);
    if (flags & flashtext::kEditHasColour)
        Skip(4);
    if (flags & flashtext::kEditHasMaxLength)
        Skip(2);
    if (flags & flashtext::kEditHasLayout)
        Skip(9);
    m_pending.push_back(ReadCString());
    if (flags & flashtext::kEditHasText)
        m_pending.push_back(ReadCString());
}

void flashTextExtractor::DefineFont2(uint64_t tagEnd)
{
    const uint16_t id = static_cast<uint16_t>(ReadU16());
    ReadU8();  // flags
    ReadU8();  // language
    const uint32_t nameLength = ReadU8();
    m_pending.push_back(ReadString(nameLength));
    // Here the count is stored directly, not as an offset to halve as in DefineFont.
    const uint16_t glyphs = static_cast<uint16_t>(ReadU16());
    if (!Stopped())
        m_fontGlyphCounts.try_emplace(id, glyphs);
    SkipTo(tagEnd);
}

void flashTextExtractor::ReadTag()
{
    ReadTagHeader();
    // Taken after the tag header, whose 2 or 6 bytes are already counted. The sum is 64 bits wide,
    // so a length near 4 GB does not wrap it.
    const uint64_t tagEnd = m_consumed + m_tagLength;
    switch (m_tagCode) {
    case flashtext::kEnd: SkipToEnd(); break;
    case flashtext::kDefineFont: DefineFont(tagEnd); break;
    case flashtext::kDefineText: DefineText(false); break;
    case flashtext::kDefineText2: DefineText(true); break;
    case flashtext::kDoAction: DoAction(); break;
    case flashtext::kDefineFontInfo: DefineFontInfo(tagEnd); break;
    case flashtext::kDefineEditText:
        DefineEditText();
        SkipTo(tagEnd);
        break;
    case flashtext::kFrameLabel:
        m_pending.push_back(ReadCString());
        SkipTo(tagEnd);
        break;
    case flashtext::kDefineFont2: DefineFont2(tagEnd); break;
    default: Skip(m_tagLength); break;
    }
}

bool flashTextExtractor::NextString(std::string& out)
{
    if (!m_headerRead) {
        // Set before the attempt, so a bad header is not parsed again on the next call.
        m_headerRead = true;
        if (!ReadHeader())
            return false;
    }
    while (m_pending.empty() && !Stopped())
        ReadTag();
    // Tested after the loop, so strings queued by a tag in which the data ran out are still
    // returned.
    if (!m_pending.empty()) {
        out = std::move(m_pending.front());
        m_pending.pop_front();
        return true;
    }
    SkipToEnd();
    return false;
}
