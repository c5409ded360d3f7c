/*
 * Runs the inside of a composition window: it builds the header controls and body editor from a
 * resource panel, moves header text between controls and message fields, and keeps rows, buttons,
 * title and fonts in step with commands and settings. BuildClient creates and binds everything,
 * and the frame then calls FinishOpening, which fills the controls, lets the advice run and clears
 * the changed mark. Header text exists both in the controls and in the fields, so
 * StoreHeaderControls has to run before fields are rewritten, and ReloadHeaders shows the result.
 * Advice, completion and explanations come through hooks that may be unset.
 */
#include "compose/window/MsgWinClient.h"

#include "base/Address.h"
#include "base/UiStrings.h"
#include "browser/FolderChoosers.h"
#include "compose/identity/IdentityChoices.h"
#include "compose/send/MsgView.h"
#include "compose/window/MsgWinSupport.h"
#include "compose/window/SendDialogs.h"
#include "compose/window/MsgEdit.h"
#include "compose/window/MsgWin.h"
#include "content/FontMgr.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "display/text/TextBuf.h"
#include "options/Colors.h"
#include "settings/AddressBookServices.h"
#include "settings/Params.h"
#include "shell/app/MapiMgr.h"
#include "store/GroupProps.h"
#include "store/OutgoingFormat.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/ListCtrl.h"
#include "ui/dialogs/TipDlg.h"
#include "ui/resources/ControlPanel.h"

#include <algorithm>
#include <set>

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

// One set of hooks serves all composition windows and is made on the first call. The callers here
// test a hook before using it, so a window also works with none installed.
MsgWinServices& GetMsgWinServices()
{
    static MsgWinServices services;
    return services;
}

