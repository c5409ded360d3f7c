/*
 * Runs tips that the user can switch off, each known by a tip id. The variants that take a message
 * id or a format build the text first; they and the others meet in RunTipDlg, which asks
 * IsTipEnabled before it creates a dialog. The constructor puts the text into the layout and sizes
 * the window, and OnHidden hands the tip id to SaveTipSuppression when the dialog goes away.
 */
#include "ui/dialogs/TipDlg.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace tipdlg {

MainWindowHook g_mainWindowHook = nullptr;

wxWindow* MainWindow()
{
    if (g_mainWindowHook)
        return g_mainWindowHook();
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

} // namespace tipdlg

wxBEGIN_EVENT_TABLE(TipDlg, FDialog)
    EVT_BUTTON(ID_RESULT_YES, TipDlg::OnYes)
    EVT_BUTTON(ID_RESULT_NO, TipDlg::OnNo)
wxEND_EVENT_TABLE()

TipDlg::TipDlg(wxWindow* parent, const char* layoutName, int helpId, int tipId, const std::string& text)
    : FDialog(layoutName, helpId, parent), m_tipId(tipId)
{
    if (!text.empty()) {
        SetControlTextLiteral(ID_TEXT, text);
        if (auto* label = FindControlOf<wxStaticText>(ID_TEXT))
            label->Wrap(FromDIP(360));  // the layout's wrapping applies to its own text only
    }
    // The size is worked out here, after the text has been set and wrapped, since a long text can
    // need more room than the layout's own.
    if (wxSizer* sizer = GetSizer()) {
        Layout();
        sizer->SetSizeHints(this);
    }
}

void TipDlg::OnHidden() { SaveTipSuppression(m_tipId); }

void TipDlg::OnYes(wxCommandEvent&)
{
    SaveTipSuppression(GetHelpId());
    EndModal(ID_RESULT_YES);
}

void TipDlg::OnNo(wxCommandEvent&)
{
    SaveTipSuppression(GetHelpId());
    EndModal(ID_RESULT_NO);
}

const char* GenericTipLayout(int kind) { return kind == TIP_KIND_QUERY ? "DLG_GENERICTIPQUERY" : "DLG_GENERICTIPINFO"; }

// Returns the hook it replaces, so that a caller can put it back; null brings back the
// application's top window.
MainWindowHook SetTipMainWindowHook(MainWindowHook hook)
{
    MainWindowHook previous = tipdlg::g_mainWindowHook;
    tipdlg::g_mainWindowHook = hook;
    return previous;
}

int RunTipDlg(wxWindow* parent, const char* layoutName, int helpId, int tipId, const std::string& text)
{
    // A silenced question also answers ID_RESULT_OK, neither Yes nor No, so callers have to decide
    // what that means for them.
    if (!IsTipEnabled(tipId))
        return ID_RESULT_OK;
    TipDlg dialog(parent ? parent : tipdlg::MainWindow(), layoutName, helpId, tipId, text);
    return dialog.RunModal();
}

int RunTipDlgSimple(wxWindow* parent, const char* layoutName, int id)
{
    return RunTipDlg(parent, layoutName, id, id, std::string());
}

int RunTipDlgNoText(wxWindow* parent, const char* layoutName, int helpId, int tipId)
{
    return RunTipDlg(parent, layoutName, helpId, tipId, std::string());
}

int RunTipDlgF(wxWindow* parent, const char* layoutName, int helpId, int tipId, const char* format, ...)
{
    // The text is formatted before the tip is known to be enabled, so the arguments must match the
    // format even for a silenced tip.
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return RunTipDlg(parent, layoutName, helpId, tipId, text);
}

int RunGenericTip(wxWindow* parent, int kind, int helpId, int tipId, const std::string& text)
{
    return RunTipDlg(parent, GenericTipLayout(kind), helpId, tipId, text);
}

int ShowTipDlg(wxWindow* parent, int kind, int helpId, int tipId, uint32_t msgId, ...)
{
    va_list args;
    va_start(args, msgId);
    std::string text = FormatMsgV(msgId, args);
    va_end(args);
    return RunGenericTip(parent, kind, helpId, tipId, text);
}

int ShowGenericTipF(wxWindow* parent, int kind, int helpId, int tipId, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return RunGenericTip(parent, kind, helpId, tipId, text);
}

// One number serves as help id, tip id and message id. No arguments follow it, so the message must
// hold no placeholders.
int ShowTip(int id) { return ShowTipDlg(nullptr, TIP_KIND_INFO, id, id, uint32_t(id)); }
