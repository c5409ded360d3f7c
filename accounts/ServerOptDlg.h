// The server options dialog: a heading page for each kind of server with one page per
// server below it. It works on copies of the server lists and of the default news
// plan; OK and Apply put the copies in place, Cancel drops them.
#pragma once

#include "accounts/ServerPages.h"
#include "compose/identity/Personas.h"
#include "sessions/ServerLists.h"
#include "store/NewsPlan.h"
#include "ui/CommandIds.h"
#include "ui/GlobalCmd.h"
#include "ui/options/DynamicConfigDlg.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class ServerOptDlg;

// The heading page of one working server list.
class ServersParentPanel : public PelboOnlyPanel {
public:
    enum { CMD_ENABLE_ALL = CM_ENABLEALLSERVERS, CMD_DISABLE_ALL = CM_DISABLEALLSERVERS };

    ServersParentPanel(int helpId, uint32_t descriptionId, int childPageId, const char* contextMenu,
                       XmlSetBase& list);

    // Below this heading, marked by the server's "Enabled".
    wxTreeItemId AddServerPage(XmlOptionsPanel* page);
    XmlOptionsPanel* FindServerPage(uint32_t uid) const;
    // The page must exist: it removes its server (with the uid of a server of the other
    // kind deleted together with it, 0 for none) and then goes.
    bool RemoveServerPage(uint32_t uid, uint32_t companion);
    // Makes a new server and returns its page's item; none here.
    virtual wxTreeItemId NewItem() { return wxTreeItemId(); }
    void EnableAll() { SetAllEnabled(true); }
    void DisableAll() { SetAllEnabled(false); }
    std::vector<XmlOptionsPanel*> GetServerPages() const;

protected:
    XmlSetBase& m_list;
    int m_childPageId;

private:
    void SetAllEnabled(bool on);
};

class ServerOptMailData;

// The heading page of the POP3 servers.
class PopServersPanel : public ServersParentPanel {
public:
    explicit PopServersPanel(ServerOptMailData& mail);
    void LoadControls() override;  // one page per server of the working list
    void SaveControls() override;  // the working list (and "UseMAPI" when asked to stop it)

private:
    ServerOptMailData& m_mail;
};

// The heading page of the SMTP servers; it keeps which one is the default.
class SmtpServersPanel : public ServersParentPanel {
public:
    explicit SmtpServersPanel(ServerOptMailData& mail);
    void LoadControls() override;  // one page per server, then the stored default
    void SaveControls() override;  // the working list, the default, the personas

    uint32_t GetDefaultUid() const { return m_defaultUid; }
    // Moves the default marker; the dialog is changed unless uid already was the default.
    void SetDefaultServer(uint32_t uid);
    // The first server of the list other than uid becomes the default (0 when none).
    void PickNewDefault(uint32_t uid);

private:
    ServerOptMailData& m_mail;
    uint32_t m_defaultUid = 0;
};

// The mail half of the dialog: working copies of the SMTP, POP3 and persona lists made
// when the dialog is built, the two mail heading pages, the mail-account wizard.
class ServerOptMailData {
public:
    ServerOptMailData();
    ~ServerOptMailData();

    // The dialog adds both headings to its page tree, which then owns them; until it
    // has (the data made without a dialog), they are deleted with the data.
    ServersParentPanel* GetPopHeading() { return m_popHeading; }
    ServersParentPanel* GetSmtpHeading() { return m_smtpHeading; }
    void HeadingsAdopted() { m_headingsOwned = false; }
    PopServersPanel& GetPopServersPanel() { return *m_popHeading; }
    SmtpServersPanel& GetSmtpServersPanel() { return *m_smtpHeading; }

    PopServers& GetPopServers() { return m_popList; }
    SmtpServers& GetSmtpServers() { return m_smtpList; }
    Personas& GetPersonas() { return m_personas; }
    bool HasPopServers() const;
    // The default SMTP server of the dialog (0 for none).
    uint32_t GetDefaultSmtpUid() const { return m_smtpHeading->GetDefaultUid(); }
    void SetDefaultSmtpServer(uint32_t uid) { m_smtpHeading->SetDefaultServer(uid); }
    // Set when the user agreed to stop sending through the system's mail interface;
    // committing then switches "UseMAPI" off.
    bool GetStopMapi() const { return m_stopMapi; }
    void SetStopMapi(bool on) { m_stopMapi = on; }

