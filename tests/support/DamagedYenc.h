// A file encoded as a multi-part yEnc post, whole or with one kind of damage as
// posts come from real servers: a part whose CRC is wrong, a wrong file CRC, a part
// without its =yend line, a part cut short, a part that reaches past the file's size,
// parts whose ranges overlap, a part that is missing. The decoder's tests and the body
// retrieval's tests over a scripted news server share the table.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace damagedyenc {

enum class Damage { None, PartCrc, FileCrc, NoEnd, ShortPart, PastSize, Overlap, MissingPart };

inline const char* DamageName(Damage d)
{
    switch (d) {
    case Damage::None: return "whole";
    case Damage::PartCrc: return "bad pcrc32";
    case Damage::FileCrc: return "bad crc32";
    case Damage::NoEnd: return "no =yend";
    case Damage::ShortPart: return "short part";
    case Damage::PastSize: return "part past the size";
    case Damage::Overlap: return "overlapping ranges";
    case Damage::MissingPart: return "a missing part";
    }
    return "?";
}

inline uint32_t Crc(const std::string& bytes)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// The file: kParts parts of kPartBytes bytes each.
constexpr size_t kParts = 3;
constexpr size_t kPartBytes = 10000;
constexpr size_t kSize = kParts * kPartBytes;
constexpr size_t kLine = 128;

inline std::string FileBytes(uint32_t seed, size_t size = kSize)
{
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = char(random());
    return data;
}

// A file of the given size whose first 128 bytes encode to a SPACE, 126 letters and a
// TAB: in every style the first data line begins and ends with a blank to escape.
inline std::string PosterFile(uint32_t seed, size_t size)
{
    std::string data = FileBytes(seed, size);
    for (size_t i = 0; i < kLine && i < size; ++i)
        data[i] = char((unsigned char)((i == 0 ? ' ' : i + 1 == kLine ? '\t' : 'a') - 42));
    return data;
}

// How a poster writes its data lines. Every one escapes NUL, LF, CR and '='; they
// differ in what else they escape and in how a line ends near its length.
enum class Style {
    // TAB, SPACE and '.' escaped at a line's start (no line needs dot-stuffing); an
    // escape pair at the last place runs one past the length.
    LeadingEscapes,
    // Lines cut at the length (a pair at the last place runs one past it), then a
    // TAB or SPACE at either end escaped: lines of the length and one or two more. A
    // leading '.' is left to the transport, which doubles it.
    EndsEscapedAfterCut,
    // TAB or SPACE escaped at the first and the last place as the line is written; a
    // leading '.' left to the transport.
    LastPlaceEscaped,
    // No line passes the length: a pair that does not fit starts the next line. TAB,
    // SPACE and '.' escaped at the start, TAB and SPACE at the end.
    PairToNextLine,
};

inline const char* StyleName(Style style)
{
    switch (style) {
    case Style::LeadingEscapes: return "leading escapes";
    case Style::EndsEscapedAfterCut: return "ends escaped after the cut";
    case Style::LastPlaceEscaped: return "last place escaped";
    case Style::PairToNextLine: return "pair to the next line";
    }
    return "?";
}

// Data lines as an encoder writes them (LF ends).
inline std::string Lines(const std::string& bytes, Style style = Style::LeadingEscapes)
{
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    auto escaped = [](unsigned char c) { return std::string{'=', char((unsigned char)(c + 64))}; };
    std::string out, line;
    auto endLine = [&] {
        if (style == Style::EndsEscapedAfterCut) {
            // The ends are looked at once the line is cut; the last character of a
            // pair is never a blank.
            if (line.size() > 1 && blank((unsigned char)line.back()) && line[line.size() - 2] != '=')
                line = line.substr(0, line.size() - 1) + escaped((unsigned char)line.back());
            if (blank((unsigned char)line[0]))
                line = escaped((unsigned char)line[0]) + line.substr(1);
        }
        if (style == Style::PairToNextLine && blank((unsigned char)line.back()) &&
            (line.size() < 2 || line[line.size() - 2] != '='))
            line = line.substr(0, line.size() - 1) + escaped((unsigned char)line.back());
        out += line + "\n";
        line.clear();
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = (unsigned char)(bytes[i] + 42);
        const bool critical = c == 0 || c == '\n' || c == '\r' || c == '=';
        auto escapes = [&] {
            const bool first = line.empty(), last = line.size() + 1 >= kLine || i + 1 == bytes.size();
            switch (style) {
            case Style::LeadingEscapes: return critical || (first && (blank(c) || c == '.'));
            case Style::EndsEscapedAfterCut: return critical;
            case Style::LastPlaceEscaped: return critical || ((first || last) && blank(c));
            case Style::PairToNextLine: return critical || (first && (blank(c) || c == '.')) || (last && blank(c));
            }
            return critical;
        };
        bool escape = escapes();
        if (style == Style::PairToNextLine && escape && line.size() + 2 > kLine) {
            endLine();
            escape = escapes();
        }
        if (escape)
            line += escaped(c);
        else
            line += char(c);
        if (line.size() >= kLine)
            endLine();
    }
    if (!line.empty())
        endLine();
    return out;
}

