// Personas: the user's sender identities, each an address with a display name, an
// organisation, a reply-to address, a preferred SMTP server, a signature for new
// messages and one for replies, the message kinds it serves, and extra header
// fields. The one master list lives in the XML block "Personas" of PELBO.INI behind
// PersonaMgrX; everybody else works on copies and refers to a persona by its "Uid"
// (0, or a uid that names nothing: no persona).
//
// The block, one element per persona, each value a child element (no attributes),
// numbers in decimal:
//     <Persona>
//         <Uid>1</Uid>  <Name>Work</Name>  <Address>a@example.com</Address>
//         <FullName>A. Person</FullName>  <Types>3</Types>  <ReplyTo>…</ReplyTo>
//         <Organization>…</Organization>  <MailServer>2</MailServer>
//         <NewSignature>4</NewSignature>  <ReplySignature>5</ReplySignature>
//         <Fields>
//             <Field> <Uid>…</Uid> <Name>X-Face</Name> <Value>…</Value> <Types>36</Types> </Field>
//         </Fields>
//     </Persona>
// Values appear in the order they were first set; readers look them up by name.
#pragma once

#include "compose/identity/IdentityBlock.h"
#include "content/MsgProps.h"
#include "settings/XmlSet.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class MsgFields;

// Bit numbers of a persona's "Types": the message kinds it serves.
enum PersonaUse : int {
    PERSONAUSE_MAIL = 0,
    PERSONAUSE_NEWS = 1,
    PERSONAUSE_NEWS_REPLY_BY_MAIL = 2,
};
constexpr uint32_t kPersonaUseMask = 7;
// An extra field's "Types" has bit (kind + 2) for each MsgKind it applies to.
constexpr uint32_t kFieldAllKinds = 124;

// The persona use a message kind needs: news for new articles and follow-ups, an
// e-mail reply to news for kind 2, mail for every other kind.
int PersonaUseOfKind(int32_t kind);

// A stored number: decimal, "0x" hexadecimal or leading-zero octal, filling the text
// and within 32 bits; anything else (an empty text too) gives the default.
uint32_t ParseIdentityNumber(const std::string& text, uint32_t defaultValue);

// The sender text of an address and a display name by [Profile]
// EMailAddressFormat: 0 name (quoted when it needs it) and "<address>", 1 address
// and "(name)", 2 or an empty name the address alone.
std::string FormatSenderAddress(const std::string& address, const std::string& name);

// One extra header field of a persona.
class FieldValue : public XmlItem {
public:
    using XmlItem::XmlItem;

    std::string GetValue() const { return GetString("Value"); }
    void SetValue(std::string_view value) { SetString("Value", value); }
    // Without "Types": every kind; present but not a number: none.
    uint32_t GetTypes() const;
    void SetTypes(uint32_t types) { SetNumber("Types", types); }
    bool AppliesTo(int32_t kind) const;
};

// The fields of one persona, over its "Fields" element (changes go into the persona).
class FieldSet : public XmlSet<FieldValue> {
public:
    explicit FieldSet(XmlElement* fields) : XmlSet<FieldValue>(nullptr, fields, "Field") {}
    // Each field that applies to the kind, in list order, set by name in the mode
    // (MsgFields::Set); a later field of a name wins.
    void ApplyToMessage(int32_t kind, int mode, MsgFields& fields);
    void CollectNames(int32_t kind, std::set<std::string>& names);
    std::vector<FieldValue> List();
};

// A free-standing working copy of a field list.
class FieldSetBase : public XmlBase<FieldValue> {
public:
    FieldSetBase() : XmlBase<FieldValue>("Field") {}
};

class Persona : public XmlItem {
public:
    using XmlItem::XmlItem;

    std::string GetAddress() const { return GetString("Address"); }
    void SetAddress(std::string_view text) { SetString("Address", text); }
    std::string GetFullName() const { return GetString("FullName"); }
    void SetFullName(std::string_view text) { SetString("FullName", text); }
    // PersonaUse bits, masked with 7; 0 without "Types".
    uint32_t GetTypes() const;
    void SetTypes(uint32_t types) { SetNumber("Types", types); }
    bool Serves(int useBit) const { return useBit >= 0 && useBit < 3 && (GetTypes() >> useBit & 1) != 0; }
    std::string GetReplyTo() const { return GetString("ReplyTo"); }
    void SetReplyTo(std::string_view text) { SetString("ReplyTo", text); }
    std::string GetOrganization() const { return GetString("Organization"); }
    void SetOrganization(std::string_view text) { SetString("Organization", text); }
    uint32_t GetMailServer() const { return GetNumberValue("MailServer"); }
    void SetMailServer(uint32_t uid) { SetNumber("MailServer", uid); }
    uint32_t GetNewSignature() const { return GetNumberValue("NewSignature"); }
    void SetNewSignature(uint32_t uid) { SetNumber("NewSignature", uid); }
    uint32_t GetReplySignature() const { return GetNumberValue("ReplySignature"); }
    void SetReplySignature(uint32_t uid) { SetNumber("ReplySignature", uid); }

