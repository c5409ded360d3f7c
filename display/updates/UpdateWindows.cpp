/*
 * Shows what an update check found: the stored alert page in an HTML window, a dialog around that
 * page, and a wizard that runs a check by hand. The wizard and its pages share one
 * UpdateCheckResult. The checking page queues ID_START_CHECK, the wizard registers itself as
 * waiter and starts a manager, and the manager's callback records the next page and any error text
 * before the wizard moves on. Static objects tie all this to the program by registering the window
 * class, the command handler and the update hooks.
 */
#include "display/updates/UpdateWindows.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "display/text/UrlScan.h"
#include "platform/OsPath.h"
#include "sessions/SessionMachine.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "shell/app/AppSteps.h"
#include "shell/frame/MainWin.h"
#include "shell/updates/ManageUpdateChecksDlg.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/controls/Panel.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace updatewindows {

enum : uint32_t { IDS_WIZARD_TITLE = 20782, IDS_ALERT_TITLE = 20787, IDS_CLOSE = 12536 };

void DefaultBeep() { wxBell(); }
// Never null, since SetBeep turns null into DefaultBeep; OnLinkClicked calls it without a test.
void (*g_beep)() = DefaultBeep;

XmlRegistrar<UpdateMsgWin, UpdateMsgWinXmlHandler> g_msgWinRegistrar("UpdateMsgWin");

// Can be null, which the dismiss command below tests for before using the window.
wxWindow* MainWindow() { return PelboMainWinX::Get(); }

// A null window, or one without a control of that id, leaves the focus where it is.
void FocusControlIn(wxWindow* window, int id)
{
    if (wxWindow* control = window ? window->FindWindow(id) : nullptr)
        control->SetFocus();
}

// Fifth in the start-up order of the global handlers.
struct RegisterUpdateHandler {
    // Runs while static objects are being built, so it only stores callbacks; the update manager
    // is first asked for when one of them is called.
    RegisterUpdateHandler()
    {
        // Places count from 0, so the fifth handler has number 4.
        RegisterGlobalCmdHandlerMaker(4, []() -> GlobalCmdEvtHandler* { return new UpdateEvtHandler; });
        // The start-up step validates the stored alert and shows what is due; every
        // connection the program makes asks whether a check is due.
        SetStartupHook(StartupStep::UpdateCheck, [] { return UpdateMgrX::Get().OnStartup() ? 1 : 0; });
        SetUpdateCheckHook([] { UpdateMgrX::Get().CheckIfDue(); });
        SetUpdateAlertShower([] { return ShowUpdateAlert(MainWindow()); });
    }
} g_registerUpdateHandler;

// ---- the pages of the wizard

class UpdateCheckPanelINTRO : public WizardPanel {
public:
    explicit UpdateCheckPanelINTRO(UpdateCheckResult& result)
        : WizardPanel("DLG_CHECKFORUPDATE_INTRO", UpdateCheckWizard::PAGE_INTRO, UpdateCheckWizard::PAGE_INTRO,
                      UpdateCheckWizard::PAGE_CHECKING),
          m_result(result)
    {
    }
    void UpdateControls() override { FocusControlIn(m_result.wizard, WizardDlg::ID_NEXT); }

private:
    UpdateCheckResult& m_result;
};

// The page shown while the check runs. It starts the check itself and offers only Cancel until
// there is an outcome.
class UpdateCheckPanelCHECKING : public WizardPanel {
public:
    explicit UpdateCheckPanelCHECKING(UpdateCheckResult& result)
        : WizardPanel("DLG_CHECKFORUPDATE_CHECKING", UpdateCheckWizard::PAGE_CHECKING,
                      UpdateCheckWizard::PAGE_CHECKING, UpdateCheckWizard::PAGE_RESULTNO),
          m_result(result)
    {
    }
    // The following page is unknown until the check ends. The shared result starts at 20785
    // (PAGE_RESULTNO), and the wizard's callbacks overwrite it before ShowOutcome moves on.
    int GetNextPageId() const override { return m_result.nextPage; }
    void UpdateControls() override
    {
        UpdateCheckWizard* wizard = m_result.wizard;
        wizard->SetDefaultButton(wxID_CANCEL);
        FocusControlIn(wizard, wxID_CANCEL);
        // Keeps the user from moving on before there is an outcome; ShowOutcome enables Next
        // again.
        wizard->EnableNext(false);
        // Queued, not called, so the check starts from the event loop after this page is set up.
        // The wizard takes ownership of the event. Should the page be set up twice, OnStartCheck
        // ignores the second event.
        wxQueueEvent(wizard, new wxCommandEvent(wxEVT_BUTTON, UpdateCheckWizard::ID_START_CHECK));
    }

private:
    UpdateCheckResult& m_result;
};

