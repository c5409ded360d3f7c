// What the set-up wizard's and the mail-account wizard's server pages share: the
// host (with its port), user name, password and SSL fields; the POP3 log-in choice;
// the SMTP page's SSL mode, log-in method and POP3-log-in-first choice. The pages
// differ only in their layouts' control ids and in the record they fill, so each page
// hands in its ids and its record's fields and keeps its own routing.
#pragma once

#include "sessions/ServerRecords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class ControlPanel;
class OptionsPanel;

// Overwrites the text's characters before it is emptied, so a password typed into a
// wizard does not stay behind in freed memory.
void WipeSecret(std::string& text);

// The layout ids of a server page's fields and of the controls that only count with a
// log-in (labels included).
struct ServerPageIds {
    int host;
    int user;
    int password;
    int ssl;
    const int* loginGroup;
    size_t loginGroupSize;
};

// The record's fields one server page edits.
struct ServerPageRecord {
    std::string& host;
    std::string& user;
    std::string& password;  // plain only while the wizard runs
    bool& useSsl;
    uint32_t& port;         // typed after the host; 0: the server's usual port
};

class ServerPageFields {
public:
    ServerPageFields(ControlPanel& page, const ServerPageIds& ids, ServerPageRecord record, bool withSsl);

    // The edits' limits (a password is taken as typed, blanks and all); a page without
    // SSL hides the box.
    void OnWindowCreated();
    void Show();
    // A text that is no host is kept as typed (Validate refuses it on the way on).
    void Store();
    void EnableLogin(bool needed);
    // A host that is there and readable, and a user name.
    bool Validate();

private:
    ControlPanel& m_page;
    ServerPageIds m_ids;
    ServerPageRecord m_record;
    bool m_withSsl;
};

// The POP3 log-in radio box: the method of the system's security package only where
// the package is there (no server is made with a method that can only fail at every
// connection).
void ShowPopLogin(ControlPanel& page, int loginId, LoginProtocol::POP& method);
void StorePopLogin(ControlPanel& page, int loginId, LoginProtocol::POP& method);

// The SMTP page's choices. POP3 before SMTP needs a POP3 server of the same account
// (hasPop).
class SmtpPageChoices {
public:
    struct Ids {
        int sslMode;
        int login;
        int usePopLogin;
    };
    struct Record {
        LoginProtocol::SMTP& login;
        LoginProtocol::SMTPSSLMODE& sslMode;
        bool& usePopLogin;
    };
    // The log-in method and the POP3-log-in box call update (the page's enabling)
    // when they change.
    SmtpPageChoices(OptionsPanel& page, Ids ids, Record record, std::function<void()> update);

    void OnWindowCreated(bool hasPop);
    int SelectedLogin() const;
    // A user name and password of its own: a password log-in not borrowing the POP3 one.
    bool NeedsLogin() const;
    void EnablePopLogin(bool hasPop);
    void Show(bool hasPop);
    void Store();

private:
    // A new log-in method brings its SSL mode along.
    void OnLoginChanged();

    ControlPanel& m_page;
    Ids m_ids;
    Record m_record;
};
