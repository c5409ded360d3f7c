// Server properties of the two HTTP kinds: the image hosts of HTML messages, set for
// every URL fetched, and the maker's update and alert server, reached directly or
// through the configured HTTP proxy's tunnel. Neither logs in.
#pragma once

#include "tasks/net/ServerProps.h"

#include <cstdint>
#include <memory>
#include <string>

class ImageServerProps : public ServerProps {
public:
    ImageServerProps();
    std::unique_ptr<ServerProps> Clone() const override { return std::unique_ptr<ServerProps>(new ImageServerProps(*this)); }
    bool NeedsLogin() const override { return false; }
    // A placeholder until the first URL: "ImageServer", port 0, one channel.
    void Refresh() override;
    bool SaveCredentials() override { return true; }
    // An image host has no record to keep an accepted certificate in, and images are
    // never worth a question: a certificate that fails verification is refused.
    bool MayAskAboutCertificate() const override { return false; }

    // The host of the next URL as name and host, with its TLS flag and port.
    void SetForUrl(const std::string& host, bool tls, bool customPort, int port);

private:
    ImageServerProps(const ImageServerProps&) = default;
};

class QuarnServerProps : public ServerProps {
public:
    QuarnServerProps();
    std::unique_ptr<ServerProps> Clone() const override { return std::unique_ptr<ServerProps>(new QuarnServerProps(*this)); }
    bool NeedsLogin() const override { return false; }
    // From [Online] UseHttpProxy, HttpProxyHost and HttpProxyPort: the alert server
    // over TLS, or the proxy (plain: the tunnel to the alert server goes through it).
    void Refresh() override;
    bool SaveCredentials() override { return true; }
    // The alert server is verified and never put to the user; nothing is stored.
    bool MayAskAboutCertificate() const override { return false; }

    bool IsViaProxy() const { return m_viaProxy; }
    // Inside the proxy's tunnel: the alert server is the TLS peer.
    void SetTunnelledAlertServer();

private:
    QuarnServerProps(const QuarnServerProps&) = default;

    bool m_viaProxy = false;
};

// The maker's alert server, reached over TLS on its port.
constexpr const char* kAlertServerHost = "alerts.quarn.example";
constexpr int kAlertServerPort = 443;

// Where the alert server is looked for: the constant above unless a test points it
// at a server of its own. Returns the previous address.
struct AlertServerAddress {
    std::string host = kAlertServerHost;
    int port = kAlertServerPort;
};
AlertServerAddress SetAlertServerAddress(const AlertServerAddress& address);
AlertServerAddress GetAlertServerAddress();

// Registers both kinds' properties with the server-kind table.
void RegisterHttpServerKinds();
