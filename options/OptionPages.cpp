/*
 * Implements a group of option pages, most of whose controls are tied to parameters by a binding
 * table, while the page classes add the rules that enable or grey out dependent controls. Values
 * that do not fit a table, such as the retry settings, the longest retry duration and the body
 * task rate, are carried in members: LoadControls reads the parameter, UpdateControls shows it,
 * CheckData reads the control back and SaveControls stores it. The retry dialog changes the online
 * page's members, so its result reaches the parameters only when that page is saved. A registrar
 * table links each configuration row to the function that makes its page.
 */
#include "options/OptionPages.h"
#include "options/dialup/RasPanel.h"

#include "base/Format.h"
#include "settings/ParamValues.h"
#include "tasks/TaskChannel.h"
#include "ui/controls/Controls.h"
#include "ui/controls/OptionControls.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlg.h"
#include "ui/options/ConfigDlgBase.h"
#include "ui/resources/XmlHandlers.h"

#include <algorithm>
#include <cmath>
#include <wx/choice.h>

namespace optionpages {

using namespace binding;
// Ends every table below. The tables are handed over as bare pointers without a length, so one
// lacking this entry would be read past its end. It has to be defined before them, as they copy it
// during initialisation.
const ConfigPanelBinding kEnd = End();

const ConfigPanelBinding kMapi[] = {
    Check(PRM_MAPI_UseMAPI, 8913, true),
    Check(PRM_MAPI_LoginOnce, 8917),
    Edit(PRM_MAPI_AddressFormat, 8916, 0),
    kEnd,
};

// The boxes that this page's UpdateEnabling reads, 7144, 7145 and 7160, are the ones bound with
// true. Keep the table and that method in step when adding a box on which others depend.
const ConfigPanelBinding kMsgDisplay[] = {
    Int(PRM_Article_TabSpacing, 7136, 0, 32767),   Int(PRM_Article_Margins, 7152, 0, 32767),
    Edit(PRM_Article_QuotedTextMarkers, 7137, 20), Check(PRM_Article_ShowDividers, 7138),
    Check(PRM_Article_AllowHTML, 7160, true),      Radio(PRM_Article_HTMLDisplayMode, 7162),
    Check(PRM_Article_ShowAdvisor, 7159),          Check(PRM_Article_HackSmallFonts, 7167),
    Check(PRM_URL_Highlight, 7144, true),          Check(PRM_URL_Underline, 7145, true),
    Check(PRM_URL_HighlightComposition, 7148),     Check(PRM_Article_URLHandCursorPlain, 7165),
    Check(PRM_Article_URLHandCursorHTML, 7166),    Int(PRM_Article_ShowQuotedFirst, 7171, 0, 100),
    Int(PRM_Article_ShowQuotedLast, 7172, 0, 100), kEnd,
};

// The inline group repeats the attachment group with ids 11 higher (8985 and 8996, 8987 and 8998,
// and so on). UpdateEnabling addresses both by offsets from their first id, so the spacing inside
// a group must not change.
const ConfigPanelBinding kBodyImages[] = {
    Check(PRM_Images_AttachShow, 8985, true),
    Choice(PRM_Images_AttachMode, 8987, true),
    Int(PRM_Images_AttachWidth, 8989, 0, 10000),
    Choice(PRM_Images_AttachWidthUnits, 8990),
    Int(PRM_Images_AttachHeight, 8992, 0, 10000),
    Choice(PRM_Images_AttachHeightUnits, 8993),
    Choice(PRM_Images_AttachResizeMode, 8995),
    Check(PRM_Images_InlineShow, 8996, true),
    Choice(PRM_Images_InlineMode, 8998, true),
    Int(PRM_Images_InlineWidth, 9000, 0, 10000),
    Choice(PRM_Images_InlineWidthUnits, 9001),
    Int(PRM_Images_InlineHeight, 9003, 0, 10000),
    Choice(PRM_Images_InlineHeightUnits, 9004),
    Choice(PRM_Images_InlineResizeMode, 9006),
    kEnd,
};

const ConfigPanelBinding kHttpProxy[] = {
    Check(PRM_Online_UseHttpProxy, 8974, true),         Edit(PRM_Online_HttpProxyHost, 8976, 100, true),
    Int(PRM_Online_HttpProxyPort, 8978, 0, 32767),      Check(PRM_Online_UseHttpsProxy, 8979, true),
    Check(PRM_Online_UseHttpProxyForHttps, 8980, true), Edit(PRM_Online_HttpsProxyHost, 8982, 100, true),
    Int(PRM_Online_HttpsProxyPort, 8984, 0, 32767),     kEnd,
};

const ConfigPanelBinding kNav[] = {
    Check(PRM_Browser_NextStaysInPane, 7173),
    Check(PRM_Browser_NextJumpsToDesks, 7174, true),
    Check(PRM_Browser_NextExpandsDesks, 7175),
    Check(PRM_Browser_GotoFirstWhenDone, 7189),
    Check(PRM_Browser_MarkSkipsToNextUnread, 7176),
    Check(PRM_Browser_WatchSkipsToNextUnread, 7177),
    Check(PRM_Browser_IgnoreSubthread, 7192),
    Check(PRM_Browser_SkipGroupMarksRead, 7178),
    Check(PRM_Browser_SingleKeyViewsBody, 7185),
    Check(PRM_Browser_EnableWheelButton, 7187, true),
    Check(PRM_Browser_WheelButtonPagesDown, 7186),
    Radio(PRM_Browser_MarkReadMode, 7180),
    Check(PRM_Browser_SmartView, 7191),
    Check(PRM_Browser_MarkReadPreview, 7190),
    Check(PRM_Browser_RightButtonSavesSelection, 7193),
    kEnd,
};

const ConfigPanelBinding kPreview[] = {
    Check(PRM_Preview_AutoShow, 8965),
    Check(PRM_Preview_TrackFocus, 8966),
    Radio(PRM_Preview_ShowMode, 8967, true),
    Check(PRM_Preview_ShowFolders, 8970),
    Check(PRM_Preview_ShowMessages, 8971),
    Check(PRM_Preview_ShowBody, 8972),
    kEnd,
};

const ConfigPanelBinding kMsgList[] = {
    Choice(PRM_Browser_CollapseThreads, 7204),
    Choice(PRM_Browser_ExpandNewThread, 7205),
    Check(PRM_Browser_SubjectThreading, 7206),
    Check(PRM_Browser_NewSubjectStartsNewThread, 7207),
    Check(PRM_Browser_ExpandFromBody, 7213),
    Int(PRM_Browser_FollowUpIndent, 7208, 0, 32767),
    Int(PRM_Browser_MaxNestLevel, 7209, 0, 127),
    Edit(PRM_Article_ReplyPrefixes, 7214, 100),
    Check(PRM_Article_ShowFullAddress, 7216),
    Check(PRM_Browser_AutoSizeColumns, 7220),
    Radio(PRM_Browser_LineCountMode, 7217),
    Check(PRM_Browser_SaveFolderState, 7221),
    kEnd,
};

// The last twelve bindings form four groups of empty, keep and days. The id left out in each, such
// as 8412 between 8411 and 8413, is the days label, and UpdateEnabling computes all of them from
// the empty box's id.
const ConfigPanelBinding kTrash[] = {
    Check(PRM_Trash_SaveGroupHeaders, 8405),
    Check(PRM_Trash_SaveGroupMsgs, 8406),
    Check(PRM_Trash_SaveFolderMsgs, 8407),
    Check(PRM_Trash_SaveOutboxMsgs, 8408),
    Check(PRM_Trash_MarkDeletedRead, 8427),
    Check(PRM_Purging_ConfirmPurgeOnExit, 8409),
    Check(PRM_Trash_EmptyOnExit, 8410, true),
    Check(PRM_Trash_KeepMsgs, 8411, true),
    Int(PRM_Trash_DaysToKeepMsgs, 8413, 0, 32767),
    Check(PRM_Junk_EmptyOnExit, 8414, true),
    Check(PRM_Junk_KeepMsgs, 8415, true),
    Int(PRM_Junk_DaysToKeepMsgs, 8417, 0, 32767),
    Check(PRM_Trash_ManualEmpty, 8419, true),
    Check(PRM_Trash_ManualKeepMsgs, 8420, true),
    Int(PRM_Trash_ManualDaysToKeepMsgs, 8422, 0, 32767),
    Check(PRM_Junk_ManualEmpty, 8423, true),
    Check(PRM_Junk_ManualKeepMsgs, 8424, true),
    Int(PRM_Junk_ManualDaysToKeepMsgs, 8426, 0, 32767),
    kEnd,
};

const ConfigPanelBinding kMemorization[] = {
    Check(PRM_AddressBook_MemorizeContacts, 8080, true),
    Check(PRM_Confirm_NewContact, 8081),
    Check(PRM_AddressBook_MemorizePersonas, 8082),
    Check(PRM_AddressBook_MemorizeFolders, 8083),
    kEnd,
};

// The longest retry duration and the settings of the advanced dialog are not bound here;
// OnlinePanel loads and saves them itself.
const ConfigPanelBinding kOnline[] = {
    Check(PRM_Online_DoFatalErrorDialog, 7115),
    Check(PRM_Online_DoNonFatalErrorDialog, 7114),
    Check(PRM_Online_Retry, 7109, true),
    Check(PRM_Online_LogErrors, 7116, true),
    Long(PRM_Online_MaxErrorLogItems, 7117, 10, 1000000),
    Long(PRM_Online_MaxTaskLogItems, 7118, 10, 1000000),
    Check(PRM_Online_EraseLogsOnExit, 7121),
    kEnd,
};

// The body task rate is missing on purpose: the parameter holds a period but the page shows a
// rate, so UsenetTaskPanel converts it by hand.
const ConfigPanelBinding kUsenetTasks[] = {
    Check(PRM_Online_DoPriorityPosts, 7126),
    Check(PRM_Online_DoPriorityBodies, 7127, true),
    Int(PRM_Online_PriorityBodyMaxLines, 7128, 2, 1000000),
    Check(PRM_Online_DoPriorityHeaders, 7129),
    Check(PRM_Online_EnablePriorityTask, 7107),
    Check(PRM_Online_PriorityAttachments, 7108),
    Check(PRM_Online_ThrottleBodyTasks, 7122, true),
    kEnd,
};

const ConfigPanelBinding kDefPgm[] = {
    Check(PRM_Defaults_MailtoURL, 9188),        Check(PRM_Defaults_NewsURL, 9189),
    Check(PRM_Defaults_NntpURL, 9190),          Check(PRM_Defaults_NZBFile, 9191),
    Check(PRM_Defaults_NZBFilePreferred, 9192), Check(PRM_Defaults_MailStartMenu, 9193),
    Check(PRM_Defaults_ForceDefault, 9194),     kEnd,
};

// The association boxes of the default-programs page.
const int kAssociationBoxes[] = {9188, 9189, 9190, 9191, 9192, 9193};

// The retry duration: seconds to weeks, up to the largest 32-bit number of seconds.
constexpr uint32_t kAllUnits = 31;
constexpr int32_t kMaxRetryDuration = 2147483647;
// The fixed wait of the retry dialog: seconds to hours, at most a day.
constexpr uint32_t kShortUnits = 7;
constexpr int32_t kMaxFixedPeriod = 86400;
constexpr int kCommandRefresh = 20522;
constexpr int kOk = 5100;
constexpr int kPreviewAttempts = 20;
constexpr int kFitEnd = 2;

// The method values 1 and 0 are also tested directly in UpdateEnabling and OnRefresh, so they must
// agree with these rows.
const RadioGroupRow kMethodRows[] = {{1, RetryAdvancedSettingsDlg::ID_INCREASING},
                                     {0, RetryAdvancedSettingsDlg::ID_FIXED}};

// Null until SetDefaultProgramCheck installs a function; the default-programs page then just shows
// the stored parameters.
DefaultProgramCheck g_defaultProgramCheck = nullptr;

// Every page is its own help topic.
template <class Page>
OptionsPanel* Make(ConfigPageContext&)
{
    return new Page();
}

// MapiPanel keeps a reference to the flag in the context, so that flag must outlive the page.
// Without MAPI the row still gets a page under the same id, but the MAPI bindings stay unused.
OptionsPanel* MakeMapi(ConfigPageContext& context)
{
    if (context.mapiAvailable)
        return new MapiPanel(context.mapiInUse);
    return new PelboOnlyPanel(MapiPanel::PAGE_ID, MapiPanel::PAGE_ID, uint32_t(12491));
}

// Registers functions, so no page is created at this point. A new page in this group needs a row
// here besides its class and its binding table.
const ConfigPageRegistrar g_rows[] = {
    {configrow::DIAL_UP, &MakeRasOptionsPage},
    {configrow::MAPI, &MakeMapi},
    {configrow::ONLINE, &Make<OnlinePanel>},
    {configrow::NEWS_TASKS, &Make<UsenetTaskPanel>},
    {configrow::HTTP_PROXY, &Make<HttpProxyPanel>},
    {configrow::MEMORIZATION, &Make<MemorizationPanel>},
    {configrow::NAVIGATION, &Make<NavPanel>},
    {configrow::MESSAGE_LIST, &Make<MsgListPanel>},
    {configrow::MESSAGE_DISPLAY, &Make<MsgDisplayPanel>},
    {configrow::BODY_IMAGES, &Make<BodyImagesPanel>},
    {configrow::PREVIEW, &Make<PreviewPanel>},
    {configrow::DEFAULT_PROGRAMS, &Make<DefPgmPanel>},
    {configrow::TRASH, &Make<TrashPanel>},
};

} // namespace optionpages

