/*
 * Runs the three pages that collect a news server and then adds it to the caller's lists. The
 * pages share one NewNewsServerData: UpdateControls shows the record, and CheckData writes the
 * controls back into it. The host page leads to the plan page, or straight to the summary when the
 * list was empty at the start. The list and plan stay untouched by the pages;
 * NewNewsServerDlg::CreateServer changes them, and it must run after the pages have filled the
 * record.
 */
#include "accounts/NewsServerWizard.h"
#include "accounts/HostField.h"

#include "base/StringUtil.h"
#include "base/TextFit.h"
#include "base/UiStrings.h"
#include "platform/SecuritySupport.h"
#include "sessions/ui/NewsServerEnums.h"
#include "ui/controls/Controls.h"

#include <wx/event.h>

namespace newsserverwizard {

enum : uint32_t {
    IDS_PLAN_UNTICKED = 11935,
    IDS_PLAN_FRONT = 11938,
    IDS_PLAN_END = 11939,
    IDS_WIZ_NO_USER = 12325,
    IDS_WIZ_NO_HOST = 12366,
};
// Each number serves both as the page's id and as its help id, so GetNextPageId must return one of
// these.
enum { PAGE_HOST = 20778, PAGE_PLAN = 20508, PAGE_FINISH = 20434 };
// These controls are enabled and disabled together by the login method; Validate relies on that
// state for the user name.
constexpr int kWizLoginControls[] = {8527, NewNewsServerPanelHOST::ID_USERNAME, 8529, NewNewsServerPanelHOST::ID_PASSWORD,
                                  8531};
constexpr int kPlanSummary[] = {8532, NewNewsServerPanelFINISH::ID_RETRIEVE, 8537, NewNewsServerPanelFINISH::ID_POST};
// The limits apply twice: to the edit fields in OnWindowCreated and to the text CheckData stores.
// Keep both uses on the same constants.
constexpr size_t kHostMax = 256;
constexpr size_t kUserMax = 80;

} // namespace newsserverwizard

using namespace newsserverwizard;

// ---- HOST ----

NewNewsServerPanelHOST::NewNewsServerPanelHOST(NewNewsServerData& data)
    : WizardPanel("DLG_NEWSSERVERPANEL_HOST", PAGE_HOST, PAGE_HOST, PAGE_FINISH), m_data(data)
{
    Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) { e.Skip(); UpdateEnabling(); }, ID_LOGIN);
}

void NewNewsServerPanelHOST::OnWindowCreated()
{
    if (auto* host = FindControlOf<FEdit>(ID_HOST))
        host->Setup(false, true, int(kHostMax));
    if (auto* user = FindControlOf<FEdit>(ID_USERNAME))
        user->Setup(false, true, int(kUserMax));
    // Blanks may belong to a password: it is taken as typed.
    if (auto* password = FindControlOf<FEdit>(ID_PASSWORD))
        password->Setup(false, false, int(kUserMax));
}

// The login method must be selected before UpdateEnabling runs, because that reads the radio box
// and not the record.
void NewNewsServerPanelHOST::UpdateControls()
{
    SetEditText(ID_HOST, JoinHostPort(m_data.host, m_data.port), int(kHostMax));
    SetCheck(ID_SSL, m_data.useSsl);
    if (auto* login = FindControlOf<NntpLoginRadioBox>(ID_LOGIN)) {
        // No server is made with a method that can only fail at every connection.
        login->EnableValue(LoginProtocol::NNTP_GENERIC, IsSecuritySupportAvailable());
        login->SelectEnum(m_data.loginProtocol);
    }
    SetEditText(ID_USERNAME, m_data.username, int(kUserMax));
    SetEditText(ID_PASSWORD, m_data.password, int(kUserMax));
    UpdateEnabling();
}

