/*
 * Fills dialogs from named layouts and carries their modal runs, closing clicks and keys. Loading
 * creates the window from the layout, then rewrites a title that holds a conversion; a modal run
 * positions the dialog first and then goes through the modal hook. The char hook sees a key before
 * the focused control does and either turns it into a synthetic button event or skips it onward.
 * The free functions at the end serve dialogs and panels of other classes and share the same title
 * rule and XError reporting.
 */
#include "ui/resources/Dialog.h"

#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/AutoComplete.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace fdialog {

// The precision caps the name at 100 characters, so an overlong one cannot flood the error text.
std::string LayoutName(const char* name) { return Format("%.100s", name); }

// Whether the focused control takes Return itself rather than leaving it to the
// dialog's default button.
bool TakesReturn(wxWindow* focus)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(focus)) {
        // A read-only field has no use for Return, so the default button gets it even when the
        // field is multi-line.
        if (!text->IsEditable())
            return false;
        // A multi-line field breaks the line at Return (and Ctrl+Return), as a person
        // typing into it expects; a one-line field leaves Return to the default button.
        return text->HasFlag(wxTE_PROCESS_ENTER) || text->IsMultiLine();
    }
    if (auto* combo = dynamic_cast<wxComboBox*>(focus))
        return combo->HasFlag(wxTE_PROCESS_ENTER);
    // Also the answer for a null focus, since both casts yield null: Return then presses the
    // default button.
    return false;
}

bool InRadioBox(wxWindow* window)
{
    // The focus may sit on an inner button of the box, so the parents are searched too, up to but
    // not including the top-level window.
    for (; window && !window->IsTopLevel(); window = window->GetParent())
        if (dynamic_cast<wxRadioBox*>(window))
            return true;
    return false;
}

// A button click as the toolkit would send it, processed where the button is.
void ClickButton(wxWindow* button, int id, wxWindow* fallback)
{
    // The event is processed before this returns, so a handler may already have ended the modal
    // run. Without a button the fallback is both the sender and the processor, while the id still
    // tells handlers which button was meant.
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button ? button : fallback);
    (button ? button : fallback)->GetEventHandler()->ProcessEvent(click);
}

} // namespace fdialog

// ---- FDialog -----------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(FDialog, wxDialog)
    EVT_BUTTON(wxID_HELP, FDialog::OnHelp)
    EVT_HELP(wxID_ANY, FDialog::OnHelpRequest)
    EVT_MENU(ID_CMD_CANCEL, FDialog::OnCancelCommand)
    EVT_CHAR_HOOK(FDialog::OnCharHook)
wxEND_EVENT_TABLE()

FDialog::FDialog(wxWindow* parent, const char* layoutName, int helpId) : ControlPanel(this, helpId)
{
    // Loading runs inside the constructor, so a MakeControl call for a parent-built control cannot
    // reach a subclass override yet. A subclass that builds controls itself uses the constructor
    // without a layout and calls Load from its own constructor.
    Load(GetParentForModalDialog(parent, 0), layoutName, helpId);
}

FDialog::FDialog(const char* layoutName, int helpId, wxWindow* parent) : ControlPanel(this, helpId)
{
    Load(parent, layoutName, helpId);
}

FDialog::FDialog(int helpId) : ControlPanel(this, helpId) {}

void FDialog::Load(wxWindow* parent, const char* layoutName, int helpId)
{
    // Stored before the name check, so the help id takes effect even when no layout is given.
    SetHelpId(helpId);
    if (!layoutName)
        return;
    m_layoutName = layoutName;
    Resources::CreateDialog(this, parent, layoutName);
    // Needs the created window, because the rule reads and replaces the title that the layout has
    // just set.
    ApplyTitleRule(this);
}

int FDialog::RunModal()
{
    PositionDialog();
    return ShowModal();
}

void FDialog::PositionDialog() { CentreOnScreen(); }

int FDialog::ShowModal()
{
    // The qualified call inside the lambda matters: a plain ShowModal would come back to this
    // override and enter the hook again without end. The name is empty for a dialog that was
    // loaded without a layout.
    return RunModalThroughHook(this, m_layoutName, GetHelpId(), [this] { return wxDialog::ShowModal(); });
}