using namespace optionpages;

// ---- MapiPanel

MapiPanel::MapiPanel(bool& mapiInUse) : ConfigPanel("DLG_CONFIG_MAPI", PAGE_ID, PAGE_ID, kMapi), m_mapiInUse(mapiInUse)
{
}

// Puts the state of the box straight into the flag given to the constructor, without waiting for
// SaveControls.
bool MapiPanel::CheckData()
{
    m_mapiInUse = GetCheck(ID_USE);
    return ConfigPanel::CheckData();
}

void MapiPanel::UpdateEnabling()
{
    for (int id : {8914, 8915, 8916, 8917})
        EnableControl(id, GetCheck(ID_USE));
}

// ---- the pages of a table and a rule

MsgDisplayPanel::MsgDisplayPanel() : ConfigPanel("DLG_CONFIG_MSGDISPLAY", PAGE_ID, PAGE_ID, kMsgDisplay) {}

void MsgDisplayPanel::UpdateEnabling()
{
    // The composition box applies to either way of marking links, so it is grey only when
    // highlighting and underlining are both off.
    EnableControl(7148, GetCheck(7144) || GetCheck(7145));
    for (int id : {7161, 7162, 7159, 7167})
        EnableControl(id, GetCheck(7160));
}

BodyImagesPanel::BodyImagesPanel() : ConfigPanel("DLG_CONFIG_BODYIMAGES", PAGE_ID, PAGE_ID, kBodyImages) {}

