// The system's authentication packages, which a news server's "AUTHINFO GENERIC"
// login hands the exchange to. No such package interface exists on Linux, so the
// login method that needs one is never offered (TLS is a separate question).
#pragma once

bool IsSecuritySupportAvailable();
