/*
 * Decides at start-up whether one of two reminder dialogs is due, shows it and stores the answer.
 * Both share the template Notice, which differs by the dialog class, the set of parameters, the
 * action for "now" and whether a first check already counts as due. Time is kept as whole day
 * numbers in the parameters, so the reminders carry over from one run to the next. NoticeDlg
 * supplies the choice and the period, and keeps the number in its radio label in step with the
 * edit field. InstallStartupNotices hooks the checks into the start-up steps.
 */
#include "shell/frame/Notices.h"

#include "base/DateTime.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "platform/CodePage.h"
#include "settings/Params.h"
#include "shell/app/AppSteps.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/app/ProductTexts.h"
#include "shell/url/UrlCoding.h"
#include "shell/url/UrlMgr.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/controls/NumEdit.h"
#include "ui/resources/XmlHandlers.h"

#include <wx/app.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

namespace notices {

constexpr int32_t kMaxPeriod = 65535;
constexpr uint32_t kLanguageString = 10080;

// Both tables hold the same four choices under different numbers, so Notice and NoticeDlg treat
// the two dialogs alike.
const EnumItem kWhatsNewChoices[] = {
    {NoticeDlg::NOW, 8441}, {NoticeDlg::TOMORROW, 8442}, {NoticeDlg::AFTER_PERIOD, 8443}, {NoticeDlg::NEVER, 8444}};
const EnumItem kOfferChoices[] = {
    {NoticeDlg::NOW, 8452}, {NoticeDlg::TOMORROW, 8453}, {NoticeDlg::AFTER_PERIOD, 8454}, {NoticeDlg::NEVER, 8455}};
EnumRadioBoxXmlRegistrar<NoticeDlg::CHOICE> g_whatsNewChoices("EnumRadioBoxNagChoices", MakeEnumTable(kWhatsNewChoices));
EnumRadioBoxXmlRegistrar<NoticeDlg::CHOICE> g_offerChoices("EnumRadioBoxEnableKxsChoices", MakeEnumTable(kOfferChoices));

// A value of the address: at most `limit` characters, percent-encoded.
std::string QueryValue(const std::string& text, size_t limit)
{
    // Counts characters, not bytes, so a double-byte character is not cut in half at the limit.
    // The minimum step of 1 keeps the loop moving should a size of 0 come back.
    size_t at = 0;
    for (size_t count = 0; at < text.size() && count < limit; ++count)
        at += std::max<size_t>(1, platform::AnsiCharSize(text.data() + at, text.size() - at));
    return UrlEncode(text.substr(0, at));
}

// The settings of one notice.
struct NoticeParams {
    // Here last is the day the period counts from (0: none yet), and tomorrow the day on which
    // "tomorrow" was chosen (0: not chosen).
    ParamId enabled, period, last, tomorrow;
};
const NoticeParams kWhatsNewParams = {PRM_Misc_EnableWhatsNewNag, PRM_Misc_WhatsNewNagPeriod, PRM_Misc_LastWhatsNewNag,
                                      PRM_Misc_WhatsNewNagTommorrow};
const NoticeParams kOfferParams = {PRM_Misc_EnableFreeKXSNag, PRM_Misc_FreeKXSNagPeriod, PRM_Misc_LastFreeKXSNag,
                                   PRM_Misc_FreeKXSNagTommorrow};

// The dialog's answer: on OK its choice and period (the period stored, the last day
// forgotten); any other close reminds after the period.
template <class Dialog>
NoticeDlg::CHOICE RunNotice(const NoticeParams& params, int32_t& last)
{
    Dialog dialog(GetParamInt(params.period));
    if (dialog.RunModal() != wxID_OK)
        return NoticeDlg::AFTER_PERIOD;
    SetParamInt(params.period, dialog.GetPeriod());
    // The 0 makes the end of Notice store today, so after an OK the period starts afresh from this
    // day.
    last = 0;
    return dialog.GetChoice();
}

// Steps shared by both notices once they are due: the choice's effect on the
// reminder, then the day of a first check.
template <class Dialog>
bool Notice(const NoticeParams& params, int32_t today, bool dueWhenNeverShown, void (*actNow)())
{
    int32_t last = GetParamInt(params.last);
    int32_t tomorrow = GetParamInt(params.tomorrow);
    // If "tomorrow" was chosen on day 100, the notice is due from day 101. Otherwise, with last
    // 100 and a period of 7, it is due from day 107. With neither day set the caller's
    // dueWhenNeverShown decides.
    bool due;
    if (tomorrow != 0 && today >= tomorrow + 1)
        due = true;
    else if (last != 0)
        due = today >= last + GetParamInt(params.period);
    else
        due = dueWhenNeverShown;
    if (due) {
        switch (RunNotice<Dialog>(params, last)) {
        case NoticeDlg::NOW:
            actNow();
            tomorrow = 0;
            break;
        case NoticeDlg::TOMORROW:
            tomorrow = today;
            break;
        case NoticeDlg::NEVER:
            SetParamBool(params.enabled, false);
            break;
        case NoticeDlg::AFTER_PERIOD:
            tomorrow = 0;
            break;
        }
        SetParamInt(params.tomorrow, tomorrow);
    }
    // The first check only records its day (the what's-new page comes a period later).
    if (last == 0)
        SetParamInt(params.last, today);
    // Commits even when no dialog was shown, since a first check may just have stored its day.
    CommitParams();
    return due;
}

void PostSetUpService()
{
    // The command is posted to the application, not carried out here; an application object of
    // another class gets nothing.
    if (auto* app = dynamic_cast<NewsReaderApp*>(wxTheApp))
        app->PostCommand(CM_SETUPFREEKXS);
}

} // namespace notices

