/*
 * Runs a TLS client over two memory buffers and touches no socket itself. The caller feeds
 * received bytes with PutWire, calls Handshake, Read or Write, and sends what TakeWire or
 * TakeAllWire hands out. Certificate failures do not stop the handshake: VerifyCallback notes them
 * in the connection, and the caller has to look at them before relying on the peer. The callbacks
 * find the connection's State through a slot on the SSL object. IsValid comes first after
 * construction, and the handshake is driven to its end before data is exchanged.
 */
#include "platform/Tls.h"

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace platform {

namespace tls {

constexpr uint32_t kProtSsl3 = 0x30, kProtTls10 = 0xC0, kProtTls11 = 0x300, kProtTls12 = 0x800, kProtTls13 = 0x2000;

// The slot number is made once, on first use, and shared by all connections; the callbacks must
// look under the number the constructor stored State under.
int ConnectionIndex()
{
    static int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, size_t(n)) : std::string();
}

std::string NameText(const X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // Clearing the MSB flag leaves non-ASCII characters as they are instead of turning them into
    // backslash codes.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    std::string text = BioText(bio);
    BIO_free(bio);
    return text;
}

std::string TimeText(const ASN1_TIME* time)
{
    BIO* bio = BIO_new(BIO_s_mem());
    ASN1_TIME_print(bio, time);
    std::string text = BioText(bio);
    BIO_free(bio);
    return text;
}

bool IsIpLiteral(const std::string& host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

} // namespace tls

// What the callbacks share with the methods. verifyError and verifyProblems point into the owning
// TlsConnection, so that object must stay at its address while the SSL object is in use.
struct TlsConnection::State {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    BIO* in = nullptr;   // from the peer
    BIO* out = nullptr;  // to the peer
    long* verifyError = nullptr;
    uint32_t* verifyProblems = nullptr;
    bool renegotiation = false;
    bool established = false;  // the first handshake has completed
    bool obsoleteVersion = false;
    std::string setupError;
};

TlsVersions TlsVersionsFromMask(uint32_t mask)
{
    using namespace tls;
    TlsVersions versions;
    (void)kProtSsl3;
    (void)kProtTls10;
    (void)kProtTls11;
    // 0x800 gives 1.2 only, 0x2800 gives 1.2 to 1.3 and 0x2000 gives 1.3 only. The older bits add
    // nothing: a mask of just those leaves the defaults of TlsVersions.
    if (mask & (kProtTls12 | kProtTls13)) {
        versions.min = (mask & kProtTls12) ? TLS1_2_VERSION : TLS1_3_VERSION;
        versions.max = (mask & kProtTls13) ? TLS1_3_VERSION : TLS1_2_VERSION;
    }
    return versions;
}

std::string TlsLibraryVersion() { return OpenSSL_version(OPENSSL_VERSION); }

std::string TlsConnection::LastError(const char* fallback)
{
    // Takes the earliest queued error, then clears the rest so that they are not reported for a
    // later call.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

uint32_t TlsProblemOf(long error)
{
    switch (error) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_ERR_EMAIL_MISMATCH: return TLSP_NAME;
    // Only a server certificate that is its own issuer signed itself. A chain that
    // ends in a self-signed root this computer does not trust (19) was issued by an
    // authority: the user is told the authority is unknown, as when the chain stops
    // short of a root (2, 20, 21).
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return TLSP_SELF_SIGNED;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return TLSP_UNKNOWN_ISSUER;
    case X509_V_ERR_CERT_HAS_EXPIRED: return TLSP_EXPIRED;
    case X509_V_ERR_CERT_NOT_YET_VALID: return TLSP_NOT_YET_VALID;
    default: return TLSP_OTHER;
    }
}

namespace tls {

// Every failure of the chain or the name is noted (the first one is kept, and each
// kind of problem) and the handshake goes on: the caller decides with the user.
int VerifyCallback(int ok, X509_STORE_CTX* store)
{
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* state = ssl ? static_cast<TlsConnection::State*>(SSL_get_ex_data(ssl, ConnectionIndex())) : nullptr;
    if (!ok && state) {
        const long error = X509_STORE_CTX_get_error(store);
        // If an expired certificate is noted first and a wrong name after it, verifyError stays at
        // the expiry while verifyProblems holds both flags.
        if (*state->verifyError == X509_V_OK)
            *state->verifyError = error;
        *state->verifyProblems |= TlsProblemOf(error);
    }
    // Returning 0 would end the handshake before the caller could decide.
    return 1;
}

// The hosts a certificate is for: its DNS names and IP addresses, else its common name.
std::vector<std::string> CertificateNames(X509* cert)
{
    std::vector<std::string> names;
    auto* general = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; general && i < sk_GENERAL_NAME_num(general); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(general, i);
        if (name->type == GEN_DNS) {
            const ASN1_IA5STRING* dns = name->d.dNSName;
            names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)), size_t(ASN1_STRING_length(dns)));
        } else if (name->type == GEN_IPADD) {
            const ASN1_OCTET_STRING* ip = name->d.iPAddress;
            char text[INET6_ADDRSTRLEN] = "";
            const int length = ASN1_STRING_length(ip);
            // The address is raw bytes, 4 for IPv4 and 16 for IPv6; an entry of another length is
            // skipped.
            if ((length == 4 || length == 16) &&
                inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(ip), text, sizeof text))
                names.emplace_back(text);
        }
    }
    GENERAL_NAMES_free(general);
    // The common name counts only when no DNS name or address was found, even if the certificate
    // lists alternative names of other kinds.
    if (names.empty()) {
        char common[256] = "";
        if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, common, sizeof common) > 0)
            names.emplace_back(common);
    }
    return names;
}

