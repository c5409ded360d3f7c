#include "articles/headers/RefHashLists.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

uint32_t RefHashLists::Keep(const std::vector<uint32_t>& hashes)
{
    if (hashes.empty())
        return 0;
    if (hashes.size() >= UINT32_MAX)
        throw std::length_error("reference list too long");
    const size_t need = hashes.size() + 1;
    if (m_chunks.empty() || m_chunks.back().size - m_chunks.back().used < need) {
        // A name tells its chunk by a multiple of kChunkWords: as many chunks as a
        // 32-bit name reaches.
        if (m_chunks.size() >= UINT32_MAX / kChunkWords)
            throw std::length_error("too many reference lists");
        const size_t size = std::max<size_t>(kChunkWords, need);
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunks.push_back(Chunk{static_cast<uint32_t*>(::operator new(size * sizeof(uint32_t))), size, 0});
    }
    Chunk& last = m_chunks.back();
    // A list longer than a chunk has one of its own and starts it, so its place is
    // still within kChunkWords of the chunk's start.
    uint32_t* at = last.words + last.used;
    at[0] = uint32_t(hashes.size());
    std::memcpy(at + 1, hashes.data(), hashes.size() * sizeof(uint32_t));
    const uint32_t name = uint32_t((m_chunks.size() - 1) * kChunkWords + last.used + 1);
    last.used += need;
    return name;
}

bool RefHashLists::Get(uint32_t name, std::vector<uint32_t>& hashes) const
{
    hashes.clear();
    if (name == 0)
        return false;
    const size_t chunk = (name - 1) / kChunkWords;
    const size_t place = (name - 1) % kChunkWords;
    if (chunk >= m_chunks.size())
        return false;
    const size_t used = m_chunks[chunk].used;
    if (place >= used)
        return false;
    const uint32_t* at = m_chunks[chunk].words + place;
    if (at[0] > used - place - 1)
        return false;
    hashes.assign(at + 1, at + 1 + at[0]);
    return true;
}

void RefHashLists::Clear()
{
    for (const Chunk& chunk : m_chunks)
        ::operator delete(chunk.words);
    m_chunks.clear();
    m_chunks.shrink_to_fit();
}
