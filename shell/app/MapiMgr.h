// The system's mail client as a carrier of e-mail (Simple MAPI): when the user
// prefers it, an outgoing message is handed to that client's compose window instead
// of going out through the program's own servers. Linux has no such common mail
// interface, so the program has no provider: IsAvailable is false and sending never
// takes this route. The provider is an interface so that the calls the program makes
// (log-on, send with the client's dialog, log-off) and the message it builds can be
// exercised with a provider of a test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Message;
class MsgFields;

namespace MapiMgrX {

// Whether the system's mail client carries the user's mail (false unless set); the
// flag is the message properties' (IsMapiMailEnabled, content/MsgProps.h).
bool IsMapiEnabled();
// Returns the previous value.
bool SetMapiEnabled(bool enabled);
// Whether other programs can hand mail to this one: only through the same flag, as
// there is no system-wide mail interface here.
bool IsMapiAvailable();
// Hands a composed e-mail to the system's mail client; false when none takes it.
// A test's handler (none by default) takes it first; else the provider, when there
// is one, gets it through SendMail.
using SendHandler = bool (*)(Message& message);
SendHandler SetSendHandler(SendHandler handler);
bool SendMessage(Message& message);

// Recipient classes, as the mail clients number them.
enum RecipClass : int { MAPI_ORIG = 0, MAPI_TO = 1, MAPI_CC = 2, MAPI_BCC = 3 };

struct Recipient {
    int recipClass = MAPI_TO;
    std::string name;
    std::string address;
};

// The message a mail client gets: subject, body and originator; no attachments.
struct OutgoingMessage {
    std::string subject;
    std::string noteText;
    Recipient originator;
    std::vector<Recipient> recipients;
};

// The system's mail client.
class Provider {
public:
    virtual ~Provider() = default;
    // A log-on that may show the client's own dialog; false when refused.
    virtual bool Logon(uint64_t& session) = 0;
    // Opens the client's compose window with the message; the result is the client's.
    virtual int SendMail(uint64_t session, const OutgoingMessage& message) = 0;
    virtual void Logoff(uint64_t session) = 0;
};
// None in the program; returns the previous one. A new provider starts logged off.
Provider* SetProvider(Provider* provider);
// A provider is there to take mail.
bool IsAvailable();

// Sends one message through the provider: logs on when not logged on (nothing is sent
// when that is refused), builds the message, sends it with the client's dialog
// without looking at the result, and logs off unless [MAPI] LoginOnce is on.
void SendMail(Message& message);
// The shut-down: logs off when logged on.
void Shutdown();

// The message built from header fields and the body text: To, Cc and Bcc recipients
// in that order, the subject, and From as the originator.
OutgoingMessage BuildMessage(const MsgFields& fields, const std::string& text);
// One recipient record: the bare address unless [MAPI] UseFullAddress, put into the
// [MAPI] AddressFormat template; the result is both name and address.
Recipient MakeRecipient(const std::string& addressText, int recipClass);
// The template with its %NAME% environment references expanded, then its first "%1"
// replaced by the address (without one, a blank and the address appended). The
// address is put in after the expansion, so nothing in it is ever expanded.
std::string ExpandAddressFormat(const std::string& format, const std::string& address);

} // namespace MapiMgrX
