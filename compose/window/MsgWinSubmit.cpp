// Handing a composed message over: sending it now, queuing it, saving it as a draft,
// checking it only; the questions on the way and the window's close question.
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/FolderChoosers.h"
#include "compose/identity/IdentityChoices.h"
#include "compose/identity/Signatures.h"
#include "compose/send/MsgView.h"
#include "compose/send/RecipientList.h"
#include "compose/window/MsgEdit.h"
#include "compose/window/MsgWin.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/SendDialogs.h"
#include "content/FontMgr.h"
#include "content/Message.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "display/text/TextBuf.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "settings/AddressBookServices.h"
#include "settings/Params.h"
#include "store/OutgoingFormat.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/resources/Dialog.h"

#include <cinttypes>
#include <sstream>

#include <wx/textctrl.h>
#include <wx/utils.h>

namespace msgwinsubmit {

using namespace msgwin;

// Takes a message from the window to the store, whether it is sent, queued or saved, or only
// checked. The commands and the close questions all end in SubmitMessage, which may first start a
// spelling check and be called again by OnSpellCheckDone, then validates fields, asks its
// questions, writes fields and body, and stores. Contacts are gathered before the store and
// recorded only after it succeeds. m_pendingSend and its companions carry a submit across the
// spelling check, and m_changesDropped keeps a closing window from asking or saving again.
constexpr uint32_t kEmptySubject = 11164;
constexpr uint32_t kCheckedOk = 11172;
constexpr uint32_t kNoMailServer = 12327;
constexpr uint32_t kNoSenderOnePersona = 13334;
constexpr uint32_t kNoSenderPersonaChosen = 13335;
constexpr uint32_t kNoSenderChoosePersona = 13336;
constexpr uint32_t kCloseQuestion = 11162;
constexpr int kServerUnusableTip = 12500;
constexpr int kMapiMailCopyTip = 12522;
constexpr int kSendButtonTip = 20776;
constexpr uint32_t kSendNowTipText = 12512;
constexpr uint32_t kSendLaterTipText = 12513;
constexpr uint32_t kSaveTipText = 12514;
constexpr uint32_t kBothConflicts = 13339;
constexpr uint32_t kPersonaConflict = 13338;
constexpr uint32_t kFolderConflict = 13340;
constexpr int kConflictHelp = 13341;
constexpr int kConflictText = 9112;
constexpr uint32_t kNewContactQuestion = 13378;
constexpr uint32_t kNewContactCaption = 13379;
constexpr int kNewContactHelp = 13381;
// The validator's cancel button: cancel the check, the send, or the save.
constexpr uint32_t kCancelCheckLabel = 10657;
constexpr uint32_t kCancelSendLabel = 10656;
constexpr uint32_t kCancelSaveLabel = 10655;

// The skip text of a spelling check: the introduction the message quotes.
std::string IntroText(MsgFields& fields) { return fields.GetByName("X-Intro"); }

} // namespace msgwinsubmit

using namespace msgwin;

// True when the caller wants spelling first, the check is available and switched on, a spelling
// language is set, no check is already running, and the text counts as dirty. A missing
// spellChecking service counts as no check running.
bool MsgWinClient::SpellingDue(bool spellingFirst) const
{
    const MsgWinServices& services = GetMsgWinServices();
    if (!spellingFirst || !services.startSpellCheck || !m_editor)
        return false;
    const bool dirty = !m_view.GetRowFlag(0) || m_modifiedAtLastSave || const_cast<MsgWinClient*>(this)->IsModified();
    return dirty && !m_editor->GetSpellLanguage().empty() && GetParamBool(PRM_Spelling_AutoCheck) &&
           !(services.spellChecking && services.spellChecking(*const_cast<MsgWinClient*>(this)));
}