// Methods 1 and 2 take a user name and password. A missing box counts as 0 and nothing selected as
// a negative value; both disable the login controls.
void NewNewsServerPanelHOST::UpdateEnabling()
{
    auto* login = FindControlOf<NntpLoginRadioBox>(ID_LOGIN);
    int method = login ? login->GetSelectedValue() : 0;
    EnableControls(kWizLoginControls, std::size(kWizLoginControls), method == 1 || method == 2);
}

// Checks stop at the first failure: blank host, host text that does not split, then user name. An
// empty password passes.
bool NewNewsServerPanelHOST::Validate()
{
    if (Trim(GetControlText(ID_HOST)).empty()) {
        ComplainAndFocus(ID_HOST, IDS_WIZ_NO_HOST);
        return false;
    }
    if (ReadHostField(*this, ID_HOST).error)
        return false;
    // A disabled field belongs to a method without login, so its blank text must not hold up the
    // page.
    wxWindow* user = FindControl(ID_USERNAME);
    if (user && user->IsEnabled() && Trim(GetControlText(ID_USERNAME)).empty()) {
        ComplainAndFocus(ID_USERNAME, IDS_WIZ_NO_USER);
        return false;
    }
    return WizardPanel::Validate();
}

bool NewNewsServerPanelHOST::CheckData()
{
    const std::string typed = Trim(GetControlText(ID_HOST)).substr(0, kHostMax);
    HostPortInput input = SplitHostPort(typed);
    // Text that cannot be split is kept whole as the host with port 0, so the typing is not lost
    // from the record.
    m_data.host = input.error ? typed : input.host;
    m_data.port = input.error ? 0 : input.port;
    m_data.useSsl = GetCheck(ID_SSL);
    auto* login = FindControlOf<NntpLoginRadioBox>(ID_LOGIN);
    int method = login ? login->GetSelectedValue() : 0;
    // No selection gives a negative value, which is stored as 0, no login.
    m_data.loginProtocol = LoginProtocol::NNTP(method < 0 ? 0 : method);
    m_data.username = Trim(GetControlText(ID_USERNAME)).substr(0, kUserMax);
    m_data.password = GetControlText(ID_PASSWORD).substr(0, kUserMax);
    return true;
}

// Overrides the fixed next page given to the constructor. With the plan page skipped, the record's
// defaults stand: front and ticked for both uses.
int NewNewsServerPanelHOST::GetNextPageId() const { return m_data.firstServer ? PAGE_FINISH : PAGE_PLAN; }

// ---- PLAN ----

NewNewsServerPanelPLAN::NewNewsServerPanelPLAN(NewNewsServerData& data)
    : WizardPanel("DLG_NEWSSERVERPANEL_PLAN", PAGE_PLAN, PAGE_PLAN, PAGE_FINISH), m_data(data)
{
    // The place chosen for retrieval is offered for posting too; not the reverse.
    Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) {
        // Skip lets other handlers of the event run as well.
        e.Skip();
        auto* retrieve = FindControlOf<NewsPlanPriorityRadioBox>(ID_RETRIEVE);
        auto* post = FindControlOf<NewsPlanPriorityRadioBox>(ID_POST);
        if (retrieve && post)
            post->SelectValue(retrieve->GetSelectedValue());
    }, ID_RETRIEVE);
}

void NewNewsServerPanelPLAN::UpdateControls()
{
    if (auto* retrieve = FindControlOf<NewsPlanPriorityRadioBox>(ID_RETRIEVE))
        retrieve->SelectEnum(m_data.retrievePriority);
    // The box asks the opposite of the record: checked means the server is not ticked in the plan.
    // CheckData inverts it back.
    SetCheck(ID_RETRIEVE_UNTICKED, !m_data.retrieveTicked);
    if (auto* post = FindControlOf<NewsPlanPriorityRadioBox>(ID_POST))
        post->SelectEnum(m_data.postPriority);
    SetCheck(ID_POST_UNTICKED, !m_data.postTicked);
}

