// The windows of the update check: the alert page in an HTML window, the dialog that
// shows it, the wizard of a check made by hand, and the commands that reach them.
#pragma once

#include "display/html/FHtmlWindow.h"
#include "shell/updates/UpdateMgr.h"
#include "ui/GlobalCmd.h"
#include "ui/XmlRegistrar.h"
#include "ui/options/WizardDlg.h"
#include "ui/resources/Dialog.h"

#include <memory>
#include <string>

// The stored alert page. Its links open only when they are http or https, as links
// of message text do; any other scheme only beeps.
class UpdateMsgWin : public FHtmlWindow {
public:
    UpdateMsgWin() = default;
    // Takes the page from alert.htm (after its header) and clears the start-up alert.
    void LoadAlertPage();
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;

    // The beep of a refused link (tests count; null restores the bell).
    static void SetBeep(void (*beep)());
};

class UpdateMsgWinXmlHandler : public FXmlResourceHandler {
public:
    explicit UpdateMsgWinXmlHandler(const XmlRegistrarBase* registrar);
    wxObject* DoCreateResource() override;
};

// The alert about the newer version; runs modally when built.
class UpdateMsgDlg : public FDialog {
public:
    enum { ID_PAGE = 8919 };
    explicit UpdateMsgDlg(wxWindow* parent);
    bool TransferDataToWindow() override;
    void PositionDialog() override;
    void OnHidden() override;
    int GetResult() const { return m_result; }

private:
    int m_result = 0;
};

// What the wizard's pages share: the page that follows the check and its error.
class UpdateCheckWizard;
struct UpdateCheckResult {
    int nextPage = 20785;
    std::string errorText;
    UpdateCheckWizard* wizard = nullptr;
};

class UpdateCheckWizard : public WizardDlg, public UpdateCheckWaiter {
public:
    enum {
        PAGE_INTRO = 20783,
        PAGE_CHECKING = 20784,
        PAGE_RESULTNO = 20785,
        PAGE_RESULTYES = 20786,
        PAGE_RESULTERROR = 20804,
        ID_START_CHECK = 8925,
        ID_ALERT_PAGE = 8926,
        ID_ERROR_TEXT = 8927,
        ID_PROXY_TEXT = 8928,
    };

    // run false: built without running (tests run it themselves).
    explicit UpdateCheckWizard(wxWindow* parent, bool run = true);
    ~UpdateCheckWizard() override;

    void OnAlertPageProcessed(bool newer) override;
    void OnUpdateCheckEnded(bool failed, const std::string& errorText) override;
    const UpdateCheckResult& GetResult() const { return m_result; }
    // The manager of this wizard's check (made when the check starts).
    const std::shared_ptr<UpdateMgrX>& GetCheckMgr() const { return m_mgr; }

private:
    void OnStartCheck(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    // The check has an outcome: on to its page.
    void ShowOutcome();

    UpdateCheckResult m_result;
    std::shared_ptr<UpdateMgrX> m_mgr;
};

// Runs the wizard modally over the parent.
void RunUpdateCheckWizard(wxWindow* parent);
// Shows the stored alert; true when it was shown.
bool ShowUpdateAlert(wxWindow* parent);

// The update commands of every window: the alert, the wizard and the settings.
class UpdateEvtHandler : public GlobalCmdEvtHandler {
public:
    UpdateEvtHandler();
};
