/*
 * Asks the questions that come up while a reply is started: post or mail, which groups, and which
 * persona. InstallReplyDialogs puts a lambda for each into the services; it runs a modal dialog on
 * the stack and copies the answer out before the dialog dies. Most dialogs load their state from
 * the parameters and write it back on closing, so an answer becomes the default for the next
 * reply. The two persona dialogs load their own persona list and use the uid as item data, with 0
 * standing for no persona.
 */
#include "compose/window/ReplyDialogs.h"

#include "articles/ReplyServices.h"
#include "base/Format.h"
#include "compose/identity/IdentityChoices.h"
#include "compose/identity/PersonaDialogs.h"
#include "content/MsgProps.h"
#include "settings/Params.h"
#include "ui/WxText.h"
#include "ui/controls/ListCtrl.h"
#include "ui/resources/XmlHandlers.h"

#include <wx/checkbox.h>
#include <wx/stattext.h>

namespace replydialogs {

const EnumItem kXpostActions[] = {
    {XpostActionDlg::XPOST_KEEP_ALL, 8275},
    {XpostActionDlg::XPOST_CURRENT_ONLY, 8276},
    {XpostActionDlg::XPOST_ASK, 8277},
};
// The table is defined above its registrar because globals of one file are initialised in order,
// and the registrar reads the table in its constructor.
EnumRadioBoxXmlRegistrar<XpostActionDlg::XPOSTACTION> g_xpostRegistrar("EnumRadioBoxXPostAction",
                                                                       MakeEnumTable(kXpostActions));

const EnumItem kReplyNewActions[] = {
    {ReplyNewPersonaQueryDlg::REPLYNEW_NOTHING, 8962},
    {ReplyNewPersonaQueryDlg::REPLYNEW_ASK, 8963},
    {ReplyNewPersonaQueryDlg::REPLYNEW_USE, 8964},
};
EnumRadioBoxXmlRegistrar<ReplyNewPersonaQueryDlg::REPLYNEWPERSONAACTION> g_replyNewRegistrar(
    "EnumRadioBoxReplyNewAction", MakeEnumTable(kReplyNewActions));

// Replaceable through SetPersonaCreator; with null the create button does nothing.
ReplyNewPersonaQueryDlg::PersonaCreator g_creator = &CreatePersonaFromAddress;

// The creator takes a mask of uses, whereas FillFrom and Serves take the use itself, hence the
// shift.
constexpr uint32_t kMailUse = 1u << PERSONAUSE_MAIL;

// A layout's text that is a format for one text or number: the value is always an
// argument, never the format.
std::string LabelOf(wxWindow* window)
{
    // A null window fails both casts and gives an empty string, so a layout without the control
    // needs no check at the caller.
    if (auto* text = dynamic_cast<wxStaticText*>(window))
        return WxToAnsi(text->GetLabel());
    if (auto* check = dynamic_cast<wxCheckBox*>(window))
        return WxToAnsi(check->GetLabel());
    return std::string();
}

void SetLabel(wxWindow* window, const std::string& text)
{
    if (window)
        window->SetLabel(AnsiToWx(text));
}

void FitDialog(wxDialog& dialog)
{
    // Called after labels have been filled in, since the longer text may need a larger dialog than
    // the layout gave it.
    if (wxSizer* sizer = dialog.GetSizer()) {
        dialog.Layout();
        sizer->Fit(&dialog);
    }
}

} // namespace replydialogs

// ---- FollowupPosterDlg --------------------------------------------------------------------------

FollowupPosterDlg::FollowupPosterDlg(wxWindow* parent) : FDialog(parent, "DLG_FOLLOWUPPOSTER", 0)
{
    for (int id : {ID_MAIL_ONLY, ID_POST_ONLY, ID_POST_AND_MAIL})
        Bind(wxEVT_BUTTON, &FollowupPosterDlg::OnChoice, this, id);
    // Mail through another program cannot carry a copy beside the post.
    EnableControl(ID_POST_AND_MAIL, !IsMapiMailEnabled());
    replydialogs::FitDialog(*this);
}

void FollowupPosterDlg::OnChoice(wxCommandEvent& event)
{
    // Any button other than the first two yields 3, so a further button bound to this handler
    // needs its own case.
    m_answer = event.GetId() == ID_MAIL_ONLY ? 1 : event.GetId() == ID_POST_ONLY ? 2 : 3;
    EndModal(ID_RESULT_OK);
}

// ---- XpostActionDlg ------------------------------------------------------------------------