// No client certificate is ever given: the handshake pauses so the caller can decide.
int ClientCertCallback(SSL*, X509**, EVP_PKEY**) { return -1; }

// A TLS 1.2 HelloRequest after the handshake is a renegotiation request. OpenSSL
// declines it on its own (with a warning alert) and says nothing, so it is seen here.
void MessageCallback(int writeP, int, int contentType, const void* buf, size_t length, SSL* ssl, void*)
{
    if (writeP || contentType != SSL3_RT_HANDSHAKE || length == 0)
        return;
    if (static_cast<const unsigned char*>(buf)[0] != SSL3_MT_HELLO_REQUEST)
        return;
    auto* state = static_cast<TlsConnection::State*>(SSL_get_ex_data(ssl, ConnectionIndex()));
    // Before the first handshake is complete a HelloRequest does not count. Read reports the flag
    // to the caller.
    if (state && state->established)
        state->renegotiation = true;
}

} // namespace tls

TlsConnection::TlsConnection(const std::string& host, TlsVersions versions) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.verifyError = &m_verifyError;
    s.verifyProblems = &m_verifyProblems;
    s.ctx = SSL_CTX_new(TLS_client_method());
    // After either early return ssl is still null, which is how IsValid tells the failure; the
    // destructor frees only what was made.
    if (!s.ctx) {
        s.setupError = LastError("SSL_CTX_new");
        return;
    }
    SSL_CTX_set_min_proto_version(s.ctx, versions.min);
    SSL_CTX_set_max_proto_version(s.ctx, versions.max);
    SSL_CTX_set_options(s.ctx, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_default_verify_paths(s.ctx);
    SSL_CTX_set_verify(s.ctx, SSL_VERIFY_PEER, &tls::VerifyCallback);
    SSL_CTX_set_client_cert_cb(s.ctx, &tls::ClientCertCallback);
    s.ssl = SSL_new(s.ctx);
    if (!s.ssl) {
        s.setupError = LastError("SSL_new");
        return;
    }
    // Must be set before the handshake, or the callbacks would find no State and note nothing.
    SSL_set_ex_data(s.ssl, tls::ConnectionIndex(), &s);
    SSL_set_msg_callback(s.ssl, &tls::MessageCallback);
    s.in = BIO_new(BIO_s_mem());
    s.out = BIO_new(BIO_s_mem());
    // An empty input buffer then means "try again later"; as an end of data it would make each
    // wait for the peer look like a lost connection.
    BIO_set_mem_eof_return(s.in, -1);
    SSL_set_bio(s.ssl, s.in, s.out);
    SSL_set_connect_state(s.ssl);
    // An address is compared with the certificate's IP entries and is not sent as server name,
    // which takes DNS names only. A host name is sent, so that the server can choose its
    // certificate, and is then compared as well.
    if (tls::IsIpLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s.ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(s.ssl, host.c_str());
        SSL_set1_host(s.ssl, host.c_str());
    }
}

TlsConnection::~TlsConnection()
{
    if (m_state->ssl)
        SSL_free(m_state->ssl);  // frees both buffers
    if (m_state->ctx)
        SSL_CTX_free(m_state->ctx);
}

bool TlsConnection::IsValid(std::string* error) const
{
    if (error)
        *error = m_state->setupError;
    // The other methods use ssl without a test, so they need a true result from here.
    return m_state->ssl != nullptr;
}

void TlsConnection::PutWire(const char* data, size_t length)
{
    if (length > 0)
        BIO_write(m_state->in, data, int(length));
}

size_t TlsConnection::PendingWire() const { return BIO_ctrl_pending(m_state->out); }

size_t TlsConnection::TakeWire(char* buffer, size_t length)
{
    int n = BIO_read(m_state->out, buffer, int(std::min<size_t>(length, INT_MAX)));
    return n > 0 ? size_t(n) : 0;
}

