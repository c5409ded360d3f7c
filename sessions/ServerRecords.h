// Server records: light handles on one "Server" element of a server list. A record
// keeps no copy of its values: every getter reads the element's child of the same
// name and every setter rewrites it at once. Copies stay bound to the same element.
//
// Stored form: one child element per value, never attributes; numbers in decimal
// (read as C-notation numbers that must fill the whole text, then clamped),
// booleans "true"/"false", the password as the program's scrambled hexadecimal
// text. A child that is absent or empty reads as the table's default.
#pragma once

#include "base/DateTime.h"
#include "settings/XmlSet.h"

#include <cstdint>
#include <string>
#include <string_view>

class PopServers;

// The login method of a news server, as stored in its "LoginProtocol".
namespace LoginProtocol {
enum NNTP : uint32_t {
    NNTP_NONE = 0,
    NNTP_USER_PASS = 1,  // AUTHINFO USER / AUTHINFO PASS
    NNTP_GENERIC = 2,    // AUTHINFO GENERIC over the system's authentication packages
};
// The login method of an SMTP server ("LoginProtocol"; above 3 reads 3).
enum SMTP : uint32_t {
    SMTP_NONE = 0,
    SMTP_AUTH_LOGIN = 1,  // AUTH LOGIN with a user name and password
    SMTP_POP_FIRST = 2,   // a POP3 login before sending
    SMTP_GENERIC = 3,     // AUTH over the system's authentication packages
};
// The encryption of an SMTP connection ("SslMode").
enum SMTPSSLMODE : uint32_t {
    SMTPSSL_NONE = 0,
    SMTPSSL_TLS = 1,               // TLS from the first byte (port 465)
    SMTPSSL_STARTTLS = 2,          // STARTTLS when offered, else in the clear
    SMTPSSL_STARTTLS_REQUIRED = 3, // no STARTTLS offer: sending fails
    SMTPSSL_SUBMISSION = 4,        // STARTTLS on port 587 when offered, else as 2
};
// The login method of a POP3 server ("LoginProtocol"; above 2 reads 2).
enum POP : uint32_t {
    POP_USER_PASS = 0,
    POP_APOP = 1,
    POP_GENERIC = 2,  // AUTH over the system's authentication packages
};
}

// The SSL mode that goes with a new SMTP login method: a password login moves an
// unencrypted or opportunistic connection to STARTTLS on the submission port, a login
// without password moves the submission port back to plain STARTTLS.
uint32_t AdjustSmtpSslMode(uint32_t loginMethod, uint32_t sslMode);

// The date pattern of LastRetrievalDate ("5.January.2010 13:05:09 hrs").
constexpr const char* kServerDatePattern = "d.MMMM.yyyy HH:mm:ss \\hrs";

class ServerBase : public XmlItem {
public:
    using XmlItem::XmlItem;

    std::string GetHost() const { return GetString("Host"); }
    void SetHost(std::string_view host) { SetString("Host", host); }
    bool IsEnabled() const { return GetBool("Enabled", true); }
    void SetEnabled(bool on) { SetBool("Enabled", on); }
};

class GenericServer : public ServerBase {
public:
    GenericServer(XmlSetBase* owner, Position position, uint32_t plainPort, uint32_t tlsPort)
        : ServerBase(owner, position), m_plainPort(plainPort), m_tlsPort(tlsPort)
    {
    }

    // The connection is TLS from its first byte.
    virtual bool UsesSsl() const { return GetUseSsl(); }
    // The TLS default port when UsesSsl, else the plain one.
    virtual uint32_t GetDefaultPort() const { return UsesSsl() ? m_tlsPort : m_plainPort; }

