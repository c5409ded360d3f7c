/*
 * Leads the user through the set-up pages, which all fill one shared SetupWizardData. A page shows
 * the record in UpdateControls and stores its input in CheckData, and the route table then picks
 * the next page from the record as it stands. The choices page therefore steers the rest: its
 * news, mail and receive flags decide which server, identity and follow-up pages appear. The
 * server pages hand references to their part of the record to a common base, and the identity
 * pages share one class told apart by two flags. The passwords are wiped when the record is
 * destroyed.
 */
#include "accounts/SetupWizard.h"

#include "accounts/HostField.h"
#include "accounts/MailWizard.h"
#include "accounts/WizardRoute.h"
#include "base/Address.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "platform/SecuritySupport.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ui/MailServerEnums.h"
#include "sessions/ui/NewsServerEnums.h"
#include "settings/Params.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"

#include <iterator>
#include <wx/app.h>

namespace setupwizard {

enum : uint32_t {
    IDS_SETUP_TITLE = 12365,
    IDS_SETUP_CANCEL = 12367,
    IDS_SETUP_BAD_ADDRESS = 12368,
    IDS_SETUP_NOTHING = 12369,
};
// Both limits are used twice, for the edits in OnWindowCreated and for cutting the text in
// CheckData, and the two must agree.
constexpr size_t kSetupAddressMax = 256;
constexpr size_t kSetupFullNameMax = 80;
// Handed to the common server page as the group that only counts with a log-in.
constexpr int kSetupLoginControls[] = {8742, SetupWizardPanelCommon::ID_USERNAME, 8744,
                                       SetupWizardPanelCommon::ID_PASSWORD, 8746};
// Disabled together when the news identity is to be the same as the mail identity.
constexpr int kSetupNewsIdentityControls[] = {SetupWizardPanelIdentity::ID_NEWS_ADDRESS,
                                              SetupWizardPanelIdentity::ID_NEWS_NAME, 8769, 8770};
// The values 0, 1 and 2 are used as plain numbers in the choices page's UpdateControls and
// CheckData, so a change here has to be made there too.
constexpr RadioGroupRow kSetupMailChoice[] = {
    {0, SetupWizardPanelCHOICES::ID_NO_MAIL}, {1, SetupWizardPanelCHOICES::ID_SEND}, {2, SetupWizardPanelCHOICES::ID_RECEIVE}};

// Radio boxes: value → layout id of the item.
const EnumItem kSetupNntpLogin[] = {{0, 8749}, {1, 8750}, {2, 8751}};
const EnumItem kSetupMailToUrls[] = {{0, 8772}, {1, 8773}};
const EnumItem kSetupGetGroups[] = {{0, 8775}, {1, 8776}};
// The registrars are global objects, built in the order they stand in, so the tables they read
// have to stay above them.
EnumRadioBoxXmlRegistrar<LoginProtocol::NNTP> g_setupNntpLogin("EnumRadioBoxSetupNntpLoginProtocol",
                                                               MakeEnumTable(kSetupNntpLogin));
EnumRadioBoxXmlRegistrar<SetupResults::MAILTOURLS> g_setupMailToUrls("EnumRadioBoxMailToUrls",
                                                                     MakeEnumTable(kSetupMailToUrls));
EnumRadioBoxXmlRegistrar<SetupResults::GETGROUPS> g_setupGetGroups("EnumRadioBoxGetGroups",
                                                                   MakeEnumTable(kSetupGetGroups));

// One row per page in the order they follow each other; a row is taken when its
// condition holds for the record as it stands.
const WizardRoute<SetupWizardData> kSetupRoutes[] = {
    {SETUP_INTRO, [](const SetupWizardData&) { return true; }},
    {SETUP_CHOICES, [](const SetupWizardData&) { return true; }},
    {SETUP_NNTP, [](const SetupWizardData& d) { return d.news; }},
    {SETUP_POP, [](const SetupWizardData& d) { return d.receive; }},
    {SETUP_SMTP, [](const SetupWizardData& d) { return d.mail; }},
    {SETUP_IDENTITYBOTH, [](const SetupWizardData& d) { return d.news && d.mail; }},
    {SETUP_IDENTITYUSENET, [](const SetupWizardData& d) { return d.news && !d.mail; }},
    {SETUP_IDENTITYEMAIL, [](const SetupWizardData& d) { return d.mail && !d.news; }},
    {SETUP_MAILTOURLS, [](const SetupWizardData& d) { return d.receive; }},
    {SETUP_GETGROUPS, [](const SetupWizardData& d) { return d.news; }},
    {SETUP_UCHECKS, [](const SetupWizardData&) { return true; }},
    {SETUP_FINISH, [](const SetupWizardData&) { return true; }},
    {0, [](const SetupWizardData&) { return true; }},
};

// Trims before it cuts, so leading blanks do not use up the limit: "  abcd" with a limit of 3
// gives "abc", not "  a".
std::string SetupText(const std::string& text, size_t maxLength) { return Trim(text).substr(0, maxLength); }

} // namespace setupwizard

