/*
 * Copies mail accounts from registry keys into the POP3, SMTP and persona sets. ListOeAccounts
 * builds one OeAccount per subkey, and each reads its values once, on construction.
 * ImportOeAccounts then looks up every account's key name in each set and adds or refreshes the
 * item, linking the SMTP server to the POP3 server by uid. The previous leave-mail setting is
 * stored on a new POP3 item before the registry is changed, which is what lets
 * RestoreOeLeaveMailSettings write it back later.
 */
#include "accounts/OeImport.h"

#include "base/Format.h"
#include "compose/identity/Personas.h"
#include "sessions/ServerLists.h"
#include "ui/RegKey.h"

namespace {

const char* const kOeAccountsKey = "Software\\Microsoft\\Internet Account Manager\\Accounts";
const char* const kOeKeyValue = "OeAccountKey";
const char* const kOeLeaveValue = "OeLeaveMailOnServer";
const char* const kLeaveMailOnServer = "Leave Mail On Server";

// The precision cuts the key name at 900 characters, which bounds the length of the path.
std::string OeAccountPath(const std::string& key) { return Format("%s\\%.900s", kOeAccountsKey, key.c_str()); }

// Only a number value of exactly four bytes counts; anything else reads as 0.
uint32_t ReadRegDword(const RegKey& key, const char* name)
{
    // The size goes in as the room available and comes back as the value's size, so both type and
    // size must be checked before the number is used.
    RegKey::ValueType type = RegKey::ValueType::None;
    uint32_t value = 0, size = sizeof value;
    if (!key.QueryValue(name, &type, &value, &size) || type != RegKey::ValueType::Dword || size != sizeof value)
        return 0;
    return value;
}

// A text value as stored, environment references left unexpanded; anything else
// reads as empty.
std::string ReadRegString(const RegKey& key, const char* name)
{
    // Asks twice: the first call, without a buffer, yields type and size, the second fetches the
    // text. A stored "abc" with its terminator has size 4 and ends up as three characters.
    RegKey::ValueType type = RegKey::ValueType::None;
    uint32_t size = 0;
    if (!key.QueryValue(name, &type, nullptr, &size) ||
        (type != RegKey::ValueType::String && type != RegKey::ValueType::ExpandString) || size == 0)
        return {};
    std::string buffer(size, '\0');
    if (!key.QueryValue(name, &type, buffer.data(), &size))
        return {};
    // The second call may report a different size than the first. The smaller one is taken, so the
    // text never grows past what was allocated.
    buffer.resize(std::min<size_t>(size, buffer.size()));
    // The stored text ends at its first NUL (values are kept with their terminator).
    if (size_t end = buffer.find('\0'); end != std::string::npos)
        buffer.resize(end);
    return buffer;
}

// Returns the uid of the matching item, or 0 when there is none.
template <class T>
uint32_t FindItem(XmlSetBase& set, const std::string& key)
{
    OeAccountFinder<T> finder(key);
    return finder.Find(set);
}

} // namespace

// The key name is kept even when the key cannot be opened, since SetLeaveMailOnServer builds its
// path from it again.
OeAccount::OeAccount(std::string key) : keyName(std::move(key))
{
    RegKey reg;
    if (!reg.Open(RegKey::Root::CurrentUser, false, OeAccountPath(keyName)))
        return;
    accountName = ReadRegString(reg, "Account Name");
    connectionType = ReadRegDword(reg, "Connection Type");
    expireDays = ReadRegDword(reg, "Expire Days");
    leaveMailOnServer = ReadRegDword(reg, "Leave Mail On Server");
    removeWhenDeleted = ReadRegDword(reg, "Remove When Deleted");
    removeWhenExpired = ReadRegDword(reg, "Remove When Expired");
    pop3Port = ReadRegDword(reg, "POP3 Port");
    pop3PromptForPassword = ReadRegDword(reg, "POP3 Prompt for Password");
    pop3SecureConnection = ReadRegDword(reg, "POP3 Secure Connection");
    pop3Server = ReadRegString(reg, "POP3 Server");
    pop3SkipAccount = ReadRegDword(reg, "POP3 Skip Account");
    pop3Timeout = ReadRegDword(reg, "POP3 Timeout");
    pop3UseSicily = ReadRegDword(reg, "POP3 Use Sicily");
    pop3UserName = ReadRegString(reg, "POP3 User Name");
    smtpDisplayName = ReadRegString(reg, "SMTP Display Name");
    smtpEmailAddress = ReadRegString(reg, "SMTP Email Address");
    smtpOrganizationName = ReadRegString(reg, "SMTP Organization Name");
    smtpPort = ReadRegDword(reg, "SMTP Port");
    smtpPromptForPassword = ReadRegDword(reg, "SMTP Prompt for Password");
    smtpReplyToEmailAddress = ReadRegString(reg, "SMTP Reply To Email Address");
    smtpSecureConnection = ReadRegDword(reg, "SMTP Secure Connection");
    smtpServer = ReadRegString(reg, "SMTP Server");
    smtpSplitMessages = ReadRegDword(reg, "SMTP Split Messages");
    smtpSplitMessageSize = ReadRegDword(reg, "SMTP Split Message Size");
    smtpTimeout = ReadRegDword(reg, "SMTP Timeout");
    smtpUseSicily = ReadRegDword(reg, "SMTP Use Sicily");
    smtpUserName = ReadRegString(reg, "SMTP User Name");
}

