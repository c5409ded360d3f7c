// The program's message boxes and its pop-up dialog, built in code.
//
// MsgDlg: an icon, the message and a row of standard buttons chosen by wx
// message-box style bits: wxOK (5100), wxYES (5103), wxNO (5104), wxCANCEL (5101),
// wxHELP (5009, with F1, only with a help id), wxNO_DEFAULT (No is the default),
// wxCANCEL_DEFAULT (Cancel is the default), wxCENTRE, and one icon: warning before
// error before question before information. Button labels are UI strings; every "&"
// of the message and the caption shows as it is. A box ends with the id of the
// button that closed it; Help never closes it.
//
// Every box is asked through the one hook of base/ModalHook.h: ShowMsgDlg and its
// kin build a request, and the program's hook (ui/MessageDialog.h) shows it here.
#pragma once

#include "ui/resources/Dialog.h"

#include <string>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxButton;
class wxCheckBox;
class wxSizer;
class wxStaticText;

// The style numbers some callers keep from the boxes of old (1 centre, 2 Yes, 4 OK,
// 8 No, 0x10 Cancel, 0x80 No default, 0x100 warning, 0x200 error, 0x400 question,
// 0x800 information, 0x8000 Help, 0x40000 Close, 0x80000 Cancel default) as the wx
// bits these dialogs read; other bits are dropped.
long MsgDlgStyleFromNumbers(long numbers);

class MsgDlg : public FDialog {
public:
    enum IconKind { ICON_NONE, ICON_WARNING, ICON_ERROR, ICON_QUESTION, ICON_INFORMATION };

    // Two-step creation: a subclass creates the window itself (see
    // DeleteConfirmationDialog), so that its own layout runs.
    MsgDlg();
    MsgDlg(wxWindow* parent, const wxString& message, const wxString& caption, long style, int helpId,
           const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // The box was asked through the hook already: the modal run is the box's own.
    int ShowModal() override;

    // The icon the style asks for.
    static IconKind IconFor(long style);
    IconKind GetIconKind() const { return IconFor(m_style); }
    long GetStyle() const { return m_style; }
    const wxString& GetMessage() const { return m_message; }
    // OK, or Yes when the box has both; null without either.
    wxButton* GetAffirmativeButton() const { return m_affirmativeButton; }
    wxStaticText* GetMessageText() const { return m_messageText; }

    using FDialog::Layout;
    // Builds the content; a size of -1 × -1 fits the dialog to it.
    virtual void Layout(const wxSize& size);

protected:
    void CreateBox(wxWindow* parent, const wxString& caption, const wxPoint& position, const wxSize& size);
    // Puts the message (and whatever goes with it) into the one-cell grid.
    virtual void AddMessage(wxSizer* sizer, const wxSize& size, const wxString& text);
    // OK and Yes: the buttons that answer in the affirmative.
    void EnableAffirmativeButtons(bool enable);

    long m_style = 0;
    wxString m_message;
    int m_boxHelpId = 0;
    wxButton* m_okButton = nullptr;
    wxButton* m_yesButton = nullptr;
    wxButton* m_affirmativeButton = nullptr;
    wxButton* m_noButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    wxButton* m_helpButton = nullptr;
    wxStaticText* m_messageText = nullptr;

private:
    void OnYes(wxCommandEvent& event);
    void OnNo(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelpCommand(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// A box with a check box under the message: a notice whose box the caller stores,
// or a confirmation in which OK and Yes stay disabled until the box is ticked.
class DeleteConfirmationDialog : public MsgDlg {
public:
    DeleteConfirmationDialog() = default;
    // The style gets the warning icon; the label is used as given.
    void Create(wxWindow* parent, const wxString& checkLabel, const wxString& message, const wxString& caption,
                bool confirmRequired, long style, int helpId, const wxPoint& position = wxDefaultPosition);
    bool IsChecked() const;
    wxCheckBox* GetCheckBox() const { return m_checkBox; }

    using MsgDlg::Layout;
    void Layout(const wxSize& size) override;

protected:
    void AddMessage(wxSizer* sizer, const wxSize& size, const wxString& text) override;

private:
    void OnCheck(wxCommandEvent& event);

    bool m_confirmRequired = false;
    wxCheckBox* m_checkBox = nullptr;
    wxString m_checkLabel;
};

// Shows the box through the hook and returns the id of the button that closed it.
// With wxCENTRE and the default position the box is centred.
int ShowMsgDlg(const std::string& message, const std::string& caption, long style, int helpId, wxWindow* parent,
               const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
int ShowMsgDlgSimple(const std::string& message, const std::string& caption, long style, wxWindow* parent,
                     const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
// The check-box box through the hook. True when it closed with OK or Yes and either
// the box is ticked or no confirmation is required: a required confirmation never
// passes unticked. When checked is given it receives the box's last state.
bool ShowMsgDlgWithCheckBox(const std::string& checkLabel, const std::string& message, const std::string& caption,
                            bool confirmRequired, long style, wxWindow* parent, int helpId, bool* checked);

// The hint shown when an affirmative answer arrives with a required box clear.
extern const char* const kConfirmWithCheckBoxHint;

// A resizable dialog around a content window the caller built, above a centred row
// of buttons with fixed English labels, in this order: "OK" (wxOK), "Cancel"
// (wxCANCEL), "&Yes" (wxYES), "&No" (wxNO), "Close" (wxCLOSE, id 5101), "Help"
// (wxHELP with a help id). The affirmative button is the default; with wxNO_DEFAULT
// the last negative button is.
class PopupDialog : public FDialog {
public:
    PopupDialog();
    void Create(wxWindow* content, long buttonStyle, int helpId, wxWindow* parent, const wxPoint& position,
                const wxSize& size, long dialogStyle);
    // A modal run through the hook, named "PopupDialog" with its title.
    int ShowModal() override;

private:
    void OnYes(wxCommandEvent& event);
    void OnNo(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelpCommand(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// Runs a PopupDialog around the content. Centred with wxCENTRE or when the position
// holds -1, -1; the final position and size are written back to the pointers given.
int ShowPopupDialog(wxWindow* content, long buttonStyle, int helpId, wxWindow* parent, const char* title,
                    wxPoint* position, wxSize* size);
// A long text, read-only, with a Close button.
int ShowTextPopup(const char* text, wxWindow* parent, const wxString& title, wxPoint* position, wxSize* size);
