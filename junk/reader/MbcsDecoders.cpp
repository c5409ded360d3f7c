/*
 * Turns lines in multi-byte character sets into plain byte strings. A decoder reads the source
 * line and returns one character code a call, or -1 at the end; an interpreter, given a decoder
 * and then a line, copies small codes as bytes and spells larger ones as a name and hexadecimal
 * digits. DecodeLine drives both until the first -1, so a decoder that returns -1 for a broken
 * character ends the line there.
 */
#include "junk/reader/MbcsDecoders.h"

#include "junk/AnnoyFilterError.h"
#include "junk/Dictionary.h"
#include "junk/reader/MessageReader.h"

#include <iostream>

namespace mbcs {

// Upper case, no leading zeros.
void AppendHex(std::string& out, unsigned value)
{
    // Eight digits hold any 32-bit value; they are produced lowest first and appended in reverse.
    // The do loop gives 0 its one digit.
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value);
    while (n)
        out += digits[--n];
}

std::string Hex(int value)
{
    std::string out;
    AppendHex(out, static_cast<unsigned>(value));
    return out;
}

} // namespace mbcs

// ---- decoders ----

int MBCSdecoder::NextByte()
{
    if (!m_source || m_position >= m_source->size())
        return -1;
    return static_cast<unsigned char>((*m_source)[m_position++]);
}

int MBCSdecoder::NextBytes(int n)
{
    if (n < 1 || n > 4)
        throw AnnoyFilterError("(n>=1)&&(n<=4)");
    int64_t v = 0;
    for (int i = 0; i < n; ++i) {
        int b = NextByte();
        if (b < 0)
            return -1;
        v = v * 256 + b;
    }
    // Four bytes can exceed an int: the value is taken as its 32 bits.
    int result = static_cast<int>(static_cast<uint32_t>(v));
    // Four 0xFF bytes would look like the end of the line to callers, hence the exception.
    if (result == -1)
        throw AnnoyFilterError("v!=-1");
    return result;
}

void MBCSdecoder::SkipToEnd()
{
    if (m_source)
        m_position = m_source->size();
}

void MBCSdecoder::ReportDiagnostic(const std::string& text)
{
    // A reporter gets the text whether or not the filter is verbose.
    if (m_reporter)
        m_reporter->ReportDiagnostic(text);
    else if (IsJunkFilterVerbose())
        std::cerr << text << '\n';
}

void MBCSdecoder::ReportPrematureEnd()
{
    ReportDiagnostic(Name() + "_MBCSdecoder: Premature end of line in two byte character.");
}

void MBCSdecoder::ReportInvalidSecond(int b1, int b2)
{
    ReportDiagnostic(Name() + "_MBCSdecoder: Invalid second byte in two byte character: 0x" + mbcs::Hex(b1) + " 0x" +
                     mbcs::Hex(b2) + ".");
}

int EUC_MBCSdecoder::NextChar()
{
    int b1 = NextByte();
    // Single bytes leave here, and so does the -1 of an ended line. A pair such as 0xA4 0xA2 goes
    // on and becomes 0xA4A2.
    if (b1 < 0xA1 || b1 > 0xFE)
        return b1;
    int b2 = NextByte();
    if (b2 >= 0x80 && b2 <= 0xFF)
        return b1 * 256 + b2;
    if (b2 < 0) {
        ReportPrematureEnd();
        return -1;
    }
    // The rest of the line is given up: the caller gets b1 now and -1 on the next call.
    SkipToEnd();
    ReportInvalidSecond(b1, b2);
    return b1;
}

int Big5_MBCSdecoder::NextChar()
{
    int b1 = NextByte();
    if (b1 < 0x80)
        return b1;
    int b2 = NextByte();
    if (b2 < 0) {
        ReportPrematureEnd();
        return -1;
    }
    return b1 * 256 + b2;
}

int Shift_JIS_MBCSdecoder::NextChar()
{
    // Holds the rest of an expansion begun by an earlier call: 0xFE comes out as T, then M; 0xFF
    // as three dots.
    if (!m_pending.empty()) {
        unsigned char c = static_cast<unsigned char>(m_pending[0]);
        m_pending.erase(0, 1);
        return c;
    }
    int b1 = NextByte();
    if (b1 < 0)
        return b1;
    if ((b1 >= 0x81 && b1 <= 0x9F) || (b1 >= 0xE0 && b1 <= 0xFC)) {
        int b2 = NextByte();
        if (b2 < 0) {
            ReportPrematureEnd();
            return -1;
        }
        if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFC))
            return b1 * 256 + b2;
        ReportInvalidSecond(b1, b2);
        return -1;
    }
    switch (b1) {
    case 0x80: return '\\';
    case 0xFD: return 0xA9;
    case 0xFE: m_pending = "M"; return 'T';
    case 0xFF: m_pending = ".."; return '.';
    default: return b1;
    }
}