// The result is false only when storing failed. A spelling check that was started, a check-only
// run and a submit the user stopped all return true, so true does not mean that the message was
// stored.
bool MsgWinClient::SubmitMessage(StoreMode mode, bool checkOnly, bool spellingFirst, bool closeAfter, bool priority)
{
    using namespace msgwinsubmit;
    if (SpellingDue(spellingFirst)) {
        // The mode and priority are kept for OnSpellCheckDone, which resumes the submit. This call
        // ends here without storing.
        m_pendingSend = true;
        m_pendingMode = int(mode);
        m_pendingPriority = priority;
        GetMsgWinServices().startSpellCheck(*this, m_firstSpellCheck, true, IntroText(GetFields()),
                                            m_editor->GetSpellLanguage());
        m_firstSpellCheck = false;
        return true;
    }

    bool goOn = true;
    // Drafts and plain checks may have an empty subject. Otherwise the question defaults to No,
    // which puts the focus into the subject and stops the submit.
    if (!checkOnly && mode != StoreMode::Save &&
        GetParamBool(m_layout.mail ? PRM_Message_ValidateMailSubject : PRM_Message_ValidateNewsSubject) &&
        GetControlTextTrimmed(IDC_SUBJECT, true).empty()) {
        const std::string title = WxToAnsi(m_frame->GetTitle());
        if (MessageBoxMsg(this, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0, kEmptySubject, title.c_str()) !=
            ID_RESULT_YES) {
            FocusControl(IDC_SUBJECT);
            goOn = false;
        }
    }

    // The fields and addresses are stored (corrected) even when a step stops.
    bool mailRecipients = false, reported = false;
    // A separate copy of the header values, filled by CheckFieldsAndAddresses and read by the
    // checks before sending.
    MsgFields recipients;
    StoreHeaderControls();
    if (goOn && !CheckFieldsAndAddresses(checkOnly, mode, mailRecipients, reported, recipients))
        goOn = false;

    OutboundAnalysis analysis;
    if (m_layout.mail && GetMsgWinServices().resolveRecipients)
        analysis = GetMsgWinServices().resolveRecipients(*this);

    // The mode goes by reference: SendNow can come back as Queue, and the steps below then use the
    // new value.
    if (goOn && !checkOnly && mode != StoreMode::Save)
        goOn = CheckBeforeSending(mode, mailRecipients, analysis, recipients);

    // Filled by RememberContacts and used only after the store. They stay empty for news and
    // drafts, so nothing is recorded for those.
    bool adding = false;
    std::vector<Recipient> known, added;
    if (goOn && !checkOnly && mode != StoreMode::Save && m_layout.mail)
        goOn = RememberContacts(analysis, adding, known, added);

    if (!goOn || checkOnly) {
        // A check-only run that showed no message of its own confirms its end with a message box
        // or, with that switched off, a bell.
        if (checkOnly && !reported) {
            if (GetParamBool(PRM_Spelling_OkMessage))
                MessageBoxMsg(this, wxOK | wxICON_INFORMATION, 0, kCheckedOk);
            else
                wxBell();
        }
        return true;
    }

    // Everything kept outside the fields and body is written into them here, display rows,
    // signature, filing and format included. It has to happen before Store below.
    WriteDisplayFields();
    m_props->GetLine().signatureId = GetSelectedSignature();
    if (auto* filing = FindControlOf<MsgSentFolderList>(IDC_FOLDER))
        filing->StoreSetting(*m_props);
    m_format->WriteField(GetFields());
    m_props->WriteLine();
    StoreBody();

    bool stored = false;
    {
        wxBusyCursor busy;
        try {
            stored = m_view.Store(mailRecipients, mode, priority);
        } catch (const XError& error) {
            // A store error is shown and treated like a plain failure: the window stays open with
            // its text and no contacts are recorded.
            MessageBoxFmt(this, wxOK | wxICON_EXCLAMATION, "", "%s", error.GetText().c_str());
            stored = false;
        }
    }
    if (!stored)
        return false;

    // Only a message that was stored counts as sent to these recipients.
    if (const auto& record = GetMsgWinServices().recordContacts) {
        // The window does not hear of its own changes to the book.
        ZabMgrInterface* book = GetZabMgr();
        if (book)
            book->Unsubscribe(this);
        // New contacts are added only with the user's consent. Those in known are recorded in
        // either case, with adding telling whether new entries may be made.
        if (adding && !added.empty())
            record(added, true, "reply", false);
        if (!known.empty())
            record(known, adding, "reply", false);
        if (book)
            book->Subscribe(this);
    }
    if (m_layout.mail && mode != StoreMode::Save && GetMsgWinServices().learnSentMail)
        GetMsgWinServices().learnSentMail(*this);

    // The window must not be used as open after CloseFrame, so the steps that mark it saved are
    // skipped.
    if (closeAfter) {
        CloseFrame();
        return true;
    }
    // Taken before MarkSaved, so that SpellingDue still counts the text as dirty when it was
    // changed before this save and is sent afterwards.
    m_modifiedAtLastSave = IsModified();
    MarkSaved();
    return true;
}