// NoticeDlg reaches its controls only through these ids, which lets one implementation serve both
// layouts.
const NoticeDlg::Ids WhatsNewDlg::kIds = {"DLG_WHATSNEW", 20350, 8440, 8445, 8446, 8447, 8448, 8449};
const NoticeDlg::Ids EnableFreeKxsDlg::kIds = {"DLG_ENABLEFREEKXS", 20920, 8451, 8456, 8457, 8458, 8459, 8460};

std::string WhatsNewUrl()
{
    using notices::QueryValue;
    // Each value is cut and encoded by itself, leaving the separators as they are. The language is
    // a UI string, so its text follows the loaded resources.
    return std::string(kWhatsNewPage) + "?version=" + QueryValue("7.20", 10) + "&build=" + QueryValue("1218", 10) +
           "&bit=" + QueryValue("32", 10) + "&language=" +
           QueryValue(Resources::GetString(notices::kLanguageString), 10) + "&distributor=" + QueryValue("Quarn", 40);
}

int32_t NoticesToday()
{
    DateTime now;
    return now.Now().DayNumber();
}

void ShowWhatsNew()
{
    // The day counts as shown even when no browser takes the page.
    SetParamInt(PRM_Misc_LastWhatsNewNag, NoticesToday());
    CommitParams();
    // A failure is shown and goes no further, so Notice can still store the state of the reminder
    // after calling this.
    try {
        UrlMgrX::Get().OpenUrl(WhatsNewUrl(), 0, 0, false);
    } catch (const std::exception& error) {
        ShowExceptionMessage(error);
    }
}

bool WhatsNewNotice(int32_t today)
{
    if (!GetParamBool(PRM_Misc_EnableWhatsNewNag))
        return false;
    // The false means that a first check shows nothing and only starts the period.
    return notices::Notice<WhatsNewDlg>(notices::kWhatsNewParams, today, false, &ShowWhatsNew);
}

bool ServiceOfferNotice(int32_t today)
{
    if (!GetParamBool(PRM_Misc_EnableFreeKXSNag) || GetParamBool(PRM_Misc_FreeKXSAccountCreated))
        return false;
    // The true makes the offer appear at the very first check, unlike the what's-new notice.
    return notices::Notice<EnableFreeKxsDlg>(notices::kOfferParams, today, true, &notices::PostSetUpService);
}

bool OfferServiceAtStartup() { return ServiceOfferNotice(NoticesToday()); }

bool RunStartupNotices()
{
    // Only where a web page of the maker's site can be opened.
    if (!UrlMgrX::IsInitialized() || !UrlMgrX::Get().CanOpen(kWhatsNewPage))
        return false;
    const int32_t today = NoticesToday();
    // At most one dialog comes from this step: once the first notice was shown, the second is not
    // even checked. Both are given the same day, even if midnight passes.
    return WhatsNewNotice(today) || ServiceOfferNotice(today);
}

