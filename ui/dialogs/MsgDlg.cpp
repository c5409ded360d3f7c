/*
 * Lays out message boxes, a confirmation box with a check box, and a popup that wraps a window
 * supplied by the caller, and offers functions to show them. A message box stores its style, text
 * and help topic first, then creates its window, then adds its controls, since each step reads
 * what the one before left. ShowMsgDlg and ShowMsgDlgWithCheckBox build no window themselves: they
 * fill a MessageBoxRequest and pass it to RunMessageBox. The popup is built here and its modal run
 * goes through RunModalThroughHook. In both dialog families Yes validates and transfers data
 * before closing, while No and Cancel close at once.
 */
#include "ui/dialogs/MsgDlg.h"

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "ui/ResourceBitmap.h"
#include "ui/WxText.h"
#include "ui/controls/ImgPanel.h"

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace msgdlg {

// The window style of every box: a caption with the system menu and a close box.
constexpr long kBoxWindowStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// UI strings of the buttons.
constexpr uint32_t kOkText = 13383, kCancelText = 13384, kHelpText = 13385, kYesText = 13386, kNoText = 13387;

// Pairs of a numeric style bit and the toolkit flag it turns into. MsgDlgStyleFromNumbers walks
// the rows, so a bit without a row is dropped.
const struct {
    long number, bit;
} kStyleNumbers[] = {
    {0x00000001, wxCENTRE},      {0x00000002, wxYES},         {0x00000004, wxOK},
    {0x00000008, wxNO},          {0x00000010, wxCANCEL},      {0x00000080, wxNO_DEFAULT},
    {0x00000100, wxICON_WARNING}, {0x00000200, wxICON_ERROR}, {0x00000400, wxICON_QUESTION},
    {0x00000800, wxICON_INFORMATION}, {0x00008000, wxHELP},   {0x00040000, wxCLOSE},
    {0x00080000, wxCANCEL_DEFAULT},
};

// Static text takes a single "&" as a mnemonic mark and hides it. Doubling keeps it visible: "Save
// & exit" becomes "Save && exit". Apply it once per text, or the extra signs show.
wxString Literal(const wxString& text)
{
    wxString doubled = text;
    doubled.Replace("&", "&&");
    return doubled;
}

wxString Label(uint32_t id) { return AnsiToWx(Resources::GetString(id)); }

// Warning and error pictures come from the program's resources, the other two from the toolkit's
// art at 32 by 32. ICON_NONE gives an invalid bitmap, which MsgDlg::Layout detects with IsOk and
// then adds no picture.
wxBitmap IconBitmap(MsgDlg::IconKind kind)
{
    switch (kind) {
    case MsgDlg::ICON_WARNING: return LoadResourceBitmap("BITMAP_MSGEXCLAMATION");
    case MsgDlg::ICON_ERROR: return LoadResourceBitmap("BITMAP_MSGERROR");
    case MsgDlg::ICON_QUESTION: return wxArtProvider::GetBitmap(wxART_QUESTION, wxART_OTHER, wxSize(32, 32));
    case MsgDlg::ICON_INFORMATION: return wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_OTHER, wxSize(32, 32));
    case MsgDlg::ICON_NONE: break;
    }
    return wxBitmap();
}

// Topic 0 means no help, even with wxHELP in the style; a topic without wxHELP gives none either.
bool HasHelp(long style, int helpId) { return helpId != 0 && (style & wxHELP); }

// F1 arrives as a menu command with wxID_HELP, which the EVT_MENU rows below route to
// OnHelpCommand. The call replaces any accelerator table the window already had.
void InstallHelpKey(wxWindow* window)
{
    wxAcceleratorEntry f1(wxACCEL_NORMAL, WXK_F1, wxID_HELP);
    window->SetAcceleratorTable(wxAcceleratorTable(1, &f1));
}

} // namespace msgdlg

// Bits are tested independently and combined: 0x14 holds 0x04 and 0x10, so it yields wxOK |
// wxCANCEL. Zero yields 0.
long MsgDlgStyleFromNumbers(long numbers)
{
    long style = 0;
    for (const auto& entry : msgdlg::kStyleNumbers)
        if (numbers & entry.number)
            style |= entry.bit;
    return style;
}