class UpdateCheckPanelRESULTYES : public WizardPanel {
public:
    explicit UpdateCheckPanelRESULTYES(UpdateCheckResult& result)
        : WizardPanel("DLG_CHECKFORUPDATE_RESULTYES", UpdateCheckWizard::PAGE_RESULTYES,
                      UpdateCheckWizard::PAGE_RESULTYES, 0),
          m_result(result)
    {
    }
    void UpdateControls() override
    {
        // LoadAlertPage also clears the start-up alert, so a page seen here is not announced again
        // at the next start.
        if (auto* page = FindControlOf<UpdateMsgWin>(UpdateCheckWizard::ID_ALERT_PAGE))
            page->LoadAlertPage();
        FocusControlIn(m_result.wizard, wxID_CANCEL);
    }

private:
    UpdateCheckResult& m_result;
};

class UpdateCheckPanelRESULTNO : public WizardPanel {
public:
    explicit UpdateCheckPanelRESULTNO(UpdateCheckResult& result)
        : WizardPanel("DLG_CHECKFORUPDATE_RESULTNO", UpdateCheckWizard::PAGE_RESULTNO,
                      UpdateCheckWizard::PAGE_RESULTNO, 0),
          m_result(result)
    {
    }
    void UpdateControls() override { FocusControlIn(m_result.wizard, wxID_CANCEL); }

private:
    UpdateCheckResult& m_result;
};

// Shows the error text of a failed check and, when a proxy is in use, its host and port, since the
// proxy may be the cause.
class UpdateCheckPanelRESULTERROR : public WizardPanel {
public:
    explicit UpdateCheckPanelRESULTERROR(UpdateCheckResult& result)
        : WizardPanel("DLG_CHECKFORUPDATE_RESULTERROR", UpdateCheckWizard::PAGE_RESULTERROR,
                      UpdateCheckWizard::PAGE_RESULTERROR, 0),
          m_result(result)
    {
    }
    void UpdateControls() override
    {
        SetControlText(UpdateCheckWizard::ID_ERROR_TEXT, m_result.errorText);
        if (GetParamBool(PRM_Online_UseHttpProxy)) {
            // The layout's text is the format, used only when it takes exactly a host
            // and a port.
            // (Read back without the line breaks of the layout's wrapping.)
            std::string format = GetControlText(UpdateCheckWizard::ID_PROXY_TEXT);
            // Line breaks left in the text would stay as fixed breaks when it is wrapped again
            // below.
            std::replace(format.begin(), format.end(), '\n', ' ');
            // A text with "%s" and then "%d" gives "sd" and is filled in with, say, "proxy" and
            // 8080. Any other text stays as it is, because formatting it with these two arguments
            // would read them as the wrong types.
            if (FormatConversions(format) == "sd")
                SetControlText(UpdateCheckWizard::ID_PROXY_TEXT,
                               Format(format.c_str(), GetParamString(PRM_Online_HttpProxyHost).c_str(),
                                      int(GetParamInt(PRM_Online_HttpProxyPort))));
        } else {
            ShowControl(UpdateCheckWizard::ID_PROXY_TEXT, false);
        }
        // The texts set now wrap at the page's width, as the layout's own do.
        const int width = GetWindow() ? GetWindow()->GetClientSize().x : 0;
        // Without a page window the width is 0 and nothing is wrapped.
        for (int id : {int(UpdateCheckWizard::ID_ERROR_TEXT), int(UpdateCheckWizard::ID_PROXY_TEXT)}) {
            if (auto* text = FindControlOf<wxStaticText>(id); text && width > 0)
                text->Wrap(width);
        }
        // Must follow the wrapping, which changes the height of the texts.
        if (GetWindow())
            GetWindow()->Layout();
        FocusControlIn(m_result.wizard, wxID_CANCEL);
    }

private:
    UpdateCheckResult& m_result;
};

} // namespace updatewindows

using namespace updatewindows;

// ---- UpdateMsgWin

void UpdateMsgWin::SetBeep(void (*beep)()) { g_beep = beep ? beep : DefaultBeep; }

// Clears and commits the start-up alert before reading the file, so it is cleared even when the
// file cannot be read. In that case an empty text goes through StoredPageHtml, and the window
// still gets a new page in place of an earlier one.
void UpdateMsgWin::LoadAlertPage()
{
    SetParamBool(PRM_Alerts_DisplayStartupAlert, false);
    CommitParams();
    std::string text;
    std::ifstream in(platform::ToOsPath(UpdateMgrX::AlertFilePath()), std::ios::binary);
    if (in) {
        std::ostringstream out;
        out << in.rdbuf();
        text = out.str();
    }
    SetPageWithLocale(AnsiToWx(UpdateMgrX::StoredPageHtml(text)), 0, kFontModeNormal);
}

