// Certificates that pass and fail verification, made in code with libcrypto once per
// test program, and the server side of a TLS connection for loopback scripts: a test
// trusts the test CA (SSL_CERT_FILE) and gives its script server the certificate
// whose failure it wants to see.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace tlstest {

// The server certificates: every one names localhost and 127.0.0.1 unless said
// otherwise, and is issued by the test CA unless said otherwise.
enum class CertKind {
    Good,         // passes
    WrongHost,    // names only wrong.example
    SelfSigned,   // its own issuer
    Expired,      // ended yesterday
    NotYetValid,  // starts tomorrow
    WeakKey,      // a 1024-bit RSA key
    Sha1,         // signed with SHA-1
    LeafAsCa,     // issued by a certificate that is no CA (the server sends both)
};
const char* CertKindName(CertKind kind);

class TestPki {
public:
    // Made on the first call; null when the library could not make them.
    static TestPki* Get();
    const std::string& Dir() const { return m_dir; }
    // The test CA's certificate: the trust store of a test.
    std::string CaFile() const { return m_dir + "/ca.pem"; }
    // The PEM chain (server certificate first) and the key of a kind.
    std::string ChainFile(CertKind kind) const;
    std::string KeyFile(CertKind kind) const;

private:
    bool Make();
    std::string m_dir;
};

// The server's end of one TLS connection over a connected socket: the handshake with
// the certificate of the kind and the protocol range given (0: the library's), then
// lines both ways. Security level 0, so that old versions and weak certificates can be
// offered at all; a level of -1 keeps the system's (an old version is then refused
// inside the handshake, as servers on current systems refuse it).
class TlsServerEnd {
public:
    TlsServerEnd(int fd, CertKind kind, int minVersion = 0, int maxVersion = 0, int securityLevel = 0);
    ~TlsServerEnd();
    TlsServerEnd(const TlsServerEnd&) = delete;
    TlsServerEnd& operator=(const TlsServerEnd&) = delete;

    // False when the handshake did not complete (the client gave up or refused).
    bool Accept();
    // One line without its CR LF; false at the end.
    bool ReadLine(std::string& line);
    bool Write(const std::string& text);
    SSL* Ssl() const { return m_ssl; }

private:
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    std::string m_pending;
};

} // namespace tlstest