// The mode decides which size controls count: 1 enables the width, 2 the height, 3 both, and 0
// neither, nor the resize choice. For the attachment group starting at 8985, mode 1 enables 8988
// to 8990 and 8994 to 8995 and greys 8991 to 8993. With the show box off the whole group is grey.
void BodyImagesPanel::UpdateEnabling()
{
    // Each group in id order: show box, mode label, mode choice, three width
    // controls, three height controls, two resize controls.
    for (int first : {int(ID_ATTACH_SHOW), int(ID_INLINE_SHOW)}) {
        const bool show = GetCheck(first);
        auto* choice = FindControlOf<FChoice>(first + 2);
        // A missing choice or mode 0 leaves only the show box, the mode label and the mode choice
        // usable.
        const ItemValue mode = choice ? choice->GetSelectedItemData() : 0;
        EnableControl(first + 1, show);
        EnableControl(first + 2, show);
        for (int id = first + 3; id <= first + 5; ++id)
            EnableControl(id, show && (mode == 1 || mode == 3));
        for (int id = first + 6; id <= first + 8; ++id)
            EnableControl(id, show && (mode == 2 || mode == 3));
        for (int id = first + 9; id <= first + 10; ++id)
            EnableControl(id, show && mode != 0);
    }
}

HttpProxyPanel::HttpProxyPanel() : ConfigPanel("DLG_CONFIG_HTTPPROXY", PAGE_ID, PAGE_ID, kHttpProxy) {}

