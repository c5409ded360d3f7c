/*
 * Keeps the sender identities in one master list and answers which persona an address belongs to,
 * what header fields a persona gives a message and which signature and server it prefers. The
 * manager's queries and changes go through g_master.Run, which hands a callback the list and a
 * saved flag; a callback that changes the list calls Save, then sets the flag. Persona and
 * FieldSet are views over XML elements, so setting a value changes the list they came from.
 * Address matching feeds header text to the parser, whose handlers compare what it finds with the
 * personas.
 */
#include "compose/identity/Personas.h"

#include "base/Address.h"
#include "base/AddressText.h"
#include "base/Format.h"
#include "base/Regexp.h"
#include "base/StringUtil.h"
#include "compose/identity/IdentityLock.h"
#include "compose/identity/Signatures.h"
#include "content/AddressQuoting.h"
#include "content/MsgFields.h"
#include "sessions/ServerMgrs.h"
#include "settings/IniFile.h"
#include "settings/Params.h"

#include <cerrno>
#include <algorithm>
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
    // For " Ann " the first kept index is 1 and the last 3, so 3 characters from 1 remain. A text
    // of blanks alone has no first index and gives an empty string.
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
    // strtoull reports overflow through errno alone and does not clear it on success, so a value
    // left by an earlier call would make a good number look out of range.
    errno = 0;
    // Base 0 reads "0x1F" as 31 and "010" as 8. In "12a" the end pointer stops at the "a", which
    // makes the whole text invalid instead of 12. A "-1" wraps to the largest 64-bit value and
    // fails the 32-bit limit.
    unsigned long long value = strtoull(text.c_str(), &end, 0);
    if (end == text.c_str() || *end || errno == ERANGE || value > UINT32_MAX)
        return defaultValue;
    return uint32_t(value);
}

std::string FormatSenderAddress(const std::string& address, const std::string& name)
{
    int32_t form = GetParamInt(PRM_Profile_EMailAddressFormat);
    // An empty name is caught before the other forms, which would otherwise write an empty comment
    // or an empty quoted name. A setting other than 1 or 2 falls through to the last form.
    if (form == 2 || name.empty())
        return address;
    if (form == 1)
        return Format("%.500s (%.500s)", address.c_str(), name.c_str());
    return Format("%.500s <%.500s>", QuoteString(name, 0).c_str(), address.c_str());
}

// ---- fields --------------------------------------------------------------------------

uint32_t FieldValue::GetTypes() const
{
    // A missing value and an unreadable one differ on purpose: the first means all kinds, the
    // second falls to 0 and the field applies to nothing.
    if (!HasAttr("Types"))
        return kFieldAllKinds;
    return ParseIdentityNumber(GetString("Types"), 0);
}

bool FieldValue::AppliesTo(int32_t kind) const
{
    // The upper limit 29 keeps the shift at 31 or less, as shifting a 32-bit value further is
    // undefined. With types 36 (bits 2 and 5), kind 3 shifts by 5 and finds a 1, while kind 1
    // shifts by 3 and finds a 0.
    return kind >= 0 && kind <= 29 && (GetTypes() >> (kind + 2) & 1) != 0;
}

