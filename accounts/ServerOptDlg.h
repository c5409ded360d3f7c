// The server options dialog: a heading page for each kind of server with one page per
// server below it. It works on copies of the server lists and of the default news
// plan; OK and Apply put the copies in place, Cancel drops them.
#pragma once

#include "accounts/ServerPages.h"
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
    // The page must exist: it removes its server (with the flag) and then goes.
    bool RemoveServerPage(uint32_t uid, bool flag);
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

// The mail half of the dialog (the POP3 and SMTP lists and their headings, the mail
// wizard). Until it is built the stand-in adds no headings and has no wizard: the
// Add menu's mail item is disabled.
class ServerOptMailData {
public:
    virtual ~ServerOptMailData() = default;
    virtual ServersParentPanel* GetPopHeading() { return nullptr; }
    virtual ServersParentPanel* GetSmtpHeading() { return nullptr; }
    virtual bool HasMailWizard() { return false; }
    // True when the user finished the wizard; the items of the pages it added.
    virtual bool RunMailWizard(wxWindow*, wxTreeItemId& popItem, wxTreeItemId& smtpItem)
    {
        popItem = smtpItem = wxTreeItemId();
        return false;
    }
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