namespace msgwinclient {

using namespace msgwin;

// The pick buttons: enabled while a pick dialog can open.
constexpr int kPickButtons[] = {IDC_PICK_FIRST, IDC_PICK_SECOND};

constexpr int kIntroCommandTip = 20780;
constexpr int kIntroFirstTip = 20776;
constexpr int kIntroHelp = 20777;
constexpr uint32_t kNoSubjectTitle = 10643;
constexpr uint32_t kCloseWithoutSaving = 12536;
constexpr int kSeparatorColour = 17;
constexpr int kEdgeColour = 19;

// The recipient and sender fields whose leaving the advice hears of.
constexpr int kLeftFields[] = {IDC_TO, IDC_CC, IDC_BCC, IDC_FROM};

// Case is ignored because header field names do not depend on it: "reply-to" matches "Reply-To".
bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace msgwinclient

using namespace msgwin;

// The view and message are kept as references, so they must outlive the client; the frame's shared
// view owns them.
MsgWinClient::MsgWinClient(MsgWin* frame, const msgwin::Layout& layout, MsgView& view, Message& message)
    : m_frame(frame), m_view(view), m_message(message), m_layout(layout), m_rows(layout, MapiMgrX::IsMapiEnabled())
{
    BuildClient();
}

MsgWinClient::~MsgWinClient()
{
    m_pickDialog.reset();
    // This body runs before the base class destroys the child controls, so the fields' handlers
    // still exist and can drop their pointer to this client.
    for (AutoCompleteHandler* handler : m_completionHandlers)
        handler->Unsubscribe(this);
    if (GetMsgWinServices().completion)
        for (int id : {IDC_CC, IDC_TO, IDC_BCC})
            if (HasControl(id))
                GetMsgWinServices().completion(*this, id, false);
    // Without this the address book could still call OnBookChanged on a destroyed client.
    if (ZabMgrInterface* book = GetZabMgr())
        book->Unsubscribe(this);
}

MsgFields& MsgWinClient::GetFields() const { return m_props->GetFields(); }

void MsgWinClient::BuildClient()
{
    MsgFields& fields = m_message.GetFields();
    m_props = std::make_unique<MessageProps>(fields, true, true);
    // The signature and persona the message came with are the baseline that IsModified compares
    // the two choices against.
    m_sigAtSave = m_props->GetLine().signatureId;
    m_personaAtSave = m_props->GetLine().personaId;
    m_wordWrap = GetParamBool(PRM_Message_WordWrap);
    m_fixedFont = GetParamBool(PRM_Message_UseFixedFont);
    m_mapi = MapiMgrX::IsMapiEnabled();
    m_body = std::make_unique<TextBuf>();
    if (const std::string* text = m_message.GetText())
        m_body->Load(*text);
    // Loading the text must not count as an edit, since IsModified asks the buffer.
    m_body->SetModified(false);
    m_format = std::make_unique<OutgoingFormat>(
        m_props->GetProps().GetOutgoingFormat(m_layout.mail, m_message.GetLocaleId(), fields));

    // Loading the panel calls MakeControl, which creates the editor from m_props, m_body,
    // m_wordWrap and m_fixedFont. All of these must be set before this line.
    Load(m_frame, m_layout.panelName, m_layout.helpId);
    EnableControl(IDC_DISABLED_AT_START, false);
    // The shortcuts are worked out from the labels' texts, so the panel has to be loaded already.
    BuildAccelerators();

    // Labels share the widest width so the fields line up.
    int width = 0;
    // Labels with best widths of 40, 62 and 55 all get 62, and each keeps its own height. A label
    // the panel lacks is passed over in both loops.
    for (int id : m_layout.labels)
        if (wxWindow* label = FindControl(id))
            width = std::max(width, label->GetBestSize().x);
    for (int id : m_layout.labels)
        if (wxWindow* label = FindControl(id)) {
            label->SetMinSize(wxSize(width, label->GetBestSize().y));
        }

    m_rows.ApplyDisplayFields(fields.GetByName("X-Pelbo-Display-Fields"));
    SetSize(m_frame->GetClientSize());
    Layout();

    FillChoices();
    MsgSentFolderList::InitFromDialog(this, this, IDC_FOLDER, *m_props);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (auto* filing = FindControlOf<MsgSentFolderList>(IDC_FOLDER))
                filing->Browse();
        },
        IDC_FOLDER_BROWSE);
    m_firstPickButton = FindControl(IDC_PICK_FIRST);
    m_fixedNames = m_rows.FixedNames();

    AttachAddressCompletion();
    // Told on the UI thread.
    if (ZabMgrInterface* book = GetZabMgr())
        book->SubscribeChanges(this, [this](int) { OnBookChanged(); });

    Bind(PELBO_EVT_PARAMS_CHANGED, &MsgWinClient::OnParamsChanged, this);
    Bind(wxEVT_PAINT, &MsgWinClient::OnPaint, this);
    Bind(wxEVT_CHILD_FOCUS, &MsgWinClient::OnChildFocus, this);
    for (int id : {CM_WORDWRAP, CM_FIXEDFONT, CM_PROPORTIONALFONT, CM_FIXEDFONTTOGGLE}) {
        Bind(wxEVT_MENU, &MsgWinClient::OnFontCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &MsgWinClient::OnUpdateFontCommand, this, id);
    }
    for (const RowInfo& row : kRows) {
        Bind(wxEVT_MENU, &MsgWinClient::OnToggleRow, this, row.toggleCommand);
        Bind(wxEVT_UPDATE_UI, &MsgWinClient::OnUpdateToggleRow, this, row.toggleCommand);
        if (row.goToCommand)
            Bind(wxEVT_MENU, &MsgWinClient::OnGoTo, this, row.goToCommand);
    }
    Bind(wxEVT_MENU, &MsgWinClient::OnAllFields, this, CM_ALLFIELDS);
    Bind(wxEVT_UPDATE_UI, &MsgWinClient::OnUpdateAllFields, this, CM_ALLFIELDS);
    Bind(wxEVT_CHECKBOX, &MsgWinClient::OnAllFields, this, IDC_ALL_FIELDS);
    Bind(wxEVT_MENU, &MsgWinClient::OnIntroduction, this, CM_COMPWINDOWINTRO);
    Bind(wxEVT_MENU, &MsgWinClient::OnClose, this, CM_MSGWINCLOSE);
    Bind(wxEVT_MENU, &MsgWinClient::OnClose, this, CM_CANCELMESSAGE);
    Bind(wxEVT_BUTTON, &MsgWinClient::OnClose, this, IDC_CLOSE);
    Bind(wxEVT_BUTTON, &MsgWinClient::OnHelpButton, this, IDC_HELP);
    Bind(wxEVT_TEXT, &MsgWinClient::OnSubjectText, this, IDC_SUBJECT);
    Bind(wxEVT_TEXT, &MsgWinClient::OnNewsgroupsText, this, IDC_NEWSGROUPS);
    // The To field shares the newsgroups handler, which does no more than refresh the send
    // buttons; either field may be the one that decides whether sending is possible.
    Bind(wxEVT_TEXT, &MsgWinClient::OnNewsgroupsText, this, IDC_TO);
    for (int id : msgwinclient::kLeftFields)
        Bind(EVT_FEDIT_KILL_FOCUS, &MsgWinClient::OnFieldLeft, this, id);
    Bind(wxEVT_CHOICE, &MsgWinClient::OnPersonaChosen, this, IDC_PERSONA);
    Bind(wxEVT_CHOICE, &MsgWinClient::OnFilingChosen, this, IDC_FOLDER);
    // Commands whose parts are not built yet stay greyed, never silent.
    Bind(wxEVT_MENU, &MsgWinClient::OnPropertiesCommand, this, CM_MESSAGEPROPS);
    Bind(wxEVT_BUTTON, &MsgWinClient::OnPropertiesCommand, this, IDC_PROPERTIES);
    for (int id : {IDC_OTHER_ADD, IDC_OTHER_EDIT, IDC_OTHER_REMOVE})
        Bind(wxEVT_BUTTON, &MsgWinClient::OnOtherFieldButton, this, id);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &MsgWinClient::OnOtherFieldActivated, this, IDC_OTHER_FIELDS);
    Bind(wxEVT_LIST_ITEM_SELECTED, &MsgWinClient::OnOtherFieldSelected, this, IDC_OTHER_FIELDS);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &MsgWinClient::OnOtherFieldSelected, this, IDC_OTHER_FIELDS);
    Bind(FListDeleteKeyEvent, &MsgWinClient::OnOtherFieldDelete, this, IDC_OTHER_FIELDS);
    Bind(wxEVT_MENU, &MsgWinClient::OnPickCommand, this, CM_MSGPICKADDRESSES);
    Bind(wxEVT_UPDATE_UI, &MsgWinClient::OnUpdatePick, this, CM_MSGPICKADDRESSES);
    for (int id : msgwinclient::kPickButtons)
        Bind(wxEVT_BUTTON, &MsgWinClient::OnPickCommand, this, id);
    Bind(wxEVT_MENU, &MsgWinClient::OnPasteSignature, this, CM_PASTESIGNATURE);
    Bind(wxEVT_UPDATE_UI, &MsgWinClient::OnUpdatePasteSignature, this, CM_PASTESIGNATURE);
    Bind(wxEVT_MENU, &MsgWinClient::OnPasteFields, this, CM_PASTEMSGFIELDS);
    Bind(wxEVT_UPDATE_UI, &MsgWinClient::OnUpdatePasteFields, this, CM_PASTEMSGFIELDS);
    Bind(wxEVT_MENU, &MsgWinClient::OnAttachCommand, this, CM_MANAGEATTACHMENTS);
    // Both forms of the attachment button open the list as the attach button does.
    for (int id : {IDC_ATTACH, IDC_ATTACH_SMALL, IDC_ATTACH_LARGE})
        Bind(wxEVT_BUTTON, &MsgWinClient::OnAttachCommand, this, id);
    Bind(wxEVT_MENU, &MsgWinClient::OnAddAttachmentsCommand, this, CM_ADDATTACHMENT);
    for (int id : {CM_MANAGEATTACHMENTS, CM_ADDATTACHMENT})
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, id);
    // Read here because UpdateAttachmentSummary later overwrites the control, and this text must
    // come back when no attachments are left.
    m_noAttachmentsText = GetControlText(IDC_ATTACH_SUMMARY);
    // The explanation of the persona and filing advice: mail windows only.
    Bind(wxEVT_MENU, &MsgWinClient::OnExplainCommand, this, CM_MSGEXPLAIN);
    Bind(wxEVT_BUTTON, &MsgWinClient::OnExplainCommand, this, IDC_EXPLAIN);
    Bind(wxEVT_UPDATE_UI, &MsgWinClient::OnUpdateExplain, this, CM_MSGEXPLAIN);
    Bind(wxEVT_UPDATE_UI, &MsgWinClient::OnUpdateExplain, this, IDC_EXPLAIN);
    for (int id : {CM_ARTICLESENDNOW, CM_ARTICLEQUEUE, CM_ARTICLESAVE})
        Bind(wxEVT_MENU, &MsgWinClient::OnSendCommand, this, id);
    for (int id : {CM_ARTICLESENDNOW, CM_ARTICLEQUEUE})
        Bind(wxEVT_UPDATE_UI, &MsgWinClient::OnUpdateSend, this, id);
    for (int id : {IDC_SEND_NOW, IDC_SEND_LATER, IDC_SAVE})
        Bind(wxEVT_BUTTON, &MsgWinClient::OnSendButton, this, id);
    Bind(wxEVT_MENU, &MsgWinClient::OnCheckCommand, this, CM_MSGCHECKADDRESSES);
    Bind(wxEVT_MENU, &MsgWinClient::OnSpellingCommand, this, CM_CHECKSPELLING);
    Bind(wxEVT_UPDATE_UI, &MsgWinClient::OnUpdateSpelling, this, CM_CHECKSPELLING);

    // The tab spacing, margins, link display and quote markers are not passed when MakeControl
    // creates the editor, so they are set here.
    ApplyEditorSettings();
}