// Walks the known header fields in table order, validating where asked and collecting the values
// into recipients. It stops at the first field that fails, puts the focus there and returns false;
// recipients then holds only the fields before it. In a check-only run recipients stays empty.
bool MsgWinClient::CheckFieldsAndAddresses(bool checkOnly, StoreMode mode, bool& mailRecipients, bool& reported,
                                           MsgFields& recipients)
{
    using namespace msgwinsubmit;
    // The label on the validator's cancel button follows the action; a queued message gets the
    // save wording, like every mode but SendNow.
    const uint32_t cancelLabel = checkOnly                     ? kCancelCheckLabel
                                 : mode == StoreMode::SendNow ? kCancelSendLabel
                                                               : kCancelSaveLabel;
    // An explicit check always validates. A send or queue does so only when the setting is on, and
    // a draft never does.
    const bool validate = checkOnly || (GetParamBool(PRM_Message_ValidateAddresses) && mode != StoreMode::Save);
    MsgFields& fields = GetFields();
    int badField = -1;
    for (const HeaderFieldInfo& info : kHeaderFieldInfo) {
        std::string value = fields.Get(info.fieldId);
        if (value.empty())
            continue;
        if (validate && info.validate && GetMsgWinServices().validateAddress) {
            bool shown = false;
            const bool ok = GetMsgWinServices().validateAddress(*this, info.fieldId, value, info.validationMode,
                                                                int(cancelLabel), shown);
            reported = reported || shown;
            // Written back even when validation failed, so that corrections made so far are kept
            // and ReloadHeaders below shows them.
            fields.Set(info.fieldId, value, 2);
            if (!ok) {
                badField = info.fieldId;
                break;
            }
        }
        if (!checkOnly) {
            recipients.Set(info.fieldId, value, 0);
            // Tested again because the value may differ from the one read above once validation
            // has run.
            if (info.mailRecipient && !value.empty())
                mailRecipients = true;
        }
    }
    ReloadHeaders();
    if (badField < 0)
        return true;
    const int control = FocusField(badField);
    FocusControl(control);
    if (control != IDC_OTHER_FIELDS)
        if (auto* edit = FindControlOf<wxTextCtrl>(control))
            edit->SetInsertionPointEnd();
    return false;
}