void InstallStartupNotices()
{
    // Each hook returns 1 when a dialog was shown and 0 otherwise. This one does not ask whether
    // the web page can be opened.
    SetStartupHook(StartupStep::ServiceOffer, [] { return OfferServiceAtStartup() ? 1 : 0; });
    SetStartupHook(StartupStep::StartupNotices, [] { return RunStartupNotices() ? 1 : 0; });
}

// ---- the dialogs

NoticeDlg::NoticeDlg(const Ids& ids, int period) : FDialog(nullptr, ids.layout, ids.helpId), m_ids(ids)
{
    SetupNumEdit(this, ids.period, true, 1, notices::kMaxPeriod, 5, 0);
    if (auto* edit = FindControlOf<NumEdit>(ids.period))
        edit->SetNumber(period);
    SetChoice(NOW);
    // The handlers are bound only below, so the label for the initial period is set by hand. The
    // sizer fits the dialog afterwards, when the label has its text.
    UpdatePeriodLabel();
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdatePeriodLabel(); }, ids.period);
    Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { UpdateEnabling(); }, ids.radio);
    if (wxSizer* sizer = GetSizer()) {
        Layout();
        sizer->Fit(this);
    }
}

NoticeDlg::CHOICE NoticeDlg::GetChoice() const
{
    auto* box = FindControlOf<EnumRadioBox<CHOICE>>(m_ids.radio);
    const int value = box ? box->GetSelectedValue() : -1;
    // A missing box or a value outside the range counts as AFTER_PERIOD, so Notice gets one of its
    // four cases. The test needs NOW to stay the lowest value and NEVER the highest.
    return value >= NOW && value <= NEVER ? CHOICE(value) : AFTER_PERIOD;
}

int NoticeDlg::GetPeriod() const
{
    auto* edit = FindControlOf<NumEdit>(m_ids.period);
    const long period = edit ? edit->GetNumber() : 0;
    // An entry of 0 gives 1 and 70000 gives 65535; a missing edit field also gives 1.
    return int(std::clamp<long>(period, 1, notices::kMaxPeriod));
}

void NoticeDlg::SetChoice(CHOICE choice)
{
    if (auto* box = FindControlOf<EnumRadioBox<CHOICE>>(m_ids.radio))
        box->SelectEnum(choice);
    UpdateEnabling();
}

void NoticeDlg::SetPeriodText(const std::string& text)
{
    SetControlText(m_ids.period, text);
    UpdatePeriodLabel();
}

std::string NoticeDlg::GetPeriodChoiceText() const
{
    auto* box = FindControlOf<EnumRadioBox<CHOICE>>(m_ids.radio);
    const int n = box ? box->FindValue(AFTER_PERIOD) : -1;
    return n >= 0 ? WxToAnsi(box->GetString(unsigned(n))) : std::string();
}

std::string NoticeDlg::PeriodLabel(const std::string& format, long period)
{
    // The label comes from the archive: a format only when it takes one whole number.
    const std::string conversions = FormatConversions(format);
    if (conversions == "d" || conversions == "i" || conversions == "u")
        return FormatStr(format.c_str(), int(period));
    if (conversions == "ld" || conversions == "li" || conversions == "lu")
        return FormatStr(format.c_str(), period);
    return format;
}

void NoticeDlg::UpdatePeriodLabel()
{
    auto* edit = FindControlOf<NumEdit>(m_ids.period);
    const long period = edit ? edit->GetNumber() : 0;
    // The pattern is read anew from its own control each time, so the number put into the radio
    // label does not use it up. Zero takes the singular form, as 1 does.
    const std::string format = GetControlText(period <= 1 ? m_ids.singular : m_ids.plural);
    auto* box = FindControlOf<EnumRadioBox<CHOICE>>(m_ids.radio);
    const int n = box ? box->FindValue(AFTER_PERIOD) : -1;
    if (n >= 0)
        box->SetString(unsigned(n), AnsiToWx(PeriodLabel(format, period)));
}

void NoticeDlg::UpdateEnabling()
{
    // The period stays editable for every choice but NEVER, because an OK stores it whichever
    // choice was made.
    const bool on = GetChoice() != NEVER;
    for (int id : {m_ids.period, m_ids.label1, m_ids.label2})
        EnableControl(id, on);
}