std::vector<FieldValue> FieldSet::List()
{
    std::vector<FieldValue> list;
    // A set over no element, as an unbound persona gives, has an empty list, so the methods that
    // loop over List need no check of their own.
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
    // Fields of other kinds drop out before the search for duplicates. Otherwise a later field of
    // the same name meant for another kind would suppress this one, and the message would get
    // neither.
    for (const FieldValue& field : List()) {
        if (field.AppliesTo(kind))
            applying.push_back(field);
    }
    for (size_t i = 0; i < applying.size(); ++i) {
        const std::string name = applying[i].GetName();
        bool overridden = false;
        // With "X-Face" = a followed by "x-face" = b, the first finds the second and is skipped; b
        // is then set under its own spelling.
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

// Asking for the fields can change the persona, since a missing element is added. Code that just
// reads uses FindFields, or a list that was merely looked at would no longer equal the master and
// would be saved again.
FieldSet Persona::GetFields()
{
    return FieldSet(m_element ? &*FindOrAddValue(personas::kFieldsValue) : nullptr);
}

void Persona::SetFields(const XmlSetBase& fields)
{
    // An unbound persona has no element to copy the fields into, so the call does nothing.
    if (m_element)
        GetFields().Assign(fields);
}

const XmlElement* Persona::FindFields() const
{
    // Null stands for both an unbound persona and one without the element; callers treat the two
    // alike.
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
    // One mode serves the persona's own values and its extra fields, so keep holds for both.
    const int mode = keep ? 5 : 1;
    fields.Set(MsgField::From, GetFromText(), mode);
    std::string organization = GetOrganization();
    // An empty value leaves the message's field as it is, even without keep; it does not blank it.
    // The same goes for the reply-to address below.
    if (!organization.empty())
        fields.Set(personas::kFieldOrganization, organization, mode);
    std::string replyTo = GetReplyTo();
    if (!replyTo.empty())
        fields.Set(personas::kFieldReplyTo, replyTo, mode);
    // Reading must not add an empty "Fields" to the list it reads.
    if (const XmlElement* extra = FindFields())
        FieldSet(const_cast<XmlElement*>(extra)).ApplyToMessage(kind, mode, fields);
}

// The two optional names are reported even when the persona has no value for them, so this is the
// set of fields a persona may govern, not the set ApplyToMessage would write.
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
    // An unset signature reads as 0, so asking for 0 answers true as soon as one persona lacks a
    // signature. The answer is meaningful for a real uid.
    for (const Persona& persona : List()) {
        if (persona.GetNewSignature() == signature || persona.GetReplySignature() == signature)
            return true;
    }
    return false;
}

void Personas::CollectFieldNames(std::set<std::string>& names)
{
    for (const Persona& persona : List()) {
        // The children are walked directly because GetFields would add an empty element to
        // personas that have none. Kinds are not looked at: a field for a single kind is named
        // too.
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
    // The guard gets the raw text before it is parsed, and also learns when there was no block;
    // Save relies on it later.
    damage.Loaded(personas::kBlockTag, block);
    if (block)
        Load(block->c_str());
    // The counter is stored apart from the block, so it is known even when the block is missing.
    UpdateNextUid(uint32_t(GetParamInt(PRM_Uids_NextPersonaUid)));
}

void MasterPersonas::Save()
{
    // Has to come before the block is written, because the copy it makes of a damaged block must
    // still hold the old text.
    damage.BeforeSave();
    std::ostringstream text;
    Write(text);
    SetIniXmlBlock(personas::kBlockTag, text.str());
    // The unsigned counter passes through a signed parameter; the constructor casts it back, so
    // the bits survive the round trip.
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
        // Returning here leaves saved false and sets no change mark, so pressing OK on an
        // unchanged list has no effect elsewhere.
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
    // Cleared first, so that the early return for an unknown persona leaves both outputs defined.
    signature = 0;
    server = 0;
    personas::g_master.Run([&](MasterPersonas& master, bool&) {
        Persona persona = master.GetItemByUid(uid);
        if (uid == 0 || !persona.IsValid())
            return;
        uint32_t chosen = reply ? persona.GetReplySignature() : persona.GetNewSignature();
        // The persona may still hold the uid of a signature deleted since. If it stores 4 and no
        // signature 4 exists, the caller gets 0. The server below is checked the same way.
        signature = chosen != 0 && SignatureMgrX::HasSignature(chosen) ? chosen : 0;
        uint32_t mailServer = persona.GetMailServer();
        server = mailServer != 0 && SmtpServerMgrX::HasServer(mailServer) ? mailServer : 0;
    });
}

void PersonaMgrX::ApplyPersona(uint32_t uid, int32_t kind, bool keep, MsgFields& fields)
{
    personas::g_master.Run([&](MasterPersonas& master, bool&) {
        Persona persona = master.GetItemByUid(uid);
        // Uid 0 means no persona and is refused whatever the lookup found; the message's fields
        // then stay untouched.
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

void PersonaMgrX::Unload() { personas::g_master.Unload(); }

// ---- matching addresses against personas --------------------------------------------------

namespace personamatch {

struct ParsedAddress {
    std::string localPart, domain;
};

// The last address of a text, as a persona's own address is read.
ParsedAddress LastAddress(const std::string& text)
{
    CopyAddressHandler last;
    // An empty text is not parsed and leaves both parts empty, which the matcher takes as a
    // persona without an address.
    if (!text.empty())
        ADRSParser().Parse(text.c_str(), &last);
    return {last.GetLocalPart(), last.GetDomain()};
}

bool SameAddress(const ParsedAddress& a, const std::string& localPart, const std::string& domain)
{
    return StrICmp(a.localPart.c_str(), localPart.c_str()) == 0 && StrICmp(a.domain.c_str(), domain.c_str()) == 0;
}

std::string Lower(std::string text)
{
    // Changes ASCII letters alone, byte for byte, so the length stays the same and bytes of other
    // characters pass through.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The parser calls OnAddress for each address of the text. Results go straight into the caller's
// set and outputs, which must outlive the matcher, as must the list its personas point into.
class PersonaAdrsMatcher : public AddressHandler {
public:
    PersonaAdrsMatcher(Personas& list, uint32_t useMask, std::set<uint32_t>& uids, std::string* newAddress,
                       uint32_t* newUid)
        : m_personas(list.List()), m_mask(useMask), m_uids(uids), m_newAddress(newAddress), m_newUid(newUid)
    {
    }

    void OnAddress(const std::string&, const std::string& localPart, const std::string& domain, const std::string&,
                   const std::string&, int, int) override
    {
        // The loop goes on after a match, since several personas may share an address and all
        // their uids are wanted.
        for (Persona& persona : m_personas) {
            if ((persona.GetTypes() & m_mask) == 0)
                continue;
            const ParsedAddress own = LastAddress(persona.GetAddress());
            // Without the check for an empty local part, a persona that has no address could equal
            // an address the parser returned with empty parts.
            if (!own.localPart.empty() && SameAddress(own, localPart, domain))
                m_uids.insert(persona.GetUid());
            // Finding a candidate fills both outputs, which makes this test false from then on:
            // the first address and persona to agree win.
            if (m_newUid && *m_newUid == 0 && m_newAddress && m_newAddress->empty())
                TryPattern(persona, own, localPart, domain);
        }
    }

private:
    // The address shares the pattern's part with the persona's: offered as a new one.
    void TryPattern(Persona& persona, const ParsedAddress& own, const std::string& localPart,
                    const std::string& domain)
    {
        // The pattern comes from the settings and may not compile; then no new address is offered,
        // while the ordinary matching is unaffected.
        Regexp pattern(GetParamString(PRM_Message_ReplyNewPersonaPattern).c_str());
        if (!pattern.IsCompiled())
            return;
        // The index is a setting as well, and is forced into the slots a match has so that the
        // position lookups stay in range.
        const int index = std::clamp(GetParamInt(PRM_Message_ReplyNewPersonaPatternIndex), 0, Regexp::kSlots - 1);
        const std::string mine = Lower(MakeAddress(own.localPart, own.domain));
        const std::string address = MakeAddress(localPart, domain);
        // Matching and comparing use the lower-case copy; the address offered keeps the case it
        // was written in.
        const std::string lower = Lower(address);
        if (!pattern.Match(mine.c_str()))
            return;
        // Read before the next Match call, because the same pattern object then holds the
        // positions in the other address.
        const int32_t mineStart = pattern.MatchStart(index), mineLength = pattern.MatchLength(index);
        if (!pattern.Match(lower.c_str()))
            return;
        // The group may sit at different places: 11 characters from 4 in one and 11 from 6 in the
        // other are compared as text, while lengths 11 and 10 already disagree.
        const int32_t start = pattern.MatchStart(index), length = pattern.MatchLength(index);
        // A group that took no part has length 0 in both and agrees.
        const bool agree = mineLength < 0 || length < 0 ||
                           (mineLength == length &&
                            (length == 0 || mine.compare(size_t(mineStart), size_t(mineLength), lower, size_t(start),
                                                         size_t(length)) == 0));
        if (!agree)
            return;
        *m_newAddress = address;
        *m_newUid = persona.GetUid();
    }

    std::vector<Persona> m_personas;
    uint32_t m_mask;
    std::set<uint32_t>& m_uids;
    std::string* m_newAddress;
    uint32_t* m_newUid;
};

// Builds a recipient list from the addresses parsed into it, leaving out excluded personas'
// addresses and those in the seen list. That list belongs to the caller, so two copiers sharing it
// do not repeat each other's addresses.
class ReplyCopier : public AddressHandler {
public:
    ReplyCopier(Personas& list, const std::set<uint32_t>& excluded, std::vector<std::string>& seen)
        : m_seen(seen)
    {
        // The excluded uids are turned into parsed addresses once here, so OnAddress need not
        // parse the personas for each recipient.
        for (Persona& persona : list.List())
            if (excluded.count(persona.GetUid()))
                m_excluded.push_back(LastAddress(persona.GetAddress()));
    }

    void OnAddress(const std::string&, const std::string& localPart, const std::string& domain, const std::string&,
                   const std::string& text, int, int) override
    {
        // The key has no display name, so the same mailbox written with and without a name counts
        // as one; the form met first is kept in the result.
        const std::string key = MakeAddress(localPart, domain);
        for (const std::string& seen : m_seen)
            if (StrICmp(seen.c_str(), key.c_str()) == 0)
                return;
        for (const ParsedAddress& own : m_excluded)
            if (SameAddress(own, localPart, domain))
                return;
        AppendAddressToList(result, personas::TrimBlanks(text));
        m_seen.push_back(key);
    }

    std::string result;

private:
    std::vector<ParsedAddress> m_excluded;
    std::vector<std::string>& m_seen;
};

} // namespace personamatch

// The uids are added to what the set already holds, so several header fields can be gathered into
// one set by calling this repeatedly.
void MatchPersonaAddresses(Personas& list, const std::string& text, uint32_t useMask, std::set<uint32_t>& uids,
                           std::string* newAddress, uint32_t* newUid)
{
    if (text.empty())
        return;
    personamatch::PersonaAdrsMatcher matcher(list, useMask, uids, newAddress, newUid);
    ADRSParser().Parse(text.c_str(), &matcher);
}

void PersonaMgrX::MatchPersonas(const std::string& addresses, uint32_t useMask, std::set<uint32_t>& uids)
{
    personas::g_master.Run(
        [&](MasterPersonas& master, bool&) { MatchPersonaAddresses(master, addresses, useMask, uids); });
}

std::vector<uint32_t> PersonaMgrX::AddMailPersonas(const std::string& fullName,
                                                   const std::vector<std::string>& addresses)
{
    return personas::g_master.Run([&](MasterPersonas& master, bool& saved) {
        std::vector<uint32_t> added;
        const std::string name = Trim(fullName);
        for (const std::string& given : addresses) {
            const std::string address = Trim(given);
            std::set<uint32_t> known;
            // The mask covers all three uses, so a news persona also counts as having the address.
            // Personas added earlier in this loop are found too, so an address given twice is
            // added once.
            MatchPersonaAddresses(master, address, kPersonaUseMask, known);
            if (address.empty() || !known.empty())
                continue;
            Persona persona = master.AddItem();
            // The unique name is worked out before the new persona gets one, so it cannot clash
            // with itself. Two new addresses under the name "Ann" become "Ann" and "Ann [2]".
            persona.SetName(master.MakeUniqueName(name.empty() ? address : name));
            persona.SetAddress(address);
            if (!name.empty())
                persona.SetFullName(name);
            persona.SetTypes(1u << PERSONAUSE_MAIL);
            added.push_back(persona.GetUid());
        }
        // One save covers the whole batch, and nothing is written when the addresses were all
        // known.
        if (!added.empty()) {
            master.Save();
            saved = true;
        }
        return added;
    });
}

void PersonaMgrX::MatchNewsPersonas(const std::string& addresses, std::set<uint32_t>& uids)
{
    MatchPersonas(addresses, 1u << PERSONAUSE_NEWS, uids);
}

bool PersonaMgrX::MatchMessagePersonas(const MsgFields& fields, bool merge, uint32_t preferred,
                                       std::set<uint32_t>& uids, std::string* newAddress, uint32_t* newUid)
{
    // The address output is not cleared here: the caller must pass it empty, or the pattern is not
    // tried at all.
    if (newUid)
        *newUid = 0;
    return personas::g_master.Run([&](MasterPersonas& master, bool&) {
        if (master.List().empty())
            return false;
        constexpr uint32_t kMail = 1u << PERSONAUSE_MAIL;
        // Recipients may be an address of the user's that no persona has yet; the
        // senders are only matched.
        const int withOutputs[] = {MsgField::To, MsgField::Cc, MsgField::Bcc};
        // The order decides which address is offered, since the first to agree wins: To goes
        // before Cc, and Cc before Bcc.
        for (int id : withOutputs)
            MatchPersonaAddresses(master, fields.Get(id), kMail, uids, newAddress, newUid);
        for (const char* name : {"Sender", "Reply-To", "From"})
            MatchPersonaAddresses(master, fields.GetByName(name), kMail, uids);
        // Merging needs the preferred persona among the matches. If personas 1 and 2 have the same
        // address, both matched and 2 is preferred, then 1 is removed and 2 remains.
        if (merge && uids.count(preferred)) {
            std::string address;
            for (Persona& persona : master.List())
                if (persona.GetUid() == preferred)
                    address = persona.GetAddress();
            for (Persona& persona : master.List()) {
                const uint32_t uid = persona.GetUid();
                // Here the whole address texts are compared, not their parsed parts, so the same
                // mailbox written in two forms is not merged.
                if (uid != preferred && uids.count(uid) && StrICmp(persona.GetAddress().c_str(), address.c_str()) == 0)
                    uids.erase(uid);
            }
        }
        return true;
    });
}

void PersonaMgrX::GetReplyAllAddresses(const MsgFields& fields, const std::set<uint32_t>& excluded,
                                       std::string& toCc, std::string& bcc)
{
    personas::g_master.Run([&](MasterPersonas& master, bool&) {
        std::vector<std::string> seen;
        personamatch::ReplyCopier first(master, excluded, seen);
        // Both fields run through one copier and end up in one list, To first.
        for (int id : {int(MsgField::To), int(MsgField::Cc)}) {
            const std::string text = fields.Get(id);
            if (!text.empty())
                ADRSParser().Parse(text.c_str(), &first);
        }
        // Sharing the seen list drops a Bcc address that To or Cc already gave, while the separate
        // copier keeps the results apart. It must run after the first, or a duplicate would stay
        // in Bcc and be missing from the visible list.
        personamatch::ReplyCopier second(master, excluded, seen);
        const std::string text = fields.Get(MsgField::Bcc);
        if (!text.empty())
            ADRSParser().Parse(text.c_str(), &second);
        // The outputs are replaced, not extended, and are empty when no recipient is left.
        toCc = first.result;
        bcc = second.result;
    });
}
