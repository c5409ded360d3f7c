// The client of a composition window: the panel built from the mail or news layout
// with the header controls, the persona, signature and filing choices, the other
// fields list, the buttons and the body editor. It moves the message's fields into
// the controls and back, decides which rows show (RowState), and keeps the window's
// keyboard order and shortcuts.
#pragma once

#include "addressbook/store/ContactRouteInfo.h"
#include "addressbook/store/RecipientInfo.h"
#include "addressbook/store/ZContact.h"
#include "compose/window/MsgWinLayout.h"
#include "content/FontMgr.h"
#include "ui/DragDrop.h"
#include "ui/controls/Panel.h"
#include "ui/controls/Publisher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/accel.h>

class ArticleList;
class AutoCompleteHandler;
class BitSet;
class IPickAddressDialog;
class MsgWinPickHandler;
class Message;
class MessageProps;
class MsgEdit;
class MsgFields;
class MsgView;
class MsgWin;
class MsgWinClientProxy;
class wxListEvent;
struct OutgoingFormat;
enum class StoreMode;
class MsgWinClient;
class ParamsChangedEvent;
class PersonaChoice;
class SigChoice;
class TextBuf;
class wxChildFocusEvent;

// The advice over a message's recipients (To and Cc): the persona and filing folder
// their contacts agree on, whether they call for another persona or filing folder than
// the message has, and the verdicts shown in the advisor's colours (79 agreed or
// nothing to decide, 80 incomplete, 81 conflicting).
struct OutboundAnalysis {
    std::string recipients;
    // Recipient items the address book knows nothing of.
    std::vector<std::string> unresolved;
    ContactRouteInfoList records;
    NoCaseStringSet folderNames;
    NoCaseStringSet sharedFolders;
    NoCaseStringSet personas;
    // Some recipient item is a name that fits several entries.
    bool ambiguous = false;
    uint32_t personaUid = 0;
    bool personaConflict = false;
    uint32_t fixedPersonaUid = 0;
    int personaVerdict = 79;
    std::string folder;  // a zone id
    bool folderConflict = false;
    uint32_t fixedFolder = 0;  // a FolderId
    int folderVerdict = 79;
    uint32_t advisorMessage = 0;
};

// What sending remembers with the recipients' contacts. States: 0 remembered, 1
// switched off by the settings, 2 conflicting, 3 unusable, 4 nothing chosen.
struct MemorizeInfo {
    int personaState = 1;
    std::string personaText;  // the persona uid, "%lu"
    int folderState = 1;
    std::string folderText;   // the folder, "%08lX"
};

namespace msgwin {
// What the address book makes of one recipient item of the message: its own record.
using Recipient = RecipientInfo;
enum RecipientKind {
    RecipientKnown = RecipientResolved,
    RecipientNew = RecipientUnknown,
    RecipientSeveral = RecipientAmbiguous
};
} // namespace msgwin

// What the composition window asks of the parts that advise, complete, check and
// learn, until those are built: each is empty by default and does nothing then (an
// address is taken as written, the analysis finds no conflict, nothing is
// remembered, no spelling check runs); tests record the calls.
struct MsgWinServices {
    // The persona and filing advice over the current recipients; personaAuto and
    // folderAuto let it switch the persona and the filing folder itself.
    std::function<void(MsgWinClient& client, bool personaAuto, bool folderAuto)> reanalyse;
    // Address completion attached to (true) or detached from (false) a field control.
    std::function<void(MsgWinClient& client, int controlId, bool attach)> completion;
    // Checks (and may correct) one address field's value; false refuses it, after the
    // validator told the user. reported: the validator showed a problem.
    std::function<bool(MsgWinClient& client, int fieldId, std::string& value, int mode, int cancelLabel,
                       bool& reported)>
        validateAddress;
    // The analysis of the current recipients.
    std::function<OutboundAnalysis(MsgWinClient& client)> resolveRecipients;
    std::function<MemorizeInfo(MsgWinClient& client, const OutboundAnalysis& analysis)> memorizeInfo;
    // The address book: what the recipients of the comma-separated text are (appended
    // to the list), and, once the message was stored, their use recorded (addNew: new
    // addresses become contacts; source: the word the contacts are stamped with).
    // Without them nothing is asked or remembered.
    std::function<void(const std::string& recipients, bool rememberPersona, const std::string& personaId,
                       bool assignPersonaIfEmpty, bool rememberFolder, const std::string& folder,
                       bool assignFolderIfEmpty, std::vector<msgwin::Recipient>& list)>
        resolveContacts;
    std::function<void(const std::vector<msgwin::Recipient>& list, bool addNew, const std::string& source,
                       bool excludeFromPicker)>
        recordContacts;
    // The explanation report of the persona and folder advice.
    std::function<void(MsgWinClient& client)> showExplanation;
    // The junk filter learns a sent message as wanted mail.
    std::function<void(MsgWinClient& client)> learnSentMail;
    // The speller: whether a check runs on the editor, and a check to start.
    std::function<bool(MsgWinClient& client)> spellChecking;
    std::function<void(MsgWinClient& client, bool clearChangeAll, bool beforeSend, const std::string& skipText,
                       const std::string& language)>
        startSpellCheck;
};
MsgWinServices& GetMsgWinServices();

