// The client of a composition window: the panel built from the mail or news layout
// with the header controls, the persona, signature and filing choices, the other
// fields list, the buttons and the body editor. It moves the message's fields into
// the controls and back, decides which rows show (RowState), and keeps the window's
// keyboard order and shortcuts.
#pragma once

#include "compose/window/MsgWinLayout.h"
#include "content/FontMgr.h"
#include "ui/controls/Panel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/accel.h>

class Message;
class MessageProps;
class MsgEdit;
class MsgFields;
class MsgView;
class MsgWin;
class MsgWinClient;
class ParamsChangedEvent;
class PersonaChoice;
class SigChoice;
class TextBuf;
class wxChildFocusEvent;

// What the composition window asks of the parts that advise and complete, until those
// are built: each is empty by default and does nothing then; tests record the calls.
struct MsgWinServices {
    // The persona and filing advice over the current recipients.
    std::function<void(MsgWinClient& client, bool personaAuto, bool folderAuto)> reanalyse;
    // A recipient or sender field (control id) lost the focus.
    std::function<void(MsgWinClient& client, int controlId)> fieldLeft;
    // Address completion attached to (true) or detached from (false) a field control.
    std::function<void(MsgWinClient& client, int controlId, bool attach)> completion;
};
MsgWinServices& GetMsgWinServices();

class MsgWinClient : public FPanel {
public:
    MsgWinClient(MsgWin* frame, const msgwin::Layout& layout, MsgView& view, Message& message);
    ~MsgWinClient() override;

    // ControlPanel: the body editor.
    wxWindow* MakeControl(wxXmlResourceHandler* handler, wxWindow* parent, int id) override;
    bool TransferDataToWindow() override;
    // Once the window stands: the data shown, the first advice, the introduction.
    void FinishOpening();

    // ---- fields and controls ----
    void LoadHeaderControls();
    void StoreHeaderControls();
    // The list of the fields without controls of their own.
    void LoadOtherFieldsList();
    void ReloadHeaders();
    void SetFieldControl(const std::string& name, const std::string& value);
    // Shows and hides the optional rows as their flags say.
    void LayoutRows();
    int FocusField(int field);
    void AddToField(int field, const std::string& text, bool focus);
    bool IsModified();
    void SetModified(bool modified) { m_modified = modified; }
    // After the message was stored: nothing is changed any more.
    void MarkSaved();
    void UpdateSendButtons();
    bool CanSend() const;
    uint32_t GetSelectedSignature() const;
    uint32_t GetSelectedPersona() const;
    // The editor's wrap length, tabs, margins, URL marking, font; then the Subject's font.
    void ApplyEditorSettings();
    void Reanalyse(bool personaAuto, bool folderAuto);
    // Shift+Tab in the body: the control before it.
    void FocusBeforeBody();
    // The introduction's first showing (a new user) or while its tip is wanted.
    void ShowIntroductionAtStart();
    // The control order Tab walks (A with TabToText, else B).
    void ApplyTabOrder();
    void BuildAccelerators();
    void UpdateTitle();

    // ---- what others read ----
    MsgWin* GetFrame() const { return m_frame; }
    MsgView& GetView() const { return m_view; }
    Message& GetMessage() const { return m_message; }
    MessageProps& GetProps() const { return *m_props; }
    MsgFields& GetFields() const;
    MsgEdit* GetEditor() const { return m_editor; }
    const msgwin::Layout& GetLayout() const { return m_layout; }
    const msgwin::RowState& GetRows() const { return m_rows; }
    int GetKindIndex() const { return m_layout.kindIndex; }
    bool IsMail() const { return m_layout.mail; }
    uint32_t GetPasteMask() const { return m_pasteMask; }
    const std::vector<wxAcceleratorEntry>& GetAccelerators() const { return m_accelerators; }
    const std::vector<std::string>& GetShownNames() const { return m_shownNames; }
    const std::vector<std::string>& GetFixedNames() const { return m_fixedNames; }
    wxWindow* GetLastHeaderControl() const { return m_lastHeaderControl; }
    bool GetWordWrap() const { return m_wordWrap; }
    bool GetFixedFont() const { return m_fixedFont; }
    int GetWrapLength() const;
    // The editor font for the current fixed-font choice.
    FontSpec GetEditorFont() const;
    // The body text the editor edits.
    TextBuf& GetBodyBuffer() const { return *m_body; }
    // Copies the editor's text back into the message's body.
    void StoreBody();

    // Where a dropped file or data goes: the attachment commands are not built yet.
    bool AttachDroppedData() { return false; }
    void AddAttachmentFile(const std::string& path);

private:
    void BuildClient();
    void OnParamsChanged(ParamsChangedEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);
    void OnFontCommand(wxCommandEvent& event);
    void OnUpdateFontCommand(wxUpdateUIEvent& event);
    void OnToggleRow(wxCommandEvent& event);
    void OnUpdateToggleRow(wxUpdateUIEvent& event);
    void OnAllFields(wxCommandEvent& event);
    void OnUpdateAllFields(wxUpdateUIEvent& event);
    void OnGoTo(wxCommandEvent& event);
    void OnIntroduction(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnSubjectText(wxCommandEvent& event);
    void OnNewsgroupsText(wxCommandEvent& event);
    void OnFieldLeft(wxCommandEvent& event);
    void OnHelpButton(wxCommandEvent& event);
    void OnUpdateDisabled(wxUpdateUIEvent& event);
    void FillChoices();
    void ApplySubjectFont();

    MsgWin* m_frame;
    MsgView& m_view;
    Message& m_message;
    std::unique_ptr<MessageProps> m_props;
    const msgwin::Layout& m_layout;
    msgwin::RowState m_rows;
    std::unique_ptr<TextBuf> m_body;
    MsgEdit* m_editor = nullptr;
    PersonaChoice* m_personaChoice = nullptr;
    SigChoice* m_sigChoice = nullptr;
    uint32_t m_sigAtSave = 0;
    uint32_t m_personaAtSave = 0;
    std::vector<std::string> m_fixedNames;
    std::vector<std::string> m_shownNames;
    bool m_modified = false;
    bool m_wordWrap = true;
    bool m_fixedFont = false;
    bool m_firstSpellCheck = true;
    bool m_mapi = false;
    uint32_t m_pasteMask = 0;
    wxFont m_subjectFont;
    wxWindow* m_firstPickButton = nullptr;
    wxWindow* m_lastHeaderControl = nullptr;
    std::vector<wxAcceleratorEntry> m_accelerators;
};