void MsgWinClient::FillChoices()
{
    // Filling appends: a refill after a change of the lists starts from nothing.
    if (auto* personas = FindControlOf<PersonaChoice>(IDC_PERSONA))
        personas->Clear();
    if (auto* signatures = FindControlOf<SigChoice>(IDC_SIGNATURE))
        signatures->Clear();
    // The message's kind becomes the filter for the persona list: kind 1 gives 1, kind 2 gives 2
    // and kind 3 gives 0.
    m_personaChoice = InitPersonaChoice(this, IDC_PERSONA,
                                        m_props->GetLine().kind <= 1   ? 1
                                        : m_props->GetLine().kind == 2 ? 2
                                                                       : 0,
                                        true);
    m_sigChoice = InitSigChoice(this, IDC_SIGNATURE, true);
    // Both lists start at the saved baseline. A caller that refills them while the user is
    // working, as OnParamsChanged does, must put the current selection back itself.
    if (m_personaChoice)
        m_personaChoice->SelectItemData(ItemValue(m_personaAtSave));
    if (m_sigChoice)
        m_sigChoice->SelectItemData(ItemValue(m_sigAtSave));
}

wxWindow* MsgWinClient::MakeControl(wxXmlResourceHandler* handler, wxWindow* parent, int id)
{
    if (id != IDC_BODY)
        return FPanel::MakeControl(handler, parent, id);
    // The body is the one control not left to the panel. The editor works directly on m_body, so
    // typed text is in the buffer at once and StoreBody reads it from there; the buffer must live
    // as long as the editor.
    m_editor = new MsgEdit(this, id, m_wordWrap, GetWrapLength(), GetEditorFont(), m_body.get(),
                           GetLocaleSpell(m_message.GetLocaleId(), 0));
    return m_editor;
}