// The questions and conditions that can stop a send or queue; false stops it. Both mode and
// mailRecipients may be changed for the caller: the first from SendNow to Queue, the second to
// false when a news message goes without its mail copies.
bool MsgWinClient::CheckBeforeSending(StoreMode& mode, bool& mailRecipients, const OutboundAnalysis& analysis,
                                      MsgFields& recipients)
{
    using namespace msgwinsubmit;
    if (GetParamBool(PRM_Message_ValidateCharset) && !AskCharset(recipients))
        return false;

    // The system's mail client would carry the copy: it goes without one.
    if (!m_layout.mail && mailRecipients && m_mapi) {
        mailRecipients = false;
        if (ShowTipDlg(this, TIP_KIND_QUERY, kMapiMailCopyTip, kMapiMailCopyTip, kMapiMailCopyTip) != ID_RESULT_OK)
            return false;
    }

    const MsgPropsLine& line = m_props->GetLine();
    // A conflict counts only when its setting is on, the analysis found it, the matching automatic
    // choice is on, and the message's own extra value is not 2.
    const bool personaConflict = GetParamBool(PRM_Message_ValidatePersonaConflict) && analysis.personaConflict &&
                                 line.extra1 != 2 && IsAutoPersonaOn();
    const bool folderConflict = GetParamBool(PRM_Message_ValidateFolderConflict) && analysis.folderConflict &&
                                line.extra2 != 2 && IsAutoFilingOn();
    if (personaConflict || folderConflict) {
        const uint32_t textId = personaConflict && folderConflict ? kBothConflicts
                                : personaConflict                 ? kPersonaConflict
                                                                  : kFolderConflict;
        const std::string text = Resources::GetString(textId);
        // Yes goes on with the conflict, No shows the explanation where there is one and stops,
        // and closing the dialog just stops.
        switch (RunSimpleDlg(this, "DLG_PERSONA_FOLDER_CONFLICT", kConflictHelp, nullptr, kConflictText,
                             text.c_str())) {
        case ID_RESULT_YES:
            break;
        case ID_RESULT_NO:
            if (GetMsgWinServices().showExplanation)
                GetMsgWinServices().showExplanation(*this);
            return false;
        default:
            return false;
        }
    }

    // Read after the step above may have cleared mailRecipients, so a news message without mail
    // copies needs no mail server.
    const bool needsMail = m_layout.mail || mailRecipients;
    if (needsMail && !SmtpServerMgrX::HasServers()) {
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, kNoMailServer);
        return false;
    }
    if (recipients.IsBlank(MsgField::From)) {
        // The wording depends on the persona choice: one text when there is no real choice, one
        // when a persona is selected but gives no sender, and one asking for a persona when none
        // is selected.
        const uint32_t textId = !m_personaChoice || m_personaChoice->GetCount() <= 1 ? kNoSenderOnePersona
                                : GetSelectedPersona() != 0                         ? kNoSenderPersonaChosen
                                                                                    : kNoSenderChoosePersona;
        MessageBoxMsg(this, wxOK | wxICON_EXCLAMATION, 0, textId);
        return false;
    }

    if (mode == StoreMode::SendNow && needsMail) {
        const uint32_t server = SmtpServers::ServerForMessage(line.mailServer);
        if (server == 0 || !SmtpServerMgrX::HasServer(server)) {
            // Only for the name in the tip: the server the message names, or the default one when
            // it names none.
            const uint32_t named = line.mailServer ? line.mailServer : SmtpServerMgrX::GetDefaultServer();
            const std::string name = SmtpServerMgrX::GetName(named);
            if (ShowTipDlg(this, TIP_KIND_QUERY, kServerUnusableTip, kServerUnusableTip, kServerUnusableTip,
                           name.c_str()) != ID_RESULT_OK)
                return false;
            // With no usable server the user may still go on, and the message is queued instead of
            // sent. Store receives this changed mode.
            mode = StoreMode::Queue;
        }
    }
    return true;
}

// Runs the characters of the header, body and signature through a trial conversion map and asks
// only when no charset is chosen for them. False means that the user cancelled.
bool MsgWinClient::AskCharset(MsgFields& recipients)
{
    // The header text as it will go out, without the hidden recipients.
    MsgFields header = recipients;
    header.Remove(MsgField::Bcc);
    BuildRecipients(header, nullptr, nullptr);
    std::ostringstream headerText;
    header.WriteAll(headerText);

    uint32_t folderLocale = 0;
    if (const MsgLocale* locale = m_props->GetProps().GetLocale())
        folderLocale = locale->uid;
    MimeMapRef map;
    TheFontMgr().PrepareLocaleConversion(map, m_message.GetLocaleId(), folderLocale, false, false, false,
                                         m_layout.mail, const_cast<Charset*>(m_format->charset),
                                         m_format->autoCharset != 0);
    // The map has to start empty, so that only the characters of this message, marked below,
    // decide the charset.
    map.ResetUsed();
    map.MarkUsed(headerText.str());
    map.MarkUsed(m_body->Text());
    // The signature is added to the text on sending, so its characters count although the body
    // does not hold them yet.
    if (const uint32_t signature = GetSelectedSignature()) {
        const std::string text = SignatureMgrX::GetSignatureText(signature);
        if (!text.empty())
            map.MarkUsed(text);
    }
    if (map.ChooseCharset())
        return true;

    CharsetQueryDlg dialog(this, map, GetLocaleName(m_message.GetLocaleId(), folderLocale),
                           m_subjectFont.IsOk() ? m_subjectFont : GetFont());
    switch (dialog.RunModal()) {
    case ID_RESULT_YES:
        // Has to be tested before the next assignment: only a message that had no charset of its
        // own is marked as automatic.
        if (!m_format->charset)
            m_format->autoCharset = 1;
        m_format->charset = dialog.GetChosenCharset();
        return true;
    // No sends the message with its charset settings unchanged.
    case ID_RESULT_NO:
        return true;
    default:
        return false;
    }
}