// The body text of one part (from =ybegin to =yend, LF line ends): part `number` of
// `total` of a file of `size` bytes, saying it holds bytes begin to end and bringing
// `bytes`; the last part's =yend carries the file's CRC as well.
inline std::string PartText(size_t number, size_t total, size_t size, const std::string& name, size_t begin,
                            size_t end, const std::string& bytes, size_t endSize, uint32_t partCrc, uint32_t fileCrc,
                            bool withEnd = true, Style style = Style::LeadingEscapes)
{
    char head[200];
    snprintf(head, sizeof head, "=ybegin part=%zu total=%zu line=%zu size=%zu name=%s\n=ypart begin=%zu end=%zu\n",
             number, total, kLine, size, name.c_str(), begin, end);
    std::string text = head + Lines(bytes, style);
    char tail[120];
    if (number == total)
        snprintf(tail, sizeof tail, "=yend size=%zu part=%zu pcrc32=%08x crc32=%08x\n", endSize, number, partCrc,
                 fileCrc);
    else
        snprintf(tail, sizeof tail, "=yend size=%zu part=%zu pcrc32=%08x\n", endSize, number, partCrc);
    if (withEnd)
        text += tail;
    return text;
}

// Part p (from 0) of the file cut into `total` equal parts, whole.
inline std::string WholePart(const std::string& data, size_t p, size_t total, const std::string& name,
                             Style style = Style::LeadingEscapes)
{
    const size_t each = data.size() / total;
    const size_t begin = p * each, end = p + 1 == total ? data.size() : begin + each;
    const std::string bytes = data.substr(begin, end - begin);
    return PartText(p + 1, total, data.size(), name, begin + 1, end, bytes, bytes.size(), Crc(bytes), Crc(data), true,
                    style);
}

// The body text of each part, in part order; a missing part is left out. The CRCs on
// the end lines are those of the parts and the file as they were meant to be.
inline std::vector<std::string> Parts(const std::string& data, Damage damage, const std::string& name)
{
    std::vector<std::string> parts;
    for (size_t p = 0; p < kParts; ++p) {
        size_t begin = p * kPartBytes, end = begin + kPartBytes;
        std::string bytes = data.substr(begin, end - begin);
        size_t declaredBegin = begin + 1, declaredEnd = end;
        const bool last = p + 1 == kParts;
        if (damage == Damage::MissingPart && p == 1)
            continue;
        if (damage == Damage::ShortPart && p == 1)
            bytes.resize(6085);
        if (damage == Damage::PastSize && last)
            declaredEnd = 5000000;
        if (damage == Damage::Overlap && p == 1) {
            // The second part says it starts 5000 bytes inside the first, and brings
            // those bytes again: the parts hold 35000 bytes of a 30000-byte file.
            declaredBegin = begin - 4999;
            bytes = data.substr(declaredBegin - 1, declaredEnd - declaredBegin + 1);
        }
        uint32_t partCrc = Crc(data.substr(begin, end - begin));
        if (damage == Damage::Overlap && p == 1)
            partCrc = Crc(bytes);
        if (damage == Damage::PartCrc && p == 1)
            partCrc ^= 0x5A5A;
        uint32_t fileCrc = Crc(data);
        if (damage == Damage::FileCrc)
            fileCrc ^= 1;
        parts.push_back(PartText(p + 1, kParts, kSize, name, declaredBegin, declaredEnd, bytes,
                                 damage == Damage::Overlap && p == 1 ? bytes.size() : kPartBytes, partCrc, fileCrc,
                                 !(damage == Damage::NoEnd && last)));
    }
    return parts;
}

} // namespace damagedyenc