bool NewNewsServerPanelPLAN::CheckData()
{
    auto priority = [this](int id) {
        auto* box = FindControlOf<NewsPlanPriorityRadioBox>(id);
        // Only value 1 means the end; a missing box or no selection falls back to the front.
        return box && box->GetSelectedValue() == 1 ? NewsPlan::PRIORITY_END : NewsPlan::PRIORITY_FRONT;
    };
    m_data.retrievePriority = priority(ID_RETRIEVE);
    m_data.retrieveTicked = !GetCheck(ID_RETRIEVE_UNTICKED);
    m_data.postPriority = priority(ID_POST);
    m_data.postTicked = !GetCheck(ID_POST_UNTICKED);
    return true;
}

// ---- FINISH ----

NewNewsServerPanelFINISH::NewNewsServerPanelFINISH(NewNewsServerData& data)
    : WizardPanel("DLG_NEWSSERVERPANEL_FINISH", PAGE_FINISH, PAGE_FINISH, 0), m_data(data)
{
}

// Joins up to two resource texts: the place, then the addition for an unticked server. A server at
// the end and unticked gets IDS_PLAN_END followed by IDS_PLAN_UNTICKED.
std::string NewNewsServerPanelFINISH::PlanText(NewsPlan::PRIORITY priority, bool ticked)
{
    std::string text = Resources::GetString(priority == NewsPlan::PRIORITY_END ? IDS_PLAN_END : IDS_PLAN_FRONT);
    if (!ticked)
        text += Resources::GetString(IDS_PLAN_UNTICKED);
    return text;
}

void NewNewsServerPanelFINISH::UpdateControls()
{
    SetControlTextFitted(ID_HOST, JoinHostPort(m_data.host, m_data.port), FIT_End);
    uint32_t login = m_data.loginProtocol == 1   ? IDS_NNTP_LOGIN_USER
                     : m_data.loginProtocol == 2 ? IDS_NNTP_LOGIN_GENERIC
                                                 : IDS_NNTP_LOGIN_NONE;
    SetControlTextRes(ID_LOGIN, login);
    // The plan page was not shown for a first server, so its summary lines are hidden and not
    // filled.
    if (m_data.firstServer) {
        ShowEnableControls(kPlanSummary, std::size(kPlanSummary), false);
        return;
    }
    SetControlTextLiteral(ID_RETRIEVE, PlanText(m_data.retrievePriority, m_data.retrieveTicked));
    SetControlTextLiteral(ID_POST, PlanText(m_data.postPriority, m_data.postTicked));
}

// ---- the wizard ----

NewNewsServerDlg::NewNewsServerDlg(wxWindow* parent, NewsServers& list)
    : WizardDlg(parent, "DLG_WIZARD", 11792, PRM_View_NewNewsServerPosition, PRM_View_NewNewsServerSize),
      m_data(list)
{
    AddPage(new NewNewsServerPanelHOST(m_data));
    AddPage(new NewNewsServerPanelPLAN(m_data));
    AddPage(new NewNewsServerPanelFINISH(m_data));
}

// Each call adds another server, so call it once per confirmed wizard.
void NewNewsServerDlg::CreateServer(NewsServer& out, NewsPlan& plan, std::vector<uint32_t>& newServers)
{
    // Text typed before the user switched back to no login is still in the record. It must go
    // before MakeServerName, which takes the user name.
    if (m_data.loginProtocol == LoginProtocol::NNTP_NONE) {
        m_data.username.clear();
        m_data.password.clear();
    }
    std::string name = MakeServerName(m_data.list, m_data.host, m_data.username);
    NewsServer server = m_data.list.CreateServer(name, m_data.host, m_data.useSsl, m_data.loginProtocol,
                                                 m_data.username, !m_data.password.empty(), m_data.password);
    // Port 0 means none was typed, so the server's port is left as CreateServer set it.
    if (m_data.port)
        server.SetPort(true, m_data.port);
    // The plan refers to the server by uid, which exists only once the list has created it.
    plan.AddServer(server.GetUid(), m_data.retrievePriority, m_data.retrieveTicked, m_data.postPriority,
                   m_data.postTicked);
    newServers.push_back(server.GetUid());
    out = server;
}