bool MsgWinClient::TransferDataToWindow()
{
    if (!GetParamBool(PRM_Message_SaveCloses))
        SetControlTextRes(IDC_CLOSE, msgwinclient::kCloseWithoutSaving);
    m_pasteMask = ComputePasteMask(GetFields());
    // Registered once, even if the controls are filled again.
    if (!m_dropTarget)
        m_dropTarget = RegisterDropTarget(this, this);
    m_body->SetModified(false);
    ApplyTabOrder();
    ApplySubjectFont();
    if (m_personaChoice)
        m_personaChoice->SelectItemData(ItemValue(m_personaAtSave));
    if (m_sigChoice)
        m_sigChoice->SelectItemData(ItemValue(m_sigAtSave));
    // This must come before LayoutRows, which stores the controls into the fields: with the
    // controls still empty, it would write empty values over the message's headers.
    LoadHeaderControls();
    LayoutRows();
    UpdateAttachmentSummary();
    UpdateTitle();
    // The first empty one of the first field and the Subject, else the body.
    if (GetControlTextTrimmed(m_layout.firstFieldControl, true).empty())
        FocusControl(m_layout.firstFieldControl);
    else if (GetControlTextTrimmed(IDC_SUBJECT, true).empty())
        FocusControl(IDC_SUBJECT);
    else if (m_editor)
        m_editor->SetFocus();
    // Lets the advice be shown without permission to choose. FinishOpening follows with the
    // permissions that hold for this message.
    if (m_layout.mail)
        Reanalyse(false, false);
    return true;
}

void MsgWinClient::FinishOpening()
{
    TransferDataToWindow();
    const MsgPropsLine& line = m_props->GetLine();
    // The advice may choose unless the user fixed the choice for this message, and
    // changes a choice the message came with only where the folder lets it.
    const bool personaAuto = GetPersonaMode() != 2 && (GetSelectedPersona() == 0 || IsAutoPersonaOn());
    // With mode 2 the advice may not choose. Otherwise it may when the folder is 0, while a
    // message that came with folder 12 has it changed only if automatic filing is on.
    const bool folderAuto = GetFolderMode() != 2 && (line.filingFolder == 0 || IsAutoFilingOn());
    Reanalyse(personaAuto, folderAuto);
    // Cleared after the analysis, because SelectPersona sets it and a persona chosen by the advice
    // is no edit by the user.
    m_modified = false;
    // The line is a reference to the live properties, so this takes the persona the advice has
    // just chosen as the new baseline.
    m_personaAtSave = line.personaId;
    ShowIntroductionAtStart();
}

void MsgWinClient::LoadHeaderControls()
{
    // The loop below wipes the controls' own edit marks, so an earlier edit is first carried over
    // into m_modified; without this a reload would make the window look unchanged.
    m_modified = IsModified();
    MsgFields& fields = GetFields();
    for (const FieldRow& field : m_layout.fields)
        if (auto* text = FindControlOf<wxTextCtrl>(field.controlId)) {
            // ChangeValue raises no text event, so neither the title nor the send buttons are
            // refreshed from here, and callers that need it do so themselves.
            text->ChangeValue(AnsiToWx(fields.Get(field.fieldId)));
            text->DiscardEdits();
        }
}

void MsgWinClient::StoreHeaderControls()
{
    MsgFields& fields = GetFields();
    // Fields whose row is not available are left alone, so a value the message already has there
    // is not replaced by what an unused control holds.
    for (const FieldRow& field : m_layout.fields)
        if ((field.row == kAlwaysShown || m_rows.IsAvailable(field.row)) && HasControl(field.controlId))
            fields.Set(field.fieldId, GetControlText(field.controlId), 2);
}

void MsgWinClient::LoadOtherFieldsList()
{
    auto* list = FindControlOf<wxListCtrl>(IDC_OTHER_FIELDS);
    if (!list)
        return;
    list->DeleteAllItems();
    // Deleting the items leaves the columns in place, so they are inserted on the first filling
    // alone.
    if (list->GetColumnCount() == 0) {
        list->InsertColumn(0, wxString());
        list->InsertColumn(1, wxString());
    }
    MsgFields& fields = GetFields();
    // Counts listed fields apart from the field index: if field 1 is skipped, field 2 goes into
    // row 1.
    long row = 0;
    for (uint32_t i = 0; i < fields.Count(); ++i) {
        // A field with its own visible row is left out, so m_shownNames must be up to date before
        // this runs; LayoutRows sees to that.
        const std::string name = fields.NameAt(i);
        // Program fields are the window's own business, not the user's to edit here.
        if (name.empty() || msgwinclient::Contains(m_shownNames, name) ||
            MsgField::HasFlags(MsgField::FindId(name), 0x004))
            continue;
        list->InsertItem(row, AnsiToWx(name));
        list->SetItem(row, 1, AnsiToWx(fields.ValueAt(i)));
        ++row;
    }
    if (row > 0)
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Called directly because an empty list selects nothing and so raises no selection event to
    // refresh the buttons.
    UpdateOtherFieldButtons();
}

void MsgWinClient::ReloadHeaders()
{
    LoadHeaderControls();
    LoadOtherFieldsList();
}

// Changes the control alone; the message's field gets the value with the next StoreHeaderControls.
// A name without a row in this window is ignored.
void MsgWinClient::SetFieldControl(const std::string& name, const std::string& value)
{
    if (const FieldRow* field = m_rows.FindFieldRow(MsgField::FindId(name)))
        if (auto* text = FindControlOf<wxTextCtrl>(field->controlId))
            text->ChangeValue(AnsiToWx(value));
}