bool FDialog::Show(bool show)
{
    // Read before the base call changes it. OnHidden thus runs only on the step from shown to
    // hidden; hiding a hidden dialog again does not repeat it.
    bool wasShown = IsShown();
    bool changed = wxDialog::Show(show);
    if (!show && wasShown)
        OnHidden();
    return changed;
}

wxWindow* FDialog::GetDefaultItem() const
{
    return const_cast<FDialog*>(this)->IsActive() ? wxDialog::GetDefaultItem() : nullptr;
}

wxWindow* FDialog::SetDefaultItem(wxWindow* window) { return wxDialog::SetDefaultItem(window); }

wxWindow* FDialog::SetTmpDefaultItem(wxWindow* window)
{
    // An inactive dialog keeps its temporary default item unchanged and just answers the current
    // default.
    return IsActive() ? wxDialog::SetTmpDefaultItem(window) : wxDialog::GetDefaultItem();
}

// The event goes to the dialog itself, so this works for a layout with no Cancel button as well. A
// subclass handler for wxID_CANCEL gets it as it would a real click.
void FDialog::SendCancel()
{
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(this);
    GetEventHandler()->ProcessEvent(click);
}

void FDialog::OnHelp(wxCommandEvent&) { ShowHelp(); }

void FDialog::OnHelpRequest(wxHelpEvent&) { ShowHelp(); }

void FDialog::OnCancelCommand(wxCommandEvent&) { SendCancel(); }

bool FDialog::PressDefaultButton()
{
    // The toolkit's bookkeeping, whatever the window manager says about activation:
    // the key reached this dialog, so it is the one the user works in.
    auto* button = dynamic_cast<wxButton*>(wxDialog::GetDefaultItem());
    // With no default button and no OK control either, the target is null and the dialog itself
    // processes a click with the id wxID_OK.
    int id = button ? button->GetId() : int(wxID_OK);  // no default button: OK
    wxWindow* target = button ? button : FindWindow(wxID_OK);
    if (target && !target->IsEnabled())
        return false;
    fdialog::ClickButton(target, id, this);
    return true;
}

// Returning without Skip consumes the key; breaking out of the switch reaches Skip and lets the
// focused control have it.
void FDialog::OnCharHook(wxKeyEvent& event)
{
    wxWindow* focus = wxWindow::FindFocus();
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE: {
        if (fdialog::InRadioBox(focus)) {
            SendCancel();
            return;
        }
        // The focus may be a child of the completing control, so its parents are tried up to the
        // dialog. Only the nearest completing control is asked; if it had no list to close, Escape
        // goes on to Cancel.
        for (wxWindow* window = focus; window && window != this; window = window->GetParent()) {
            if (auto* completing = dynamic_cast<IAutoCompleteImpl*>(window)) {
                if (completing->HidePopup())
                    return;  // the list closes, the dialog stays
                break;
            }
        }
        // Escape is Cancel, unless the dialog's Cancel button is disabled.
        wxWindow* cancel = FindWindow(wxID_CANCEL);
        if (!cancel || cancel->IsEnabled())
            SendCancel();
        return;
    }
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // Tested before the default button, so Return on a focused Help button opens help and does
        // not confirm the dialog.
        if (auto* button = dynamic_cast<wxButton*>(focus)) {
            fdialog::ClickButton(button, button->GetId(), this);  // the focused button is pressed
            return;
        }
        // The key is consumed even when PressDefaultButton declines because the button is
        // disabled.
        if (!fdialog::TakesReturn(focus)) {
            PressDefaultButton();
            return;
        }
        break;
    case WXK_F1:
        // F1 with a modifier is left to the focused control.
        if (!event.HasAnyModifiers()) {
            ShowHelp();
            return;
        }
        break;
    default: break;
    }
    event.Skip();  // to the focused control; the toolkit's own Escape handling is bypassed
}

// ---- SimpleDlg ---------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(SimpleDlg, FDialog)
    EVT_BUTTON(wxID_YES, SimpleDlg::OnYes)
    EVT_BUTTON(wxID_NO, SimpleDlg::OnNo)
