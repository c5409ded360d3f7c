/*
 * Builds the mail pages of the options dialog and moves their values between settings and
 * controls. A page's members are its working copy: they are filled from the store, shown by
 * UpdateControls, read back by CheckData and written out by SaveControls. Because a page can be
 * asked for its data without having a window, control lookups are tested and a missing control
 * leaves the member as it was. The plain mail-check settings travel through a binding table, while
 * the server order, the Inbox and the filter defaults are carried by hand. One registered maker
 * creates the pages together.
 */
#include "accounts/MailOptionPages.h"

#include "accounts/ServerPages.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "browser/FolderChoosers.h"
#include "filters/PasteModes.h"
#include "sessions/ui/PlanServerListBox.h"
#include "store/FolderMgr.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/OptionControls.h"
#include "ui/controls/Panel.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/options/ConfigDlg.h"
#include "ui/options/OptionsDlg.h"

#include <regex>
#include <wx/checkbox.h>
#include <wx/radiobut.h>

namespace {

// The row with the null copier ends the table, which is passed on without a length, so new rows go
// above it. The two rows whose last value is true are the boxes UpdateEnabling reads to enable
// other controls.
const ConfigPanelBinding kMailCheckBindings[] = {
    {&CheckBoxConfigPanelCopier, PRM_EMail_AutoCheck, MailCheckPanel::ID_AUTO_CHECK, 0, 0, true},
    {&CheckBoxConfigPanelCopier, PRM_EMail_AutoCheckRasOnly, MailCheckPanel::ID_RAS_ONLY, 0, 0, false},
    {&IntEditConfigPanelCopier, PRM_EMail_AutoCheckPeriod, MailCheckPanel::ID_PERIOD, 1, 2147483647, false},
    {&CheckBoxConfigPanelCopier, PRM_EMail_MarkOldRead, MailCheckPanel::ID_MARK_OLD_READ, 0, 0, false},
    {&CheckBoxConfigPanelCopier, PRM_EMail_AlertBox, MailCheckPanel::ID_ALERT_BOX, 0, 0, false},
    {&CheckBoxConfigPanelCopier, PRM_EMail_AlertSound, MailCheckPanel::ID_ALERT_SOUND, 0, 0, true},
    {&CheckBoxConfigPanelCopier, PRM_EMail_AlertSoundUnreadOnly, MailCheckPanel::ID_SOUND_UNREAD_ONLY, 0, 0, false},
    {&FEditConfigPanelCopier, PRM_EMail_AlertSoundFile, MailCheckPanel::ID_SOUND_FILE, 259, 0, false},
    {nullptr, PRM_Null, 0, 0, 0, false},
};

constexpr uint32_t kMsgChooseSoundTitle = 10420;
constexpr uint32_t kMsgSoundFilter = 10586;
constexpr uint32_t kMsgBadFieldName = 11275;
constexpr int kOkButton = 5100;

// Pairs each stored action value with its button. The values are not consecutive: 4 has no row,
// and CurrentAction has to cope with that.
const RadioGroupRow kActionRows[] = {
    {0, MailFilterPanel::ID_ACTION_0}, {1, MailFilterPanel::ID_ACTION_1}, {2, MailFilterPanel::ID_ACTION_2},
    {3, MailFilterPanel::ID_ACTION_3}, {5, MailFilterPanel::ID_ACTION_5},
};

} // namespace

// ---- MailCheckPanel ----

MailCheckPanel::MailCheckPanel()
    : ConfigPanel("DLG_CONFIG_MAILCHECK", PAGE_ID, PAGE_ID, kMailCheckBindings)
{
    // One handler serves these buttons and tells them apart by event id, so a new button needs an
    // entry here and a case in OnServerButton.
    for (int id : {int(ID_UP), int(ID_DOWN), int(ID_CHECK_ALL), int(ID_UNCHECK_ALL), int(ID_INVERT)})
        Bind(wxEVT_BUTTON, &MailCheckPanel::OnServerButton, this, id);
    Bind(wxEVT_BUTTON, &MailCheckPanel::OnChooseSound, this, ID_CHOOSE_SOUND);
    Bind(wxEVT_LISTBOX, &MailCheckPanel::OnServerSelected, this, ID_SERVERS);
}

PlanServerListBox* MailCheckPanel::GetServerList() const { return FindControlOf<PlanServerListBox>(ID_SERVERS); }