XpostActionDlg::XpostActionDlg(wxWindow* parent, int groupCount) : FDialog(parent, "DLG_XPOSTACTION", kHelpId)
{
    if (auto* box = FindControlOf<EnumRadioBox<XPOSTACTION>>(ID_ACTION))
        box->SelectValue(GetParamInt(PRM_Message_XpostAction));
    wxWindow* text = FindControl(ID_TEXT);
    // The label loaded from the layout is the format and is overwritten by its result, so this can
    // run only once per dialog.
    replydialogs::SetLabel(text, Format(replydialogs::LabelOf(text).c_str(), groupCount));
    Bind(wxEVT_BUTTON, &XpostActionDlg::OnChoice, this, ID_ALL);
    Bind(wxEVT_BUTTON, &XpostActionDlg::OnChoice, this, ID_CURRENT);
    replydialogs::FitDialog(*this);
}

bool XpostActionDlg::TransferDataToWindow()
{
    // The answer given last time becomes the default button, so that Enter repeats it.
    const int button = GetParamInt(PRM_Message_CurrentGroupOnly) ? ID_CURRENT : ID_ALL;
    SetDefaultButton(button);
    FocusControl(button);
    return FDialog::TransferDataToWindow();
}

void XpostActionDlg::OnChoice(wxCommandEvent& event)
{
    // One number serves as answer and as stored parameter: 1 for the current group only, 0 for all
    // groups. TransferDataToWindow reads it back in the same sense.
    m_answer = event.GetId() == ID_CURRENT ? 1 : 0;
    SetParamInt(PRM_Message_CurrentGroupOnly, m_answer);
    if (auto* box = FindControlOf<EnumRadioBox<XPOSTACTION>>(ID_ACTION))
        SetParamInt(PRM_Message_XpostAction, box->GetSelectedValue());
    CommitParams();
    EndModal(ID_RESULT_OK);
}

// ---- ReplyNewPersonaQueryDlg -----------------------------------------------------------------

ReplyNewPersonaQueryDlg::PersonaCreator ReplyNewPersonaQueryDlg::SetPersonaCreator(PersonaCreator creator)
{
    // The former creator is returned so that a caller can put it back later.
    return std::exchange(replydialogs::g_creator, creator);
}

ReplyNewPersonaQueryDlg::ReplyNewPersonaQueryDlg(wxWindow* parent, uint32_t persona, const std::string& address)
    : FDialog(parent, "DLG_REPLYNEWPERSONAQUERY", kHelpId), m_persona(persona), m_address(address)
{
    // Both formats are saved before the first transfer replaces the labels; read again later, the
    // labels would hold the address instead of the placeholder.
    m_textFormat = replydialogs::LabelOf(FindControl(ID_TEXT));
    m_checkFormat = replydialogs::LabelOf(FindControl(ID_USE_ADDRESS));
    // Must precede FillChoice, which lists from m_personas and not from the manager.
    PersonaMgrX::GetPersonas(m_personas);
    FillChoice();
    Bind(wxEVT_CHOICE, &ReplyNewPersonaQueryDlg::OnPersonaChanged, this, ID_PERSONA);
    Bind(wxEVT_BUTTON, &ReplyNewPersonaQueryDlg::OnCreate, this, ID_CREATE);
    replydialogs::FitDialog(*this);
}

void ReplyNewPersonaQueryDlg::FillChoice()
{
    if (auto* choice = FindControlOf<PersonaChoice>(ID_PERSONA)) {
        choice->Clear();
        // Refilling drops the selection, so each caller selects an entry afterwards. The last
        // argument is true only when the dialog was opened without a persona.
        choice->FillFrom(m_personas, PERSONAUSE_MAIL, m_persona == 0);
    }
}

bool ReplyNewPersonaQueryDlg::TransferDataToWindow()
{
    replydialogs::SetLabel(FindControl(ID_TEXT), Format(m_textFormat.c_str(), m_address.c_str()));
    replydialogs::SetLabel(FindControl(ID_USE_ADDRESS), Format(m_checkFormat.c_str(), m_address.c_str()));
    // Selected before IsSameAddress is asked below, because that reads the persona from this
    // control.
    if (auto* choice = FindControlOf<PersonaChoice>(ID_PERSONA))
        choice->SelectItemData(m_persona);
    SetCheck(ID_USE_ADDRESS, true);
    // Starts at "ask" whatever the parameter holds, although closing the dialog stores the value
    // shown.
    if (auto* box = FindControlOf<EnumRadioBox<REPLYNEWPERSONAACTION>>(ID_ACTION))
        box->SelectEnum(REPLYNEW_ASK);
    // When the persona already has the address there is nothing to replace, so the box is
    // disabled, though it stays ticked.
    EnableControl(ID_USE_ADDRESS, !IsSameAddress());
    FDialog::TransferDataToWindow();
    replydialogs::FitDialog(*this);
    return true;
}

