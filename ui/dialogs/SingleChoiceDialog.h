// Asks the user to pick one of a few choices: a message, the choices below it (radio
// buttons, a drop-down list, or buttons of which each closes the dialog), and OK,
// Cancel and Help. Built in code; the choice controls have the ids 6006 + index.
#pragma once

#include "ui/resources/Dialog.h"

#include <string>
#include <vector>
#include <wx/gdicmn.h>

class wxComboBox;

class SingleChoiceDialog : public FDialog {
public:
    enum Mode { MODE_BUTTONS = 0, MODE_RADIO = 1, MODE_COMBO = 2 };  // any other mode: radio buttons
    enum { ID_FIRST_CHOICE = 6006, ID_MESSAGE = 5105 };

    SingleChoiceDialog();
    // choices must hold at least one entry. The initial selection is limited to the
    // choices; reserved is not used.
    SingleChoiceDialog(wxWindow* parent, const std::string& message, const wxString& caption, int helpId, int mode,
                       bool showCancel, bool showGroupBox, const std::string& groupLabel, int initialSelection,
                       const std::vector<std::string>& choices, int reserved, long style,
                       const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    bool Create(wxWindow* parent, const std::string& message, const wxString& caption, int helpId, int mode,
                bool showCancel, bool showGroupBox, const std::string& groupLabel, int initialSelection,
                const std::vector<std::string>& choices, int reserved, long style,
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Radio buttons: the first one checked (-1 when none is); drop-down: the entry
    // selected (-1 when none); buttons: the one clicked.
    int GetSelection() const;
    wxComboBox* GetComboBox() const { return m_comboBox; }

    bool TransferDataToWindow() override;
    // A modal run through the hook, named "SingleChoiceDialog" with caption and message.
    int ShowModal() override;

private:
    void BuildContent(const std::string& message, int mode, int helpId, bool showCancel, bool showGroupBox,
                      const std::string& groupLabel, int initialSelection, const std::vector<std::string>& choices,
                      const wxPoint& position);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnChoiceButton(wxCommandEvent& event);
    void OnChoiceRadio(wxCommandEvent& event);

    int m_selection = -1;
    int m_mode = MODE_BUTTONS;
    wxComboBox* m_comboBox = nullptr;
    std::string m_message;

    wxDECLARE_DYNAMIC_CLASS(SingleChoiceDialog);
    wxDECLARE_EVENT_TABLE();
};

// Runs the dialog; the chosen index when it ended with OK, else -1. Without choices
// there is nothing to pick: -1 at once.
int ShowSingleChoiceDialog(const std::string& message, const wxString& caption, int helpId, int mode,
                           bool showCancel, bool showGroupBox, const std::string& groupLabel, int initialSelection,
                           const std::vector<std::string>& choices, wxWindow* parent,
                           const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
