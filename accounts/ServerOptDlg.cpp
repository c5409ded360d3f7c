/*
 * Lets the user edit the news, POP3 and SMTP servers on working copies and puts these in place
 * when the dialog commits. A heading panel builds one child page per server in LoadControls and
 * hands its list to the matching server manager in SaveControls. The two mail headings share the
 * lists of one ServerOptMailData, while the news heading keeps its own list, plan and uids of
 * added servers. New servers come from wizards, and the dialog remembers the tree items of their
 * pages so that Cancel can ask before dropping them. A command handler registered during static
 * initialisation opens the dialog.
 */
#include "accounts/ServerOptDlg.h"

#include "accounts/MailWizard.h"
#include "accounts/NewsServerWizard.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/XError.h"
#include "compose/identity/Personas.h"
#include "groups/GetGroups.h"
#include "sessions/ServerMgrs.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "store/DefGroupProps.h"
#include "store/GroupProps.h"
#include "ui/Menus.h"
#include "ui/dialogs/TipDlg.h"

#include <algorithm>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

namespace serveroptdlg {

enum : uint32_t {
    IDS_NEWS_SERVERS = 11789,
    IDS_NEWS_SERVERS_TEXT = 11790,
    IDS_GET_GROUP_LISTS = 12186,
    IDS_CANCEL_ONE_ADDED = 12519,
    IDS_CANCEL_SEVERAL_ADDED = 12520,
};
enum { PAGE_NEWS_SERVER = 20406, HELP_SERVEROPT = 20404 };

// The hook lives in a function-local static, so it is constructed on first use whatever the order
// of static initialisation. It is returned by reference because callers both replace it and call
// it.
GroupListRetrievalHook& RetrievalHook()
{
    static GroupListRetrievalHook hook;
    return hook;
}

} // namespace serveroptdlg

using namespace serveroptdlg;

GroupListRetrievalHook SetGroupListRetrievalHook(GroupListRetrievalHook hook)
{
    // After the swap the parameter holds the previous hook, which goes back to the caller, who can
    // restore it with a second call. Passing an empty function brings StartGetGroups back.
    std::swap(RetrievalHook(), hook);
    return hook;
}

void QueueGroupListRetrieval(const NewsServer& server)
{
    if (RetrievalHook())
        RetrievalHook()(server);
    else
        StartGetGroups(server);
}

// ---- ServersParentPanel ----

ServersParentPanel::ServersParentPanel(int helpId, uint32_t descriptionId, int childPageId, const char* contextMenu,
                                       XmlSetBase& list)
    : PelboOnlyPanel(helpId, helpId, descriptionId, contextMenu), m_list(list), m_childPageId(childPageId)
{
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { EnableAll(); }, CMD_ENABLE_ALL);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { DisableAll(); }, CMD_DISABLE_ALL);
    // Both commands stay enabled whatever the list holds, so SetAllEnabled has to cope with an
    // empty list.
    for (int id : {int(CMD_ENABLE_ALL), int(CMD_DISABLE_ALL)})
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, id);
}

wxTreeItemId ServersParentPanel::AddServerPage(XmlOptionsPanel* page)
{
    // The heading must already be in a dialog's tree, since the dialog is used at once. The page
    // joins the tree before its enabled mark is set, because that mark is shown on its tree item.
    OptionsDlg* dialog = GetTreeDialog();
    wxTreeItemId item = dialog->AddPage(OptionsDlg::ITEM_NESTED, this, page);
    page->SetItemEnabled(page->GetServer().IsEnabled());
    return item;
}

// Walks the direct children of this heading's tree item, so the result follows the tree's order. A
// heading that is not yet in a tree gives an empty result.
std::vector<XmlOptionsPanel*> ServersParentPanel::GetServerPages() const
{
    std::vector<XmlOptionsPanel*> pages;
    OptionsDlg* dialog = GetTreeDialog();
    if (!dialog || !GetTreeItem().IsOk())
        return pages;
    wxTreeCtrl* tree = dialog->GetTree();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(GetTreeItem(), cookie); child.IsOk();
         child = tree->GetNextChild(GetTreeItem(), cookie)) {
        // The cast also filters: a child without a page, or with a page of another type, is left
        // out instead of being returned as null.
        if (auto* page = dynamic_cast<XmlOptionsPanel*>(dialog->GetPage(child)))
            pages.push_back(page);
    }
    return pages;
}

XmlOptionsPanel* ServersParentPanel::FindServerPage(uint32_t uid) const
{
    // The key joins the page kind and the server: uid 7 under the news heading, whose child page
    // id is 20406, is looked up as "20406.7". No match gives null, as does a page of another type.
    return dynamic_cast<XmlOptionsPanel*>(FindChildPage(Format("%d.%lu", m_childPageId, (unsigned long)uid)));
}