bool ReplyNewPersonaQueryDlg::IsSameAddress()
{
    auto* choice = FindControlOf<PersonaChoice>(ID_PERSONA);
    // Uid 0 matches no persona and gives false, which leaves the check box enabled. The addresses
    // are compared without regard to case.
    const uint32_t uid = choice ? uint32_t(choice->GetSelectedItemData()) : 0;
    for (Persona& persona : m_personas.List())
        if (uid != 0 && persona.GetUid() == uid)
            return StrICmp(persona.GetAddress().c_str(), m_address.c_str()) == 0;
    return false;
}

void ReplyNewPersonaQueryDlg::OnPersonaChanged(wxCommandEvent&) { EnableControl(ID_USE_ADDRESS, !IsSameAddress()); }

void ReplyNewPersonaQueryDlg::OnCreate(wxCommandEvent&)
{
    auto* choice = FindControlOf<PersonaChoice>(ID_PERSONA);
    // The persona selected now is passed as the model for the new one, together with the address
    // replied to.
    const uint32_t model = choice ? uint32_t(choice->GetSelectedItemData()) : 0;
    const uint32_t created = replydialogs::g_creator ? replydialogs::g_creator(this, model, replydialogs::kMailUse, m_address)
                                                     : 0;
    // Zero means that no persona was created; list and selection stay as they were.
    if (created == 0)
        return;
    // Loaded again so that the new persona is both in the choice and in m_personas, where
    // IsSameAddress looks for its uid.
    PersonaMgrX::GetPersonas(m_personas);
    FillChoice();
    if (choice)
        choice->SelectItemData(created);
    // Selecting from code raises no choice event, so OnPersonaChanged does not run and the check
    // box is updated here.
    EnableControl(ID_USE_ADDRESS, !IsSameAddress());
}

bool ReplyNewPersonaQueryDlg::TransferDataFromWindow()
{
    auto* choice = FindControlOf<PersonaChoice>(ID_PERSONA);
    m_chosen = choice ? uint32_t(choice->GetSelectedItemData()) : 0;
    // The tick alone is not enough, since a disabled box keeps it; with equal addresses the result
    // is false.
    m_useAddress = !IsSameAddress() && GetCheck(ID_USE_ADDRESS);
    return FDialog::TransferDataFromWindow();
}

void ReplyNewPersonaQueryDlg::OnHidden()
{
    // Remembered however the dialog closes: the choice is about later replies.
    if (auto* box = FindControlOf<EnumRadioBox<REPLYNEWPERSONAACTION>>(ID_ACTION)) {
        // Stored apart from the OK path, so cancelling the reply still keeps this setting.
        SetParamInt(PRM_Message_ReplyNewPersonaAction, box->GetSelectedValue());
        CommitParams();
    }
}

// ---- AmbiguousReplyPersonaDlg ----------------------------------------------------------------

AmbiguousReplyPersonaDlg::AmbiguousReplyPersonaDlg(wxWindow* parent, std::set<uint32_t>& matched, bool replyAll,
                                                   uint32_t folderPersona)
    : FDialog(parent, replyAll ? "DLG_AMBIGUOUSREPLYPERSONAMULTI" : "DLG_AMBIGUOUSREPLYPERSONA",
              replyAll ? kHelpIdAll : kHelpId),
      m_matched(matched), m_replyAll(replyAll), m_folderPersona(folderPersona)
{
    Bind(wxEVT_CHECKBOX, &AmbiguousReplyPersonaDlg::OnShowAll, this, ID_SHOW_ALL);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &AmbiguousReplyPersonaDlg::OnActivated, this, ID_LIST);
    replydialogs::FitDialog(*this);
}

bool AmbiguousReplyPersonaDlg::TransferDataToWindow()
{
    if (auto* list = FindControlOf<FListCtrl>(ID_LIST))
        list->StretchColumn();
    PersonaMgrX::GetPersonas(m_personas);
    // Set before FillList, which takes its filter from the check box.
    SetCheck(ID_SHOW_ALL, GetParamBool(PRM_Message_ShowAllPersonas));
    FillList();
    // Only the reply-to-all layout is asked for this radio box, here and when the answer is read.
    if (m_replyAll)
        if (FRadioBox* box = FRadioBox::Find(this, ID_LEAVE))
            box->SelectItemId(GetParamBool(PRM_Message_LeaveAllPersonasInReply) ? ID_LEAVE_ALL : ID_LEAVE_CHOSEN);
    return FDialog::TransferDataToWindow();
}