bool HttpProxyPanel::Validate()
{
    if (!OptionsPanel::Validate())
        return false;
    constexpr uint32_t kNeedHost = 12324;
    for (int id : {int(ID_HTTP_HOST), int(ID_HTTPS_HOST)}) {
        wxWindow* edit = FindControl(id);
        // Only a host that is enabled must be filled in, so the rules of UpdateEnabling also
        // decide what is validated. A proxy that is switched off may keep an empty host.
        if (edit && edit->IsEnabled() && !CheckNotEmpty(id, kNeedHost, true))
            return false;
    }
    return true;
}

// With both proxies on and the reuse box ticked, the HTTPS host is grey but its port 8984 stays
// editable. With the HTTP proxy off, a tick left in the greyed reuse box is ignored, and HTTPS
// needs its own host again.
void HttpProxyPanel::UpdateEnabling()
{
    const bool http = GetCheck(ID_HTTP);
    const bool https = GetCheck(ID_HTTPS);
    for (int id : {8975, 8976, 8977, 8978})
        EnableControl(id, http);
    for (int id : {8983, 8984})
        EnableControl(id, https);
    EnableControl(ID_REUSE, http && https);
    // A host of its own only when the HTTP proxy does not serve HTTPS too.
    const bool own = https && !(http && GetCheck(ID_REUSE));
    for (int id : {8981, 8982})
        EnableControl(id, own);
}

