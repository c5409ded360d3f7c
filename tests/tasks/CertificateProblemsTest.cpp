// What the certificate question says is wrong: one sentence per problem, the names
// the certificate is for against the host asked for, the dates, and the library's
// words for anything else.
#include "base/Format.h"
#include "base/UiStrings.h"
#include "tasks/net/CertificateProblems.h"
#include "tests/support/TestSupport.h"

#include <openssl/x509_vfy.h>

#include <gtest/gtest.h>

// Each row hands a problem mask straight to CertificateProblemText and compares the whole text, so
// the order of the sentences and the single space between them are fixed too, not just their
// wording.
TEST(CertificateProblems, EachProblemIsSaidInWordsTheUserReads)
{
    // Installed before the GetString calls below, which read their sentences through this
    // provider.
    testsupport::ArchiveStrings strings;
    platform::TlsCertificateInfo info;
    info.names = {"wrong.pelbo.invalid", "other.pelbo.invalid"};
    // The validity period is reversed on purpose: it starts in 2030 and ends in 2020, so one
    // certificate serves both the expired and the not-yet-valid row. The sentence follows the
    // mask, not the clock.
    info.notBefore = "Jan  1 00:00:00 2030 GMT";
    info.notAfter = "Jan  1 00:00:00 2020 GMT";
    platform::TlsCertificateInfo nameless = info;
    nameless.names.clear();
    using namespace platform;
    const std::string unknown = Resources::GetString(IDS_CERT_UNKNOWN_ISSUER);
    const std::string self = Resources::GetString(IDS_CERT_SELF_SIGNED);
    struct Case {
        const char* what;
        // A set of TLSP_ bits; 0 means that no problem was recognised and must read like
        // TLSP_OTHER.
        uint32_t problems;
        // A reference, so info and nameless have to outlive the table.
        const TlsCertificateInfo& cert;
        std::string text;
    } cases[] = {
        {"another host's", TLSP_NAME, info,
         "This certificate is for wrong.pelbo.invalid, other.pelbo.invalid, not for 127.0.0.1."},
        {"no host at all", TLSP_NAME, nameless, "This certificate names no host, so it is not for 127.0.0.1."},
        {"an unknown authority", TLSP_UNKNOWN_ISSUER, info, unknown},
        {"its own signature says more than the unknown authority", TLSP_SELF_SIGNED | TLSP_UNKNOWN_ISSUER, info, self},
        {"expired", TLSP_EXPIRED, info, "It expired on Jan  1 00:00:00 2020 GMT."},
        {"not yet valid", TLSP_NOT_YET_VALID, info, "It is not valid before Jan  1 00:00:00 2030 GMT."},
        {"the name first, then the rest", TLSP_EXPIRED | TLSP_NAME | TLSP_UNKNOWN_ISSUER, info,
         "This certificate is for wrong.pelbo.invalid, other.pelbo.invalid, not for 127.0.0.1. " + unknown +
             " It expired on Jan  1 00:00:00 2020 GMT."},
        {"anything else in the library's words", TLSP_OTHER, info, "The check failed: certificate revoked."},
        {"nothing known", 0, info, "The check failed: certificate revoked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The library's words go in with every row but may show only for TLSP_OTHER and 0. With
        // name, issuer and expiry set together, the three sentences come out in that order and
        // "certificate revoked" stays out.
        EXPECT_EQ(CertificateProblemText(c.problems, "127.0.0.1", c.cert, "certificate revoked"), c.text);
    }
}

// Covers the step before the text: TlsProblemOf turns an OpenSSL verify result into the mask,
// which CertificateProblemText then puts into words.
TEST(CertificateProblems, EachVerifyResultOfTheLibraryGetsItsOwnReason)
{
    testsupport::ArchiveStrings strings;
    platform::TlsCertificateInfo info;
    info.names = {"news.pelbo.invalid"};
    info.notBefore = "Jan  1 00:00:00 2030 GMT";
    info.notAfter = "Jan  1 00:00:00 2020 GMT";
    const std::string unknown = Resources::GetString(IDS_CERT_UNKNOWN_ISSUER);
    const std::string self = Resources::GetString(IDS_CERT_SELF_SIGNED);
    const struct {
        long result;
        std::string text;
    } cases[] = {
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, self},
        // A chain that ends in a root the computer does not trust names its issuer.
        {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, unknown},
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, unknown},
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, unknown},
        {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, unknown},
        {X509_V_ERR_CERT_HAS_EXPIRED, "It expired on Jan  1 00:00:00 2020 GMT."},
        {X509_V_ERR_CERT_NOT_YET_VALID, "It is not valid before Jan  1 00:00:00 2030 GMT."},
        {X509_V_ERR_HOSTNAME_MISMATCH, "This certificate is for news.pelbo.invalid, not for 127.0.0.1."},
        {X509_V_ERR_IP_ADDRESS_MISMATCH, "This certificate is for news.pelbo.invalid, not for 127.0.0.1."},
        {X509_V_ERR_CERT_REVOKED, "The check failed: certificate revoked."},
    };
    for (const auto& c : cases) {
        // The rows have no label, so a failure is traced by its numeric verify result.
        SCOPED_TRACE(c.result);
        // A result that TlsProblemOf failed to recognise would read "The check failed: certificate
        // revoked.", which differs from every row except the revoked one.
        EXPECT_EQ(CertificateProblemText(platform::TlsProblemOf(c.result), "127.0.0.1", info, "certificate revoked"),
                  c.text);
    }
}