void MailCheckPanel::LoadControls()
{
    // The base class loads what the binding table lists; the server order is not in that table and
    // is fetched separately.
    ConfigPanel::LoadControls();
    // The order of the regular check: servers it names that still exist, then the
    // others in list order, each checked when it is enabled.
    PopServerMgrX::FillChecklist(m_checkOrder, false);
}

void MailCheckPanel::UpdateControls()
{
    // The list is filled before the rest because UpdateEnabling works from its server count and
    // from what can be moved.
    if (PlanServerListBox* list = GetServerList())
        list->FillPopServers(m_checkOrder, {}, std::string());
    ConfigPanel::UpdateControls();
}

bool MailCheckPanel::CheckData()
{
    if (!ConfigPanel::CheckData())
        return false;
    // Without a list control the order read by LoadControls stays, so SaveControls then writes
    // back what was loaded and not an empty order.
    if (PlanServerListBox* list = GetServerList())
        m_checkOrder = list->GetServerList();
    return true;
}

void MailCheckPanel::SaveControls()
{
    ConfigPanel::SaveControls();
    // Writes the order and every listed server's "Enabled" into the master list,
    // which is saved at once: only ever on OK or Apply.
    PopServerMgrX::StoreChecklist(m_checkOrder, false);
}

void MailCheckPanel::UpdateEnabling()
{
    // The automatic check box must stay enabled whatever its state, since it is the switch for the
    // period and the box below.
    for (int id : {int(ID_PERIOD_LABEL), int(ID_AUTO_CHECK), int(ID_MINUTES_LABEL)})
        EnableControl(id, true);
    const bool autoCheck = GetCheck(ID_AUTO_CHECK);
    EnableControl(ID_PERIOD, autoCheck);
    EnableControl(ID_RAS_ONLY, autoCheck);

    PlanServerListBox* list = GetServerList();
    const bool any = list && list->GetServerCount() > 0;
    for (int id : {int(ID_SERVERS_LABEL), int(ID_SERVERS), int(ID_CHECK_ALL), int(ID_UNCHECK_ALL), int(ID_INVERT)})
        EnableControl(id, any);
    // any is false for a missing list as well as an empty one, so it also keeps these two calls
    // from using a null pointer.
    const bool up = any && list->CanMoveUp();
    const bool down = any && list->CanMoveDown();
    // A move button disabled while it has the focus hands it on.
    const int fallback = any ? int(ID_CHECK_ALL) : kOkButton;
    // Example: moving a server to the bottom with Down leaves Down disabled, so the focus goes to
    // Up. With a single server neither move is possible and Check all gets it; with no servers
    // that button is disabled too, and kOkButton is used.
    EnableControlKeepFocus(ID_UP, up, down ? int(ID_DOWN) : fallback);
    EnableControlKeepFocus(ID_DOWN, down, up ? int(ID_UP) : fallback);

    const bool sound = GetCheck(ID_ALERT_SOUND);
    for (int id : {int(ID_SOUND_UNREAD_ONLY), int(ID_SOUND_FILE_LABEL), int(ID_SOUND_FILE), int(ID_CHOOSE_SOUND)})
        EnableControl(id, sound);
}

void MailCheckPanel::OnServerButton(wxCommandEvent& event)
{
    PlanServerListBox* list = GetServerList();
    if (!list)
        return;
    switch (event.GetId()) {
    case ID_CHECK_ALL:
        list->SetAllChecked(true);
        break;
    case ID_UNCHECK_ALL:
        list->SetAllChecked(false);
        break;
    case ID_INVERT:
        list->ToggleSelected();
        break;
    case ID_UP:
        list->MoveSelected(-1);
        break;
    case ID_DOWN:
        list->MoveSelected(1);
        break;
    }
    // A move changes the selected server's place and with it the directions still open, so the
    // buttons are worked out again after each command.
    UpdateEnabling();
    SetModified();
}

void MailCheckPanel::OnServerSelected(wxCommandEvent&)
{
    // Which move buttons work depends on the selected server, not just on the number of servers.
    UpdateEnabling();
    SetModified();
}