// Looks up the To and Cc recipients in the address book and sorts out the new ones, asking about
// them if that is set. Nothing is recorded here: the lists go back to SubmitMessage, which records
// them after the store. False means that the user cancelled the send.
bool MsgWinClient::RememberContacts(const OutboundAnalysis& analysis, bool& adding, std::vector<Recipient>& known,
                                    std::vector<Recipient>& added)
{
    using namespace msgwinsubmit;
    const MsgWinServices& services = GetMsgWinServices();
    if (!services.resolveContacts)
        return true;
    std::string text = GetControlTextTrimmed(IDC_TO, true);
    // Joins the two fields with a comma: A and B become "A,B", and an empty To adds no leading
    // comma.
    if (!text.empty())
        text += ",";
    text += GetControlTextTrimmed(IDC_CC, true);
    const MemorizeInfo info = services.memorizeInfo ? services.memorizeInfo(*this, analysis) : MemorizeInfo();
    services.resolveContacts(text, info.personaState == 0, info.personaText,
                             GetParamBool(PRM_AddressBook_AssignPersonaIfEmpty), info.folderState == 0,
                             info.folderText, GetParamBool(PRM_AddressBook_AssignFolderIfEmpty), known);
    adding = GetParamBool(PRM_AddressBook_MemorizeContacts);
    if (adding)
        for (auto it = known.begin(); it != known.end();) {
            // New recipients move from known to added. With three recipients of which one is new,
            // known keeps two and added gets one, which leads to the single-contact question
            // below. Since erase returns the next element, the iterator must not advance in that
            // branch.
            if (it->state == RecipientNew) {
                added.push_back(*it);
                it = known.erase(it);
            } else {
                ++it;
            }
        }
    if (adding && !added.empty() && GetParamBool(PRM_Confirm_NewContact)) {
        int answer;
        if (added.size() == 1) {
            MessageBoxRequest request;
            request.parent = this;
            request.style = wxYES_NO | wxCANCEL | wxICON_QUESTION | wxHELP;
            request.title = Resources::GetString(kNewContactCaption);
            request.textId = kNewContactQuestion;
            request.text = FormatMsg(kNewContactQuestion, added.front().item.c_str());
            request.helpId = kNewContactHelp;
            answer = RunMessageBox(request);
        } else {
            answer = RunMemorizeContactsDlg(added);
        }
        // Cancel stops the whole send. No lets it go on but clears adding, so the new contacts are
        // left out of the book.
        if (answer == ID_RESULT_CANCEL)
            return false;
        if (answer == ID_RESULT_NO)
            adding = false;
    }
    return true;
}

// Writes the rows shown for this message into a header field, separated by blanks, with a leading
// star when all fields are on. Rows named To and Cc give "To Cc", or "* To Cc" with the star.
void MsgWinClient::WriteDisplayFields()
{
    std::string text = m_rows.AllFields() ? "*" : "";
    for (int row = 0; row < ROW_COUNT; ++row) {
        if (!RowState::IsFieldRow(row) || !m_rows.IsAvailable(row) || !m_rows.IsShownForMessage(row))
            continue;
        const RowInfo& info = kRows[row];
        // A row's own token comes before its field name; a row with neither is left out.
        const char* word = info.token ? info.token : MsgField::GetName(info.fieldId);
        if (!word || !*word)
            continue;
        if (!text.empty())
            text += " ";
        text += word;
    }
    // An empty list removes the field, so that no value from an earlier store stays behind.
    if (text.empty())
        GetFields().RemoveByName("X-Pelbo-Display-Fields");
    else
        GetFields().SetByName("X-Pelbo-Display-Fields", text, 4);
}

void MsgWinClient::OnSpellCheckDone()
{
    // Resumes with spelling first set to false, or the check would start again. The close flag is
    // fixed at true because both commands that ask for spelling first close the window; another
    // kind of caller would need its flag kept as well.
    if (m_pendingSend)
        SubmitMessage(StoreMode(m_pendingMode), false, false, true, m_pendingPriority);
}

void MsgWinClient::CheckSpelling()
{
    const MsgWinServices& services = GetMsgWinServices();
    if (!m_editor || m_editor->GetSpellLanguage().empty() || !services.startSpellCheck ||
        (services.spellChecking && services.spellChecking(*this)))
        return;
    // Cleared so that OnSpellCheckDone does not send a message whose spelling was only being
    // checked.
    m_pendingSend = false;
    services.startSpellCheck(*this, m_firstSpellCheck, false, msgwinsubmit::IntroText(GetFields()),
                             m_editor->GetSpellLanguage());
    m_firstSpellCheck = false;
}