    bool GetUseSsl() const { return GetBool("UseSsl", false); }
    void SetUseSsl(bool on) { SetBool("UseSsl", on); }
    bool GetUseCustomPort() const { return GetBool("UseCustomPort", false); }
    // The stored port with a custom port, else the default port.
    uint32_t GetPort() const;
    // Without the custom-port flag the default port is written instead of the
    // argument, so a record always carries the port it connects to.
    void SetPort(bool custom, uint32_t port);
    std::string GetUsername() const { return GetString("Username"); }
    void SetUsername(std::string_view user) { SetString("Username", user); }
    bool GetSavePassword() const { return GetBool("SavePassword", false); }
    void SetSavePassword(bool on) { SetBool("SavePassword", on); }
    std::string GetPassword() const;
    void SetPassword(std::string_view password);
    // SHA-256 of a certificate the user accepted (hexadecimal); written only when set.
    std::string GetCertFingerprint() const { return GetString("CertFingerprint"); }
    void SetCertFingerprint(std::string_view fingerprint);

private:
    uint32_t m_plainPort;
    uint32_t m_tlsPort;
};

class NewsServer : public GenericServer {
public:
    NewsServer(XmlSetBase* owner, Position position) : GenericServer(owner, position, 119, 563) {}

    // 0 none, 1 AUTHINFO USER/PASS, 2 AUTHINFO GENERIC.
    uint32_t GetLoginProtocol() const { return GetNumber("LoginProtocol", 0, 2); }
    void SetLoginProtocol(uint32_t value) { SetNumber("LoginProtocol", value); }
    bool GetRecordGaps() const { return GetBool("RecordGaps", false); }
    void SetRecordGaps(bool on) { SetBool("RecordGaps", on); }
    bool GetListgroupBusted() const { return GetBool("ListgroupBusted", false); }
    void SetListgroupBusted(bool on) { SetBool("ListgroupBusted", on); }
    bool GetXHdrOnly() const { return GetBool("XHdrOnly", false); }
    void SetXHdrOnly(bool on) { SetBool("XHdrOnly", on); }
    bool GetBinSearch() const { return GetBool("BinSearch", true); }
    void SetBinSearch(bool on) { SetBool("BinSearch", on); }
    bool GetCompressedHeaders() const { return GetBool("CompressedHeaders", true); }
    void SetCompressedHeaders(bool on) { SetBool("CompressedHeaders", on); }
    bool GetXHdrForCompressed() const { return GetBool("XHdrForCompressed", true); }
    void SetXHdrForCompressed(bool on) { SetBool("XHdrForCompressed", on); }
    bool GetGetBodiesByMsgId() const { return GetBool("GetBodiesByMsgId", true); }
    void SetGetBodiesByMsgId(bool on) { SetBool("GetBodiesByMsgId", on); }
    // 1970-01-01 00:00:00 when absent or unreadable.
    DateTime GetLastRetrievalDate() const;
    void SetLastRetrievalDate(const DateTime& date);
    // Stores the text as it is.
    void SetLastRetrievalDate(std::string_view text) { SetString("LastRetrievalDate", text); }
    bool HasLastRetrievalDate() const;
    uint32_t GetMaxChannels() const { return GetNumber("MaxChannels", 1, 100); }
    void SetMaxChannels(uint32_t value) { SetNumber("MaxChannels", value); }
    // At most MaxChannels - 1 in unsigned arithmetic (no bound when MaxChannels is 0).
    uint32_t GetPriorityChannels() const { return GetNumber("PriorityChannels", 0, GetMaxChannels() - 1u); }
    void SetPriorityChannels(uint32_t value) { SetNumber("PriorityChannels", value); }
    bool GetAutoDisconnect() const { return GetBool("AutoDisconnect", false); }
    void SetAutoDisconnect(bool on) { SetBool("AutoDisconnect", on); }
    uint32_t GetIdleTimeout() const { return GetNumber("IdleTimeout", 0, 100000); }
    void SetIdleTimeout(uint32_t seconds) { SetNumber("IdleTimeout", seconds); }
    bool GetSendKeepAliveMsgs() const { return GetBool("SendKeepAliveMsgs", false); }
    void SetSendKeepAliveMsgs(bool on) { SetBool("SendKeepAliveMsgs", on); }
    uint32_t GetKeepAlivePeriod() const { return GetNumber("KeepAlivePeriod", 0, 10000); }
    void SetKeepAlivePeriod(uint32_t seconds) { SetNumber("KeepAlivePeriod", seconds); }
    // The newsgroup list was not offered for retrieval yet.
    bool IsNew() const { return GetBool("New", true); }
    void SetNew(bool on) { SetBool("New", on); }
    bool GetAutoAdjustMaxChannels() const { return GetBool("AutoAdjustMaxChannels", true); }
    void SetAutoAdjustMaxChannels(bool on) { SetBool("AutoAdjustMaxChannels", on); }
};