// Compares the start of the link without regard to case and after leading blanks, so " HTTPS:"
// passes as "https:" does. An empty or blank link matches no prefix and is refused.
void UpdateMsgWin::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    const std::string href = WxToAnsi(link.GetHref());
    size_t start = href.find_first_not_of(" \t");
    // A view into href, which therefore has to outlive it.
    std::string_view target = start == std::string::npos ? std::string_view() : std::string_view(href).substr(start);
    auto begins = [&](std::string_view prefix) {
        return target.size() >= prefix.size() && EqualsAsciiNoCase(target.substr(0, prefix.size()), prefix);
    };
    // Only web links (and the page's own anchors) leave the alert page.
    if (begins("http:") || begins("https:") || begins("#")) {
        FHtmlWindow::OnLinkClicked(link);
        return;
    }
    // Only a left release or double click beeps; other mouse events over a refused link are
    // ignored. A link that comes without a mouse event beeps too.
    if (const wxMouseEvent* event = link.GetEvent(); event && !event->LeftUp() && !event->LeftDClick())
        return;
    g_beep();
}

UpdateMsgWinXmlHandler::UpdateMsgWinXmlHandler(const XmlRegistrarBase* registrar) : FXmlResourceHandler(registrar)
{
    AddWindowStyles();
}

wxObject* UpdateMsgWinXmlHandler::DoCreateResource()
{
    // The object is made first and its window by Create below. CreateInstance can yield an object
    // of another class, in which case the cast gives null and no window is made.
    auto* window = dynamic_cast<UpdateMsgWin*>(CreateInstance());
    wxCHECK_MSG(window, nullptr, "an UpdateMsgWin layout object needs an UpdateMsgWin");
    window->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), wxHW_SCROLLBAR_AUTO | wxBORDER_SUNKEN,
                   "htmlWindow");
    SetupWindow(window);
    return window;
}

// ---- UpdateMsgDlg

UpdateMsgDlg::UpdateMsgDlg(wxWindow* parent) : FDialog(parent, "DLG_UPDATEAVAILABLE", IDS_ALERT_TITLE)
{
    SetTitle(AnsiToWx(Resources::GetString(IDS_ALERT_TITLE)));
    // The modal loop runs inside the constructor, so building the dialog returns only once it is
    // closed. Overrides in a class derived from this one would not be in effect yet.
    m_result = RunModal();
}

// Returns true even when the layout has no page control, so the dialog still opens.
bool UpdateMsgDlg::TransferDataToWindow()
{
    if (auto* page = FindControlOf<UpdateMsgWin>(ID_PAGE))
        page->LoadAlertPage();
    FocusControlIn(this, wxID_CANCEL);
    return true;
}

// Reads the parameter that OnHidden writes, so the dialog comes back where it was last closed; the
// two must name the same one.
void UpdateMsgDlg::PositionDialog()
{
    RestorePlacementFrom(PRM_View_UpdateAlertPosition);
}

void UpdateMsgDlg::OnHidden()
{
    StorePlacementIn(PRM_View_UpdateAlertPosition);
}

// The constructor runs the dialog, so this returns after the user has closed it, and with true
// however it was closed.
bool ShowUpdateAlert(wxWindow* parent)
{
    UpdateMsgDlg dialog(parent);
    return true;
}

// ---- UpdateCheckWizard

UpdateCheckWizard::UpdateCheckWizard(wxWindow* parent, bool run)
    : WizardDlg(parent, "DLG_WIZARD", IDS_WIZARD_TITLE, PRM_View_CheckUpdateWizardPosition,
                PRM_View_CheckUpdateWizardSize)
{
    // The pages keep a reference to m_result and use this pointer when they are shown, so it is
    // set before they are added.
    m_result.wizard = this;
    ShowControl(ID_BACK, false);
    AddPage(new UpdateCheckPanelINTRO(m_result));
    AddPage(new UpdateCheckPanelCHECKING(m_result));
    AddPage(new UpdateCheckPanelRESULTYES(m_result));
    AddPage(new UpdateCheckPanelRESULTNO(m_result));
    AddPage(new UpdateCheckPanelRESULTERROR(m_result));
    Bind(wxEVT_BUTTON, &UpdateCheckWizard::OnStartCheck, this, ID_START_CHECK);
    Bind(wxEVT_BUTTON, &UpdateCheckWizard::OnCancel, this, wxID_CANCEL);
    // As with the alert dialog, the whole run takes place inside the constructor.
    if (run)
        RunModal();
}