// ---- MsgDlg ------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(MsgDlg, FDialog)
    EVT_BUTTON(wxID_YES, MsgDlg::OnYes)
    EVT_BUTTON(wxID_NO, MsgDlg::OnNo)
    EVT_BUTTON(wxID_CANCEL, MsgDlg::OnCancel)
    EVT_MENU(wxID_HELP, MsgDlg::OnHelpCommand)
wxEND_EVENT_TABLE()

MsgDlg::MsgDlg() : FDialog(0) {}

// Layout needs the stored style and message as well as a created window, so the order of these
// calls matters. Within a constructor, calls reach MsgDlg's own versions and not a derived
// class's, which is why DeleteConfirmationDialog does its set-up in a separate Create.
MsgDlg::MsgDlg(wxWindow* parent, const wxString& message, const wxString& caption, long style, int helpId,
               const wxPoint& position, const wxSize& size)
    : FDialog(0)
{
    m_style = style;
    m_message = msgdlg::Literal(message);
    m_boxHelpId = helpId;
    CreateBox(parent, caption, position, size);
    Layout(size);
    if (msgdlg::HasHelp(m_style, m_boxHelpId))
        msgdlg::InstallHelpKey(this);
}

void MsgDlg::CreateBox(wxWindow* parent, const wxString& caption, const wxPoint& position, const wxSize& size)
{
    // Help, by button or key, only when the box has both a topic and the Help style.
    SetHelpId(msgdlg::HasHelp(m_style, m_boxHelpId) ? m_boxHelpId : 0);
    // A title bar shows every character as it is: the caption needs no doubled "&".
    wxDialog::Create(parent, wxID_ANY, caption, position, size, msgdlg::kBoxWindowStyle);
}

// Runs the toolkit's modal loop directly, unlike PopupDialog::ShowModal, which passes through the
// modal hook.
int MsgDlg::ShowModal() { return wxDialog::ShowModal(); }

// The first match wins, in the order warning, error, question, information. A style with both
// wxICON_WARNING and wxICON_QUESTION therefore gives ICON_WARNING.
MsgDlg::IconKind MsgDlg::IconFor(long style)
{
    if (style & wxICON_WARNING)
        return ICON_WARNING;
    if (style & wxICON_ERROR)
        return ICON_ERROR;
    if (style & wxICON_QUESTION)
        return ICON_QUESTION;
    if (style & wxICON_INFORMATION)
        return ICON_INFORMATION;
    return ICON_NONE;
}

