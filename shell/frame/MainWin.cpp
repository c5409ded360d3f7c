#include "shell/frame/MainWin.h"

#include "settings/Params.h"
#include "shell/app/NewsReaderApp.h"
#include "shell/app/ProductTexts.h"
#include "store/FolderMgr.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"

#include <wx/display.h>

PelboMainWinX::PelboMainWinX()
    : wxFrame(nullptr, wxID_ANY, AnsiToWx(GetAppTitle()), wxDefaultPosition, wxSize(900, 640), wxDEFAULT_FRAME_STYLE,
              "PelboMainWin")
{
    wxIconBundle icons = LoadResourceIconBundle("ICON_PELBO");
    if (!icons.IsEmpty())
        SetIcons(icons);
    Bind(wxEVT_CLOSE_WINDOW, &PelboMainWinX::OnClose, this);
    Bind(PELBO_EVT_PARAMS_CHANGED, &PelboMainWinX::OnParamsChanged, this);
}

bool PelboMainWinX::CanClose() { return Validate() && TransferDataFromWindow(); }

void PelboMainWinX::BringForward()
{
    if (IsIconized())
        Iconize(false);
    Show();
    Raise();
    RequestUserAttention();
}

void PelboMainWinX::SavePlacement() {}

void PelboMainWinX::OnClose(wxCloseEvent& event)
{
    // The exit runs its questions and shut-down; the frame goes at its end.
    if (event.CanVeto()) {
        event.Veto();
        NewsReaderApp::RequestAppExit();
        return;
    }
    Destroy();
}

void PelboMainWinX::OnParamsChanged(ParamsChangedEvent& event)
{
    if (FolderMgrX* folders = GetFolderMgr())
        folders->OnParamsChanged(event);
    event.Skip();
}

PelboMainWinX* CreateMainWin() { return new PelboMainWinX(); }
