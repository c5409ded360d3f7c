// Why a server's certificate did not pass, in the words the certificate question and
// the refusal use: the user reads what is wrong before deciding to trust it.
#pragma once

#include "platform/Tls.h"

#include <cstdint>
#include <string>

enum : uint32_t {
    IDS_CERT_OTHER_HOST = 21374,    // This certificate is for %s, not for %s.
    IDS_CERT_NO_HOST = 21375,       // This certificate names no host; it is not for %s.
    IDS_CERT_UNKNOWN_ISSUER = 21376,
    IDS_CERT_SELF_SIGNED = 21377,
    IDS_CERT_EXPIRED = 21378,       // It expired on %s.
    IDS_CERT_NOT_YET_VALID = 21379, // It is not valid before %s.
    IDS_CERT_OTHER = 21380,         // The check failed: %s.
};

// One sentence per problem found (TlsProblem bits), the host's name first; other
// failures in the library's words (reason).
std::string CertificateProblemText(uint32_t problems, const std::string& host,
                                   const platform::TlsCertificateInfo& info, const std::string& reason);
