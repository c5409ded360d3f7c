// The first-run set-up wizard: while nothing is set up, start-up offers it to turn a
// fresh installation into a working news and mail client in one pass. The pages only
// fill one record; nothing outside the wizard changes until Finish applies it.
#pragma once

#include "accounts/MailAccountPages.h"
#include "accounts/ServerPageFields.h"
#include "sessions/ServerRecords.h"
#include "shell/updates/UpdateCheckSettings.h"
#include "ui/controls/OptionControls.h"
#include "ui/options/WizardDlg.h"
#include "ui/resources/XmlHandlers.h"

#include <cstdint>
#include <memory>
#include <string>

class NewsServer;

namespace SetupResults {
// 0: the program handles mailto: links and is the desktop's mail program; 1: leave them.
enum MAILTOURLS : uint32_t { MAILTO_TAKE = 0, MAILTO_LEAVE = 1 };
// 0: the new news server's group list is fetched at once; 1: not now.
enum GETGROUPS : uint32_t { GETGROUPS_NOW = 0, GETGROUPS_LATER = 1 };
} // namespace SetupResults

using MailToUrlsRadioBox = EnumRadioBox<SetupResults::MAILTOURLS>;
using GetGroupsRadioBox = EnumRadioBox<SetupResults::GETGROUPS>;

// The pages; a page's id is also its help id and the UI string of its title.
enum SetupWizardPageId : int {
    SETUP_INTRO = 20648,
    SETUP_CHOICES = 20649,
    SETUP_NNTP = 20650,
    SETUP_POP = 20652,
    SETUP_SMTP = 20651,
    SETUP_IDENTITYBOTH = 20708,
    SETUP_IDENTITYEMAIL = 20709,
    SETUP_IDENTITYUSENET = 20710,
    SETUP_MAILTOURLS = 20656,
    SETUP_GETGROUPS = 20657,
    SETUP_UCHECKS = 20795,
    SETUP_FINISH = 20654,
};

struct SetupServerData {
    std::string host;
    std::string username;
    std::string password;  // plain only while the wizard runs
    bool useSsl = false;   // news and POP3 only
    uint32_t port = 0;     // typed after the host; 0: the server's usual port
};

// The record every page edits, in the order the pages ask.
class SetupWizardData {
public:
    SetupWizardData();
    ~SetupWizardData();
    SetupWizardData(const SetupWizardData&) = delete;
    SetupWizardData& operator=(const SetupWizardData&) = delete;

    // The page after the page as the record stands now; 0 after the last page and for
    // a page the wizard does not have.
    int GetNextPageId(int pageId) const;
    bool WantsGroupList() const { return news && getGroups == SetupResults::GETGROUPS_NOW; }
    // Makes the servers, personas, default folder properties and parameters the
    // record describes, then overwrites the plain passwords.
    void Apply();
    void WipePasswords();

    bool news = true;
    bool mail = true;
    bool receive = false;
    SetupServerData newsServer;
    SetupServerData smtpServer;
    SetupServerData popServer;
    LoginProtocol::NNTP nntpLoginProtocol = LoginProtocol::NNTP(0);
    LoginProtocol::SMTP smtpLoginProtocol = LoginProtocol::SMTP(0);
    LoginProtocol::POP popLoginProtocol = LoginProtocol::POP(0);
    LoginProtocol::SMTPSSLMODE smtpSslMode = LoginProtocol::SMTPSSLMODE(2);
    bool usePopLogin = false;
    std::string mailAddress;
    std::string mailFullName;
    std::string newsAddress;
    std::string newsFullName;
    bool sameIdentity = false;
    SetupResults::MAILTOURLS mailtoUrls = SetupResults::MAILTO_TAKE;
    SetupResults::GETGROUPS getGroups = SetupResults::GETGROUPS_NOW;
    UpdateCheckSettings updateChecks;
};

class SetupWizardPanelBase : public WizardPanel {
public:
    SetupWizardPanelBase(const char* layoutName, int pageId, SetupWizardData& data)
        : WizardPanel(layoutName, pageId, pageId, 0), m_data(data)
    {
    }
    int GetNextPageId() const override { return m_data.GetNextPageId(GetPageId()); }
    // An empty address passes; one that is no address list is refused with a message
    // and the focus in its control.
    bool CheckAddress(int controlId, const std::string& address);

protected:
    SetupWizardData& m_data;
};

class SetupWizardPanelINTRO : public SetupWizardPanelBase {
public:
    explicit SetupWizardPanelINTRO(SetupWizardData& data);
    void UpdateControls() override;
};

class SetupWizardPanelCHOICES : public SetupWizardPanelBase {
public:
    enum { ID_NEWS = 8736, ID_NO_MAIL = 8737, ID_SEND = 8738, ID_RECEIVE = 8739 };
    explicit SetupWizardPanelCHOICES(SetupWizardData& data);
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;
    void OnClosing() override;

private:
    std::unique_ptr<RadioGroup> m_group;
};

