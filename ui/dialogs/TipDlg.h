// Tips and questions the user may silence for good: a layout with the text (8676) and
// a "do not show again" box (8675). A silenced tip answers OK at once, unseen.
#pragma once

#include "base/Format.h"
#include "ui/resources/Dialog.h"

#include <cstdarg>
#include <cstdint>
#include <string>

class TipDlg : public FDialog {
public:
    enum { ID_DONT_SHOW_AGAIN = 8675, ID_TEXT = 8676 };

    // An empty text leaves the layout's own.
    TipDlg(wxWindow* parent, const char* layoutName, int helpId, int tipId, const std::string& text);

    int GetTipId() const { return m_tipId; }

    // The box, when ticked, silences the tip id whenever the shown dialog is hidden.
    void OnHidden() override;

private:
    void OnYes(wxCommandEvent& event);
    void OnNo(wxCommandEvent& event);

    int m_tipId;

    wxDECLARE_EVENT_TABLE();
};

// The two generic layouts: information (kind 0 and any other value) and question (1).
enum { TIP_KIND_INFO = 0, TIP_KIND_QUERY = 1 };
const char* GenericTipLayout(int kind);

// Each returns the id of the button that closed the dialog; a silenced tip returns
// 5100 without showing anything. A null parent puts the dialog over the main window.
int RunTipDlg(wxWindow* parent, const char* layoutName, int helpId, int tipId, const std::string& text);
int RunTipDlgSimple(wxWindow* parent, const char* layoutName, int id);
int RunTipDlgNoText(wxWindow* parent, const char* layoutName, int helpId, int tipId);
int RunTipDlgF(wxWindow* parent, const char* layoutName, int helpId, int tipId, const char* format, ...)
    PELBO_PRINTF(5, 6);
int RunGenericTip(wxWindow* parent, int kind, int helpId, int tipId, const std::string& text);
int ShowTipDlg(wxWindow* parent, int kind, int helpId, int tipId, uint32_t msgId, ...);
int ShowGenericTipF(wxWindow* parent, int kind, int helpId, int tipId, const char* format, ...) PELBO_PRINTF(5, 6);
int ShowTip(int id);

// The program's main window, over which ownerless tips are shown; the shell installs
// it, the default is the application's top window.
using MainWindowHook = wxWindow* (*)();
MainWindowHook SetTipMainWindowHook(MainWindowHook hook);
