// What the lower folders ask of personas, signatures and mail servers (folder and
// message properties), the signature paths the data-directory move rewrites, and the
// personas the address book's editors store, which become senders. Registered by a
// static object, so all are in place before the start-up reads a property record or
// moves the data directory.
#include "compose/identity/IdentityServices.h"

#include "addressbook/windows/ContactGridDialog.h"

#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "sessions/ServerMgrs.h"
#include "settings/DataMove.h"
#include "store/PropsServices.h"

namespace identityservices {

class IdentityServices : public PersonaServices {
public:
    uint32_t FindPersonaByName(const std::string& name) override { return PersonaMgrX::FindPersonaByName(name); }
    std::string MakeDisplayAddress(const std::string& fullName, const std::string& address) override
    {
        return FormatSenderAddress(address, fullName);
    }
    bool PersonaExists(uint32_t uid) override { return PersonaMgrX::HasPersona(uid); }
    bool SignatureExists(uint32_t uid) override { return SignatureMgrX::HasSignature(uid); }
    bool MailServerExists(uint32_t uid) override { return uid != 0 && SmtpServerMgrX::HasServer(uid); }
    uint32_t FindSignatureByName(const std::string& name) override { return SignatureMgrX::FindUidByName(name); }
    void GetSignatureAndServer(uint32_t persona, bool reply, uint32_t& signature, uint32_t& server) override
    {
        PersonaMgrX::GetPersonaDefaults(persona, reply, signature, server);
    }
    void ApplyPersonaFields(uint32_t persona, int32_t kind, bool keep, MsgFields& fields) override
    {
        PersonaMgrX::ApplyPersona(persona, kind, keep, fields);
    }
    void CollectPersonaFieldNames(uint32_t persona, int32_t kind, std::set<std::string>& names) override
    {
        PersonaMgrX::GetPersonaFieldNames(persona, kind, names);
    }
};

struct Registration {
    Registration() { InstallIdentityServices(); }
};

Registration g_registration;

} // namespace identityservices

PersonaServices* GetIdentityServices()
{
    static identityservices::IdentityServices services;
    return &services;
}

void InstallIdentityServices()
{
    SetPersonaServices(GetIdentityServices());
    SetDataMoveRebaser(&SignatureMgrX::ReplaceFilePrefix);
    SetPersonaStoredHook([](const std::string& fullName, const std::vector<std::string>& addresses) {
        PersonaMgrX::AddMailPersonas(fullName, addresses);
    });
}