// The server pages: host, user name, password and, for news and POP3, SSL.
class SetupWizardPanelCommon : public WizardServerPage<SetupWizardPanelBase, SetupWizardData> {
public:
    enum { ID_HOST = 8741, ID_USERNAME = 8743, ID_PASSWORD = 8745, ID_SSL = 8747 };
    SetupWizardPanelCommon(const char* layoutName, int pageId, SetupWizardData& data, SetupServerData& server,
                           bool hasSsl);
};

class SetupWizardPanelNNTP : public SetupWizardPanelCommon {
public:
    enum { ID_LOGIN = 8748 };
    explicit SetupWizardPanelNNTP(SetupWizardData& data);
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;
    bool NeedsLogin() const override;
};

// What the POP3 and SMTP pages both wizards share (MailAccountPages.h) take from this one.
struct SetupWizardPageTraits {
    using Data = SetupWizardData;
    using ServerPage = SetupWizardPanelCommon;
    static constexpr const char* kPopLayout = "DLG_SETUPPANEL_POP";
    static constexpr int kPopPage = SETUP_POP;
    static constexpr const char* kSmtpLayout = "DLG_SETUPPANEL_SMTP";
    static constexpr int kSmtpPage = SETUP_SMTP;
    static constexpr int kSmtpSslModeId = 8753;
    static constexpr int kSmtpUsePopLoginId = 8759;
    static constexpr bool kPopFieldsFirst = false;
    static bool HasPop(const Data& d) { return d.receive; }
    static SetupServerData& PopServer(Data& d) { return d.popServer; }
    static SetupServerData& SmtpServer(Data& d) { return d.smtpServer; }
    static LoginProtocol::POP& PopLogin(Data& d) { return d.popLoginProtocol; }
    static SmtpPageChoices::Record SmtpChoices(Data& d) { return {d.smtpLoginProtocol, d.smtpSslMode, d.usePopLogin}; }
};

using SetupWizardPanelPOP = MailAccountPopPage<SetupWizardPageTraits>;
using SetupWizardPanelSMTP = MailAccountSmtpPage<SetupWizardPageTraits>;

// The e-mail identity, the Usenet identity, or both with the choice to use one for
// both.
class SetupWizardPanelIdentity : public SetupWizardPanelBase {
public:
    enum { ID_MAIL_ADDRESS = 8764, ID_MAIL_NAME = 8765, ID_SAME = 8766, ID_NEWS_ADDRESS = 8767, ID_NEWS_NAME = 8768 };
    SetupWizardPanelIdentity(const char* layoutName, int pageId, SetupWizardData& data, bool hasMail, bool hasNews);
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;

protected:
    virtual void UpdateEnabling() {}

    bool m_hasMail;
    bool m_hasNews;
};

class SetupWizardPanelIDENTITYBoth : public SetupWizardPanelIdentity {
public:
    explicit SetupWizardPanelIDENTITYBoth(SetupWizardData& data);

protected:
    void UpdateEnabling() override;
};

class SetupWizardPanelIDENTITYEmail : public SetupWizardPanelIdentity {
public:
    explicit SetupWizardPanelIDENTITYEmail(SetupWizardData& data);
};

class SetupWizardPanelIDENTITYUsenet : public SetupWizardPanelIdentity {
public:
    explicit SetupWizardPanelIDENTITYUsenet(SetupWizardData& data);
};

class SetupWizardPanelMAILTOURLS : public SetupWizardPanelBase {
public:
    enum { ID_CHOICE = 8771 };
    explicit SetupWizardPanelMAILTOURLS(SetupWizardData& data);
    void UpdateControls() override;
    bool CheckData() override;
};

class SetupWizardPanelGETGROUPS : public SetupWizardPanelBase {
public:
    enum { ID_CHOICE = 8774 };
    explicit SetupWizardPanelGETGROUPS(SetupWizardData& data);
    void UpdateControls() override;
    bool CheckData() override;
};

class SetupWizardPanelUCHECKS : public SetupWizardPanelBase {
public:
    explicit SetupWizardPanelUCHECKS(SetupWizardData& data);
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;
};

class SetupWizardPanelFINISH : public SetupWizardPanelBase {
public:
    enum { ID_FETCHING = 8777, ID_NOT_FETCHING = 8778 };
    explicit SetupWizardPanelFINISH(SetupWizardData& data);
    void UpdateControls() override;
    void OnWindowCreated() override;
};

class SetupWizard : public WizardDlg {
public:
    explicit SetupWizard(wxWindow* parent);
    ~SetupWizard() override;

    bool ExitRequested() const { return m_exitRequested; }
    SetupWizardData& GetData() { return *m_data; }

private:
    void OnCancel(wxCommandEvent& event);

    std::unique_ptr<SetupWizardData> m_data;
    bool m_exitRequested = false;

    wxDECLARE_EVENT_TABLE();
};

// The start-up entry: 1 go on, 2 go on while the new news server's group list is
// fetched, 0 end the program. shown tells whether the wizard was displayed.
int RunSetupWizard(bool& shown);