    // The fields over the "Fields" element, which is added when missing (bound
    // personas only).
    FieldSet GetFields();
    // The fields become a copy of the list (item tag, next uid and elements).
    void SetFields(const XmlSetBase& fields);
    // FormatSenderAddress of "Address" and "FullName" without surrounding blanks.
    std::string GetFromText() const;
    // From always; Organization and Reply-To when not empty; then the extra fields
    // of the kind. With keep, no field the message already has is replaced.
    void ApplyToMessage(int32_t kind, bool keep, MsgFields& fields);
    // "From", "Organization", "Reply-To" and the names of the kind's extra fields.
    void CollectFieldNames(int32_t kind, std::set<std::string>& names) const;

private:
    uint32_t GetNumberValue(std::string_view name) const { return ParseIdentityNumber(GetString(name), 0); }
    const XmlElement* FindFields() const;
};

class Personas : public XmlBase<Persona> {
public:
    Personas() : XmlBase<Persona>("Persona") {}
    std::vector<Persona> List();
    // A persona uses the signature for new messages or for replies.
    bool IsSignatureUsed(uint32_t signature);
    // The names of every persona's extra fields.
    void CollectFieldNames(std::set<std::string>& names);
    // The name when no persona has it (without case), else "<name> [n]", n = 2, 3 …
    std::string MakeUniqueName(std::string_view name) const { return XmlSetBase::MakeUniqueName(nullptr, name); }
};

// The master list, loaded from the block ("Personas"; none: an empty list).
class MasterPersonas : public Personas {
public:
    MasterPersonas();
    // Stores the block, the next-uid counter and the change mark 815. The caller
    // commits the parameters once it holds no lock. A damaged block that was loaded is
    // kept in a copy of the settings file first.
    void Save();

    DamagedBlockGuard damage;
};

// Runs one address-list text against the personas (see PersonaMgrX::MatchPersonas);
// the new-persona outputs are tried only while both are given and still empty. The
// caller holds the persona lock.
void MatchPersonaAddresses(Personas& list, const std::string& text, uint32_t useMask, std::set<uint32_t>& uids,
                           std::string* newAddress = nullptr, uint32_t* newUid = nullptr);

// Every operation takes the persona lock and never calls out (the parameters'
// commit and its change notice run after the lock is released). Under it the
// signature list and the SMTP server list may be asked, never the other way round.
class PersonaMgrX {
public:
    static void GetPersonas(Personas& out);
    // An equal list changes and saves nothing.
    static void SetPersonas(const Personas& list);
    static bool HasPersona(uint32_t uid);
    // The persona's reply or new-message signature and its mail server, each 0 when
    // it names nothing that exists; both 0 without such a persona.
    static void GetPersonaDefaults(uint32_t uid, bool reply, uint32_t& signature, uint32_t& server);
    static void ApplyPersona(uint32_t uid, int32_t kind, bool keep, MsgFields& fields);
    static void GetPersonaFieldNames(uint32_t uid, int32_t kind, std::set<std::string>& names);
    // The first persona of that name, without case; 0 when none.
    static uint32_t FindPersonaByName(std::string_view name);
    // Each address no persona has yet (compared as MatchPersonas does) becomes a
    // persona for e-mail with the full name, named after it (or after the address
    // without one); the list is saved and the change told at once. The address
    // book's personas, the user's own addresses, come in this way. The uids added.
    static std::vector<uint32_t> AddMailPersonas(const std::string& fullName, const std::vector<std::string>& addresses);
    // Adds the uids of the personas serving any of the types of the mask (PersonaUse
    // bits) whose address is one of the text's addresses (compared without case).
    // An empty text adds none.
    static void FindPersonaUids(const std::string& addresses, uint32_t typeMask, std::set<uint32_t>& uids)
    {
        MatchPersonas(addresses, typeMask, uids);
    }

    // ---- matching received messages ----
    // Addresses compare by local part and domain, each without case; a persona's own
    // address is the last address of its "Address" text.
    // Adds the personas serving any bit of the mask (1 << PersonaUse) whose address
    // is one of the text's.
    static void MatchPersonas(const std::string& addresses, uint32_t useMask, std::set<uint32_t>& uids);
    // The same for news personas: the article's author is the user.
    static void MatchNewsPersonas(const std::string& addresses, std::set<uint32_t>& uids);
    // The mail personas a message was addressed to (To, Cc, Bcc, Sender, Reply-To,
    // From). An address of To, Cc or Bcc that shares a persona's part picked by
    // [Message] ReplyNewPersonaPattern and ReplyNewPersonaPatternIndex (the domain by
    // default) gives the new-persona outputs: that address and that persona's uid;
    // only the first such address counts. With merge, personas whose "Address" is the
    // preferred persona's count as the preferred one. False when there are no
    // personas at all.
    static bool MatchMessagePersonas(const MsgFields& fields, bool merge, uint32_t preferred,
                                     std::set<uint32_t>& uids, std::string* newAddress, uint32_t* newUid);
    // The reply-to-all recipients: the addresses of To and Cc, and of Bcc, each once
    // in both lists (without case), none of an excluded persona's, as written.
    static void GetReplyAllAddresses(const MsgFields& fields, const std::set<uint32_t>& excluded, std::string& toCc,
                                     std::string& bcc);
    // Drops the master list, so that the next use loads it again (tests).
    static void Unload();

    // The start-up check (compose/identity/PersonasUpgrade.cpp): 0 when nothing was
    // needed, 1 when the user cancelled the upgrade wizard (the program ends), 2 when
    // the wizard ran and the personas were saved. [Profile] PersonasInitialized is
    // then on, or off after 1.
    static int Initialize();
};