using namespace setupwizard;

// ---- the record ----

SetupWizardData::SetupWizardData() { updateChecks.LoadFromParams(); }

// Wiping here covers each way the wizard can end, cancelling included, without a call at every
// exit.
SetupWizardData::~SetupWizardData() { WipePasswords(); }

// A server with a password added to the record needs its own line here.
void SetupWizardData::WipePasswords()
{
    WipeSecret(newsServer.password);
    WipeSecret(smtpServer.password);
    WipeSecret(popServer.password);
}

// With news and sending but no receiving, the path is intro, choices, NNTP, SMTP, the identity
// page for both, groups, update checks and finish. With nothing chosen, update checks follow the
// choices directly. The conditions of the identity rows exclude each other, so at most one of them
// is taken, and the closing row with id 0 holds for any record.
int SetupWizardData::GetNextPageId(int pageId) const { return NextWizardPage(kSetupRoutes, pageId, *this); }

// ---- the pages ----

bool SetupWizardPanelBase::CheckAddress(int controlId, const std::string& address)
{
    // An empty address passes, so the user may leave it out; only a text that is there has to be
    // valid.
    if (address.empty() || IsValidAddressList(address.c_str()))
        return true;
    MessageBoxMsg(GetWindow(), wxOK | wxICON_EXCLAMATION, 0, IDS_SETUP_BAD_ADDRESS, address.c_str());
    // The focus is set after the message box has closed, so the user lands in the refused field.
    FocusControl(controlId);
    return false;
}

SetupWizardPanelINTRO::SetupWizardPanelINTRO(SetupWizardData& data)
    : SetupWizardPanelBase("DLG_SETUPPANEL_INTRO", SETUP_INTRO, data)
{
}

// With the focus on the Next button, the keyboard alone is enough to go on.
void SetupWizardPanelINTRO::UpdateControls() { FocusDialogControl(WizardDlg::ID_NEXT); }

SetupWizardPanelCHOICES::SetupWizardPanelCHOICES(SetupWizardData& data)
    : SetupWizardPanelBase("DLG_SETUPPANEL_CHOICES", SETUP_CHOICES, data)
{
}

void SetupWizardPanelCHOICES::OnWindowCreated()
{
    m_group = std::make_unique<RadioGroup>(GetWindow(), kSetupMailChoice, std::size(kSetupMailChoice), false);
}

// The group was built on the page's window and must not outlive it. The other methods therefore
// test m_group before they use it.
void SetupWizardPanelCHOICES::OnClosing() { m_group.reset(); }

void SetupWizardPanelCHOICES::UpdateControls()
{
    SetCheck(ID_NEWS, m_data.news);
    // Receiving is tested first because CheckData sets mail along with it; testing mail first
    // would show choice 2 as choice 1.
    if (m_group)
        m_group->SetValue(m_data.receive ? 2 : m_data.mail ? 1 : 0);
}

