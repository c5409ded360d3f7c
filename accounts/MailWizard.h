// The mail-account wizard: a POP3 server, an SMTP server or both, optionally a persona
// that sends through them, and the folder that receives the new mail. It works on the
// server options dialog's working lists only; Finish adds the account to them and
// their pages to the dialog, which puts them in place when it is confirmed.
#pragma once

#include "accounts/MailAccountPages.h"
#include "accounts/ServerPageFields.h"
#include "sessions/ServerRecords.h"
#include "store/FolderMgr.h"
#include "ui/options/WizardDlg.h"
#include "ui/resources/XmlHandlers.h"

#include <cstdint>
#include <string>
#include <wx/treebase.h>

class ServerOptMailData;

namespace MailWizardFlags {
enum SERVERCHOICE : uint32_t { SMTP_ONLY = 0, POP_ONLY = 1, POP_AND_SMTP = 2 };
}

namespace MailWizardResults {
// Which SMTP server the new persona sends through.
enum PERSONASERVER : uint32_t { DEFAULT_SERVER = 0, NEW_SERVER = 1, CHOSEN_SERVER = 2 };
} // namespace MailWizardResults

using MailWizardChoiceRadioBox = EnumRadioBox<MailWizardFlags::SERVERCHOICE>;
using PersonaServerRadioBox = EnumRadioBox<MailWizardResults::PERSONASERVER>;
using SetupPopLoginRadioBox = EnumRadioBox<LoginProtocol::POP>;
using SmtpLoginRadioBox = EnumRadioBox<LoginProtocol::SMTP>;

// The pages; each page's help id is its id.
enum MailWizardPageId : int {
    MAILWIZ_CHOICES = 20723,
    MAILWIZ_POP = 20725,
    MAILWIZ_SMTP = 20729,
    MAILWIZ_PERSONACHOICE = 20734,
    MAILWIZ_PERSONA = 20732,
    MAILWIZ_PERSONASERVER = 20735,
    MAILWIZ_FOLDER = 20727,
    MAILWIZ_DEFFOLDER = 20728,
    MAILWIZ_POPENABLE = 20726,
    MAILWIZ_SMTPDEFAULT = 20730,
    MAILWIZ_FINISH = 20733,
};

struct MailWizardServerData {
    std::string host;
    std::string user;
    std::string password; // plain only while the wizard runs
    bool useSsl = false;  // POP3 only
    uint32_t port = 0;    // typed after the host; 0: the usual port
};

// The record every page of one wizard edits.
class MailWizardData {
public:
    explicit MailWizardData(ServerOptMailData& mail);
    ~MailWizardData();
    MailWizardData(const MailWizardData&) = delete;
    MailWizardData& operator=(const MailWizardData&) = delete;

    bool HasPop() const { return serverChoice != MailWizardFlags::SMTP_ONLY; }
    bool HasSmtp() const { return serverChoice != MailWizardFlags::POP_ONLY; }
    bool HasPersona() const { return HasPop() && createPersona; }
    bool SmtpListEmpty() const;

    // The page after the page as the record stands now; 0 after the last page (and for
    // a page the wizard does not have).
    int GetNextPage(int pageId) const;
    // After Finish: the servers and the persona join the working lists; the items of
    // the new servers' pages (unset for a server not made).
    void CreateAccount(wxTreeItemId& popItem, wxTreeItemId& smtpItem);
    // Overwrites the plain passwords.
    void WipePasswords();

