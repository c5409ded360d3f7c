/*
 * Moves host, user, password, SSL and log-in settings between the controls of a server page and
 * the record behind it. ServerPageFields handles the fields common to server pages, a pair of
 * functions the POP3 log-in method, and SmtpPageChoices the SMTP method, SSL mode and reuse of the
 * POP3 log-in. OnWindowCreated prepares the controls, Show fills them from the record and Store
 * reads them back. Methods that need an absent POP3 server or security package are disabled, and
 * showing a record that uses one changes its method to 0.
 */
#include "accounts/ServerPageFields.h"

#include "accounts/HostField.h"
#include "base/HostPort.h"
#include "base/StringUtil.h"
#include "platform/SecuritySupport.h"
#include "sessions/ui/MailServerEnums.h"
#include "ui/controls/Controls.h"
#include "ui/options/OptionsPanel.h"
#include "ui/resources/ControlPanel.h"
#include "ui/resources/XmlHandlers.h"

namespace serverpagefields {

enum : uint32_t {
    IDS_SERVERPAGE_NO_HOST = 12366,
    IDS_SERVERPAGE_NO_USER = 12325,
};
// These limits apply in the edit controls, in Show and again in Store, so a change here keeps all
// three in step.
constexpr size_t kServerPageHostMax = 256;
constexpr size_t kServerPageUserMax = 80;
constexpr size_t kServerPagePasswordMax = 80;

using PopLoginRadioBox = EnumRadioBox<LoginProtocol::POP>;
using SmtpLoginBox = EnumRadioBox<LoginProtocol::SMTP>;

// The security package's methods: POP3 2, SMTP 3.
constexpr uint32_t kPopPackageLogin = 2;
// The numbering differs between the protocols: 2 is the package method for POP3 but
// POP3-before-SMTP for SMTP, so the constants cannot be exchanged.
constexpr uint32_t kSmtpPackageLogin = 3;
// SMTP's POP3-before-SMTP method.
constexpr uint32_t kSmtpPopFirst = 2;

// Trimming comes before cutting, so blanks in front do not use up the limit: three blanks and 80
// characters with a limit of 80 keep all 80 characters. Shorter text passes through whole.
std::string ServerPageText(const std::string& text, size_t maxLength) { return Trim(text).substr(0, maxLength); }

} // namespace serverpagefields

using namespace serverpagefields;

void WipeSecret(std::string& text)
{
    // Writing through a volatile pointer keeps the compiler from dropping the zeros as stores
    // nobody reads. The loop must run before clear(), which resets the length but need not
    // overwrite the characters.
    volatile char* bytes = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
    text.clear();
}

// ---- host, user name, password, SSL ----

ServerPageFields::ServerPageFields(ControlPanel& page, const ServerPageIds& ids, ServerPageRecord record,
                                   bool withSsl)
    : m_page(page), m_ids(ids), m_record(record), m_withSsl(withSsl)
{
}

void ServerPageFields::OnWindowCreated()
{
    if (auto* host = m_page.FindControlOf<FEdit>(m_ids.host))
        host->Setup(false, true, int(kServerPageHostMax));
    if (auto* user = m_page.FindControlOf<FEdit>(m_ids.user))
        user->Setup(false, true, int(kServerPageUserMax));
    if (auto* password = m_page.FindControlOf<FEdit>(m_ids.password))
        password->Setup(false, false, int(kServerPagePasswordMax));
    // A page without SSL may share a layout that has the check box, so the box is hidden and
    // disabled where it exists.
    if (!m_withSsl && m_page.HasControl(m_ids.ssl))
        m_page.ShowEnableControl(m_ids.ssl, false);
}

void ServerPageFields::Show()
{
    // Host and port share one edit field; Store splits them again.
    m_page.SetEditText(m_ids.host, JoinHostPort(m_record.host, m_record.port), int(kServerPageHostMax));
    m_page.SetEditText(m_ids.user, m_record.user, int(kServerPageUserMax));
    m_page.SetEditText(m_ids.password, m_record.password, int(kServerPagePasswordMax));
    if (m_withSsl)
        m_page.SetCheck(m_ids.ssl, m_record.useSsl);
}

void ServerPageFields::Store()
{
    const std::string typed = ServerPageText(m_page.GetControlText(m_ids.host), kServerPageHostMax);
    const HostPortInput input = SplitHostPort(typed);
    // When the text cannot be split, all of it is kept as the host with port 0, so the user's
    // entry is not lost or half taken over.
    m_record.host = input.error ? typed : input.host;
    m_record.port = input.error ? 0 : input.port;
    m_record.user = ServerPageText(m_page.GetControlText(m_ids.user), kServerPageUserMax);
    // Unlike host and user, the password is not trimmed, since blanks can be part of it.
    std::string password = m_page.GetControlText(m_ids.password);
    // The old password is overwritten before the assignment, which could otherwise free its buffer
    // with the characters still in it. The local copy is wiped below for the same reason.
    WipeSecret(m_record.password);
    m_record.password = password.substr(0, kServerPagePasswordMax);
    WipeSecret(password);
    if (m_withSsl)
        m_record.useSsl = m_page.GetCheck(m_ids.ssl);
}

void ServerPageFields::EnableLogin(bool needed) { m_page.EnableControls(m_ids.loginGroup, m_ids.loginGroupSize, needed); }

bool ServerPageFields::Validate()
{
    // An empty or blank host is caught first and gets its own message. Checking stops at the first
    // field that fails, so the user deals with one complaint at a time.
    if (Trim(m_page.GetControlText(m_ids.host)).empty()) {
        m_page.ComplainAndFocus(m_ids.host, IDS_SERVERPAGE_NO_HOST);
        return false;
    }
    if (ReadHostField(m_page, m_ids.host).error)
        return false;
    return m_page.CheckNotEmpty(m_ids.user, IDS_SERVERPAGE_NO_USER, true);
}