bool SetupWizardPanelCHOICES::CheckData()
{
    const bool news = GetCheck(ID_NEWS);
    const int32_t mail = m_group ? m_group->GetValue() : 0;
    // Asks back when neither news nor mail is wanted. Any answer but Yes keeps the user here, and
    // the record is still untouched because it is written only below.
    if (!news && mail != 1 && mail != 2 &&
        MessageBoxMsg(GetWindow(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0, IDS_SETUP_NOTHING) != ID_RESULT_YES)
        return false;
    m_data.news = news;
    // Receiving includes sending: choice 2 sets both flags, choice 1 only mail, and choice 0
    // neither. The routes count on receive never being set without mail.
    m_data.mail = mail == 1 || mail == 2;
    m_data.receive = mail == 2;
    return true;
}

// The braces bind references to the members of server, not copies, so storing the fields writes
// straight into the wizard's record. The record has to exist for as long as the page uses it.
SetupWizardPanelCommon::SetupWizardPanelCommon(const char* layoutName, int pageId, SetupWizardData& data,
                                               SetupServerData& server, bool hasSsl)
    : WizardServerPage(layoutName, pageId, data,
                       {ID_HOST, ID_USERNAME, ID_PASSWORD, ID_SSL, kSetupLoginControls, std::size(kSetupLoginControls)},
                       {server.host, server.username, server.password, server.useSsl, server.port}, hasSsl)
{
}

SetupWizardPanelNNTP::SetupWizardPanelNNTP(SetupWizardData& data)
    : SetupWizardPanelCommon("DLG_SETUPPANEL_NNTP", SETUP_NNTP, data, data.newsServer, true)
{
    // Whether a user name and password count depends on this radio box, so the enabling is worked
    // out again at each change.
    Bind(
        wxEVT_RADIOBOX,
        [this](wxCommandEvent& e) {
            e.Skip();
            UpdateEnabling();
        },
        ID_LOGIN);
}

void SetupWizardPanelNNTP::OnWindowCreated()
{
    SetupWizardPanelCommon::OnWindowCreated();
    // No server is made with a method that can only fail at every connection.
    if (auto* login = FindControlOf<NntpLoginRadioBox>(ID_LOGIN))
        login->EnableValue(LoginProtocol::NNTP_GENERIC, IsSecuritySupportAvailable());
}

void SetupWizardPanelNNTP::UpdateControls()
{
    // Corrects the record itself and not just the display, since OnWindowCreated disables this
    // item when the package is missing and it should not be selected then.
    if (m_data.nntpLoginProtocol == LoginProtocol::NNTP_GENERIC && !IsSecuritySupportAvailable())
        m_data.nntpLoginProtocol = LoginProtocol::NNTP_NONE;
    if (auto* login = FindControlOf<NntpLoginRadioBox>(ID_LOGIN))
        login->SelectEnum(m_data.nntpLoginProtocol);
    FillCommon();
}

bool SetupWizardPanelNNTP::CheckData()
{
    auto* login = FindControlOf<NntpLoginRadioBox>(ID_LOGIN);
    // A negative value means that nothing is selected; the record then keeps the method it had.
    if (login && login->GetSelectedValue() >= 0)
        m_data.nntpLoginProtocol = login->GetSelectedEnum();
    m_fields.Store();
    return true;
}

bool SetupWizardPanelNNTP::NeedsLogin() const
{
    auto* login = FindControlOf<NntpLoginRadioBox>(ID_LOGIN);
    // Methods 1 and 2 need a log-in. Method 0, no selection and a missing box do not.
    return login && login->GetSelectedValue() > 0;
}

SetupWizardPanelIdentity::SetupWizardPanelIdentity(const char* layoutName, int pageId, SetupWizardData& data,
                                                   bool hasMail, bool hasNews)
    : SetupWizardPanelBase(layoutName, pageId, data), m_hasMail(hasMail), m_hasNews(hasNews)
{
}

void SetupWizardPanelIdentity::OnWindowCreated()
{
    // Goes through all four ids whatever the two flags say; an id without an edit in the layout is
    // passed over by the test below.
    for (auto [id, length] : {std::pair<int, size_t>{ID_MAIL_ADDRESS, kSetupAddressMax},
                              {ID_MAIL_NAME, kSetupFullNameMax},
                              {ID_NEWS_ADDRESS, kSetupAddressMax},
                              {ID_NEWS_NAME, kSetupFullNameMax}}) {
        if (auto* edit = FindControlOf<FEdit>(id))
            edit->Setup(false, true, int(length));
    }
}

void SetupWizardPanelIdentity::UpdateControls()
{
    if (m_hasMail) {
        SetEditText(ID_MAIL_ADDRESS, m_data.mailAddress, int(kSetupAddressMax));
        SetEditText(ID_MAIL_NAME, m_data.mailFullName, int(kSetupFullNameMax));
    }
    if (m_hasNews) {
        SetEditText(ID_NEWS_ADDRESS, m_data.newsAddress, int(kSetupAddressMax));
        SetEditText(ID_NEWS_NAME, m_data.newsFullName, int(kSetupFullNameMax));
    }
    // The box for one common identity only makes sense where both identities are on the page.
    if (m_hasMail && m_hasNews)
        SetCheck(ID_SAME, m_data.sameIdentity);
    UpdateEnabling();
}

bool SetupWizardPanelIdentity::CheckData()
{
    // The input is stored before the addresses are checked, so a refused text stays in the record
    // as well as in its field.
    if (m_hasMail) {
        m_data.mailAddress = SetupText(GetControlText(ID_MAIL_ADDRESS), kSetupAddressMax);
        m_data.mailFullName = SetupText(GetControlText(ID_MAIL_NAME), kSetupFullNameMax);
    }
    if (m_hasNews) {
        m_data.newsAddress = SetupText(GetControlText(ID_NEWS_ADDRESS), kSetupAddressMax);
        m_data.newsFullName = SetupText(GetControlText(ID_NEWS_NAME), kSetupFullNameMax);
    }
    if (m_hasMail && m_hasNews)
        m_data.sameIdentity = GetCheck(ID_SAME);
    // The mail address is checked first, so two bad addresses bring one message at a time and the
    // focus goes to the upper check's field.
    if (m_hasMail && !CheckAddress(ID_MAIL_ADDRESS, m_data.mailAddress))
        return false;
    return !m_hasNews || CheckAddress(ID_NEWS_ADDRESS, m_data.newsAddress);
}

SetupWizardPanelIDENTITYBoth::SetupWizardPanelIDENTITYBoth(SetupWizardData& data)
    : SetupWizardPanelIdentity("DLG_SETUPPANEL_PERSONABOTH", SETUP_IDENTITYBOTH, data, true, true)
{
    // The mail address and the check box are the two inputs of UpdateEnabling, so both are
    // watched.
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent& e) {
            e.Skip();
            UpdateEnabling();
        },
        ID_MAIL_ADDRESS);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent& e) {
            e.Skip();
            UpdateEnabling();
        },
        ID_SAME);
}

