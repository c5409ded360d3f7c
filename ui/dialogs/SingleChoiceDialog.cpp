/*
 * Builds a dialog that offers choices as radio buttons, a combo box or push buttons, and reports
 * the index picked. The filling constructor and Create both make the window and hand over to
 * BuildContent, which gives each radio or push button the id ID_FIRST_CHOICE plus its index; the
 * handlers and GetSelection turn ids back into indexes. In radio and combo mode the controls hold
 * the answer, in button mode m_selection does. ShowSingleChoiceDialog runs the whole path and
 * reads the selection while the dialog still exists.
 */
#include "ui/dialogs/SingleChoiceDialog.h"

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "ui/WxText.h"

#include <algorithm>
#include <cassert>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(SingleChoiceDialog, wxDialog);

wxBEGIN_EVENT_TABLE(SingleChoiceDialog, FDialog)
    EVT_BUTTON(wxID_OK, SingleChoiceDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, SingleChoiceDialog::OnCancel)
wxEND_EVENT_TABLE()

SingleChoiceDialog::SingleChoiceDialog() : FDialog(-1) {}

SingleChoiceDialog::SingleChoiceDialog(wxWindow* parent, const std::string& message, const wxString& caption,
                                       int helpId, int mode, bool showCancel, bool showGroupBox,
                                       const std::string& groupLabel, int initialSelection,
                                       const std::vector<std::string>& choices, int, long style,
                                       const wxPoint& position, const wxSize&)
    : FDialog(helpId)
{
    // Validation has to recurse because with a group box the choice controls are grandchildren of
    // the dialog.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    wxDialog::Create(parent, wxID_ANY, caption, position, wxDefaultSize, style | wxTAB_TRAVERSAL);
    BuildContent(message, mode, helpId, showCancel, showGroupBox, groupLabel, initialSelection, choices, position);
}

bool SingleChoiceDialog::Create(wxWindow* parent, const std::string& message, const wxString& caption, int helpId,
                                int mode, bool showCancel, bool showGroupBox, const std::string& groupLabel,
                                int initialSelection, const std::vector<std::string>& choices, int, long style,
                                const wxPoint& position, const wxSize&)
{
    SetExtraStyle(wxWS_EX_VALIDATE_RECURSIVELY | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, wxID_ANY, caption, position, wxDefaultSize, style);
    BuildContent(message, mode, helpId, showCancel, showGroupBox, groupLabel, initialSelection, choices, position);
    return true;
}

void SingleChoiceDialog::BuildContent(const std::string& message, int mode, int helpId, bool showCancel,
                                      bool showGroupBox, const std::string& groupLabel, int initialSelection,
                                      const std::vector<std::string>& choices, const wxPoint& position)
{
    const int count = int(choices.size());
    // Limits the index to the choices: with three of them 7 becomes 2 and -1 becomes 0. An empty
    // list gives 0 as well, so choices[m_selection] must not be read without a check on count.
    m_selection = std::max(0, std::min(initialSelection, count - 1));
    m_mode = mode;
    m_message = message;
    SetHelpId(helpId);
    // Two horizontal dialog units in pixels, so the spacing grows with the font: at an average
    // character width of 8 pixels u is 4 and the outer border, 6 * u, is 24.
    const int u = ConvertDialogToPixels(wxSize(2, 2)).x;

    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* column = new wxBoxSizer(wxVERTICAL);
    top->Add(column, 0, wxALL, 6 * u);
    column->Add(new wxStaticText(this, ID_MESSAGE, AnsiToWx(message)), 0, wxBOTTOM, 6 * u);

    // Controls inside a group box are its children, so that they read as its members.
    auto* choiceBox = new wxBoxSizer(wxVERTICAL);
    wxWindow* choiceParent = this;
    if (showGroupBox) {
        auto* group = new wxStaticBoxSizer(wxVERTICAL, this, AnsiToWx(groupLabel));
        column->Add(group, 0, wxEXPAND, 0);
        group->Add(choiceBox, 0, wxALL, 3 * u);
        choiceParent = group->GetStaticBox();
    } else {
        column->Add(choiceBox, 0, 0, 0);
    }
    if (mode == MODE_COMBO) {
        wxString shown = count > 0 ? AnsiToWx(choices[m_selection]) : wxString();
        m_comboBox = new wxComboBox(choiceParent, wxID_ANY, shown);
        choiceBox->Add(m_comboBox, 0, 0, 0);
    }
    for (int i = 0; i < count; ++i) {
        const int id = ID_FIRST_CHOICE + i;
        const wxString label = AnsiToWx(choices[i]);
        if (mode == MODE_COMBO) {
            m_comboBox->Append(label);
        } else if (mode != MODE_BUTTONS) {
            // wxRB_GROUP on the first button starts a group that the following ones join, so
            // checking one clears the others.
            auto* radio = new wxRadioButton(choiceParent, id, label, wxDefaultPosition, wxDefaultSize,
                                            i == 0 ? wxRB_GROUP : 0);
            radio->SetValue(i == m_selection);
            radio->Bind(wxEVT_RADIOBUTTON, &SingleChoiceDialog::OnChoiceRadio, this);
            choiceBox->Add(radio, 0, wxTOP, i == 0 ? 0 : 3 * u);
        } else {
            auto* button = new wxButton(choiceParent, id, label);
            if (i == m_selection)
                button->SetDefault();
            button->Bind(wxEVT_BUTTON, &SingleChoiceDialog::OnChoiceButton, this);
            choiceBox->Add(button, 0, wxTOP, i == 0 ? 0 : 2 * u);
        }
    }
    // An entry can be selected only once it has been appended, so this waits for the loop to end.
    if (m_comboBox && count > 0)
        m_comboBox->SetSelection(m_selection);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    column->Add(buttons, 0, wxTOP | wxALIGN_CENTER_HORIZONTAL, 6 * u);
    auto* ok = new wxButton(this, wxID_OK, AnsiToWx(Resources::GetString(13383)));
    buttons->Add(ok, 0, 0);
    // In button mode the chosen choice is the default button.
    if (mode != MODE_BUTTONS)
        ok->SetDefault();
    // Button mode has neither Cancel nor Help, whatever showCancel says; its OK button accepts the
    // initial choice.
    if (mode != MODE_BUTTONS) {
        if (showCancel)
            buttons->Add(new wxButton(this, wxID_CANCEL, AnsiToWx(Resources::GetString(13384))), 0, wxLEFT, 4 * u);
        buttons->Add(new wxButton(this, wxID_HELP, AnsiToWx(Resources::GetString(13385))), 0, wxLEFT, 4 * u);
    }

    top->SetSizeHints(this);
    top->Fit(this);
    // Centre works from the dialog's current size, so it comes after the fitting. A position given
    // by the caller is left alone.
    if (position == wxDefaultPosition)
        Centre(wxBOTH);
    FDialog::Layout();
}

