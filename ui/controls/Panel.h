// The program's panel: filled from a named panel layout, its controls reached by
// number. Inside a dialog it hands its default-button bookkeeping to that dialog, so
// Return in any of its one-line fields presses the dialog's default button.
#pragma once

#include "ui/resources/ControlPanel.h"

#include <cstdint>
#include <wx/panel.h>

class wxDialog;

class FPanel : public wxPanel, public ControlPanel {
public:
    FPanel();
    FPanel(wxWindow* parent, const char* layoutName, int helpId);

    // Throws XError when the layout cannot be created; the enclosing dialog is
    // recorded before.
    void Load(wxWindow* parent, const char* layoutName, int helpId);

    wxWindow* GetDefaultItem() const override;
    wxWindow* SetDefaultItem(wxWindow* window) override;
    wxWindow* SetTmpDefaultItem(wxWindow* window) override;

    // Frames the panel's present contents in a group box labelled with the UI
    // string; the panel must have its layout's sizer.
    void AddGroupBox(uint32_t labelStringId);

    wxDialog* GetEnclosingDialog() const { return m_dialog; }

private:
    wxDialog* m_dialog = nullptr;
    wxWindow* m_defaultItem = nullptr;
    wxWindow* m_tmpDefaultItem = nullptr;
};