void MsgWinClient::LayoutRows()
{
    wxWindow* focus = wxWindow::FindFocus();
    for (int row = 0; row < ROW_COUNT; ++row) {
        const RowInfo& info = kRows[row];
        if (!info.exists[m_layout.kindIndex])
            continue;
        const bool visible = m_rows.IsVisible(row);
        // The focus is moved to the Subject before its control is hidden, or the keyboard would be
        // left on a control nobody sees. Clearing the pointer ends the search for the remaining
        // rows.
        if (!visible && focus)
            for (int id : info.controls)
                if (FindControl(id) == focus) {
                    FocusControl(IDC_SUBJECT);
                    focus = nullptr;
                    break;
                }
        ShowEnableControls(info.controls.data(), info.controls.size(), visible);
    }
    m_shownNames = m_rows.ShownNames();
    const bool buttons = m_rows.IsVisible(ROW_BUTTONS);
    // The two forms of the attachment button replace each other: the large one belongs to the
    // button row and the small one stands in while that row is hidden.
    ShowEnableControl(IDC_ATTACH_SMALL, !buttons);
    ShowEnableControl(IDC_ATTACH_LARGE, buttons);
    for (int id : msgwinclient::kPickButtons)
        EnableControl(id, CanPickAddresses());
    // Stored before the list is filled, so a field whose row was just hidden turns up there with
    // the text typed into it.
    StoreHeaderControls();
    LoadOtherFieldsList();
    UpdateSendButtons();
    SetCheck(IDC_ALL_FIELDS, m_rows.AllFields());
    Layout();
    Refresh();
}

// Finds the control for a field and shows its row if needed, but does not itself give it the
// focus; AddToField does that with the returned id. A field without a row of its own leads to the
// list of other fields, where its entry is selected and scrolled into view.
int MsgWinClient::FocusField(int field)
{
    bool rowShown = false;
    const int control = m_rows.FocusTarget(field, rowShown);
    if (rowShown)
        LayoutRows();
    if (control == IDC_OTHER_FIELDS)
        if (auto* list = FindControlOf<wxListCtrl>(IDC_OTHER_FIELDS)) {
            const char* name = MsgField::GetName(field);
            // A field without a name, or one not in the list, gives -1 and leaves the selection as
            // it was.
            const long item = name && *name ? list->FindItem(-1, AnsiToWx(name)) : -1;
            if (item >= 0) {
                list->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                list->EnsureVisible(item);
            }
        }
    return control;
}

void MsgWinClient::AddToField(int field, const std::string& text, bool focus)
{
    if (field == MsgField::Unknown)
        field = MsgField::To;
    // The address is appended to the field's stored value, so text still only in the control has
    // to be stored first or the reload below would drop it.
    StoreHeaderControls();
    MsgFields& fields = GetFields();
    std::string value = fields.Get(field);
    AppendAddressToList(value, text);
    fields.Set(field, value, 2);
    ReloadHeaders();
    const int control = FocusField(field);
    if (focus) {
        m_frame->Activate();
        FocusControl(control);
    }
    // The caret goes behind the added address, where typing can go on.
    if (control != IDC_OTHER_FIELDS)
        if (auto* edit = FindControlOf<wxTextCtrl>(control))
            edit->SetInsertionPointEnd();
    // The reload has cleared the control's own edit mark, so the change is recorded here.
    m_modified = true;
    // The reload raised no text event, so the send buttons need this call to notice a first
    // recipient.
    UpdateSendButtons();
}

// Gathers the signs of a change from the mark, the body buffer, the two choices and the header
// controls. Anything else that can change, such as attachments, has to set m_modified.
bool MsgWinClient::IsModified()
{
    if (m_modified || (m_body && m_body->IsModified()))
        return true;
    if (GetSelectedSignature() != m_sigAtSave || GetSelectedPersona() != m_personaAtSave)
        return true;
    for (const FieldRow& field : m_layout.fields)
        if (auto* text = FindControlOf<wxTextCtrl>(field.controlId); text && text->IsModified())
            return true;
    return false;
}

// Resets each source that IsModified asks; a source added there must be reset here too, or a
// message just saved would still look changed.
void MsgWinClient::MarkSaved()
{
    m_modified = false;
    m_body->SetModified(false);
    m_sigAtSave = GetSelectedSignature();
    m_personaAtSave = GetSelectedPersona();
    for (const FieldRow& field : m_layout.fields)
        if (auto* text = FindControlOf<wxTextCtrl>(field.controlId))
            text->DiscardEdits();
}

uint32_t MsgWinClient::GetSelectedSignature() const
{
    // Without a list the baseline itself is returned, so IsModified sees no difference.
    // GetSelectedPersona works the same way.
    return m_sigChoice ? uint32_t(m_sigChoice->GetSelectedItemData()) : m_sigAtSave;
}

uint32_t MsgWinClient::GetSelectedPersona() const
{
    return m_personaChoice ? uint32_t(m_personaChoice->GetSelectedItemData()) : m_personaAtSave;
}

// The layout's first field alone decides, and a field holding nothing but spaces counts as empty.
bool MsgWinClient::CanSend() const { return !GetControlTextTrimmed(m_layout.firstFieldControl, true).empty(); }

void MsgWinClient::UpdateSendButtons()
{
    const bool can = CanSend();
    EnableControl(IDC_SEND_NOW, can);
    EnableControl(IDC_SEND_LATER, can);
}

