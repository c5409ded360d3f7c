// Import of the mail accounts another mail program keeps in the user's registry
// (HKEY_CURRENT_USER "Software\Microsoft\Internet Account Manager\Accounts"): each
// account becomes a POP3 server, an SMTP server and a persona. The items remember
// the account's key name in "OeAccountKey", so a second import finds them instead of
// adding them again, and may refresh them. Nothing offers the import yet; on a Linux
// desktop the key is normally absent and the list empty.
//
// The sets are the caller's working copies of the master lists (copied before, handed
// back after), so no lock is taken here.
#pragma once

#include "base/Ptr.h"

#include <cstdint>
#include <string>
#include <vector>

class PopServers;
class SmtpServers;
class Personas;
class XmlSetBase;
class PopServer;
class SmtpServer;
class Persona;

struct OeAccount {
    // Reads the account's values from its key; a key that cannot be opened leaves
    // empty texts and zero numbers, from which nothing is imported.
    explicit OeAccount(std::string key);

    // Writes the account's "Leave Mail On Server" (a number); skipped when the key
    // cannot be opened for writing.
    void SetLeaveMailOnServer(bool on) { SetLeaveMailOnServer(uint32_t(on ? 1 : 0)); }
    void SetLeaveMailOnServer(uint32_t value);

    std::string keyName;
    std::string accountName;
    uint32_t connectionType = 0;
    uint32_t leaveMailOnServer = 0;
    uint32_t removeWhenDeleted = 0;
    uint32_t removeWhenExpired = 0;
    uint32_t expireDays = 0;
    uint32_t pop3Port = 0;
    uint32_t pop3PromptForPassword = 0;
    uint32_t pop3SecureConnection = 0;
    std::string pop3Server;
    uint32_t pop3SkipAccount = 0;
    uint32_t pop3Timeout = 0;
    std::string pop3UserName;
    uint32_t pop3UseSicily = 0;
    std::string smtpDisplayName;
    std::string smtpEmailAddress;
    std::string smtpOrganizationName;
    uint32_t smtpPort = 0;
    uint32_t smtpPromptForPassword = 0;
    std::string smtpReplyToEmailAddress;
    uint32_t smtpSecureConnection = 0;
    std::string smtpServer;
    uint32_t smtpSplitMessages = 0;
    uint32_t smtpSplitMessageSize = 0;
    uint32_t smtpUseSicily = 0;
    std::string smtpUserName;
    uint32_t smtpTimeout = 0;
};

using OeAccountList = std::vector<Ptr<OeAccount>>;

// Counts of what an import added, in this order.
struct OeImportCounts {
    uint32_t popServers = 0;
    uint32_t smtpServers = 0;
    uint32_t personas = 0;
};

// The search for the item made from one account: the first item element whose
// "OeAccountKey" equals the key without regard to case.
template <class T>
struct OeAccountFinder {
    explicit OeAccountFinder(std::string accountKey) : key(std::move(accountKey)) {}
    virtual ~OeAccountFinder() = default;
    uint32_t Find(XmlSetBase& set);

    std::string valueName = "OeAccountKey";
    std::string key;
    uint32_t uid = 0;
};

// Appends one account per subkey of the accounts key (none when it is missing).
void ListOeAccounts(OeAccountList& out);
// The login protocols of the account's secure-password settings.
uint32_t OePopLoginProtocol(const OeAccount& account);
uint32_t OeSmtpLoginProtocol(const OeAccount& account);
// Adds what is missing; with update, rewrites the account's values on items found
// again (uids kept). With leaveOnServer, new POP3 servers leave mail on the server
// and so does the other program's account from then on (the old setting is kept in
// the item's "OeLeaveMailOnServer" for RestoreOeLeaveMailSettings).
OeImportCounts ImportOeAccounts(const OeAccountList& accounts, PopServers& pops, SmtpServers& smtps,
                                Personas& personas, bool leaveOnServer, bool update);
// Writes the saved "Leave Mail On Server" of every imported POP3 server back.
void RestoreOeLeaveMailSettings(PopServers& pops);

uint32_t FindOeAccountItem(PopServers& set, const std::string& key);
uint32_t FindOeAccountItem(SmtpServers& set, const std::string& key);
uint32_t FindOeAccountItem(Personas& set, const std::string& key);