// Builds the controls inside the window CreateBox made, so it must run after it. A default size
// fits the window to its contents; any other size is kept and the contents are laid out within it.
void MsgDlg::Layout(const wxSize& size)
{
    // The gaps derive from dialog units and so follow the dialog font: if 2 units convert to 4
    // pixels, the buttons are 16 pixels apart and the icon is 24 from the text.
    const int u = ConvertDialogToPixels(wxSize(2, 2)).x;
    const int buttonGap = 4 * u, iconGap = 6 * u;

    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 1, wxLEFT | wxRIGHT, 10);
    auto* column = new wxBoxSizer(wxVERTICAL);
    row->Add(column, 1, wxTOP, 11);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    column->Add(body, 1, wxEXPAND | wxALL, 0);

    wxBitmap icon = msgdlg::IconBitmap(GetIconKind());
    if (icon.IsOk()) {
        auto* panel = new ImgPanel(this, wxID_ANY, wxDefaultPosition, icon.GetSize(), wxBORDER_NONE);
        panel->SetBitmap(new wxBitmap(icon));
        // The minimum size keeps the sizer from squeezing the picture below its own dimensions.
        panel->SetMinSize(icon.GetSize());
        body->Add(panel, 0, wxRIGHT, iconGap);
    }

    auto* grid = new wxFlexGridSizer(1, 1, 0, 0);
    grid->AddGrowableRow(0);
    grid->AddGrowableCol(0);
    AddMessage(grid, size, m_message);
    body->Add(grid, 1, wxEXPAND | wxALL, 0);

    // Cleared first because the buttons below are made only for their style bits;
    // EnableAffirmativeButtons and the choice of default rely on null for an absent one.
    m_okButton = m_yesButton = m_affirmativeButton = m_noButton = m_cancelButton = m_helpButton = nullptr;
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto add = [&](int id, uint32_t label) {
        auto* button = new wxButton(this, id, msgdlg::Label(label));
        buttons->Add(button, 0, 0, 0);
        return button;
    };
    if (m_style & wxOK)
        m_affirmativeButton = m_okButton = add(wxID_OK, msgdlg::kOkText);
    // Comes after OK, so with both bits set Yes becomes the affirmative button that may get the
    // default and the focus.
    if (m_style & wxYES)
        m_affirmativeButton = m_yesButton = add(wxID_YES, msgdlg::kYesText);
    if (m_style & wxNO) {
        // The gap separates this button from an affirmative one before it; without one, No starts
        // the row with no leading space.
        if (m_affirmativeButton)
            buttons->Add(buttonGap, 0);
        m_noButton = add(wxID_NO, msgdlg::kNoText);
    }
    if (m_style & wxCANCEL) {
        if (m_affirmativeButton)
            buttons->Add(buttonGap, 0);
        m_cancelButton = add(wxID_CANCEL, msgdlg::kCancelText);
    }
    if (msgdlg::HasHelp(m_style, m_boxHelpId)) {
        buttons->Add(buttonGap, 0);
        m_helpButton = add(wxID_HELP, msgdlg::kHelpText);
    }
    column->Add(buttons, 1, wxTOP | wxALIGN_CENTER_HORIZONTAL, 16);
    column->Add(0, 11);

    // SetSizeHints fits the window to the sizer and makes that its minimum size. The base class is
    // named in the next call because Layout(size) hides the version without arguments.
    if (size == wxDefaultSize) {
        top->SetSizeHints(this);
        FDialog::Layout();
    } else {
        top->SetDimension(wxPoint(0, 0), GetClientSize());
        grid->Layout();
    }
    // Done after sizing, since the centred position depends on the final size.
    if (m_style & wxCENTRE)
        Centre(wxBOTH);
    // A default No or Cancel keeps its role: Return must not answer in the affirmative.
    wxButton* negativeDefault = m_noButton && (m_style & wxNO_DEFAULT)             ? m_noButton
                                : m_cancelButton && (m_style & wxCANCEL_DEFAULT) ? m_cancelButton
                                                                                 : nullptr;
    // No is considered before Cancel: wxYES | wxNO | wxNO_DEFAULT makes No the default. When
    // wxNO_DEFAULT is set but neither negative button qualifies, the affirmative one is still not
    // made the default.
    if (negativeDefault) {
        negativeDefault->SetDefault();
        negativeDefault->SetFocus();
    } else if (!(m_style & wxNO_DEFAULT) && m_affirmativeButton) {
        m_affirmativeButton->SetDefault();
        m_affirmativeButton->SetFocus();
    }
}

// Layout calls this to fill the message cell; DeleteConfirmationDialog has its own version that
// adds the check box. The text arrives with "&" already doubled.
void MsgDlg::AddMessage(wxSizer* sizer, const wxSize&, const wxString& text)
{
    m_messageText = new wxStaticText(this, wxID_ANY, text);
    sizer->Add(m_messageText, 0, 0, 0);
}

void MsgDlg::EnableAffirmativeButtons(bool enable)
{
    for (wxButton* button : {m_okButton, m_yesButton})
        if (button)
            button->Enable(enable);
}

// The toolkit's own handling validates and transfers for OK; Yes needs this handler to do the
// same. If either step fails the box stays open.
void MsgDlg::OnYes(wxCommandEvent&)
{
    if (Validate() && TransferDataFromWindow())
        EndModal(wxID_YES);
}

