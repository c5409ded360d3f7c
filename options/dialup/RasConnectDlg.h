// The connect dialog the dial-up manager shows before it dials when the settings say
// so or lack credentials: the entry, user name, password (and whether to save it) and
// phone number. From the explicit connect command "Don't Connect" is disabled.
#pragma once

#include "platform/DialUp.h"
#include "ui/resources/Dialog.h"

class RasMgrX;

class RasConnectDlg : public FDialog {
public:
    enum {
        HELP_ID = 20274,
        ID_ENTRY = 7845,
        ID_USER = 7846,
        ID_PASSWORD = 7847,
        ID_SAVE_PASSWORD = 7848,
        ID_PHONE = 7849,
        ID_CONNECT = 5103,
        ID_DECLINE = 5104,
    };
    RasConnectDlg(RasMgrX& mgr, bool interactive, wxWindow* parent);

    const platform::DialUpParams& GetParams() const { return m_params; }
    bool GetSavePassword() const { return m_savePassword; }

private:
    void LoadEntryParams();
    void OnEntryChanged(wxCommandEvent& event);
    void OnConnect(wxCommandEvent& event);
    void OnDecline(wxCommandEvent& event);

    RasMgrX& m_mgr;
    platform::DialUpParams m_params;
    bool m_savePassword = false;
};

// Runs the dialog over the main window: the closing button, and with 5103 the
// parameters and the save-password flag.
int RunRasConnectDlg(RasMgrX& mgr, bool interactive, platform::DialUpParams& params, bool& savePassword);
