// The window shown while the UI thread waits for a folder update: an animation and a
// text on the layout "DLG_UPDATING". It cannot be dismissed; it goes when the wait
// ends.
#pragma once

#include "ui/resources/Dialog.h"

class wxActivityIndicator;

class UpdateDlg : public FDialog {
public:
    // Shows itself at once, owned by the parent (the main window).
    explicit UpdateDlg(wxWindow* parent);
    ~UpdateDlg() override;

    static constexpr int kHelpId = 20273;
    static constexpr int kAnimationHost = 7741;

private:
    // Cancel, Escape and the close box end nothing: the wait decides.
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxActivityIndicator* m_animation = nullptr;

    wxDECLARE_EVENT_TABLE();
};