// No validation here or in OnCancel, so bad input can't keep the user from leaving.
void MsgDlg::OnNo(wxCommandEvent&) { EndModal(wxID_NO); }

void MsgDlg::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void MsgDlg::OnHelpCommand(wxCommandEvent&) { ShowHelp(); }

// ---- DeleteConfirmationDialog --------------------------------------------------------

void DeleteConfirmationDialog::Create(wxWindow* parent, const wxString& checkLabel, const wxString& message,
                                      const wxString& caption, bool confirmRequired, long style, int helpId,
                                      const wxPoint& position)
{
    // The warning bit is added whatever the caller asked for, and IconFor ranks it above the other
    // icon bits.
    m_style = style | wxICON_WARNING;
    m_message = msgdlg::Literal(message);
    m_boxHelpId = helpId;
    // Kept as given, not passed through Literal, so a single "&" in the label marks a mnemonic. It
    // must be set before Layout, which creates the check box from it.
    m_checkLabel = checkLabel;
    m_confirmRequired = confirmRequired;
    CreateBox(parent, caption, position, wxDefaultSize);
    Layout(wxDefaultSize);
}

// Reads as unticked while no check box has been created.
bool DeleteConfirmationDialog::IsChecked() const { return m_checkBox && m_checkBox->GetValue(); }

void DeleteConfirmationDialog::Layout(const wxSize& size)
{
    // Must come first: it creates the buttons and, through AddMessage, the check box that the
    // lines below use.
    MsgDlg::Layout(size);
    // Both OK and Yes answer in the affirmative: neither may while the box is clear.
    // The box, which must be ticked first, takes the focus the disabled button had.
    if (m_confirmRequired) {
        EnableAffirmativeButtons(false);
        m_checkBox->SetFocus();
    }
}

void DeleteConfirmationDialog::AddMessage(wxSizer* sizer, const wxSize&, const wxString& text)
{
    // The message, a square gap and the check box, one below the other in the cell.
    auto* stack = new wxBoxSizer(wxVERTICAL);
    sizer->Add(stack, 0, 0, 0);
    m_messageText = new wxStaticText(this, wxID_ANY, text);
    stack->Add(m_messageText, 0, 0, 0);
    int side = ConvertDialogToPixels(wxSize(12, 0)).x;
    stack->Add(side, side, 0, 0, 0);
    m_checkBox = new wxCheckBox(this, wxID_ANY, m_checkLabel);
    m_checkBox->Bind(wxEVT_CHECKBOX, &DeleteConfirmationDialog::OnCheck, this);
    stack->Add(m_checkBox, 0, 0, 0);
}

// Runs on every click, so clearing the box again disables OK and Yes. When no confirmation is
// required the buttons stay as they are.
void DeleteConfirmationDialog::OnCheck(wxCommandEvent&)
{
    if (m_confirmRequired)
        EnableAffirmativeButtons(m_checkBox->GetValue());
}

// ---- showing boxes -------------------------------------------------------------------

const char* const kConfirmWithCheckBoxHint = "Confirm your choice using the check box, before selecting OK.";

// Position and size travel as plain numbers; the toolkit's defaults arrive in the request as -1.
int ShowMsgDlg(const std::string& message, const std::string& caption, long style, int helpId, wxWindow* parent,
               const wxPoint& position, const wxSize& size)
{
    MessageBoxRequest request;
    request.parent = parent;
    request.style = style;
    request.title = caption;
    request.text = message;
    request.helpId = helpId;
    request.left = position.x;
    request.top = position.y;
    request.width = size.x;
    request.height = size.y;
    return RunMessageBox(request);
}

// Passes topic 0, so the request carries no help topic.
int ShowMsgDlgSimple(const std::string& message, const std::string& caption, long style, wxWindow* parent,
                     const wxPoint& position, const wxSize& size)
{
    return ShowMsgDlg(message, caption, style, 0, parent, position, size);
}

