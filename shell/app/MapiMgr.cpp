/*
 * Turns an outgoing message into a plain record of subject, text and recipients and passes it to a
 * replaceable mail client. SendMessage tries the installed handler, then SendMail, which logs on
 * if needed, builds the record and submits it. The handler, provider, logged-on flag and session
 * number are shared by the whole program without a lock. The provider is held as a bare pointer
 * and never deleted here, so it must outlive its use, including the log-off at shut-down.
 */
#include "shell/app/MapiMgr.h"

#include "base/Address.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "settings/Params.h"
#include "shell/app/AppSteps.h"
#include "ui/options/ConfigDlg.h"

#include <cstdlib>

namespace mapimgr {
MapiMgrX::SendHandler g_send = nullptr;
MapiMgrX::Provider* g_provider = nullptr;
bool g_loggedOn = false;
uint64_t g_session = 0;

// The Options dialog reads both answers as it opens.
struct ConfigReader {
    // Runs during static initialisation through g_configReader, so both hooks are in place without
    // a call from the start-up code.
    ConfigReader()
    {
        SetConfigMapiReader([](bool& available, bool& inUse) {
            available = MapiMgrX::IsMapiAvailable();
            inUse = MapiMgrX::IsMapiEnabled();
        });
        SetShutdownHook(ShutdownStep::Mapi, [](const ExitOptions&) { MapiMgrX::Shutdown(); });
    }
} g_configReader;

void Logoff()
{
    if (!g_loggedOn)
        return;
    // Cleared before the call, so a second Logoff, or one after the provider threw, does not end
    // the same session twice.
    g_loggedOn = false;
    if (g_provider)
        g_provider->Logoff(g_session);
}

// Every entry of an address list, as the list parser reports it.
class RecipientCollector : public AddressHandler {
public:
    // Keeps a reference to the caller's vector, which must outlive the collector.
    RecipientCollector(std::vector<MapiMgrX::Recipient>& out, int recipClass) : m_out(out), m_class(recipClass) {}
    void OnAddress(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string& text, int, int) override
    {
        m_out.push_back(MapiMgrX::MakeRecipient(text, m_class));
    }

private:
    std::vector<MapiMgrX::Recipient>& m_out;
    int m_class;
};

} // namespace mapimgr

// One flag for the whole program: the message properties (below the shell) read it too.
bool MapiMgrX::IsMapiEnabled() { return IsMapiMailEnabled(); }

bool MapiMgrX::IsMapiAvailable() { return IsMapiMailEnabled(); }

bool MapiMgrX::SetMapiEnabled(bool enabled)
{
    const bool old = IsMapiMailEnabled();
    SetMapiMailEnabled(enabled);
    return old;
}

MapiMgrX::SendHandler MapiMgrX::SetSendHandler(SendHandler handler)
{
    SendHandler old = mapimgr::g_send;
    mapimgr::g_send = handler;
    return old;
}

bool MapiMgrX::SendMessage(Message& message)
{
    if (mapimgr::g_send)
        return mapimgr::g_send(message);
    if (!IsAvailable())
        return false;
    SendMail(message);
    return true;
}

MapiMgrX::Provider* MapiMgrX::SetProvider(Provider* provider)
{
    Provider* previous = mapimgr::g_provider;
    mapimgr::g_provider = provider;
    // A session number belongs to the provider that issued it, so it is dropped here; the previous
    // provider gets no Logoff call.
    mapimgr::g_loggedOn = false;
    mapimgr::g_session = 0;
    return previous;
}

bool MapiMgrX::IsAvailable() { return mapimgr::g_provider != nullptr; }

std::string MapiMgrX::ExpandAddressFormat(const std::string& format, const std::string& address)
{
    // %NAME% references first; an unset or unterminated one stays as written, and
    // "%1" is no name.
    std::string expanded;
    for (size_t at = 0; at < format.size();) {
        const size_t end = format[at] == '%' ? format.find('%', at + 1) : std::string::npos;
        if (end != std::string::npos && end > at + 1) {
            const std::string name = format.substr(at + 1, end - at - 1);
            // A blank or "=" rules a name out: in "%1 %HOME%" the first pair encloses "1 ", so
            // only its "%" is copied and the scan still finds %HOME%.
            const char* value = name.find_first_of(" =") == std::string::npos ? getenv(name.c_str()) : nullptr;
            if (value) {
                expanded += value;
                // Resumes behind the closing "%", so an inserted value is not itself expanded.
                at = end + 1;
                continue;
            }
        }
        expanded += format[at++];
    }
    const size_t slot = expanded.find("%1");
    if (slot == std::string::npos)
        return expanded + " " + address;
    return expanded.substr(0, slot) + address + expanded.substr(slot + 2);
}

MapiMgrX::Recipient MapiMgrX::MakeRecipient(const std::string& addressText, int recipClass)
{
    const std::string address = GetParamBool(PRM_MAPI_UseFullAddress) ? addressText : GetAddressSpec(addressText.c_str());
    Recipient recipient;
    recipient.recipClass = recipClass;
    recipient.name = ExpandAddressFormat(GetParamString(PRM_MAPI_AddressFormat), address);
    recipient.address = recipient.name;
    return recipient;
}

MapiMgrX::OutgoingMessage MapiMgrX::BuildMessage(const MsgFields& fields, const std::string& text)
{
    OutgoingMessage message;
    message.noteText = text;
    const std::pair<const char*, int> kinds[] = {{"To", MAPI_TO}, {"Cc", MAPI_CC}, {"Bcc", MAPI_BCC}};
    for (const auto& [name, recipClass] : kinds) {
        const std::string list = fields.GetByName(name);
        if (list.empty())
            continue;
        // Each pass appends to the same vector, which keeps the To, Cc, Bcc order.
        mapimgr::RecipientCollector collector(message.recipients, recipClass);
        ADRSParser parser;
        parser.Parse(list.c_str(), &collector);
    }
    message.subject = fields.GetByName("Subject");
    // From skips the list parser and is taken as one text; an empty header still yields an
    // originator record.
    message.originator = MakeRecipient(fields.GetByName("From"), MAPI_ORIG);
    return message;
}

void MapiMgrX::SendMail(Message& message)
{
    Provider* provider = mapimgr::g_provider;
    if (!provider)
        return;
    if (!mapimgr::g_loggedOn) {
        // Logon fills g_session, which later sends reuse while the flag stays set.
        mapimgr::g_loggedOn = provider->Logon(mapimgr::g_session);
        if (!mapimgr::g_loggedOn)
            return;
    }
    const std::string* text = message.GetText();
    // A message without text is sent with an empty body.
    OutgoingMessage outgoing = BuildMessage(message.GetFields(), text ? *text : std::string());
    // Whatever the client does with it (sent, cancelled, failed) is its own business.
    provider->SendMail(mapimgr::g_session, outgoing);
    // With LoginOnce on, the session stays open until Shutdown.
    if (!GetParamBool(PRM_MAPI_LoginOnce))
        mapimgr::Logoff();
}

void MapiMgrX::Shutdown() { mapimgr::Logoff(); }