void MailCheckPanel::OnChooseSound(wxCommandEvent&)
{
    wxWindow* owner = GetDialog();
    // The dialog gets the path now in the field, not the stored setting, so a choice not yet saved
    // is what it is given.
    FFileOpenDialog dialog(owner, nullptr, kMsgChooseSoundTitle, 0, kMsgSoundFilter, PRM_Null, false,
                           GetControlText(ID_SOUND_FILE), 0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Only the control changes here. The sound file's row in the binding table carries the path on
    // to the setting.
    SetControlText(ID_SOUND_FILE, dialog.GetChosenPath());
    SetModified();
}

// ---- MailFolderPanel ----

MailFolderPanel::MailFolderPanel() : ConfigPanel("DLG_CONFIG_MAILFOLDER", PAGE_ID, PAGE_ID, nullptr)
{
    // m_folders is still null at this point. The handlers keep a reference to the member and read
    // it at each click, so they find the chooser that OnWindowCreated makes later.
    BindFolderButtons(*this, m_folders, ID_NEW_FOLDER, ID_BROWSE, 2);
}

void MailFolderPanel::LoadControls() { m_inbox = GetFolderMgr()->GetSpecialFolder(SFR_Inbox); }

void MailFolderPanel::OnWindowCreated()
{
    ConfigPanel::OnWindowCreated();
    m_folders = FolderList::InitFromDialog(GetWindow(), GetDialog(), ID_FOLDER, m_inbox,
                                           false, false, false, false);
}

void MailFolderPanel::UpdateControls()
{
    if (m_folders)
        m_folders->SetFolder(m_inbox);
    ConfigPanel::UpdateControls();
}

bool MailFolderPanel::CheckData()
{
    if (m_folders && GetWindow()) {
        FolderId folder = m_folders->GetFolder();
        // Zero means that no folder is chosen and leaves m_inbox alone. Together with the test in
        // SaveControls this lets the page replace the Inbox but not clear it.
        if (folder != 0)
            m_inbox = folder;
    }
    return true;
}

void MailFolderPanel::SaveControls()
{
    // Unlike a POP3 server page's folder choice, the Inbox changes only here, on OK.
    if (m_inbox != 0 && m_inbox != GetFolderMgr()->GetSpecialFolder(SFR_Inbox))
        GetFolderMgr()->SetSpecialFolder(SFR_Inbox, m_inbox);
}

// ---- MailFilterPanel ----

const char* const MailFilterPanel::kFieldNames[19] = {
    "From",     "Apparently-From", "To",          "Apparently-To", "Cc",         "Bcc",
    "Subject",  "Date",            "Keywords",    "Sender",        "Organization", "Reply-To",
    "Message-ID", "References",    "In-Reply-To", "Received",      "Status",     "Any-Recipient",
    "Any-Sender",
};

// Serves both the kill and the watch page: param names the setting the defaults come from, and
// pageId also supplies the title in OnWindowCreated.
MailFilterPanel::MailFilterPanel(ParamId param, int pageId)
    : ConfigPanel("DLG_CONFIG_MAILFILTERDEFAULTS", HELP_ID, pageId, nullptr)
{
    // The defaults are read once, here, since this class has no LoadControls of its own.
    // SaveControls calls Save without naming the setting, so Load has to come first.
    m_defaults.Load(param);
    for (const RadioGroupRow& row : kActionRows)
        Bind(wxEVT_RADIOBUTTON, &MailFilterPanel::OnActionChanged, this, row.controlId);
    // The expiry box shares the action handler because both only need the enabling worked out
    // again.
    Bind(wxEVT_CHECKBOX, &MailFilterPanel::OnActionChanged, this, ID_EXPIRES);
    Bind(wxEVT_CHECKBOX, &MailFilterPanel::OnExtraMark, this, ID_EXTRA_MARK);
    BindFolderButtons(*this, m_folders, ID_NEW_FOLDER, ID_BROWSE, 0);
}

MailFilterPanel::~MailFilterPanel() = default;

// The whole text has to match, so "X-Spam_1" passes while "From:", "Reply To" and an empty text
// fail. The pattern is static and therefore built only once.
bool MailFilterPanel::IsValidFieldName(const std::string& name)
{
    static const std::regex pattern("^[a-zA-Z0-9\\-_]+$");
    return std::regex_match(name, pattern);
}

void MailFilterPanel::OnWindowCreated()
{
    ConfigPanel::OnWindowCreated();
    if (auto* fields = FindControlOf<wxComboBox>(ID_FIELD)) {
        for (const char* name : kFieldNames)
            fields->Append(name);
        // Taken after the names are added, because the best size of the box depends on its items.
        fields->SetMinSize(fields->GetBestSize());
    }
    SetPasteModes(GetWindow(), ID_PART, true);
    m_actions = std::make_unique<RadioGroup>(GetWindow(), kActionRows, std::size(kActionRows), false);
    m_folders = FolderList::InitFromDialog(GetWindow(), GetDialog(), ID_FOLDER, 0, true,
                                           false, false, true);
    if (auto* edit = FindControlOf<NumEdit>(ID_PRIORITY))
        edit->Setup(false, 0, 1000, 0, 0);
    if (auto* edit = FindControlOf<NumEdit>(ID_EXPIRY_DAYS))
        edit->Setup(false, 0, 2000, 0, 0);
    // The page id doubles as the id of the title text, which is how the kill and watch pages get
    // different titles from one layout.
    SetControlTextRes(ID_TITLE, uint32_t(GetPageId()));
    if (auto* junk = FindControlOf<wxCheckBox>(ID_CHECK_JUNK)) {
        // The label is a format naming the Junk folder.
        std::string format = WxToAnsi(junk->GetLabel());
        // An "&" of the folder's name is shown, not taken as a mnemonic.
        std::string name;
        // A folder called "R&D" becomes "R&&D" here, which the check box shows as "R&D".
        for (char c : GetFolderMgr()->GetSpecialFolderName(SFR_Junk))
            name += c == '&' ? std::string("&&") : std::string(1, c);
        std::string label;
        if (size_t at = format.find("%s"); at != std::string::npos)
            label = format.substr(0, at) + name + format.substr(at + 2);
        else
            label = format;
        junk->SetLabel(AnsiToWx(label));
    }
}

// The radio group is detached before it is destroyed. The folder chooser is not owned here, so its
// pointer is only cleared; the folder buttons and CheckData test it and then do nothing with it.
void MailFilterPanel::OnClosing()
{
    if (m_actions)
        m_actions->Detach();
    m_actions.reset();
    m_folders = nullptr;
    ConfigPanel::OnClosing();
}

void MailFilterPanel::UpdateControls()
{
    if (auto* fields = FindControlOf<wxComboBox>(ID_FIELD))
        fields->SetValue(AnsiToWx(m_defaults.fieldName));
    if (auto* part = FindControlOf<FChoice>(ID_PART))
        part->SelectItemData(ItemValue(m_defaults.pasteMode));
    if (m_actions)
        m_actions->SetValue(m_defaults.action);
    SetCheck(ID_EXTRA_MARK, m_defaults.extraMark);
    if (m_folders)
        m_folders->SetFolder(m_defaults.folder);
    SetCheck(ID_DELETE_FROM_SERVER, m_defaults.deleteFromServer);
    if (auto* edit = FindControlOf<NumEdit>(ID_PRIORITY))
        edit->SetNumber(m_defaults.priority);
    SetCheck(ID_EXPIRES, m_defaults.expires);
    if (auto* edit = FindControlOf<NumEdit>(ID_EXPIRY_DAYS))
        edit->SetNumber(m_defaults.expiryDays);
    SetCheck(ID_RENEW_ON_HIT, m_defaults.renewOnHit);
    SetCheck(ID_TRAIN, m_defaults.train);
    SetCheck(ID_CHECK_JUNK, m_defaults.checkJunk);
    ConfigPanel::UpdateControls();
}

// Answers from the buttons when there are any and one is checked, else from the stored defaults;
// -1 stands for "no answer" in both cases.
int32_t MailFilterPanel::CurrentAction() const
{
    int32_t action = m_actions ? m_actions->GetValue() : -1;
    // Action 4 has no button: nothing checked keeps the stored action.
    return action >= 0 ? action : m_defaults.action;
}

void MailFilterPanel::UpdateEnabling()
{
    const bool files = CurrentAction() != 0;
    EnableControl(ID_FOLDER_LABEL, files);
    EnableControl(ID_FOLDER, files);
    // The extra mark goes only with an action other than 0, so choosing action 0 clears it.
    // OnExtraMark keeps the same rule from the other side.
    if (!files)
        SetCheck(ID_EXTRA_MARK, false);
    const bool expires = GetCheck(ID_EXPIRES);
    EnableControl(ID_EXPIRY_DAYS, expires);
    EnableControl(ID_RENEW_ON_HIT, expires);
    SetModified();
}

void MailFilterPanel::OnActionChanged(wxCommandEvent& event)
{
    event.Skip(false);
    UpdateEnabling();
}

void MailFilterPanel::OnExtraMark(wxCommandEvent&)
{
    // Setting the mark while action 0 is chosen moves the action to 3. The new action must be in
    // place before UpdateEnabling runs, which would otherwise see action 0 and clear the mark
    // again.
    if (GetCheck(ID_EXTRA_MARK) && CurrentAction() == 0 && m_actions) {
        m_actions->SetValue(3);
        UpdateEnabling();
        SetCheck(ID_EXTRA_MARK, true);
    }
    SetModified();
}

bool MailFilterPanel::Validate()
{
    // Without a window there is no text to test; the stored name then stays, as CheckData changes
    // nothing either.
    if (GetWindow() && !IsValidFieldName(GetControlText(ID_FIELD))) {
        ComplainAndFocus(ID_FIELD, kMsgBadFieldName);
        return false;
    }
    return ConfigPanel::Validate();
}

bool MailFilterPanel::CheckData()
{
    if (!GetWindow())
        return true;
    // Cutting at 40 characters cannot spoil a name that passed Validate, since any non-empty
    // beginning of a valid name is valid.
    m_defaults.fieldName = GetControlText(ID_FIELD).substr(0, 40);
    // With nothing selected there is no item data to read, so the stored mode is kept.
    if (auto* part = FindControlOf<FChoice>(ID_PART))
        if (part->GetSelection() != wxNOT_FOUND)
            m_defaults.pasteMode = int(part->GetSelectedItemData());
    m_defaults.action = CurrentAction();
    m_defaults.extraMark = GetCheck(ID_EXTRA_MARK);
    if (m_folders) {
        FolderId folder = m_folders->GetFolder();
        if (folder != 0)
            m_defaults.folder = folder;
    }
    m_defaults.deleteFromServer = GetCheck(ID_DELETE_FROM_SERVER);
    // Repeats the range given to the control in OnWindowCreated, so that 1500 would be stored as
    // 1000. The two places must be changed together; the same goes for the 2000 days below.
    if (auto* edit = FindControlOf<NumEdit>(ID_PRIORITY))
        m_defaults.priority = int(std::clamp<long>(edit->GetNumber(), 0, 1000));
    m_defaults.expires = GetCheck(ID_EXPIRES);
    if (auto* edit = FindControlOf<NumEdit>(ID_EXPIRY_DAYS))
        m_defaults.expiryDays = int(std::clamp<long>(edit->GetNumber(), 0, 2000));
    m_defaults.renewOnHit = GetCheck(ID_RENEW_ON_HIT);
    m_defaults.train = GetCheck(ID_TRAIN);
    m_defaults.checkJunk = GetCheck(ID_CHECK_JUNK);
    return true;
}

void MailFilterPanel::SaveControls() { m_defaults.Save(); }

void AddMailOptionPages(OptionsPanel*& check, OptionsPanel*& folder, OptionsPanel*& kill, OptionsPanel*& watch)
{
    // The pages are handed out as plain pointers and nothing here deletes them, so whoever calls
    // this takes charge of them.
    check = new MailCheckPanel();
    folder = new MailFolderPanel();
    kill = new MailFilterPanel(PRM_EMailFilters_KillDefaults, MailFilterPanel::KILL_PAGE_ID);
    watch = new MailFilterPanel(PRM_EMailFilters_WatchDefaults, MailFilterPanel::WATCH_PAGE_ID);
}

namespace mailoptionpages {

// The four pages come from one maker; the rows after the first take what it left.
OptionsPanel* MakeMailPages(ConfigPageContext& context)
{
    OptionsPanel *check = nullptr, *folder = nullptr, *kill = nullptr, *watch = nullptr;
    AddMailOptionPages(check, folder, kill, watch);
    // Each page is left under its own row number. A slot filled with the wrong page would show it
    // under another heading, as kill and watch share one class.
    context.pending[configrow::MAIL_FOLDER] = folder;
    context.pending[configrow::KILL_FILTER] = kill;
    context.pending[configrow::WATCH_FILTER] = watch;
    return check;
}

// Only the first row has a maker here. It has to run before the other rows look for their pages in
// the context.
const ConfigPageRegistrar g_row(configrow::MAIL_CHECK, &MakeMailPages);

} // namespace mailoptionpages
