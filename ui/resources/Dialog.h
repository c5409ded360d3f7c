// Dialogs built from named layouts of the UI-language archive, run modally, closing
// with the id of the button that ended them. GTK has no dialog navigation keys of its
// own: the dialog routes Escape, Return and F1 itself, in its char hook.
#pragma once

#include "ui/resources/ControlPanel.h"

#include <string>
#include <wx/dialog.h>

class wxPanel;
class wxSizer;

// The command that cancels a dialog (or a drag) as its Cancel button would.
enum { ID_CMD_CANCEL = 20384 };

class FDialog : public wxDialog, public ControlPanel {
public:
    // A null parent is replaced by the toolkit's choice of a suitable parent.
    FDialog(wxWindow* parent, const char* layoutName, int helpId);
    // The same, with the parent as given.
    FDialog(const char* layoutName, int helpId, wxWindow* parent);
    // No layout yet: the subclass calls Load.
    explicit FDialog(int helpId);

    // Stores the help id; with a layout name, loads it into this dialog and applies
    // the title rule. Throws XError when the layout cannot be created.
    void Load(wxWindow* parent, const char* layoutName, int helpId);

    // PositionDialog, then the modal run; the id that ended it.
    virtual int RunModal();
    // Every modal run passes the message-box hook (by layout name and help id), so
    // that tests answer dialogs as they answer boxes.
    int ShowModal() override;
    const std::string& GetLayoutName() const { return m_layoutName; }
    // Centres the dialog on the screen.
    virtual void PositionDialog();
    // Called when a shown dialog is hidden.
    virtual void OnHidden() {}

    bool Show(bool show = true) override;
    using ControlPanel::CentreOnScreen;

    // The toolkit's default item (its temporary one first) while this dialog is the
    // active window; null otherwise.
    wxWindow* GetDefaultItem() const override;
    wxWindow* SetDefaultItem(wxWindow* window) override;
    wxWindow* SetTmpDefaultItem(wxWindow* window) override;

    // A click of the Cancel button (5101), processed by the dialog.
    void SendCancel();

private:
    void OnHelp(wxCommandEvent& event);
    void OnHelpRequest(wxHelpEvent& event);
    void OnCancelCommand(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    // Return: the default button, unless the focused control takes Return itself.
    bool PressDefaultButton();

    std::string m_layoutName;

    wxDECLARE_EVENT_TABLE();
};

// One text and Yes / No.
class SimpleDlg : public FDialog {
public:
    // A text goes into the control textId (when not 0); a title replaces the layout's.
    SimpleDlg(wxWindow* parent, const char* layoutName, int helpId, const char* title, int textId, const char* text);

private:
    void OnYes(wxCommandEvent& event);
    void OnNo(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

int RunSimpleDlg(wxWindow* parent, const char* layoutName, int helpId, const char* title, int textId, const char* text);

// The OK / Cancel / Help row of a single-page options dialog, built by code.
void AddStandardButtons(wxDialog* dialog, wxSizer* sizer);

namespace Resources {
// Loads the named dialog layout into the dialog; throws XError when it cannot.
void CreateDialog(wxDialog* dialog, wxWindow* parent, const char* layoutName);
} // namespace Resources

// For dialogs and panels of other classes: nothing with a null name; the dialog also
// gets the title rule. Both throw XError when the layout cannot be created.
void CreateXrcDialog(wxDialog* dialog, wxWindow* parent, const char* layoutName);
void CreateXrcPanel(wxPanel* panel, wxWindow* parent, const char* layoutName);

// A title that holds one string conversion is formatted with the program's title.
void ApplyTitleRule(wxTopLevelWindow* window);
