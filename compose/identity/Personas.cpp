#include "compose/identity/Personas.h"

#include "base/Address.h"
#include "base/AddressText.h"
#include "base/Format.h"
#include "compose/identity/IdentityLock.h"
#include "compose/identity/Signatures.h"
#include "content/AddressQuoting.h"
#include "content/MsgFields.h"
#include "sessions/ServerMgrs.h"
#include "settings/IniFile.h"
#include "settings/Params.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace personas {

constexpr const char* kBlockTag = "Personas";
constexpr const char* kFieldsValue = "Fields";
constexpr int kFieldOrganization = 16;
constexpr int kFieldReplyTo = 17;

IdentityList<MasterPersonas> g_master;

std::string TrimBlanks(const std::string& text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace personas

int PersonaUseOfKind(int32_t kind) { return PersonaSlotOfKind(kind); }

uint32_t ParseIdentityNumber(const std::string& text, uint32_t defaultValue)
{
    if (text.empty())
        return defaultValue;
    char* end = nullptr;
    errno = 0;
    unsigned long long value = strtoull(text.c_str(), &end, 0);
    if (end == text.c_str() || *end || errno == ERANGE || value > UINT32_MAX)
        return defaultValue;
    return uint32_t(value);
}

std::string FormatSenderAddress(const std::string& address, const std::string& name)
{
    int32_t form = GetParamInt(PRM_Profile_EMailAddressFormat);
    if (form == 2 || name.empty())
        return address;
    if (form == 1)
        return Format("%.500s (%.500s)", address.c_str(), name.c_str());
    return Format("%.500s <%.500s>", QuoteString(name, 0).c_str(), address.c_str());
}

// ---- fields --------------------------------------------------------------------------

uint32_t FieldValue::GetTypes() const
{
    if (!HasAttr("Types"))
        return kFieldAllKinds;
    return ParseIdentityNumber(GetString("Types"), 0);
}

bool FieldValue::AppliesTo(int32_t kind) const
{
    return kind >= 0 && kind <= 29 && (GetTypes() >> (kind + 2) & 1) != 0;
}

std::vector<FieldValue> FieldSet::List()
{
    std::vector<FieldValue> list;
    if (!m_element)
        return list;
    for (auto it = m_element->GetChildren().begin(); it != m_element->GetChildren().end(); ++it) {
        if (it->GetName() == m_itemTag)
            list.push_back(GetItem(it));
    }
    return list;
}

void FieldSet::ApplyToMessage(int32_t kind, int mode, MsgFields& fields)
{
    // A later field of a name wins. The message's fields would keep the first value
    // set in a default mode, so each name is set once, from its last field.
    std::vector<FieldValue> applying;
    for (const FieldValue& field : List()) {
        if (field.AppliesTo(kind))
            applying.push_back(field);
    }
    for (size_t i = 0; i < applying.size(); ++i) {
        const std::string name = applying[i].GetName();
        bool overridden = false;
        for (size_t later = i + 1; later < applying.size() && !overridden; ++later)
            overridden = StrICmp(applying[later].GetName().c_str(), name.c_str()) == 0;
        if (!overridden)
            fields.SetByName(name, applying[i].GetValue(), mode);
    }
}

void FieldSet::CollectNames(int32_t kind, std::set<std::string>& names)
{
    for (const FieldValue& field : List()) {
        if (field.AppliesTo(kind))
            names.insert(field.GetName());
    }
}

// ---- Persona ---------------------------------------------------------------------------

uint32_t Persona::GetTypes() const { return ParseIdentityNumber(GetString("Types"), 0) & kPersonaUseMask; }

FieldSet Persona::GetFields()
{
    return FieldSet(m_element ? &*FindOrAddValue(personas::kFieldsValue) : nullptr);
}

void Persona::SetFields(const XmlSetBase& fields)
{
    if (m_element)
        GetFields().Assign(fields);
}

const XmlElement* Persona::FindFields() const
{
    if (!m_element)
        return nullptr;
    auto it = static_cast<const XmlElement*>(m_element)->FindChild(personas::kFieldsValue);
    return it == m_element->GetChildren().end() ? nullptr : &*it;
}

std::string Persona::GetFromText() const
{
    return FormatSenderAddress(GetAddress(), personas::TrimBlanks(GetFullName()));
}

void Persona::ApplyToMessage(int32_t kind, bool keep, MsgFields& fields)
{
    const int mode = keep ? 5 : 1;
    fields.Set(MsgField::From, GetFromText(), mode);
    std::string organization = GetOrganization();
    if (!organization.empty())
        fields.Set(personas::kFieldOrganization, organization, mode);
    std::string replyTo = GetReplyTo();
    if (!replyTo.empty())
        fields.Set(personas::kFieldReplyTo, replyTo, mode);
    // Reading must not add an empty "Fields" to the list it reads.
    if (const XmlElement* extra = FindFields())
        FieldSet(const_cast<XmlElement*>(extra)).ApplyToMessage(kind, mode, fields);
}

void Persona::CollectFieldNames(int32_t kind, std::set<std::string>& names) const
{
    names.insert(MsgField::GetName(MsgField::From));
    names.insert(MsgField::GetName(personas::kFieldOrganization));
    names.insert(MsgField::GetName(personas::kFieldReplyTo));
    if (const XmlElement* extra = FindFields())
        FieldSet(const_cast<XmlElement*>(extra)).CollectNames(kind, names);
}

// ---- the lists --------------------------------------------------------------------------

std::vector<Persona> Personas::List()
{
    std::vector<Persona> list;
    for (auto it = GetRoot().GetChildren().begin(); it != GetRoot().GetChildren().end(); ++it) {
        if (it->GetName() == GetItemTag())
            list.push_back(GetItem(it));
    }
    return list;
}

bool Personas::IsSignatureUsed(uint32_t signature)
{
    for (const Persona& persona : List()) {
        if (persona.GetNewSignature() == signature || persona.GetReplySignature() == signature)
            return true;
    }
    return false;
}

void Personas::CollectFieldNames(std::set<std::string>& names)
{
    for (const Persona& persona : List()) {
        for (auto& child : persona.GetElement()->GetChildren()) {
            if (child.GetName() != personas::kFieldsValue)
                continue;
            for (const FieldValue& field : FieldSet(&child).List())
                names.insert(field.GetName());
            break;
        }
    }
}

MasterPersonas::MasterPersonas()
{
    std::optional<std::string> block = GetIniXmlBlock(personas::kBlockTag);
    damage.Loaded(personas::kBlockTag, block);
    if (block)
        Load(block->c_str());
    UpdateNextUid(uint32_t(GetParamInt(PRM_Uids_NextPersonaUid)));
}

void MasterPersonas::Save()
{
    damage.BeforeSave();
    std::ostringstream text;
    Write(text);
    SetIniXmlBlock(personas::kBlockTag, text.str());
    SetParamInt(PRM_Uids_NextPersonaUid, int32_t(GetNextUid()));
    MarkParamModified(PRM_Notify_Personas);
}

// ---- the manager ------------------------------------------------------------------------

void PersonaMgrX::GetPersonas(Personas& out)
{
    personas::g_master.Run([&](MasterPersonas& master, bool&) { out.CopyFrom(master); });
}

void PersonaMgrX::SetPersonas(const Personas& list)
{
    personas::g_master.Run([&](MasterPersonas& master, bool& saved) {
        if (master.IsEqual(list))
            return;
        master.CopyFrom(list);
        master.Save();
        saved = true;
    });
}

bool PersonaMgrX::HasPersona(uint32_t uid)
{
    return personas::g_master.Run(
        [&](MasterPersonas& master, bool&) { return uid != 0 && master.FindByUid(uid) != master.End(); });
}

void PersonaMgrX::GetPersonaDefaults(uint32_t uid, bool reply, uint32_t& signature, uint32_t& server)
{
    signature = 0;
    server = 0;
    personas::g_master.Run([&](MasterPersonas& master, bool&) {
        Persona persona = master.GetItemByUid(uid);
        if (uid == 0 || !persona.IsValid())
            return;
        uint32_t chosen = reply ? persona.GetReplySignature() : persona.GetNewSignature();
        signature = chosen != 0 && SignatureMgrX::HasSignature(chosen) ? chosen : 0;
        uint32_t mailServer = persona.GetMailServer();
        server = mailServer != 0 && SmtpServerMgrX::HasServer(mailServer) ? mailServer : 0;
    });
}

void PersonaMgrX::ApplyPersona(uint32_t uid, int32_t kind, bool keep, MsgFields& fields)
{
    personas::g_master.Run([&](MasterPersonas& master, bool&) {
        Persona persona = master.GetItemByUid(uid);
        if (uid != 0 && persona.IsValid())
            persona.ApplyToMessage(kind, keep, fields);
    });
}

void PersonaMgrX::GetPersonaFieldNames(uint32_t uid, int32_t kind, std::set<std::string>& names)
{
    personas::g_master.Run([&](MasterPersonas& master, bool&) {
        Persona persona = master.GetItemByUid(uid);
        if (uid != 0 && persona.IsValid())
            persona.CollectFieldNames(kind, names);
    });
}

uint32_t PersonaMgrX::FindPersonaByName(std::string_view name)
{
    return personas::g_master.Run([&](MasterPersonas& master, bool&) { return master.GetUidByName(name); });
}

void PersonaMgrX::FindPersonaUids(const std::string& addresses, uint32_t typeMask, std::set<uint32_t>& uids)
{
    // The text's bare addresses, read before the lock is taken.
    struct Collect : AddressHandler {
        void OnAddress(const std::string&, const std::string& localPart, const std::string& domain,
                       const std::string&, const std::string&, int, int) override
        {
            if (!localPart.empty())
                found.push_back(MakeAddress(localPart, domain));
        }
        std::vector<std::string> found;
    } wanted;
    if (addresses.find_first_not_of(" \t\r\n") == std::string::npos)
        return;
    ADRSParser().Parse(addresses.c_str(), &wanted);
    if (wanted.found.empty()) {
        std::string single = ExtractAddress(addresses);
        if (single.empty())
            return;
        wanted.found.push_back(single);
    }
    personas::g_master.Run([&](MasterPersonas& master, bool&) {
        for (Persona& persona : master.List()) {
            if ((persona.GetTypes() & typeMask) == 0 || persona.GetUid() == 0)
                continue;
            std::string own = ExtractAddress(persona.GetAddress());
            if (own.empty())
                continue;
            for (const std::string& address : wanted.found)
                if (StrICmp(own.c_str(), address.c_str()) == 0) {
                    uids.insert(persona.GetUid());
                    break;
                }
        }
    });
}

void PersonaMgrX::Unload() { personas::g_master.Unload(); }
