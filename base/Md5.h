// MD5 message digests (RFC 1321) over bytes given in one or more pieces.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class Md5 {
public:
    using Digest = std::array<uint8_t, 16>;

    Md5();
    Md5(const void* data, uint32_t length);
    // The text's bytes, without a terminator (a NUL-terminated text converts here).
    explicit Md5(std::string_view text);

    // Full 64-byte blocks are transformed as they fill. Bytes fed after Final are
    // ignored.
    void Update(const void* data, uint32_t length);
    // Pads and transforms the last block once; later calls return the same bytes.
    const Digest& Final();
    // Final as 32 lowercase hexadecimal digits.
    std::string HexDigest();

private:
    void Transform(const uint8_t block[64]);

    uint32_t m_state[4];
    uint32_t m_bits[2];  // message length in bits, low word first
    uint8_t m_buffer[64];
    bool m_finalised = false;
    Digest m_digest{};
};
