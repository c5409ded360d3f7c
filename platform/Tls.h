// One TLS client connection over a pair of memory buffers: the caller moves the bytes
// between the buffers and the wire, so the connection never touches a socket. TLS 1.2
// at least; the server's certificate is checked against the system's trust store
// (SSL_CERT_FILE and SSL_CERT_DIR are honoured) and the host name; the host name is
// sent as SNI. A certificate that does not pass is not refused here: the handshake
// completes and the caller decides from GetVerifyResult before any data flow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Protocol versions (the TLS numbers: 0x0303 TLS 1.2, 0x0304 TLS 1.3).
struct TlsVersions {
    int min = 0x0303;
    int max = 0x0304;
};

// The versions a mask of the SChannel protocol bits allows: SSL 3, TLS 1.0 and 1.1
// (0x30, 0xC0, 0x300) are never enabled; a mask naming TLS 1.2 (0x800) or TLS 1.3
// (0x2000) limits the range to what it names; any other mask allows both.
TlsVersions TlsVersionsFromMask(uint32_t mask);

struct TlsCertificateInfo {
    std::string subject;
    std::string issuer;
    std::string notBefore;
    std::string notAfter;
    std::string fingerprint;  // SHA-256, 64 upper-case hexadecimal digits
    // The hosts it is for: its DNS names and addresses, else its common name.
    std::vector<std::string> names;
};

// What the checks of a peer's certificate found wrong, in words a user can be told.
enum TlsProblem : uint32_t {
    TLSP_NAME = 0x1,           // it names other hosts
    TLSP_UNKNOWN_ISSUER = 0x2, // no trusted authority leads to it
    TLSP_SELF_SIGNED = 0x4,    // it (or the chain's root) signed itself
    TLSP_EXPIRED = 0x8,
    TLSP_NOT_YET_VALID = 0x10,
    TLSP_OTHER = 0x20,         // GetVerifyReason tells
};
// The problem one OpenSSL verify result (X509_V_ERR_...) stands for.
uint32_t TlsProblemOf(long verifyResult);

// "OpenSSL 3.0.x ..." of the linked library.
std::string TlsLibraryVersion();

class TlsConnection {
public:
    enum Step {
        TLS_DONE,         // the handshake is complete
        TLS_CONTINUE,     // send what is queued, or wait for more bytes
        TLS_FAILED,       // error text given
        TLS_CLIENT_CERT,  // the server asks for a client certificate; none is given
    };
    enum ReadResult {
        READ_DATA,         // bytes were decrypted
        READ_WANT,         // a record is incomplete
        READ_CLOSED,       // the peer's close-notify
        READ_RENEGOTIATE,  // the peer asked for a renegotiation (not supported)
        READ_ERROR,        // error text given
    };

    TlsConnection(const std::string& host, TlsVersions versions);
    ~TlsConnection();
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;
    // False with the error text when the library could not set the connection up.
    bool IsValid(std::string* error = nullptr) const;

    // Bytes from the peer.
    void PutWire(const char* data, size_t length);
    // Bytes the connection wants sent (handshake messages, records, alerts).
    size_t PendingWire() const;
    // Moves up to length queued bytes into the buffer.
    size_t TakeWire(char* buffer, size_t length);
    void TakeAllWire(std::string& out);

    // One handshake step over the bytes put so far.
    Step Handshake(std::string& error);
    bool IsHandshakeDone() const;
    // The failed handshake found the server offering only protocol versions older
    // than the oldest allowed (TLS 1.1 and before are never allowed).
    bool IsObsoleteVersion() const;

    // X509_V_OK (0) when the certificate passed; otherwise the first failure and its
    // text (a wrong host name, an unknown issuer, an expired certificate …).
    long GetVerifyResult() const { return m_verifyError; }
    std::string GetVerifyReason() const;
    // Every failure found, as TlsProblem bits.
    uint32_t GetVerifyProblems() const { return m_verifyProblems; }
    TlsCertificateInfo GetPeerCertificate() const;

    // Decrypts into the buffer; got is set with READ_DATA.
    ReadResult Read(char* buffer, size_t capacity, size_t& got, std::string& error);
    // Encrypts the bytes into records (queued as wire bytes).
    bool Write(const char* data, size_t length, std::string& error);
    // Queues the close-notify alert.
    bool Shutdown();

    std::string GetProtocol() const;
    std::string GetCipher() const;
    // The library's last error, or the fallback.
    static std::string LastError(const char* fallback);

    struct State;

private:
    std::unique_ptr<State> m_state;
    long m_verifyError = 0;
    uint32_t m_verifyProblems = 0;
};

} // namespace platform