class SmtpServer : public GenericServer {
public:
    SmtpServer(XmlSetBase* owner, Position position) : GenericServer(owner, position, 25, 465) {}

    bool UsesSsl() const override { return GetSslMode() == 1; }
    // 587 in mode 4, else the TLS or plain default.
    uint32_t GetDefaultPort() const override;

    // 0 no TLS, 1 TLS from the start, 2 STARTTLS when offered, 3 STARTTLS required,
    // 4 STARTTLS on the submission port. Absent: 1 with UseSsl, else 2; present but
    // empty: 0; 5 or more: 2.
    uint32_t GetSslMode() const;
    void SetSslMode(uint32_t mode) { SetNumber("SslMode", mode); }
    // 0 none, 1 AUTH LOGIN, 2 POP-before-SMTP, 3 AUTH with a system package.
    uint32_t GetLoginProtocol() const { return GetNumber("LoginProtocol", 0, 3); }
    void SetLoginProtocol(uint32_t value) { SetNumber("LoginProtocol", value); }
    bool GetUsePopLogin() const { return GetBool("UsePopLogin", false); }
    void SetUsePopLogin(bool on) { SetBool("UsePopLogin", on); }
    uint32_t GetPopServer() const { return GetNumber("PopServer", 0, UINT32_MAX); }
    void SetPopServer(uint32_t uid) { SetNumber("PopServer", uid); }

    // PopServer when the list (the master POP3 list when null) has it, else 0.
    uint32_t GetUsablePopServer(PopServers* list = nullptr) const;
    bool UsesPopLogin() const { return GetUsePopLogin() && GetUsablePopServer() != 0; }
    // What the session is told: 2 only while its POP3 server exists.
    uint32_t GetEffectiveLoginProtocol() const;
    // What the option pages show against the list being edited.
    uint32_t GetLoginProtocolFor(PopServers* list) const;
};

class PopServer : public GenericServer {
public:
    PopServer(XmlSetBase* owner, Position position) : GenericServer(owner, position, 110, 995) {}

    // 0 USER/PASS, 1 APOP, 2 AUTH with a system package.
    uint32_t GetLoginProtocol() const { return GetNumber("LoginProtocol", 0, 2); }
    void SetLoginProtocol(uint32_t value) { SetNumber("LoginProtocol", value); }
    // 0 when the folder manager does not know the stored id.
    uint32_t GetFolder() const;
    void SetFolder(uint32_t folder) { SetNumber("Folder", folder); }
    // Folder, or the Inbox when it reads 0.
    uint32_t GetFolderOrInbox() const;
    // The next five follow the [EMail] parameters of the same names while the record
    // stores none of its own.
    bool GetLeaveOnServer() const;
    void SetLeaveOnServer(bool on) { SetBool("LeaveOnServer", on); }
    bool GetTwoSiteMode() const;
    void SetTwoSiteMode(bool on) { SetBool("TwoSiteMode", on); }
    bool GetSkipLong() const;
    void SetSkipLong(bool on) { SetBool("SkipLong", on); }
    uint32_t GetSkipLongKBytes() const;
    void SetSkipLongKBytes(uint32_t value) { SetNumber("SkipLongKBytes", value); }
    uint32_t GetSkipLongLines() const;
    void SetSkipLongLines(uint32_t value) { SetNumber("SkipLongLines", value); }
};

// The SMTP host proposed for a POP3 host: "pop.rest" (any case) gives "smtp.rest";
// any other host is returned as it is.
std::string SuggestSmtpHost(std::string_view popHost);