// Returns true only for OK or Yes, and with confirmRequired only if the box was ticked as well.
// The tick itself is reported through checked, which may be null.
bool ShowMsgDlgWithCheckBox(const std::string& checkLabel, const std::string& message, const std::string& caption,
                            bool confirmRequired, long style, wxWindow* parent, int helpId, bool* checked)
{
    bool state = false;
    MessageBoxRequest request;
    request.parent = parent;
    request.style = style | wxICON_WARNING;
    request.title = caption;
    request.text = message;
    request.helpId = helpId;
    request.checkLabel = checkLabel;
    // Points at a local variable, so the address is good only until this function returns.
    request.checkState = &state;
    request.confirmRequired = confirmRequired;
    int result = RunMessageBox(request);
    // Written before the result is examined, so the caller learns the tick even after a cancel.
    if (checked)
        *checked = state;
    if (result != ID_RESULT_OK && result != ID_RESULT_YES)
        return false;
    // OK with the box clear gives false when confirmation is required and true when it is not.
    return state || !confirmRequired;
}

// ---- PopupDialog ---------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(PopupDialog, FDialog)
    EVT_BUTTON(wxID_YES, PopupDialog::OnYes)
    EVT_BUTTON(wxID_NO, PopupDialog::OnNo)
    EVT_BUTTON(wxID_CANCEL, PopupDialog::OnCancel)
    EVT_MENU(wxID_HELP, PopupDialog::OnHelpCommand)
wxEND_EVENT_TABLE()

PopupDialog::PopupDialog() : FDialog(0) {}