NavPanel::NavPanel() : ConfigPanel("DLG_CONFIG_NAVIGATION", PAGE_ID, PAGE_ID, kNav) {}

void NavPanel::UpdateEnabling()
{
    EnableControl(7186, GetCheck(7187));
    EnableControl(7175, GetCheck(7174));
}

PreviewPanel::PreviewPanel() : ConfigPanel("DLG_CONFIG_PREVIEW", PAGE_ID, PAGE_ID, kPreview) {}

void PreviewPanel::UpdateEnabling()
{
    auto* mode = FindControlOf<FRadioBox>(ID_MODE);
    // The three boxes apply only to the radio button with value 0; a missing radio box counts as
    // another choice and greys them.
    const bool chosen = mode && mode->GetSelectedValue() == 0;
    for (int id : {8970, 8971, 8972})
        EnableControl(id, chosen);
}

MsgListPanel::MsgListPanel() : ConfigPanel("DLG_CONFIG_MSGLIST", PAGE_ID, PAGE_ID, kMsgList) {}

TrashPanel::TrashPanel() : ConfigPanel("DLG_CONFIG_TRASH", PAGE_ID, PAGE_ID, kTrash) {}

void TrashPanel::UpdateEnabling()
{
    // Each group: empty box, keep box, days label, days edit.
    for (int empty : {8410, 8414, 8419, 8423}) {
        // For the group at 8410 this gives 8411, 8412 and 8413. With the empty box ticked and the
        // keep box not, the label is enabled but the days edit stays grey.
        const int keep = empty + 1, label = empty + 2, days = empty + 3;
        const bool on = GetCheck(empty);
        EnableControl(keep, on);
        EnableControl(label, on);
        EnableControl(days, on && GetCheck(keep));
    }
}

MemorizationPanel::MemorizationPanel() : ConfigPanel("DLG_CONFIG_MEMORIZATION", PAGE_ID, PAGE_ID, kMemorization) {}

void MemorizationPanel::UpdateEnabling() { EnableControl(8081, GetCheck(8080)); }

// ---- retries

std::string RetryPreviewText(const RetrySettings& settings)
{
    std::string text;
    // Attempts are numbered from 1. The space goes before each number except the first, so the
    // text has no trailing blank.
    for (uint32_t attempt = 1; attempt <= kPreviewAttempts; ++attempt) {
        if (!text.empty())
            text += ' ';
        // The cast makes the argument fit %lu whatever integer type the delay has.
        text += Format("%lu", (unsigned long)RetryDelaySeconds(attempt, settings.method, settings.fixedPeriod,
                                                               settings.factor, settings.exponent));
    }
    return text;
}