    ServerOptMailData& mailData;
    bool inboxExists;
    MailWizardFlags::SERVERCHOICE serverChoice = MailWizardFlags::POP_AND_SMTP;
    FolderId folder = 0;        // 0: the Inbox
    FolderId defaultFolder = 0; // becomes the Inbox when the store has none
    MailWizardServerData smtp;
    MailWizardServerData pop;
    LoginProtocol::SMTP smtpLoginMethod = LoginProtocol::SMTP(0);
    LoginProtocol::POP popLoginMethod = LoginProtocol::POP(0);
    bool popEnabled = true;
    LoginProtocol::SMTPSSLMODE smtpSslMode = LoginProtocol::SMTPSSLMODE(2);
    bool smtpUsePopLogin = false;
    bool makeSmtpDefault = false;
    bool createPersona = true;
    std::string personaName;
    std::string personaAddress;
    std::string personaFullName;
    std::string personaOrganization;
    std::string personaReplyTo;
    uint32_t personaTypes = 7;
    uint32_t newSignature = 0;
    uint32_t replySignature = 0;
    MailWizardResults::PERSONASERVER personaServer = MailWizardResults::DEFAULT_SERVER;
    uint32_t personaSmtpServer = 0;
};

// Every page routes by the record.
class MailWizardPanelBase : public WizardPanel {
public:
    MailWizardPanelBase(const char* layoutName, int pageId, MailWizardData& data)
        : WizardPanel(layoutName, pageId, pageId, 0), m_data(data)
    {
    }
    int GetNextPageId() const override { return m_data.GetNextPage(GetPageId()); }

protected:
    MailWizardData& m_data;
};

class MailWizardPanelCHOICES : public MailWizardPanelBase {
public:
    enum { ID_CHOICE = 8855 };
    explicit MailWizardPanelCHOICES(MailWizardData& data);
    void UpdateControls() override;
    bool CheckData() override;
};

// The server pages: host, user name and password.
class MailWizardPanelCommon : public WizardServerPage<MailWizardPanelBase, MailWizardData> {
public:
    enum { ID_HOST = 8860, ID_USER = 8862, ID_PASSWORD = 8864, ID_SSL = 8866 };
    MailWizardPanelCommon(const char* layoutName, int pageId, MailWizardData& data, MailWizardServerData& server,
                          bool withSsl);
};

// What the POP3 and SMTP pages both wizards share (MailAccountPages.h) take from this one.
struct MailWizardPageTraits {
    using Data = MailWizardData;
    using ServerPage = MailWizardPanelCommon;
    static constexpr const char* kPopLayout = "DLG_MAILWIZARD_POP";
    static constexpr int kPopPage = MAILWIZ_POP;
    static constexpr const char* kSmtpLayout = "DLG_MAILWIZARD_SMTP";
    static constexpr int kSmtpPage = MAILWIZ_SMTP;
    static constexpr int kSmtpSslModeId = 8872;
    static constexpr int kSmtpUsePopLoginId = 8870;
    static constexpr bool kPopFieldsFirst = true;
    static bool HasPop(const Data& d) { return d.HasPop(); }
    static MailWizardServerData& PopServer(Data& d) { return d.pop; }
    static MailWizardServerData& SmtpServer(Data& d) { return d.smtp; }
    static LoginProtocol::POP& PopLogin(Data& d) { return d.popLoginMethod; }
    static SmtpPageChoices::Record SmtpChoices(Data& d)
    {
        return {d.smtpLoginMethod, d.smtpSslMode, d.smtpUsePopLogin};
    }
};

using MailWizardPanelPOP = MailAccountPopPage<MailWizardPageTraits>;
using MailWizardPanelSMTP = MailAccountSmtpPage<MailWizardPageTraits>;

// A yes/no question over one flag of the record.
class MailWizardPanelBoolBase : public MailWizardPanelBase {
public:
    enum { ID_CHOICE = 8867, ID_YES = 8868, ID_NO = 8869 };
    MailWizardPanelBoolBase(const char* layoutName, int pageId, MailWizardData& data, bool& flag)
        : MailWizardPanelBase(layoutName, pageId, data), m_flag(flag)
    {
    }
    void UpdateControls() override;
    bool CheckData() override;

private:
    bool& m_flag;
};

class MailWizardPanelPERSONACHOICE : public MailWizardPanelBoolBase {
public:
    explicit MailWizardPanelPERSONACHOICE(MailWizardData& data);
};