void SetupWizardPanelIDENTITYBoth::UpdateEnabling()
{
    if (!GetWindow())
        return;
    const bool haveAddress = !Trim(GetControlText(ID_MAIL_ADDRESS)).empty();
    EnableControl(ID_SAME, haveAddress);
    // The tick counts only with a mail address to share. If the address is cleared while the box
    // is ticked, the box is disabled but keeps its tick, and the news fields open; typing an
    // address again closes them.
    const bool same = haveAddress && GetCheck(ID_SAME);
    EnableControls(kSetupNewsIdentityControls, std::size(kSetupNewsIdentityControls), !same);
}

SetupWizardPanelIDENTITYEmail::SetupWizardPanelIDENTITYEmail(SetupWizardData& data)
    : SetupWizardPanelIdentity("DLG_SETUPPANEL_PERSONAEMAIL", SETUP_IDENTITYEMAIL, data, true, false)
{
}

SetupWizardPanelIDENTITYUsenet::SetupWizardPanelIDENTITYUsenet(SetupWizardData& data)
    : SetupWizardPanelIdentity("DLG_SETUPPANEL_PERSONAUSENET", SETUP_IDENTITYUSENET, data, false, true)
{
}

SetupWizardPanelMAILTOURLS::SetupWizardPanelMAILTOURLS(SetupWizardData& data)
    : SetupWizardPanelBase("DLG_SETUPPANEL_MAILTOURLS", SETUP_MAILTOURLS, data)
{
}

void SetupWizardPanelMAILTOURLS::UpdateControls()
{
    if (auto* box = FindControlOf<MailToUrlsRadioBox>(ID_CHOICE))
        box->SelectEnum(m_data.mailtoUrls);
}

bool SetupWizardPanelMAILTOURLS::CheckData()
{
    auto* box = FindControlOf<MailToUrlsRadioBox>(ID_CHOICE);
    // Without a selection the default or earlier choice in the record stands. The groups page does
    // the same.
    if (box && box->GetSelectedValue() >= 0)
        m_data.mailtoUrls = box->GetSelectedEnum();
    return true;
}

SetupWizardPanelGETGROUPS::SetupWizardPanelGETGROUPS(SetupWizardData& data)
    : SetupWizardPanelBase("DLG_SETUPPANEL_GETGROUPS", SETUP_GETGROUPS, data)
{
}

void SetupWizardPanelGETGROUPS::UpdateControls()
{
    if (auto* box = FindControlOf<GetGroupsRadioBox>(ID_CHOICE))
        box->SelectEnum(m_data.getGroups);
}

bool SetupWizardPanelGETGROUPS::CheckData()
{
    auto* box = FindControlOf<GetGroupsRadioBox>(ID_CHOICE);
    if (box && box->GetSelectedValue() >= 0)
        m_data.getGroups = box->GetSelectedEnum();
    return true;
}

