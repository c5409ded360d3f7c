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

inline std::string FileBytes(uint32_t seed)
{
    std::mt19937 random(seed);
    std::string data(kSize, '\0');
    for (char& c : data)
        c = char(random());
    return data;
}

// Data lines as an encoder writes them (LF ends; a leading dot is escaped too, so
// that no line needs dot-stuffing).
inline std::string Lines(const std::string& bytes)
{
    std::string out, line;
    for (unsigned char b : bytes) {
        unsigned char c = (unsigned char)(b + 42);
        if (c == 0 || c == '\n' || c == '\r' || c == '=' || (line.empty() && (c == ' ' || c == '.' || c == '\t'))) {
            line += '=';
            c = (unsigned char)(c + 64);
        }
        line += char(c);
        if (line.size() >= kLine) {
            out += line + "\n";
            line.clear();
        }
    }
    if (!line.empty())
        out += line + "\n";
    return out;
}

// The body text of each part (from =ybegin to =yend, LF line ends), in part order; a
// missing part is left out. The CRCs on the end lines are those of the parts and the
// file as they were meant to be.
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
        char head[200];
        snprintf(head, sizeof head, "=ybegin part=%zu total=%zu line=%zu size=%zu name=%s\n=ypart begin=%zu end=%zu\n",
                 p + 1, kParts, kLine, kSize, name.c_str(), declaredBegin, declaredEnd);
        std::string text = head + Lines(bytes);
        uint32_t partCrc = Crc(data.substr(begin, end - begin));
        if (damage == Damage::Overlap && p == 1)
            partCrc = Crc(bytes);
        if (damage == Damage::PartCrc && p == 1)
            partCrc ^= 0x5A5A;
        uint32_t fileCrc = Crc(data);
        if (damage == Damage::FileCrc)
            fileCrc ^= 1;
        char tail[120];
        if (last)
            snprintf(tail, sizeof tail, "=yend size=%zu part=%zu pcrc32=%08x crc32=%08x\n",
                     damage == Damage::Overlap && p == 1 ? bytes.size() : kPartBytes, p + 1, partCrc, fileCrc);
        else
            snprintf(tail, sizeof tail, "=yend size=%zu part=%zu pcrc32=%08x\n",
                     damage == Damage::Overlap && p == 1 ? bytes.size() : kPartBytes, p + 1, partCrc);
        if (!(damage == Damage::NoEnd && last))
            text += tail;
        parts.push_back(text);
    }
    return parts;
}

} // namespace damagedyenc