wxEND_EVENT_TABLE()

SimpleDlg::SimpleDlg(wxWindow* parent, const char* layoutName, int helpId, const char* title, int textId,
                     const char* text)
    : FDialog(parent, layoutName, helpId)
{
    // Text and title are set before the fit below, so that the dialog is sized for the actual text
    // and not for the layout's placeholder.
    if (textId != 0 && text)
        SetControlText(textId, text);
    // This title is taken literally: the title rule ran during loading, so a '%' in it stays as it
    // is.
    if (title)
        SetTitle(AnsiToWx(title));
    if (wxSizer* sizer = GetSizer()) {
        Layout();
        sizer->Fit(this);
    }
}

// The toolkit closes a dialog by itself for OK and Cancel but not for Yes and No, hence the two
// handlers.
void SimpleDlg::OnYes(wxCommandEvent&) { EndModal(wxID_YES); }

void SimpleDlg::OnNo(wxCommandEvent&) { EndModal(wxID_NO); }

int RunSimpleDlg(wxWindow* parent, const char* layoutName, int helpId, const char* title, int textId, const char* text)
{
    SimpleDlg dialog(parent, layoutName, helpId, title, textId, text);
    return dialog.RunModal();
}

// ---- layouts into windows ----------------------------------------------------------

void AddStandardButtons(wxDialog* dialog, wxSizer* sizer)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const struct {
        int id;
        uint32_t label;
    } buttons[] = {{wxID_OK, 13383}, {wxID_CANCEL, 13384}, {wxID_HELP, 13385}};
    // Dialog units scale with the font. Each button has the gap on both sides, so neighbours stand
    // 8 units apart.
    int gap = dialog->ConvertDialogToPixels(wxSize(4, 0)).x;
    for (const auto& b : buttons) {
        auto* button = new wxButton(dialog, b.id, AnsiToWx(Resources::GetString(b.label)), wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, "button");
        if (b.id == wxID_OK)
            button->SetDefault();
        row->Add(button, 0, wxLEFT | wxRIGHT, gap);
    }
    sizer->Add(row, 0, wxTOP | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, dialog->ConvertDialogToPixels(wxSize(12, 0)).x);
}

// Leaves the title as the layout has it; FDialog::Load applies the title rule afterwards.
void Resources::CreateDialog(wxDialog* dialog, wxWindow* parent, const char* layoutName)
{
    if (!GetXmlResource().LoadDialog(dialog, parent, AnsiToWx(layoutName)))
        throw XError(MakeXErrorCode(2, 166, 850), -1, "Unable to create dialog " + fdialog::LayoutName(layoutName));
}

void CreateXrcDialog(wxDialog* dialog, wxWindow* parent, const char* layoutName)
{
    if (!layoutName)
        return;
    if (!Resources::GetXmlResource().LoadDialog(dialog, parent, AnsiToWx(layoutName)))
        throw XError(MakeXErrorCode(2, 226, 106), -1, "Unable to create dialog " + fdialog::LayoutName(layoutName));
    ApplyTitleRule(dialog);
}

void CreateXrcPanel(wxPanel* panel, wxWindow* parent, const char* layoutName)
{
    if (!layoutName)
        return;
    if (!Resources::GetXmlResource().LoadPanel(panel, parent, AnsiToWx(layoutName)))
        throw XError(MakeXErrorCode(2, 226, 121), -1, "Unable to create panel " + fdialog::LayoutName(layoutName));
}

void ApplyTitleRule(wxTopLevelWindow* window)
{
    // A title without '%' is left untouched. "About %s" has the single conversion "s" and receives
    // the program's title; "%s %s" or "%d" would read an argument that is not passed, so such
    // titles stay as they are.
    std::string title = WxToAnsi(window->GetTitle());
    if (title.find('%') == std::string::npos)
        return;
    // The title comes from an archive: it is used as a format only when it takes
    // exactly the one text it is given.
    std::string conversions = FormatConversions(title);
    if (conversions != "s" && !conversions.empty())
        return;
    window->SetTitle(AnsiToWx(Format(title.c_str(), GetAppTitleText().c_str())));
}
