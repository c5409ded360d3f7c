/*
 * Puts one address problem at a time to the user in a modal dialog that is reused from problem to
 * problem. Run stores the problem, sets up the controls for its kind and waits; the button
 * handlers write what is kept through m_result and end the modal loop. The Change button and the
 * default button follow the proposal's text, whether the program, the candidate list or the user's
 * typing set it. A correction goes through a quiet validator of its own before it is taken.
 */
#include "compose/address/BadAdrsDlg.h"

#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactEditor.h"
#include "base/Address.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "compose/address/AdrsValidator.h"
#include "content/AddressQuoting.h"
#include "content/MsgFields.h"
#include "settings/XmlNodeObj.h"
#include "ui/WxText.h"

#include <libxml/tree.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

namespace badadrsdlg {

constexpr uint32_t kSyntaxProblem = 10652;
constexpr uint32_t kAmbiguousProblem = 10653;
constexpr uint32_t kUnknownProblem = 10654;
constexpr const char* kListCaption = "Ambiguous:";
constexpr const char* kEditListLabel = "&Edit List...";

} // namespace badadrsdlg

BadAdrsDlg::BadAdrsDlg(wxWindow* parent, uint32_t cancelLabel, ZabMgr* book)
    : FDialog(parent, "DLG_BADADRS", kHelpId), m_cancelLabel(cancelLabel), m_book(book)
{
    // Run replaces both texts for a distribution list, so the originals are kept to restore them
    // for the next problem.
    m_localLabel = GetControlText(ID_LOCAL);
    m_proposalCaption = GetControlText(ID_PROPOSAL_CAPTION);
    if (m_cancelLabel)
        SetControlTextRes(ID_RESULT_CANCEL, m_cancelLabel);
    Bind(wxEVT_BUTTON, &BadAdrsDlg::OnKeep, this, ID_KEEP);
    Bind(wxEVT_BUTTON, &BadAdrsDlg::OnChange, this, ID_CHANGE);
    Bind(wxEVT_BUTTON, &BadAdrsDlg::OnLocal, this, ID_LOCAL);
    Bind(wxEVT_BUTTON, &BadAdrsDlg::OnDrop, this, ID_DROP);
    Bind(wxEVT_BUTTON, &BadAdrsDlg::OnCancel, this, ID_RESULT_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &BadAdrsDlg::OnClose, this);
    Bind(wxEVT_LISTBOX, &BadAdrsDlg::OnSelect, this, ID_LIST);
    Bind(wxEVT_LISTBOX_DCLICK, &BadAdrsDlg::OnChange, this, ID_LIST);
    Bind(wxEVT_TEXT, &BadAdrsDlg::OnProposalText, this, ID_PROPOSAL);
}

// The caller's string is reachable through m_result only while the dialog is modal. Kind, mode and
// item are stored first because SetProposal, further down, enables the Change button by them.
bool BadAdrsDlg::Run(int kind, int fieldId, const std::string& item, const ContactRouteInfoList* records,
                     std::string& result, uint32_t mode)
{
    using namespace badadrsdlg;
    m_kind = kind;
    m_fieldId = fieldId;
    m_mode = mode;
    m_item = item;
    m_result = &result;
    // Without this, an id left from an earlier list could open the wrong entry in the editor.
    m_listId.clear();

    const uint32_t problem = kind == ProblemSyntax    ? kSyntaxProblem
                             : kind == ProblemUnknown ? kUnknownProblem
                                                      : kAmbiguousProblem;
    SetControlTextRes(ID_PROBLEM, problem);
    if (fieldId == MsgField::Unknown)
        SetControlTextLiteral(ID_ITEM, item);
    else
        SetControlTextLiteral(ID_ITEM, FormatStr("%s: %.400s", MsgField::GetName(fieldId), item.c_str()));
    SetControlText(ID_PROPOSAL_CAPTION, kind == ProblemList ? kListCaption : m_proposalCaption);
    SetControlText(ID_LOCAL, kind == ProblemList ? kEditListLabel : m_localLabel);

    auto* list = FindControlOf<wxListBox>(ID_LIST);
    if (list)
        list->Clear();
    std::string proposal = item;
    bool listOn = false;
    // Several entries: each goes into the list box, and the first becomes the selected proposal.
    if (records && kind == ProblemAmbiguous) {
        for (const ContactRouteInfo& record : *records)
            if (list)
                list->Append(AnsiToWx(record.actualemail));
        if (list && !list->IsEmpty()) {
            list->SetSelection(0);
            proposal = WxToAnsi(list->GetString(0));
        }
        listOn = true;
    } else if (records && kind == ProblemList) {
        // Follows the order CheckShortName builds. For the records list, "bob", candidate 1,
        // candidate 2, the id comes from the first, "bob" is the proposal and the two candidates
        // fill the list box, which stays disabled and is only for reading.
        if (!records->empty())
            m_listId = records->front().id;
        if (records->size() > 1)
            proposal = (*records)[1].actualemail;
        for (size_t i = 2; i < records->size(); ++i)
            if (list)
                list->Append(AnsiToWx((*records)[i].actualemail));
    }
    EnableControl(ID_LIST_CAPTION, listOn);
    EnableControl(ID_LIST, listOn);
    EnableControl(ID_LOCAL, kind != ProblemSyntax);
    // Where exactly one address is needed, dropping it is no valid answer.
    EnableControl(ID_DROP, mode != ValidateExactlyOne);
    SetProposal(proposal);

    const int defaultButton = kind == ProblemAmbiguous ? ID_CHANGE
                              : kind == ProblemSyntax  ? ID_KEEP
                                                       : ID_LOCAL;
    // The preferred button may be disabled, for instance Change when the first candidate equals
    // the item as written; Keep then takes Return.
    SetDefault(FindControl(defaultButton)->IsEnabled() ? defaultButton : int(ID_KEEP));
    FocusControl(ID_PROPOSAL);
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_PROPOSAL))
        edit->SelectAll();
    // The texts set above vary in length, so the window is sized anew for each problem.
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
    const int answer = RunModal();
    m_result = nullptr;
    return answer != ID_RESULT_CANCEL;
}

