// MD5 message digests (RFC 1321) over bytes given in one or more pieces, computed by
// libcrypto (the crypto library the program uses for TLS and HMAC as well).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

class Md5 {
public:
    using Digest = std::array<uint8_t, 16>;

    Md5();
    Md5(const void* data, uint32_t length);
    // The text's bytes, without a terminator (a NUL-terminated text converts here).
    explicit Md5(std::string_view text);
    ~Md5();
    Md5(const Md5& other);
    Md5& operator=(const Md5& other);

    // Bytes fed after Final are ignored.
    void Update(const void* data, uint32_t length);
    // Ends the digest once; later calls return the same bytes.
    const Digest& Final();
    // Final as 32 lowercase hexadecimal digits.
    std::string HexDigest();

private:
    EVP_MD_CTX* m_context;
    bool m_finalised = false;
    Digest m_digest{};
};