void MsgWinClient::Reanalyse(bool personaAuto, bool folderAuto)
{
    if (GetMsgWinServices().reanalyse)
        GetMsgWinServices().reanalyse(*this, personaAuto, folderAuto);
}

// A message id of 0 hides the advice row and gives its control the plain colour. A colour slot
// below 0 means the system's button face, which is how an earlier highlight is taken off again.
void MsgWinClient::ShowAdvice(int personaColour, int folderColour, uint32_t message, int advisorColour)
{
    auto paint = [this](int id, int slot) {
        wxWindow* control = FindControl(id);
        if (!control)
            return;
        control->SetBackgroundColour(slot < 0 ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE) : GetColor(slot));
        control->Refresh();
    };
    if (message) {
        SetControlTextRes(IDC_ADVISOR, message);
        // The rows are laid out when the advice row appears or goes, not at each analysis, since
        // LayoutRows also stores the headers and refills the field list.
        if (!m_rows.AdvisorActive()) {
            m_rows.SetAdvisorActive(true);
            LayoutRows();
        }
    } else if (m_rows.AdvisorActive()) {
        m_rows.SetAdvisorActive(false);
        LayoutRows();
    }
    paint(IDC_PERSONA, personaColour);
    paint(IDC_FOLDER, folderColour);
    paint(IDC_ADVISOR, message ? advisorColour : -1);
}

int MsgWinClient::GetWrapLength() const
{
    // The format is asked for anew instead of read from m_format, which is set once at building,
    // so the length follows properties that were replaced after a settings change.
    OutgoingFormat format = m_props->GetProps().GetOutgoingFormat(m_layout.mail, m_message.GetLocaleId(), GetFields());
    return WrapLength(GetParamInt(PRM_Message_LineLength), int(format.textEncoding), GetParamBool(PRM_Message_WrapQP));
}

FontSpec MsgWinClient::GetEditorFont() const { return GetLocaleFont(m_fixedFont ? 3 : 2, m_message.GetLocaleId(), 0); }

void MsgWinClient::ApplyEditorSettings()
{
    if (m_editor) {
        m_editor->SetWrapToWindow(m_wordWrap);
        // Link highlighting and underlining each need their own switch and the one for composition
        // windows; with the latter off, neither appears here.
        m_editor->Configure(GetWrapLength(), GetParamInt(PRM_Article_TabSpacing), GetParamInt(PRM_Article_Margins),
                            false, GetParamBool(PRM_URL_Highlight) && GetParamBool(PRM_URL_HighlightComposition),
                            GetParamBool(PRM_URL_Underline) && GetParamBool(PRM_URL_HighlightComposition),
                            GetParamBool(PRM_Message_URLHandCursor), GetEditorFont(),
                            GetParamString(PRM_Article_QuotedTextMarkers));
    }
    ApplySubjectFont();
}

void MsgWinClient::ApplySubjectFont()
{
    wxWindow* subject = FindControl(IDC_SUBJECT);
    if (!subject)
        return;
    FontSpec spec = GetLocaleFont(6, m_message.GetLocaleId(), 0);
    // Without a face for this locale the Subject goes back to the window's own font, which also
    // undoes a face set earlier.
    if (spec.face.empty()) {
        m_subjectFont = wxFont();
        subject->SetFont(GetFont());
        return;
    }
    spec.CreateFont(m_subjectFont);
    // The face comes from the locale, but size and weight follow the window, so the Subject
    // matches the other header fields.
    m_subjectFont.SetPointSize(GetFont().GetPointSize());
    m_subjectFont.SetWeight(GetFont().GetWeight());
    subject->SetFont(m_subjectFont);
}

void MsgWinClient::StoreBody()
{
    // A message without text is left as it is. The buffer's changed mark stays set here; MarkSaved
    // clears it.
    if (std::string* text = m_message.GetText()) {
        text->clear();
        const std::string bytes = m_body->Text();
        text->assign(bytes);
    }
}

void MsgWinClient::ApplyTabOrder()
{
    const std::vector<int>& order = GetParamBool(PRM_Message_TabToText) ? m_layout.tabOrderA : m_layout.tabOrderB;
    wxWindow* previous = nullptr;
    for (int id : order) {
        wxWindow* control = FindControl(id);
        // Tab order can be set only among siblings, so a control with another parent is passed
        // over. The chain goes on from the last one placed: if the second of three is missing, the
        // third follows the first.
        if (!control || control->GetParent() != this)
            continue;
        if (previous)
            control->MoveAfterInTabOrder(previous);
        previous = control;
    }
}

void MsgWinClient::FocusBeforeBody()
{
    // With this setting Tab goes from the Subject into the text, so stepping back leads to the
    // Subject too.
    if (GetParamBool(PRM_Message_TabToText)) {
        FocusControl(IDC_SUBJECT);
        return;
    }
    const std::vector<int>& order = m_layout.tabOrderB;
    auto body = std::find(order.begin(), order.end(), IDC_BODY);
    // Walks backwards from the body to the nearest control that can take the focus. If the body is
    // not in the order, the walk starts at the last entry, and if nothing qualifies the focus
    // stays put.
    while (body != order.begin()) {
        --body;
        wxWindow* control = FindControl(*body);
        // Labels take no focus: the walk goes on past them.
        if (control && control->IsShown() && control->IsEnabled() && control->AcceptsFocusFromKeyboard()) {
            control->SetFocus();
            return;
        }
    }
}