wxBEGIN_EVENT_TABLE(RetryAdvancedSettingsDlg, FDialog) EVT_MENU(kCommandRefresh, RetryAdvancedSettingsDlg::OnRefresh)
    EVT_RADIOBUTTON(RetryAdvancedSettingsDlg::ID_INCREASING, RetryAdvancedSettingsDlg::OnMethod)
        EVT_RADIOBUTTON(RetryAdvancedSettingsDlg::ID_FIXED, RetryAdvancedSettingsDlg::OnMethod)
            EVT_CHOICE(RetryAdvancedSettingsDlg::ID_PERIOD_UNITS, RetryAdvancedSettingsDlg::OnUnitChanged)
                EVT_BUTTON(RetryAdvancedSettingsDlg::ID_DEFAULTS, RetryAdvancedSettingsDlg::OnDefaults)
                    wxEND_EVENT_TABLE()

                        RetryAdvancedSettingsDlg::RetryAdvancedSettingsDlg(wxWindow* parent, RetrySettings& settings)
    : FDialog(parent, "DLG_RETRYADVANCEDSETTINGS", HELP_ID), m_settings(settings),
      m_period(kShortUnits, kMaxFixedPeriod)
{
    // Links the two buttons to the values of kMethodRows; from here on the method is read and set
    // through this object and not through the buttons.
    m_method = std::make_unique<RadioGroup>(this, kMethodRows, std::size(kMethodRows), false);
    m_period.Attach(this, ID_PERIOD, ID_PERIOD_UNITS);
    // The factor may run from 1 to 100 and the exponent from 1 to 5.
    SetupFloatEdit(this, ID_FACTOR, false, 1.0, 100.0, 0, 0);
    SetupFloatEdit(this, ID_EXPONENT, false, 1.0, 5.0, 0, 0);
    // Typing in any of the three fields renews the preview at once, before anything is accepted.
    for (int id : {int(ID_FACTOR), int(ID_EXPONENT), int(ID_PERIOD)})
        Bind(
            wxEVT_TEXT, [this](wxCommandEvent&) { UpdatePreview(); }, id);
}

// Detached while the buttons still exist: the base class destroys the child windows only after
// this body has run.
RetryAdvancedSettingsDlg::~RetryAdvancedSettingsDlg() { m_method->Detach(); }

bool RetryAdvancedSettingsDlg::TransferDataToWindow()
{
    if (!FDialog::TransferDataToWindow())
        return false;
    m_method->SetValue(m_settings.method);
    m_period.SetSeconds(m_settings.fixedPeriod);
    if (auto* factor = FindControlOf<FloatEdit>(ID_FACTOR))
        factor->SetNumber(m_settings.factor);
    if (auto* exponent = FindControlOf<FloatEdit>(ID_EXPONENT))
        exponent->SetNumber(m_settings.exponent);
    // Set only after all fields are filled. Text events can arrive while they are being set, and a
    // preview made then would mix new values with old ones.
    m_loaded = true;
    wxCommandEvent refresh(wxEVT_MENU, kCommandRefresh);
    // Handled synchronously, so OnRefresh has set the enabling and the first preview before this
    // method returns.
    ProcessWindowEvent(refresh);
    return true;
}

// Takes the method from the stored settings and not from the buttons, so running this command
// later would undo a choice that has not been accepted yet.
void RetryAdvancedSettingsDlg::OnRefresh(wxCommandEvent&)
{
    m_method->SetValue(m_settings.method);
    UpdateEnabling();
    UpdatePreview();
    if (m_settings.method == 0)
        FocusControl(ID_FIXED);
}

bool RetryAdvancedSettingsDlg::TransferDataFromWindow()
{
    // The edits' validators ran before: out-of-range numbers never get here.
    if (!FDialog::TransferDataFromWindow())
        return false;
    // The one place where the caller's settings change. Cancel therefore leaves them as they were,
    // even after the defaults button was used.
    m_settings = Shown();
    return true;
}

// Collects the values of both methods, also those greyed out at the moment, so switching the
// method does not lose the other one's numbers. The preview and the final transfer both use it and
// thus agree.
RetrySettings RetryAdvancedSettingsDlg::Shown() const
{
    RetrySettings shown;
    shown.method = m_method->GetValue();
    shown.fixedPeriod = int32_t(m_period.GetSeconds());
    auto* factor = FindControlOf<FloatEdit>(ID_FACTOR);
    auto* exponent = FindControlOf<FloatEdit>(ID_EXPONENT);
    shown.factor = factor ? factor->GetNumber() : 0.0;
    shown.exponent = exponent ? exponent->GetNumber() : 0.0;
    return shown;
}

void RetryAdvancedSettingsDlg::UpdateEnabling()
{
    const bool increasing = m_method->GetValue() == 1;
    for (int id : {8688, 8689, 8690, 8691})
        EnableControl(id, increasing);
    for (int id : {8685, 8686, 8687})
        EnableControl(id, !increasing);
}