bool ServersParentPanel::RemoveServerPage(uint32_t uid, uint32_t companion)
{
    // RemoveItem runs on the page itself, so the page is deleted only afterwards, and pointers to
    // it are dead from then on. If the page refuses, both it and its tree item stay.
    XmlOptionsPanel* page = FindServerPage(uid);
    if (!page || !page->RemoveItem(companion))
        return false;
    GetTreeDialog()->DeletePage(page);
    return true;
}

void ServersParentPanel::SetAllEnabled(bool on)
{
    // The flag is written straight into the working list, so the command does not depend on which
    // pages have been opened.
    for (auto it = m_list.FirstItem(); it != m_list.End(); ++it)
        XmlItem(&m_list, it).SetBool("Enabled", on);
    // Open pages' check boxes follow too, so that storing such a page later cannot
    // undo the command.
    for (XmlOptionsPanel* page : GetServerPages())
        page->SetServerEnabled(on);
    SetModified();
}

// ---- NewsServersPanel ----

NewsServersPanel::NewsServersPanel()
    : ServersParentPanel(IDS_NEWS_SERVERS, IDS_NEWS_SERVERS_TEXT, PAGE_NEWS_SERVER, "SPEEDMENU_NEWSSERVERS",
                         m_servers)
{
    // The request goes through the dialog, not directly to NewItem, because the dialog also
    // records the new page for the Cancel question and selects it. In any other dialog the event
    // is passed on.
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        if (auto* dialog = dynamic_cast<ServerOptDlg*>(GetTreeDialog()))
            dialog->NewNewsServer();
        else
            e.Skip();
    }, ServerOptDlg::CMD_NEW_NEWS_SERVER);
}

void NewsServersPanel::LoadControls()
{
    // The working copy is taken first, as the pages below are built from its entries and not from
    // the manager's.
    NewsServerMgrX::CopyServers(m_servers);
    for (auto it = m_servers.FirstItem(); it != m_servers.End(); ++it)
        AddServerPage(new NewsServerPanel(m_servers.GetItem(it)));
    // The plan comes from the stored default group properties, the same place to which
    // CommitNewsServers writes it back.
    GroupPropsBase defaults;
    defaults.AssignDefaults();
    m_plan = defaults.newsPlan.GetPlan();
}

void NewsServersPanel::SaveControls() { CommitNewsServers(GetDialog(), m_servers, m_newServers, m_plan); }

wxTreeItemId NewsServersPanel::NewItem()
{
    // The wizard sees the working list, including servers added earlier but not yet committed.
    // When it is cancelled, the list stays as it was and the unset item tells NewNewsServer to
    // stop.
    NewNewsServerDlg wizard(GetDialog(), m_servers);
    if (wizard.RunModal() != wxID_OK)
        return wxTreeItemId();
    // The server starts at End(), which is no entry yet, so CreateServer has to run before a page
    // is built from it. It also receives m_newServers, from which the commit later learns whose
    // group lists to offer.
    NewsServer server(&m_servers, m_servers.End());
    wizard.CreateServer(server, m_plan, m_newServers);
    return AddServerPage(new NewsServerPanel(server));
}

void CommitNewsServers(wxWindow* parent, NewsServers& servers, std::vector<uint32_t>& newServers, NewsPlan& plan)
{
    // The servers go in place before the question below, so a retrieval starts when its server is
    // already installed.
    NewsServerMgrX::ReplaceServers(servers);
    std::vector<uint32_t> uids;
    for (auto it = servers.FirstItem(); it != servers.End(); ++it)
        uids.push_back(servers.GetItem(it).GetUid());
    // The plan is matched to the uids now in the list before it is stored, so that it follows
    // servers added or deleted in the dialog.
    plan.SyncServers(uids);
    // The current defaults are read again and only their news plan is replaced, so the other
    // default properties are written back as they were.
    GroupPropsBase defaults;
    defaults.AssignDefaults();
    defaults.newsPlan.SetPlan(plan);
    SetDefaultGroupProps(defaults);
    // Forgets servers that were added and deleted again before this commit. With new servers 5 and
    // 9 and a list of 1 and 9, only 9 is left; if none is left, no question is asked.
    std::erase_if(newServers, [&uids](uint32_t uid) { return std::find(uids.begin(), uids.end(), uid) == uids.end(); });
    if (newServers.empty())
        return;
    // One question for every server added since the last commit; a tip switched off
    // answers yes.
    if (ShowTipDlg(parent, 1, IDS_GET_GROUP_LISTS, IDS_GET_GROUP_LISTS, IDS_GET_GROUP_LISTS) == ID_RESULT_OK) {
        // Going through uids instead of newServers queues the retrievals in the order of the
        // server list.
        for (uint32_t uid : uids) {
            if (std::find(newServers.begin(), newServers.end(), uid) != newServers.end())
                QueueGroupListRetrieval(servers.GetItemByUid(uid));
        }
    }
    // Cleared after a refusal too, otherwise the next Apply would ask about the same servers
    // again.
    newServers.clear();
}