void MsgWinClient::BuildAccelerators()
{
    const bool accelO = GetParamBool(PRM_Message_ToAccelIsO);
    const std::string label = GetStringResource(accelO ? kToLabelStringAccelO : kToLabelStringDefault);
    // The label is set before the shortcuts are built, because the shortcut letters are read from
    // the label texts.
    if (!label.empty())
        SetControlText(IDC_TO_LABEL, label);
    m_accelerators.clear();
    for (const Shortcut& shortcut : BuildShortcuts(m_rows, [this](int id) { return GetControlText(id); }))
        m_accelerators.emplace_back(wxACCEL_ALT, shortcut.key, shortcut.command);
    SetAcceleratorTable(wxAcceleratorTable(int(m_accelerators.size()), m_accelerators.data()));
}

void MsgWinClient::UpdateTitle()
{
    const std::string subject = GetControlText(IDC_SUBJECT);
    // An empty Subject gets the standard title, so the window is not left without a name.
    m_frame->SetTitle(AnsiToWx(subject.empty() ? Resources::GetString(msgwinclient::kNoSubjectTitle) : subject));
}

// ---- events -----------------------------------------------------------------------

void MsgWinClient::OnParamsChanged(ParamsChangedEvent& event)
{
    if (event.IsChanged(ParamId(815)) || event.IsChanged(ParamId(816)) || event.IsChanged(ParamId(801))) {
        // Replaces the properties object, so a reference to its line or fields taken earlier is no
        // longer valid after this.
        m_props = std::make_unique<MessageProps>(m_message.GetFields(), true, true);
        // Both selections are read before FillChoices empties the lists and sets them to the saved
        // baseline.
        const uint32_t persona = GetSelectedPersona();
        const uint32_t signature = GetSelectedSignature();
        FillChoices();
        if (m_sigChoice) {
            m_sigChoice->SelectItemData(ItemValue(signature));
            // The earlier choice may have been deleted: if signature 7 is gone, the list does not
            // report 7 after the selection, and the signature from the properties is used instead.
            // The persona is checked in the same way.
            if (GetSelectedSignature() != signature)
                m_sigChoice->SelectItemData(ItemValue(m_props->GetLine().signatureId));
        }
        if (m_personaChoice) {
            m_personaChoice->SelectItemData(ItemValue(persona));
            if (GetSelectedPersona() != persona)
                m_personaChoice->SelectItemData(ItemValue(m_props->GetLine().personaId));
        }
        Reanalyse(true, true);
    }
    static const ParamId editorParams[] = {PRM_Message_LineLength,
                                           PRM_Message_WrapQP,
                                           PRM_Article_TabSpacing,
                                           PRM_Article_Margins,
                                           PRM_Message_UseFixedFont,
                                           PRM_Article_QuotedTextMarkers,
                                           ParamId(801),
                                           ParamId(802),
                                           PRM_URL_Highlight,
                                           PRM_URL_Underline,
                                           PRM_URL_HighlightComposition,
                                           ParamId(804),
                                           PRM_Message_URLHandCursor};
    if (std::any_of(std::begin(editorParams), std::end(editorParams), [&](ParamId id) { return event.IsChanged(id); }))
        ApplyEditorSettings();
    if (event.IsChanged(PRM_Message_ToAccelIsO))
        BuildAccelerators();
    if (event.IsChanged(PRM_Message_TabToText))
        ApplyTabOrder();
    // Completion reads its own two switches as well as the picker's.
    if (event.IsChanged(PRM_Message_PickerShowRoutes) || event.IsChanged(PRM_Message_PickerShowExcluded) ||
        event.IsChanged(PRM_Message_AutoCompleteShowRoutes) || event.IsChanged(PRM_Message_AutoCompleteShowExcluded))
        if (ZabMgrInterface* book = GetZabMgr())
            book->RefreshAutoComplete();
    event.Skip();
}

void MsgWinClient::OnPaint(wxPaintEvent&)
{
    // A paint handler must create this object even when it draws nothing, or the window stays
    // marked for repainting and the event keeps coming.
    wxPaintDC dc(this);
    if (!m_editor)
        return;
    const wxRect body = m_editor->GetRect();
    dc.SetPen(wxPen(GetColor(msgwinclient::kSeparatorColour)));
    // The line lies one pixel above the editor: with the body at y 120 it is drawn at 119, on the
    // panel itself, so the editor does not cover it.
    dc.DrawLine(0, body.y - 1, GetClientSize().x, body.y - 1);
    if (m_frame->IsMaximized()) {
        dc.DrawLine(0, 0, GetClientSize().x, 0);
        dc.SetPen(wxPen(GetColor(msgwinclient::kEdgeColour)));
        dc.DrawLine(0, 1, GetClientSize().x, 1);
    }
}

void MsgWinClient::OnChildFocus(wxChildFocusEvent& event)
{
    wxWindow* window = event.GetWindow();
    // The pick buttons insert into the field used before them.
    if (window && window != m_firstPickButton && window->GetId() != IDC_PICK_SECOND)
        m_lastHeaderControl = window;
    // Passed on because the panel's own focus handling, which remembers the last focused child,
    // also needs this event.
    event.Skip();
}