    // The page of a server already in the working list, hung below its heading; its
    // tree item.
    wxTreeItemId AddPopServerPage(const PopServer& server);
    wxTreeItemId AddSmtpServerPage(const SmtpServer& server);

    bool HasMailWizard() const;
    // Runs the mail-account wizard over the dialog; true when the user finished it and
    // the new servers are in the working lists, with the items of their pages (each
    // unset when that server was not made).
    bool RunMailWizard(wxWindow* parent, wxTreeItemId& popItem, wxTreeItemId& smtpItem);

private:
    SmtpServers m_smtpList;
    PopServers m_popList;
    Personas m_personas;
    PopServersPanel* m_popHeading;
    SmtpServersPanel* m_smtpHeading;
    bool m_stopMapi = false;
    bool m_headingsOwned = true;
};

class NewsServersPanel : public ServersParentPanel {
public:
    NewsServersPanel();
    void LoadControls() override;   // the working copies and one page per server
    void SaveControls() override;   // commits them
    wxTreeItemId NewItem() override;

    NewsServers& GetServers() { return m_servers; }
    NewsPlan& GetPlan() { return m_plan; }
    const std::vector<uint32_t>& GetNewServers() const { return m_newServers; }

private:
    NewsServers m_servers;
    NewsPlan m_plan;
    std::vector<uint32_t> m_newServers;
};

// Puts the working news servers and plan in place; offers the group lists of the
// servers added since the last commit (then forgotten, whatever the answer).
void CommitNewsServers(wxWindow* parent, NewsServers& servers, std::vector<uint32_t>& newServers, NewsPlan& plan);

// Queues the retrieval of a server's whole group list (the group-list task); a hook,
// when one is set, takes its place.
using GroupListRetrievalHook = std::function<void(const NewsServer& server)>;
GroupListRetrievalHook SetGroupListRetrievalHook(GroupListRetrievalHook hook);
void QueueGroupListRetrieval(const NewsServer& server);

class ServerOptDlg : public DynamicConfigDlg {
public:
    enum {
        CMD_NEW_NEWS_SERVER = CM_NEWNEWSSERVER,
        CMD_NEW_MAIL_ACCOUNT = CM_NEWMAILACCOUNT,
        CMD_RENAME = CM_RENAMESERVER,
        CMD_DELETE = CM_DELETESERVER
    };

    // Builds the dialog; RunServerOptions also runs it.
    explicit ServerOptDlg(wxWindow* parent, std::unique_ptr<ServerOptMailData> mail = nullptr);
    ~ServerOptDlg() override;

    void ApplyChanges() override;
    void OnPageDeleted(OptionsPanel* page) override;

    void NewNewsServer();
    void NewMailAccount();
    // Cancel: asks first when servers were added since the last commit; true when the
    // dialog may close.
    bool ConfirmCancel();

    NewsServersPanel* GetNewsPage() const { return m_newsPage; }
    ServerOptMailData& GetMailData() { return *m_mail; }
    const std::set<wxTreeItemId::Type>& GetNewPages() const { return m_newPages; }

private:
    void AddNewPage(const wxTreeItemId& item);
    void OnNewButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);

    std::unique_ptr<ServerOptMailData> m_mail;
    NewsServersPanel* m_newsPage = nullptr;
    wxMenu* m_newMenu = nullptr;
    std::set<wxTreeItemId::Type> m_newPages;
};

int RunServerOptions(wxWindow* parent);

// Serves command CM_SERVEROPT (Servers…) for the whole run.
class ServerOptCmdEvtHandler : public GlobalCmdEvtHandler {
public:
    enum { CMD_SERVER_OPTIONS = CM_SERVEROPT };
    ServerOptCmdEvtHandler();

private:
    void OnServerOptions(wxCommandEvent& event);
};