class MailWizardPanelPERSONA : public MailWizardPanelBase {
public:
    enum {
        ID_NAME = 8879,
        ID_ADDRESS = 8880,
        ID_FULLNAME = 8881,
        ID_ORGANIZATION = 8882,
        ID_REPLYTO = 8883,
        ID_NEWSIG_LABEL = 8884,
        ID_NEWSIG = 8885,
        ID_REPLYSIG_LABEL = 8886,
        ID_REPLYSIG = 8887,
        ID_TYPE0 = 8888,
        ID_TYPE1 = 8889,
        ID_TYPE2 = 8890,
    };
    explicit MailWizardPanelPERSONA(MailWizardData& data);
    void OnWindowCreated() override;
    void UpdateControls() override;
    bool CheckData() override;
};

class MailWizardPanelPERSONASERVER : public MailWizardPanelBase {
public:
    enum { ID_CHOICE = 8891, ID_SERVER_LABEL = 8895, ID_SERVER = 8896 };
    explicit MailWizardPanelPERSONASERVER(MailWizardData& data);
    void OnWindowCreated() override;
    void UpdateControls() override;
    bool CheckData() override;
    virtual void UpdateEnabling();
};

// A folder chooser with its Browse and New Folder buttons.
class MailWizardPanelFolderBase : public MailWizardPanelBase {
public:
    enum { ID_TEXT = 8874, ID_FOLDER = 8875, ID_BROWSE = 8876, ID_NEW = 8877 };
    MailWizardPanelFolderBase(const char* layoutName, int pageId, MailWizardData& data);

protected:
    FolderId ChosenFolder() const;
};

class MailWizardPanelFOLDER : public MailWizardPanelFolderBase {
public:
    explicit MailWizardPanelFOLDER(MailWizardData& data);
    void OnWindowCreated() override;
    bool CheckData() override;
};

// The store has no Inbox yet: the folder chosen here becomes it.
class MailWizardPanelDEFFOLDER : public MailWizardPanelFolderBase {
public:
    explicit MailWizardPanelDEFFOLDER(MailWizardData& data);
    void OnWindowCreated() override;
    bool Validate() override;
    bool CheckData() override;
};

class MailWizardPanelPOPENABLE : public MailWizardPanelBase {
public:
    enum { ID_ENABLED = 8873 };
    explicit MailWizardPanelPOPENABLE(MailWizardData& data);
    void UpdateControls() override;
    bool CheckData() override;
};

class MailWizardPanelSMTPDEFAULT : public MailWizardPanelBoolBase {
public:
    enum { ID_CURRENT = 8878 };
    explicit MailWizardPanelSMTPDEFAULT(MailWizardData& data);
    void OnWindowCreated() override;
};

class MailWizardPanelFINISH : public MailWizardPanelBase {
public:
    enum {
        ID_POP_HOST = 8897,
        ID_POP_USER = 8898,
        ID_POP_FOLDER = 8899,
        ID_SMTP_HOST = 8900,
        ID_SMTP_DEFAULT = 8901,
        ID_PERSONA_NAME = 8902,
        ID_PERSONA_ADDRESS = 8903,
        ID_PERSONA_SERVER = 8904,
    };
    explicit MailWizardPanelFINISH(MailWizardData& data);
    void UpdateControls() override;
};

class MailWizardDlg : public WizardDlg {
public:
    MailWizardDlg(wxWindow* parent, ServerOptMailData& mail);
    ~MailWizardDlg() override;

    MailWizardData& GetData() { return m_data; }

private:
    MailWizardData m_data;
};

// Runs the wizard modally over the server options dialog on its working lists; on
// Finish creates the account there and returns true with the items of the new
// servers' pages (an item stays unset for a server not made).
bool RunMailWizardDlg(wxWindow* parent, ServerOptMailData& mail, wxTreeItemId& popItem, wxTreeItemId& smtpItem);