void RetryAdvancedSettingsDlg::UpdatePreview()
{
    if (m_loaded)
        SetControlTextFitted(ID_PREVIEW, RetryPreviewText(Shown()), kFitEnd);
}

void RetryAdvancedSettingsDlg::OnMethod(wxCommandEvent& event)
{
    // Lets other handlers of the same click run as well.
    event.Skip();
    UpdateEnabling();
    UpdatePreview();
}

void RetryAdvancedSettingsDlg::OnUnitChanged(wxCommandEvent&)
{
    m_period.OnUnitChanged();
    UpdatePreview();
}

// Fills the controls from a default-constructed RetrySettings and leaves the stored settings alone
// until OK. Setting a radio button from code sends no click event, so the enabling and the preview
// are renewed explicitly.
void RetryAdvancedSettingsDlg::OnDefaults(wxCommandEvent&)
{
    const RetrySettings defaults;
    m_method->SetValue(defaults.method);
    m_period.SetSeconds(defaults.fixedPeriod);
    FindControlOf<FloatEdit>(ID_FACTOR)->SetNumber(defaults.factor);
    FindControlOf<FloatEdit>(ID_EXPONENT)->SetNumber(defaults.exponent);
    UpdateEnabling();
    UpdatePreview();
}

bool RunRetryAdvancedSettingsDlg(wxWindow* parent, RetrySettings& settings)
{
    RetryAdvancedSettingsDlg dialog(parent, settings);
    // True only when the dialog was accepted, which is also the only case in which the settings
    // were written.
    return dialog.RunModal() == kOk;
}

// ---- OnlinePanel

OnlinePanel::OnlinePanel()
    : ConfigPanel("DLG_CONFIG_ONLINE", PAGE_ID, PAGE_ID, kOnline), m_duration(kAllUnits, kMaxRetryDuration)
{
    Bind(wxEVT_CHOICE, &OnlinePanel::OnUnitChanged, this, ID_UNITS);
    Bind(wxEVT_BUTTON, &OnlinePanel::OnAdvanced, this, ID_ADVANCED);
}

// Reads into members and touches no extra control, as the window may not exist yet; UpdateControls
// shows the duration later.
void OnlinePanel::LoadControls()
{
    ConfigPanel::LoadControls();
    m_retry.method = GetParamInt(PRM_Online_RetryMethod);
    m_retry.factor = GetParamReal(PRM_Online_RetryPeriodFactor);
    m_retry.exponent = GetParamReal(PRM_Online_RetryPeriodExponent);
    m_retry.fixedPeriod = GetParamInt(PRM_Online_RetryFixedPeriod);
    m_maxDuration = GetParamNumber(PRM_Online_RetryMaxDuration);
}

// Writes the members, not the controls, so a page that was loaded but never shown stores back the
// values it read. LoadControls must have run before.
void OnlinePanel::SaveControls()
{
    ConfigPanel::SaveControls();
    SetParamInt(PRM_Online_RetryMethod, m_retry.method);
    SetParamReal(PRM_Online_RetryPeriodFactor, m_retry.factor);
    SetParamReal(PRM_Online_RetryPeriodExponent, m_retry.exponent);
    SetParamInt(PRM_Online_RetryFixedPeriod, m_retry.fixedPeriod);
    SetParamNumber(PRM_Online_RetryMaxDuration, m_maxDuration);
}

// The duration field has to be attached to its edit and unit choice before UpdateControls sets a
// value in it.
void OnlinePanel::OnWindowCreated() { m_duration.Attach(GetWindow(), ID_MAX_DURATION, ID_UNITS); }

void OnlinePanel::UpdateControls()
{
    ConfigPanel::UpdateControls();
    m_duration.SetSeconds(m_maxDuration);
}

bool OnlinePanel::CheckData()
{
    if (!ConfigPanel::CheckData())
        return false;
    // Limited before the conversion to 32 bits: where long is wider, 3000000000 seconds becomes
    // 2147483647 and does not wrap to a negative number. Without a window the loaded value stays.
    if (GetWindow())
        m_maxDuration = int32_t(std::min<long>(m_duration.GetSeconds(), kMaxRetryDuration));
    return true;
}