// ---- the mail half ----

namespace serveroptdlg {
enum : uint32_t {
    IDS_POP_SERVERS = 12388,
    IDS_POP_SERVERS_TEXT = 12389,
    IDS_SMTP_SERVERS = 12487,
    IDS_SMTP_SERVERS_TEXT = 12488,
};
enum { PAGE_POP_SERVER = 10386, PAGE_SMTP_SERVER = 10385 };

// The headings' menus offer a new mail account; the dialog runs the wizard.
void BindNewMailAccount(ServersParentPanel& heading, ServerOptMailData& mail)
{
    // The lambda may hold the heading by reference because it is bound to that same heading. The
    // mail data captured below must stay alive as long as update events reach the heading.
    heading.Bind(wxEVT_MENU, [&heading](wxCommandEvent& e) {
        if (auto* dialog = dynamic_cast<ServerOptDlg*>(heading.GetTreeDialog()))
            dialog->NewMailAccount();
        else
            e.Skip();
    }, ServerOptDlg::CMD_NEW_MAIL_ACCOUNT);
    heading.Bind(wxEVT_UPDATE_UI, [&mail](wxUpdateUIEvent& e) { e.Enable(mail.HasMailWizard()); },
                 ServerOptDlg::CMD_NEW_MAIL_ACCOUNT);
}
} // namespace serveroptdlg

PopServersPanel::PopServersPanel(ServerOptMailData& mail)
    : ServersParentPanel(IDS_POP_SERVERS, IDS_POP_SERVERS_TEXT, PAGE_POP_SERVER, "SPEEDMENU_POPSERVERS",
                         mail.GetPopServers()),
      m_mail(mail)
{
    BindNewMailAccount(*this, mail);
}

void PopServersPanel::LoadControls()
{
    PopServers& list = m_mail.GetPopServers();
    for (auto it = list.FirstItem(); it != list.End(); ++it)
        AddServerPage(new PopServerPanel(m_mail, list.GetItem(it)));
}

void PopServersPanel::SaveControls()
{
    PopServerMgrX::ReplaceServers(m_mail.GetPopServers());
    // The parameter is only ever switched off here; without the user's consent its stored value is
    // left alone.
    if (m_mail.GetStopMapi())
        SetParamBool(PRM_MAPI_UseMAPI, false);
}

SmtpServersPanel::SmtpServersPanel(ServerOptMailData& mail)
    : ServersParentPanel(IDS_SMTP_SERVERS, IDS_SMTP_SERVERS_TEXT, PAGE_SMTP_SERVER, "SPEEDMENU_SMTPSERVERS",
                         mail.GetSmtpServers()),
      m_mail(mail)
{
    BindNewMailAccount(*this, mail);
}

void SmtpServersPanel::LoadControls()
{
    SmtpServers& list = m_mail.GetSmtpServers();
    for (auto it = list.FirstItem(); it != list.End(); ++it)
        AddServerPage(new SmtpServerPanel(m_mail, list.GetItem(it)));
    // Comes after the pages are built, because the default marker is set on a page and has to find
    // it.
    SetDefaultServer(SmtpServerMgrX::GetDefaultServer());
}

void SmtpServersPanel::SaveControls()
{
    // The list is installed before the default, which may name a server that was added in this
    // dialog. The personas of the shared mail data are committed here as well, since the POP3
    // heading does not write them.
    SmtpServerMgrX::ReplaceServers(m_mail.GetSmtpServers());
    SmtpServerMgrX::SetDefaultServer(m_defaultUid);
    PersonaMgrX::SetPersonas(m_mail.GetPersonas());
}

void SmtpServersPanel::SetDefaultServer(uint32_t uid)
{
    // Returning early keeps the dialog unmodified when the same server is chosen again.
    if (uid == m_defaultUid)
        return;
    // Uid 0 stands for no default. The old default may have lost its page already, in which case
    // there is no marker to take away.
    if (m_defaultUid != 0) {
        if (XmlOptionsPanel* old = FindServerPage(m_defaultUid))
            old->SetItemDefault(false);
    }
    m_defaultUid = uid;
    // A stored default whose server is gone has no page: it is kept all the same.
    if (XmlOptionsPanel* page = uid ? FindServerPage(uid) : nullptr)
        page->SetItemDefault(true);
    SetModified();
}

