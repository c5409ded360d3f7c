/*
 * Wraps a libcrypto digest context that each object owns alone: constructors create it, copying
 * duplicates its state and the destructor frees it. Update feeds it until Final closes it and
 * stores the digest, from which HexDigest builds its text.
 */
#include "base/Md5.h"

#include <new>
#include <openssl/evp.h>

namespace md5digest {

// A digest context set up for MD5; allocation failure is the only way it can fail.
EVP_MD_CTX* NewContext()
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context || EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
        // EVP_MD_CTX_free accepts null, so this serves both failures.
        EVP_MD_CTX_free(context);
        throw std::bad_alloc();
    }
    return context;
}

} // namespace md5digest

Md5::Md5() : m_context(md5digest::NewContext()) {}

Md5::Md5(const void* data, uint32_t length) : Md5() { Update(data, length); }

Md5::Md5(std::string_view text) : Md5() { Update(text.data(), uint32_t(text.size())); }

Md5::~Md5() { EVP_MD_CTX_free(m_context); }

Md5::Md5(const Md5& other) : m_context(md5digest::NewContext()), m_finalised(other.m_finalised), m_digest(other.m_digest)
{
    if (EVP_MD_CTX_copy_ex(m_context, other.m_context) != 1) {
        // The destructor does not run when this constructor throws, so the new context is freed
        // here.
        EVP_MD_CTX_free(m_context);
        throw std::bad_alloc();
    }
}

Md5& Md5::operator=(const Md5& other)
{
    if (this != &other) {
        if (EVP_MD_CTX_copy_ex(m_context, other.m_context) != 1)
            throw std::bad_alloc();
        m_finalised = other.m_finalised;
        m_digest = other.m_digest;
    }
    return *this;
}

void Md5::Update(const void* data, uint32_t length)
{
    if (m_finalised || length == 0)
        return;
    EVP_DigestUpdate(m_context, data, length);
}

const Md5::Digest& Md5::Final()
{
    // A context can be finalised only once per initialisation, so later calls use the stored
    // digest.
    if (!m_finalised) {
        unsigned int size = 0;
        EVP_DigestFinal_ex(m_context, m_digest.data(), &size);
        m_finalised = true;
    }
    return m_digest;
}

std::string Md5::HexDigest()
{
    static const char digits[] = "0123456789abcdef";
    const Digest& digest = Final();
    std::string hex;
    for (uint8_t b : digest) {
        // High half first: 0x3A gives "3a".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}