// Writes to the registry only. The leaveMailOnServer member keeps the value read at construction.
void OeAccount::SetLeaveMailOnServer(uint32_t value)
{
    RegKey reg;
    if (reg.Open(RegKey::Root::CurrentUser, true, OeAccountPath(keyName)))
        reg.SetDword(kLeaveMailOnServer, value);
}

template <class T>
uint32_t OeAccountFinder<T>::Find(XmlSetBase& set)
{
    for (auto it = set.FirstItem(); it != set.End(); ++it) {
        // The set can hold elements other than items; those are passed over by their tag.
        if (it->GetName() != set.GetItemTag())
            continue;
        T item(&set, it);
        // An item without the attribute was not made by an import and must not match, so its
        // presence is tested before the text is compared.
        if (item.HasAttr(valueName) && StrICmp(item.GetString(valueName).c_str(), key.c_str()) == 0) {
            uid = item.GetUid();
            return uid;
        }
    }
    return 0;
}

// The overloads pick the item type that belongs to the set. A result of 0 is what ImportOeAccounts
// takes as "not imported yet".
uint32_t FindOeAccountItem(PopServers& set, const std::string& key) { return FindItem<PopServer>(set, key); }
uint32_t FindOeAccountItem(SmtpServers& set, const std::string& key) { return FindItem<SmtpServer>(set, key); }
uint32_t FindOeAccountItem(Personas& set, const std::string& key) { return FindItem<Persona>(set, key); }

void ListOeAccounts(OeAccountList& out)
{
    RegKey accounts;
    if (!accounts.Open(RegKey::Root::CurrentUser, false, kOeAccountsKey))
        return;
    char name[1024];
    // Counts up until EnumKey refuses an index. Constructing the OeAccount reads its values at
    // once, so later registry changes do not show in the list.
    for (uint32_t index = 0; accounts.EnumKey(index, name, sizeof name); ++index)
        out.push_back(Ptr<OeAccount>(new OeAccount(name)));
}

uint32_t OePopLoginProtocol(const OeAccount& account) { return account.pop3UseSicily != 0 ? 2 : 0; }

// Setting 1 gives protocol 3, settings 2 and 3 both give protocol 1, and anything else gives 0.
// What separates 2 from 3 is the use-POP-login flag, which ImportOeAccounts sets for 2 only.
uint32_t OeSmtpLoginProtocol(const OeAccount& account)
{
    switch (account.smtpUseSicily) {
    case 1:
        return 3;
    case 2:
    case 3:
        return 1;
    default:
        return 0;
    }
}