void TlsConnection::TakeAllWire(std::string& out)
{
    // Appends to out: the string grows by what is pending, then shrinks to what was really read.
    size_t pending = PendingWire();
    size_t old = out.size();
    out.resize(old + pending);
    out.resize(old + TakeWire(out.data() + old, pending));
}

bool TlsConnection::IsHandshakeDone() const { return SSL_is_init_finished(m_state->ssl) == 1; }

TlsConnection::Step TlsConnection::Handshake(std::string& error)
{
    // SSL_get_error also looks at the thread's error queue, so an old entry would turn a plain
    // wait into a failure.
    ERR_clear_error();
    int result = SSL_do_handshake(m_state->ssl);
    if (result == 1) {
        m_state->established = true;
        return TLS_DONE;
    }
    switch (SSL_get_error(m_state->ssl, result)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        // The caller sends what waits in the output buffer, feeds more input and calls again.
        return TLS_CONTINUE;
    case SSL_ERROR_WANT_X509_LOOKUP:
        // The result of the -1 from ClientCertCallback: the server has asked for a client
        // certificate.
        return TLS_CLIENT_CERT;
    default: {
        // A server that speaks only a version older than the oldest allowed answers
        // with its own old version or with a protocol-version alert.
        int reason = ERR_GET_REASON(ERR_peek_error());
        // The reason was only peeked at, so LastError below still finds the same entry for its
        // text; it then empties the queue.
        m_state->obsoleteVersion = reason == SSL_R_UNSUPPORTED_PROTOCOL || reason == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION;
        error = LastError("handshake failed");
        return TLS_FAILED;
    }
    }
}

bool TlsConnection::IsObsoleteVersion() const { return m_state->obsoleteVersion; }

std::string TlsConnection::GetVerifyReason() const
{
    return m_verifyError == X509_V_OK ? std::string() : X509_verify_cert_error_string(m_verifyError);
}

TlsCertificateInfo TlsConnection::GetPeerCertificate() const
{
    TlsCertificateInfo info;
    X509* cert = SSL_get1_peer_certificate(m_state->ssl);
    if (!cert)
        return info;
    info.subject = tls::NameText(X509_get_subject_name(cert));
    info.issuer = tls::NameText(X509_get_issuer_name(cert));
    info.notBefore = tls::TimeText(X509_get0_notBefore(cert));
    info.notAfter = tls::TimeText(X509_get0_notAfter(cert));
    info.names = tls::CertificateNames(cert);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Each byte gives two digits, high half first: 0x3F becomes "3F", and the 32 bytes of SHA-256
    // make 64 characters.
    if (X509_digest(cert, EVP_sha256(), digest, &length)) {
        static const char kHex[] = "0123456789ABCDEF";
        for (unsigned i = 0; i < length; ++i) {
            info.fingerprint += kHex[digest[i] >> 4];
            info.fingerprint += kHex[digest[i] & 15];
        }
    }
    // SSL_get1_peer_certificate returned a reference of its own, which has to be given back.
    X509_free(cert);
    return info;
}

TlsConnection::ReadResult TlsConnection::Read(char* buffer, size_t capacity, size_t& got, std::string& error)
{
    got = 0;
    ERR_clear_error();
    int n = SSL_read(m_state->ssl, buffer, int(std::min<size_t>(capacity, INT_MAX)));
    if (n > 0) {
        got = size_t(n);
        return READ_DATA;
    }
    // Tested after the data, so that what was already decrypted is still delivered. The flag is
    // not cleared, so later reads without data report it again.
    if (m_state->renegotiation)
        return READ_RENEGOTIATE;
    switch (SSL_get_error(m_state->ssl, n)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return READ_WANT;
    case SSL_ERROR_ZERO_RETURN:
        return READ_CLOSED;
    default:
        error = LastError("decryption failed");
        return READ_ERROR;
    }
}

bool TlsConnection::Write(const char* data, size_t length, std::string& error)
{
    ERR_clear_error();
    int n = SSL_write(m_state->ssl, data, int(length));
    // The output buffer grows as needed, so a write either takes everything or counts as failed.
    if (n == int(length))
        return true;
    error = LastError("encryption failed");
    return false;
}

bool TlsConnection::Shutdown()
{
    ERR_clear_error();
    // 0 means the close message is written but the peer's has not come, which is enough here. The
    // message still waits in the output buffer until TakeWire fetches it.
    return SSL_shutdown(m_state->ssl) >= 0;
}

std::string TlsConnection::GetProtocol() const { return SSL_get_version(m_state->ssl); }

std::string TlsConnection::GetCipher() const
{
    const char* name = SSL_get_cipher_name(m_state->ssl);
    return name ? name : "";
}

} // namespace platform