int UTF_8_Unicode_MBCSdecoder::NextChar()
{
    int b = NextByte();
    if (b <= 0x7F)
        return b;
    int n = 0;
    // Counts the leading 1 bits, which give the length of the sequence. For 0xE2 0x82 0xAC, n is
    // 3, the first byte contributes 2, and the loop below makes 2 * 64 + 2 = 130, then 130 * 64 +
    // 44 = 0x20AC.
    while (n < 8 && (b & (0x80 >> n)))
        ++n;
    if (n > 6) {
        ReportDiagnostic(Name() + "_MBCSdecoder: Invalid first byte 0x" + mbcs::Hex(b) + " in UTF-8 encoded string");
        return -1;
    }
    int value = b & (0xFF >> (n + 1));
    if (n == 1)
        return value;
    for (int i = 1; i < n; ++i) {
        int c = NextByte();
        if (c < 0) {
            ReportDiagnostic(Name() + "_MBCSdecoder: Premature end of line in UTF-8 character.");
            return -1;
        }
        if ((c & 0xC0) != 0x80)
            ReportDiagnostic(Name() + "_MBCSdecoder: Bad byte 1--n signature in UTF-8 encoded sequence.");
        value = value * 64 + (c & 0x3F);
    }
    return value;
}

int UCS_2_Unicode_MBCSdecoder::NextChar()
{
    int b1 = NextByte();
    if (b1 < 0)
        return -1;
    int b2 = NextByte();
    if (b2 < 0) {
        ReportPrematureEnd();
        return -1;
    }
    return m_bigEndian ? b1 * 256 + b2 : b2 * 256 + b1;
}

// ---- interpreters ----

void MBCSinterpreter::SetSource(const std::string& text)
{
    if (!m_decoder)
        throw AnnoyFilterError("dp!=NULL");
    m_decoder->SetSource(text);
}

int MBCSinterpreter::NextCode()
{
    if (!m_decoder)
        throw AnnoyFilterError("dp!=NULL");
    return m_decoder->NextChar();
}

// An empty piece means the end, since each decoded character adds at least one byte.
std::string MBCSinterpreter::NextPiece()
{
    std::string piece;
    AppendPiece(piece);
    return piece;
}

bool MBCSinterpreter::AppendPiece(std::string& out)
{
    int c = NextCode();
    if (c < 0)
        return false;
    if (c <= 0xFF) {
        out += static_cast<char>(c);
        return true;
    }
    out += m_prefix;
    out += Name();
    out += '-';
    mbcs::AppendHex(out, static_cast<unsigned>(c));
    out += m_suffix;
    return true;
}

std::string MBCSinterpreter::DecodeLine(const std::string& text)
{
    SetSource(text);
    // A separate string, so the result may be assigned to the text that was passed in, as
    // DefineText does.
    std::string out;
    out.reserve(text.size() * 2);
    while (AppendPiece(out)) {
    }
    return out;
}

bool Unicode_MBCSinterpreter::AppendPiece(std::string& out)
{
    int c = NextCode();
    if (c < 0)
        return false;
    if (c <= 0xFF) {
        out += static_cast<char>(c);
        return true;
    }
    // Codes in these ranges, among them Chinese characters and Korean syllables, are set off one
    // by one; others run on, so 0x416 0x438 gives UCS-416UCS-438.
    const bool delimited = (c >= 0x3200 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFE);
    if (delimited)
        out += m_prefix;
    out += "UCS-";
    mbcs::AppendHex(out, static_cast<unsigned>(c));
    if (delimited)
        out += m_suffix;
    return true;
}

bool Shift_JIS_MBCSinterpreter::AppendPiece(std::string& out)
{
    int c = NextCode();
    if (c < 0)
        return false;
    // Single bytes 0xA1 to 0xDF are half-width katakana and get no prefix or suffix: 0xB1 gives
    // SJIS-KB1, while 0x82A0 gives SJIS-82A0 between the two.
    if (c <= 0xA0) {
        out += static_cast<char>(c);
    } else if (c <= 0xDF) {
        out += "SJIS-K";
        mbcs::AppendHex(out, static_cast<unsigned>(c));
    } else {
        out += m_prefix;
        out += "SJIS-";
        mbcs::AppendHex(out, static_cast<unsigned>(c));
        out += m_suffix;
    }
    return true;
}