// Takes over a window made elsewhere, puts the chosen buttons under it and fits the dialog around
// both. The title stays empty here; ShowPopupDialog sets it afterwards.
void PopupDialog::Create(wxWindow* content, long buttonStyle, int helpId, wxWindow* parent, const wxPoint& position,
                         const wxSize& size, long dialogStyle)
{
    // Lets Validate and TransferDataFromWindow, which OnYes calls, reach controls nested inside
    // the content, not just the dialog's direct children.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    wxDialog::Create(parent, wxID_ANY, wxEmptyString, position, size, dialogStyle);
    bool help = msgdlg::HasHelp(buttonStyle, helpId);
    SetHelpId(help ? helpId : 0);
    if (help)
        msgdlg::InstallHelpKey(this);

    // The content must be a child of this dialog before the dialog's sizer can place it; from then
    // on it is also destroyed with the dialog.
    content->Reparent(this);
    auto* inner = new wxFlexGridSizer(1, 1, 0, 0);
    inner->AddGrowableRow(0);
    inner->AddGrowableCol(0);
    inner->Add(content, 1, wxEXPAND | wxALL, 0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // This stretching spacer and its twin after the last button share the spare width equally,
    // which centres the row.
    buttons->Add(10, 0, 1, wxEXPAND);
    wxButton* affirmative = nullptr;
    wxButton* negative = nullptr;
    // The lambda captures affirmative by reference, so a gap is added only if an OK or Yes button
    // is already in the row at that moment.
    auto add = [&](int id, const char* label, bool gap) {
        if (gap && affirmative)
            buttons->Add(10, 0);
        auto* button = new wxButton(this, id, label);
        buttons->Add(button, 0, 0, 0);
        return button;
    };
    if (buttonStyle & wxOK)
        affirmative = add(wxID_OK, "OK", false);
    if (buttonStyle & wxCANCEL)
        negative = add(wxID_CANCEL, "Cancel", true);
    if (buttonStyle & wxYES)
        affirmative = add(wxID_YES, "&Yes", false);
    if (buttonStyle & wxNO)
        negative = add(wxID_NO, "&No", true);
    // Close shares the id of Cancel, so it ends through OnCancel and the caller receives
    // wxID_CANCEL. Being last, it is also the negative button that wxNO_DEFAULT picks.
    if (buttonStyle & wxCLOSE)
        negative = add(wxID_CANCEL, "Close", true);
    if (help) {
        buttons->Add(10, 0);
        add(wxID_HELP, "Help", false);
    }
    buttons->Add(10, 0, 1, wxEXPAND);
    if ((buttonStyle & wxNO_DEFAULT) && negative)
        negative->SetDefault();
    else if (affirmative)
        affirmative->SetDefault();

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(inner, 1, wxEXPAND | wxALL, 5);
    box->Add(0, 5);
    box->Add(buttons, 0, wxEXPAND | wxALL, 0);
    box->Add(0, 5);
    auto* outer = new wxFlexGridSizer(1, 1, 0, 0);
    outer->AddGrowableRow(0);
    outer->AddGrowableCol(0);
    outer->Add(box, 1, wxEXPAND | wxALL, 8);
    outer->SetSizeHints(this);
    SetSizer(outer);
    FDialog::Layout();
    wxSize now = GetSize();
    // Each dimension left at -1 takes the fitted value: a request of 600 by -1 on a dialog fitted
    // to 420 by 380 gives 600 by 380.
    SetSize(size.x == -1 ? now.x : size.x, size.y == -1 ? now.y : size.y);
}

int PopupDialog::ShowModal()
{
    MessageBoxRequest request;
    request.parent = this;
    request.dialogName = "PopupDialog";
    request.title = WxToAnsi(GetTitle());
    request.helpId = GetHelpId();
    // The hook gets the real run as a callable. It names wxDialog::ShowModal because a plain
    // ShowModal would enter this method again without end.
    request.runDialog = [this] { return wxDialog::ShowModal(); };
    return RunModalThroughHook(std::move(request));
}

void PopupDialog::OnYes(wxCommandEvent&)
{
    if (Validate() && TransferDataFromWindow())
        EndModal(wxID_YES);
}

void PopupDialog::OnNo(wxCommandEvent&) { EndModal(wxID_NO); }

void PopupDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void PopupDialog::OnHelpCommand(wxCommandEvent&) { ShowHelp(); }

// The content is destroyed along with the dialog, so the caller must not use it after the return.
// Position and size may be null; otherwise they set the opening geometry and receive the closing
// one, ready for a next call.
int ShowPopupDialog(wxWindow* content, long buttonStyle, int helpId, wxWindow* parent, const char* title,
                    wxPoint* position, wxSize* size)
{
    auto* dialog = new PopupDialog;
    dialog->Create(content, buttonStyle, helpId, parent, position ? *position : wxDefaultPosition,
                   size ? *size : wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    if (title)
        dialog->SetTitle(AnsiToWx(title));
    // A null position does not centre by itself; a given one holding the default does, as does
    // wxCENTRE, which overrides a remembered position.
    if ((buttonStyle & wxCENTRE) || (position && *position == wxDefaultPosition))
        dialog->Centre(wxBOTH);
    // Content that was created hidden would otherwise stay invisible inside the dialog.
    content->Show();
    int result = dialog->ShowModal();
    if (position)
        *position = dialog->GetPosition();
    if (size)
        *size = dialog->GetSize();
    // Comes after the geometry is read. The dialog lives on the heap and is released through
    // Destroy, the toolkit's way for top-level windows.
    dialog->Destroy();
    return result;
}

// Shows read-only text with a Close button as its only button, so closing by it returns
// wxID_CANCEL.
int ShowTextPopup(const char* text, wxWindow* parent, const wxString& title, wxPoint* position, wxSize* size)
{
    // The control is born a child of the parent (the dialog takes it over); without a
    // parent a hidden frame holds it for that moment.
    wxWindow* host = parent ? parent : wxTheApp->GetTopWindow();
    wxFrame* spare = host ? nullptr : new wxFrame(nullptr, wxID_ANY, wxEmptyString);
    auto* control = new wxTextCtrl(host ? host : spare, wxID_ANY, AnsiToWx(text), wxDefaultPosition,
                                   wxSize(400, 300), wxTE_MULTILINE | wxTE_READONLY);
    // Held in a local so that the pointer from c_str stays valid throughout the modal run.
    std::string caption = WxToAnsi(title);
    int result = ShowPopupDialog(control, wxCLOSE, 0, parent, caption.c_str(), position, size);
    // By now the control has moved to the dialog, so destroying the frame does not touch it.
    if (spare)
        spare->Destroy();
    return result;
}