// A check can outlast the wizard, and its result would then be reported to a destroyed object. The
// comparison leaves a waiter registered by someone else in place.
UpdateCheckWizard::~UpdateCheckWizard()
{
    if (GetUpdateCheckWaiter() == this)
        SetUpdateCheckWaiter(nullptr);
}

void UpdateCheckWizard::OnStartCheck(wxCommandEvent&)
{
    // One check per wizard: the manager stays set after the check ends.
    if (m_mgr)
        return;
    // A manager of its own: the check by hand neither waits for nor blocks an
    // automatic one.
    SetUpdateCheckWaiter(this);
    m_mgr = UpdateMgrX::MakeForCheckByHand();
    // Comes after the waiter is registered, so an outcome reported during this call is not lost.
    m_mgr->StartCheck();
}

void UpdateCheckWizard::OnCancel(wxCommandEvent&)
{
    // A running check goes on: its result still reaches the file and the icon.
    if (IsModal())
        EndModal(wxID_CANCEL);
}

// The argument is not used: the page depends on whether the alert file exists, as that file is
// what PAGE_RESULTYES displays.
void UpdateCheckWizard::OnAlertPageProcessed(bool)
{
    SetUpdateCheckWaiter(nullptr);
    m_result.nextPage = wxFileExists(AnsiToWx(UpdateMgrX::AlertFilePath())) ? PAGE_RESULTYES : PAGE_RESULTNO;
    ShowOutcome();
}

void UpdateCheckWizard::OnUpdateCheckEnded(bool failed, const std::string& errorText)
{
    SetUpdateCheckWaiter(nullptr);
    if (!failed) {
        // Ended without a page (cancelled): nothing to show.
        if (IsModal())
            EndModal(wxID_CANCEL);
        return;
    }
    // Both fields must be set before ShowOutcome, because the error page reads the text as soon as
    // it is shown.
    m_result.nextPage = PAGE_RESULTERROR;
    m_result.errorText = errorText;
    ShowOutcome();
}

// Moves on by calling the Next handler directly. For a failed check, nextPage is 20804, the
// checking page returns it from GetNextPageId, and the error page opens. Next is hidden and Cancel
// becomes Close, since no page follows an outcome.
void UpdateCheckWizard::ShowOutcome()
{
    ShowControl(ID_NEXT, false);
    SetControlTextRes(wxID_CANCEL, IDS_CLOSE);
    SetDefaultButton(wxID_CANCEL);
    // Undoes the checking page's disabling before OnNext is called.
    EnableNext(true);
    wxCommandEvent next(wxEVT_BUTTON, ID_NEXT);
    next.SetEventObject(this);
    OnNext(next);
    Layout();
}

void RunUpdateCheckWizard(wxWindow* parent) { UpdateCheckWizard wizard(parent); }

// ---- the commands

UpdateEvtHandler::UpdateEvtHandler()
{
    auto alertOn = [](wxUpdateUIEvent& e) { e.Enable(GetParamBool(PRM_Alerts_DisplayAlertIcon)); };
    auto always = [](wxUpdateUIEvent& e) { e.Enable(true); };
    Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            // With an alert pending its stored page is shown; otherwise a new check is offered.
            if (GetParamBool(PRM_Alerts_DisplayAlertIcon))
                ShowUpdateAlert(MainWindow());
            else
                RunUpdateCheckWizard(MainWindow());
        },
        CM_WHATSNEW);
    Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowUpdateAlert(MainWindow()); }, CM_SHOWUPDATEALERT);
    Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            // Takes the icon off the window, then clears both parameters so that neither the icon
            // nor the start-up alert returns at the next start.
            if (PelboMainWinX* main = PelboMainWinX::Get())
                main->SetUpdateAlert(false);
            SetParamBool(PRM_Alerts_DisplayAlertIcon, false);
            SetParamBool(PRM_Alerts_DisplayStartupAlert, false);
            CommitParams();
        },
        CM_DISMISSUPDATEALERT);
    Bind(wxEVT_MENU, [](wxCommandEvent&) { RunUpdateCheckWizard(MainWindow()); }, CM_CHECKFORUPDATES);
    Bind(wxEVT_MENU, [](wxCommandEvent&) { ManageUpdateChecksDlg dialog(MainWindow(), false); }, CM_UPDATECHECKSETTINGS);
    Bind(wxEVT_UPDATE_UI, alertOn, CM_SHOWUPDATEALERT);
    Bind(wxEVT_UPDATE_UI, alertOn, CM_DISMISSUPDATEALERT);
    for (int id : {int(CM_WHATSNEW), int(CM_CHECKFORUPDATES), int(CM_UPDATECHECKSETTINGS)})
        Bind(wxEVT_UPDATE_UI, always, id);
}