void AmbiguousReplyPersonaDlg::FillList()
{
    auto* list = FindControlOf<FListCtrl>(ID_LIST);
    if (!list)
        return;
    // Read before the rows go. The first filling finds an empty list and starts from the folder's
    // persona; later ones keep the user's selection.
    const uint32_t select = list->GetItemCount() > 0 ? uint32_t(list->GetSelectedData()) : m_folderPersona;
    list->DeleteAllRows();
    // Kept as a member because it is saved as a parameter on OK.
    m_shownAll = GetCheck(ID_SHOW_ALL);
    for (Persona& persona : m_personas.List()) {
        // The mail use is required in either mode. With 3 and 5 serving mail and only 3 matched,
        // the list shows 3, and with "show all" both.
        if (!persona.Serves(PERSONAUSE_MAIL) || (!m_shownAll && !m_matched.count(persona.GetUid())))
            continue;
        const long row = list->InsertItem(list->GetItemCount(), AnsiToWx(persona.GetName()));
        list->SetItem(row, 1, AnsiToWx(persona.GetAddress()));
        list->SetItem(row, 2, AnsiToWx(persona.GetFullName()));
        list->SetItemData(row, persona.GetUid());
    }
    // The persona may have been filtered out, for instance when "show all" is cleared, so it is
    // selected only if a row really carries its uid.
    if (select != 0 && list->FindItemData(select) >= 0 && list->GetItemData(list->FindItemData(select)) == select)
        list->SelectItemData(select);
}

void AmbiguousReplyPersonaDlg::OnShowAll(wxCommandEvent&) { FillList(); }

void AmbiguousReplyPersonaDlg::OnActivated(wxListEvent&)
{
    // The same steps as for OK, since EndModal itself does not read the controls.
    if (Validate() && TransferDataFromWindow())
        EndModal(ID_RESULT_OK);
}

bool AmbiguousReplyPersonaDlg::TransferDataFromWindow()
{
    auto* list = FindControlOf<FListCtrl>(ID_LIST);
    m_chosen = list ? uint32_t(list->GetSelectedData()) : 0;
    SetParamBool(PRM_Message_ShowAllPersonas, m_shownAll);
    if (m_replyAll) {
        FRadioBox* box = FRadioBox::Find(this, ID_LEAVE);
        const bool leaveAll = box && box->GetSelectedItemId() == ID_LEAVE_ALL;
        SetParamBool(PRM_Message_LeaveAllPersonasInReply, leaveAll);
        // Only the chosen persona's address then leaves the recipients.
        if (leaveAll) {
            // Matched {3, 5} with 5 chosen becomes {5}. A chosen persona that was not matched,
            // possible with "show all", also ends up as the only member. In the other mode the set
            // stays as it is.
            m_matched.clear();
            m_matched.insert(m_chosen);
        }
    }
    CommitParams();
    return FDialog::TransferDataFromWindow();
}

// ---- registration -----------------------------------------------------------------------------

void InstallReplyDialogs(ReplyServices& services)
{
    // The lambdas capture nothing, so they stay valid after this function returns. The first two
    // return the dialog's answer without looking at how it was closed.
    services.askFollowupPoster = [] {
        FollowupPosterDlg dialog(nullptr);
        dialog.RunModal();
        return dialog.GetAnswer();
    };
    services.askXpostAction = [](int groupCount) {
        XpostActionDlg dialog(nullptr, groupCount);
        dialog.RunModal();
        return dialog.GetAnswer();
    };
    services.askAmbiguousPersona = [](std::set<uint32_t>& uids, bool replyAll, uint32_t folderPersona,
                                      uint32_t& chosen) {
        AmbiguousReplyPersonaDlg dialog(nullptr, uids, replyAll, folderPersona);
        // On anything but OK the output is left untouched, so the caller must test the result
        // before using it.
        if (dialog.RunModal() != ID_RESULT_OK)
            return false;
        chosen = dialog.GetPersona();
        return true;
    };
    services.askReplyNewPersona = [](uint32_t persona, const std::string& address, uint32_t& chosen,
                                     bool& useAddress) {
        ReplyNewPersonaQueryDlg dialog(nullptr, persona, address);
        if (dialog.RunModal() != ID_RESULT_OK)
            return false;
        // Both outputs are written together and only on OK.
        chosen = dialog.GetPersona();
        useAddress = dialog.GetUseAddress();
        return true;
    };
}