class MsgWinClient : public FPanel, public DropTargetHandler, public Subscriber<AutoCompleteHandler> {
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
    // The advice over the recipients; with personaAuto or folderAuto it may switch the
    // persona or the filing folder where the folder properties and the choice modes let it.
    void Reanalyse(bool personaAuto, bool folderAuto);
    // The persona becomes the message's (its fields, signature and server follow);
    // true when the message now has it.
    bool SelectPersona(uint32_t persona);
    // The copy is to be filed in the folder; true when the filing folder changed.
    bool SelectFilingFolder(uint32_t folder);
    // To, Cc and Bcc complete from the address book; a completion taken reanalyses.
    void AttachAddressCompletion();
    // A completion was taken into To, Cc or Bcc.
    void Notify(AutoCompleteHandler* source, int code) override;
    // ---- picking addresses ----
    // Whether a pick dialog is there to open (none while the system's mail program
    // carries the mail).
    bool CanPickAddresses() const;
    // The pick dialog, its button for the target (0 To, 1 Cc, 2 Bcc) the default.
    void ShowPickDialog(int target);
    // The dialog's selected addresses go into the header field.
    void InsertPickedAddresses(int field);
    // Where the pick buttons insert: the field of the header control that last had the
    // focus (0 To, 1 Cc, 2 Bcc).
    int GetPickTarget() const;
    // Shows an analysis' verdicts: the persona and filing controls in their colour
    // slots, the advisor's message (0: none, the advisor row goes) in advisorColour
    // (-1: the panel's own colour).
    void ShowAdvice(int personaColour, int folderColour, uint32_t message, int advisorColour);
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

    // ---- properties and other fields ----
    // The properties dialog over the message; on OK the message takes what it gives.
    // False when cancelled.
    bool EditProperties();
    void AddOtherField();
    void EditOtherField();
    void RemoveOtherField();
    void UpdateOtherFieldButtons();
    // What the attachments dialog asks of the window.
    MsgWinClientProxy& GetProxy();

    // ---- sending and saving ----
    // Hands the message over: mode SendNow, Queue or Save (StoreMode). The result of
    // the store; true when a question or check stopped it, when it only checked, and
    // when a spelling check must come first.
    bool SubmitMessage(StoreMode mode, bool checkOnly, bool spellingFirst, bool closeAfter, bool priority);
    // A spelling check finished: a send that waited for it goes on and closes.
    void OnSpellCheckDone();
    void CheckSpelling();
    // The close question: true lets the window close.
    bool TransferDataFromWindow() override;
    // Whether the program may end with this window open: a message never stored is
    // kept without asking.
    bool CanClose();
    // The window's placement becomes the default of new ones, and it closes.
    void CloseFrame();
    bool IsSendPending() const { return m_pendingSend; }
    // The folder properties' switches that let the advice choose the persona and the
    // filing folder.
    bool IsAutoPersonaOn() const;
    bool IsAutoFilingOn() const;
    // Who chose the persona and the filing folder: 0 nobody yet, 1 the advice, 2 the
    // user (then the advice leaves it alone).
    int GetPersonaMode() const;
    int GetFolderMode() const;
    OutgoingFormat& GetFormat() { return *m_format; }