// Asks whether to save changes when the window is closed. True lets the close go on, at once when
// nothing changed, the question is switched off or it was already answered with No. Cancel returns
// false, as does a Yes whose store failed, and the window stays.
bool MsgWinClient::TransferDataFromWindow()
{
    if (m_changesDropped || !IsModified() || !GetParamBool(PRM_Confirm_DeleteOpenMessage))
        return true;
    const std::string title = WxToAnsi(m_frame->GetTitle());
    switch (MessageBoxMsg(this, wxYES_NO | wxCANCEL | wxICON_QUESTION, 0, msgwinsubmit::kCloseQuestion,
                          title.c_str())) {
    case ID_RESULT_YES: return SubmitMessage(StoreMode::Save, false, false, false, false);
    case ID_RESULT_NO:
        // One question per close, however many ways the close comes by.
        m_changesDropped = true;
        return true;
    default: return false;
    }
}

// A message that has no row yet is saved as a draft without a question, unless its changes were
// dropped. A failed store returns false and keeps the window open.
bool MsgWinClient::CanClose()
{
    if (m_view.GetRowNumber() >= 0 || m_changesDropped)
        return true;
    return SubmitMessage(StoreMode::Save, false, false, false, false);
}

void MsgWinClient::CloseFrame()
{
    // Nothing is left to ask: the message went where it was sent.
    m_changesDropped = true;
    m_frame->SavePlacementAsDefault(true);
    m_frame->Destroy();
}

// ---- commands ------------------------------------------------------------------------

void MsgWinClient::OnSendCommand(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case CM_ARTICLESENDNOW:
    case CM_ARTICLEQUEUE:
        // Checked again here because OnSendButton calls this handler directly, past the enabling
        // of the menu command.
        if (!CanSend()) {
            wxBell();
            return;
        }
        // Holding Shift while sending now sets the priority flag; queuing and saving never set it.
        if (event.GetId() == CM_ARTICLESENDNOW)
            SubmitMessage(StoreMode::SendNow, false, true, true, wxGetKeyState(WXK_SHIFT));
        else
            SubmitMessage(StoreMode::Queue, false, true, true, false);
        return;
    case CM_ARTICLESAVE:
        // Saving skips the spelling check, and the window closes only if the setting says so.
        SubmitMessage(StoreMode::Save, false, false, GetParamBool(PRM_Message_SaveCloses), false);
        return;
    }
}

void MsgWinClient::OnSendButton(wxCommandEvent& event)
{
    using namespace msgwinsubmit;
    const uint32_t text = event.GetId() == IDC_SEND_NOW     ? kSendNowTipText
                          : event.GetId() == IDC_SEND_LATER ? kSendLaterTipText
                                                            : kSaveTipText;
    ShowTipDlg(this, TIP_KIND_INFO, kSendButtonTip, kSendButtonTip, text);
    const int command = event.GetId() == IDC_SEND_NOW     ? CM_ARTICLESENDNOW
                        : event.GetId() == IDC_SEND_LATER ? CM_ARTICLEQUEUE
                                                          : CM_ARTICLESAVE;
    // The button becomes the matching menu command, so that button and menu share the same checks
    // and submit options. The tip shown before it does not affect that.
    wxCommandEvent forwarded(wxEVT_MENU, command);
    forwarded.SetEventObject(this);
    OnSendCommand(forwarded);
}

void MsgWinClient::OnUpdateSend(wxUpdateUIEvent& event) { event.Enable(CanSend()); }

void MsgWinClient::OnCheckCommand(wxCommandEvent&)
{
    // With the check-only flag nothing is stored, so the Save mode has no effect on the outcome.
    // Validation may have corrected addresses, which is why the window is analysed again.
    SubmitMessage(StoreMode::Save, true, false, false, false);
    Reanalyse(true, true);
}

void MsgWinClient::OnSpellingCommand(wxCommandEvent&) { CheckSpelling(); }

void MsgWinClient::OnUpdateSpelling(wxUpdateUIEvent& event)
{
    const MsgWinServices& services = GetMsgWinServices();
    // The same conditions under which CheckSpelling starts a check; keep the two in step, or the
    // enabled command would do nothing.
    event.Enable(m_editor && !m_editor->GetSpellLanguage().empty() && services.startSpellCheck &&
                 !(services.spellChecking && services.spellChecking(*this)));
}
