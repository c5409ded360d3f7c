/*
 * Keeps the bytes in one malloc block that Append replaces when it is too small, so a pointer
 * taken from GetData goes stale after an Append that grows.
 */
#include "tasks/net/ByteBuffer.h"

#include "base/XError.h"

#include <cstdlib>
#include <cstring>
#include <new>

ByteBuffer::~ByteBuffer() { std::free(m_data); }

void ByteBuffer::Release()
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_length = 0;
}

void ByteBuffer::Append(const void* bytes, uint32_t count)
{
    uint64_t needed = uint64_t(m_length) + count;
    if (needed > UINT32_MAX)
        throw XError(MakeXErrorCode(2, 236, __LINE__), -1);
    if (needed > m_capacity) {
        // Needing 15 bytes allocates 22; near the top the room is capped at UINT32_MAX, which
        // still covers what is needed.
        uint64_t grown = needed + needed / 2;
        if (grown > UINT32_MAX)
            grown = UINT32_MAX;
        char* data = static_cast<char*>(std::malloc(size_t(grown)));
        if (!data)
            throw std::bad_alloc();
        if (m_length != 0)
            std::memcpy(data, m_data, m_length);
        std::free(m_data);
        m_data = data;
        m_capacity = uint32_t(grown);
    }
    if (count != 0)
        std::memcpy(m_data + m_length, bytes, count);
    m_length = uint32_t(needed);
}