    // ---- attachments ----
    // Files dropped on the window become attachments; other data is refused.
    bool OnEnter(const DropData& data, int keyState, wxPoint point, int& effect) override;
    void OnOver(int keyState, wxPoint point, int& effect) override;
    bool OnDrop(const DropData& data, int keyState, wxPoint point, int& effect) override;
    // Appends a file attachment with the message's format and locale.
    void AddAttachmentFile(const std::string& path);
    // The attachments' names after the attachment button.
    void UpdateAttachmentSummary();
    // The attachments dialog over a copy of the list; the copy is taken on OK.
    void CmAttachment();
    // Files from the file dialog alone.
    void AddAttachments();
    // Appends the list's rows to the message as attached messages.
    void AddForwardedMessages(ArticleList* list, const BitSet& rows);

    // ---- pasting ----
    // Only while the signature choice offers a signature besides none.
    bool CanPasteSignature() const;
    // The chosen signature's text at the caret; the choice then says none.
    void PasteSignature();
    // The kinds of pasted value the focused window takes (the body all, a field its
    // own, anything else none).
    uint32_t GetFocusPasteKinds() const;
    // Values of the message replied to or forwarded into the focused window.
    void PasteFields();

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
    void OnPersonaChosen(wxCommandEvent& event);
    void OnFilingChosen(wxCommandEvent& event);
    void OnPickCommand(wxCommandEvent& event);
    void OnUpdatePick(wxUpdateUIEvent& event);
    void OnBookChanged();
    void OnHelpButton(wxCommandEvent& event);
    void OnExplainCommand(wxCommandEvent& event);
    void OnUpdateExplain(wxUpdateUIEvent& event);
    void OnPropertiesCommand(wxCommandEvent& event);
    void OnOtherFieldButton(wxCommandEvent& event);
    void OnOtherFieldActivated(wxListEvent& event);
    void OnOtherFieldSelected(wxListEvent& event);
    void OnOtherFieldDelete(wxCommandEvent& event);
    void OnSendCommand(wxCommandEvent& event);
    void OnSendButton(wxCommandEvent& event);
    void OnUpdateSend(wxUpdateUIEvent& event);
    void OnCheckCommand(wxCommandEvent& event);
    void OnSpellingCommand(wxCommandEvent& event);
    void OnUpdateSpelling(wxUpdateUIEvent& event);
    void OnAttachCommand(wxCommandEvent& event);
    void OnAddAttachmentsCommand(wxCommandEvent& event);
    void OnPasteSignature(wxCommandEvent& event);
    void OnUpdatePasteSignature(wxUpdateUIEvent& event);
    void OnPasteFields(wxCommandEvent& event);
    void OnUpdatePasteFields(wxUpdateUIEvent& event);
    // The steps of a submission.
    bool CheckFieldsAndAddresses(bool checkOnly, StoreMode mode, bool& mailRecipients, bool& reported,
                                 MsgFields& recipients);
    bool CheckBeforeSending(StoreMode& mode, bool& mailRecipients, const OutboundAnalysis& analysis,
                            MsgFields& recipients);
    bool AskCharset(MsgFields& recipients);
    bool RememberContacts(const OutboundAnalysis& analysis, bool& adding, std::vector<msgwin::Recipient>& known,
                          std::vector<msgwin::Recipient>& added);
    void WriteDisplayFields();
    bool SpellingDue(bool spellingFirst) const;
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
    bool m_pendingSend = false;
    int m_pendingMode = 2;  // a StoreMode
    bool m_pendingPriority = false;
    bool m_modifiedAtLastSave = false;
    // The user let the changes go: no second question while the window closes.
    bool m_changesDropped = false;
    // The program, not the user, is setting the filing control.
    bool m_settingFiling = false;
    // The completion handlers of To, Cc and Bcc this client listens to.
    std::vector<AutoCompleteHandler*> m_completionHandlers;
    std::unique_ptr<MsgWinPickHandler> m_pickHandler;
    std::unique_ptr<IPickAddressDialog> m_pickDialog;
    std::unique_ptr<OutgoingFormat> m_format;
    std::unique_ptr<MsgWinClientProxy> m_proxy;
    bool m_mapi = false;
    uint32_t m_pasteMask = 0;
    wxFont m_subjectFont;
    wxWindow* m_firstPickButton = nullptr;
    wxWindow* m_lastHeaderControl = nullptr;
    std::vector<wxAcceleratorEntry> m_accelerators;
    std::unique_ptr<DropTargetRegistration> m_dropTarget;
    // What the summary shows while the message has no attachments (the layout's text).
    std::string m_noAttachmentsText;
};