// ---- the POP3 log-in ----

void ShowPopLogin(ControlPanel& page, int loginId, LoginProtocol::POP& method)
{
    // The method is a reference, so falling back from 2 to 0 changes the caller's value, even if
    // the page has no such control. It happens before the selection, so the disabled choice is
    // never selected.
    const bool package = IsSecuritySupportAvailable();
    if (method == LoginProtocol::POP(kPopPackageLogin) && !package)
        method = LoginProtocol::POP(0);
    if (auto* login = page.FindControlOf<PopLoginRadioBox>(loginId)) {
        login->EnableValue(kPopPackageLogin, package);
        login->SelectEnum(method);
    }
}

void StorePopLogin(ControlPanel& page, int loginId, LoginProtocol::POP& method)
{
    auto* login = page.FindControlOf<PopLoginRadioBox>(loginId);
    // A negative value means that nothing is selected; the method then keeps its value, as it does
    // when the control is missing.
    if (login && login->GetSelectedValue() >= 0)
        method = login->GetSelectedEnum();
}

// ---- the SMTP choices ----

SmtpPageChoices::SmtpPageChoices(OptionsPanel& page, Ids ids, Record record, std::function<void()> update)
    : m_page(page), m_ids(ids), m_record(record)
{
    // The handlers capture this object, so it must live as long as the page can send them events.
    // The update callback is copied into both.
    page.Bind(
        wxEVT_RADIOBOX,
        [this, update](wxCommandEvent& e) {
            e.Skip();
            // The SSL mode is adjusted before the callback, so that the page's update already sees
            // the new mode.
            OnLoginChanged();
            update();
        },
        ids.login);
    page.Bind(
        wxEVT_CHECKBOX,
        [update](wxCommandEvent& e) {
            e.Skip();
            update();
        },
        ids.usePopLogin);
}

void SmtpPageChoices::OnWindowCreated(bool hasPop)
{
    if (auto* login = m_page.FindControlOf<SmtpLoginBox>(m_ids.login)) {
        if (!hasPop)
            login->EnableValue(kSmtpPopFirst, false);
        if (!IsSecuritySupportAvailable())
            login->EnableValue(kSmtpPackageLogin, false);
    }
}

int SmtpPageChoices::SelectedLogin() const
{
    auto* login = m_page.FindControlOf<SmtpLoginBox>(m_ids.login);
    // A missing control counts as method 0, and a box without a selection can give a negative
    // value; neither is taken as needing a log-in.
    return login ? login->GetSelectedValue() : 0;
}

bool SmtpPageChoices::NeedsLogin() const
{
    const int login = SelectedLogin();
    // Methods 1 and 3 need a user name and password of their own unless the POP3 log-in is reused.
    // Method 1 with the box unticked gives true; method 3 with it ticked gives false, and method 2
    // gives false either way.
    return (login == 1 || login == int(kSmtpPackageLogin)) && !m_page.GetCheck(m_ids.usePopLogin);
}

void SmtpPageChoices::EnablePopLogin(bool hasPop)
{
    const int login = SelectedLogin();
    // This changes only whether the box can be clicked, not its tick, which NeedsLogin reads
    // regardless. Show therefore unticks the box when there is no POP3 server.
    m_page.EnableControl(m_ids.usePopLogin, (login == 1 || login == int(kSmtpPackageLogin)) && hasPop);
}

void SmtpPageChoices::OnLoginChanged()
{
    // The new mode follows from the new method and the mode selected so far. Only the control
    // changes; the record waits for Store.
    if (auto* mode = m_page.FindControlOf<SmtpSslModeChoice>(m_ids.sslMode))
        mode->SelectEnum(LoginProtocol::SMTPSSLMODE(
            AdjustSmtpSslMode(uint32_t(SelectedLogin()), uint32_t(mode->GetSelectedEnum()))));
}

void SmtpPageChoices::Show(bool hasPop)
{
    if (auto* mode = m_page.FindControlOf<SmtpSslModeChoice>(m_ids.sslMode))
        mode->SelectEnum(m_record.sslMode);
    // Both fallbacks match the choices disabled in OnWindowCreated and come before SelectEnum, so
    // a disabled method is never selected. They change the record itself: 2 without a POP3 server
    // and 3 without the package both become 0.
    if (!hasPop && m_record.login == LoginProtocol::SMTP(kSmtpPopFirst))
        m_record.login = LoginProtocol::SMTP(0);
    if (m_record.login == LoginProtocol::SMTP(kSmtpPackageLogin) && !IsSecuritySupportAvailable())
        m_record.login = LoginProtocol::SMTP(0);
    if (auto* login = m_page.FindControlOf<SmtpLoginBox>(m_ids.login))
        login->SelectEnum(m_record.login);
    // Without a POP3 server the box is shown unticked while the record keeps its flag, until the
    // next Store writes the box's state into it.
    m_page.SetCheck(m_ids.usePopLogin, hasPop && m_record.usePopLogin);
}

void SmtpPageChoices::Store()
{
    if (auto* mode = m_page.FindControlOf<SmtpSslModeChoice>(m_ids.sslMode))
        m_record.sslMode = mode->GetSelectedEnum();
    auto* login = m_page.FindControlOf<SmtpLoginBox>(m_ids.login);
    // As with the POP3 method, a missing control or an empty selection leaves the recorded method
    // unchanged.
    if (login && login->GetSelectedValue() >= 0)
        m_record.login = login->GetSelectedEnum();
    m_record.usePopLogin = m_page.GetCheck(m_ids.usePopLogin);
}