void SmtpServersPanel::PickNewDefault(uint32_t uid)
{
    SmtpServers& list = m_mail.GetSmtpServers();
    // The given uid may still be in the list, as when its server is about to be deleted. With
    // servers 3, 7 and 9, giving up 3 makes 7 the default and giving up 7 makes it 3; if 3 is the
    // only server, the result is 0.
    for (auto it = list.FirstItem(); it != list.End(); ++it) {
        uint32_t other = list.GetItem(it).GetUid();
        if (other != uid) {
            SetDefaultServer(other);
            return;
        }
    }
    SetDefaultServer(0);
}

ServerOptMailData::ServerOptMailData()
{
    // The mail copies are made once, here; the mail headings' LoadControls only build pages from
    // them, unlike the news heading, which copies its list while loading.
    SmtpServerMgrX::CopyServers(m_smtpList);
    PopServerMgrX::CopyServers(m_popList);
    PersonaMgrX::GetPersonas(m_personas);
    m_popHeading = new PopServersPanel(*this);
    m_smtpHeading = new SmtpServersPanel(*this);
}

ServerOptMailData::~ServerOptMailData()
{
    if (m_headingsOwned) {
        delete m_popHeading;
        delete m_smtpHeading;
    }
}

bool ServerOptMailData::HasPopServers() const { return m_popList.FirstItem() != m_popList.End(); }

wxTreeItemId ServerOptMailData::AddPopServerPage(const PopServer& server)
{
    return m_popHeading->AddServerPage(new PopServerPanel(*this, server));
}

wxTreeItemId ServerOptMailData::AddSmtpServerPage(const SmtpServer& server)
{
    wxTreeItemId item = m_smtpHeading->AddServerPage(new SmtpServerPanel(*this, server));
    // The new server may already be the default (the first of an empty list).
    if (server.GetUid() == m_smtpHeading->GetDefaultUid()) {
        // SetDefaultServer may have run before this page existed and found nothing to mark.
        // Calling it again would return early because the uid is already the default, so the
        // marker is set on the page directly.
        if (XmlOptionsPanel* page = m_smtpHeading->FindServerPage(server.GetUid()))
            page->SetItemDefault(true);
    }
    return item;
}

bool ServerOptMailData::HasMailWizard() const { return true; }

bool ServerOptMailData::RunMailWizard(wxWindow* parent, wxTreeItemId& popItem, wxTreeItemId& smtpItem)
{
    return RunMailWizardDlg(parent, *this, popItem, smtpItem);
}

// ---- ServerOptDlg ----

ServerOptDlg::ServerOptDlg(wxWindow* parent, std::unique_ptr<ServerOptMailData> mail)
    : DynamicConfigDlg(parent, "DLG_SERVEROPT", HELP_SERVEROPT, PRM_View_ServerOptionsState,
                       PRM_View_ServerOptionsPosition, PRM_View_ServerOptionsSize),
      m_mail(mail ? std::move(mail) : std::make_unique<ServerOptMailData>())
{
    m_newsPage = new NewsServersPanel;
    AddPage(ITEM_CATEGORY, nullptr, m_newsPage);
    AddMeasureLayout("DLG_SERVEROPT_NEWSSERVER");
    if (ServersParentPanel* pop = m_mail->GetPopHeading()) {
        AddPage(ITEM_CATEGORY, nullptr, pop);
        AddMeasureLayout("DLG_CONFIG_POPSERVER");
    }
    if (ServersParentPanel* smtp = m_mail->GetSmtpHeading()) {
        AddPage(ITEM_CATEGORY, nullptr, smtp);
        AddMeasureLayout("DLG_CONFIG_SMTPSERVER");
    }
    // The page tree owns both headings from here on. Without this call the destructor of the mail
    // data would delete them a second time.
    m_mail->HeadingsAdopted();
    Bind(wxEVT_BUTTON, &ServerOptDlg::OnNewButton, this, ID_EDIT_ADD);
    Bind(wxEVT_BUTTON, &ServerOptDlg::OnCancelButton, this, wxID_CANCEL);
    // The New button's popup menu sends its commands to the dialog itself, so they are bound here
    // as well as on the headings.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { NewNewsServer(); }, CMD_NEW_NEWS_SERVER);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { NewMailAccount(); }, CMD_NEW_MAIL_ACCOUNT);
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnRename(e); }, CMD_RENAME);
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnDelete(e); }, CMD_DELETE);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, CMD_NEW_NEWS_SERVER);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_mail->HasMailWizard()); }, CMD_NEW_MAIL_ACCOUNT);
}

