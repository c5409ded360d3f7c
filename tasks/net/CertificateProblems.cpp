/*
 * Turns the problem bits of a certificate check into one line of text, testing the bits in a fixed
 * order and joining the sentences with single spaces.
 */
#include "tasks/net/CertificateProblems.h"

#include "base/Format.h"
#include "base/UiStrings.h"

std::string CertificateProblemText(uint32_t problems, const std::string& host,
                                   const platform::TlsCertificateInfo& info, const std::string& reason)
{
    using namespace platform;
    std::string text;
    auto add = [&text](const std::string& sentence) {
        if (!text.empty())
            text += ' ';
        text += sentence;
    };
    if (problems & TLSP_NAME) {
        std::string names;
        for (const std::string& name : info.names)
            names += (names.empty() ? "" : ", ") + name;
        add(names.empty() ? FormatMsg(IDS_CERT_NO_HOST, host.c_str())
                          : FormatMsg(IDS_CERT_OTHER_HOST, names.c_str(), host.c_str()));
    }
    // Self-signed takes precedence: with both issuer bits set, only the self-signed sentence
    // appears.
    if (problems & TLSP_SELF_SIGNED)
        add(Resources::GetString(IDS_CERT_SELF_SIGNED));
    else if (problems & TLSP_UNKNOWN_ISSUER)
        add(Resources::GetString(IDS_CERT_UNKNOWN_ISSUER));
    if (problems & TLSP_EXPIRED)
        add(FormatMsg(IDS_CERT_EXPIRED, info.notAfter.c_str()));
    if (problems & TLSP_NOT_YET_VALID)
        add(FormatMsg(IDS_CERT_NOT_YET_VALID, info.notBefore.c_str()));
    // When no bit above added a sentence, the reason is used, so problems == 0 still gets an
    // explanation.
    if ((problems & TLSP_OTHER) || text.empty())
        add(FormatMsg(IDS_CERT_OTHER, reason.c_str()));
    return text;
}
