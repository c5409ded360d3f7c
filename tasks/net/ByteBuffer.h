// A growable byte buffer: room grows to one and a half times what is needed, so
// that a run of appends copies each byte a bounded number of times.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Copies count bytes behind the current data. A total beyond 32 bits raises an
    // XError and leaves the buffer as it was.
    void Append(const void* bytes, uint32_t count);
    // Forgets the content and keeps the storage.
    void Clear() { m_length = 0; }
    // Forgets the content and frees the storage.
    void Release();

    char* GetData() { return m_data; }
    const char* GetData() const { return m_data; }
    uint32_t GetLength() const { return m_length; }
    uint32_t GetCapacity() const { return m_capacity; }

private:
    char* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
};