// The menu is used only as a popup and belongs to no menu bar, so it has to be deleted here; it is
// null if the New button was never used.
ServerOptDlg::~ServerOptDlg() { delete m_newMenu; }

void ServerOptDlg::AddNewPage(const wxTreeItemId& item)
{
    // A wizard may leave an item unset when it did not make that server, and such an item must not
    // count as an added page.
    if (item.IsOk())
        m_newPages.insert(item.GetID());
}

void ServerOptDlg::NewNewsServer()
{
    wxTreeItemId item = m_newsPage->NewItem();
    if (!item.IsOk())
        return;
    AddNewPage(item);
    SelectItem(item);
    SetModified();
}

void ServerOptDlg::NewMailAccount()
{
    wxTreeItemId popItem, smtpItem;
    if (!m_mail->RunMailWizard(this, popItem, smtpItem))
        return;
    // Either item may be unset. An account with both servers counts as two added pages, so Cancel
    // then asks the question for several servers; the POP3 page is preferred for selection.
    AddNewPage(popItem);
    AddNewPage(smtpItem);
    if (popItem.IsOk())
        SelectItem(popItem);
    else if (smtpItem.IsOk())
        SelectItem(smtpItem);
    SetModified();
}

void ServerOptDlg::OnNewButton(wxCommandEvent&)
{
    // Loaded on the first click and kept for later ones; if loading fails, the next click tries
    // again.
    if (!m_newMenu)
        m_newMenu = Resources::LoadMenu("SPEEDMENU_SERVEROPT_NEW");
    wxWindow* button = FindControl(ID_EDIT_ADD);
    if (!m_newMenu || !button)
        return;
    // The rectangle is relative to the button's parent and PopupMenu expects positions relative to
    // the dialog, so the two agree as long as the button is a direct child. The menu opens at the
    // button's top right corner.
    wxRect rect = button->GetRect();
    PopupMenu(m_newMenu, wxPoint(rect.GetRight(), rect.GetTop()));
}

bool ServerOptDlg::ConfirmCancel()
{
    if (m_newPages.empty())
        return true;
    // The set holds pages added since the last commit and still present: one gives the singular
    // text, two or more the plural. No is the default button, so pressing Enter by reflex keeps
    // the additions.
    uint32_t question = m_newPages.size() == 1 ? IDS_CANCEL_ONE_ADDED : IDS_CANCEL_SEVERAL_ADDED;
    return MessageBoxMsg(this, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0, question) == ID_RESULT_YES;
}

void ServerOptDlg::OnCancelButton(wxCommandEvent& event)
{
    // Skipping hands the click on to the base class's handling, which closes the dialog; without
    // it the dialog stays open.
    if (ConfirmCancel())
        event.Skip();
}

void ServerOptDlg::ApplyChanges()
{
    CommitParams();
    // What was added is now committed, so a Cancel after Apply no longer asks about it.
    m_newPages.clear();
}

// A page deleted again must leave the set, or Cancel would go on asking about a server that is
// gone. Erasing the id of a page that was not newly added does nothing.
void ServerOptDlg::OnPageDeleted(OptionsPanel* page) { m_newPages.erase(page->GetTreeItem().GetID()); }

int RunServerOptions(wxWindow* parent)
{
    ServerOptDlg dialog(parent);
    return dialog.RunModal();
}

// ---- the command ----

ServerOptCmdEvtHandler::ServerOptCmdEvtHandler()
{
    Bind(wxEVT_MENU, &ServerOptCmdEvtHandler::OnServerOptions, this, CMD_SERVER_OPTIONS);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, CMD_SERVER_OPTIONS);
}

void ServerOptCmdEvtHandler::OnServerOptions(wxCommandEvent&) { RunServerOptions(wxTheApp->GetTopWindow()); }

namespace serveroptdlg {

// Fifth in the start-up order: NZB, folder schemes, composition, update, server options.
struct RegisterHandler {
    RegisterHandler()
    {
        // Runs while g_registerHandler is being initialised, which is too early to create event
        // handlers, so a maker is registered and the handler comes into being when it is called.
        RegisterGlobalCmdHandlerMaker(5, []() -> GlobalCmdEvtHandler* { return new ServerOptCmdEvtHandler; });
    }
} g_registerHandler;

} // namespace serveroptdlg