void MsgWinClient::OnFontCommand(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case CM_WORDWRAP:
        m_wordWrap = !m_wordWrap;
        SetParamBool(PRM_Message_WordWrap, m_wordWrap);
        break;
    case CM_FIXEDFONT: m_fixedFont = true; break;
    case CM_PROPORTIONALFONT: m_fixedFont = false; break;
    case CM_FIXEDFONTTOGGLE: m_fixedFont = !m_fixedFont; break;
    }
    // Word wrap has stored its setting in the switch; the three font commands share this one
    // store.
    if (event.GetId() != CM_WORDWRAP)
        SetParamBool(PRM_Message_UseFixedFont, m_fixedFont);
    ApplyEditorSettings();
}

void MsgWinClient::OnUpdateFontCommand(wxUpdateUIEvent& event)
{
    event.Enable(true);
    switch (event.GetId()) {
    case CM_WORDWRAP: event.Check(m_wordWrap); break;
    case CM_FIXEDFONT:
    case CM_FIXEDFONTTOGGLE: event.Check(m_fixedFont); break;
    case CM_PROPORTIONALFONT: event.Check(!m_fixedFont); break;
    }
}

void MsgWinClient::OnToggleRow(wxCommandEvent& event)
{
    // The rows are laid out again only when the toggle reports a change.
    if (m_rows.Toggle(RowState::RowOfToggle(event.GetId())))
        LayoutRows();
}

void MsgWinClient::OnUpdateToggleRow(wxUpdateUIEvent& event)
{
    const int row = RowState::RowOfToggle(event.GetId());
    event.Enable(m_rows.CanToggle(row));
    event.Check(m_rows.IsToggleChecked(row));
}

void MsgWinClient::OnAllFields(wxCommandEvent&)
{
    // Flips the stored state instead of reading the check box, because the menu command comes here
    // as well; LayoutRows then sets the check box to match.
    m_rows.SetAllFields(!m_rows.AllFields());
    LayoutRows();
}

void MsgWinClient::OnUpdateAllFields(wxUpdateUIEvent& event)
{
    event.Enable(true);
    event.Check(m_rows.AllFields());
}

void MsgWinClient::OnGoTo(wxCommandEvent& event)
{
    const int row = RowState::RowOfGoTo(event.GetId());
    if (!m_rows.IsAvailable(row))
        return;
    // A hidden row is brought up first, since its control cannot take the focus while hidden. With
    // all fields on, that step is skipped.
    if (!m_rows.AllFields() && !m_rows.IsShown(row)) {
        m_rows.ShowForMessage(row);
        LayoutRows();
    }
    wxWindow* control = FindControl(kRows[row].fieldControlId);
    if (!control)
        return;
    if (wxWindow::FindFocus() != control)
        control->SetFocus();
    // The whole text is selected, so typing replaces it.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
        edit->SelectAll();
}

void MsgWinClient::OnIntroduction(wxCommandEvent&)
{
    // The tip form while the tip is wanted; afterwards the full introduction.
    if (IsTipEnabled(msgwinclient::kIntroCommandTip))
        RunTipDlgNoText(this, "DLG_COMPWINDOWINTRO", msgwinclient::kIntroCommandTip, msgwinclient::kIntroCommandTip);
    else
        RunTipDlgNoText(this, "DLG_COMPWINDOW32INTRO", msgwinclient::kIntroHelp, 0);
}

void MsgWinClient::ShowIntroductionAtStart()
{
    // The first time, both tips are suppressed, so the command posted below takes the branch for
    // the full introduction. In later sessions the introduction opens by itself only while its tip
    // is still wanted.
    if (!GetParamBool(PRM_Profile_CompWindow32IntroShown)) {
        SetParamBool(PRM_Profile_CompWindow32IntroShown, true);
        SuppressTip(msgwinclient::kIntroFirstTip);
        SuppressTip(msgwinclient::kIntroCommandTip);
    } else if (!IsTipEnabled(msgwinclient::kIntroCommandTip)) {
        return;
    }
    wxCommandEvent command(wxEVT_MENU, CM_COMPWINDOWINTRO);
    // Posted rather than called, so the dialog comes up from the event loop after the window has
    // finished opening.
    GetEventHandler()->AddPendingEvent(command);
}

// A false transfer means the close was refused, and the window stays open with its text.
void MsgWinClient::OnClose(wxCommandEvent&)
{
    // The frame's own transfer asks the close question and keeps the placement.
    if (m_frame->TransferDataFromWindow())
        m_frame->Destroy();
}

void MsgWinClient::OnSubjectText(wxCommandEvent& event)
{
    // Typing gets here, while a program change through ChangeValue does not, so the title follows
    // the user's own edits.
    UpdateTitle();
    event.Skip();
}

void MsgWinClient::OnNewsgroupsText(wxCommandEvent& event)
{
    UpdateSendButtons();
    event.Skip();
}

void MsgWinClient::OnHelpButton(wxCommandEvent&) { ShowHelp(); }

void MsgWinClient::OnExplainCommand(wxCommandEvent&)
{
    // Tested here as well as in OnUpdateExplain, so a command that arrives without the enabled
    // state being checked does nothing in a news window or without the hook.
    if (m_layout.mail && GetMsgWinServices().showExplanation)
        GetMsgWinServices().showExplanation(*this);
}

void MsgWinClient::OnUpdateExplain(wxUpdateUIEvent& event)
{
    event.Enable(m_layout.mail && bool(GetMsgWinServices().showExplanation));
}
