// The wizard that adds a news server: host, SSL and login; where the server goes in
// the default news plan (only when other news servers exist); a summary. It works on
// the server options dialog's working copies: nothing outside them changes.
#pragma once

#include "sessions/ServerLists.h"
#include "store/NewsPlan.h"
#include "ui/options/WizardDlg.h"

#include <cstdint>
#include <string>
#include <vector>

struct NewNewsServerData {
    explicit NewNewsServerData(NewsServers& servers) : list(servers), firstServer(servers.GetCount() == 0) {}

    NewsServers& list;
    bool firstServer;
    std::string host;
    uint32_t port = 0;  // typed after the host; 0: the usual port
    bool useSsl = false;
    LoginProtocol::NNTP loginProtocol = LoginProtocol::NNTP_NONE;
    std::string username;
    std::string password;  // plain while the wizard runs
    NewsPlan::PRIORITY retrievePriority = NewsPlan::PRIORITY_FRONT;
    bool retrieveTicked = true;
    NewsPlan::PRIORITY postPriority = NewsPlan::PRIORITY_FRONT;
    bool postTicked = true;
};

class NewNewsServerPanelHOST : public WizardPanel {
public:
    enum { ID_HOST = 8522, ID_LOGIN = 8523, ID_USERNAME = 8528, ID_PASSWORD = 8530, ID_SSL = 8542 };
    explicit NewNewsServerPanelHOST(NewNewsServerData& data);
    void OnWindowCreated() override;
    void UpdateControls() override;
    bool Validate() override;
    bool CheckData() override;
    int GetNextPageId() const override;

private:
    void UpdateEnabling();
    NewNewsServerData& m_data;
};

class NewNewsServerPanelPLAN : public WizardPanel {
public:
    enum { ID_RETRIEVE = 8533, ID_RETRIEVE_UNTICKED = 8536, ID_POST = 8538, ID_POST_UNTICKED = 8541 };
    explicit NewNewsServerPanelPLAN(NewNewsServerData& data);
    void UpdateControls() override;
    bool CheckData() override;

private:
    NewNewsServerData& m_data;
};

class NewNewsServerPanelFINISH : public WizardPanel {
public:
    enum { ID_HOST = 8522, ID_LOGIN = 8523, ID_RETRIEVE = 8533, ID_POST = 8538 };
    explicit NewNewsServerPanelFINISH(NewNewsServerData& data);
    void UpdateControls() override;

    // The plan text of a place and tick.
    static std::string PlanText(NewsPlan::PRIORITY priority, bool ticked);

private:
    NewNewsServerData& m_data;
};

class NewNewsServerDlg : public WizardDlg {
public:
    NewNewsServerDlg(wxWindow* parent, NewsServers& list);

    // After a result of OK: the server joins the list and the plan, its uid is
    // appended to newServers, and out is bound to it.
    void CreateServer(NewsServer& out, NewsPlan& plan, std::vector<uint32_t>& newServers);
    NewNewsServerData& GetData() { return m_data; }

private:
    NewNewsServerData m_data;
};