SetupWizardPanelUCHECKS::SetupWizardPanelUCHECKS(SetupWizardData& data)
    : SetupWizardPanelBase("DLG_SETUPPANEL_UCHECKS", SETUP_UCHECKS, data)
{
    // The controls of this page are worked by updateChecks in the record, so the page only passes
    // their events on.
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent& e) {
            e.Skip();
            m_data.updateChecks.UpdateEnabling();
        },
        UpdateCheckSettings::ID_CHECK);
    Bind(
        wxEVT_CHOICE,
        [this](wxCommandEvent& e) {
            e.Skip();
            m_data.updateChecks.GetDuration().OnUnitChanged();
        },
        UpdateCheckSettings::ID_PERIOD_UNIT);
    // Not skipped, unlike the two above: the click is fully dealt with here.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_data.updateChecks.EditProxySettings(); },
         UpdateCheckSettings::ID_PROXIES);
}

// updateChecks needs the window before ToControls and FromControls can move values, so it is
// attached as soon as the window exists.
void SetupWizardPanelUCHECKS::OnWindowCreated() { m_data.updateChecks.Attach(GetWindow()); }

void SetupWizardPanelUCHECKS::UpdateControls() { m_data.updateChecks.ToControls(); }

bool SetupWizardPanelUCHECKS::CheckData()
{
    m_data.updateChecks.FromControls();
    return true;
}

SetupWizardPanelFINISH::SetupWizardPanelFINISH(SetupWizardData& data)
    : SetupWizardPanelBase("DLG_SETUPPANEL_FINISH", SETUP_FINISH, data)
{
}

void SetupWizardPanelFINISH::OnWindowCreated()
{
    // The layout carries both texts, and the one that does not apply is taken away: when the group
    // list is wanted, ID_NOT_FETCHING goes and ID_FETCHING stays.
    ShowEnableControl(m_data.WantsGroupList() ? ID_NOT_FETCHING : ID_FETCHING, false);
}

void SetupWizardPanelFINISH::UpdateControls() { FocusDialogControl(WizardDlg::ID_NEXT); }

// ---- the wizard ----

wxBEGIN_EVENT_TABLE(SetupWizard, WizardDlg)
    EVT_BUTTON(wxID_CANCEL, SetupWizard::OnCancel)
wxEND_EVENT_TABLE()

SetupWizard::SetupWizard(wxWindow* parent)
    : WizardDlg(parent, "DLG_WIZARD", IDS_SETUP_TITLE, PRM_View_SetupWizardPosition, PRM_View_SetupWizardSize),
      m_data(std::make_unique<SetupWizardData>())
{
    // All pages share this one record, which the initializer list has already made. The path
    // follows the ids in kSetupRoutes, not the order of these calls, so a new page needs both a
    // call here and a row there.
    SetupWizardData& d = *m_data;
    AddPage(new SetupWizardPanelINTRO(d));
    AddPage(new SetupWizardPanelCHOICES(d));
    AddPage(new SetupWizardPanelNNTP(d));
    AddPage(new SetupWizardPanelPOP(d));
    AddPage(new SetupWizardPanelSMTP(d));
    AddPage(new SetupWizardPanelIDENTITYBoth(d));
    AddPage(new SetupWizardPanelIDENTITYEmail(d));
    AddPage(new SetupWizardPanelIDENTITYUsenet(d));
    AddPage(new SetupWizardPanelMAILTOURLS(d));
    AddPage(new SetupWizardPanelGETGROUPS(d));
    AddPage(new SetupWizardPanelUCHECKS(d));
    AddPage(new SetupWizardPanelFINISH(d));
}

// Defined here, where SetupWizardData is a complete type, as std::unique_ptr needs in order to
// delete it.
SetupWizard::~SetupWizard() = default;

void SetupWizard::OnCancel(wxCommandEvent&)
{
    int answer = MessageBoxMsg(this, wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION, 0, IDS_SETUP_CANCEL);
    // No is the default button, so a hasty Enter returns to the wizard with the input intact.
    if (answer == ID_RESULT_NO)
        return;
    // Yes only closes the wizard; the remaining answer also sets m_exitRequested. Both end with
    // wxID_CANCEL, so this flag is what tells them apart, and it is set before the modal loop
    // ends.
    if (answer != ID_RESULT_YES)
        m_exitRequested = true;
    EndModal(wxID_CANCEL);
}