void BadAdrsDlg::SetProposal(const std::string& text)
{
    // SetValue raises a text event as typing does; the flag lets OnProposalText tell the two
    // apart, so filling the field does not move the default button to Change.
    m_settingProposal = true;
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_PROPOSAL))
        edit->SetValue(AnsiToWx(text));
    m_settingProposal = false;
    UpdateChangeButton(false);
}

void BadAdrsDlg::UpdateChangeButton(bool userEdit)
{
    wxWindow* change = FindControl(ID_CHANGE);
    if (!change)
        return;
    const std::string text = GetControlText(ID_PROPOSAL);
    // Read before Enable so that the default moves to Change only at the step from disabled to
    // enabled. Typing a first difference from the item makes Return press Change; emptying the
    // field gives Return back to Keep.
    const bool wasEnabled = change->IsEnabled();
    // A list's problem is mended in the list (Edit List): a member put in its place
    // would drop the list and all its other members.
    const bool enable = m_kind != ProblemList && !text.empty() && text != m_item;
    change->Enable(enable);
    if (!enable && m_defaultId == ID_CHANGE)
        SetDefault(ID_KEEP);
    else if (enable && !wasEnabled && userEdit)
        SetDefault(ID_CHANGE);
}

void BadAdrsDlg::SetDefault(int id)
{
    // Remembered because UpdateChangeButton must know whether the button it disables is the
    // default.
    m_defaultId = id;
    SetDefaultButton(id);
}

void BadAdrsDlg::OnProposalText(wxCommandEvent&) { UpdateChangeButton(!m_settingProposal); }

void BadAdrsDlg::OnSelect(wxCommandEvent&)
{
    auto* list = FindControlOf<wxListBox>(ID_LIST);
    if (!list || list->GetSelection() == wxNOT_FOUND)
        return;
    // Counts as a program edit and leaves the default alone, so picking a candidate sets it
    // explicitly below.
    SetProposal(WxToAnsi(list->GetString(unsigned(list->GetSelection()))));
    if (FindControl(ID_CHANGE)->IsEnabled())
        SetDefault(ID_CHANGE);
}

void BadAdrsDlg::OnKeep(wxCommandEvent&)
{
    AppendAddressToList(*m_result, m_item);
    EndModal(ID_RESULT_OK);
}

void BadAdrsDlg::OnChange(wxCommandEvent&)
{
    // A double click in the list box arrives here too, without passing through the button, so its
    // state is tested by hand.
    if (!FindControl(ID_CHANGE)->IsEnabled())
        return;
    std::string text = GetControlText(ID_PROPOSAL);
    // The correction must pass the same check; its problems are asked as questions.
    AdrsValidatorX check(GetParent(), m_cancelLabel, true, m_book);
    // Validate may rewrite the text, and the rebuilt form is what gets appended. After a refusal
    // the dialog stays open for another try.
    if (!check.Validate(m_fieldId, text, m_mode))
        return;
    AppendAddressToList(*m_result, text);
    EndModal(ID_RESULT_OK);
}

void BadAdrsDlg::OnLocal(wxCommandEvent&)
{
    if (m_kind != ProblemList) {
        // The "@" with no domain after it marks a local mailbox name. It is added after the
        // quoting so that it stands outside any quotes.
        AppendAddressToList(*m_result, QuoteString(m_item, 1) + "@");
        EndModal(ID_RESULT_OK);
        return;
    }
    if (!m_book || m_listId.empty())
        return;
    Ptr<ContactMetaData> metadata = m_book->GetMetaData();
    // This value stays if the entry or the metadata cannot be had, and the dialog then remains
    // open.
    int answer = ContactEditorUnavailable;
    // A copy taken under the lock; the editor runs without it.
    xmlNodePtr contact = nullptr;
    {
        ZabMgr::Lock lock(*m_book);
        contact = XmlCloneNode(m_book->FindContactNode(m_listId));
    }
    if (contact && metadata)
        answer = RunContactEditor(this, *m_book, contact, *metadata);
    // The clone belongs to this handler and is freed whatever the answer; xmlFreeNode ignores
    // null.
    xmlFreeNode(contact);
    if (answer != ID_RESULT_OK)
        return;
    // Stored only after the editor ended with OK, so an abandoned edit leaves the book's metadata
    // alone.
    m_book->SetMetaData(*metadata);
    EndModal(ID_RESULT_OK);
}

// Nothing is appended, so the item disappears from the field, yet the check goes on as accepted.
void BadAdrsDlg::OnDrop(wxCommandEvent&) { EndModal(ID_RESULT_OK); }

void BadAdrsDlg::OnCancel(wxCommandEvent&)
{
    // The item is kept even so: the validator writes the result back into the field after a cancel
    // as well.
    AppendAddressToList(*m_result, m_item);
    EndModal(ID_RESULT_CANCEL);
}

// Acts only while Run shows the dialog, because OnCancel writes through m_result, which is null at
// other times.
void BadAdrsDlg::OnClose(wxCloseEvent&)
{
    // Closing the window is cancelling: the item must not vanish unasked.
    if (m_result && IsModal()) {
        wxCommandEvent cancel(wxEVT_BUTTON, ID_RESULT_CANCEL);
        OnCancel(cancel);
    }
}
