/*
 * Builds a small test certificate authority with a range of good and flawed server certificates,
 * and plays the server side of a TLS connection using one of them. TestPki::Get creates the whole
 * set once per process and leaves it as PEM files in a temporary directory. TlsServerEnd picks the
 * chain and key file for a CertKind, so a kind's name is the only link between the two halves.
 * After construction, Accept has to complete the handshake before lines are exchanged with
 * ReadLine and Write.
 */
#include "tests/tasks/TlsTestSupport.h"

#include "tests/support/TestSupport.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <mutex>
#include <sys/socket.h>

namespace tlstest {

namespace {

constexpr long kDay = 24 * 60 * 60;
const char* const kLocalNames = "DNS:localhost,IP:127.0.0.1";

// Owns both pointers and frees them on scope exit, including after a half-finished MakeCert. Pass
// it by reference or pointer: a copy would free the same objects twice.
struct Made {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Made()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context supplies the keys behind values such as "hash" and "keyid:always"; with no
    // issuer the certificate stands in as its own.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so the original is released whether or not adding worked.
    X509_EXTENSION_free(ext);
    return ok;
}

struct CertSpec {
    const char* commonName;
    const char* altNames = nullptr;  // none for a CA
    bool ca = false;
    // Offsets from now in days: -10 and -1 give a period that ended yesterday, 1 and 30 one that
    // starts tomorrow.
    long fromDays = -1, toDays = 30;
    bool weakKey = false;
    const EVP_MD* digest = nullptr;  // SHA-256 when null
};

// A certificate for a new key, issued by the issuer (itself when null).
bool MakeCert(const CertSpec& spec, const Made* issuer, Made& out)
{
    static long serial = 1;
    out.key = spec.weakKey ? EVP_RSA_gen(1024) : EVP_EC_gen("P-256");
    out.cert = X509_new();
    if (!out.key || !out.cert)
        return false;
    X509* x = out.cert;
    // The field counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    X509_gmtime_adj(X509_getm_notBefore(x), spec.fromDays * kDay);
    X509_gmtime_adj(X509_getm_notAfter(x), spec.toDays * kDay);
    // The key must be in place before the subject key identifier is added below, because "hash" is
    // computed from it.
    X509_set_pubkey(x, out.key);
    // This pointer refers to the name inside the certificate, so adding the entry edits the
    // certificate directly. It must be filled before a self-signed certificate copies it as issuer
    // name.
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(spec.commonName), -1,
                               -1, 0);
    X509* issuerCert = issuer ? issuer->cert : nullptr;
    X509_set_issuer_name(x, issuerCert ? X509_get_subject_name(issuerCert) : name);
    bool ok = AddExtension(x, issuerCert, NID_basic_constraints, spec.ca ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
              AddExtension(x, issuerCert, NID_subject_key_identifier, "hash") &&
              (!issuerCert || AddExtension(x, issuerCert, NID_authority_key_identifier, "keyid:always"));
    if (spec.ca)
        ok = ok && AddExtension(x, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    else
        ok = ok && AddExtension(x, issuerCert, NID_ext_key_usage, "serverAuth");
    if (spec.altNames)
        ok = ok && AddExtension(x, issuerCert, NID_subject_alt_name, spec.altNames);
    // Signing comes last because the signature covers all the fields above. X509_sign returns the
    // signature length, hence the test for more than zero.
    return ok && X509_sign(x, issuer ? issuer->key : out.key, spec.digest ? spec.digest : EVP_sha256()) > 0;
}

// Certificates are written in the order given, and a server chain needs its leaf first. An empty
// chain with a key produces a key-only file.
bool WritePem(const std::string& path, std::initializer_list<const Made*> chain, const Made* key)
{
    FILE* file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    bool ok = true;
    for (const Made* m : chain)
        ok = ok && PEM_write_X509(file, m->cert) == 1;
    if (key)
        ok = ok && PEM_write_PrivateKey(file, key->key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Closing first means the file is closed even after a failed write, and a failed final flush
    // also counts as failure.
    return fclose(file) == 0 && ok;
}

} // namespace

const char* CertKindName(CertKind kind)
{
    switch (kind) {
    case CertKind::Good: return "good";
    case CertKind::WrongHost: return "wronghost";
    case CertKind::SelfSigned: return "selfsigned";
    case CertKind::Expired: return "expired";
    case CertKind::NotYetValid: return "notyetvalid";
    case CertKind::WeakKey: return "weakkey";
    case CertKind::Sha1: return "sha1";
    case CertKind::LeafAsCa: return "leafasca";
    }
    return "?";
}

// A failed Make is remembered too: later calls return null without trying again. On success the
// object is kept until the process ends.
TestPki* TestPki::Get()
{
    static std::once_flag once;
    static TestPki* pki = nullptr;
    std::call_once(once, [] {
        auto* made = new TestPki;
        if (made->Make())
            pki = made;
        else
            delete made;
    });
    return pki;
}

std::string TestPki::ChainFile(CertKind kind) const { return m_dir + "/" + CertKindName(kind) + ".pem"; }

std::string TestPki::KeyFile(CertKind kind) const { return m_dir + "/" + CertKindName(kind) + ".key"; }

bool TestPki::Make()
{
    m_dir = testsupport::MakeTempDir("pki");
    Made ca;
    if (!MakeCert({"Pelbo Test CA", nullptr, true, -1, 60}, nullptr, ca) || !WritePem(CaFile(), {&ca}, nullptr))
        return false;
    // The key pair lives only for this call, since the files are all that is needed afterwards. A
    // null issuer makes the certificate sign itself, leaving it unconnected to the test CA.
    auto issued = [&](CertKind kind, CertSpec spec, const Made* issuer) {
        Made leaf;
        return MakeCert(spec, issuer, leaf) && WritePem(ChainFile(kind), {&leaf}, nullptr) &&
               WritePem(KeyFile(kind), {}, &leaf);
    };
    bool ok = issued(CertKind::Good, {"localhost", kLocalNames}, &ca) &&
              issued(CertKind::WrongHost, {"wrong.example", "DNS:wrong.example"}, &ca) &&
              issued(CertKind::SelfSigned, {"localhost", kLocalNames}, nullptr) &&
              issued(CertKind::Expired, {"localhost", kLocalNames, false, -10, -1}, &ca) &&
              issued(CertKind::NotYetValid, {"localhost", kLocalNames, false, 1, 30}, &ca) &&
              issued(CertKind::WeakKey, {"localhost", kLocalNames, false, -1, 30, true}, &ca) &&
              issued(CertKind::Sha1, {"localhost", kLocalNames, false, -1, 30, false, EVP_sha1()}, &ca);
    if (!ok)
        return false;
    // A server certificate issued by an ordinary leaf, which the server sends along.
    Made middle, leaf;
    // The middle certificate carries CA:FALSE yet signs the leaf. Sending both gives the client a
    // complete path to the test CA, so the broken link is the CA constraint and not a missing
    // certificate.
    return MakeCert({"Not a CA", "DNS:middle.example"}, &ca, middle) &&
           MakeCert({"localhost", kLocalNames}, &middle, leaf) &&
           WritePem(ChainFile(CertKind::LeafAsCa), {&leaf, &middle}, nullptr) &&
           WritePem(KeyFile(CertKind::LeafAsCa), {}, &leaf);
}

// ---- the server's end

TlsServerEnd::TlsServerEnd(int fd, CertKind kind, int minVersion, int maxVersion, int securityLevel)
{
    TestPki* pki = TestPki::Get();
    m_ctx = SSL_CTX_new(TLS_server_method());
    if (!m_ctx || !pki)
        return;
    // A negative level keeps the library default. The level is set before loading because OpenSSL
    // checks a certificate's key size and digest against it at that point.
    if (securityLevel >= 0) {
        SSL_CTX_set_security_level(m_ctx, securityLevel);
        SSL_CTX_set_cipher_list(m_ctx, ("DEFAULT:@SECLEVEL=" + std::to_string(securityLevel)).c_str());
    }
    SSL_CTX_use_certificate_chain_file(m_ctx, pki->ChainFile(kind).c_str());
    SSL_CTX_use_PrivateKey_file(m_ctx, pki->KeyFile(kind).c_str(), SSL_FILETYPE_PEM);
    // Zero leaves the library's own protocol limit in force.
    if (minVersion)
        SSL_CTX_set_min_proto_version(m_ctx, minVersion);
    if (maxVersion)
        SSL_CTX_set_max_proto_version(m_ctx, maxVersion);
    m_ssl = SSL_new(m_ctx);
    // The descriptor stays the caller's to close; SSL_free does not close one attached this way.
    SSL_set_fd(m_ssl, fd);
}

TlsServerEnd::~TlsServerEnd()
{
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_ctx)
        SSL_CTX_free(m_ctx);
}

bool TlsServerEnd::Accept() { return m_ssl && SSL_accept(m_ssl) == 1; }

// Bytes read past a newline wait in m_pending for the next call: if "a\r\nb\n" arrives at once,
// the first call yields "a" and the second "b" without reading again. When the connection ends or
// fails mid-line, the result is false and line is left unchanged.
bool TlsServerEnd::ReadLine(std::string& line)
{
    for (;;) {
        size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            m_pending.erase(0, end + 1);
            return true;
        }
        char buffer[4096];
        int n = SSL_read(m_ssl, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_pending.append(buffer, size_t(n));
    }
}

bool TlsServerEnd::Write(const std::string& text)
{
    return m_ssl && SSL_write(m_ssl, text.data(), int(text.size())) == int(text.size());
}

} // namespace tlstest