// The three parts of an account are independent: an empty server or address skips just that part.
// The POP3 part comes first because the SMTP server needs its uid. The counts cover added items
// only, so a run that merely refreshes returns zeros.
OeImportCounts ImportOeAccounts(const OeAccountList& accounts, PopServers& pops, SmtpServers& smtps,
                                Personas& personas, bool leaveOnServer, bool update)
{
    OeImportCounts counts;
    for (const Ptr<OeAccount>& entry : accounts) {
        OeAccount& account = *entry;
        uint32_t popUid = 0;
        if (!account.pop3Server.empty()) {
            uint32_t found = FindOeAccountItem(pops, account.keyName);
            // Set even when update is off, so that a new SMTP server can still be linked to a POP3
            // server from an earlier import. It stays 0 for an account without one.
            popUid = found;
            if (found == 0) {
                PopServer server = pops.CreateServer(account.accountName, account.pop3Server,
                                                     account.pop3SecureConnection != 0, OePopLoginProtocol(account),
                                                     account.pop3UserName, false, "", account.pop3SkipAccount == 0, 0);
                // Saves the account's own setting, not the one chosen for this import. For an
                // account with 0 imported with leaveOnServer, the item keeps 0 while the registry
                // gets 1.
                server.SetNumber(kOeLeaveValue, account.leaveMailOnServer);
                server.SetString(kOeKeyValue, account.keyName);
                if (leaveOnServer) {
                    server.SetLeaveOnServer(true);
                    account.SetLeaveMailOnServer(true);
                } else {
                    server.SetLeaveOnServer(account.leaveMailOnServer != 0);
                }
                popUid = server.GetUid();
                ++counts.popServers;
            } else if (update) {
                PopServer server = pops.GetItemByUid(found);
                if (server.IsValid()) {
                    server.SetName(account.accountName);
                    server.SetHost(account.pop3Server);
                    server.SetUseSsl(account.pop3SecureConnection != 0);
                    server.SetLoginProtocol(OePopLoginProtocol(account));
                    server.SetUsername(account.pop3UserName);
                    server.SetEnabled(account.pop3SkipAccount == 0);
                    // Refreshing changes the item only: neither the saved setting nor the registry
                    // value is written, so the value from the first import remains available for
                    // restoring.
                    server.SetLeaveOnServer(leaveOnServer || account.leaveMailOnServer != 0);
                }
            }
        }
        if (!account.smtpServer.empty()) {
            uint32_t found = FindOeAccountItem(smtps, account.keyName);
            if (found == 0) {
                SmtpServer server = smtps.CreateServer(account.accountName, account.smtpServer,
                                                       OeSmtpLoginProtocol(account), account.smtpUserName, false, "",
                                                       account.smtpUseSicily == 2, popUid);
                server.SetString(kOeKeyValue, account.keyName);
                ++counts.smtpServers;
            } else if (update) {
                SmtpServer server = smtps.GetItemByUid(found);
                if (server.IsValid()) {
                    server.SetName(account.accountName);
                    server.SetHost(account.smtpServer);
                    server.SetLoginProtocol(OeSmtpLoginProtocol(account));
                    server.SetUsername(account.smtpUserName);
                    server.SetUsePopLogin(account.smtpUseSicily == 2);
                    // Relinks on every refresh; an account whose POP3 server is now empty gets 0
                    // here.
                    server.SetPopServer(popUid);
                }
            }
        }
        if (!account.smtpEmailAddress.empty()) {
            uint32_t found = FindOeAccountItem(personas, account.keyName);
            if (found == 0) {
                Persona persona = personas.GetItem(personas.NewItemElement(personas.AllocateUid()));
                persona.SetName(account.smtpEmailAddress);
                persona.SetAddress(account.smtpEmailAddress);
                // The types are a bit mask, one bit per use; only the mail bit is set.
                persona.SetTypes(1u << PERSONAUSE_MAIL);
                persona.SetString(kOeKeyValue, account.keyName);
                ++counts.personas;
            } else if (update) {
                Persona persona = personas.GetItemByUid(found);
                if (persona.IsValid()) {
                    // The name is left alone, so a persona the user has renamed keeps its name,
                    // whereas its types go back to mail only.
                    persona.SetAddress(account.smtpEmailAddress);
                    persona.SetTypes(1u << PERSONAUSE_MAIL);
                    persona.SetString(kOeKeyValue, account.keyName);
                }
            }
        }
    }
    return counts;
}

// The saved values stay on the items, so running this again writes the same settings once more.
void RestoreOeLeaveMailSettings(PopServers& pops)
{
    for (auto it = pops.FirstItem(); it != pops.End(); ++it) {
        if (it->GetName() != pops.GetItemTag())
            continue;
        PopServer server(&pops, it);
        // Both attributes are needed: one holds the value, the other names the account to write it
        // to. Servers that were not imported lack them and are skipped.
        if (!server.HasAttr(kOeLeaveValue) || !server.HasAttr(kOeKeyValue))
            continue;
        uint32_t value = uint32_t(server.GetLong(kOeLeaveValue, -1, INT32_MIN, INT32_MAX));
        OeAccount account(server.GetString(kOeKeyValue));
        account.SetLeaveMailOnServer(value);
    }
}

// Find is defined in this source file, so other files can link only to the instantiations listed
// here. A new item type needs its own line.
template struct OeAccountFinder<PopServer>;
template struct OeAccountFinder<SmtpServer>;
template struct OeAccountFinder<Persona>;
