/*
 * Fills in the settings for connections to an image host or to the update server and hands them
 * over whole through Set. Each fill starts from a fresh ServerSettings, so nothing carries over
 * from the previous host. The alert server's address is shared state behind a mutex and is copied
 * out under it, so a changed address reaches a properties object only at its next Refresh or
 * SetTunnelledAlertServer.
 */
#include "sessions/HttpServerProps.h"

#include "settings/Params.h"
#include "tasks/ServerKey.h"

#include <mutex>
#include <utility>

ImageServerProps::ImageServerProps() : ServerProps(ServerKey(SK_IMAGES, 1)) { Refresh(); }

void ImageServerProps::Refresh()
{
    ServerSettings settings;
    settings.name = settings.host = "ImageServer";
    settings.maxChannels = 1;
    Set(settings);
}

void ImageServerProps::SetForUrl(const std::string& host, bool tls, bool customPort, int port)
{
    ServerSettings settings;
    settings.name = settings.host = host;
    settings.tls = tls;
    settings.explicitPort = customPort;
    settings.port = port;
    settings.maxChannels = 1;
    Set(settings);
}

namespace httpserverprops {
std::mutex g_alertLock;
AlertServerAddress g_alertServer;
} // namespace httpserverprops

AlertServerAddress SetAlertServerAddress(const AlertServerAddress& address)
{
    std::lock_guard<std::mutex> guard(httpserverprops::g_alertLock);
    // The swap is one step under the lock, so the caller gets exactly the address it replaced and
    // can put it back later.
    return std::exchange(httpserverprops::g_alertServer, address);
}

AlertServerAddress GetAlertServerAddress()
{
    std::lock_guard<std::mutex> guard(httpserverprops::g_alertLock);
    return httpserverprops::g_alertServer;
}

QuarnServerProps::QuarnServerProps() : ServerProps(ServerKey(SK_UPDATE, 1)) { Refresh(); }

namespace httpserverprops {
// The alert server as the TLS peer, named as the channel shows it.
ServerSettings AlertServerSettings(const char* name)
{
    const AlertServerAddress alert = GetAlertServerAddress();
    ServerSettings settings;
    settings.name = name;
    settings.host = alert.host;
    settings.port = alert.port;
    settings.tls = true;
    return settings;
}
} // namespace httpserverprops

void QuarnServerProps::Refresh()
{
    ServerSettings settings;
    m_viaProxy = GetParamBool(PRM_Online_UseHttpProxy);
    if (m_viaProxy) {
        settings.name = "Quarn (via proxy)";
        settings.host = GetParamString(PRM_Online_HttpProxyHost);
        settings.port = GetParamInt(PRM_Online_HttpProxyPort);
    } else {
        settings = httpserverprops::AlertServerSettings("Quarn");
    }
    // The port is the one to use, not the service's.
    settings.explicitPort = true;
    settings.maxChannels = 1;
    Set(settings);
}

// Leaves m_viaProxy as the last Refresh set it, so the object still counts as going via the proxy
// while its host is the alert server. A further Refresh reads the parameters again and drops the
// tunnelled settings.
void QuarnServerProps::SetTunnelledAlertServer()
{
    ServerSettings settings = httpserverprops::AlertServerSettings("Quarn (via proxy)");
    settings.explicitPort = true;
    settings.maxChannels = 1;
    Set(settings);
}

void RegisterHttpServerKinds()
{
    // The key passed in is ignored, since each constructor builds its own.
    RegisterServerKind(SK_UPDATE, [](const ServerKey&) { return std::make_shared<QuarnServerProps>(); }, nullptr);
    RegisterServerKind(SK_IMAGES, [](const ServerKey&) { return std::make_shared<ImageServerProps>(); }, nullptr);
}
