// The window's side of the persona and filing advice: the folder properties'
// switches, the persona and filing folder chosen by the advice or by the user,
// leaving the recipient fields, and address completion in them.
#include "browser/FolderChoosers.h"
#include "compose/identity/IdentityChoices.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/MsgWinSupport.h"
#include "content/MsgProps.h"
#include "settings/AddressBookServices.h"
#include "store/GroupProps.h"
#include "ui/controls/AutoComplete.h"
#include "ui/controls/Controls.h"

#include <algorithm>

using namespace msgwin;

bool MsgWinClient::IsAutoPersonaOn() const { return m_props->GetProps().Get16(GP_AUTO_PERSONA) != 0; }

bool MsgWinClient::IsAutoFilingOn() const { return m_props->GetProps().Get16(GP_AUTO_FILING) != 0; }

// The value 2 marks a persona the user picked, as set in OnPersonaChosen, and FinishOpening then
// keeps the advice from choosing one. The filing folder uses extra2 in the same way.
int MsgWinClient::GetPersonaMode() const { return m_props->GetLine().extra1; }

int MsgWinClient::GetFolderMode() const { return m_props->GetLine().extra2; }

bool MsgWinClient::SelectPersona(uint32_t persona)
{
    // The persona change can rewrite header fields, and ReloadHeaders then copies them over the
    // controls; text typed but not yet stored would be lost without this step.
    StoreHeaderControls();
    MsgPropsLine& line = m_props->GetLine();
    line.signatureId = GetSelectedSignature();
    // A persona the user fixed keeps what the user typed unless the user says otherwise.
    if (m_props->OnPersonaChanged(persona, GetPersonaMode() == 2)) {
        ReloadHeaders();
        // The persona's signature becomes the new baseline. When the advice picks a persona at
        // opening, FinishOpening clears m_modified afterwards, and without this line the signature
        // alone would still count as a change.
        m_sigAtSave = line.signatureId;
        if (m_sigChoice)
            m_sigChoice->SelectItemData(ItemValue(line.signatureId));
        if (m_personaChoice)
            m_personaChoice->SelectItemData(ItemValue(line.personaId));
        m_modified = true;
    } else if (m_personaChoice) {
        // The change was not made, so the list goes back to the persona that is in force.
        m_personaChoice->SelectItemData(ItemValue(line.personaId));
    }
    // Tells whether the persona is in force, not whether it changed: asking for the one already
    // set gives true.
    return line.personaId == persona;
}

bool MsgWinClient::SelectFilingFolder(uint32_t folder)
{
    if (!m_props->OnFilingFolderChanged(folder, GetFolderMode() == 2))
        return false;
    if (auto* filing = FindControlOf<MsgSentFolderList>(IDC_FOLDER)) {
        // Shown by the program: not the user's choice.
        ReentrySectionLocker quiet(m_settingFiling);
        filing->SetFolder(m_props->FilingFolder());
    }
    return true;
}

void MsgWinClient::OnPersonaChosen(wxCommandEvent&)
{
    if (!m_personaChoice)
        return;
    // Marked as the user's choice only when it took effect. The analysis that follows gets false
    // for both permissions, so it does not choose over the user.
    if (SelectPersona(uint32_t(m_personaChoice->GetSelectedItemData())))
        m_props->GetLine().extra1 = 2;
    Reanalyse(false, false);
}

void MsgWinClient::OnFilingChosen(wxCommandEvent& event)
{
    event.Skip();
    auto* filing = FindControlOf<MsgSentFolderList>(IDC_FOLDER);
    // SelectFilingFolder holds this flag while it sets the list; without the test, a folder set by
    // the advice would be recorded as fixed by the user.
    if (m_settingFiling || !filing)
        return;
    m_props->GetLine().extra2 = 2;
    filing->StoreSetting(*m_props);
    Reanalyse(false, false);
}

void MsgWinClient::OnFieldLeft(wxCommandEvent& event)
{
    MsgWinReentry which;
    switch (event.GetId()) {
    case IDC_TO: which = MsgWinReentry::LeaveTo; break;
    case IDC_CC: which = MsgWinReentry::LeaveCc; break;
    case IDC_BCC: which = MsgWinReentry::LeaveBcc; break;
    default: return;
    }
    bool& busy = MsgWinReentryFlag(which);
    // A second leave event for the same field, raised while the first is still being handled, ends
    // here. Each field has its own flag, and the locker releases it on all the returns below.
    if (busy)
        return;
    ReentrySectionLocker lock(busy);
    // The focus went into the field's own completion list: the user is still choosing
    // what the field holds.
    auto* field = FindControlOf<FEdit>(event.GetId());
    auto* taker = static_cast<wxWindow*>(event.GetClientData());
    // The window taking the focus may lie inside the list, so its chain of parents is searched
    // too.
    if (field && taker)
        if (AcListCtrlWindow* list = field->GetAutoCompleteHandler().GetListWindow())
            for (wxWindow* w = taker; w; w = w->GetParent())
                if (w == list)
                    return;
    Reanalyse(true, true);
    if (event.GetId() == IDC_TO)
        UpdateSendButtons();
}

void MsgWinClient::AttachAddressCompletion()
{
    // OnBookChanged runs this method again, so the old subscriptions go first and no handler stays
    // subscribed from the earlier round. The pointers are kept for the destructor to unsubscribe
    // as well.
    for (AutoCompleteHandler* handler : m_completionHandlers)
        handler->Unsubscribe(this);
    m_completionHandlers.clear();
    for (int id : {IDC_TO, IDC_CC, IDC_BCC}) {
        if (!HasControl(id))
            continue;
        if (GetMsgWinServices().completion)
            GetMsgWinServices().completion(*this, id, true);
        if (auto* field = FindControlOf<FEdit>(id)) {
            field->GetAutoCompleteHandler().Subscribe(this);
            m_completionHandlers.push_back(&field->GetAutoCompleteHandler());
        }
    }
}

void MsgWinClient::Notify(AutoCompleteHandler* source, int code)
{
    if (code != AutoCompleteHandler::kTextCompleted || !source)
        return;
    wxTextCtrl* control = source->GetControl();
    // The analysis may lead to SelectPersona, whose reload replaces the field's text and moves the
    // caret, so the caret is put back where completion left it.
    const long caret = control ? control->GetInsertionPoint() : 0;
    Reanalyse(true, true);
    if (control)
        control->SetInsertionPoint(caret);
}

void MsgWinClient::OnBookChanged()
{
    // Completion is attached again before the analysis, which then works with the changed book.
    AttachAddressCompletion();
    Reanalyse(true, true);
}
