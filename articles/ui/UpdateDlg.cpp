/*
 * Builds a window that shows itself from its constructor and swallows cancel and close events, so
 * it stays up until it is deleted.
 */
#include "articles/ui/UpdateDlg.h"

#include <wx/activityindicator.h>
#include <wx/sizer.h>

UpdateDlg::UpdateDlg(wxWindow* parent) : FDialog(parent, "DLG_UPDATING", kHelpId)
{
    // The animation lives in its host panel of the layout and goes with the window.
    if (wxWindow* host = FindWindow(kAnimationHost)) {
        m_animation = new wxActivityIndicator(host, wxID_ANY, wxDefaultPosition, host->GetSize());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_animation, 1, wxEXPAND);
        host->SetSizer(sizer);
        m_animation->Start();
    }
    Fit();
    CentreOnScreen();
    Show();
    // Show leaves the painting to later events; Update paints at once, before the constructor
    // returns.
    Update();
}

UpdateDlg::~UpdateDlg()
{
    if (m_animation)
        m_animation->Stop();
    Hide();
}

void UpdateDlg::OnCancel(wxCommandEvent&) {}

void UpdateDlg::OnClose(wxCloseEvent& event)
{
    // Close(true) sends an event that cannot be vetoed, and wxWidgets does not accept a Veto on
    // it.
    if (event.CanVeto())
        event.Veto();
}

wxBEGIN_EVENT_TABLE(UpdateDlg, FDialog)
    EVT_BUTTON(wxID_CANCEL, UpdateDlg::OnCancel)
    EVT_CLOSE(UpdateDlg::OnClose)
wxEND_EVENT_TABLE()