// Radio mode probes the ids 6006, 6007 and so on and stops at the first one without a radio
// button; BuildContent numbers them without gaps, so that marks the end of the list. The combo box
// is editable and may therefore have no entry selected. Button mode returns the stored index.
int SingleChoiceDialog::GetSelection() const
{
    if (m_mode == MODE_COMBO)
        return m_comboBox ? m_comboBox->GetSelection() : -1;
    if (m_mode != MODE_BUTTONS) {
        for (int i = 0;; ++i) {
            auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(ID_FIRST_CHOICE + i));
            if (!radio)
                return -1;
            if (radio->GetValue())
                return i;
        }
    }
    return m_selection;
}

bool SingleChoiceDialog::TransferDataToWindow()
{
    if (m_comboBox)
        m_comboBox->SetFocus();
    else if (wxWindow* first = FindWindow(ID_FIRST_CHOICE))
        first->SetFocus();
    return true;
}

int SingleChoiceDialog::ShowModal()
{
    MessageBoxRequest request;
    request.parent = this;
    request.dialogName = "SingleChoiceDialog";
    request.title = WxToAnsi(GetTitle());
    request.text = m_message;
    request.helpId = GetHelpId();
    // The qualified call reaches the wx modal loop directly; a plain ShowModal() would come back
    // to this override and enter the hook again.
    request.runDialog = [this] { return wxDialog::ShowModal(); };
    return RunModalThroughHook(std::move(request));
}

// Shared by the OK button and OnChoiceButton. A failed validation or transfer leaves the dialog
// open. A modeless dialog is only hidden and keeps its return code, so its owner still has to
// destroy it.
void SingleChoiceDialog::OnOK(wxCommandEvent&)
{
    if (!Validate() || !TransferDataFromWindow())
        return;
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}

void SingleChoiceDialog::OnCancel(wxCommandEvent&)
{
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    } else {
        SetReturnCode(wxID_CANCEL);
        Hide();
    }
}

void SingleChoiceDialog::OnChoiceButton(wxCommandEvent& event)
{
    // The index is stored before OnOK, since the caller reads GetSelection once the dialog has
    // ended. A click on id 6008 gives 6008 - 6006 = 2.
    m_selection = event.GetId() - ID_FIRST_CHOICE;
    OnOK(event);
}

void SingleChoiceDialog::OnChoiceRadio(wxCommandEvent& event)
{
    m_selection = event.GetId() - ID_FIRST_CHOICE;
    event.Skip();
}

int ShowSingleChoiceDialog(const std::string& message, const wxString& caption, int helpId, int mode,
                           bool showCancel, bool showGroupBox, const std::string& groupLabel, int initialSelection,
                           const std::vector<std::string>& choices, wxWindow* parent, const wxPoint& position,
                           const wxSize& size)
{
    // Callers always offer something to choose from.
    assert(!choices.empty());
    // The assert is gone in builds with NDEBUG; this check then keeps an empty list out of the
    // dialog.
    if (choices.empty())
        return -1;
    SingleChoiceDialog dialog(parent, message, caption, helpId, mode, showCancel, showGroupBox, groupLabel,
                              initialSelection, choices, 0, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, position, size);
    // A result other than OK gives -1, so that the preselected choice is not mistaken for an
    // answer.
    return dialog.ShowModal() == wxID_OK ? dialog.GetSelection() : -1;
}