void OnlinePanel::UpdateEnabling()
{
    for (int id : {7110, 7111, 7112})
        EnableControl(id, GetCheck(ID_RETRY));
    for (int id : {7117, 7119, 7118, 7120, 7121})
        EnableControl(id, GetCheck(ID_LOG));
}

void OnlinePanel::OnUnitChanged(wxCommandEvent&)
{
    m_duration.OnUnitChanged();
    // The unit choice has no binding in kOnline, so the page has to be marked as modified here.
    SetModified();
}

void OnlinePanel::OnAdvanced(wxCommandEvent&)
{
    // The dialog works directly on m_retry. After OK the page is only marked as modified, and the
    // parameters follow in SaveControls.
    if (RunRetryAdvancedSettingsDlg(GetDialog(), m_retry))
        SetModified();
}

// ---- UsenetTaskPanel

UsenetTaskPanel::UsenetTaskPanel() : ConfigPanel("DLG_CONFIG_USENETTASKS", PAGE_ID, PAGE_ID, kUsenetTasks) {}

void UsenetTaskPanel::LoadControls()
{
    ConfigPanel::LoadControls();
    // The stored period becomes a rate as 1000 / period, so 250 shows as 4. The clamp to 10 to
    // 10000 keeps the rate between 0.1 and 100 and prevents a division by zero: a stored 0 counts
    // as 10 and shows as 100.
    m_rate = 1000.0 / std::clamp(GetParamInt(PRM_Online_MinBodyTaskPeriod), 10, 10000);
}

// Turns the rate back into a period, cutting off the fraction: 4 gives 250, while 3 gives 333,
// which loads next time as about 3.003. The test for a positive rate also rules out a division by
// zero.
void UsenetTaskPanel::SaveControls()
{
    ConfigPanel::SaveControls();
    // The edit refuses rates outside 0.1 to 100; a page never shown keeps its rate.
    if (m_rate > 0)
        SetParamInt(PRM_Online_MinBodyTaskPeriod, int32_t(1000.0 / m_rate));
}

// The same limits that the clamp in LoadControls yields, so a loaded rate always fits the edit.
void UsenetTaskPanel::OnWindowCreated() { SetupFloatEdit(GetWindow(), ID_RATE, false, 0.1, 100.0, 0, 0); }

void UsenetTaskPanel::UpdateControls()
{
    ConfigPanel::UpdateControls();
    if (auto* edit = FindControlOf<FloatEdit>(ID_RATE))
        edit->SetNumber(m_rate);
}

// The rate is taken over only after the bound controls have passed their check; if the edit does
// not exist, the loaded rate stays.
bool UsenetTaskPanel::CheckData()
{
    if (!ConfigPanel::CheckData())
        return false;
    if (auto* edit = FindControlOf<FloatEdit>(ID_RATE))
        m_rate = edit->GetNumber();
    return true;
}

void UsenetTaskPanel::UpdateEnabling()
{
    EnableControl(7128, GetCheck(7127));
    EnableControl(ID_RATE, GetCheck(7122));
}

// ---- DefPgmPanel

DefaultProgramCheck SetDefaultProgramCheck(DefaultProgramCheck check)
{
    // The previous function is returned so that a caller can put it back later.
    DefaultProgramCheck previous = g_defaultProgramCheck;
    g_defaultProgramCheck = check;
    return previous;
}

DefPgmPanel::DefPgmPanel() : ConfigPanel("DLG_CONFIG_DEFPGM", PAGE_ID, PAGE_ID, kDefPgm)
{
    Bind(wxEVT_BUTTON, &DefPgmPanel::OnAll, this, ID_ALL);
}

void DefPgmPanel::UpdateControls()
{
    ConfigPanel::UpdateControls();
    // The associations as the system has them now: the check may change the
    // parameters, which the boxes then show. No system here locks a box.
    if (g_defaultProgramCheck)
        g_defaultProgramCheck();
    // The check may change parameters but not what this page has already loaded, so they are read
    // again and shown a second time. Without the reload the boxes would keep the state from before
    // the check.
    LoadControls();
    ConfigPanel::UpdateControls();
}

// Ticks only the association boxes; 9194 is not in the list and keeps its state. The parameters
// change when the page is saved.
void DefPgmPanel::OnAll(wxCommandEvent&)
{
    for (int id : kAssociationBoxes)
        SetCheck(id, true);
    SetModified();
}
