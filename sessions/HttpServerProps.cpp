#include "sessions/HttpServerProps.h"

#include "settings/Params.h"
#include "tasks/ServerKey.h"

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

QuarnServerProps::QuarnServerProps() : ServerProps(ServerKey(SK_UPDATE, 1)) { Refresh(); }

void QuarnServerProps::Refresh()
{
    ServerSettings settings;
    m_viaProxy = GetParamBool(PRM_Online_UseHttpProxy);
    if (m_viaProxy) {
        settings.name = "Quarn (via proxy)";
        settings.host = GetParamString(PRM_Online_HttpProxyHost);
        settings.port = GetParamInt(PRM_Online_HttpProxyPort);
    } else {
        settings.name = "Quarn";
        settings.host = kAlertServerHost;
        settings.port = 80;
    }
    // The port is the one to use, not the service's.
    settings.explicitPort = true;
    settings.maxChannels = 1;
    Set(settings);
}

void RegisterHttpServerKinds()
{
    RegisterServerKind(SK_UPDATE, [](const ServerKey&) { return std::make_shared<QuarnServerProps>(); }, nullptr);
    RegisterServerKind(SK_IMAGES, [](const ServerKey&) { return std::make_shared<ImageServerProps>(); }, nullptr);
}
